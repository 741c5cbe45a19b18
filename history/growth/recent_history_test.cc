#include "history/growth/recent_history.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "history/folder_history.h"
#include "history/growth/growth_history.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1767225600;  // 2026-01-01 00:00:00

// The scan of a clock that reads `clock` (seconds since 1970).
TScanDetails ScanAt(int64_t clock, int64_t bytes) {
  using namespace std::chrono;
  const sys_seconds at{seconds{clock}};
  const year_month_day day{floor<days>(at)};
  const hh_mm_ss time{at - floor<days>(at)};
  char text[64], digits[64];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u %02d:%02d:%02d", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::snprintf(digits, sizeof digits, "%04d%02u%02u%02d%02d%02d", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  TScanDetails scan;
  scan.ScanPath = "/data/";
  scan.ScanDateStr = text;
  scan.ScanDateInt = digits;
  scan.FileCount = 10;
  scan.FolderCount = 2;
  scan.TotalSize = bytes;
  scan.TotalSizeOD = bytes + 4096;
  return scan;
}

struct TScanAt {
  int64_t Clock;
  int64_t Bytes;
};

std::string HistoryText(const std::vector<TScanAt>& scans) {
  std::string text = "/data/\r\n";
  for (const TScanAt& s : scans) text += FolderHistoryRecord(ScanAt(s.Clock, s.Bytes));
  return text;
}

// Every six hours over `days`, the clock right, growing 5 MB a day with a
// little noise.
std::vector<TScanAt> Regular(int days) {
  std::vector<TScanAt> scans;
  for (int i = 0; i < days * 4; ++i)
    scans.push_back({kStart + i * kDay / 4, 1'000'000'000 + i * 1'250'000 + (i % 3) * 100'000});
  return scans;
}

class RecentHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("tarvelo-recent-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The figures a check shows, from the series read from the end or whole.
  TGrowthData Figures(const TScanDetails& scan, bool recent) {
    TGrowthRequest r;
    r.Scan = &scan;
    r.UsersPath = folder_.string() + "/";
    r.Computer = "host";
    r.HistoryDatabase = (folder_ / "none.db").string();
    r.FreeBytes = 50'000'000'000;
    r.CompareWithPrevious = false;
    r.RecentSeries = recent;
    return LoadGrowth(r);
  }

  fs::path folder_;
};

TEST_F(RecentHistoryTest, RecordsFromTheEndAreWhatTheWholeFileGivesForThem) {
  // 40 records, a few written by hand: LF lines, a "{" with blanks, a bad
  // number three records from the end, and a last record cut off after its date.
  std::vector<TScanAt> scans = Regular(10);
  scans.resize(40);
  std::string text = HistoryText(scans);
  const std::string last = FolderHistoryRecord(ScanAt(kStart + 40 * kDay / 4, 7));
  text += last.substr(0, last.find("FIC:"));
  text = ReplaceAll(text, "FIS:" + std::to_string(scans[36].Bytes) + "\r\n", "FIS:10100x\r\n");
  text = ReplaceAll(text, "{\r\nSYS:Tarvelo 2.0.6 32-bit\r\nDAT:2026/01/02", " {\t\r\nSYS:Tarvelo 2.0.6 32-bit\nDAT:2026/01/02");
  const std::string file = Write("h.qvfh", text);
  const TFolderHistory whole = ParseFolderHistory(text);
  ASSERT_EQ(whole.Points.size(), 39u);
  ASSERT_EQ(whole.Problems.size(), 2u);

  for (const size_t block : {16, 100, 777}) {
    for (const size_t depth : {1, 5, 40}) {
      std::vector<std::string> dates;
      const TRecentHistory recent = ReadRecentFolderHistory(
          file, [&](std::string_view date) {
            dates.emplace_back(date);
            return dates.size() == depth;
          },
          block);
      const std::string where = "block " + std::to_string(block) + ", depth " + std::to_string(depth);
      EXPECT_FALSE(recent.Whole) << where;
      // Told every record's date, the newest first, the cut one's too.
      ASSERT_EQ(dates.size(), depth) << where;
      for (size_t i = 0; i < depth; ++i)
        EXPECT_EQ(dates[i], ScanAt(i == 0 ? kStart + 40 * kDay / 4 : scans[scans.size() - i].Clock, 0).ScanDateInt)
            << where;
      // The last depth - 1 full records; record 37 cannot be read.
      const size_t points = depth == 1 ? 0 : depth == 5 ? 3 : 38;
      ASSERT_EQ(recent.History.Points.size(), points) << where;
      for (size_t i = 0; i < points; ++i)
        EXPECT_EQ(recent.History.Points[i].Date, whole.Points[whole.Points.size() - points + i].Date) << where;
      // Named by their place in the whole file.
      const std::vector<std::string> problems =
          depth == 1 ? std::vector<std::string>{whole.Problems.back()} : whole.Problems;
      EXPECT_EQ(recent.History.Problems, problems) << where;
    }
  }
  // Not far enough anywhere: the whole file.
  const TRecentHistory all = ReadRecentFolderHistory(file, [](std::string_view) { return false; }, 100);
  EXPECT_TRUE(all.Whole);
  EXPECT_EQ(all.History.Points.size(), whole.Points.size());
  EXPECT_EQ(all.History.Problems, whole.Problems);
}

