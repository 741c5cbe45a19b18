/*
 * Turns a folder's scan series into dates, growth rates and forecasts, and compares two scans'
 * group totals. Dates are 14-digit local texts or optional UTC seconds; SeriesDays makes them a
 * non-decreasing day axis that GrowthRate and the forecast window cut into tails by binary search.
 * GrowthRate hands unweighted least-squares sums to RateOfSums, which also takes sums computed
 * elsewhere, and ForecastGrowth picks the measure and turns the rate into days until full.
 */
#include "history/growth/growth_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "history/growth/forecast_window.h"
#include "util/date_time.h"
#include "util/text.h"

namespace {

// Reads the digits without checking them; its only caller passes text IsScanDate has accepted.
int Digits(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

int64_t Change(const TStatPair& a, const TStatPair& b, bool bytes) {
  return bytes ? b.Bytes - a.Bytes : b.Count - a.Count;
}

}  // namespace

bool IsScanDate(std::string_view date) {
  if (date.size() != 14) return false;
  for (char c : date)
    if (c < '0' || c > '9') return false;
  return true;
}

// Whole days from DaysFromCivil plus the time as a fraction of a day: "20260301120000" is that
// date's day number plus 0.5.
std::optional<double> DayNumber(std::string_view date) {
  if (!IsScanDate(date)) return std::nullopt;
  const int year = Digits(date, 0, 4), month = Digits(date, 4, 2), day = Digits(date, 6, 2);
  const int hour = Digits(date, 8, 2), minute = Digits(date, 10, 2), second = Digits(date, 12, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, month, day)) +
         (hour * 3600 + minute * 60 + second) / 86400.0;
}

int64_t LastStartOfRun(int64_t run_utc) { return run_utc + kClockAheadSlackSeconds; }

bool StartedAfterRun(int64_t start_utc, int64_t run_utc) { return start_utc > LastStartOfRun(run_utc); }

// Without UTC the local texts must differ by more than the slack plus a whole day; an unreadable
// date on either side never counts as after.
bool LocalDateAfterRun(std::string_view date, std::string_view run_date) {
  const std::optional<double> day = DayNumber(date), run_day = DayNumber(run_date);
  return day && run_day && (*day - *run_day) * 86400 > kClockAheadSlackSeconds + 86400;
}

bool DatedAfterRun(const TScanPoint& scan, const TScanPoint& run) {
  if (scan.Utc && run.Utc) return StartedAfterRun(*scan.Utc, *run.Utc);
  return LocalDateAfterRun(scan.Date, run.Date);
}

namespace {
// "2036-03-01 10:00:00" of "20360301100000".
std::string ShownDate(const std::string& d) {
  if (!IsScanDate(d)) return PrintableText(d);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 2) + ":" +
         d.substr(10, 2) + ":" + d.substr(12, 2);
}
}  // namespace

// Names at most three dates: five give "5 scans of X are dated after this run (a, b, c, ...; a
// clock set ahead?)".
std::string ScansAfterRunText(const std::string& of, const std::vector<std::string>& dates) {
  constexpr size_t kNamed = 3;
  std::string named;
  for (size_t i = 0; i < dates.size() && i < kNamed; ++i) named += (i ? ", " : "") + ShownDate(dates[i]);
  if (dates.size() > kNamed) named += ", ...";
  const std::string count = std::to_string(dates.size()) + (dates.size() == 1 ? " scan" : " scans");
  return count + " of " + of + " " + (dates.size() == 1 ? "is" : "are") + " dated after this run (" +
         named + "; a clock set ahead?)";
}

void FinishSeries(std::vector<TScanPoint>& series) {
  for (size_t i = 0; i < series.size(); ++i) {
    series[i].ChangeFiles = i == 0 ? 0 : series[i].Files - series[i - 1].Files;
    // Du figures are subtracted only when this scan and the one before both have them, so no
    // change mixes a du figure with a plain byte count.
    const bool du = i > 0 && HasDuFigures(series[i]) && HasDuFigures(series[i - 1]);
    series[i].ChangeBytes = i == 0 ? 0
                            : du   ? series[i].DuBytes - series[i - 1].DuBytes
                                   : series[i].Bytes - series[i - 1].Bytes;
  }
}

