#include "history/fleet/fleet_figures.h"

#include <gtest/gtest.h>

namespace {

// A folder with its scans (day relative to the latest, size on disk), as
// the database would have summed them and as a forecast reads them.
TFleetFolder Folder(const std::string& computer, int64_t latest,
                    const std::vector<std::pair<double, int64_t>>& scans, int64_t free) {
  TFleetFolder f;
  f.Computer = computer;
  f.Folder = "/srv/";
  f.LatestUtc = latest;
  f.DriveFree = free;
  f.SizeOnDisk = scans.empty() ? 0 : scans.back().second;
  TRateSums& s = f.Sums;
  for (const auto& [x, y] : scans) {
    if (s.Scans == 0 || x < s.FirstDay) s.FirstDay = x;
    ++s.Scans;
    s.X += x;
    s.Y += static_cast<double>(y);
    s.XX += x * x;
    s.XY += x * static_cast<double>(y);
    f.Series.push_back({latest + static_cast<int64_t>(x * kSecondsPerDay), y});
  }
  f.FirstUtc = f.Series.empty() ? 0 : f.Series.front().Utc;
  f.SeriesWhole = true;
  return f;
}

TEST(FleetFigures, RateOfSumsIsTheGrowthReportsRate) {
  std::vector<TScanPoint> series;
  TRateSums sums;
  const int64_t sizes[] = {1000000, 1300000, 1250000, 2000000};
  const char* dates[] = {"20260301100000", "20260303120000", "20260308090000", "20260310100000"};
  const double latest = *DayNumber(dates[3]);
  for (int i = 0; i < 4; ++i) {
    TScanPoint p;
    p.Date = dates[i];
    p.Bytes = sizes[i];
    series.push_back(p);
    const double x = *DayNumber(dates[i]) - latest;
    ++sums.Scans;
    sums.X += x;
    sums.Y += sizes[i];
    sums.XX += x * x;
    sums.XY += x * sizes[i];
  }
  sums.FirstDay = *DayNumber(dates[0]) - latest;
  EXPECT_NEAR(RateOfSums(sums, 0, TRateMeasure::Bytes).BytesPerDay, GrowthRate(series, 0).BytesPerDay,
              1e-6);
  sums.Scans = 1;
  EXPECT_FALSE(RateOfSums(sums, 0, TRateMeasure::Bytes).Known);
}

TEST(FleetFigures, StaleFirstThenWhatFillsFirstAndTheTotals) {
  const int64_t now = 100 * kSecondsPerDay;
  TFleetData d;
  d.NowUtc = now;
  // Quiet for 5 days; fills in 10 days; fills in 1,000 days; scans a minute
  // apart give no rate.
  d.Folders.push_back(Folder("quiet", now - 5 * kSecondsPerDay, {{-3, 100}, {0, 200}}, 1000));
  d.Folders.push_back(Folder("slow", now - 3600, {{-20, 0}, {0, 2000}}, 100000));
  d.Folders.push_back(Folder("fast", now - 3600, {{-10, 0}, {0, 10000}}, 10000));
  d.Folders.push_back(Folder("fast", now - 60, {{-0.001, 5}, {0, 10}}, 10000));
  d.Folders.back().Folder = "/home/";
  ComputeFleet(d);
  ASSERT_EQ(d.Folders.size(), 4u);
  EXPECT_EQ(d.Folders[0].Computer, "quiet");
  EXPECT_TRUE(d.Folders[0].Stale);
  EXPECT_EQ(d.Folders[1].Computer, "fast");
  EXPECT_EQ(d.Folders[1].Folder, "/srv/");
  EXPECT_NEAR(d.Folders[1].Rate.BytesPerDay, 1000, 1e-6);
  EXPECT_EQ(d.Folders[1].Rate.WindowDays, 0);  // all scans
  EXPECT_EQ(*d.Folders[1].FullUtc, now - 3600 + 10 * kSecondsPerDay);
  EXPECT_EQ(d.Folders[2].Computer, "slow");
  EXPECT_EQ(d.Folders[3].Folder, "/home/");
  EXPECT_FALSE(d.Folders[3].Rate.Known);  // a minute is no span

  ASSERT_EQ(d.Computers.size(), 3u);
  EXPECT_EQ(d.Computers[0].Computer, "fast");
  EXPECT_EQ(d.Computers[0].Folders, 2);
  EXPECT_EQ(d.Computers[0].SizeOnDisk, 10010);
  EXPECT_FALSE(d.Computers[0].Stale);
  EXPECT_TRUE(d.Computers[1].Stale);
  ASSERT_EQ(d.Growers.size(), 3u);
  EXPECT_EQ(d.Folders[d.Growers[0]].Computer, "fast");
  EXPECT_EQ(d.Folders[d.Growers[1]].Computer, "slow");
}

TEST(FleetFigures, ARateLeftByRoundingIsNoGrowth) {
  const int64_t now = 100 * kSecondsPerDay;
  TFleetData d;
  d.NowUtc = now;
  d.Folders.push_back(Folder("still", now - 60, {{-20, 5000}, {0, 5000}}, 1000));
  ComputeFleet(d);
  EXPECT_TRUE(d.Folders[0].Rate.Known);
  EXPECT_EQ(d.Folders[0].Full.State, TFullForecast::NotGrowing);
  EXPECT_TRUE(d.Growers.empty());
}

// Two folders on one drive fill it together: the drive's rate is that of
// their summed sizes, and each folder shows the drive's day.
TEST(FleetFigures, FoldersOfOneDriveAreForecastTogether) {
  const int64_t now = 100 * kSecondsPerDay;
  TFleetData d;
  d.NowUtc = now;
  for (const char* name : {"/srv/", "/home/"}) {
    d.Folders.push_back(Folder("web", now, {{-10, 0}, {-5, 5000}, {0, 10000}}, 30000));
    d.Folders.back().Folder = name;
    d.Folders.back().DriveId = "A1B2C3D4";
    d.Folders.back().MountPoint = "/";
  }
  // The same computer's folder of an unknown drive stands alone.
  d.Folders.push_back(Folder("web", now, {{-10, 0}, {0, 1000}}, 30000));
  d.Folders.back().Folder = "/opt/";
  ComputeFleet(d);
  ASSERT_EQ(d.Drives.size(), 2u);
  const TFleetDrive& drive = d.Drives[0];
  EXPECT_EQ(drive.MountPoint, "/");
  EXPECT_EQ(drive.Folders.size(), 2u);
  EXPECT_EQ(drive.SizeOnDisk, 20000);
  EXPECT_NEAR(drive.Rate.BytesPerDay, 2000, 1e-6);
  EXPECT_EQ(*drive.FullUtc, now + 15 * kSecondsPerDay);  // 30000 free at 2000 a day
  EXPECT_EQ(d.Drives[1].MountPoint, "/opt/");
  EXPECT_EQ(*d.Drives[1].FullUtc, now + 300 * kSecondsPerDay);
  for (const TFleetFolder& f : d.Folders) {
    EXPECT_EQ(f.FullUtc, d.Drives[f.Drive].FullUtc);
    if (f.Folder != "/opt/") {
      EXPECT_NEAR(f.Rate.BytesPerDay, 1000, 1e-6);
    }
  }
  EXPECT_EQ(d.Summary.Drives, 2);
  EXPECT_EQ(d.FillsSoonest, (std::vector<size_t>{0, 1}));
}

// The summed points start once every folder of the drive has a size, and
// carry each folder's last size to the other's scans.
TEST(FleetFigures, ADrivesSeriesCarriesEachFoldersLastSize) {
  TFleetFolder a, b;
  a.Series = {{100, 10}, {200, 20}, {200, 25}, {400, 40}};
  b.Series = {{150, 1}, {300, 3}};
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const TScanPoint& p : DriveSeries({&a, &b})) got.push_back({*p.Utc, p.SizeOnDisk});
  EXPECT_EQ(got, (std::vector<std::pair<int64_t, int64_t>>{
                     {150, 11}, {200, 26}, {300, 28}, {400, 43}}));
}

// A series read for the window alone: when the window has too short a span
// the rule takes every scan, which is then read.
TEST(FleetFigures, AWindowTooShortReadsEveryScan) {
  const int64_t now = 100 * kSecondsPerDay;
  TFleetData d;
  d.NowUtc = now;
  // Monthly scans: the window holds the latest and the one before it only
  // as it was read; the whole history gives the rate.
  d.Folders.push_back(Folder("monthly", now, {{-90, 0}, {-60, 3000}, {-30.5, 6000}, {0, 9000}}, 1000));
  TFleetFolder& f = d.Folders.back();
  const std::vector<TFleetPoint> whole = f.Series;
  f.Series.erase(f.Series.begin(), f.Series.begin() + 2);
  f.SeriesWhole = false;
  int asked = 0;
  ComputeFleet(d, [&](TFleetFolder& folder) {
    ++asked;
    folder.Series = whole;
    folder.SeriesWhole = true;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d.Folders[0].Rate.WindowDays, 0);
  EXPECT_EQ(d.Folders[0].Rate.Scans, 4);
  EXPECT_NEAR(d.Drives[0].Rate.BytesPerDay, 100, 1);
}

}  // namespace
