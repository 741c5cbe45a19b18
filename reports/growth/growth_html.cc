// The HTML form of the growth report: the tables of the text form, the
// growers as bars of the page and the series as a chart image in the "data"
// folder beside the page. Every text is escaped.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/growth/growth_format.h"
#include "reports/html_charts.h"
#include "reports/html_layout.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/colour.h"
#include "util/escape.h"

namespace {

constexpr int kChartWidth = 950;
constexpr int kSeriesChartHeight = 300;
// A line chart of more points than this shows every so many of them: the
// whole span, thinned, so a history of thousands of scans stays a picture.
constexpr size_t kChartPoints = 400;
// Sets tick_step below, so the axis gets about this many date labels plus the newest.
constexpr size_t kChartTicks = 8;
// Bars narrower than this would vanish beside a large one.
constexpr double kMinimumBarPercent = 0.5;

// T and E return escaped text; Cell, Num and Head wrap text that must already be escaped.
std::string T(int index) { return HtmlEscape(LanguageText(index)); }
std::string E(const std::string& text) { return HtmlEscape(text); }
std::string Size(int64_t bytes) { return E(TConvert::ConvertToUsefulUnit(bytes)); }
std::string Cell(const std::string& html) { return "<td>" + html + "</td>"; }
std::string Num(const std::string& html) { return "<td class=\"n\">" + html + "</td>"; }
std::string Head(const std::string& html) { return "<th>" + html + "</th>"; }

// Writes nothing when MoreRowsText is empty, that is when the table was not cut.
void MoreRows(TReportFile& f, size_t shown, size_t total) {
  const std::string more = MoreRowsText(shown, total);
  if (!more.empty()) f.Line("<p class=\"more\">" + E(more) + "</p>");
}

// Bytes, and size on disk where every scan has it, over time: x is the day of
// each scan in store order. The dates under the axis include the newest.
std::string SeriesChart(const TGrowthData& d, TChartImages& images) {
  TChart chart = NewChart(TChartKind::Line, kChartWidth, kSeriesChartHeight,
                          LanguageText(lt::kGrowthChartBytes));
  chart.LeftAxisTitle = LanguageText(lt::kGrowthBytes);
  chart.AxisFormat = TAxisFormat::Bytes;
  TChartSeries bytes{LanguageText(lt::kGrowthBytes), 0x3366CC, {}};
  TChartSeries on_disk{LanguageText(lt::kGrowthSizeOnDisk), 0xDC3912, {}};
  // The size-on-disk series is filled and added only when this is true, so the chart has one or
  // two lines.
  const bool with_disk = HasSizeOnDisk(d.Series);
  const std::vector<double> days = SeriesDays(d.Series);
  const size_t n = d.Series.size();
  // The step is the ceiling of n / 400. For 1001 scans it is 3, keeping indices 0, 3, ..., 999 and
  // the last, 1000: 335 points. It is 0 only when n is 0, and then the loop body never runs.
  const size_t step = (n + kChartPoints - 1) / kChartPoints;
  for (size_t i = 0; i < n; ++i) {
    // The last scan is always kept, so the line ends at the newest figure.
    if (i % step != 0 && i + 1 != n) continue;
    bytes.Points.push_back({days[i], static_cast<double>(ShownBytes(d.Series[i]))});
    if (with_disk) on_disk.Points.push_back({days[i], static_cast<double>(ShownSizeOnDisk(d.Series[i]))});
  }
  // For 45 scans the step is (45 + 7) / 8 = 6. Ticks fall at 0, 6, ..., 36 and at 44; index 42 is
  // dropped because it is only 3 (not more than 6 / 2) from the end, where its label would crowd
  // the last one.
  const size_t tick_step = std::max<size_t>(1, (n + kChartTicks - 1) / kChartTicks);
  for (size_t i = 0; i < n; ++i)
    if ((i % tick_step == 0 && n - i > tick_step / 2) || i + 1 == n)
      chart.XTicks.push_back({days[i], GrowthDayText(d.Series[i].Date)});
  chart.Series.push_back(std::move(bytes));
  if (with_disk) chart.Series.push_back(std::move(on_disk));
  // "gl" must match the key registered with ChartImages in WriteGrowthHtml.
  return ChartImageElement(chart, images, "gl");
}

// The folders that grew most as bars of the page itself: each with its name
// and its growth written beside it, in colours that differ from their
// neighbours, and never too thin to see however large the biggest.
void FolderBars(TReportFile& f, const TGrowthData& d) {
  // With no growers nothing is written, not even the more-rows line.
  if (d.Folders.Grew.empty()) return;
  // Starts at 0, so if no folder grew by a positive amount every bar is drawn at the minimum
  // width.
  int64_t largest = 0;
  for (const TGroupChange& g : d.Folders.Grew)
    largest = std::max(largest, g.After.Bytes - g.Before.Bytes);
  f.Line("<table class=\"bars\">");
  for (size_t i = 0; i < d.Folders.Grew.size(); ++i) {
    const TGroupChange& g = d.Folders.Grew[i];
    const int64_t grew = g.After.Bytes - g.Before.Bytes;
    // With a largest growth of 10 MB, a folder that grew 20 KB gets 0.2%, raised to 0.5%. The
    // largest gets 100%, so the percent stays between 0.5 and 100 and fits the buffer below.
    const double percent =
        largest > 0 ? std::max(kMinimumBarPercent, 100.0 * static_cast<double>(grew) /
                                                        static_cast<double>(largest))
                    : kMinimumBarPercent;
    char width[32];
    std::snprintf(width, sizeof width, "%.1f%%", percent);
    // The colour index wraps with i modulo the palette size, so any number of rows gets a colour.
    f.Line("<tr><td class=\"label\">" + E(GroupLabel(g.Name)) +
           "</td><td class=\"bar\"><div style=\"width: " + width + "; background: #" +
           RgbToHex(FolderBarColours[i % FolderBarColours.size()]) +
           "\"></div></td><td class=\"n\">" + E(SignedSize(grew)) + "</td></tr>");
  }
  f.Line("</table>");
  MoreRows(f, d.Folders.Grew.size(), d.Folders.GrewTotal);
}

// Opens the body element, which WriteGrowthHtml closes after the last section.
void WriteHead(TReportFile& f, const TGrowthData& d) {
  f.Line("<!DOCTYPE html>");
  // The character set comes first: a browser looks for it in the first
  // 1,024 bytes, and the title holds a path of any length.
  f.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() + "\"><title>" +
         T(lt::kGrowthTitle) + " &quot;" + E(GroupLabel(d.ScanPath)) + "&quot;</title>");
  f.Line("<meta name=\"viewport\" content=\"width=device-width\">");
  // The version macro is joined by adjacent-literal concatenation, so it must expand to a string
  // literal.
  f.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION "\">");
  f.Line("<style type=\"text/css\">");
  f.Line("body {font-family: Geneva, Arial, Helvetica, sans-serif; font-size: 10pt; max-width: 1000px;}");
  f.Line("table {border-collapse: collapse; margin-bottom: 1em; max-width: 100%;}");
  // Breaking anywhere lets long paths wrap inside their cells instead of widening the table.
  f.Line("th, td {border: 1px solid #CCCCCC; padding: 2px 6px; text-align: left; "
         "overflow-wrap: anywhere;}");
  f.Line("th {background: #0099FF; color: #FFFFFF;}");
  // The class Num gives to figures: right-aligned and never broken across lines.
  f.Line("td.n {text-align: right; white-space: nowrap;}");
  f.Line("img {max-width: 100%; height: auto;}");
  f.Line("div.forecast {border: 2px solid #0099FF; padding: 0.5em 1em; margin-bottom: 1em;}");
  f.Line("div.forecast td.full {font-size: 16pt; font-weight: bold;}");
  f.Line("ul.notices li {color: #A00000;}");
  f.Line("p.more {font-style: italic; margin-top: -0.5em;}");
  f.Line("table.bars {width: 100%;}");
  f.Line("table.bars td {border: none;}");
  f.Line("table.bars td.label {width: 30%;}");
  // The minimum pixel width backs the 0.5% floor in FolderBars on narrow windows.
  f.Line("table.bars td.bar div {height: 14px; min-width: 3px;}");
  f.Line("</style></head>");
  f.Line("<body>");
}