TEST_F(RecentHistoryTest, ACheckShowsTheFiguresOfTheWholeHistoryFromItsEnd) {
  const std::vector<TScanAt> regular = Regular(60);
  auto shifted = [&](int from, int64_t by) {
    std::vector<TScanAt> scans = regular;
    for (size_t i = static_cast<size_t>(from); i < scans.size(); ++i) scans[i].Clock += by;
    return scans;
  };
  auto with = [](std::vector<TScanAt> scans, std::vector<TScanAt> more) {
    scans.insert(scans.end(), more.begin(), more.end());
    return scans;
  };
  std::vector<TScanAt> burst;  // the last scan five weeks back, then checks minutes apart
  for (int i = 0; i < 20; ++i) burst.push_back({kStart + 95 * kDay + i * 300, 2'000'000'000 + i * 1000});
  std::vector<TScanAt> fast_once = regular;  // the first ten days read forty days late
  for (size_t i = 0; i < 40; ++i) fast_once[i].Clock += 40 * kDay;
  const std::vector<TScanAt> put_right(regular.begin() + 40, regular.end());
  const std::string torn =
      HistoryText(regular) + FolderHistoryRecord(ScanAt(kStart + 60 * kDay - 600, 5)).substr(0, 90);
  const std::string broken =
      ReplaceAll(HistoryText(regular), "FIS:" + std::to_string(regular[220].Bytes) + "\r\n", "FIS:x\r\n");

  struct Case {
    const char* name;
    std::string text;
    bool cut;            // read from the end without its start
    std::string like;    // the history whose whole figures are right; empty: the same text
    int64_t now = kStart + 60 * kDay;  // the clock of the check
  };
  const Case cases[] = {
      {"CR LF", HistoryText(regular), true, ""},
      {"LF", ReplaceAll(HistoryText(regular), "\r\n", "\n"), true, ""},
      {"a record cut off at the end", torn, true, ""},
      {"a record that cannot be read", broken, true, ""},
      {"an hour back in the window", HistoryText(shifted(200, -3600)), true, ""},
      {"a day back in the window", HistoryText(shifted(160, -kDay - 3600)), true, ""},
      {"ten days back in the window", HistoryText(shifted(200, -10 * kDay)), true, ""},
      {"the recent scans span less than a day", HistoryText(with(regular, burst)), false, "",
       kStart + 95 * kDay + 7200},
      // The whole file takes the later of two clocks for every scan after
      // it: forty days of scans stand on one day. From the end, they have
      // their own days, as if the wrong clock had never been.
      {"forty days fast once, long ago", HistoryText(fast_once), true, HistoryText(put_right)},
      {"one record", HistoryText({regular[0]}), false, ""},
      {"an empty file", "", false, ""},
  };
  for (const Case& c : cases) {
    const TScanDetails now = ScanAt(c.now, 3'000'000'000);
    const std::string file = FolderHistoryFileName(folder_.string() + "/", "host", now.ScanPath);
    Write(fs::relative(file, folder_).string(), c.like.empty() ? c.text : c.like);
    const TGrowthData right = Figures(now, false);
    Write(fs::relative(file, folder_).string(), c.text);
    const TGrowthData recent = Figures(now, true);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recent.Series.size() < right.Series.size(), c.cut);
    EXPECT_EQ(recent.Problems, right.Problems);
    for (const auto& [a, b] : {std::pair{recent.Week, right.Week}, {recent.Month, right.Month},
                              {recent.Forecast.Rate, right.Forecast.Rate}}) {
      EXPECT_EQ(a.Known, b.Known);
      EXPECT_EQ(a.BytesPerDay, b.BytesPerDay);
      EXPECT_EQ(a.Scans, b.Scans);
      EXPECT_EQ(a.SpanDays, b.SpanDays);
      EXPECT_EQ(a.WindowDays, b.WindowDays);
      EXPECT_EQ(a.Measure, b.Measure);
    }
    EXPECT_EQ(recent.Forecast.Full.State, right.Forecast.Full.State);
    EXPECT_EQ(recent.Forecast.Full.DaysLeft, right.Forecast.Full.DaysLeft);
  }
}

}  // namespace
