#pragma once
// The spool: scans an ODBC data source could not take, kept in an SQLite
// database under the data folder until a later run reaches the data source.
// A spooled scan has the tables the history database would hold for it, and
// a row in the spool's own catalogue, which lists the spooled scans and
// keeps each one's scan identifier.
#include <string>
#include <vector>

#include "history/odbc_connection.h"

// "FolderHistory/Spool/Spool.db" in the data folder.
std::string SpoolDatabaseFile(const std::string& users_path);

// Scans in the spool; 0 when there is no spool. EDatabaseError when it
// cannot be read.
int SpooledScans(const std::string& spool_file);

// Why a spool that SQLite reads is still none of this program's: tables
// but no catalogue, a catalogue of other columns, a spooled scan whose
// values are no scan's or whose tables are missing. Empty when it is
// sound, empty or missing.
std::string ForeignSpoolProblem(const std::string& spool_file);

// A spool SQLite cannot read as a database (not a database at all, or a
// damaged one), or one ForeignSpoolProblem finds fault with, is of no use
// where it is and would stop every run that looks at it (a scan spooled
// into it would be lost): it is renamed beside itself, to
// "Spool.db.damaged" (then "Spool.db.damaged-2", ...), with its journal,
// so that nothing in it is lost and a new spool can start. Returns the new
// name, and in `why` what was wrong; empty when the spool is missing or
// sound. EDatabaseError when it cannot be renamed.
std::string SetAsideDamagedSpool(const std::string& spool_file, std::string* why = nullptr);

struct TFlushResult {
  int Sent = 0;  // sent now, or found already committed by an earlier flush
  int Left = 0;  // still in the spool
  std::string Error;  // why the flush stopped; empty when it did not
  // Rows the server refused and the scans it took without them, a line
  // each ("2 rows of table "X" were not stored"); the log names each row.
  std::vector<std::string> RowsNotStored;
  // Another process was sending the spool all the time this one waited;
  // the spool was left to it.
  bool Busy = false;
};

// How long a flush waits for another process sending the same spool.
constexpr int kSpoolLockWaitMs = 3000;

// Sends the spooled scans to `server`, oldest first, each with its tables
// and, when `catalogue`, its catalogue row, one process at a time per spool
// (a lock beside it). Each scan goes in one transaction of the server, so a
// flush cut short leaves nothing of the scan there, and leaves the spool
// once the server has committed it; a scan the server's catalogue already
// holds (a flush killed between the two) only leaves the spool. A scan whose
// second the server has taken already (its table names, or its rows in a
// shared data table: another computer, a clock set back) takes the next
// free second, as a direct store does, and its catalogue row says which.
// Nothing on the server is dropped, replaced or deleted. A row the server
// refuses (a value too long for its column) is left out, as a direct store
// leaves it out, and the rest of its scan goes in. The first other failure
// stops the flush.
TFlushResult FlushSpool(const std::string& spool_file, TServerConnection& server, bool catalogue);
