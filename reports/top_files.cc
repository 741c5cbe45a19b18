/*
 * Lists the scan's biggest files at any depth, biggest first, as aligned text lines, CSV rows or
 * an HTML table. Largest gets the files from LargestFiles, filtered through TFolderTotals::Counts
 * when totals are given. TopFilesLines, WriteCsv and WriteHtml then format each file's size on
 * disk, size, modification time and privacy-filtered path. WriteTopFiles sends the text lines to
 * standard output when the name is empty. Otherwise it writes the form ReportFormatOf gives for
 * the name.
 */
#include "reports/top_files.h"

#include <cstdio>

#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "scan/largest_files.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

// Pads on the left to `width`. A text already as wide or wider is returned whole and never cut.
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "yyyy-mm-dd hh:mm", local time; "-" for an entry without the date.
std::string Modified(const TScanDetails& scan, const TFileObject& file) {
  // The date is packed as yyyymmdd and the time as hhmm. For example, 20190305 and 1407 give
  // "2019-03-05 14:07".
  const int32_t date = scan.DateModified(file);
  if (date <= 0) return "-";
  const unsigned time = scan.TimeModified(file);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u", date / 10000, date / 100 % 100, date % 100,
                time / 100 % 100, time % 100);
  return text;
}

std::string Path(const TScanDetails& scan, const TFileObject& file) {
  return TQvFormatting::Privacy(scan.FullPath(file));
}

// Every entry that is not a folder is counted, so the heading reads "20 of 350 files" when 20 of
// the scan's 350 file names are shown.
std::string Heading(const TScanDetails& scan, size_t shown) {
  size_t files = 0;
  for (const TFileObject& entry : scan.Files)
    if (!entry.IsFolder()) ++files;
  return "Biggest files of \"" + TQvFormatting::Privacy(scan.ScanPath) + "\", at any depth (" +
         std::to_string(shown) + " of " + std::to_string(files) + " files)";
}

void WriteCsv(TReportFile& file, const TScanDetails& scan, const std::vector<const TFileObject*>& top) {
  file.Line("Size on disk,Size,Modified,File");
  for (const TFileObject* f : top) {
    // The row is appended to the file's buffer directly so that AppendCsvField can add the path.
    // EndLine closes the row. Sizes stay as plain byte counts here, while text and HTML use
    // ConvertToUsefulUnit.
    std::string& out = file.Buffer();
    out += std::to_string(scan.SizeOnDisk(*f)) + "," + std::to_string(f->FileSize) + "," + Modified(scan, *f) + ",";
    AppendCsvField(out, Path(scan, *f), ',');
    file.EndLine();
  }
}

void WriteHtml(TReportFile& file, const TScanDetails& scan, const std::vector<const TFileObject*>& top) {
  // The heading is escaped once and used both as the page title and as the h1.
  const std::string title = HtmlEscape(Heading(scan, top.size()));
  file.Line("<!DOCTYPE html>");
  file.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() + "\"><title>" + title + "</title>");
  file.Line("<style>body{font-family:sans-serif}td,th{padding:2px 8px}td.n{text-align:right}"
            "th{text-align:left}</style></head><body>");
  file.Line("<h1>" + title + "</h1>");
  file.Line("<table><tr><th>Size on disk</th><th>Size</th><th>Modified</th><th>File</th></tr>");
  for (const TFileObject* f : top)
    file.Line("<tr><td class=\"n\">" + TConvert::ConvertToUsefulUnit(scan.SizeOnDisk(*f)) + "</td><td class=\"n\">" +
              TConvert::ConvertToUsefulUnit(f->FileSize) + "</td><td>" + Modified(scan, *f) + "</td><td>" +
              HtmlEscape(Path(scan, *f)) + "</td></tr>");
  file.Line("</table></body></html>");
}

}  // namespace

namespace {
// Without totals, every name of a file is a candidate. With them, only the names totals->Counts
// accepts.
std::vector<const TFileObject*> Largest(const TScanDetails& scan, size_t count, const TFolderTotals* totals) {
  if (!totals) return LargestFiles(scan, count);
  return LargestFiles(scan, count, [totals](size_t i) { return totals->Counts(i); });
}
}  // namespace

std::vector<std::string> TopFilesLines(const TScanDetails& scan, size_t count, const TFolderTotals* totals) {
  const std::vector<const TFileObject*> top = Largest(scan, count, totals);
  std::vector<std::string> lines;
  lines.push_back(EscapeName(Heading(scan, top.size()), true));
  lines.push_back("");
  // The 2 spaces plus the 16-wide date column put "File" above the paths, at column 44.
  lines.push_back(Right("Size on disk", 12) + Right("Size", 12) + "  Modified          File");
  for (const TFileObject* f : top)
    lines.push_back(Right(TConvert::ConvertToUsefulUnit(scan.SizeOnDisk(*f)), 12) +
                    Right(TConvert::ConvertToUsefulUnit(f->FileSize), 12) + "  " + Right(Modified(scan, *f), 16) +
                    "  " + EscapeName(Path(scan, *f), true));
  return lines;
}

void WriteTopFiles(const std::string& file_name, size_t count, const TFolderTotals& totals) {
  const TScanDetails& scan = *ScanResult;
  // The text is gathered whole and written with one call.
  if (file_name.empty()) {
    std::string text;
    for (const std::string& line : TopFilesLines(scan, count, &totals)) text += line + "\n";
    platform::WriteStandardOutput(text);
    return;
  }
  WriteReportFile(file_name, "top files", [&](TReportFile& file) {
    file.SetFormat(ReportFormatOf(file_name));
    switch (ReportFormatOf(file_name)) {
      // CSV and HTML take the files themselves, not the text lines, since they format sizes and
      // paths differently.
      case TReportFormat::Csv: WriteCsv(file, scan, Largest(scan, count, &totals)); break;
      case TReportFormat::Html: WriteHtml(file, scan, Largest(scan, count, &totals)); break;
      case TReportFormat::Text:
        for (const std::string& line : TopFilesLines(scan, count, &totals)) file.Line(line);
        break;
    }
  });
}
