/*
 * Tests the fleet figures. The rate from a database's sums must agree with the growth report's
 * rate over the same scans. ComputeFleet must order folders, sum computers, pick growers and treat
 * a rate left by floating-point rounding as no growth. Folder builds those sums from (day, size)
 * pairs as the database would.
 */
#include "scan/fleet_figures.h"

#include <gtest/gtest.h>

namespace {

// A folder whose scans (day relative to the latest, size on disk) the
// database would have summed.
TFleetFolder Folder(const std::string& computer, int64_t latest,
                    const std::vector<std::pair<double, int64_t>>& scans, int64_t free) {
  TFleetFolder f;
  f.Computer = computer;
  f.Folder = "/srv/";
  f.LatestUtc = latest;
  f.DriveFree = free;
  // The size on disk is the last pair's, so pairs go in time order with the latest at day 0.
  f.SizeOnDisk = scans.empty() ? 0 : scans.back().second;
  TRateSums& s = f.Sums;
  for (const auto& [x, y] : scans) {
    // FirstDay is the smallest day seen.
    if (s.Scans == 0 || x < s.FirstDay) s.FirstDay = x;
    ++s.Scans;
    s.X += x;
    s.Y += static_cast<double>(y);
    s.XX += x * x;
    s.XY += x * static_cast<double>(y);
  }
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
    // Days count from the latest scan, so its x is 0 and earlier ones are negative, as in Folder.
    const double x = *DayNumber(dates[i]) - latest;
    ++sums.Scans;
    sums.X += x;
    sums.Y += sizes[i];
    sums.XX += x * x;
    sums.XY += x * sizes[i];
  }
  sums.FirstDay = *DayNumber(dates[0]) - latest;
  // Window 0 takes all scans on both sides.
  EXPECT_NEAR(RateOfSums(sums, 0, TRateMeasure::Bytes).BytesPerDay, GrowthRate(series, 0).BytesPerDay,
              1e-6);
  // One scan has no span, so no rate.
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
  // slow grows 2000 bytes over 20 days, 100 a day, against 100000 free: 1000 days.
  d.Folders.push_back(Folder("slow", now - 3600, {{-20, 0}, {0, 2000}}, 100000));
  // fast /srv/ grows 10000 over 10 days, 1000 a day, with 10000 free: full ten days after its
  // latest scan.
  d.Folders.push_back(Folder("fast", now - 3600, {{-10, 0}, {0, 10000}}, 10000));
  d.Folders.push_back(Folder("fast", now - 60, {{-0.001, 5}, {0, 10}}, 10000));
  d.Folders.back().Folder = "/home/";
  ComputeFleet(d);
  ASSERT_EQ(d.Folders.size(), 4u);
  // quiet, last scanned 5 days before now, is stale and sorts first, ahead of the earlier forecast
  // of fast /srv/.
  EXPECT_EQ(d.Folders[0].Computer, "quiet");
  EXPECT_TRUE(d.Folders[0].Stale);
  EXPECT_EQ(d.Folders[1].Computer, "fast");
  EXPECT_EQ(d.Folders[1].Folder, "/srv/");
  EXPECT_NEAR(d.Folders[1].Rate.BytesPerDay, 1000, 1e-6);
  EXPECT_EQ(d.Folders[1].Rate.WindowDays, 0);  // all scans
  EXPECT_EQ(*d.Folders[1].FullUtc, now - 3600 + 10 * kSecondsPerDay);
  EXPECT_EQ(d.Folders[2].Computer, "slow");
  // /home/ has no forecast and so sorts last.
  EXPECT_EQ(d.Folders[3].Folder, "/home/");
  EXPECT_FALSE(d.Folders[3].Rate.Known);  // a minute is no span

  ASSERT_EQ(d.Computers.size(), 3u);
  // Computers come in name order: fast, quiet, slow. fast holds 10000 + 10 bytes, and its folders
  // scanned within the hour keep it from being stale.
  EXPECT_EQ(d.Computers[0].Computer, "fast");
  EXPECT_EQ(d.Computers[0].Folders, 2);
  EXPECT_EQ(d.Computers[0].SizeOnDisk, 10010);
  EXPECT_FALSE(d.Computers[0].Stale);
  EXPECT_TRUE(d.Computers[1].Stale);
  // quiet grows 100 bytes over 3 days and is the third grower, after fast's 1000 and slow's 100 a
  // day.
  ASSERT_EQ(d.Growers.size(), 3u);
  EXPECT_EQ(d.Folders[d.Growers[0]].Computer, "fast");
  EXPECT_EQ(d.Folders[d.Growers[1]].Computer, "slow");
}

TEST(FleetFigures, ARateLeftByRoundingIsNoGrowth) {
  const int64_t now = 100 * kSecondsPerDay;
  TFleetData d;
  d.NowUtc = now;
  d.Folders.push_back(Folder("still", now - 60, {{-20, 5000}, {0, 5000}}, 1000));
  // Flat at 5000 bytes, the nudge leaves a rate that is known but far below half a byte a day,
  // which ComputeFleet sets to 0.
  d.Folders.back().Sums.XY += 1e-6;  // what summing in floating point leaves
  ComputeFleet(d);
  EXPECT_TRUE(d.Folders[0].Rate.Known);
  EXPECT_EQ(d.Folders[0].Full.State, TFullForecast::NotGrowing);
  EXPECT_TRUE(d.Growers.empty());
}

}  // namespace
