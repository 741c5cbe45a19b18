#include "history/growth/scan_series.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "history/catalogue.h"
#include "history/table_probe.h"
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

// A number of a record: plain decimal digits, as the writer writes them,
// at once, and anything else as ParseInt reads it.
bool ReadNumber(std::string_view value, int64_t& number) {
  if (value.empty() || value.size() > 18) return ParseInt(value, number);
  int64_t digits = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return ParseInt(value, number);
    digits = digits * 10 + (c - '0');
  }
  number = digits;
  return true;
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
  int64_t* target = nullptr;
  // The slots and bands first: they are most of a record's lines.
  if (key.size() == 3 && (key[0] == 'X' || key[0] == 'Y')) {
    const int hi = HexDigit(key[1]), lo = HexDigit(key[2]);
    if (hi < 0 || lo < 0 || hi * 16 + lo >= kCategoryCount) return true;
    TStatPair& slot = point.Categories[hi * 16 + lo];
    point.HasSlots = true;
    return ReadNumber(value, key[0] == 'X' ? slot.Count : slot.Bytes);
  }
  if (key.size() == 3 && key[0] == 'M' && (key[2] == 'C' || key[2] == 'S')) {
    const int band = HexDigit(key[1]);
    if (band < 0 || band >= kHistoryBands) return true;
    return ReadNumber(value, key[2] == 'C' ? point.Bands[band].Count : point.Bands[band].Bytes);
  }
  if (key == "DAX") {
    point.Date = std::string(value);
    seen |= 1;
    return DayNumber(value).has_value();
  }
  if (key == "SYS" || key == "DAT") return true;
  if (key == "FIC") target = &point.Files, seen |= 2;
  else if (key == "FIS") target = &point.Bytes, seen |= 4;
  else if (key == "FOC") target = &point.Folders, seen |= 8;
  else if (key == "SOD") target = &point.SizeOnDisk;
  if (!target) return true;
  return ReadNumber(value, *target);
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

void AddScanPoint(std::vector<TScanPoint>& points, TScanPoint&& point, const TSeriesThinning* thinning) {
  if (thinning && !points.empty()) {
    const std::optional<double> day = DayNumber(point.Date), last = DayNumber(points.back().Date);
    if (day && last && *day < thinning->OldBefore && *last < thinning->OldBefore &&
        std::floor(*day) == std::floor(*last) && !(thinning->Whole && thinning->Whole(points.back().Date))) {
      points.back() = std::move(point);
      return;
    }
  }
  points.push_back(std::move(point));
}

bool OpensRecord(std::string_view line) { return TrimmedView(line) == "{"; }

TFolderHistoryParser::TFolderHistoryParser(size_t lines_before, size_t records_before)
    : FRecord(records_before), FLineNumber(lines_before) {}

void TFolderHistoryParser::Problem(const std::string& what) {
  FHistory.Problems.push_back("record " + std::to_string(FRecord) + " (line " +
                              std::to_string(FRecordLine) + "): " + what);
}

void TFolderHistoryParser::Line(std::string_view text) {
  const std::string_view line = TrimmedView(text);
  ++FLineNumber;
  // The first line is the folder's path: it never is "{", whatever the name,
  // because the writer keeps it on one line.
  if (line == "{") {
    if (FInRecord) Problem("cut off before its end");
    FInRecord = true;
    FPoint = TScanPoint();
    FSeen = 0;
    FBad.clear();
    ++FRecord;
    FRecordLine = FLineNumber;
  } else if (line == "}") {
    if (FInRecord) {
      if (!FBad.empty()) Problem("\"" + FBad + "\" cannot be read");
      else if (FSeen != 15) Problem("its date, files, bytes or folders are missing");
      else AddScanPoint(FHistory.Points, std::move(FPoint), FThinning);
    } else if (FLineNumber > 1 && !FStrayLines++) {
      FFirstStray = FLineNumber;
    }
    FInRecord = false;
  } else if (FInRecord) {
    if (!ReadRecordLine(line, FPoint, FSeen) && FBad.empty()) FBad = Shown(line);
  } else if (FLineNumber > 1 && !line.empty()) {
    if (!FStrayLines++) FFirstStray = FLineNumber;
  }
}

TFolderHistory TFolderHistoryParser::Finish() {
  if (FInRecord) Problem("cut off at the end of the file");
  if (FStrayLines)
    FHistory.Problems.push_back(std::to_string(FStrayLines) + (FStrayLines == 1 ? " line" : " lines") +
                                " outside the records, from line " + std::to_string(FFirstStray) +
                                ", cannot be read");
  FInRecord = false;
  FStrayLines = 0;
  return std::move(FHistory);
}

TFolderHistory ParseFolderHistory(std::string_view text, size_t lines_before, size_t records_before) {
  TFolderHistoryParser parser(lines_before, records_before);
  // Room for every record at once: a long history's points are large.
  size_t braces = 0;
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) ++braces;
  parser.Reserve(braces);
  // Line by line in place: a history of thousands of records is read
  // without a copy of each of its lines.
  for (size_t start = 0; start < text.size();) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl;
    parser.Line(text.substr(start, end - start));
    start = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  return parser.Finish();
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

