// The HTML form of the growth report: the tables of the text form and two
// chart images in the "data" folder beside the page. Every text is escaped.
#include <cmath>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "reports/growth/growth_format.h"
#include "reports/html_charts.h"
#include "reports/html_layout.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/escape.h"

namespace {

constexpr int kChartWidth = 950;
constexpr int kSeriesChartHeight = 300;
constexpr int kFolderChartHeight = 400;

std::string T(int index) { return HtmlEscape(LanguageText(index)); }
std::string E(const std::string& text) { return HtmlEscape(text); }
std::string Size(int64_t bytes) { return E(TConvert::ConvertToUsefulUnit(bytes)); }
std::string Cell(const std::string& html) { return "<td>" + html + "</td>"; }
std::string Num(const std::string& html) { return "<td class=\"n\">" + html + "</td>"; }
std::string Head(const std::string& html) { return "<th>" + html + "</th>"; }

TChart NewBytesChart(TChartKind kind, int height, const std::string& title) {
  TChart c = NewChart(kind, kChartWidth, height, title);
  c.LeftAxisTitle = LanguageText(lt::kGrowthBytes);
  c.AxisFormat = TAxisFormat::Bytes;
  return c;
}

// Bytes and size on disk over time: x is the day of each scan.
std::string SeriesChart(const TGrowthData& d, TChartImages& images) {
  TChart chart = NewBytesChart(TChartKind::Line, kSeriesChartHeight,
                               LanguageText(lt::kGrowthChartBytes));
  TChartSeries bytes{LanguageText(lt::kGrowthBytes), 0x3366CC, {}};
  TChartSeries on_disk{LanguageText(lt::kGrowthSizeOnDisk), 0xDC3912, {}};
  for (const TScanPoint& p : d.Series) {
    const std::optional<double> day = DayNumber(p.Date);
    if (!day) continue;
    bytes.Points.push_back({*day, static_cast<double>(p.Bytes)});
    if (p.SizeOnDisk >= 0) on_disk.Points.push_back({*day, static_cast<double>(p.SizeOnDisk)});
    chart.XTicks.push_back({*day, GrowthDateText(p.Date)});
  }
  chart.Series.push_back(std::move(bytes));
  if (!on_disk.Points.empty()) chart.Series.push_back(std::move(on_disk));
  return ChartImageElement(chart, images, "gl");
}

std::string FolderChart(const TGrowthData& d, TChartImages& images) {
  TChart chart = NewBytesChart(TChartKind::Bar, kFolderChartHeight,
                               LanguageText(lt::kGrowthFoldersGrew));
  for (size_t i = 0; i < d.Folders.Grew.size(); ++i) {
    const TGroupChange& g = d.Folders.Grew[i];
    chart.Points.push_back({GroupLabel(g.Name), static_cast<double>(g.After.Bytes - g.Before.Bytes),
                            FolderBarColours[i % FolderBarColours.size()]});
  }
  return ChartImageElement(chart, images, "gb");
}

void WriteHead(TReportFile& f, const TGrowthData& d) {
  f.Line("<html><head><title>" + T(lt::kGrowthTitle) + " &quot;" + E(GroupLabel(d.ScanPath)) +
         "&quot;</title>");
  f.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION "\">");
  f.Line("<style type=\"text/css\">");
  f.Line("body {font-family: Geneva, Arial, Helvetica, sans-serif; font-size: 10pt;}");
  f.Line("table {border-collapse: collapse; margin-bottom: 1em;}");
  f.Line("th, td {border: 1px solid #CCCCCC; padding: 2px 6px; text-align: left;}");
  f.Line("th {background: #0099FF; color: #FFFFFF;}");
  f.Line("td.n {text-align: right;}");
  f.Line("</style></head>");
  f.Line("<body>");
}

void WriteSeries(TReportFile& f, const TGrowthData& d) {
  f.Line("<h2>" + T(lt::kGrowthSeries) + "</h2>");
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthDate)) + Head(T(lt::kGrowthFiles)) + Head(T(lt::kGrowthBytes)) +
         Head(T(lt::kGrowthSizeOnDisk)) + Head(T(lt::kGrowthChange)) + "</tr>");
  for (const TScanPoint& p : d.Series)
    f.Line("<tr>" + Cell(E(GrowthDateText(p.Date))) + Num(std::to_string(p.Files)) +
           Num(Size(p.Bytes)) + Num(p.SizeOnDisk < 0 ? "-" : Size(p.SizeOnDisk)) +
           Num(E(SignedSize(p.ChangeBytes))) + "</tr>");
  f.Line("</table>");
}