std::vector<double> RateValues(const std::vector<TScanPoint>& series, size_t first, TRateMeasure measure,
                               bool& files_only) {
  // One point from first on without du figures switches the whole tail to the plain figures;
  // std::min keeps a first past the end from overrunning.
  files_only = !std::all_of(series.begin() + static_cast<std::ptrdiff_t>(std::min(first, series.size())),
                            series.end(), HasDuFigures);
  std::vector<double> values(series.size(), 0);
  for (size_t i = first; i < series.size(); ++i) {
    const TScanPoint& p = series[i];
    const bool disk = measure == TRateMeasure::SizeOnDisk;
    values[i] = static_cast<double>(files_only ? (disk ? p.SizeOnDisk : p.Bytes)
                                               : (disk ? p.DuSizeOnDisk : p.DuBytes));
  }
  return values;
}

std::vector<double> SeriesDays(const std::vector<TScanPoint>& series) {
  std::vector<double> days;
  days.reserve(series.size());
  // UTC is used only when every point has it, so one axis never mixes the two clocks.
  const bool utc = std::all_of(series.begin(), series.end(), [](const TScanPoint& p) { return p.Utc.has_value(); });
  for (const TScanPoint& p : series) {
    const std::optional<double> day =
        utc ? std::optional<double>(static_cast<double>(*p.Utc) / 86400.0) : DayNumber(p.Date);
    // An unreadable date repeats the day before (0 for the first), and a step back is held at the
    // previous day, so days never decrease and lower_bound can find a window's start.
    if (days.empty()) days.push_back(day.value_or(0));
    else days.push_back(std::max(days.back(), day.value_or(days.back())));
  }
  return days;
}

std::vector<size_t> BackwardSteps(const std::vector<TScanPoint>& series) {
  std::vector<size_t> steps;
  for (size_t i = 1; i < series.size(); ++i) {
    // Read from the local date texts, since the clamped days hide steps back; pairs with an
    // unreadable date are skipped.
    const auto before = DayNumber(series[i - 1].Date), after = DayNumber(series[i].Date);
    if (before && after && *after < *before) steps.push_back(i);
  }
  return steps;
}

std::string DateAfterDays(std::string_view date, double days) {
  const std::optional<double> start = DayNumber(date);
  // A NaN count fails days >= 0; unreadable dates, counts past 3,000,000 days and years past 9999
  // all give "".
  if (!start || !(days >= 0) || days > 3'000'000) return "";
  const int32_t civil = CivilFromDays(static_cast<int64_t>(std::floor(*start + days)));
  if (civil > 99991231) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", civil / 10000, civil / 100 % 100, civil % 100);
  return text;
}

TRate GrowthRate(const std::vector<TScanPoint>& series, double window_days, TRateMeasure measure) {
  std::vector<std::pair<double, double>> points;  // day, bytes
  const std::vector<double> days = SeriesDays(series);
  TRateSums sums;
  if (days.empty()) return RateOfSums(sums, window_days, measure);
  // Store order: the current scan is the newest, whatever its clock said;
  // days never go back, so the window is a tail of the series.
  const double newest = days.back();
  // The tail starts at the first day at or after newest - window_days: with window 7 and newest
  // day 100, the first point on day 93 or later. The last point always qualifies, so the means
  // below never divide by zero.
  const size_t first =
      window_days > 0
          ? static_cast<size_t>(std::lower_bound(days.begin(), days.end(), newest - window_days) - days.begin())
          : 0;
  bool files_only = false;
  const std::vector<double> values = RateValues(series, first, measure, files_only);
  for (size_t i = first; i < series.size(); ++i) points.emplace_back(days[i], values[i]);
  // Centred values keep the precision of large byte counts and day numbers.
  long double mx = 0, my = 0;
  for (const auto& p : points) {
    mx += p.first;
    my += p.second;
  }
  mx /= points.size();
  my /= points.size();
  sums.Scans = static_cast<int64_t>(points.size());
  // LastDay is the newest day and FirstDay the window's oldest; XX and XY go on already centred on
  // the means.
  sums.FirstDay = sums.LastDay = newest;
  long double sxx = 0, sxy = 0;
  for (const auto& p : points) {
    sxx += (p.first - mx) * (p.first - mx);
    sxy += (p.first - mx) * (p.second - my);
    sums.FirstDay = std::min(sums.FirstDay, p.first);
  }
  sums.XX = static_cast<double>(sxx);
  sums.XY = static_cast<double>(sxy);
  TRate rate = RateOfSums(sums, window_days, measure);
  rate.FilesOnly = files_only;
  return rate;
}

