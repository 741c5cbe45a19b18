// The HTML form of the fleet report: the tables of the text form, stale rows
// marked, and two chart images in the "data" folder beside the page (the
// fleet's size on disk over time, the fastest growers). Every text is escaped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "config/utility.h"
#include "platform/platform.h"
#include "reports/fleet/fleet_assets.h"
#include "reports/fleet/fleet_format.h"
#include "reports/growth/growth_format.h"
#include "reports/html_charts.h"
#include "reports/html_layout.h"
#include "reports/report_names.h"
#include "history/growth/forecast_window.h"
#include "util/escape.h"

namespace {

// Pixel size shared by all three charts: the two day charts and the growers bar chart.
constexpr int kChartWidth = 950;
constexpr int kChartHeight = 320;

// E is the one escape step: every text taken from the data goes through it before it is placed in
// a cell. Cell, Num and Head only wrap HTML that is already escaped, and Num adds the "n" class
// that marks number cells.
std::string E(const std::string& text) { return HtmlEscape(text); }
std::string Cell(const std::string& html) { return "<td>" + html + "</td>"; }
std::string Num(const std::string& html) { return "<td class=\"n\">" + html + "</td>"; }
std::string Head(const std::string& html) { return "<th>" + html + "</th>"; }

// The report's own day is not over: its scans are not all in, and drawn it
// would show as a drop.
bool PartialDay(const TFleetData& d, const TFleetDay& day) {
  // The report's day is NowUtc divided by whole days. For example, NowUtc = 3 × kSecondsPerDay +
  // 100 gives day 3, so day 3 and any later day are skipped.
  return day.Day >= d.NowUtc / kSecondsPerDay;
}

// `folders`: the number of folders scanned each day instead of the size.
std::string DaysChart(const TFleetData& d, TChartImages& images, bool folders) {
  // Builds one line series. The flag picks the title, axis format, colour and image stem ("fn" for
  // folders, "fl" for size). The size point is SizeOnDisk + Carried, so folders carried from an
  // earlier scan still count on a day they were not scanned.
  TChart chart = NewChart(TChartKind::Line, kChartWidth, kChartHeight,
                          folders ? "Folders scanned by day" : "Size on disk of the fleet by day");
  chart.LeftAxisTitle = folders ? "Folders" : "Size on disk";
  chart.AxisFormat = folders ? TAxisFormat::Count : TAxisFormat::Bytes;
  // The series is named after the axis title. Its points start empty and are filled by the loop
  // below.
  TChartSeries line{chart.LeftAxisTitle, folders ? 0x33AA55u : 0x3366CCu, {}};
  for (const TFleetDay& day : d.Days) {
    if (PartialDay(d, day)) continue;
    // The x value is the day number itself, and each point gets a tick labelled with that day's
    // date.
    line.Points.push_back({static_cast<double>(day.Day),
                           static_cast<double>(folders ? day.Folders : day.SizeOnDisk + day.Carried)});
    chart.XTicks.push_back({static_cast<double>(day.Day), FleetDayText(day.Day)});
  }
  chart.Series.push_back(std::move(line));
  // The stems "fl", "fn" and "fg" used here are the ones WriteFleetHtml registers with ChartImages
  // before any chart is drawn.
  return ChartImageElement(chart, images, folders ? "fn" : "fl");
}

// Draws one bar per grower in the order of Growers, whose entries are indexes into Folders.
// Colours cycle by rank through FolderBarColours, so with N colours the bar at rank N+1 reuses the
// first colour.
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
  // The declared charset comes from the platform, so it matches the bytes the report file writes.
  f.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() + "\">");
  // The style and the script are the page's own, named by their digests: a
  // strict policy lets them run offline and nothing else.
  f.Line(std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                     "script-src '") + kFleetScriptHash + "'; style-src '" + kFleetStyleHash +
         "'; img-src 'self' file:; base-uri 'none'; form-action 'none'\">");
  f.Line("<title>Tarvelo fleet report</title>");
  f.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION "\">");
  f.Line(std::string("<style>") + kFleetStyle + "</style></head>");
  f.Line("<body>");
}

