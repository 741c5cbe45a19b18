// The readers of the small text files the program keeps or is given:
// custom.ini, the scan history, a folder-history file. None may crash, and
// the scan history written back reads as the same entries.
#include <string>

#include "config/ini_file.h"
#include "fuzz/fuzz_input.h"
#include "history/scan_history.h"
#include "history/growth/scan_series.h"

namespace {
bool Same(const TScanHistoryObject& a, const TScanHistoryObject& b) {
  return a.DateI == b.DateI && a.TimeI == b.TimeI && a.Path == b.Path &&
         a.ExcludeFiles == b.ExcludeFiles && a.ExcludeFolders == b.ExcludeFolders;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = FuzzText(data, size);

  const TIniFile ini = TIniFile::FromText(text);
  ini.ReadString("Main", "DataPath", "");
  ini.ReadInteger("Tarvelo", "Threads", 0);

  const std::vector<TScanHistoryObject> entries = TScanHistory::ParseFile(text);
  std::vector<TScanHistoryObject> kept(entries.begin(),
                                       entries.begin() + std::min(entries.size(), TScanHistory::kMaxEntries));
  const std::vector<TScanHistoryObject> again = TScanHistory::ParseFile(TScanHistory::FormatFile(kept));
  if (again.size() != kept.size()) __builtin_trap();
  for (size_t i = 0; i < kept.size(); ++i)
    if (!Same(again[i], kept[i])) __builtin_trap();

  ParseFolderHistory(text);
  return 0;
}
