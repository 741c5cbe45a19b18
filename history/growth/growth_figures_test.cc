#include "history/growth/growth_figures.h"

#include <gtest/gtest.h>


namespace {

TScanPoint Point(const std::string& date, int64_t bytes) {
  TScanPoint p;
  p.Date = date;
  p.Bytes = bytes;
  return p;
}

// Daily scans of `days` days, from 1 March 2026, growing by `per_day`.
std::vector<TScanPoint> Daily(int days, int64_t start, int64_t per_day) {
  std::vector<TScanPoint> series;
  for (int d = 0; d < days; ++d) {
    const int month = d < 31 ? 3 : 4, day = d < 31 ? d + 1 : d - 30;
    char date[16];
    std::snprintf(date, sizeof date, "2026%02d%02d120000", month, day);
    series.push_back(Point(date, start + d * per_day));
  }
  return series;
}

TEST(GrowthFigures, DayNumberOfScanDates) {
  EXPECT_EQ(DayNumber("19700101000000"), 0.0);
  EXPECT_EQ(DayNumber("19700102120000"), 1.5);
  EXPECT_EQ(DayNumber("20000301000000"), 11017.0);  // across a leap day
  for (const char* bad : {"", "2026121212000", "2026121212000x", "20261312000000", "20261200000000"})
    EXPECT_FALSE(DayNumber(bad)) << bad;
}

TEST(GrowthFigures, LeastSquaresRateOverEachWindow) {
  // Flat for 30 days, then 10,000 bytes a day for the last 10 days.
  std::vector<TScanPoint> series = Daily(30, 5000, 0);
  for (int d = 1; d <= 10; ++d) series.push_back(Point("202604" + std::string(d < 10 ? "0" : "") +
                                                       std::to_string(d) + "120000", 5000 + d * 10000));
  TRate week = GrowthRate(series, 7);
  ASSERT_TRUE(week.Known);
  EXPECT_EQ(week.Scans, 8);  // the newest and the seven days before it
  EXPECT_NEAR(week.BytesPerDay, 10000, 1e-6);
  TRate all = GrowthRate(series, 0);
  EXPECT_EQ(all.Scans, 40);
  EXPECT_GT(all.BytesPerDay, 0);
  EXPECT_LT(all.BytesPerDay, week.BytesPerDay);
  // Exactly linear: every window gives the same slope, also when shrinking.
  std::vector<TScanPoint> shrinking = Daily(40, 1'000'000'000'000, -2500);
  for (double window : {7.0, 30.0, 0.0})
    EXPECT_NEAR(GrowthRate(shrinking, window).BytesPerDay, -2500, 1e-3) << window;
  // One scan, or scans at one moment, give no rate.
  EXPECT_FALSE(GrowthRate({Point("20260301120000", 5)}, 0).Known);
  EXPECT_FALSE(GrowthRate({Point("20260301120000", 5), Point("20260301120000", 9)}, 0).Known);
  EXPECT_FALSE(GrowthRate({}, 30).Known);
}

TEST(GrowthFigures, ARateNeedsADayBetweenTheFirstAndLastScanOfItsWindow) {
  struct Case {
    std::vector<TScanPoint> series;
    bool known;
    bool forecast;  // the forecast allows a daily scheduler to start a little early
  };
  const Case cases[] = {
      // Nine seconds apart: no rate, whatever the change.
      {{Point("20260301120000", 0), Point("20260301120009", 4'000'000'000'000)}, false, false},
      {{Point("20260301000000", 0), Point("20260301235959", 10)}, false, true},
      {{Point("20260301000000", 0), Point("20260302000000", 10)}, true, true},  // exactly a day
      {{Point("20260301000000", 0), Point("20260301120000", 5), Point("20260302000000", 10)}, true, true},
  };
  for (const Case& c : cases) {
    const TRate rate = GrowthRate(c.series, 0);
    EXPECT_EQ(rate.Known, c.known) << c.series.back().Date;
    EXPECT_EQ(rate.Scans, static_cast<int>(c.series.size()));
    const TGrowthForecast forecast = ForecastGrowth(c.series, 1'000'000);
    EXPECT_EQ(forecast.Rate.Known, c.forecast);
    EXPECT_EQ(forecast.Full.State, c.forecast ? TFullForecast::Days : TFullForecast::Unknown);
  }
}

TEST(GrowthFigures, MonthlyScansForecastFromAllScansOnDiskWhenEveryScanHasIt) {
  std::vector<TScanPoint> monthly;
  const char* dates[] = {"20260101000000", "20260202000000", "20260306000000", "20260407000000"};
  for (int i = 0; i < 4; ++i) {
    monthly.push_back(Point(dates[i], 1000 + i * 32'000));  // 1,000 bytes a day apparent
    monthly.back().SizeOnDisk = 500 + i * 64'000;            // 2,000 bytes a day on disk
  }
  EXPECT_FALSE(GrowthRate(monthly, 7).Known);
  EXPECT_FALSE(GrowthRate(monthly, 30).Known);
  TGrowthForecast forecast = ForecastGrowth(monthly, 200'000);
  ASSERT_TRUE(forecast.Rate.Known);
  EXPECT_EQ(forecast.Rate.WindowDays, 0);
  EXPECT_EQ(forecast.Rate.Scans, 4);
  EXPECT_EQ(forecast.Rate.Measure, TRateMeasure::SizeOnDisk);
  EXPECT_NEAR(forecast.Rate.BytesPerDay, 2000, 1e-6);
  EXPECT_NEAR(forecast.Full.DaysLeft, 100, 1e-6);
  // One scan without its size on disk: the apparent size for the whole series.
  monthly[1].SizeOnDisk = -1;
  forecast = ForecastGrowth(monthly, 200'000);
  EXPECT_EQ(forecast.Rate.Measure, TRateMeasure::Bytes);
  EXPECT_NEAR(forecast.Rate.BytesPerDay, 1000, 1e-6);
}

TEST(GrowthFigures, AClockSetBackKeepsStoreOrderForRatesAndIsNamed) {
  // Daily scans, then the clock set back an hour and a half: the last scan is
  // stored last but its time says it is older than the one before.
  std::vector<TScanPoint> series = {Point("20261023023000", 0), Point("20261024023000", 1000),
                                    Point("20261025024500", 2000), Point("20261025021500", 2010)};
  EXPECT_EQ(BackwardSteps(series), std::vector<size_t>{3});
  const std::vector<double> days = SeriesDays(series);
  EXPECT_EQ(days[3], days[2]);  // never before the scan stored before it
  const TRate rate = GrowthRate(series, 7);
  ASSERT_TRUE(rate.Known);
  EXPECT_EQ(rate.Scans, 4);
  EXPECT_GT(rate.BytesPerDay, 900);
  EXPECT_LT(rate.BytesPerDay, 1100);
}

TEST(GrowthFigures, DateAfterDays) {
  EXPECT_EQ(DateAfterDays("20261230120000", 0), "20261230");
  EXPECT_EQ(DateAfterDays("20261230120000", 1.6), "20270101");  // noon + 1.6 days
  EXPECT_EQ(DateAfterDays("20240228000000", 1), "20240229");
  EXPECT_EQ(DateAfterDays("20261230120000", 1e9), "");
  EXPECT_EQ(DateAfterDays("junk", 1), "");
}

TEST(GrowthFigures, DaysUntilFull) {
  TRate growing{true, 100, 3}, shrinking{true, -5, 3}, flat{true, 0, 3}, unknown{};
  EXPECT_EQ(DaysUntilFull(growing, 1000).State, TFullForecast::Days);
  EXPECT_DOUBLE_EQ(DaysUntilFull(growing, 1000).DaysLeft, 10);
  EXPECT_EQ(DaysUntilFull(growing, -1).State, TFullForecast::Unknown);  // no drive figures
  EXPECT_EQ(DaysUntilFull(shrinking, 1000).State, TFullForecast::NotGrowing);
  EXPECT_EQ(DaysUntilFull(flat, 1000).State, TFullForecast::NotGrowing);
  EXPECT_EQ(DaysUntilFull(unknown, 1000).State, TFullForecast::Unknown);
}

TEST(GrowthFigures, ChangesOfTheSeriesInStoreOrderAndInPerCent) {
  std::vector<TScanPoint> series = {Point("20260301000000", 200), Point("20260305000000", 300)};
  series[0].Files = 4;
  series[1].Files = 7;
  FinishSeries(series);
  EXPECT_EQ(series[0].ChangeBytes, 0);
  EXPECT_EQ(series[1].ChangeBytes, 100);
  EXPECT_EQ(series[1].ChangeFiles, 3);
  EXPECT_EQ(ChangePercent(200, 300), 50.0);
  EXPECT_EQ(ChangePercent(200, 0), -100.0);
  EXPECT_FALSE(ChangePercent(0, 300));
}

TEST(GrowthFigures, GroupsThatGrewAndShrankMost) {
  TGroupTotals before = {{"a", {1, 100}}, {"b", {2, 200}}, {"c", {1, 200}}, {"same", {1, 1}}};
  TGroupTotals after = {{"a", {3, 1100}}, {"b", {2, 150}}, {"c", {0, 150}},
                        {"d", {1, 10}},   {"e", {1, 0}},   {"same", {1, 1}}};
  TGroupChanges changes = CompareGroups(before, after);
  auto names = [](const std::vector<TGroupChange>& list) {
    std::vector<std::string> out;
    for (const TGroupChange& g : list) out.push_back(g.Name);
    return out;
  };
  // A new empty file grows the group by files alone: it is ranked last.
  EXPECT_EQ(names(changes.Grew), (std::vector<std::string>{"a", "d", "e"}));
  // The same bytes lost: the group that lost files as well comes first.
  EXPECT_EQ(names(changes.Shrank), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(changes.Grew[1].Before.Count, 0);  // "d" is new
  EXPECT_EQ(names(CompareGroups(before, after, 1).Grew), (std::vector<std::string>{"a"}));
}

}  // namespace