// A sortable table: its heading row, then the body rows.
void TableStart(TReportFile& f, const char* id, const std::string& heads) {
  // The id goes in unescaped; every caller passes a literal. The "sortable" class and the heading
  // row are what the page's script sorts by. `heads` must already be HTML.
  f.Line(std::string("<table class=\"sortable\" id=\"") + id + "\">");
  f.Line("<thead><tr>" + heads + "</tr></thead><tbody>");
}
// Closes the tbody and the table that TableStart opened.
void TableEnd(TReportFile& f) { f.Line("</tbody></table>"); }
// A cell the filter box looks in (computer, folder).
std::string Key(const std::string& html) { return "<td class=\"k\">" + html + "</td>"; }
// A number cell that sorts by `value`, not by its text.
std::string NumBy(double value, const std::string& html) {
  char v[64];
  // %.17g keeps enough digits for a double to read back exactly, so large byte counts and the 1e15
  // and -1e300 keys keep their order in data-v.
  std::snprintf(v, sizeof v, "%.17g", value);
  return std::string("<td class=\"n\" data-v=\"") + v + "\">" + html + "</td>";
}
// The day a drive is full as a sort key: past and coming days in order,
// then those beyond the forecast's years, then not growing and unknown.
double FullKey(const std::optional<int64_t>& full, bool beyond, const TFullForecast& forecast) {
  // A known day in seconds since 1970 is far below 1e15 for any real date, so it always sorts
  // before the three fixed keys.
  if (full) return static_cast<double>(*full);
  if (beyond) return 1e15;
  return forecast.State == TFullForecast::NotGrowing ? 2e15 : 3e15;
}
// An unknown rate or change sorts with -1e300, below every real value, including shrinking folders
// with negative values.
double RateKey(const TRate& rate) { return rate.Known ? rate.BytesPerDay : -1e300; }
double ChangeKey(const std::optional<int64_t>& change) {
  return change ? static_cast<double>(*change) : -1e300;
}

// The "stale" class lets the page's style mark rows whose computer or folder has gone quiet.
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
  // With no forecast there is no class. A past day is checked first. Otherwise, for example, now +
  // 7 days exactly gives "week", now + 8 days gives "month", and anything beyond 30 days gets no
  // class.
  if (!full) return "";
  if (*full < now) return "past";
  if (*full - now <= 7 * kSecondsPerDay) return "week";
  if (*full - now <= 30 * kSecondsPerDay) return "month";
  return "";
}

// Writes the counts row and the paragraph on how forecasts are made, then the drives table. It
// returns early when FillsSoonest is empty, so an empty table is never written.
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
  // The forecast window is rounded to whole days only for this sentence.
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
  TableStart(f, "soonest", Head("Computer") + Head("Drive") + Head("Drive full") +
                               Head("Drive free") + Head("Growth per day") + Head("Folders") +
                               Head("Latest scan (UTC)"));
  // FillsSoonest holds indexes into Drives in the order they are shown. This table is not capped
  // by TableRows.
  for (size_t i : d.FillsSoonest) {
    const TFleetDrive& r = d.Drives[i];
    const std::string cls = FullClass(r.FullUtc, d.NowUtc);
    std::string folders;
    // Each folder name is escaped on its own and joined with <br>. The result is already HTML, so
    // it goes into Key without E.
    for (const std::string& name : r.Folders)
      folders += (folders.empty() ? "" : "<br>") + E(GroupLabel(name));
    // A drive row takes its class from FullClass. Staleness is shown only as text in the last
    // cell, not as a row class.
    f.Line((cls.empty() ? std::string("<tr>") : "<tr class=\"" + cls + "\">") +
           Key(E(GroupLabel(r.Computer))) + Key(E(GroupLabel(r.MountPoint))) +
           NumBy(FullKey(r.FullUtc, r.FullBeyond, r.Full), E(FleetFullText(r, d.NowUtc))) +
           NumBy(static_cast<double>(r.DriveFree), E(FleetSizeText(r.DriveFree))) +
           NumBy(RateKey(r.Rate), E(FleetRateText(r.Rate))) + Key(folders) +
           Cell(E(FleetUtcText(r.LatestUtc)) + (r.Stale ? " (stale)" : "")) + "</tr>");
  }
  TableEnd(f);
}

