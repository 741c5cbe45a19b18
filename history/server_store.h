#pragma once
// Which central store a run talks to, decided in one place for the scan's
// export, the spool, /prune, /catalogue, /fleet and the growth report: a
// PostgreSQL server through libpq when a libpq connection string is given
// (/pg:CONNINFO or PgConnection), otherwise the ODBC data source of the
// connection string, which is itself reached through libpq when it is a
// PostgreSQL server of psqlODBC and NativePostgreSql holds.
#include <memory>
#include <string>

#include "history/database_connection.h"

struct TServerChoice {
  std::string OdbcConnection;  // the ODBC connection string
  std::string PgConnection;    // a libpq connection string; empty: ODBC
  bool NativePostgreSql = true;
};

struct TServerStore {
  std::unique_ptr<TServerConnection> Connection;
  bool Native = false;  // reached through libpq
};

// Connects as `choice` says; EDatabaseError with the driver's, server's or
// library's words when it cannot.
TServerStore ConnectServer(const TServerChoice& choice);

// How messages name the store: "the ODBC data source" or "the PostgreSQL
// server".
std::string ServerStoreName(const TServerChoice& choice);
