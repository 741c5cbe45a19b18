#include "config/utility.h"

#include <cstdio>

#include "config/display_texts.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

void TUtility::WriteLnOut(const std::string& text) {
  // A console that cannot be written (the reader of a pipe gone, as with
  // "| head -1") ends the status lines, never the run: the scan is still
  // stored and its reports written. The log keeps every line.
  static bool console_gone = false;
  // Before the settings exist (start-up of the paths) lines always show.
  bool show = Settings == nullptr || Settings->General.ShowStatusOutput;
  if (show && !console_gone) {
    ClearProgressLine();
    std::string line = text.empty() ? "\n" : "  " + PrintableText(text) + "\n";
    if (!platform::WriteStandardOutput(line)) {
      console_gone = true;
      LogInfo("Standard output cannot be written: the status lines end here");
    }
  }
  if (!text.empty()) LogInfo(text);
}

std::string TUtility::LogFileName() {
  TDateTime t = platform::Now();
  const char d = platform::kPathDelim;
  return platform::ProgramFolder() + "logs" + d + "tarvelo_" + ZeroPad(t.Year, 4) +
         ZeroPad(t.Month, 2) + ZeroPad(t.Day, 2) + "_" + ZeroPad(t.Hour, 2) + ZeroPad(t.Minute, 2) +
         ZeroPad(t.Second, 2) + ".log";
}

std::string TUtility::GetDate(int form) {
  TDateTime t = platform::Now();
  switch (form) {
    case 0: return MonthNames[t.Month - 1] + " " + std::to_string(t.Day) + " " + std::to_string(t.Year);
    case 1: return ZeroPad(t.Day, 2) + ZeroPad(t.Month, 2) + std::to_string(t.Year);
    case 2: return std::to_string(t.Year) + ZeroPad(t.Month, 2) + ZeroPad(t.Day, 2);
    case 3: return std::to_string(t.Year) + "/" + ZeroPad(t.Month, 2) + "/" + ZeroPad(t.Day, 2);
    default: return "";
  }
}

std::string TUtility::GetTime(int form) {
  TDateTime t = platform::Now();
  switch (form) {
    case 0: return ZeroPad(t.Hour, 2) + ":" + ZeroPad(t.Minute, 2) + "." + ZeroPad(t.Second, 2);
    case 1:
    case 4: return ZeroPad(t.Hour, 2) + ZeroPad(t.Minute, 2) + ZeroPad(t.Second, 2);
    case 3: return ZeroPad(t.Hour, 2) + ":" + ZeroPad(t.Minute, 2) + ":" + ZeroPad(t.Second, 2);
    default: return "";
  }
}

std::string TUtility::GetCurrentYear() { return std::to_string(platform::Now().Year); }

std::string TUtility::TrimFileNameForOutput(const std::string& path) {
  // The short form begins with the data folder's own delimiter: on Windows
  // that is a path on the data folder's drive, elsewhere it would read as a
  // path from the root that does not exist, so the whole path is shown.
  if (platform::kPathDelim != '\\') return platform::ExpandFullPath(path);
  const std::string& data = SystemInfo->UsersPath;
  if (data.empty() || !Contains(AsciiUpper(path), AsciiUpper(data))) return path;
  return path.substr(data.size() - 1);
}

std::string TUtility::BoolToIntAsString(bool flag) { return flag ? "1" : "0"; }

std::string TUtility::AttributeToIntAsString(uint32_t attributes, uint32_t value) {
  return (attributes & value) == value ? "1" : "0";
}
