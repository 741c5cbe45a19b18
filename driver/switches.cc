/*
 * Maps arguments to switch codes through the switch table, and picks the run's PostgreSQL
 * connection string.
 */
#include "driver/switches.h"

#include "config/settings.h"
#include "driver/switch_table.h"
#include "util/text.h"

int ClassifyParameter(const std::string& upper_argument) {
  const TSwitchEntry* entry = FindSwitch(upper_argument);
  return entry ? entry->Code : kParamUnknown;
}

std::string PgSwitchValue() {
  std::string conninfo;
  for (size_t i = 1; i < CommandLine.size(); ++i)
    if (ClassifyParameter(AsciiUpper(CommandLine[i])) == kParamPg) conninfo = SwitchValue(CommandLine[i]);
  return conninfo;
}

std::string PgConnectionOfRun() {
  const std::string given = PgSwitchValue();
  return given.empty() ? Settings->Database.PgConnection : given;
}