// Rows follow the order of Folders and are capped by Shown. The note on cut rows comes after the
// table.
void WriteFolders(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Folders</h2>");
  f.Line("<p>What went quiet and what fills first come first; stale rows (no scan for more than " +
         std::to_string(d.StaleDays) + " days) are marked. The latest scan is in the computer's "
         "own local time.</p>");
  // The "files only" explanation appears only when at least one folder carries the mark.
  if (d.Summary.FilesOnlyFolders > 0) f.Line("<p>" + E(FleetFilesOnlyText(d)) + "</p>");
  TableStart(f, "folders", Head("Computer") + Head("Folder") + Head("Latest scan (local time)") +
                               Head("Age") + Head("Size on disk") + Head("7 days") + Head("30 days") +
                               Head("Growth per day") + Head("Drive free") + Head("Drive full"));
  const size_t shown = Shown(d, d.Folders.size());
  for (size_t i = 0; i < shown; ++i) {
    const TFleetFolder& r = d.Folders[i];
    // "(files only)" is added after escaping, and the cell still sorts by the raw SizeOnDisk. An
    // unknown, negative size shows "-" but sorts below every known size.
    f.Line(RowStart(r.Stale) + Key(E(GroupLabel(r.Computer))) + Key(E(GroupLabel(r.Folder))) +
           Cell(E(FleetLocalText(r.LatestLocal))) + NumBy(r.AgeDays, E(FleetAgeText(r))) +
           NumBy(static_cast<double>(r.SizeOnDisk),
                 E(FleetSizeText(r.SizeOnDisk)) + (r.FilesOnly ? " (files only)" : "")) +
           NumBy(ChangeKey(r.ChangeWeek), E(FleetChangeText(r.ChangeWeek))) +
           NumBy(ChangeKey(r.ChangeMonth), E(FleetChangeText(r.ChangeMonth))) +
           NumBy(RateKey(r.Rate), E(FleetRateText(r))) +
           NumBy(static_cast<double>(r.DriveFree), E(FleetSizeText(r.DriveFree))) +
           NumBy(FullKey(r.FullUtc, r.FullBeyond, r.Full), E(FleetFullText(r, d.NowUtc))) + "</tr>");
  }
  TableEnd(f);
  MoreNote(f, d, d.Folders.size());
}

void WriteComputers(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Computers</h2>");
  TableStart(f, "computers", Head("Computer") + Head("Folders") + Head("Latest scan (UTC)") +
                                 Head("Size on disk") + Head("7 days") + Head("30 days") +
                                 Head("Growth per day") + Head("First drive full"));
  // Worst first: the computers whose first drive fills soonest, then stale.
  std::vector<size_t> order(d.Computers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A computer with a forecast comes before one without, and the earlier day comes first. Ties
  // fall to stale before not stale, and stable_sort keeps the Computers order among the rest. For
  // example, if A and B both have no forecast and only A is stale, A comes first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const TFleetComputer &x = d.Computers[a], &y = d.Computers[b];
    if (x.FirstFullUtc.has_value() != y.FirstFullUtc.has_value()) return x.FirstFullUtc.has_value();
    if (x.FirstFullUtc && *x.FirstFullUtc != *y.FirstFullUtc) return *x.FirstFullUtc < *y.FirstFullUtc;
    return x.Stale && !y.Stale;
  });
  // The cap is applied after sorting, so the rows kept are the worst ones.
  order.resize(Shown(d, order.size()));
  for (size_t i : order) {
    const TFleetComputer& c = d.Computers[i];
    f.Line(RowStart(c.Stale) + Key(E(GroupLabel(c.Computer))) +
           NumBy(c.Folders, std::to_string(c.Folders)) +
           Cell(E(FleetUtcText(c.LatestUtc)) + (c.Stale ? " (stale)" : "")) +
           NumBy(static_cast<double>(c.SizeOnDisk), E(FleetSizeText(c.SizeOnDisk))) +
           NumBy(ChangeKey(c.ChangeWeek), E(FleetChangeText(c.ChangeWeek))) +
           NumBy(ChangeKey(c.ChangeMonth), E(FleetChangeText(c.ChangeMonth))) +
           NumBy(c.BytesPerDay, E(SignedSize(std::llround(c.BytesPerDay)))) +
           NumBy(c.FirstFullUtc ? static_cast<double>(*c.FirstFullUtc) : 3e15,
                 c.FirstFullUtc ? E(FleetFullDayText(*c.FirstFullUtc, d.NowUtc)) : "-") + "</tr>");
  }
  TableEnd(f);
  MoreNote(f, d, d.Computers.size());
}

