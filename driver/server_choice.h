#pragma once
// The central store of this run, as every command that reaches it chooses
// it: the scan's export, /test, /flush, /prune, /catalogue, /fleet and the
// growth report.
#include "history/server_store.h"

// True when the run names a central store: /odbc, /odbc:totals or /pg:CONNINFO.
bool ServerStoreRequested();
// custom.ini's ODBC connection string, the libpq connection string of
// /pg:CONNINFO or PgConnection, and NativePostgreSQL.
TServerChoice ServerChoiceOfRun();
