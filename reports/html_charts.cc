/*
 * Turns the totals of the current scan into the report's chart descriptions and saves them as
 * images. BuildHTMLCharts reads the global scan result, settings and system details and fills
 * eight charts. Each one is started by NewChart, so all of them share the background, unit symbols
 * and decimal separator. MakeHTMLCharts and ChartImageElement then save them through the report's
 * image set.
 */
#include "reports/html_charts.h"

#include <map>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/number_format.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/html_layout.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "scan/scan_details.h"
#include "util/colour.h"
#include "util/errors.h"
#include "util/escape.h"
#include "util/exit_status.h"
#include "util/log.h"

// Unit symbols 1 to 4 come from UnitStrings only where it has that index; a shorter list keeps the
// defaults K, M, G and T for the rest.
TChart NewChart(TChartKind kind, int width, int height, const std::string& title) {
  TChart c;
  c.Kind = kind;
  c.Width = width;
  c.Height = height;
  c.Background = StoredColourToRgb(Settings->Report.HTMLColours[8]);
  c.Title = title;
  c.DecimalSeparator = AppFormatSettings.DecimalSeparator;
  for (int k = 1; k <= 4; ++k) {
    if (k < static_cast<int>(UnitStrings.size())) c.UnitSymbols[k] = UnitStrings[k];
  }
  return c;
}

namespace {

TChart BarChart(int width, int height, const std::string& title, const std::string& axis_title,
                TAxisFormat format) {
  TChart c = NewChart(TChartKind::Bar, width, height, title);
  c.LeftAxisTitle = axis_title;
  c.AxisFormat = format;
  return c;
}

}  // namespace

