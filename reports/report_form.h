#pragma once
// The form of a report whose switch leaves it to the file name: ".htm" or
// ".html" a page, ".csv" CSV, anything else text.
#include <string>

#include "util/text.h"

enum class TReportForm { Text, Csv, Html };

inline TReportForm ReportFormOf(const std::string& file_name) {
  const std::string lower = AsciiLower(file_name);
  if (EndsWith(lower, ".htm") || EndsWith(lower, ".html")) return TReportForm::Html;
  if (EndsWith(lower, ".csv")) return TReportForm::Csv;
  return TReportForm::Text;
}
