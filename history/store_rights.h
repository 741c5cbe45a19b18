#pragma once
// The rights a run needs in a central store, tried before a run depends on
// them: a role that may connect but not create the tables, or that may read
// the shared tables but not add to them, would otherwise fail every scan.
// Nothing is changed: a shared table is tried with statements that touch no
// row, and tables are tried on a scratch table of a unique name, dropped at
// once.
#include <string>
#include <vector>

#include "history/database_connection.h"

// What the run stores, so what it needs of the store.
struct TStoreUse {
  bool Structured = false;
  bool TotalsOnly = false;  // /odbc:totals
  bool Catalogue = true;
  std::string SystemTable;  // structured: the system table
  std::string DataTable;    // structured: the table named; empty: a new one per scan
};

struct TMissingRight {
  std::string Right;    // "CREATE TABLE", "SELECT", "INSERT", "UPDATE", "DELETE", "DROP TABLE"
  std::string Table;    // the shared table; empty for the scratch table
  std::string Message;  // the store's own words
};

// The rights the store refuses of those `use` needs; empty when it grants
// them all. EDatabaseError only when the store cannot list its tables.
std::vector<TMissingRight> MissingStoreRights(TServerConnection& db, const TStoreUse& use);
