#pragma once
// The spool: scans an ODBC data source could not take, kept in an SQLite
// database under the data folder until a later run reaches the data source.
// A spooled scan has the tables the history database would hold for it, and
// a row in the spool's own catalogue, which lists the spooled scans and
// keeps each one's scan identifier.
#include <string>

#include "history/odbc_connection.h"

// "FolderHistory/Spool/Spool.db" in the data folder.
std::string SpoolDatabaseFile(const std::string& users_path);

// Scans in the spool; 0 when there is no spool. EDatabaseError when it
// cannot be read.
int SpooledScans(const std::string& spool_file);

struct TFlushResult {
  int Sent = 0;  // sent now, or found already committed by an earlier flush
  int Left = 0;  // still in the spool
  std::string Error;  // why the flush stopped; empty when it did not
};

// Sends the spooled scans to `server`, oldest first, each with its tables
// and, when `catalogue`, its catalogue row. A scan leaves the spool only
// once the server has committed all of it; a scan the server's catalogue
// already holds (a flush killed after the server committed) only leaves the
// spool, and what an earlier flush cut short left on the server is removed
// before the scan is sent again, so each scan arrives exactly once. The
// first failure stops the flush.
TFlushResult FlushSpool(const std::string& spool_file, TOdbcConnection& server, bool catalogue);
