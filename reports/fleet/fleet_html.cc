// The HTML form of the fleet report: the tables of the text form, stale rows
// marked, and two chart images in the "data" folder beside the page (the
// fleet's size on disk over time, the fastest growers). Every text is escaped.
#include <algorithm>
#include <cmath>
#include <vector>

#include "config/utility.h"
#include "platform/platform.h"
#include "reports/fleet/fleet_format.h"
#include "reports/growth/growth_format.h"
#include "reports/html_charts.h"
#include "reports/html_layout.h"
#include "reports/report_names.h"
#include "scan/forecast_window.h"
#include "util/escape.h"

namespace {

constexpr int kChartWidth = 950;
constexpr int kChartHeight = 320;

std::string E(const std::string& text) { return HtmlEscape(text); }
std::string Cell(const std::string& html) { return "<td>" + html + "</td>"; }
std::string Num(const std::string& html) { return "<td class=\"n\">" + html + "</td>"; }
std::string Head(const std::string& html) { return "<th>" + html + "</th>"; }

// The report's own day is not over: its scans are not all in, and drawn it
// would show as a drop.
bool PartialDay(const TFleetData& d, const TFleetDay& day) {
  return day.Day >= d.NowUtc / kSecondsPerDay;
}

// `folders`: the number of folders scanned each day instead of the size.
std::string DaysChart(const TFleetData& d, TChartImages& images, bool folders) {
  TChart chart = NewChart(TChartKind::Line, kChartWidth, kChartHeight,
                          folders ? "Folders scanned by day" : "Size on disk of the fleet by day");
  chart.LeftAxisTitle = folders ? "Folders" : "Size on disk";
  chart.AxisFormat = folders ? TAxisFormat::Count : TAxisFormat::Bytes;
  TChartSeries line{chart.LeftAxisTitle, folders ? 0x33AA55u : 0x3366CCu, {}};
  for (const TFleetDay& day : d.Days) {
    if (PartialDay(d, day)) continue;
    line.Points.push_back({static_cast<double>(day.Day),
                           static_cast<double>(folders ? day.Folders : day.SizeOnDisk + day.Carried)});
    chart.XTicks.push_back({static_cast<double>(day.Day), FleetDayText(day.Day)});
  }
  chart.Series.push_back(std::move(line));
  return ChartImageElement(chart, images, folders ? "fn" : "fl");
}

std::string GrowersChart(const TFleetData& d, TChartImages& images) {
  TChart chart = NewChart(TChartKind::Bar, kChartWidth, kChartHeight, "Fastest growers per day");
  chart.LeftAxisTitle = "Bytes per day";
  chart.AxisFormat = TAxisFormat::Bytes;
  for (size_t i = 0; i < d.Growers.size(); ++i) {
    const TFleetFolder& r = d.Folders[d.Growers[i]];
    chart.Points.push_back({GroupLabel(r.Computer) + " " + GroupLabel(r.Folder), r.Rate.BytesPerDay,
                            FolderBarColours[i % FolderBarColours.size()]});
  }
  return ChartImageElement(chart, images, "fg");
}

void WriteHead(TReportFile& f) {
  f.Line("<!DOCTYPE html>");
  f.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() +
         "\"><title>Tarvelo fleet report</title>");
  f.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION "\">");
  f.Line("<style type=\"text/css\">");
  f.Line("body {font-family: Geneva, Arial, Helvetica, sans-serif; font-size: 10pt;}");
  f.Line("table {border-collapse: collapse; margin-bottom: 1em;}");
  f.Line("th, td {border: 1px solid #CCCCCC; padding: 2px 6px; text-align: left;}");
  f.Line("th {background: #0099FF; color: #FFFFFF;}");
  f.Line("td.n {text-align: right;}");
  f.Line("tr.stale td {background: #FFE0E0;}");
  f.Line("tr.warning td {background: #FFD080; font-weight: bold;}");
  f.Line("tr.past td {background: #B00020; color: #FFFFFF;}");
  f.Line("tr.week td {background: #FF8080;}");
  f.Line("tr.month td {background: #FFD080;}");
  f.Line(".counts td {font-size: 14pt; font-weight: bold;}");
  f.Line("</style></head>");
  f.Line("<body>");
}

std::string RowStart(bool stale) { return stale ? "<tr class=\"stale\">" : "<tr>"; }

// How many of `total` rows a table shows, and the note for those left out.
size_t Shown(const TFleetData& d, size_t total) { return std::min(total, d.TableRows); }
void MoreNote(TReportFile& f, const TFleetData& d, size_t total) {
  if (total > Shown(d, total))
    f.Line("<p class=\"more\">" + std::to_string(total - Shown(d, total)) +
           " more rows are left out here; the CSV form of the report lists every row.</p>");
}

