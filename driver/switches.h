#pragma once
// Classifying arguments by their prefix, for the report step and /test.
// The switch test itself lives with the command line in config/.
#include <string>

#include "config/command_line.h"

// Type code of an upper-cased argument by its prefix; 0 when not recognised.
int ClassifyParameter(const std::string& upper_argument);

// The type codes of ClassifyParameter. The report driver acts on the report
// codes and /open; the others name switches it knows and leaves alone.
enum ParamCode {
  kParamUnknown = 0,
  kParamProgress = 1,  // /p
  kParamQuiet = 2,     // /o, and everything else beginning with "/O"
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
  kParamCat = 144,
  kParamTest = 145,
  kParamOpen = 255,
};

// The codes of the switches that write a report file (CSV to XML file list,
// the growth report, the ncdu export, the Prometheus metrics and the treemap
// page).
inline bool IsReportFileCode(int code) {
  return (code >= kParamCSV && code <= kParamXFL) || code == kParamGrowth || code == kParamNcdu ||
         code == kParamProm || code == kParamTreemap;
}
