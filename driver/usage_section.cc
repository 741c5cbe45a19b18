#include "driver/usage_section.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "util/text.h"

namespace {

size_t Indent(const std::string& line) {
  const size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

bool Blank(const std::string& line) { return Indent(line) == line.size(); }

// Whether `text` begins with the switch `name` as a whole word: what follows
// is the end or a character that cannot continue a switch's name.
bool BeginsWithSwitch(std::string_view text, const std::string& name) {
  if (text.size() < name.size() || !AsciiEqualNoCase(text.substr(0, name.size()), name)) return false;
  if (text.size() == name.size()) return true;
  const char next = text[name.size()];
  return !(std::isalnum(static_cast<unsigned char>(next)) || next == '-' || next == '?');
}

// An entry line names its switches before the description, which stands
// two or more blanks further on: "/? or /h      Print ...", "--help, -h".
// Every word before the description is a switch or "or"; a table row that
// opens with a switch and goes on in words ("/check used  %  ...") is not
// the switch's entry.
bool EntryNames(const std::string& line, const std::string& name) {
  std::string_view head = std::string_view(line).substr(4);
  head = head.substr(0, head.find("  "));
  if (head.empty() || (head[0] != '/' && head[0] != '-')) return false;  // an example, not an entry
  bool names = false;
  size_t at = 0;
  while (at < head.size()) {
    const size_t end = std::min(head.size(), head.find_first_of(" ,", at));
    const std::string_view word = head.substr(at, end - at);
    if (!word.empty() && word[0] != '/' && word[0] != '-' && word != "or") return false;
    names = names || BeginsWithSwitch(word, name);
    at = end + 1;
  }
  return names;
}

bool IsHeadingAt(const std::vector<std::string>& lines, size_t i) {
  return i + 1 < lines.size() && !Blank(lines[i]) && Indent(lines[i]) == 0 && !lines[i + 1].empty() &&
         lines[i + 1].find_first_not_of('-') == std::string::npos;
}

}  // namespace

std::vector<std::string> UsageSection(const std::string& document, const std::string& name) {
  const std::vector<std::string> lines = SplitLines(document);
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Indent(lines[i]) != 4 || !EntryNames(lines[i], name)) continue;
    out.push_back(lines[i]);
    for (size_t j = i + 1; j < lines.size() && !Blank(lines[j]) && Indent(lines[j]) > 4; ++j)
      out.push_back(lines[j]);
    break;
  }
  // The section of its own: the heading above the paragraph that opens
  // with the switch, down to the next heading.
  size_t heading = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsHeadingAt(lines, i)) heading = i;
    if (heading == lines.size() || Indent(lines[i]) != 0 || !BeginsWithSwitch(lines[i], name)) continue;
    if (i > 0 && !Blank(lines[i - 1]) && i - 1 != heading + 1) continue;  // not a paragraph's start
    if (!out.empty()) out.push_back("");
    size_t end = heading + 2;
    while (end < lines.size() && !IsHeadingAt(lines, end)) ++end;
    while (end > heading && Blank(lines[end - 1])) --end;
    for (size_t j = heading; j < end; ++j) out.push_back(lines[j]);
    break;
  }
  return out;
}