// Where a forecast day falls: already past, within a week, within a month.
std::string FullClass(const std::optional<int64_t>& full, int64_t now) {
  if (!full) return "";
  if (*full < now) return "past";
  if (*full - now <= 7 * kSecondsPerDay) return "week";
  if (*full - now <= 30 * kSecondsPerDay) return "month";
  return "";
}

void WriteSummary(TReportFile& f, const TFleetData& d) {
  const TFleetSummary& s = d.Summary;
  f.Line("<h2>Summary</h2>");
  f.Line("<table class=\"counts\" id=\"summary\">");
  f.Line("<tr>" + Head("Computers") + Head("Folders") + Head("Drives") + Head("Stale computers") +
         Head("Stale folders") + Head("Drives full within 7 days") +
         Head("Drives full within 30 days") + Head("Forecast date already past") + "</tr>");
  f.Line("<tr>" + Num(std::to_string(s.Computers)) + Num(std::to_string(s.Folders)) +
         Num(std::to_string(s.Drives)) +
         Num(std::to_string(s.StaleComputers)) + Num(std::to_string(s.StaleFolders)) +
         Num(std::to_string(s.FullWithin7)) + Num(std::to_string(s.FullWithin30)) +
         Num(std::to_string(s.FullPast)) + "</tr>");
  f.Line("</table>");
  f.Line("<p>Stale: no scan for more than " + std::to_string(d.StaleDays) +
         " days. A drive is forecast from the sum of its folders' sizes, at the rate of the last " +
         std::to_string(std::llround(kForecastWindowDays)) +
         " days before its newest scan when they span a day, else of all its scans (each scan "
         "weighed by the time it stands for). A forecast date already past is counted from the "
         "drive's last scan: that drive may be full now.</p>");

  f.Line("<h2>Drives that fill soonest</h2>");
  if (d.FillsSoonest.empty()) {
    f.Line("<p>None is forecast to fill within " + std::to_string(kFleetForecastYears) +
           " years.</p>");
    return;
  }
  f.Line("<table id=\"soonest\">");
  f.Line("<tr>" + Head("Computer") + Head("Drive") + Head("Drive full") + Head("Drive free") +
         Head("Growth per day") + Head("Folders") + Head("Latest scan (UTC)") + "</tr>");
  for (size_t i : d.FillsSoonest) {
    const TFleetDrive& r = d.Drives[i];
    const std::string cls = FullClass(r.FullUtc, d.NowUtc);
    std::string folders;
    for (const std::string& name : r.Folders)
      folders += (folders.empty() ? "" : "<br>") + E(GroupLabel(name));
    f.Line((cls.empty() ? std::string("<tr>") : "<tr class=\"" + cls + "\">") +
           Cell(E(GroupLabel(r.Computer))) + Cell(E(GroupLabel(r.MountPoint))) +
           Num(E(FleetFullText(r, d.NowUtc))) + Num(E(FleetSizeText(r.DriveFree))) +
           Num(E(FleetRateText(r.Rate))) + Cell(folders) +
           Cell(E(FleetUtcText(r.LatestUtc)) + (r.Stale ? " (stale)" : "")) + "</tr>");
  }
  f.Line("</table>");
}

void WriteFolders(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Folders</h2>");
  f.Line("<p>What went quiet and what fills first come first; stale rows (no scan for more than " +
         std::to_string(d.StaleDays) + " days) are marked. The latest scan is in the computer's "
         "own local time.</p>");
  f.Line("<table id=\"folders\">");
  f.Line("<tr>" + Head("Computer") + Head("Folder") + Head("Latest scan (local time)") + Head("Age") +
         Head("Size on disk") + Head("7 days") + Head("30 days") + Head("Growth per day") +
         Head("Drive free") + Head("Drive full") + "</tr>");
  const size_t shown = Shown(d, d.Folders.size());
  for (size_t i = 0; i < shown; ++i) {
    const TFleetFolder& r = d.Folders[i];
    f.Line(RowStart(r.Stale) + Cell(E(GroupLabel(r.Computer))) + Cell(E(GroupLabel(r.Folder))) +
           Cell(E(FleetLocalText(r.LatestLocal))) + Cell(E(FleetAgeText(r))) +
           Num(E(FleetSizeText(r.SizeOnDisk))) + Num(E(FleetChangeText(r.ChangeWeek))) +
           Num(E(FleetChangeText(r.ChangeMonth))) + Num(E(FleetRateText(r))) +
           Num(E(FleetSizeText(r.DriveFree))) + Num(E(FleetFullText(r, d.NowUtc))) + "</tr>");
  }
  f.Line("</table>");
  MoreNote(f, d, d.Folders.size());
}

