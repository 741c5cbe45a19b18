#include "history/growth/scan_series.h"

#include "history/table_sql.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/text.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One "XYZ:value" line of a record into the point; false for lines it does
// not know.
void ReadRecordLine(std::string_view line, TScanPoint& point, bool& has_date) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view key = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 1);
  if (key == "DAX") {
    has_date = IsScanDate(value);
    point.Date = std::string(value);
    return;
  }
  int64_t n = 0;
  if (!ParseInt(value, n)) return;
  if (key == "FIC") point.Files = n;
  else if (key == "FIS") point.Bytes = n;
  else if (key == "FOC") point.Folders = n;
  else if (key == "SOD") point.SizeOnDisk = n;
  else if (key.size() == 3 && (key[0] == 'X' || key[0] == 'Y')) {
    const int hi = HexDigit(key[1]), lo = HexDigit(key[2]);
    if (hi < 0 || lo < 0 || hi * 16 + lo >= kCategoryCount) return;
    TStatPair& slot = point.Categories[hi * 16 + lo];
    (key[0] == 'X' ? slot.Count : slot.Bytes) = n;
    point.HasSlots = true;
  } else if (key.size() == 3 && key[0] == 'M' && (key[2] == 'C' || key[2] == 'S')) {
    const int band = HexDigit(key[1]);
    if (band < 0 || band >= kHistoryBands) return;
    (key[2] == 'C' ? point.Bands[band].Count : point.Bands[band].Bytes) = n;
  }
}

}  // namespace

std::vector<TScanPoint> ParseFolderHistory(std::string_view text) {
  std::vector<TScanPoint> points;
  bool in_record = false, has_date = false;
  TScanPoint point;
  // The first line is the folder's path: it never is "{", whatever the name,
  // because the writer keeps it on one line.
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    if (line == "{") {
      in_record = true;
      has_date = false;
      point = TScanPoint();
    } else if (line == "}") {
      if (in_record && has_date) points.push_back(point);
      in_record = false;
    } else if (in_record) {
      ReadRecordLine(line, point, has_date);
    }
  }
  return points;
}

std::vector<TScanPoint> ReadFolderHistory(const std::string& file_name) {
  if (!platform::FileExists(file_name)) return {};
  const std::string not_regular = platform::NotRegularFile(file_name);
  if (!not_regular.empty()) throw EInOutError("\"" + file_name + "\" " + not_regular);
  std::string text;
  if (!platform::ReadWholeFile(file_name, text))
    throw EInOutError("cannot read \"" + file_name + "\"");
  return ParseFolderHistory(text);
}

std::vector<TScanPoint> ReadSystemTableSeries(TDbConnection& db, const std::string& system_table,
                                              const std::string& scan_path) {
  const std::string key = PathKey(scan_path);
  std::vector<TScanPoint> points;
  auto rows = db.Query("SELECT Folder, Size, Files, Folders, ScanDate FROM " +
                       QuoteTableName(system_table));
  while (rows->Next()) {
    if (PathKey(std::string(rows->Text(0))) != key) continue;
    TScanPoint point;
    point.Date = std::string(rows->Text(4));
    if (!IsScanDate(point.Date)) continue;
    point.Bytes = rows->Int(1);
    point.Files = rows->Int(2);
    point.Folders = rows->Int(3);
    points.push_back(point);
  }
  return points;
}

std::string SystemTableDataTable(TDbConnection& db, const std::string& system_table,
                                 const std::string& scan_path, const std::string& date) {
  const std::string key = PathKey(scan_path);
  auto rows = db.Query("SELECT Folder, TableName, ScanDate FROM " + QuoteTableName(system_table));
  std::string found;
  // The last row of that date wins: a later run of the same second is the one
  // whose rows stand in the data table under that date as well.
  while (rows->Next())
    if (rows->Text(2) == date && PathKey(std::string(rows->Text(0))) == key)
      found = std::string(rows->Text(1));
  return found;
}
