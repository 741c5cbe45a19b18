/*
 * Keeps a list of recently scanned folders, newest first, either in a text file under the user's
 * path or in the user's preference store, chosen by a setting. UpdateQuorvaneScanHistory loads the
 * stored entries, puts a new entry stamped with the current date and time at the front, and writes
 * the whole list back. ParseFile and FormatFile turn entries into five-line text records and back,
 * while the registry helpers keep five numbered values per entry. Both writers stop at
 * kMaxEntries, so the entries past that count are dropped on each write.
 */
#include "history/scan_history.h"

#include <limits>

#include "config/preference_store.h"
#include "config/settings.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {
const char kHistoryKey[] = "Software\\kestrovia\\Quorvane8\\SinglePaths";

// The date is packed as a yyyymmdd integer (7 March 2025 gives 20250307) and the time as hhmm text
// (9:05 gives "0905"); the exclusion fields stay empty.
TScanHistoryObject NewEntry(const std::string& folder) {
  TDateTime now = platform::Now();
  TScanHistoryObject entry;
  entry.DateI = now.Year * 10000 + now.Month * 100 + now.Day;
  entry.TimeI = ZeroPad(now.Hour, 2) + ZeroPad(now.Minute, 2);
  // Stored as one line (file) or one value (registry): no control characters.
  entry.Path = PrintableText(folder);
  return entry;
}

// False when an existing file cannot be read; the history is then left as it is.
bool LoadFile(const std::string& file_name, std::vector<TScanHistoryObject>& entries) {
  // A missing file is no error: the history then starts empty.
  if (!platform::FileExists(file_name)) return true;
  LogInfo("ScanHistory \"" + file_name + "\"");
  try {
    // A non-empty result is the reason the path is no regular file, and it becomes the message of
    // the thrown error.
    const std::string not_regular = platform::NotRegularFile(file_name);
    if (!not_regular.empty()) throw EInOutError("\"" + file_name + "\" " + not_regular);
    entries = TScanHistory::ParseFile(platform::ReadWholeFile(file_name));
  } catch (const std::exception& e) {
    // Any failure is reported on the output and as an error, and the false result keeps the caller
    // from writing.
    TUtility::WriteLnOut("Unable to read the scan history \"" + file_name + "\".");
    TUtility::WriteLnOut(std::string(ErrorTypeName(e)) + " / " + e.what());
    ReportError(FileErrorText("cannot read the scan history", file_name, e));
    return false;
  }
  return true;
}

// Reads indexes 0, 1, 2 and so on until the first index without a PathX value. A missing date goes
// through ParseDate("") to kUnknownDate, and other missing values become empty.
void LoadRegistry(const TPreferenceStore& store, std::vector<TScanHistoryObject>& entries) {
  for (size_t i = 0;; ++i) {
    const std::string n = std::to_string(i);
    auto path = store.ReadString(kHistoryKey, "PathX" + n);
    if (!path) break;
    TScanHistoryObject entry;
    entry.Path = *path;
    entry.DateI = TScanHistory::ParseDate(store.ReadString(kHistoryKey, "PathY" + n).value_or(""));
    entry.TimeI = store.ReadString(kHistoryKey, "PathZ" + n).value_or("");
    entry.ExcludeFiles = store.ReadString(kHistoryKey, "PathE1" + n).value_or("");
    entry.ExcludeFolders = store.ReadString(kHistoryKey, "PathE2" + n).value_or("");
    entries.push_back(std::move(entry));
  }
}

// Rewrites indexes from 0 upward, at most kMaxEntries of them, and saves the store once after all
// writes.
void StoreRegistry(TPreferenceStore& store, const std::vector<TScanHistoryObject>& entries) {
  for (size_t i = 0; i < entries.size() && i < TScanHistory::kMaxEntries; ++i) {
    const std::string n = std::to_string(i);
    const TScanHistoryObject& e = entries[i];
    store.WriteString(kHistoryKey, "PathX" + n, e.Path);
    store.WriteString(kHistoryKey, "PathY" + n, std::to_string(e.DateI));
    store.WriteString(kHistoryKey, "PathZ" + n, e.TimeI);
    store.WriteString(kHistoryKey, "PathE1" + n, e.ExcludeFiles);
    store.WriteString(kHistoryKey, "PathE2" + n, e.ExcludeFolders);
  }
  store.Save();
}
}  // namespace

// Only text that ParseInt accepts and that fits in int32 is a date; anything else, including empty
// text, gives kUnknownDate.
int32_t TScanHistory::ParseDate(const std::string& text) {
  int64_t value = 0;
  if (!ParseInt(text, value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max())
    return kUnknownDate;
  return static_cast<int32_t>(value);
}

// Each entry takes five lines in turn: path, date, time, excluded files, excluded folders. A short
// last group is filled with empty strings, so 7 lines give two entries, the second with empty
// exclusions.
std::vector<TScanHistoryObject> TScanHistory::ParseFile(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  // The line break after the last line ends that line; it starts no entry.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<TScanHistoryObject> entries;
  for (size_t i = 0; i < lines.size(); i += 5) {
    auto line = [&](size_t k) { return i + k < lines.size() ? lines[i + k] : std::string(); };
    TScanHistoryObject entry;
    entry.Path = line(0);
    entry.DateI = ParseDate(line(1));
    entry.TimeI = line(2);
    entry.ExcludeFiles = line(3);
    entry.ExcludeFolders = line(4);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Every line ends in CRLF, which ParseFile's dropping of the trailing empty line undoes.
std::string TScanHistory::FormatFile(const std::vector<TScanHistoryObject>& entries) {
  std::string out;
  for (size_t i = 0; i < entries.size() && i < kMaxEntries; ++i) {
    const TScanHistoryObject& e = entries[i];
    for (const std::string& line :
         {e.Path, std::to_string(e.DateI), e.TimeI, e.ExcludeFiles, e.ExcludeFolders})
      out += line + "\r\n";
  }
  return out;
}

void TScanHistory::UpdateQuorvaneScanHistory(const std::string& aFolder,
                                              const std::string& aUsersPath) {
  std::vector<TScanHistoryObject> entries;
  TUtility::WriteLnOut("Updating Quorvane Scan History...");
  // File mode needs both loaded settings and SettingsSaveLocation set; otherwise the preference
  // store is used.
  const bool file_mode = Settings && Settings->CustomSettings.SettingsSaveLocation;
  if (file_mode) {
    // The file name is aUsersPath with the name appended directly, so aUsersPath must end with a
    // separator.
    const std::string file_name = aUsersPath + "scanhistory.dat";
    if (!LoadFile(file_name, entries)) {
      // Rewriting from what could be read would lose every stored entry.
      return;
    }
    TScanHistoryObject entry = NewEntry(aFolder);
    // Only the file stores the path in the output character set; the preference store gets the
    // printable text unchanged.
    entry.Path = platform::ToOutputCharset(entry.Path);
    entries.insert(entries.begin(), std::move(entry));
    // Written beside the old file and renamed over it: a crash or a full disk
    // leaves the previous history in place.
    platform::WriteFileAtomically(file_name, FormatFile(entries));
  } else {
    std::unique_ptr<TPreferenceStore> store = OpenUserPreferences();
    LoadRegistry(*store, entries);
    entries.insert(entries.begin(), NewEntry(aFolder));
    StoreRegistry(*store, entries);
  }
}
