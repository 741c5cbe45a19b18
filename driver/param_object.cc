/*
 * Splits a switch argument into its code, its options and its file name. ParseParameter classifies
 * the upper-cased argument. List reports keep only the text after the first ';'. Report-file
 * switches and /fleet also take the brace options, one byte per character, and fall back to a
 * per-type name template. OptionDigit and OptionFlag read single positions of those options, and
 * SwitchCount reads the ":N" count of a list switch.
 */
#include "driver/param_object.h"

#include <cstdint>

#include "config/qv_windows.h"
#include "driver/globals.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

std::string DefaultTemplate(int code) {
  const char* folder = "";
  const char* extension = "";
  switch (code) {
    case kParamCSV: folder = "CSV"; extension = "csv"; break;
    case kParamText: folder = "Text"; extension = "txt"; break;
    case kParamHTML: folder = "HTML"; extension = "htm"; break;
    case kParamNcdu: folder = "ncdu"; extension = "json"; break;
    case kParamGrowth: folder = "Growth"; extension = "htm"; break;
    case kParamTreemap: folder = "Treemap"; extension = "htm"; break;
    case kParamProm: folder = "Prometheus"; extension = "prom"; break;
    case kParamFleet: folder = "Fleet"; extension = "htm"; break;
    // Codes not listed above get the XML folder and the ".xml" extension.
    default: folder = "XML"; extension = "xml"; break;
  }
  const char d = platform::kPathDelim;
  // The $ macros are left unexpanded here, giving for CSV
  // "<UsersPath>Tarvelo/Reports/<computer>/CSV/qvcom_$yyyy$mm$dd_$Th$Tm$Ts.csv" when the delimiter
  // is "/".
  return SystemInfo->UsersPath + "Tarvelo" + d + "Reports" + d + TQvWindows::GetComputerNetName() +
         d + folder + d + "qvcom_$yyyy$mm$dd_$Th$Tm$Ts." + extension;
}

// Options are addressed by character: a character beyond ASCII (or a byte
// that is not UTF-8) takes one position, as "?", which is never a digit and
// so reads as "off" or as the default wherever it stands.
std::string OneBytePerCharacter(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8CharacterAt(text, i);
    out += n == 1 && static_cast<unsigned char>(text[i]) < 0x80 ? text[i] : '?';
    i += n;
  }
  return out;
}

}  // namespace

TParamObject ParseParameter(const std::string& argument) {
  TParamObject p;
  p.ParamType = ClassifyParameter(AsciiUpper(argument));
  if (IsListReportCode(p.ParamType)) {
    // "/top[:N][;file]", "/dupes[:...][;file]": without a file the list
    // goes to the console.
    const size_t semicolon = argument.find(';');
    // A ';' with nothing after it leaves ParamValue empty, and list reports never get a default
    // name.
    if (semicolon != std::string::npos) p.ParamValue = argument.substr(semicolon + 1);
    return p;
  }
  if (!IsReportFileCode(p.ParamType) && p.ParamType != kParamFleet) return p;

  size_t open = argument.find('{');
  size_t close = argument.find('}');
  // Only the first '{' and the first '}' count, so "/csv}x{;a.csv" has them backwards and gets no
  // options.
  if (open != std::string::npos && close != std::string::npos && open < close)
    p.Options = OneBytePerCharacter(std::string_view(argument).substr(open + 1, close - open - 1));
  // The first ';' splits even inside the braces: "/csv{1;0}" gives the options "1;0" and the name
  // "0}".
  size_t semicolon = argument.find(';');
  if (semicolon != std::string::npos && semicolon + 1 < argument.size())
    p.ParamValue = argument.substr(semicolon + 1);
  if (p.ParamValue.empty()) {
    p.ParamValue = DefaultTemplate(p.ParamType);
    p.DefaultName = true;
  }
  return p;
}

int OptionDigit(const std::string& options, int position, int default_value) {
  // Positions count from 1, so 0, negatives and positions past the end give the default.
  if (position < 1 || static_cast<size_t>(position) > options.size()) return default_value;
  char c = options[position - 1];
  return c >= '0' && c <= '9' ? c - '0' : default_value;
}

bool OptionFlag(const std::string& options, int position, bool default_value) {
  if (position < 1 || static_cast<size_t>(position) > options.size()) return default_value;
  char c = options[position - 1];
  // Unlike OptionDigit, a non-digit within the string reads as false rather than the default, and
  // '0' is false too.
  return c >= '1' && c <= '9';
}

std::optional<size_t> SwitchCount(const std::string& argument, std::string_view name, size_t default_value) {
  // Without a ';', find returns npos and substr keeps the whole argument.
  const std::string_view head = std::string_view(argument).substr(0, argument.find(';'));
  const size_t colon = head.find(':');
  // Without a colon the whole head is compared, case-insensitively, so "/topx" does not match
  // "/top".
  if (!AsciiEqualNoCase(head.substr(0, colon), name)) return std::nullopt;
  if (colon == std::string_view::npos) return default_value;
  const std::string_view digits = head.substr(colon + 1);
  int64_t value = 0;
  // Nine digits at most keep the value below 10^9; "/top:0", "/top:" and "/top:3x" all give
  // nothing.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
      digits.size() > 9 || !ParseInt(digits, value) || value < 1)
    return std::nullopt;
  return static_cast<size_t>(value);
}