// Ranks start at 1. The growers table is not capped by TableRows.
void WriteGrowers(TReportFile& f, const TFleetData& d) {
  f.Line("<h2>Fastest growers</h2>");
  if (d.Growers.empty()) {
    f.Line("<p>None</p>");
    return;
  }
  TableStart(f, "growers", Head("#") + Head("Computer") + Head("Folder") + Head("Growth per day"));
  for (size_t i = 0; i < d.Growers.size(); ++i) {
    const TFleetFolder& r = d.Folders[d.Growers[i]];
    f.Line("<tr>" + NumBy(static_cast<double>(i + 1), std::to_string(i + 1)) +
           Key(E(GroupLabel(r.Computer))) + Key(E(GroupLabel(r.Folder))) +
           NumBy(RateKey(r.Rate), E(FleetRateText(r))) + "</tr>");
  }
  TableEnd(f);
}

}  // namespace

void WriteFleetHtml(TReportFile& f, const TFleetData& d) {
  // The chart stems are registered before any line is written. "fg" is added only when there are
  // growers, which is the same condition under which GrowersChart is called.
  std::vector<std::string> stems{"fl", "fn"};
  if (!d.Growers.empty()) stems.push_back("fg");
  TChartImages& charts = f.ChartImages(TUtility::GetDate(2) + TUtility::GetTime(1), stems);

  WriteHead(f);
  f.Line("<h1>Tarvelo fleet report</h1>");
  f.Line("<table>");
  // The catalogue source is escaped like every other text. The scan count is a plain number.
  f.Line("<tr>" + Head("Catalogue") + Cell(E(d.Source)) + "</tr>");
  f.Line("<tr>" + Head("Scans") + Cell(std::to_string(d.CatalogueScans)) + "</tr>");
  f.Line("<tr>" + Head("Made (UTC)") + Cell(E(FleetUtcText(d.NowUtc))) + "</tr>");
  // Problems come before warnings, and warning rows get their own class.
  for (const std::string& p : d.Problems) f.Line("<tr>" + Head("Problem") + Cell(E(p)) + "</tr>");
  for (const std::string& w : d.Warnings)
    f.Line("<tr class=\"warning\">" + Head("Warning") + Cell(E(w)) + "</tr>");
  f.Line("</table>");
  // What needs acting on first, then the growers and the trend, then the
  // full tables.
  // Shown by the script, which makes it work.
  // The filter looks in the rows of the page: where the tables leave rows
  // out, a line beside it says that those are not searched.
  const size_t left_out = d.Folders.size() - Shown(d, d.Folders.size()) + d.Computers.size() -
                          Shown(d, d.Computers.size());
  // For example, 250 folders with 200 shown and 10 computers all shown leaves 50 rows out. Each
  // difference is never negative, because Shown never exceeds its total.
  f.Line("<p><input id=\"filter\" type=\"search\" placeholder=\"Filter the rows shown by computer or folder\" "
         "aria-label=\"Filter the rows shown by computer or folder\" hidden>");
  // The note appears only when rows are left out: one row reads " row", and any other count reads
  // " rows".
  if (left_out > 0)
    f.Line("<span id=\"filternote\" hidden>The filter looks only in the rows shown: " +
           std::to_string(left_out) + (left_out == 1 ? " row" : " rows") +
           " left out of this page are not searched; the CSV form of the report lists every row.</span>");
  f.Line("</p>");
  WriteSummary(f, d);
  WriteGrowers(f, d);
  // The growers chart follows its table, and only when "fg" was registered.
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
  // The script is inlined after every table it works on. Its text is what kFleetScriptHash in the
  // policy allows.
  f.Line(std::string("<script>") + kFleetScript + "</script>");
  f.Line("</body></html>");
}