void WriteForecast(TReportFile& f, const TGrowthData& d) {
  f.Line("<div class=\"forecast\"><table>");
  f.Line("<tr>" + Head(T(lt::kGrowthExpectedFull)) + "<td class=\"full\">" + E(FullDateText(d)) +
         "</td></tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthDrive)) + Cell(E(DriveText(d))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthRate)) + Cell(E(ForecastRateText(d.Forecast.Rate))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthForecastFrom)) + Cell(E(ForecastBasisText(d.Forecast.Rate))) +
         "</tr>");
  f.Line("</table></div>");
}

void WriteSeries(TReportFile& f, const TGrowthData& d) {
  f.Line("<h2>" + T(lt::kGrowthSeries) + "</h2>");
  // The paragraph appears only when LatestScansText has something to say.
  if (!LatestScansText(d).empty()) f.Line("<p>" + E(LatestScansText(d)) + "</p>");
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthDate)) + Head(T(lt::kGrowthFiles)) + Head(T(lt::kGrowthBytes)) +
         Head(T(lt::kGrowthSizeOnDisk)) + Head(T(lt::kGrowthBytesChange)) + Head("") + "</tr>");
  // Newest first: the scans that matter most are at the top.
  for (size_t k = 0; k < ShownScans(d); ++k) {
    // k = 0 is the last element, the newest scan. This relies on ShownScans never exceeding the
    // series size.
    const TScanPoint& p = d.Series[d.Series.size() - 1 - k];
    f.Line("<tr>" + Cell(E(GrowthDateText(p.Date))) + Num(std::to_string(p.Files)) +
           Num(Size(ShownBytes(p))) + Num(ShownSizeOnDisk(p) < 0 ? "-" : Size(ShownSizeOnDisk(p))) +
           Num(E(SignedSize(p.ChangeBytes))) + Cell(HasDuFigures(p) ? "" : E(T(lt::kGrowthFilesOnly))) + "</tr>");
  }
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
  // A negative free size means it is not known.
  row(lt::kGrowthFreeSpace, d.FreeBytes < 0 ? T(lt::kGrowthUnknown) : Size(d.FreeBytes));
  row(lt::kGrowthDaysUntilFull, E(ForecastText(d.Forecast.Full)));
  f.Line("</table>");
}

