#pragma once
// A PostgreSQL server reached through its own client library (libpq) instead
// of psqlODBC: the same tables and statements, but the rows of a scan's
// tables go in with COPY ... FROM STDIN, several times faster than INSERT
// statements. COPY takes its rows whole or not at all, so every value is
// checked first against the limits of its column as the server declares
// them (text longer than its VARCHAR, a number out of an INT's range): such
// a row is named and left out, and the rest go in. A COPY the server still
// refuses for a row's values is undone to a savepoint and sent again in
// halves until the rows at fault are found.
//
// Inside RunInTransaction every statement runs under a savepoint of its own,
// so one that fails undoes itself alone and the transaction goes on (as
// psqlODBC does): a whole scan is stored in one transaction.
#include <memory>
#include <string>

#include "history/database_connection.h"

// True when this build has the PostgreSQL client library.
bool PostgreSqlClientBuilt();

// Connects with a libpq connection string ("host=... dbname=..." or a
// postgresql:// URI); EDatabaseError with the server's or library's words
// when it cannot, or when this build has no client library.
std::unique_ptr<TServerConnection> ConnectPostgreSql(const std::string& conninfo);

// The libpq connection string of an ODBC connection string for psqlODBC
// (Server, Port, Database, Uid, Pwd, SSLmode and their long names); keys
// of no meaning to libpq are left out.
std::string PostgreSqlConnInfoOfOdbc(const std::string& odbc_connection_string);
