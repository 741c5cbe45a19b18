#include "history/growth/growth_history.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "history/catalogue.h"
#include "history/folder_history.h"
#include "history/sqlite_connection.h"
#include "history/table_names.h"
#include "tests/support/global_objects.h"
#include "util/date_time.h"
#include "util/text.h"

namespace {

constexpr int64_t kStart = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr int64_t kStep = 300;          // a check every five minutes
constexpr int kScans = 300;             // far more than the first block read from the end

// yyyymmddhhmmss and yyyy/mm/dd hh:mm:ss of a clock (seconds since 1970).
std::pair<std::string, std::string> Dates(int64_t clock) {
  const int64_t days = clock / 86400, s = clock % 86400;
  const int32_t ymd = CivilFromDays(days);
  char digits[32], text[32];
  std::snprintf(digits, sizeof digits, "%08d%02d%02d%02d", ymd, static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", ymd / 10000, ymd / 100 % 100, ymd % 100,
                static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return {digits, text};
}

enum TKind { kTotals, kKept, kPruned, kNoRow };

// One scan: when it started (UTC) and what its clock read, what the store
// keeps of it, and whether its record in the file was cut off.
struct TScan {
  int64_t Utc, Clock;
  TKind Kind = kTotals;
  bool Torn = false;
};

struct TCase {
  const char* Name;
  // The changes to 300 checks every five minutes, each stored as totals only.
  std::vector<std::pair<int, TScan>> Changed;
  int Expected;  // the index of the scan compared with; -1: none
  std::vector<TScan> Appended = {};  // after the 300, before the current scan
};

// The i-th check, made when the clock was `wrong` seconds off: its UTC
// start and its date alike.
TScan At(int i, TKind kind, int64_t wrong = 0) {
  return {kStart + i * kStep + wrong, kStart + i * kStep + wrong, kind};
}

TScan Torn(TScan scan) {
  scan.Torn = true;
  return scan;
}

class ScanBeforeTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ScanBeforeTest, IsTheScanTheWholeSeriesComparesWith) {
  const TCase& c = GetParam();
  test_support::ScopedTempDir dir("tarvelo-scan-before-");
  std::vector<TScan> scans;
  for (int i = 0; i < kScans; ++i) scans.push_back(At(i, kTotals));
  for (const auto& [i, scan] : c.Changed) scans[static_cast<size_t>(i)] = scan;
  scans.insert(scans.end(), c.Appended.begin(), c.Appended.end());
  const TScan current = At(kScans + static_cast<int>(c.Appended.size()), kKept);

  TScanDetails now;
  now.ScanPath = "/data/";
  std::tie(now.ScanDateInt, now.ScanDateStr) = Dates(current.Clock);
  TGrowthRequest r;
  r.Scan = &now;
  r.UsersPath = dir.path().string() + "/";
  r.Computer = "host";
  r.HistoryDatabase = (dir.path() / "history.db").string();

  TSqliteConnection db(r.HistoryDatabase);
  EnsureCatalogue(db, TBackEnd::Sqlite, [](const std::string&) { return std::optional<std::string>(); });
  std::string text = "/data/\r\n";
  int id = 0;
  auto store = [&](const TScan& s, int64_t mark) {
    TScanDetails d;
    d.ScanPath = now.ScanPath;
    std::tie(d.ScanDateInt, d.ScanDateStr) = Dates(s.Clock);
    d.FileCount = 10;
    d.FolderCount = 2;
    d.TotalSize = 1000 + mark;
    std::string record = FolderHistoryRecord(d);
    if (s.Torn) record.resize(record.find("FIC:"));
    text += record;
    const std::string table = ClassicFileTableName(d.ScanPath, d.ScanDateInt, r.Computer, 0);
    if (s.Kind == kKept || s.Kind == kPruned) {
      db.Execute("CREATE TABLE \"" + table +
                 "\" (FilePath TEXT, FileName TEXT, FileSize INTEGER, Category INTEGER, Directory INTEGER, "
                 "Owner TEXT)");
      db.Execute("INSERT INTO \"" + table + "\" VALUES ('/data/', 'f', " + std::to_string(mark) + ", 0, 0, '')");
    }
    if (s.Kind == kNoRow) return;
    TCatalogueEntry e;
    char scan_id[33];
    std::snprintf(scan_id, sizeof scan_id, "%032x", ++id);
    e.ScanId = scan_id;
    e.Computer = r.Computer;
    e.Folder = d.ScanPath;
    e.PathKey = PathKey(d.ScanPath);
    e.Schema = kSchemaClassic;
    e.DataTable = table;
    e.StartUtc = s.Utc;
    ParseInt(d.ScanDateInt, e.StartLocal);
    // Kept, stored as totals only (noted gone at its start), or pruned
    // later with its table left behind.
    e.DetailRemoved = s.Kind == kKept ? 0 : s.Kind == kTotals ? s.Utc : s.Utc + 60;
    InsertCatalogueEntry(db, e);
  };
  db.BeginTransaction();
  for (size_t i = 0; i < scans.size(); ++i) store(scans[i], static_cast<int64_t>(i));
  store(current, 9999);
  db.Commit();
  const std::filesystem::path file = FolderHistoryFileName(r.UsersPath, r.Computer, now.ScanPath);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  ASSERT_GT(text.size(), 2u * 64 * 1024);  // the first block read from the end, and more