// Slope from raw sums: for (0,0), (1,10), (2,20), n = 3, X = 3, Y = 30, XX = 5 and XY = 50, so sxx
// = 2, sxy = 20 and the rate is 10 a day. Fewer than two scans, a span under kRateMinimumSpanDays
// or all scans at one x leave it unknown.
TRate RateOfSums(const TRateSums& s, double window_days, TRateMeasure measure) {
  TRate rate;
  rate.WindowDays = window_days;
  rate.Measure = measure;
  rate.Scans = static_cast<int>(s.Scans);
  if (s.Scans == 0) return rate;
  rate.SpanDays = s.LastDay - s.FirstDay;
  if (s.Scans < 2 || rate.SpanDays < kRateMinimumSpanDays) return rate;
  const long double n = static_cast<long double>(s.Scans);
  const long double sxx = s.XX - static_cast<long double>(s.X) * s.X / n;
  const long double sxy = s.XY - static_cast<long double>(s.X) * s.Y / n;
  if (sxx <= 0) return rate;
  rate.Known = true;
  rate.BytesPerDay = static_cast<double>(sxy / sxx);
  return rate;
}

bool HasSizeOnDisk(const std::vector<TScanPoint>& series) {
  // An empty series has no size on disk; otherwise every point needs a non-negative figure.
  return !series.empty() &&
         std::all_of(series.begin(), series.end(), [](const TScanPoint& p) { return p.SizeOnDisk >= 0; });
}

TFullForecast DaysUntilFull(const TRate& rate, int64_t free_bytes) {
  TFullForecast forecast;
  // An unknown rate gives the default forecast, a flat or shrinking one NotGrowing whatever the
  // free space, then negative free space the default again; 50,000,000,000 free bytes at
  // 1,000,000,000 a day gives 50 days.
  if (!rate.Known) return forecast;
  if (rate.BytesPerDay <= 0) {
    forecast.State = TFullForecast::NotGrowing;
    return forecast;
  }
  if (free_bytes < 0) return forecast;
  forecast.State = TFullForecast::Days;
  forecast.DaysLeft = static_cast<double>(free_bytes) / rate.BytesPerDay;
  return forecast;
}

TGrowthForecast ForecastGrowth(const std::vector<TScanPoint>& series, int64_t free_bytes) {
  const TRateMeasure measure =
      HasSizeOnDisk(series) ? TRateMeasure::SizeOnDisk : TRateMeasure::Bytes;
  TGrowthForecast forecast;
  forecast.Rate = ForecastRate(series, measure);
  forecast.Full = DaysUntilFull(forecast.Rate, free_bytes);
  return forecast;
}

