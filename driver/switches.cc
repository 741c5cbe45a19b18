#include "driver/switches.h"

#include "util/text.h"

int ClassifyParameter(const std::string& upper_argument) {
  static const struct {
    const char* prefix;
    int code;
  } kPrefixes[] = {
      {"/CSV", kParamCSV},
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
  for (const auto& p : kPrefixes)
    if (StartsWith(upper_argument, p.prefix)) return p.code;
  return kParamUnknown;
}