  std::set<int64_t> visited;
  const std::string date = ReadScanBefore(r, [&](const TTallyEntry& e) { visited.insert(e.Size); });
  if (c.Expected < 0) {
    EXPECT_EQ(date, "");
    EXPECT_TRUE(visited.empty());
  } else {
    EXPECT_EQ(date, Dates(scans[static_cast<size_t>(c.Expected)].Clock).first);
    EXPECT_EQ(visited, std::set<int64_t>{c.Expected});
  }
}

constexpr int64_t kBack = -3607;  // an hour and a few seconds: no date of another check
constexpr int64_t kDayAhead = 86400;

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanBeforeTest,
    ::testing::Values(
        TCase{"LastBlock", {{297, At(297, kKept)}}, 297},
        TCase{"FarBack", {{20, At(20, kKept)}, {260, At(260, kPruned)}}, 20},
        // A table left behind by a prune does not make its scan the one before.
        TCase{"PrunedLast", {{250, At(250, kKept)}, {298, At(298, kKept)}, {299, At(299, kPruned)}}, 298},
        TCase{"NoneKept", {}, -1},
        TCase{"OnlyTheFirst", {{0, At(0, kKept)}}, 0},
        // The last record is cut off: the scan it would have been is not compared with.
        TCase{"TornLast", {{290, At(290, kKept)}}, 290, {Torn(At(300, kKept))}},
        TCase{"TornTotals", {{290, At(290, kKept)}}, 290, {Torn(At(300, kTotals))}},
        // The clock set back an hour for the last scan: by UTC the one before it is later.
        TCase{"ClockSetBack", {{297, At(297, kKept)}, {299, At(299, kKept, kBack)}}, 297},
        // ... unless a scan the catalogue lacks leaves the series in the file's order.
        TCase{"ClockSetBackUncatalogued", {{10, At(10, kNoRow)}, {297, At(297, kKept)}, {299, At(299, kKept, kBack)}},
              299},
        TCase{"ClockSetBackBeforeIt", {{296, At(296, kKept)}, {297, At(297, kTotals, kBack)}}, 296},
        // A scan far back made while the clock ran a day ahead started last by UTC.
        TCase{"ClockAheadFarBack", {{100, At(100, kKept, kDayAhead)}, {290, At(290, kKept)}}, 100},
        TCase{"ClockAheadFarBackUncatalogued",
              {{5, At(5, kNoRow)}, {100, At(100, kKept, kDayAhead)}, {290, At(290, kKept)}}, 290}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

// A folder checked every half hour for 60 days, its scans stored as totals
// only but one far back with its detail kept: the growth report holds every
// scan of the last month and a scan a day before it (the kept one too), not
// the whole history, and still compares with the kept scan.
TEST(GrowthHistoryTest, ALongHistoryIsHeldThinnedBeyondTheWindows) {
  constexpr int kDays = 60, kPerDay = 48, kKeptScan = 5 * kPerDay + 7;
  test_support::ScopedTempDir dir("tarvelo-thinned-");
  TScanDetails now;
  now.ScanPath = "/data/";
  std::tie(now.ScanDateInt, now.ScanDateStr) = Dates(kStart + kDays * 86400);
  now.FileCount = 10;
  now.FolderCount = 2;
  now.TotalSize = 1000 + kDays * 100;
  TGrowthRequest r;
  r.Scan = &now;
  r.UsersPath = dir.path().string() + "/";
  r.Computer = "host";
  r.HistoryDatabase = (dir.path() / "history.db").string();
  std::string text = "/data/\r\n";
  std::string kept_date;
  for (int i = 0; i < kDays * kPerDay; ++i) {
    TScanDetails d;
    d.ScanPath = now.ScanPath;
    std::tie(d.ScanDateInt, d.ScanDateStr) = Dates(kStart + i * 1800);
    d.FileCount = 10;
    d.FolderCount = 2;
    d.TotalSize = 1000 + i * 100 / kPerDay;  // 100 bytes a day
    text += FolderHistoryRecord(d);
    if (i == kKeptScan) kept_date = d.ScanDateInt;
  }
  {
    TSqliteConnection db(r.HistoryDatabase);
    const std::string table = ClassicFileTableName(now.ScanPath, kept_date, r.Computer, 0);
    db.Execute("CREATE TABLE \"" + table +
               "\" (FilePath TEXT, FileName TEXT, FileSize INTEGER, Category INTEGER, Directory INTEGER, Owner TEXT)");
    db.Execute("INSERT INTO \"" + table + "\" VALUES ('/data/', 'f', 77, 0, 0, '')");
  }
  const std::filesystem::path file = FolderHistoryFileName(r.UsersPath, r.Computer, now.ScanPath);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;

  const TGrowthData data = LoadGrowth(r);
  EXPECT_TRUE(data.Problems.empty()) << data.Problems.front();
  // The last 32 days whole, a scan a day before them, the kept one, the current.
  EXPECT_LE(data.Series.size(), 32u * kPerDay + (kDays - 32) + 1 + 1 + 1);
  EXPECT_GE(data.Series.size(), 32u * kPerDay);
  EXPECT_EQ(data.PreviousDate, kept_date);
  EXPECT_EQ(data.Series.front().Date, Dates(kStart + (kPerDay - 1) * 1800).first);  // the first day's last
  ASSERT_TRUE(data.All.Known);
  EXPECT_NEAR(data.All.BytesPerDay, 100, 2);
  ASSERT_TRUE(data.Month.Known);
  EXPECT_NEAR(data.Month.BytesPerDay, 100, 2);
}

}  // namespace
