/*
 * Opens the central store. A libpq connection string is used first. Otherwise an ODBC connection
 * is opened, and when NativePostgreSql holds, a PostgreSQL server behind psqlODBC is reached
 * through libpq with the completed ODBC connection string. If that attempt fails, the error is
 * logged and the ODBC connection is kept.
 */
#include "history/server_store.h"

#include "history/odbc_connection.h"
#include "history/pg_connection.h"
#include "util/log.h"
#include "util/text.h"

TServerStore ConnectServer(const TServerChoice& choice) {
  TServerStore store;
  if (!choice.PgConnection.empty()) {
    store.Connection = ConnectPostgreSql(choice.PgConnection);
    store.Native = true;
    LogInfo("PostgreSQL is reached through libpq: rows go in with COPY");
    return store;
  }
  auto odbc = std::make_unique<TOdbcConnection>();
  odbc->Connect(choice.OdbcConnection);
  const std::string dbms = odbc->DbmsName(), driver = odbc->DriverName();
  LogInfo("The ODBC data source is " + (dbms.empty() ? std::string("a database") : dbms) + " through " +
          (driver.empty() ? std::string("its driver") : driver));
  // The driver name is uppercased before the search, so any case of "psqlodbc" in it matches.
  if (choice.NativePostgreSql && PostgreSqlClientBuilt() && dbms == "PostgreSQL" &&
      AsciiUpper(driver).find("PSQLODBC") != std::string::npos) {
    try {
      store.Connection = ConnectPostgreSql(PostgreSqlConnInfoOfOdbc(odbc->CompletedConnectionString()));
      store.Native = true;
      LogInfo("The PostgreSQL data source is reached through libpq: rows go in with COPY");
      return store;
    } catch (const std::exception& e) {
      LogInfo(std::string("PostgreSQL through libpq failed, psqlODBC stays: ") + e.what());
    }
  }
  store.Connection = std::move(odbc);
  return store;
}

// The name depends only on PgConnection, so an ODBC source reached through libpq is still called
// the ODBC data source.
std::string ServerStoreName(const TServerChoice& choice) {
  return choice.PgConnection.empty() ? "the ODBC data source" : "the PostgreSQL server";
}
