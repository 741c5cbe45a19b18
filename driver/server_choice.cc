/*
 * Says whether the command line names a central store, and gathers that store's connection details
 * from custom.ini's settings and the /pg switch.
 */
#include "driver/server_choice.h"

#include "config/command_line.h"
#include "config/settings.h"
#include "driver/switches.h"

bool ServerStoreRequested() {
  return SwitchPresent("/odbc") || SwitchPresent("/odbc:totals") || !PgSwitchValue().empty();
}

TServerChoice ServerChoiceOfRun() {
  TServerChoice choice;
  choice.OdbcConnection = Settings->Database.ODBConnectionString;
  // /pg wins over custom.ini's PgConnection.
  choice.PgConnection = PgConnectionOfRun();
  choice.NativePostgreSql = Settings->Database.NativePostgreSql;
  return choice;
}