void WriteComputers(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Computers</h2>");
  f.Line("<table id=\"computers\">");
  f.Line("<tr>" + Head("Computer") + Head("Folders") + Head("Latest scan (UTC)") +
         Head("Size on disk") + Head("7 days") + Head("30 days") + Head("Growth per day") +
         Head("First drive full") + "</tr>");
  // Worst first: the computers whose first drive fills soonest, then stale.
  std::vector<size_t> order(d.Computers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const TFleetComputer &x = d.Computers[a], &y = d.Computers[b];
    if (x.FirstFullUtc.has_value() != y.FirstFullUtc.has_value()) return x.FirstFullUtc.has_value();
    if (x.FirstFullUtc && *x.FirstFullUtc != *y.FirstFullUtc) return *x.FirstFullUtc < *y.FirstFullUtc;
    return x.Stale && !y.Stale;
  });
  order.resize(Shown(d, order.size()));
  for (size_t i : order) {
    const TFleetComputer& c = d.Computers[i];
    f.Line(RowStart(c.Stale) + Cell(E(GroupLabel(c.Computer))) + Num(std::to_string(c.Folders)) +
           Cell(E(FleetUtcText(c.LatestUtc)) + (c.Stale ? " (stale)" : "")) +
           Num(E(FleetSizeText(c.SizeOnDisk))) + Num(E(FleetChangeText(c.ChangeWeek))) +
           Num(E(FleetChangeText(c.ChangeMonth))) + Num(E(SignedSize(std::llround(c.BytesPerDay)))) +
           Num(c.FirstFullUtc ? E(FleetFullDayText(*c.FirstFullUtc, d.NowUtc)) : "-") + "</tr>");
  }
  f.Line("</table>");
  MoreNote(f, d, d.Computers.size());
}

void WriteGrowers(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Fastest growers</h2>");
  if (d.Growers.empty()) {
    f.Line("<p>None</p>");
    return;
  }
  f.Line("<table id=\"growers\">");
  f.Line("<tr>" + Head("#") + Head("Computer") + Head("Folder") + Head("Growth per day") + "</tr>");
  for (size_t i = 0; i < d.Growers.size(); ++i) {
    const TFleetFolder& r = d.Folders[d.Growers[i]];
    f.Line("<tr>" + Num(std::to_string(i + 1)) + Cell(E(GroupLabel(r.Computer))) +
           Cell(E(GroupLabel(r.Folder))) + Num(E(FleetRateText(r))) + "</tr>");
  }
  f.Line("</table>");
}

}  // namespace

void WriteFleetHtml(TReportFile& f, const TFleetData& d) {
  std::vector<std::string> stems{"fl", "fn"};
  if (!d.Growers.empty()) stems.push_back("fg");
  TChartImages& charts = f.ChartImages(TUtility::GetDate(2) + TUtility::GetTime(1), stems);

  WriteHead(f);
  f.Line("<h1>Tarvelo fleet report</h1>");
  f.Line("<table>");
  f.Line("<tr>" + Head("Catalogue") + Cell(E(d.Source)) + "</tr>");
  f.Line("<tr>" + Head("Scans") + Cell(std::to_string(d.CatalogueScans)) + "</tr>");
  f.Line("<tr>" + Head("Made (UTC)") + Cell(E(FleetUtcText(d.NowUtc))) + "</tr>");
  for (const std::string& p : d.Problems) f.Line("<tr>" + Head("Problem") + Cell(E(p)) + "</tr>");
  for (const std::string& w : d.Warnings)
    f.Line("<tr class=\"warning\">" + Head("Warning") + Cell(E(w)) + "</tr>");
  f.Line("</table>");
  // What needs acting on first, then the growers and the trend, then the
  // full tables.
  WriteSummary(f, d);
  WriteGrowers(f, d);
  if (!d.Growers.empty()) f.Line(GrowersChart(d, charts));
  f.Line("<h2>Size on disk of the fleet by day (UTC)</h2>");
  f.Line("<p>Each day sums every folder's last size: scanned that day, or carried from its last "
         "scan for up to " + std::to_string(d.StaleDays) + " days (until it is stale), so a "
         "skipped day or a computer gone quiet is no drop until then. The second chart counts the "
         "folders scanned each day. The report's own day, " +
         FleetDayText(d.NowUtc / kSecondsPerDay) + ", is not over and is left out.</p>");
  f.Line(DaysChart(d, charts, false));
  f.Line(DaysChart(d, charts, true));
  WriteFolders(f, d);
  WriteComputers(f, d);
  f.Line("</body></html>");
}
