#include "driver/switches.h"

#include "util/text.h"

int ClassifyParameter(const std::string& upper_argument) {
  static const struct {
    const char* prefix;
    int code;
  } kPrefixes[] = {
      {"/CSV", kParamCSV},
      {"/HARDLINKS", kParamHardLinks},
      {"/EXCLUDE-FROM", kParamExcludeFrom},
      {"/EXCLUDE", kParamExclude},
      {"/TOP", kParamTop},
      {"/DUPES", kParamDupes},
      {"/TREEMAP", kParamTreemap},
      {"/PROM", kParamProm},
      {"/CHECK", kParamCheck},
      {"/WARN", kParamWarn},
      {"/CRIT", kParamCrit},
      {"/CATALOGUE", kParamCatalogue},
      {"/FLEET", kParamFleet},
      {"/SPOOL", kParamSpool},
      {"/FLUSH", kParamFlush},
      {"/UTF8", kParamUtf8},
      {"/TXT", kParamText},
      {"/TEXT", kParamText},
      {"/HTM", kParamHTML},
      {"/XML", kParamXML},
      {"/XFL", kParamXFL},
      {"/SUM", kParamSummary},
      {"/OPEN", kParamOpen},
      {"/P", kParamProgress},
      {"/O", kParamQuiet},
      {"/UPDATESCANHISTORY", kParamUpdateScanHistory},
      {"/SQLITE", kParamSQLite},
      {"/DBSTRUCTURED", kParamDBStructured},
      {"/SYSTEMTABLE", kParamSystemTable},
      {"/DATATABLE", kParamDataTable},
      {"/NOUSER", kParamNoUser},
      {"/NOPROCESS", kParamNoProcess},
      {"/NOTEMP", kParamNoTemp},
      {"/CAT", kParamCat},
      {"/TEST", kParamTest},
      {"/DEBUG", kParamDebug},
      {"/THREADS", kParamThreads},
      {"/NCDU", kParamNcdu},
      {"/GROWTH", kParamGrowth},
  };
  // "/x" alone: a prefix would also take /xml and /xfl.
  if (upper_argument == "/X") return kParamOneFileSystem;
  for (const auto& p : kPrefixes)
    if (StartsWith(upper_argument, p.prefix)) return p.code;
  return kParamUnknown;
}
