/*
 * Checks ForecastRate against hand-made series. A burst of closely spaced scans must not outweigh
 * the days before it, the 30-day window must be chosen only when its scans span a day, and the
 * size-on-disk measure must be used when asked. At builds each scan from an offset in seconds and
 * fills only the date text and the byte count.
 */
#include "history/growth/forecast_window.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int64_t kDay = 86400;

// A scan `seconds` after 1 March 2026 00:00.
TScanPoint At(int64_t seconds, int64_t bytes) {
  const int64_t day = seconds / kDay, rest = seconds % kDay;
  // Month and day of month for offsets up to June, from March's 31 days, April's 30 and May's 31:
  // day 40 is 10 April, so At(40 * kDay + 600, ...) gives the date "20260410001000".
  const int month = day < 31 ? 3 : day < 61 ? 4 : day < 92 ? 5 : 6;
  const int64_t mday = day < 31 ? day + 1 : day < 61 ? day - 30 : day < 92 ? day - 60 : day - 91;
  char date[16];
  std::snprintf(date, sizeof date, "2026%02d%02lld%02lld%02lld%02lld", month, static_cast<long long>(mday),
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  TScanPoint p;
  p.Date = date;
  p.Bytes = bytes;
  return p;
}

TEST(ForecastWindow, ABurstOfChecksWeighsTheTimeItTakesNotItsNumber) {
  // Ten daily scans growing 1,000 bytes a day.
  std::vector<TScanPoint> series;
  for (int d = 0; d < 10; ++d) series.push_back(At(d * kDay, 100'000 + d * 1000));
  const TRate daily = ForecastRate(series, TRateMeasure::Bytes);
  ASSERT_TRUE(daily.Known);
  EXPECT_NEAR(daily.BytesPerDay, 1000, 1e-6);
  // One more scan a minute later, and then a hundred a second apart, all
  // smaller (a file removed): counted by number they would outweigh the days
  // before.
  series.push_back(At(9 * kDay + 60, 104'000));
  for (int s = 1; s <= 100; ++s) series.push_back(At(9 * kDay + 60 + s, 104'000));
  const TRate burst = ForecastRate(series, TRateMeasure::Bytes);
  ASSERT_TRUE(burst.Known);
  EXPECT_NEAR(burst.BytesPerDay, 1000, 50);
  // GrowthRate with no window counts each scan once, so the 102 scans on day 9 outweigh the nine
  // days before and pull the fit toward the unchanged burst size.
  EXPECT_LT(GrowthRate(series, 0).BytesPerDay, 500);  // what counting scans gave
}

TEST(ForecastWindow, TheLastThirtyDaysWhenTheySpanADayElseEveryScan) {
  struct Case {
    const char* what;
    std::vector<TScanPoint> series;
    bool known;
    double window;
    double rate;
  };
  std::vector<TScanPoint> flat_then_growing;
  for (int d = 0; d < 60; ++d) flat_then_growing.push_back(At(d * kDay, 50'000));
  for (int d = 60; d < 91; ++d) flat_then_growing.push_back(At(d * kDay, 50'000 + (d - 60) * 2000));
  // Traces: flat_then_growing ends on day 90, so the window starts at day 60 and holds only the
  // growing scans. Monthly scans leave only day 92 in the window, a single scan, so every scan is
  // used, and the burst case's window spans only 600 seconds. Four minutes short of a day is
  // inside the five-minute tolerance; six minutes short is not.
  const Case cases[] = {
      {"recent growth, not the flat months before", flat_then_growing, true, 30, 2000},
      {"monthly scans: every scan",
       {At(0, 0), At(31 * kDay, 31'000), At(61 * kDay, 61'000), At(92 * kDay, 92'000)}, true, 0, 1000},
      {"one old scan and a burst today: every scan",
       {At(0, 0), At(40 * kDay, 40'000), At(40 * kDay + 600, 40'000)}, true, 0, 1000},
      {"all in the window: every scan", {At(0, 0), At(2 * kDay, 4000)}, true, 0, 2000},
      {"a day less four minutes: a daily run started early",
       {At(0, 0), At(kDay - 240, 1000)}, true, 0, 1000.0 * kDay / (kDay - 240)},
      {"a day less six minutes: not enough", {At(0, 0), At(kDay - 360, 1000)}, false, 0, 0},
      {"one scan", {At(0, 0)}, false, 0, 0},
      {"none", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const TRate rate = ForecastRate(c.series, TRateMeasure::Bytes);
    EXPECT_EQ(rate.Known, c.known) << c.what;
    if (!c.known) continue;
    EXPECT_EQ(rate.WindowDays, c.window) << c.what;
    EXPECT_NEAR(rate.BytesPerDay, c.rate, 0.01 * c.rate) << c.what;
  }
}

TEST(ForecastWindow, MeasuresTheSizeOnDiskWhenAsked) {
  std::vector<TScanPoint> series = {At(0, 0), At(kDay, 1000), At(2 * kDay, 2000)};
  // Size on disk grows 4096 a day while Bytes grows 1000, so the result shows which figure was
  // read.
  for (size_t i = 0; i < series.size(); ++i) series[i].SizeOnDisk = static_cast<int64_t>(i) * 4096;
  EXPECT_NEAR(ForecastRate(series, TRateMeasure::SizeOnDisk).BytesPerDay, 4096, 1e-6);
  EXPECT_EQ(ForecastRate(series, TRateMeasure::SizeOnDisk).Measure, TRateMeasure::SizeOnDisk);
}

}  // namespace