std::vector<TNamedChart> BuildHTMLCharts(const THTMLReportOptions& options) {
  const TScanDetails& scan = *ScanResult;
  const THTMLLayoutSize& w = LayoutWidths(options.LayoutSize);
  const std::string title = TQvFormatting::Privacy(scan.ScanPath);
  const std::string files_word = LanguageText(lt::kFiles);
  const std::string bytes_word = LanguageText(lt::kBytesWord);
  std::vector<TNamedChart> charts;

  TChart cm1 = NewChart(TChartKind::Pie, w.CategoryPieWidth, 220, title);
  // Copied before any point is added, so both pies share their settings but get their slices
  // separately. A category with files but no bytes appears only in cm1. Category 0 is skipped.
  TChart cm2 = cm1;
  for (int j = 1; j < kCategoryCount; ++j) {
    const TStatPair& s = scan.ExtensionSpread[j];
    const uint32_t rgb = StoredColourToRgb(SystemInfo->FileCategoryColors[j]);
    if (s.Count != 0) cm1.Points.push_back({CategoryNames[j], static_cast<double>(s.Count), rgb});
    if (s.Bytes != 0) cm2.Points.push_back({CategoryNames[j], static_cast<double>(s.Bytes), rgb});
  }
  charts.push_back({"cm1", cm1});
  charts.push_back({"cm2", cm2});

  TChart xm0 = BarChart(w.SizeBandChartWidth, 220, title, files_word, TAxisFormat::Count);
  TChart xm1 = BarChart(w.SizeBandChartWidth, 220, title, bytes_word, TAxisFormat::Bytes);
  for (int b = 0; b < kMagnitudeBands; ++b) {
    const TStatPair& s = scan.Magnitude[b];
    if (s.Count != 0)
      xm0.Points.push_back({MagnitudeBandLabels[b], static_cast<double>(s.Count), SizeBandColours[b]});
    if (s.Bytes != 0)
      xm1.Points.push_back({MagnitudeBandLabels[b], static_cast<double>(s.Bytes), SizeBandColours[b]});
  }
  charts.push_back({"xm0", xm0});
  charts.push_back({"xm1", xm1});

  TChart cd0 = BarChart(w.FolderChartWidth, 400, title, files_word, TAxisFormat::Count);
  TChart cd1 = BarChart(w.FolderChartWidth, 400, title, bytes_word, TAxisFormat::Bytes);
  const uint32_t mono = StoredColourToRgb(Settings->Report.HTMLColours[4]);
  for (size_t i = 0; i < scan.RootFolders.size(); ++i) {
    const TRootFoldersData& r = scan.RootFolders[i];
    // The colour goes by the folder's index in RootFolders, not by its place among the drawn bars,
    // so leaving out a folder with zero data does not shift the later colours. The palette repeats
    // after its last entry.
    const uint32_t rgb =
        Settings->Report.HTMLMonoBargraph ? mono : FolderBarColours[i % FolderBarColours.size()];
    const std::string label = TQvFormatting::Privacy(r.Name);
    if (r.Data[0] != 0) cd0.Points.push_back({label, static_cast<double>(r.Data[0]), rgb});
    if (r.Data[1] != 0) cd1.Points.push_back({label, static_cast<double>(r.Data[1]), rgb});
  }
  charts.push_back({"cd0", cd0});
  charts.push_back({"cd1", cd1});

  TChart dd = NewChart(TChartKind::Pie, w.DrivePieWidth, 200,
                       LanguageText(lt::kChartDriveSpace) + " \"" + title + "\"");
  dd.LegendVisible = false;
  // Without a positive drive size and a non-negative free size, the pie gets no slices. Used is
  // 100 minus the rounded free percent, so the two add to 100; the tests show 30.5 % free giving
  // 30 and 31.5 % giving 32.
  if (SystemInfo->DriveSpaceMax > 0 && SystemInfo->DriveSpaceFree >= 0) {
    int64_t p = TConvert::WholePercent(SystemInfo->DriveSpaceFree, SystemInfo->DriveSpaceMax);
    dd.Points.push_back({LanguageText(lt::kChartFreeSpace), static_cast<double>(p), 0x6BFF43});
    dd.Points.push_back({LanguageText(lt::kChartUsedSpace), static_cast<double>(100 - p), 0xFF5E43});
  }
  charts.push_back({"dd", dd});

  // Files per year of last modification, for the file dates section.
  TChart fd = BarChart(w.FolderChartWidth, 220, title, files_word, TAxisFormat::Count);
  fd.LegendVisible = false;
  fd.CategoryLabels = true;
  // Dates are read as YYYYMMDD numbers, so 20240315 / 10000 gives 2024. The map orders the years
  // ascending, which becomes the bars' left-to-right order.
  std::map<int, int64_t> years;
  for (const TFileObject& f : scan.Files)
    if (!f.IsFolder()) ++years[scan.DateModified(f) / 10000];
  for (const auto& [year, count] : years)
    fd.Points.push_back({std::to_string(year), static_cast<double>(count), mono});
  charts.push_back({"fd", fd});
  return charts;
}

std::string MakeHTMLCharts(TReportFile& report, const std::string& stamp,
                           const THTMLReportOptions& options) {
  // The chart names serve as file stems. The returned stamp is the one actually used: it can carry
  // a _2 suffix when the given stamp's names are taken, and links must use it.
  const std::vector<TNamedChart> charts = BuildHTMLCharts(options);
  std::vector<std::string> stems;
  for (const TNamedChart& c : charts) stems.push_back(c.Name);
  TChartImages& images = report.ChartImages(stamp, stems);
  for (const TNamedChart& c : charts) images.Save(c.Name, c.Chart);
  return images.Stamp();
}

std::string ChartImageElement(const TChart& chart, TChartImages& images, const std::string& stem) {
  // Saving comes first, so a failed write throws before any markup exists. The link and the title
  // are escaped because titles hold scanned paths.
  images.Save(stem, chart);
  return "<p><img src=\"" + HtmlEscape(images.Link(stem)) + "\" width=\"" + std::to_string(chart.Width) +
         "\" height=\"" + std::to_string(chart.Height) + "\" alt=\"" + HtmlEscape(chart.Title) +
         "\"></p>";
}
