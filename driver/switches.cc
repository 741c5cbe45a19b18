#include "driver/switches.h"

#include "util/text.h"

int ClassifyParameter(const std::string& upper_argument) {
  static const struct {
    const char* prefix;
    int code;
  } kPrefixes[] = {
      {"/CSV", 16},        {"/TXT", 17},           {"/TEXT", 17},
      {"/HTM", 18},        {"/XML", 19},           {"/XFL", 20},
      {"/SUM", 21},        {"/OPEN", 255},         {"/P", 1},
      {"/O", 2},           {"/UPDATESCANHISTORY", 6}, {"/SQLITE", 8},
      {"/DBSTRUCTURED", 9}, {"/SYSTEMTABLE", 10},   {"/DATATABLE", 11},
      {"/NOUSER", 32},     {"/NOPROCESS", 33},     {"/NOTEMP", 34},
      {"/CAT", 144},       {"/TEST", 145},
  };
  for (const auto& p : kPrefixes)
    if (StartsWith(upper_argument, p.prefix)) return p.code;
  return kParamUnknown;
}
