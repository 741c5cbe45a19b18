// The HTML form of the duplicates report. Every text is escaped.
#include "platform/platform.h"
#include "reports/duplicates/duplicates_format.h"
#include "reports/formatting.h"
#include "scan/conversions.h"
#include "util/escape.h"

namespace {

// Every text put into the markup goes through E, and Size escapes the unit text too.
std::string E(const std::string& text) { return HtmlEscape(text); }
std::string Size(int64_t bytes) { return E(TConvert::ConvertToUsefulUnit(bytes)); }

}  // namespace

void WriteDuplicatesHtml(TReportFile& f, const TDuplicatesReport& r) {
  f.Markup();
  const TDuplicateFigures& d = *r.Figures;
  // Escaped once and used for both the title and the heading.
  const std::string folder = E(TQvFormatting::Privacy(r.Scan->ScanPath));
  f.Line("<!DOCTYPE html>");
  f.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() + "\"><title>Duplicate files of " + folder +
         "</title>");
  f.Line("<meta name=\"viewport\" content=\"width=device-width\">");
  f.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION "\">");
  f.Line("<style type=\"text/css\">");
  f.Line("body {font-family: Geneva, Arial, Helvetica, sans-serif; font-size: 10pt; max-width: 1000px;}");
  f.Line("table {border-collapse: collapse; margin-bottom: 1em; max-width: 100%;}");
  f.Line("th, td {border: 1px solid #CCCCCC; padding: 2px 6px; text-align: left; vertical-align: top;}");
  f.Line("th {background: #0099FF; color: #FFFFFF;}");
  f.Line("td.n {text-align: right; white-space: nowrap;}");
  f.Line("td.link {padding-left: 2em; color: #555555;}");
  f.Line("</style></head>");
  f.Line("<body>");
  f.Line("<h1>Duplicate files of " + folder + "</h1>");
  f.Line("<table>");
  // The wasted total is shown both in a unit and as exact bytes.
  f.Line("<tr><th>Wasted</th><td class=\"n\">" + Size(d.WastedBytes) + " (" + std::to_string(d.WastedBytes) +
         " bytes)</td></tr>");
  f.Line("<tr><th>Groups</th><td class=\"n\">" + std::to_string(d.Groups.size()) + "</td></tr>");
  f.Line("<tr><th>Copies beyond the first</th><td class=\"n\">" + std::to_string(d.Copies) + "</td></tr>");
  f.Line("<tr><th>Files not read</th><td class=\"n\">" + std::to_string(d.Unread.size()) + "</td></tr>");
  f.Line("<tr><th>Scan date</th><td>" + E(r.Scan->ScanDateStr) + "</td></tr>");
  f.Line("</table>");
  f.Line("<p>" + E(ComparisonText(d)) + "; wasted is the size on disk of every copy but one.</p>");
  f.Line("<p>" + E(ReadingText(d)) + ".</p>");
  // Both tables share this loop; an empty list still gives a table with only its title row.
  for (const auto& [title, rows] : {std::pair{"Wasted by top-level folder", WastedByFolder(r)},
                                    std::pair{"Wasted by category", WastedByCategory(r)}}) {
    f.Line(std::string("<h2>") + title + "</h2>");
    f.Line("<table><tr><th>Wasted</th><th>Name</th></tr>");
    for (const auto& [name, bytes] : rows)
      f.Line("<tr><td class=\"n\">" + Size(bytes) + "</td><td>" + E(name) + "</td></tr>");
    f.Line("</table>");
  }
  f.Line("<h2>Groups, most wasted first</h2>");
  f.Line("<table><tr><th>Group</th><th>Copies</th><th>Size</th><th>Wasted</th><th>Paths</th></tr>");
  size_t number = 0;
  for (const TDuplicateGroup& g : d.Groups) {
    ++number;
    // The row's start goes into the buffer without ending the line, so all of a group's paths fill
    // one cell before Line closes it.
    f.Buffer() += "<tr><td class=\"n\">" + std::to_string(number) + "</td><td class=\"n\">" +
                  std::to_string(g.Files) + "</td><td class=\"n\">" + Size(g.Size) + "</td><td class=\"n\">" +
                  Size(g.Wasted) + "</td><td>";
    // Starting at UINT32_MAX means the first path gets no <br> before it and no "=" mark.
    uint32_t file = UINT32_MAX;
    for (const TDuplicateName& n : g.Names) {
      if (file != UINT32_MAX) f.Buffer() += "<br>";
      if (n.File == file) f.Buffer() += "&nbsp;&nbsp;= ";  // another name of the file above
      f.Buffer() += E(DuplicatePath(r, n.Entry));
      file = n.File;
    }
    f.Line("</td></tr>");
  }
  f.Line("</table>");
  if (!d.Unread.empty()) {
    f.Line("<h2>Files not read</h2>");
    f.Line("<table><tr><th>Path</th><th>Cause</th></tr>");
    for (const TUnreadCopy& u : d.Unread)
      f.Line("<tr><td>" + E(TQvFormatting::Privacy(u.Path)) + "</td><td>" + E(u.Cause) + "</td></tr>");
    f.Line("</table>");
  }
  f.Line("</body></html>");
}
