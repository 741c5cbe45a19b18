#include "history/growth/forecast_window.h"

#include <algorithm>

namespace {

bool SpansADay(double span_days) {
  return span_days >= kRateMinimumSpanDays - kForecastSpanToleranceDays;
}

// Weighted least squares over the points from `first` on.
TRate TimeWeightedRate(const std::vector<double>& days, const std::vector<double>& values, size_t first,
                       double window_days, TRateMeasure measure) {
  TRate rate;
  rate.WindowDays = window_days;
  rate.Measure = measure;
  const size_t n = days.size() - first;
  rate.Scans = static_cast<int>(n);
  if (n == 0) return rate;
  rate.SpanDays = days.back() - days[first];
  if (n < 2 || !SpansADay(rate.SpanDays)) return rate;
  std::vector<long double> weight(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t k = first + i;
    const long double before = i == 0 ? 0 : days[k] - days[k - 1];
    const long double after = i + 1 == n ? 0 : days[k + 1] - days[k];
    weight[i] = (before + after) / 2;
  }
  // Centred values keep the precision of large byte counts and day numbers.
  long double sw = 0, mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) {
    sw += weight[i];
    mx += weight[i] * days[first + i];
    my += weight[i] * values[first + i];
  }
  if (sw <= 0) return rate;
  mx /= sw;
  my /= sw;
  long double sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double dx = days[first + i] - mx;
    sxx += weight[i] * dx * dx;
    sxy += weight[i] * dx * (values[first + i] - my);
  }
  if (sxx <= 0) return rate;
  rate.Known = true;
  rate.BytesPerDay = static_cast<double>(sxy / sxx);
  return rate;
}

}  // namespace

TRate ForecastRate(const std::vector<TScanPoint>& series, TRateMeasure measure) {
  const std::vector<double> days = SeriesDays(series);
  bool files_only = false;
  if (days.empty()) return TimeWeightedRate(days, {}, 0, 0, measure);
  // Days never go back in store order, so the window is a tail of the series.
  const double from = days.back() - kForecastWindowDays;
  const size_t first = static_cast<size_t>(
      std::lower_bound(days.begin(), days.end(), from) - days.begin());
  // When every scan lies in the window, the window is every scan.
  if (first > 0) {
    TRate recent = TimeWeightedRate(days, RateValues(series, first, measure, files_only), first,
                                    kForecastWindowDays, measure);
    recent.FilesOnly = files_only;
    if (recent.Known) return recent;
  }
  TRate all = TimeWeightedRate(days, RateValues(series, 0, measure, files_only), 0, 0, measure);
  all.FilesOnly = files_only;
  return all;
}
