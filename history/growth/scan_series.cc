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

// One "XYZ:value" line of a record into the point. False for a value that
// is no number (or no date) where one belongs; lines of unknown keys are
// ignored.
bool ReadRecordLine(std::string_view line, TScanPoint& point, unsigned& seen) {
  if (line.empty()) return true;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view key = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 1);
  if (key == "DAX") {
    point.Date = std::string(value);
    seen |= 1;
    return DayNumber(value).has_value();
  }
  if (key == "SYS" || key == "DAT") return true;
  int64_t* target = nullptr;
  if (key == "FIC") target = &point.Files, seen |= 2;
  else if (key == "FIS") target = &point.Bytes, seen |= 4;
  else if (key == "FOC") target = &point.Folders, seen |= 8;
  else if (key == "SOD") target = &point.SizeOnDisk;
  else if (key.size() == 3 && (key[0] == 'X' || key[0] == 'Y')) {
    const int hi = HexDigit(key[1]), lo = HexDigit(key[2]);
    if (hi < 0 || lo < 0 || hi * 16 + lo >= kCategoryCount) return true;
    TStatPair& slot = point.Categories[hi * 16 + lo];
    target = key[0] == 'X' ? &slot.Count : &slot.Bytes;
    point.HasSlots = true;
  } else if (key.size() == 3 && key[0] == 'M' && (key[2] == 'C' || key[2] == 'S')) {
    const int band = HexDigit(key[1]);
    if (band < 0 || band >= kHistoryBands) return true;
    target = key[2] == 'C' ? &point.Bands[band].Count : &point.Bands[band].Bytes;
  }
  if (!target) return true;
  return ParseInt(value, *target);
}

// A line shown in a problem: printable, and not too long.
std::string Shown(std::string_view line) {
  const std::string text = PrintableText(ValidUtf8(std::string(line.substr(0, 40))));
  return line.size() > 40 ? text + "..." : text;
}

}  // namespace

TFolderHistory ParseFolderHistory(std::string_view text) {
  TFolderHistory history;
  bool in_record = false;
  TScanPoint point;
  unsigned seen = 0;       // DAX, FIC, FIS, FOC: bits 1, 2, 4, 8
  std::string bad;         // the first line of the record that could not be read
  size_t record = 0, record_line = 0, stray_lines = 0, first_stray = 0, line_number = 0;
  auto problem = [&](const std::string& what) {
    history.Problems.push_back("record " + std::to_string(record) + " (line " +
                               std::to_string(record_line) + "): " + what);
  };
  auto close_record = [&] {
    if (!bad.empty()) problem("\"" + bad + "\" cannot be read");
    else if (seen != 15) problem("its date, files, bytes or folders are missing");
    else history.Points.push_back(point);
  };
  // The first line is the folder's path: it never is "{", whatever the name,
  // because the writer keeps it on one line.
  for (const std::string& raw : SplitLines(text)) {
    ++line_number;
    const std::string line = Trim(raw);
    if (line == "{") {
      if (in_record) problem("cut off before its end");
      in_record = true;
      point = TScanPoint();
      seen = 0;
      bad.clear();
      ++record;
      record_line = line_number;
    } else if (line == "}") {
      if (in_record) close_record();
      else if (line_number > 1 && !stray_lines++) first_stray = line_number;
      in_record = false;
    } else if (in_record) {
      if (!ReadRecordLine(line, point, seen) && bad.empty()) bad = Shown(line);
    } else if (line_number > 1 && !line.empty()) {
      if (!stray_lines++) first_stray = line_number;
    }
  }
  if (in_record) problem("cut off at the end of the file");
  if (stray_lines)
    history.Problems.push_back(std::to_string(stray_lines) + (stray_lines == 1 ? " line" : " lines") +
                               " outside the records, from line " + std::to_string(first_stray) +
                               ", cannot be read");
  return history;
}

TFolderHistory ReadFolderHistory(const std::string& file_name) {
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