namespace {

// The catalogue's rows of the folder's scans of one schema.
TSql CatalogueRowsOf(bool structured, const std::string& computer, const std::string& scan_path) {
  // The key is hexadecimal digits and the computer goes in as a literal.
  TSql where = "PathKey = '" + PathKey(scan_path) + "' AND TableSchema = '" +
                      (structured ? kSchemaStructured : kSchemaClassic) + "'";
  // The structured system table keeps no computer: its rows are every computer's.
  if (!structured) where += " AND Computer = " + SqlValue(ValidUtf8(computer));
  return where;
}

// SELECT `columns` `from` the catalogue, and the flag that a scan's detail
// was removed as the column after them where the catalogue has it: one made
// before scans' detail could be removed has not (`detail_column` false).
std::unique_ptr<TDbRows> QueryWithDetailColumn(TDbConnection& db, const std::string& columns,
                                               const TSql& from, bool& detail_column) {
  try {
    detail_column = true;
    return db.Query("SELECT " + columns + ", " + kDetailRemovedColumn + from);
  } catch (const EDatabaseError&) {
    detail_column = false;
    return db.Query("SELECT " + columns + from);
  }
}

}  // namespace

void AddCatalogueFigures(TDbConnection& db, const std::string& catalogue, bool structured,
                         const std::string& computer, const std::string& scan_path,
                         std::vector<TScanPoint>& points, bool recent) {
  TSql where = CatalogueRowsOf(structured, computer, scan_path);
  if (recent) {
    // Rows are found by their local start, so none earlier is looked up.
    int64_t earliest = INT64_MAX;
    for (const TScanPoint& p : points) {
      int64_t date = 0;
      if (ParseInt(p.Date, date)) earliest = std::min(earliest, date);
    }
    if (earliest != INT64_MAX) {
      where += " AND StartLocal >= " + std::to_string(earliest);
      // The index of a folder's scans is ordered by the UTC start, which is
      // the local one less the zone's offset: two days' slack holds any.
      if (const std::optional<double> day = DayNumber(std::to_string(earliest)))
        where += " AND StartUtc >= " + std::to_string(static_cast<int64_t>((*day - 2) * 86400));
    }
  }
  const TSql from = " FROM " + QuoteTableName(catalogue) + " WHERE " + where;
  // du's figures, in catalogues that have them (after the detail flag).
  const bool du_columns = HasColumns(db, catalogue, "DuBytes, DuSizeOnDisk");
  bool detail_column = true;
  std::unique_ptr<TDbRows> rows = QueryWithDetailColumn(
      db, std::string("StartLocal, StartUtc, SizeOnDisk") + (du_columns ? ", DuBytes, DuSizeOnDisk" : ""), from,
      detail_column);
  struct TFigures {
    int64_t Utc, SizeOnDisk;
    bool DetailRemoved;
    int64_t DuBytes = -1, DuSizeOnDisk = -1;
  };
  // Only the rows of the scans held: a thinned series holds few of a long
  // history's scans.
  std::unordered_set<int64_t> held;
  for (const TScanPoint& p : points)
    if (int64_t date = 0; ParseInt(p.Date, date)) held.insert(date);
  std::unordered_map<int64_t, TFigures> by_date;
  const int detail_at = du_columns ? 5 : 3;
  // NULL: a row written by an earlier version.
  const auto optional = [&](int column) { return rows->Text(column).empty() ? -1 : rows->Int(column); };
  while (rows->Next())
    if (held.count(rows->Int(0))) {
      TFigures& f = by_date[rows->Int(0)];
      f = {rows->Int(1), rows->Int(2), detail_column && rows->Int(detail_at) != 0};
      if (du_columns) {
        f.DuBytes = optional(3);
        f.DuSizeOnDisk = optional(4);
      }
    }
  for (TScanPoint& p : points) {
    int64_t date = 0;
    if (!ParseInt(p.Date, date)) continue;
    const auto found = by_date.find(date);
    if (found == by_date.end()) continue;
    p.Utc = found->second.Utc;
    p.DetailRemoved = found->second.DetailRemoved;
    if (p.SizeOnDisk < 0 && found->second.SizeOnDisk >= 0) p.SizeOnDisk = found->second.SizeOnDisk;
    p.DuBytes = found->second.DuBytes;
    p.DuSizeOnDisk = found->second.DuSizeOnDisk;
  }
}

std::vector<TTopFolderFigure> ReadTopFoldersOfScan(TDbConnection& db, const std::string& catalogue,
                                                   const std::string& tops, bool structured,
                                                   const std::string& computer, const std::string& scan_path,
                                                   const std::string& date) {
  int64_t local = 0;
  if (!IsScanDate(date) || !ParseInt(date, local)) return {};
  auto rows = db.Query("SELECT t.ScanId, t.Name, t.Files, t.DuBytes, t.DuSizeOnDisk FROM " + QuoteTableName(tops) +
                       " t JOIN " + QuoteTableName(catalogue) + " c ON t.ScanId = c.ScanId WHERE " +
                       CatalogueRowsOf(structured, computer, scan_path) + " AND StartLocal = " +
                       std::to_string(local) + " ORDER BY t.ScanId");
  std::vector<TTopFolderFigure> out;
  std::string scan;  // of the rows kept: a second's first scan stands for it
  while (rows->Next()) {
    if (scan.empty()) scan = rows->Text(0);
    if (rows->Text(0) != scan) break;
    out.push_back({std::string(rows->Text(1)), rows->Int(2), rows->Int(3), rows->Int(4)});
  }
  return out;
}

std::vector<int64_t> KeptScansStartedAfter(TDbConnection& db, const std::string& catalogue, bool structured,
                                           const std::string& computer, const std::string& scan_path,
                                           int64_t utc) {
  const TSql from = " FROM " + QuoteTableName(catalogue) + " WHERE " +
                           CatalogueRowsOf(structured, computer, scan_path) + " AND StartUtc > " +
                           std::to_string(utc);
  bool detail_column = true;
  std::unique_ptr<TDbRows> rows = QueryWithDetailColumn(db, "StartLocal", from, detail_column);
  std::vector<int64_t> dates;
  while (rows->Next())
    if (!detail_column || rows->Int(1) == 0) dates.push_back(rows->Int(0));
  return dates;
}
