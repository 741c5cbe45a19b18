/*
 * Makes the texts the three forms of the fleet report share: days, UTC and local times, ages,
 * changes, rates, sizes and "drive full" forecasts. WriteFleetReport picks the HTML, CSV or text
 * writer from the file name and hands it the open report file. Each writer then builds its cells
 * from these helpers.
 */
#include "reports/fleet/fleet_report.h"

#include <cmath>

#include "reports/fleet/fleet_format.h"
#include "reports/growth/growth_format.h"
#include "reports/growth/growth_report.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/date_time.h"
#include "util/text.h"

namespace {
// Rounds toward negative infinity. For example, -1 / 86400 is 0 in C++; the correction makes it
// -1, so a second before 1970 falls on the day before.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
}  // namespace

std::string FleetDayText(int64_t day) {
  const int32_t date = CivilFromDays(day);  // yyyymmdd
  return ZeroPad(date / 10000, 4) + "-" + ZeroPad(date / 100 % 100, 2) + "-" + ZeroPad(date % 100, 2);
}

std::string FleetUtcText(int64_t seconds) {
  const int64_t day = FloorDiv(seconds, kSecondsPerDay);
  // Because of the floor, in_day always lies in 0..86399, even for negative seconds.
  const int64_t in_day = seconds - day * kSecondsPerDay;
  return FleetDayText(day) + " " + ZeroPad(in_day / 3600, 2) + ":" + ZeroPad(in_day / 60 % 60, 2);
}

std::string FleetLocalText(int64_t local) {
  const std::string s = std::to_string(local);
  // Any value that is not 14 digits is printed as it stands; for example, 0 gives "0".
  if (s.size() != 14) return s;
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(8, 2) +
         ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
}

std::string FleetAgeText(const TFleetFolder& f) {
  // Ages are cut to tenths, not rounded, so 3.29 gives "3.2". The digit comes from llround(tenths
  // × 10) % 10, so 3.2 × 10 gives 2 even if the float lands a little below 32. A negative age
  // prints as "0.0 days".
  const double tenths = std::floor(f.AgeDays * 10) / 10;
  std::string text = std::to_string(static_cast<int64_t>(tenths)) + "." +
                     std::to_string(static_cast<int64_t>(std::llround(tenths * 10)) % 10) + " days";
  if (f.AgeDays < 0) text = "0.0 days";
  return f.Stale ? text + " (stale)" : text;
}

std::string FleetChangeText(const std::optional<int64_t>& bytes) {
  return bytes ? SignedSize(*bytes) : std::string("-");
}

std::string FleetRateText(const TRate& rate) {
  if (!rate.Known) return "not enough history";
  // WindowDays 0 means the rate was taken over all scans; any other window is shown rounded to
  // whole days.
  const std::string window = rate.WindowDays == 0
                                 ? std::string("all scans")
                                 : std::to_string(std::llround(rate.WindowDays)) + " days";
  return SignedSize(std::llround(rate.BytesPerDay)) + " per day (" + window + ")";
}

std::string FleetFilesOnlyText(const TFleetData& d) {
  const int64_t n = d.Summary.FilesOnlyFolders;
  return std::to_string(n) + (n == 1 ? " folder is" : " folders are") +
         " marked \"files only\": a figure of the row (its size, a change or its growth) counts the files "
         "alone, as a scan it comes from was stored by an earlier version without du's figures; the "
         "other figures are du's (the folders' own space too, a file of several names once).";
}

std::string FleetFullDayText(int64_t full_utc, int64_t now_utc) {
  const std::string day = FleetDayText(FloorDiv(full_utc, kSecondsPerDay));
  // "past" applies only when the day is strictly before now.
  return full_utc < now_utc ? "past (" + day + ")" : day;
}

namespace {
std::string FullText(const std::optional<int64_t>& full_utc, bool beyond, const TFullForecast& full,
                     int64_t now_utc) {
  // A known day wins, then "beyond", then "not growing". Everything else is "unknown".
  if (full_utc) return FleetFullDayText(*full_utc, now_utc);
  if (beyond) return "beyond " + std::to_string(kFleetForecastYears) + " years";
  if (full.State == TFullForecast::NotGrowing) return "not growing";
  return "unknown";
}
}  // namespace

std::string FleetFullText(const TFleetFolder& f, int64_t now_utc) {
  return FullText(f.FullUtc, f.FullBeyond, f.Full, now_utc);
}
std::string FleetFullText(const TFleetDrive& d, int64_t now_utc) {
  return FullText(d.FullUtc, d.FullBeyond, d.Full, now_utc);
}

std::string FleetSizeText(int64_t bytes) {
  return bytes < 0 ? std::string("-") : TConvert::ConvertToUsefulUnit(bytes);
}

void WriteFleetReport(const std::string& file_name, const TFleetData& data) {
  const TGrowthFormat format = GrowthFormatOf(file_name);
  // Any format other than HTML or CSV falls through to text.
  WriteReportFile(file_name, "Fleet", [&](TReportFile& file) {
    file.SetFormat(ReportFormatOf(file_name));
    switch (format) {
      case TGrowthFormat::Html: WriteFleetHtml(file, data); break;
      case TGrowthFormat::Csv: WriteFleetCsv(file, data); break;
      default: WriteFleetText(file, data); break;
    }
  });
}