// An empty table gets the "none" text and no more-rows line.
void WriteGroups(TReportFile& f, const TGrowthTable& table) {
  f.Line("<h3>" + E(GrowthTableTitle(table)) + "</h3>");
  if (table.Rows->empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  const std::string files = T(lt::kGrowthFiles) + " ", bytes = T(lt::kGrowthBytes) + " ";
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthName)) + Head(files + T(lt::kGrowthBefore)) +
         Head(files + T(lt::kGrowthAfter)) + Head(T(lt::kGrowthFilesChange)) + Head("%") +
         Head(bytes + T(lt::kGrowthBefore)) + Head(bytes + T(lt::kGrowthAfter)) +
         Head(T(lt::kGrowthBytesChange)) + Head("%") + "</tr>");
  // Percent columns come from ChangePercent on counts and on bytes; PercentText shows the "new"
  // text when there was no earlier value.
  for (const TGroupChange& g : *table.Rows)
    f.Line("<tr>" + Cell(E(GroupLabel(g.Name))) + Num(std::to_string(g.Before.Count)) +
           Num(std::to_string(g.After.Count)) +
           Num(E(SignedCount(g.After.Count - g.Before.Count))) +
           Num(E(PercentText(ChangePercent(g.Before.Count, g.After.Count)))) +
           Num(Size(g.Before.Bytes)) + Num(Size(g.After.Bytes)) +
           Num(E(SignedSize(g.After.Bytes - g.Before.Bytes))) +
           Num(E(PercentText(ChangePercent(g.Before.Bytes, g.After.Bytes)))) + "</tr>");
  f.Line("</table>");
  MoreRows(f, table.Rows->size(), table.Total);
}

