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
  std::string text = "/data/{\r\n" + FolderHistoryRecord(scan);
  // A record without its date is left out; unknown lines are ignored.
  text += "{\r\nFIC:99\r\n}\r\n{\nDAX:20260302100000\nFIC:13\nNEW:1\n}\n";
  std::vector<TScanPoint> points = ParseFolderHistory(text);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].Date, "20260301100000");
  EXPECT_EQ(points[0].Files, 12);
  EXPECT_EQ(points[0].Bytes, 5'000'000'000'123);
  EXPECT_EQ(points[0].Folders, 3);
  EXPECT_EQ(points[0].SizeOnDisk, 5'000'000'004'096);
  EXPECT_EQ(points[0].Categories[10].Bytes, 400);
  EXPECT_EQ(points[0].Bands[11].Bytes, 3'000'000'000);
  EXPECT_EQ(points[1].Files, 13);
  EXPECT_EQ(points[1].SizeOnDisk, -1);
}

}  // namespace
