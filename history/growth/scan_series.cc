#include "history/growth/scan_series.h"

#include "history/catalogue.h"
#include "history/table_sql.h"
#include "history/fleet/fleet_figures.h"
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

std::string_view TrimmedView(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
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
  // Room for every record at once: a long history's points are large.
  size_t braces = 0;
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) ++braces;
  history.Points.reserve(braces);
  // Line by line in place: a history of thousands of records is read
  // without a copy of each of its lines.
  for (size_t start = 0; start < text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = TrimmedView(text.substr(start, end - start));
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line_number;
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
  // A folder where the file belongs hides whatever history there was.
  if (platform::DirectoryExists(file_name)) throw EInOutError("\"" + file_name + "\" is a folder, not a folder-history file");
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

std::unordered_map<std::string, std::string> SystemTableDataTables(TDbConnection& db,
                                                                  const std::string& system_table,
                                                                  const std::string& scan_path) {
  const std::string key = PathKey(scan_path);
  auto rows = db.Query("SELECT Folder, TableName, ScanDate FROM " + QuoteTableName(system_table));
  std::unordered_map<std::string, std::string> tables;
  // The last row of a date wins: a later run of the same second is the one
  // whose rows stand in the data table under that date as well.
  while (rows->Next())
    if (PathKey(std::string(rows->Text(0))) == key) tables[std::string(rows->Text(2))] = rows->Text(1);
  return tables;
}

void AddCatalogueFigures(TDbConnection& db, const std::string& catalogue, bool structured,
                         const std::string& computer, const std::string& scan_path,
                         std::vector<TScanPoint>& points) {
  // The key is hexadecimal digits and the computer goes in as a literal.
  std::string where = "PathKey = '" + PathKey(scan_path) + "' AND TableSchema = '" +
                      (structured ? kSchemaStructured : kSchemaClassic) + "'";
  // The structured system table keeps no computer: its rows are every computer's.
  if (!structured) where += " AND Computer = " + TextLiteral(ValidUtf8(computer));
  const std::string from = " FROM " + QuoteTableName(catalogue) + " WHERE " + where;
  std::unique_ptr<TDbRows> rows;
  bool detail_column = true;
  try {
    rows = db.Query("SELECT StartLocal, StartUtc, SizeOnDisk, " + std::string(kDetailRemovedColumn) + from);
  } catch (const EDatabaseError&) {
    // A catalogue made before scans' detail could be removed.
    detail_column = false;
    rows = db.Query("SELECT StartLocal, StartUtc, SizeOnDisk" + from);
  }
  struct TFigures {
    int64_t Utc, SizeOnDisk;
    bool DetailRemoved;
  };
  std::unordered_map<int64_t, TFigures> by_date;
  while (rows->Next())
    by_date[rows->Int(0)] = {rows->Int(1), rows->Int(2), detail_column && rows->Int(3) != 0};
  for (TScanPoint& p : points) {
    int64_t date = 0;
    if (!ParseInt(p.Date, date)) continue;
    const auto found = by_date.find(date);
    if (found == by_date.end()) continue;
    p.Utc = found->second.Utc;
    p.DetailRemoved = found->second.DetailRemoved;
    if (p.SizeOnDisk < 0 && found->second.SizeOnDisk >= 0) p.SizeOnDisk = found->second.SizeOnDisk;
  }
}