void WriteNames(TReportFile& f, int title, const std::vector<std::string>& names) {
  f.Line("<h3>" + T(title) + "</h3>");
  if (names.empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  f.Line("<ul>");
  // Names arrive uncut, so the list is cut here to kGrowthRows and the total is the full list.
  // WriteFiles instead gets lists already cut, with their totals passed separately.
  const size_t shown = std::min(names.size(), kGrowthRows);
  for (size_t i = 0; i < shown; ++i) f.Line("<li>" + E(GroupLabel(names[i])) + "</li>");
  f.Line("</ul>");
  MoreRows(f, shown, names.size());
}

void WriteFiles(TReportFile& f, int title, const std::vector<TFileMatcher::TGrown>& files,
                size_t total, int column = lt::kGrowthFile) {
  f.Line("<h3>" + T(title) + "</h3>");
  if (files.empty()) {
    f.Line("<p>" + T(lt::kGrowthNone) + "</p>");
    return;
  }
  f.Line("<table>");
  f.Line("<tr>" + Head(T(column)) + Head(T(lt::kGrowthBefore)) +
         Head(T(lt::kGrowthAfter)) + Head(T(lt::kGrowthBytesChange)) + "</tr>");
  // In the before column, a name given to a file already there outranks "new". In the after
  // column, a name taken away outranks "gone".
  for (const auto& g : files)
    f.Line("<tr>" + Cell(E(GroupLabel(g.Path))) +
           Num(g.Name == TFileMatcher::TNameChange::Added ? T(lt::kGrowthNameAdded)
               : g.Before < 0                              ? T(lt::kGrowthNew)
                                                           : Size(g.Before)) +
           Num(g.Name == TFileMatcher::TNameChange::Removed ? T(lt::kGrowthNameRemoved)
               : g.After < 0                                ? T(lt::kGrowthGone)
                                                            : Size(g.After)) +
           Num(E(SignedSize(FileChange(g)))) + "</tr>");
  f.Line("</table>");
  MoreRows(f, files.size(), total);
}

}  // namespace

void WriteGrowthHtml(TReportFile& f, const TGrowthData& d) {
  // The date-and-time stamp is passed to ChartImages with "gl", the one chart this page draws.
  const std::string stamp = TUtility::GetDate(2) + TUtility::GetTime(1);
  TChartImages& images = f.ChartImages(stamp, {"gl"});

  // Sections go in a fixed order: head, title, forecast, notices, folder facts, chart, rates, the
  // comparison or its absence, and the full series last.
  WriteHead(f, d);
  f.Line("<h1>" + T(lt::kGrowthTitle) + " &quot;" + E(GroupLabel(d.ScanPath)) + "&quot;</h1>");
  WriteForecast(f, d);
  const std::vector<std::string> notices = NoticeTexts(d);
  if (!notices.empty()) {
    f.Line("<ul class=\"notices\">");
    for (const std::string& n : notices) f.Line("<li>" + E(n) + "</li>");
    f.Line("</ul>");
  }
  f.Line("<table>");
  f.Line("<tr>" + Head(T(lt::kGrowthFolder)) + Cell(E(GroupLabel(d.ScanPath))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthScan)) + Cell(E(GrowthDateText(d.ScanDate))) + "</tr>");
  f.Line("<tr>" + Head(T(lt::kGrowthHistoryFrom)) + Cell(E(d.Source)) + "</tr>");
  f.Line("</table>");
  f.Line(SeriesChart(d, images));
  WriteRates(f, d);
  // Without a previous scan, this one paragraph stands in for every comparison section.
  if (!d.HasPrevious) {
    f.Line("<p>" + E(NoPreviousText(d)) + "</p>");
  } else {
    f.Line("<h2>" + T(lt::kGrowthSincePrevious) + " (" + E(GrowthDateText(d.PreviousDate)) + ")</h2>");
    f.Line("<h3>" + T(lt::kGrowthFoldersGrew) + "</h3>");
    // The heading is written even when there are no growers and FolderBars writes nothing.
    FolderBars(f, d);
    if (d.HasDeep) {
      // The deep tables pass kGrowthFolder as the first column's heading, since their rows are
      // folders.
      WriteFiles(f, lt::kGrowthDeepGrew, d.Deep.Grew, d.Deep.GrewTotal, lt::kGrowthFolder);
      WriteFiles(f, lt::kGrowthDeepShrank, d.Deep.Shrank, d.Deep.ShrankTotal, lt::kGrowthFolder);
    }
    WriteFiles(f, lt::kGrowthLargestFiles, d.Files, d.FilesTotal);
    WriteFiles(f, lt::kGrowthFilesShrank, d.ShrunkFiles, d.ShrunkFilesTotal);
    for (const TGrowthTable& table : GrowthTables(d)) WriteGroups(f, table);
    WriteNames(f, lt::kGrowthNewFolders, d.NewFolders);
    WriteNames(f, lt::kGrowthGoneFolders, d.GoneFolders);
  }
  WriteSeries(f, d);
  f.Line("</body></html>");
}
