/*
 * Turns TGrowthData into the shared texts that every form of the growth report uses: the change
 * tables, dates, the full-drive forecast, drive space, notices, signed sizes and percentages, and
 * descriptions of rates. WriteGrowthReport picks the form from the file name and passes the open
 * report file to the HTML, CSV or text writer, and those writers build their output from these
 * helpers. DeepChangeLines builds console lines from the same data. All wording comes from
 * LanguageText when a helper is called, and day texts follow the stored date preference in
 * Settings when Settings is set.
 */
#include "reports/growth/growth_report.h"

#include <algorithm>
#include <cmath>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "reports/formatting.h"
#include "reports/growth/growth_format.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/text.h"

// The eight tables come in a fixed order, with grew before shrank for folders, owners, categories
// and extensions. Each table holds a pointer into `d`, so the vector is usable only while `d`
// lives. Only the two folder tables pass FoldersFilesOnly; the others leave that field out.
std::vector<TGrowthTable> GrowthTables(const TGrowthData& d) {
  return {
      {"folder_grew", lt::kGrowthFoldersGrew, &d.Folders.Grew, d.Folders.GrewTotal, d.FoldersFilesOnly},
      {"folder_shrank", lt::kGrowthFoldersShrank, &d.Folders.Shrank, d.Folders.ShrankTotal, d.FoldersFilesOnly},
      {"owner_grew", lt::kGrowthOwnersGrew, &d.Owners.Grew, d.Owners.GrewTotal},
      {"owner_shrank", lt::kGrowthOwnersShrank, &d.Owners.Shrank, d.Owners.ShrankTotal},
      {"category_grew", lt::kGrowthCategoriesGrew, &d.Categories.Grew, d.Categories.GrewTotal},
      {"category_shrank", lt::kGrowthCategoriesShrank, &d.Categories.Shrank,
       d.Categories.ShrankTotal},
      {"extension_grew", lt::kGrowthExtensionsGrew, &d.Extensions.Grew, d.Extensions.GrewTotal},
      {"extension_shrank", lt::kGrowthExtensionsShrank, &d.Extensions.Shrank,
       d.Extensions.ShrankTotal},
  };
}

// When FilesOnly is set, the files-only text is appended in brackets, as "title (files only)".
std::string GrowthTableTitle(const TGrowthTable& table) {
  return LanguageText(table.Title) +
         (table.FilesOnly ? " (" + LanguageText(lt::kGrowthFilesOnly) + ")" : std::string());
}

// Reads the first eight characters as four digits of year, then two of month, then two of day. A
// shorter string comes back unchanged rather than being cut or parsed.
std::string GrowthDayText(const std::string& yyyymmdd) {
  if (yyyymmdd.size() < 8) return yyyymmdd;
  // ISO dates sort and read the same everywhere; a stored date preference wins.
  if (Settings && Settings->General.DateFormatStored)
    return TConvert::IntDateToString(std::stoi(yyyymmdd.substr(0, 8)));
  // Without a stored preference, dashes go between year, month and day; anything after the eighth
  // character is dropped here.
  return yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6, 2);
}

// Only strings that IsScanDate accepts get a time. Characters 8 to 13 become hh:mm:ss after the
// day text, and any other string is returned as it is.
std::string GrowthDateText(const std::string& date) {
  if (!IsScanDate(date)) return date;
  return GrowthDayText(date) + " " + date.substr(8, 2) + ":" + date.substr(10, 2) + ":" +
         date.substr(12, 2);
}

// Any state other than NotGrowing or Days falls to the default. There, a known rate with no
// forecast reads "unknown", and an unknown rate reads "not enough history".
std::string FullDateText(const TGrowthData& d) {
  const TFullForecast& full = d.Forecast.Full;
  switch (full.State) {
    case TFullForecast::NotGrowing: return LanguageText(lt::kGrowthNotGrowing);
    case TFullForecast::Days: {
      // When DateAfterDays gives an empty string, only the "in %d days" text is shown. The days
      // are floored, so 12.9 days left reads as 12.
      const std::string date = DateAfterDays(d.ScanDate, full.DaysLeft);
      const std::string in = ReplaceAll(LanguageText(lt::kGrowthInDays), "%d",
                                        std::to_string(std::llround(std::floor(full.DaysLeft))));
      return date.empty() ? in : GrowthDayText(date) + " (" + in + ")";
    }
    default:
      return LanguageText(d.Forecast.Rate.Known ? lt::kGrowthUnknown : lt::kGrowthNotEnoughHistory);
  }
}

// A negative FreeBytes means the free space is unknown, so only the drive name shows. The drive's
// total size is added after a slash only when it is above zero.
std::string DriveText(const TGrowthData& d) {
  std::string text = d.Drive.empty() ? LanguageText(lt::kGrowthUnknown) : d.Drive;
  if (d.FreeBytes >= 0)
    text += " (" + LanguageText(lt::kGrowthFreeSpace) + " " +
            TConvert::ConvertToUsefulUnit(d.FreeBytes) +
            (d.DriveBytes > 0 ? " / " + TConvert::ConvertToUsefulUnit(d.DriveBytes) : "") + ")";
  return text;
}

