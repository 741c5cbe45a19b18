#include "reports/fleet/fleet_report.h"

#include <cmath>

#include "reports/fleet/fleet_format.h"
#include "reports/growth/growth_format.h"
#include "reports/growth/growth_report.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {
// Civil date of a day number (days since 1970-01-01).
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

std::string FleetDayText(int64_t day) {
  int64_t y = 0;
  int m = 0, d = 0;
  CivilFromDays(day, y, m, d);
  return ZeroPad(y, 4) + "-" + ZeroPad(m, 2) + "-" + ZeroPad(d, 2);
}

std::string FleetUtcText(int64_t seconds) {
  const int64_t day = FloorDiv(seconds, kSecondsPerDay);
  const int64_t in_day = seconds - day * kSecondsPerDay;
  return FleetDayText(day) + " " + ZeroPad(in_day / 3600, 2) + ":" + ZeroPad(in_day / 60 % 60, 2);
}

std::string FleetLocalText(int64_t local) {
  const std::string s = std::to_string(local);
  if (s.size() != 14) return s;
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) +
         ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
}

std::string FleetAgeText(const TFleetFolder& f) {
  const double tenths = std::floor(f.AgeDays * 10) / 10;
  std::string text = std::to_string(static_cast<int64_t>(tenths)) + "." +
                     std::to_string(static_cast<int64_t>(std::llround(tenths * 10)) % 10) + " days";
  if (f.AgeDays < 0) text = "0.0 days";
  return f.Stale ? text + " (stale)" : text;
}

std::string FleetChangeText(const std::optional<int64_t>& bytes) {
  return bytes ? SignedSize(*bytes) : std::string("-");
}

std::string FleetRateText(const TFleetFolder& f) {
  if (!f.Rate.Known) return "not enough history";
  const std::string window = f.Rate.WindowDays == 0
                                 ? std::string("all scans")
                                 : std::to_string(std::llround(f.Rate.WindowDays)) + " days";
  return SignedSize(std::llround(f.Rate.BytesPerDay)) + " per day (" + window + ")";
}

std::string FleetFullText(const TFleetFolder& f) {
  if (f.FullUtc) return FleetDayText(FloorDiv(*f.FullUtc, kSecondsPerDay));
  if (f.Full.State == TFullForecast::NotGrowing) return "not growing";
  return "unknown";
}

std::string FleetSizeText(int64_t bytes) {
  return bytes < 0 ? std::string("-") : TConvert::ConvertToUsefulUnit(bytes);
}

void WriteFleetReport(const std::string& file_name, const TFleetData& data) {
  const TGrowthFormat format = GrowthFormatOf(file_name);
  WriteReportFile(file_name, "Fleet", [&](TReportFile& file) {
    switch (format) {
      case TGrowthFormat::Html: WriteFleetHtml(file, data); break;
      case TGrowthFormat::Csv: WriteFleetCsv(file, data); break;
      default: WriteFleetText(file, data); break;
    }
  });
}