void WriteRates(TReportFile& f, const TGrowthData& d) {
  f.Line("<h2>" + T(lt::kGrowthRate) + "</h2>");
  f.Line("<table>");
  auto row = [&](int label, const std::string& value) {
    f.Line("<tr>" + Head(T(label)) + Cell(value) + "</tr>");
  };
  row(lt::kGrowthLast7Days, E(RateText(d.Week)));
  row(lt::kGrowthLast30Days, E(RateText(d.Month)));
  row(lt::kGrowthAllScans, E(RateText(d.All)));
  row(lt::kGrowthFreeSpace, d.FreeBytes < 0 ? T(lt::kGrowthUnknown) : Size(d.FreeBytes));
  row(lt::kGrowthDaysUntilFull, E(ForecastText(d.Forecast.Full)));
  row(lt::kGrowthForecastFrom, E(ForecastBasisText(d.Forecast.Rate)));
  f.Line("</table>");
}

void WriteGroups(TReportFile& f, const TGrowthTable& table) {
  f.Line("<h3>" + T(table.Title) + "</h3>");
  if (table.Rows->empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  const std::string files = T(lt::kGrowthFiles) + " ", bytes = T(lt::kGrowthBytes) + " ";
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthName)) + Head(files + T(lt::kGrowthBefore)) +
         Head(files + T(lt::kGrowthAfter)) + Head(T(lt::kGrowthChange)) + Head("%") +
         Head(bytes + T(lt::kGrowthBefore)) + Head(bytes + T(lt::kGrowthAfter)) +
         Head(T(lt::kGrowthChange)) + Head("%") + "</tr>");
  for (const TGroupChange& g : *table.Rows)
    f.Line("<tr>" + Cell(E(GroupLabel(g.Name))) + Num(std::to_string(g.Before.Count)) +
           Num(std::to_string(g.After.Count)) +
           Num(E(SignedCount(g.After.Count - g.Before.Count))) +
           Num(E(PercentText(ChangePercent(g.Before.Count, g.After.Count)))) +
           Num(Size(g.Before.Bytes)) + Num(Size(g.After.Bytes)) +
           Num(E(SignedSize(g.After.Bytes - g.Before.Bytes))) +
           Num(E(PercentText(ChangePercent(g.Before.Bytes, g.After.Bytes)))) + "</tr>");
  f.Line("</table>");
}

void WriteNames(TReportFile& f, int title, const std::vector<std::string>& names) {
  f.Line("<h3>" + T(title) + "</h3>");
  if (names.empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  f.Line("<ul>");
  for (const std::string& n : names) f.Line("<li>" + E(GroupLabel(n)) + "</li>");
  f.Line("</ul>");
}

void WriteFiles(TReportFile& f, const TGrowthData& d) {
  f.Line("<h3>" + T(lt::kGrowthLargestFiles) + "</h3>");
  if (d.Files.empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthFile)) + Head(T(lt::kGrowthBefore)) +
         Head(T(lt::kGrowthAfter)) + Head(T(lt::kGrowthChange)) + "</tr>");
  for (const auto& g : d.Files)
    f.Line("<tr>" + Cell(E(GroupLabel(g.Path))) +
           Num(g.Before < 0 ? T(lt::kGrowthNew) : Size(g.Before)) + Num(Size(g.After)) +
           Num(E(SignedSize(g.After - (g.Before < 0 ? 0 : g.Before)))) + "</tr>");
  f.Line("</table>");
}

}  // namespace

void WriteGrowthHtml(TReportFile& f, const TGrowthData& d) {
  const std::string stamp = TUtility::GetDate(2) + TUtility::GetTime(1);
  std::vector<std::string> stems{"gl"};
  if (d.HasPrevious) stems.push_back("gb");
  TChartImages& images = f.ChartImages(stamp, stems);

  WriteHead(f, d);
  f.Line("<h1>" + T(lt::kGrowthTitle) + "</h1>");
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthFolder)) + Cell(E(GroupLabel(d.ScanPath))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthScan)) + Cell(E(GrowthDateText(d.ScanDate))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthHistoryFrom)) + Cell(E(d.Source)) + "</tr>");
  for (const std::string& p : d.Problems)
    f.Line("<tr>" + Head(T(lt::kGrowthHistoryProblem)) + Cell(E(p)) + "</tr>");
  f.Line("</table>");
  WriteSeries(f, d);
  f.Line(SeriesChart(d, images));
  WriteRates(f, d);
  if (!d.HasPrevious) {
    f.Line("<p>" + (d.Series.size() < 2 ? T(lt::kGrowthNoEarlierScan)
                                        : T(lt::kGrowthSincePrevious) + ": " + T(lt::kGrowthUnknown)) +
           "</p>");
  } else {
    f.Line("<h2>" + T(lt::kGrowthSincePrevious) + " (" + E(GrowthDateText(d.PreviousDate)) + ")</h2>");
    f.Line(FolderChart(d, images));
    for (const TGrowthTable& table : GrowthTables(d)) WriteGroups(f, table);
    WriteNames(f, lt::kGrowthNewFolders, d.NewFolders);
    WriteNames(f, lt::kGrowthGoneFolders, d.GoneFolders);
    WriteFiles(f, d);
  }
  f.Line("</body></html>");
}
