/*
 * Checks ParseFolderHistory from both sides: a record written by FolderHistoryRecord reads back
 * with its headline figures, a slot and a band, and a hand-made record with an unknown key and no
 * SOD still reads. A table of broken texts then checks that each gives exactly one problem, naming
 * the record and its opening line, and that no broken record joins the points.
 */
#include "history/growth/scan_series.h"

#include <gtest/gtest.h>

#include "history/folder_history.h"

namespace {

TEST(ScanSeries, FolderHistoryRecordsReadBack) {
  TScanDetails scan;
  scan.ScanDateStr = "2026/03/01 10:00:00";
  scan.ScanDateInt = "20260301100000";
  scan.FileCount = 12;
  scan.TotalSize = 5'000'000'000'123;
  scan.FolderCount = 3;
  scan.TotalSizeOD = 5'000'000'004'096;
  scan.ExtensionSpread[10] = {4, 400};
  scan.Magnitude[11] = {1, 3'000'000'000};
  // The path line ends in "{" but is not "{" alone, so it opens no record; its "\r" is trimmed
  // like every other line's.
  std::string text = "/data/{\r\n" + FolderHistoryRecord(scan);
  // Unknown keys are ignored; SOD may be missing.
  text += "{\nDAX:20260302100000\nFIC:13\nFIS:7\nFOC:1\nNEW:1\n}\n";
  TFolderHistory history = ParseFolderHistory(text);
  EXPECT_EQ(history.Problems, std::vector<std::string>());
  const std::vector<TScanPoint>& points = history.Points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].Date, "20260301100000");
  EXPECT_EQ(points[0].Files, 12);
  EXPECT_EQ(points[0].Bytes, 5'000'000'000'123);
  EXPECT_EQ(points[0].Folders, 3);
  EXPECT_EQ(points[0].SizeOnDisk, 5'000'000'004'096);
  EXPECT_EQ(points[0].Categories[10].Bytes, 400);
  EXPECT_EQ(points[0].Bands[11].Bytes, 3'000'000'000);
  EXPECT_EQ(points[1].Files, 13);
  // A record without SOD keeps SizeOnDisk at -1, which AddCatalogueFigures may later fill from the
  // catalogue.
  EXPECT_EQ(points[1].SizeOnDisk, -1);
}

TEST(ScanSeries, EveryRecordThatCannotBeReadIsNamedAndNoneIsReadAsZero) {
  auto record = [](const std::string& date, const std::string& bytes) {
    return "{\r\nDAX:" + date + "\r\nFIC:1\r\nFIS:" + bytes + "\r\nFOC:1\r\n}\r\n";
  };
  const std::string good = record("20260301100000", "100");
  struct Case {
    std::string text;
    size_t points;
    std::string problem;  // the start of the only problem; empty: none
  };
  const Case cases[] = {
      {"/d/\r\n" + good + record("20261399100000", "5"), 1, "record 2 (line 8): \"DAX:20261399100000\""},
      {"/d/\r\n" + good + record("20260302100000", "abc"), 1, "record 2 (line 8): \"FIS:abc\" cannot"},
      {"/d/\r\n" + good + "{\r\nDAX:20260302100000\r\nFIC:1\r\n}\r\n", 1,
       "record 2 (line 8): its date, files, bytes or folders are missing"},
      // Cut off part-way, at the end of the file or before the next record.
      {"/d/\r\n" + good + "{\r\nDAX:2026030210", 1, "record 2 (line 8): cut off at the end"},
      {"/d/\r\n" + good.substr(0, 30) + good, 1, "record 1 (line 2): cut off before its end"},
      // A record appended to a last line without its line break.
      {"/d/\r\n" + good.substr(0, good.size() - 2) + good, 0, "record 1 (line 2): \"}{\" cannot"},
      {"/d/\r\n" + std::string("\x00\x01\xff\xfe binary", 11) + "\r\n" + good, 1,
       "1 line outside the records, from line 2"},
  };
  for (const Case& c : cases) {
    TFolderHistory history = ParseFolderHistory(c.text);
    EXPECT_EQ(history.Points.size(), c.points) << c.problem;
    ASSERT_EQ(history.Problems.size(), 1u) << c.problem;
    EXPECT_EQ(history.Problems[0].substr(0, c.problem.size()), c.problem);
    // Bytes of 100 appear only in the good record, so any point read from a broken one would fail
    // here.
    for (const TScanPoint& p : history.Points) EXPECT_EQ(p.Bytes, 100);
  }
}

}  // namespace
