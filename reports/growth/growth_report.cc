#include "reports/growth/growth_report.h"

#include <cmath>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "reports/formatting.h"
#include "reports/growth/growth_format.h"
#include "scan/conversions.h"
#include "util/text.h"

std::vector<TGrowthTable> GrowthTables(const TGrowthData& d) {
  return {
      {"folder_grew", lt::kGrowthFoldersGrew, &d.Folders.Grew},
      {"folder_shrank", lt::kGrowthFoldersShrank, &d.Folders.Shrank},
      {"owner_grew", lt::kGrowthOwnersGrew, &d.Owners.Grew},
      {"owner_shrank", lt::kGrowthOwnersShrank, &d.Owners.Shrank},
      {"category_grew", lt::kGrowthCategoriesGrew, &d.Categories.Grew},
      {"category_shrank", lt::kGrowthCategoriesShrank, &d.Categories.Shrank},
      {"extension_grew", lt::kGrowthExtensionsGrew, &d.Extensions.Grew},
      {"extension_shrank", lt::kGrowthExtensionsShrank, &d.Extensions.Shrank},
  };
}

std::string GrowthDateText(const std::string& date) {
  if (!IsScanDate(date)) return date;
  return TConvert::IntDateToString(std::stoi(date.substr(0, 8))) + " " + date.substr(8, 2) + ":" +
         date.substr(10, 2) + ":" + date.substr(12, 2);
}

std::string SignedSize(int64_t bytes) {
  if (bytes == 0) return "0";
  // The magnitude of the most negative value does not fit; it cannot occur
  // as a difference of two sizes anyway.
  const int64_t magnitude = bytes < 0 ? (bytes == INT64_MIN ? INT64_MAX : -bytes) : bytes;
  return (bytes < 0 ? "-" : "+") + TConvert::ConvertToUsefulUnit(magnitude);
}

std::string SignedCount(int64_t count) {
  return (count > 0 ? "+" : "") + std::to_string(count);
}

std::string PercentText(std::optional<double> percent) {
  if (!percent) return LanguageText(lt::kGrowthNew);
  return (*percent > 0 ? "+" : "") + TConvert::FixedPoint(*percent) + "%";
}

std::string RateText(const TRate& rate) {
  if (!rate.Known) return LanguageText(lt::kGrowthNotEnoughHistory);
  return SignedSize(std::llround(rate.BytesPerDay)) + " " + LanguageText(lt::kGrowthPerDay) +
         " (" + std::to_string(rate.Scans) + " " + LanguageText(lt::kGrowthScans) + ")";
}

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
                                                                : lt::kGrowthBytes);
}

std::string ForecastText(const TFullForecast& forecast) {
  switch (forecast.State) {
    case TFullForecast::NotGrowing: return LanguageText(lt::kGrowthNotGrowing);
    case TFullForecast::Days: return std::to_string(std::llround(std::floor(forecast.DaysLeft)));
    default: return LanguageText(lt::kGrowthUnknown);
  }
}

std::string GroupLabel(const std::string& name) {
  if (name.empty()) return LanguageText(lt::kGrowthNone);
  return TQvFormatting::Privacy(name);
}

TGrowthFormat GrowthFormatOf(const std::string& file_name) {
  const std::string lower = AsciiLower(file_name);
  if (EndsWith(lower, ".htm") || EndsWith(lower, ".html")) return TGrowthFormat::Html;
  if (EndsWith(lower, ".csv")) return TGrowthFormat::Csv;
  return TGrowthFormat::Text;
}

void WriteGrowthReport(const std::string& file_name, const TGrowthData& data) {
  const TGrowthFormat format = GrowthFormatOf(file_name);
  WriteReportFile(file_name, "Growth", [&](TReportFile& file) {
    switch (format) {
      case TGrowthFormat::Html: WriteGrowthHtml(file, data); break;
      case TGrowthFormat::Csv: WriteGrowthCsv(file, data); break;
      default: WriteGrowthText(file, data); break;
    }
  });
}
