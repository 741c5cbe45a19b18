#pragma once
// The headline numbers of every scan of one folder, as the history keeps
// them: the records of the folder-history file (classic schema) or the rows
// of the system table (structured schema).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/database_connection.h"
#include "scan/scan_details.h"

constexpr int kHistoryBands = 12;  // the band above 5,000 MB is not recorded

struct TScanPoint {
  std::string Date;  // yyyymmddhhmmss
  int64_t Files = 0;
  int64_t Bytes = 0;
  int64_t Folders = 0;
  int64_t SizeOnDisk = -1;  // -1: not recorded (the system table has none)
  bool HasSlots = false;    // the category slots and bands below are recorded
  std::array<TStatPair, kCategoryCount> Categories{};
  std::array<TStatPair, kHistoryBands> Bands{};
  // Filled when the series is put together: the change since the scan before.
  int64_t ChangeFiles = 0;
  int64_t ChangeBytes = 0;
};

// The records of a folder-history file's text, in file order. A record whose
// date is missing or malformed is left out; unknown lines are ignored.
std::vector<TScanPoint> ParseFolderHistory(std::string_view text);
// The same read from a file; a missing file gives no records. EInOutError
// when the file exists but cannot be read.
std::vector<TScanPoint> ReadFolderHistory(const std::string& file_name);

// The rows of the system table whose folder has the path key of `scan_path`,
// in table order. The table must exist.
std::vector<TScanPoint> ReadSystemTableSeries(TDbConnection& db, const std::string& system_table,
                                              const std::string& scan_path);

// The data table of the row of `date` in the system table, for the folder of
// `scan_path`; empty when there is none.
std::string SystemTableDataTable(TDbConnection& db, const std::string& system_table,
                                 const std::string& scan_path, const std::string& date);

// True for 14 decimal digits.
bool IsScanDate(std::string_view date);
