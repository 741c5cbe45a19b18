#include "driver/scan_rules.h"

#include <exception>

#include "config/command_line.h"
#include "config/ini_file.h"
#include "driver/globals.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

// One pattern a line, as du --exclude-from reads them: blanks at the end of
// a line (a CR too) are no part of the pattern, and a line of blanks holds
// none. A UTF-8 byte-order mark that an editor put first is dropped.
void AddPatternLines(std::string_view text, std::vector<std::string>& patterns) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t stop = end;
    while (stop > start && std::string_view(" \t\r\v\f").find(text[stop - 1]) != std::string_view::npos) --stop;
    if (stop > start) patterns.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
}

}  // namespace

TScanRules ScanRulesOfRun() {
  TScanRules rules;
  if (SystemInfo) {
    const std::string ini = SystemInfo->AppPath + "custom.ini";
    if (platform::FileExists(ini)) {
      const TIniFile file(ini);
      rules.OneFileSystem = file.ReadInteger("Tarvelo", "OneFileSystem", 0) != 0;
      for (const std::string& pattern : file.Values("Tarvelo", "Exclude"))
        if (!pattern.empty()) rules.Excludes.push_back(pattern);
    }
  }
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const std::string& argument = CommandLine[i];
    const std::string value = SwitchValue(argument);
    switch (ClassifyParameter(AsciiUpper(argument))) {
      case kParamHardLinks:
        if (AsciiUpper(value) == "EACH")
          rules.HardLinks = THardLinkRule::Each;
        else if (AsciiUpper(value) == "ONCE")
          rules.HardLinks = THardLinkRule::Once;
        else
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": the hard-link rule is once or each");
        break;
      case kParamOneFileSystem: rules.OneFileSystem = true; break;
      case kParamExclude:
        if (value.empty())
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": no pattern given");
        else
          rules.Excludes.push_back(value);
        break;
      case kParamExcludeFrom:
        try {
          if (value.empty()) throw std::runtime_error("no file given");
          AddPatternLines(platform::ReadWholeFile(value), rules.Excludes);
        } catch (const std::exception& e) {
          rules.Problems.push_back("\"" + PrintableText(argument) + "\": " + e.what());
        }
        break;
      default: break;
    }
  }
  return rules;
}

std::vector<std::string> DescribeScanRules(const TScanRules& rules) {
  std::vector<std::string> lines;
  for (const std::string& problem : rules.Problems) lines.push_back("ERROR " + problem);
  lines.push_back(rules.HardLinks == THardLinkRule::Once
                      ? "Will count a file with several names (hard links) once."
                      : "Will count every name of a file with several names (hard links) (/hardlinks:each).");
  lines.push_back(rules.OneFileSystem ? "Will stay on the file system of the scanned folder."
                                      : "Will enter folders on other file systems.");
  if (rules.Excludes.empty()) lines.push_back("No exclude patterns.");
  for (const std::string& pattern : rules.Excludes) lines.push_back("Will leave out: " + PrintableText(pattern));
  return lines;
}
