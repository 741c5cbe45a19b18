#pragma once
// The headline numbers of every scan of one folder, as the history keeps
// them: the records of the folder-history file (classic schema) or the rows
// of the system table (structured schema).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "history/database_connection.h"
#include "history/growth/growth_figures.h"
#include "history/top_folder_figures.h"

// A long series held at a bounded size: the scans dated before the day
// `OldBefore` (a DayNumber) are held one a day, the last of each day, but
// for those `Whole` names (a scan whose detail the store keeps: the scan
// compared with may be one). A year of checks every five minutes is 105,000
// scans of about a kilobyte each; the windows of the rates and the forecast
// reach back a month, and further back the rate of all scans and the chart
// need no more than a scan a day.
struct TSeriesThinning {
  double OldBefore = 0;
  std::function<bool(const std::string& date)> Whole;  // may be empty
};
// Appends `point` to `points`, where `thinning` (when given) lets it take
// the place of the last point instead: an old scan of the same day.
void AddScanPoint(std::vector<TScanPoint>& points, TScanPoint&& point, const TSeriesThinning* thinning);

struct TFolderHistory {
  std::vector<TScanPoint> Points;     // the records read, in file order
  std::vector<std::string> Problems;  // each record or stretch that could not be read
};
// The records of a folder-history file's text, in file order. A record is
// read only when its date, files, bytes and folders are there and every
// number it holds is a number; any other record, a record cut off, and text
// outside the records are named in Problems (with the record's number and
// line), never read as 0. Lines of unknown keys are ignored. A text that is
// the end of its file only, from a line that opens a record, says how many
// lines and records lie before it, so that the problems name them as a read
// of the whole file does.
TFolderHistory ParseFolderHistory(std::string_view text, size_t lines_before = 0,
                                  size_t records_before = 0);
// True for a line that opens a record ("{", blanks around it allowed).
bool OpensRecord(std::string_view line);

// ParseFolderHistory a line at a time, for a file read in blocks.
class TFolderHistoryParser {
 public:
  explicit TFolderHistoryParser(size_t lines_before = 0, size_t records_before = 0);
  // Room for so many records, and one more: the series puts the current
  // scan after them.
  void Reserve(size_t records) {
    if (!FThinning) FHistory.Points.reserve(records + 1);
  }
  // The records are held thinned (see TSeriesThinning); set before Reserve.
  void Thin(const TSeriesThinning* thinning) { FThinning = thinning; }
  // The next line, without its line break.
  void Line(std::string_view line);
  // After the last line.
  TFolderHistory Finish();

 private:
  void Problem(const std::string& what);
  TFolderHistory FHistory;
  const TSeriesThinning* FThinning = nullptr;
  bool FInRecord = false;
  TScanPoint FPoint;
  unsigned FSeen = 0;  // DAX, FIC, FIS, FOC: bits 1, 2, 4, 8
  std::string FBad;    // the first line of the record that could not be read
  size_t FRecord, FRecordLine = 0, FStrayLines = 0, FFirstStray = 0, FLineNumber;
};
// The same read from a file; a missing file gives no records. EInOutError
// when the file exists but cannot be read.
TFolderHistory ReadFolderHistory(const std::string& file_name);

// The rows of the system table whose folder has the path key of `scan_path`,
// in table order. The table must exist.
std::vector<TScanPoint> ReadSystemTableSeries(TDbConnection& db, const std::string& system_table,
                                              const std::string& scan_path);

// The data table of each date (yyyymmddhhmmss) in the system table, for the
// folder of `scan_path`, read in one pass.
std::unordered_map<std::string, std::string> SystemTableDataTables(TDbConnection& db,
                                                                  const std::string& system_table,
                                                                  const std::string& scan_path);

// What the scan catalogue (the table `catalogue`) records of the scans of
// the series beyond their history: the start in UTC, and the size on disk
// where the series has none (the system table keeps none). Classic scans
// are this computer's; structured ones any computer's, as the system table
// holds them.
// `recent`: the points are the recent scans only, and only the catalogue's
// rows from the earliest of them on are read.
void AddCatalogueFigures(TDbConnection& db, const std::string& catalogue, bool structured,
                         const std::string& computer, const std::string& scan_path,
                         std::vector<TScanPoint>& points, bool recent = false);
// du's figures of the top-level folders of the folder's scan of `date`
// (yyyymmddhhmmss), from the table `tops` beside the catalogue (see
// history/top_folder_figures.h); empty where none are stored.
std::vector<TTopFolderFigure> ReadTopFoldersOfScan(TDbConnection& db, const std::string& catalogue,
                                                   const std::string& tops, bool structured,
                                                   const std::string& computer, const std::string& scan_path,
                                                   const std::string& date);
// The local starts (yyyymmddhhmmss as a number, as the series' dates are
// matched with them) of the folder's scans in the catalogue that started
// after `utc` (UTC seconds) and whose detail is kept: the scans an order by
// UTC puts after one that started then.
std::vector<int64_t> KeptScansStartedAfter(TDbConnection& db, const std::string& catalogue, bool structured,
                                           const std::string& computer, const std::string& scan_path,
                                           int64_t utc);