std::optional<double> ChangePercent(int64_t before, int64_t after) {
  // A zero base has no percentage; 200 to 250 gives 25.
  if (before == 0) return std::nullopt;
  return (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(before) *
         100.0;
}

TGroupChanges CompareGroups(const TGroupTotals& before, const TGroupTotals& after, size_t limit) {
  std::vector<TGroupChange> all;
  all.reserve(before.size() + after.size());
  // Every name in either map gets one row, with an empty TStatPair on the side it is missing from.
  for (const auto& [name, pair] : after) {
    auto found = before.find(name);
    all.push_back({name, found == before.end() ? TStatPair() : found->second, pair});
  }
  for (const auto& [name, pair] : before)
    if (!after.contains(name)) all.push_back({name, pair, TStatPair()});

  TGroupChanges out;
  for (const TGroupChange& g : all) {
    const int64_t bytes = Change(g.Before, g.After, true), files = Change(g.Before, g.After, false);
    // Bytes decide the direction and the file count breaks a tie; a group with neither change
    // lands in no list.
    if (bytes > 0 || (bytes == 0 && files > 0)) out.Grew.push_back(g);
    if (bytes < 0 || (bytes == 0 && files < 0)) out.Shrank.push_back(g);
  }
  auto rank = [](std::vector<TGroupChange>& list, int sign, size_t n) {
    // Orders by signed byte change, then file change, then name, so with sign -1 the largest
    // shrink comes first and equal changes keep a fixed order.
    auto first = [sign](const TGroupChange& a, const TGroupChange& b) {
      const int64_t ab = sign * Change(a.Before, a.After, true);
      const int64_t bb = sign * Change(b.Before, b.After, true);
      if (ab != bb) return ab > bb;
      const int64_t af = sign * Change(a.Before, a.After, false);
      const int64_t bf = sign * Change(b.Before, b.After, false);
      if (af != bf) return af > bf;
      return a.Name < b.Name;
    };
    n = std::min(n, list.size());
    std::partial_sort(list.begin(), list.begin() + n, list.end(), first);
    list.resize(n);
  };
  // Totals are taken before the lists are cut to limit.
  out.GrewTotal = out.Grew.size();
  out.ShrankTotal = out.Shrank.size();
  rank(out.Grew, 1, limit);
  rank(out.Shrank, -1, limit);
  return out;
}

void CompareScans(const TScanTally& before, const TScanTally& after,
                  const std::vector<std::string>& category_names, TGrowthData& data) {
  data.Folders = CompareGroups(before.TopFolders, after.TopFolders);
  data.Owners = CompareGroups(before.Owners, after.Owners);
  data.Extensions = CompareGroups(before.Extensions, after.Extensions);
  TGroupTotals categories_before, categories_after;
  // Category 0 is not compared. An empty or repeated description gets the category number, as "
  // (3)", so each category keeps its own row; categories with no files and no bytes are left out
  // of both sides.
  for (int c = 1; c < kCategoryCount; ++c) {
    std::string name = static_cast<size_t>(c) < category_names.size() ? category_names[c] : "";
    // Two categories may carry the same description; each keeps its own row.
    if (name.empty() || categories_after.contains(name) || categories_before.contains(name))
      name += " (" + std::to_string(c) + ")";
    if (before.Categories[c].Count || before.Categories[c].Bytes)
      categories_before[name] = before.Categories[c];
    if (after.Categories[c].Count || after.Categories[c].Bytes)
      categories_after[name] = after.Categories[c];
  }
  data.Categories = CompareGroups(categories_before, categories_after);
  data.NewFolders.clear();
  data.GoneFolders.clear();
  // set_difference needs both name lists sorted: new folders are in after only, gone ones in
  // before only.
  std::set_difference(after.TopFolderNames.begin(), after.TopFolderNames.end(),
                      before.TopFolderNames.begin(), before.TopFolderNames.end(),
                      std::back_inserter(data.NewFolders));
  std::set_difference(before.TopFolderNames.begin(), before.TopFolderNames.end(),
                      after.TopFolderNames.begin(), after.TopFolderNames.end(),
                      std::back_inserter(data.GoneFolders));
}

void ComputeRates(TGrowthData& data) {
  // FinishSeries fills the changes first; the week, month and all-scan rates are plain least
  // squares, and the forecast uses the time-weighted rate.
  FinishSeries(data.Series);
  data.ClockSteps = BackwardSteps(data.Series);
  data.Week = GrowthRate(data.Series, 7);
  data.Month = GrowthRate(data.Series, 30);
  data.All = GrowthRate(data.Series, 0);
  data.Forecast = ForecastGrowth(data.Series, data.FreeBytes);
}
