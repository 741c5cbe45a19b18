#pragma once
// Every switch the program takes, in one table: its name, what may follow
// the name, the help line, and the check of its value. The run refuses a
// command line by it before the scan, /test reports by it, and the full
// help lists it, so a switch added here is checked and listed at once.
#include <string>
#include <string_view>
#include <vector>

// What may follow a switch's name.
enum class TSwitchForm {
  Bare,           // nothing: "/sqlite"
  Report,         // "[{options}][;filename]"
  CountReport,    // "[:N][;filename]"
  Value,          // ":VALUE" (or ";VALUE"), which must be there
  OptionalValue,  // "[:VALUE]" (or ";VALUE"), may be empty
};

struct TSwitchEntry {
  const char* Name;     // as written, lower case: "/top"
  int Code;             // ClassifyParameter code (driver/switches.h)
  TSwitchForm Form;
  const char* Group;    // the heading of the usage document it stands under
  const char* Syntax;   // what follows the name in the help: "[:N][;filename]"
  const char* Summary;  // the help's line
  // What is wrong with the argument's value; empty when nothing. Null when
  // the form says all there is to check.
  std::string (*Check)(const std::string& argument);
};

// The table, grouped and ordered as the usage document lists the switches.
const std::vector<TSwitchEntry>& SwitchTable();

// The name part of an argument: up to the first ":", ";", "{" or "}".
std::string_view SwitchWord(std::string_view argument);

// The entry whose name is the argument's name part (ASCII case ignored);
// null for an argument that names no switch ("/sqlitex", "/odbc=1").
const TSwitchEntry* FindSwitch(std::string_view argument);

// The switch name nearest to an unknown argument's name part ("/sqllite"
// gives "/sqlite"); empty when none is near enough to be meant. A switch
// written with dashes gives the whole argument as it is written here
// ("--exclude=x" gives "/exclude:x").
std::string NearestSwitchName(std::string_view argument);

// What is wrong with a known switch's argument: something after a bare
// switch, a malformed count, a value missing or refused by the entry's
// check. Empty when nothing. The text names the argument.
std::string SwitchArgumentProblem(const TSwitchEntry& entry, const std::string& argument);
