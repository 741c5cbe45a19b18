/*
 * Decides which runs keep no log, and deletes earlier logs that sit beside the current one.
 * LogFileDate accepts only the exact log-name pattern and returns its yyyymmdd date. RemoveOldLogs
 * lists the folder of LogPath() and skips folders, other names and the current log. It removes
 * each log dated keep_days or more calendar days before today and logs how many went and how many
 * could not.
 */
#include "driver/log_files.h"

#include <vector>

#include "config/command_line.h"
#include "platform/list_folder.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "util/date_time.h"
#include "util/log.h"
#include "util/text.h"

bool RunWritesNoLog() {
  if (CommandLine.size() < 2) return true;  // the usage text
  for (const char* s : {"/?", "/h", "-h", "--help", "--version", "/u", "/test"})
    if (SwitchPresent(s)) return true;
  return false;
}

int LogFileDate(const std::string& name) {
  // tarvelo_yyyymmdd_hhmmss.log, or with _N before .log
  if (!StartsWith(name, "tarvelo_") || !EndsWith(name, ".log") || name.size() < 27) return 0;
  for (size_t i = 8; i < 23; ++i)
    if (i != 16 && (name[i] < '0' || name[i] > '9')) return 0;
  if (name[16] != '_') return 0;
  // The text between the time and ".log" must be empty or '_' followed by digits, as in "_2".
  const std::string rest = name.substr(23, name.size() - 27);
  if (!rest.empty()) {
    if (rest[0] != '_' || rest.size() < 2) return 0;
    for (size_t i = 1; i < rest.size(); ++i)
      if (rest[i] < '0' || rest[i] > '9') return 0;
  }
  // An all-zero date yields 0, which callers read as "not a log file".
  return std::stoi(name.substr(8, 8));
}

void RemoveOldLogs(int keep_days) {
  if (keep_days <= 0) return;
  const std::string& current = LogPath();
  const size_t slash = current.rfind(platform::kPathDelim);
  if (current.empty() || slash == std::string::npos) return;
  const std::string folder = current.substr(0, slash + 1);
  std::vector<platform::FolderListEntry> entries;
  platform::ListFolder(folder, entries);
  const TDateTime now = platform::Now();
  const int64_t today = DaysFromCivil(now.Year, now.Month, now.Day);
  size_t removed = 0, failed = 0;
  for (const platform::FolderListEntry& e : entries) {
    const int date = e.IsFolder ? 0 : LogFileDate(e.Name);
    if (date == 0 || folder + e.Name == current) continue;
    // Age is counted in whole days: a log dated yesterday is 1 day old, so with keep_days 1 it is
    // removed while today's logs stay.
    if (today - DaysFromCivil(date / 10000, date / 100 % 100, date % 100) < keep_days) continue;
    if (platform::RemoveFile(folder + e.Name))
      ++removed;
    else
      ++failed;
  }
  if (removed || failed)
    LogInfo("Log files older than " + std::to_string(keep_days) + " days: " + std::to_string(removed) +
            " removed" + (failed ? ", " + std::to_string(failed) + " could not be removed" : ""));
}