// Empty when every row is shown; otherwise 10 shown of 25 puts 15 in place of %d.
std::string MoreRowsText(size_t shown, size_t total) {
  if (total <= shown) return "";
  return ReplaceAll(LanguageText(lt::kGrowthMoreRows), "%d", std::to_string(total - shown));
}

// Notices come in this order: the missing-history-store note, one line per clock step, each
// history problem, then the note on the previous scan. Every index in ClockSteps must be at least
// 1 and below Series.size(), because the scan before it is read as well.
std::vector<std::string> NoticeTexts(const TGrowthData& d) {
  std::vector<std::string> notices;
  if (!d.KeepsHistory && d.Series.size() < 2 && !d.SeriesUnread) notices.push_back(LanguageText(lt::kGrowthNoHistoryStore));
  for (size_t i : d.ClockSteps)
    notices.push_back(LanguageText(lt::kGrowthClockBack) + ": " +
                      GrowthDateText(d.Series[i - 1].Date) + " -> " +
                      GrowthDateText(d.Series[i].Date) + "; " +
                      LanguageText(lt::kGrowthStoreOrder) + ".");
  for (const std::string& p : d.Problems)
    notices.push_back(LanguageText(lt::kGrowthHistoryProblem) + ": " + p);
  if (!d.PreviousNote.empty()) notices.push_back(d.PreviousNote);
  return notices;
}

// Fewer than two scans, with the series read, means there was no earlier scan. Otherwise an
// earlier scan exists, or may exist, but the change since it is unknown.
std::string NoPreviousText(const TGrowthData& d) {
  if (d.Series.size() < 2 && !d.SeriesUnread) return LanguageText(lt::kGrowthNoEarlierScan);
  return LanguageText(lt::kGrowthSincePrevious) + ": " + LanguageText(lt::kGrowthUnknown);
}

size_t ShownScans(const TGrowthData& d) { return std::min(d.Series.size(), kGrowthShownScans); }

// Empty when every scan fits; otherwise %1 is the number shown and %2 the number of scans in the
// series.
std::string LatestScansText(const TGrowthData& d) {
  if (d.Series.size() <= kGrowthShownScans) return "";
  return ReplaceAll(ReplaceAll(LanguageText(lt::kGrowthLatestScans), "%1",
                               std::to_string(kGrowthShownScans)),
                    "%2", std::to_string(d.Series.size()));
}

std::string SignedSize(int64_t bytes) {
  if (bytes == 0) return "0";
  // The magnitude of the most negative value does not fit; it cannot occur
  // as a difference of two sizes anyway.
  const int64_t magnitude = bytes < 0 ? (bytes == INT64_MIN ? INT64_MAX : -bytes) : bytes;
  return (bytes < 0 ? "-" : "+") + TConvert::ConvertToUsefulUnit(magnitude);
}

// std::to_string already puts the minus on negative counts, and zero gets no sign.
std::string SignedCount(int64_t count) {
  return (count > 0 ? "+" : "") + std::to_string(count);
}

// No value means there was nothing before, so the row reads as new.
std::string PercentText(std::optional<double> percent) {
  if (!percent) return LanguageText(lt::kGrowthNew);
  // A change of many times the size before is a whole number of per cent:
  // the fixed-point form would turn to an exponent ("+1.000000E+08%").
  if (std::fabs(*percent) >= 1000) return (*percent > 0 ? "+" : "") + std::to_string(std::llround(*percent)) + "%";
  // Negative values carry their minus from FixedPoint, so only positive ones get a "+".
  return (*percent > 0 ? "+" : "") + TConvert::FixedPoint(*percent) + "%";
}

// The measure (size on disk or bytes) is named only for a known rate. An unknown rate reads as
// RateText's "not enough history".
std::string ForecastRateText(const TRate& rate) {
  if (!rate.Known) return RateText(rate);
  return RateText(rate) + ", " +
         LanguageText(rate.Measure == TRateMeasure::SizeOnDisk ? lt::kGrowthSizeOnDisk : lt::kGrowthBytes);
}

// Bytes per day are rounded to whole bytes before the sign and unit are added. The count of scans
// and any files-only note follow in brackets.
std::string RateText(const TRate& rate) {
  if (!rate.Known) return LanguageText(lt::kGrowthNotEnoughHistory);
  return SignedSize(std::llround(rate.BytesPerDay)) + " " + LanguageText(lt::kGrowthPerDay) +
         " (" + std::to_string(rate.Scans) + " " + LanguageText(lt::kGrowthScans) +
         (rate.FilesOnly ? ", " + LanguageText(lt::kGrowthFilesOnly) : std::string()) + ")";
}

