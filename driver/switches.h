#pragma once
// Classifying arguments by the switch they name, for the report step and
// /test. The switch test itself lives with the command line in config/; the
// switches themselves are listed in driver/switch_table.cc.
#include <string>

#include "config/command_line.h"

// Type code of the switch an argument names (its name part, up to ":",
// ";", "{" or "}", equal to the switch's name); 0 when it names none.
int ClassifyParameter(const std::string& upper_argument);
// The libpq connection string of the last /pg:CONNINFO; empty without one.
std::string PgSwitchValue();
// The PostgreSQL server a run stores in through libpq: /pg:CONNINFO, else
// PgConnection of custom.ini; empty: the store is the ODBC data source.
std::string PgConnectionOfRun();

// The type codes of ClassifyParameter. The report driver acts on the report
// codes and /open; the others name switches it knows and leaves alone.
enum ParamCode {
  kParamUnknown = 0,
  kParamProgress = 1,  // /p
  kParamQuiet = 2,     // /o
  kParamODBC = 3,      // /odbc
  kParamUpdateScanHistory = 6,
  kParamSQLite = 8,
  kParamDBStructured = 9,
  kParamSystemTable = 10,
  kParamDataTable = 11,
  kParamDebug = 12,
  kParamCSV = 16,
  kParamText = 17,
  kParamHTML = 18,
  kParamXML = 19,
  kParamXFL = 20,
  kParamSummary = 21,
  kParamGrowth = 22,
  kParamNcdu = 23,
  kParamNoUser = 32,
  kParamNoProcess = 33,
  kParamNoTemp = 34,
  kParamThreads = 35,  // /threads:N
  kParamHardLinks = 36,     // /hardlinks:each
  kParamOneFileSystem = 37, // /x
  kParamExclude = 38,       // /exclude:PATTERN
  kParamExcludeFrom = 39,   // /exclude-from:FILE
  kParamUtf8 = 40,          // /utf8
  kParamTop = 41,           // /top[:N][;file]
  kParamTreemap = 42,       // /treemap[;file]
  kParamProm = 43,          // /prom[;file]
  kParamCheck = 44,         // /check
  kParamWarn = 45,          // /warn:FIGURE=RANGE
  kParamCrit = 46,          // /crit:FIGURE=RANGE
  kParamSpool = 47,         // /spool
  kParamCatalogue = 48,     // /catalogue (extra command)
  kParamFleet = 49,         // /fleet;file (extra command)
  kParamFlush = 50,         // /flush (extra command)
  kParamDupes = 51,         // /dupes[:MINSIZE][:verify][;file]
  kParamTopFiles = 52,      // /topfiles[:N][;file]
  kParamDirect = 53,        // /direct[:VOLUME]
  // Retention.
  kParamPg = 59,            // /pg:CONNINFO
  kParamKeep = 60,          // /keep:RULES
  kParamPrune = 61,         // /prune (extra command)
  kParamVacuum = 62,        // /vacuum (with /prune)
  kParamNoHistory = 70,      // /nohistory:unknown|ok (with /check)
  kParamTimeout = 71,        // /timeout:SECONDS (with /check)
  kParamBrowse = 80,         // /browse[:readonly|:last|:YYYYMMDDhhmmss]
  kParamCat = 144,
  kParamTest = 145,
  kParamListRoot = 146,
  kParamHelp = 147,     // /?, /h, --help, -h
  kParamVersion = 148,  // --version
  kParamUsage = 149,    // /u
  kParamOpen = 255,
};

// The codes of the switches that write a report file (CSV to XML file list,
// the growth report, the ncdu export, the Prometheus metrics and the treemap
// page).
inline bool IsReportFileCode(int code) {
  return (code >= kParamCSV && code <= kParamXFL) || code == kParamGrowth || code == kParamNcdu ||
         code == kParamProm || code == kParamTreemap;
}

// The switches "/name[:...][;file]" that list on the console, or write a
// file when given one (/top, /topfiles, /dupes).
inline bool IsListReportCode(int code) { return code == kParamTop || code == kParamTopFiles || code == kParamDupes; }