// A window of 0 stands for all scans. A window other than 7, 30 or 0 is rounded, so 14.6 days
// reads as 15.
std::string WindowText(const TRate& rate) {
  if (rate.WindowDays == 7) return LanguageText(lt::kGrowthLast7Days);
  if (rate.WindowDays == 30) return LanguageText(lt::kGrowthLast30Days);
  if (rate.WindowDays == 0) return LanguageText(lt::kGrowthAllScans);
  return ReplaceAll(LanguageText(lt::kGrowthOverDays), "%d",
                    std::to_string(std::llround(rate.WindowDays)));
}

std::string ForecastBasisText(const TRate& rate) {
  if (!rate.Known) return LanguageText(lt::kGrowthNotEnoughHistory);
  return WindowText(rate) + " (" + std::to_string(rate.Scans) + " " +
         LanguageText(lt::kGrowthScans) + ", " +
         ReplaceAll(LanguageText(lt::kGrowthOverDays), "%d",
                    std::to_string(std::llround(std::floor(rate.SpanDays)))) +
         "), " +
         LanguageText(rate.Measure == TRateMeasure::SizeOnDisk ? lt::kGrowthSizeOnDisk
                                                                : lt::kGrowthBytes) +
         (rate.FilesOnly ? " (" + LanguageText(lt::kGrowthFilesOnly) + ")" : std::string());
}

// A bare whole number of days for a table cell; FullDateText gives the date form.
std::string ForecastText(const TFullForecast& forecast) {
  switch (forecast.State) {
    case TFullForecast::NotGrowing: return LanguageText(lt::kGrowthNotGrowing);
    case TFullForecast::Days: return std::to_string(std::llround(std::floor(forecast.DaysLeft)));
    default: return LanguageText(lt::kGrowthUnknown);
  }
}

// A negative size counts as 0 (a file new or gone). So a new 5 MB file changes by +5 MB, and a
// gone one by minus its former size.
int64_t FileChange(const TFileMatcher::TGrown& file) {
  return (file.After < 0 ? 0 : file.After) - (file.Before < 0 ? 0 : file.Before);
}

// An empty name reads as "none"; every other name goes through Privacy.
std::string GroupLabel(const std::string& name) {
  if (name.empty()) return LanguageText(lt::kGrowthNone);
  return TQvFormatting::Privacy(name);
}

// Any name that is neither HTML nor CSV falls back to text.
TGrowthFormat GrowthFormatOf(const std::string& file_name) {
  switch (ReportFormatOf(file_name)) {
    case TReportFormat::Html: return TGrowthFormat::Html;
    case TReportFormat::Csv: return TGrowthFormat::Csv;
    default: return TGrowthFormat::Text;
  }
}

void WriteGrowthReport(const std::string& file_name, const TGrowthData& data) {
  const TGrowthFormat format = GrowthFormatOf(file_name);
  // The file's own format is set from the same name before the writer runs, so the page form and
  // the writer chosen above agree.
  WriteReportFile(file_name, "Growth", [&](TReportFile& file) {
    file.SetFormat(ReportFormatOf(file_name));
    switch (format) {
      case TGrowthFormat::Html: WriteGrowthHtml(file, data); break;
      case TGrowthFormat::Csv: WriteGrowthCsv(file, data); break;
      default: WriteGrowthText(file, data); break;
    }
  });
}

// Returns nothing without deep data. Otherwise it gives the grew list, then the shrank list, each
// headed with the previous scan's date, reading "none" when empty, and holding at most `count`
// rows.
std::vector<std::string> DeepChangeLines(const TGrowthData& data, size_t count) {
  std::vector<std::string> lines;
  if (!data.HasDeep) return lines;
  auto list = [&](int title, const std::vector<TFileMatcher::TGrown>& rows) {
    lines.push_back(LanguageText(title) + " (" + GrowthDateText(data.PreviousDate) + "):");
    if (rows.empty()) lines.push_back("  " + LanguageText(lt::kGrowthNone));
    for (size_t i = 0; i < rows.size() && i < count; ++i) {
      const std::string change = SignedSize(FileChange(rows[i]));
      const std::string after = TConvert::ConvertToUsefulUnit(rows[i].After);
      // The change and the size are right-aligned in 12 characters each. For example "+1.5 MB" (7
      // characters) gets 5 blanks, and longer texts get none.
      lines.push_back(std::string(change.size() < 12 ? 12 - change.size() : 0, ' ') + change +
                      std::string(after.size() < 12 ? 12 - after.size() : 0, ' ') + after + "  " +
                      EscapeName(GroupLabel(rows[i].Path), true));
    }
  };
  list(lt::kGrowthDeepGrew, data.Deep.Grew);
  list(lt::kGrowthDeepShrank, data.Deep.Shrank);
  return lines;
}
