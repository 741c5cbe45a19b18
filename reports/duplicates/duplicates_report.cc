/*
 * Holds the helpers the three forms of the duplicates report and the console summary share, and
 * the entry point that writes the report. Paths are masked through TQvFormatting::Privacy, and the
 * folder and category tables of wasted bytes are built afresh from r.Figures on each call, with
 * empty rows dropped and the rest sorted most first. WriteDuplicatesReport picks HTML, CSV or text
 * from the file name and hands the open file to the writer for that form. DuplicatesSummaryLines
 * builds the console lines from the same tables and the first groups of the list.
 */
#include "reports/duplicates/duplicates_report.h"

#include <algorithm>

#include "reports/duplicates/duplicates_format.h"
#include "reports/formatting.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

std::vector<std::pair<std::string, int64_t>> MostFirst(std::vector<std::pair<std::string, int64_t>> rows) {
  // Rows with nothing wasted, zero or less, are dropped; the stable sort then orders by bytes,
  // largest first, and keeps equal rows in index order.
  std::erase_if(rows, [](const auto& row) { return row.second <= 0; });
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return rows;
}

// Pads on the left up to width; a longer text is returned whole, not cut, so "1.5 KB" at width 12
// gets six spaces.
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string DuplicatePath(const TDuplicatesReport& r, size_t entry) {
  return TQvFormatting::Privacy(r.Scan->FullPath(r.Scan->Files[entry]));
}

std::vector<std::pair<std::string, int64_t>> WastedByFolder(const TDuplicatesReport& r) {
  std::vector<std::pair<std::string, int64_t>> rows;
  const auto& by_root = r.Figures->WastedByRoot;
  for (size_t i = 0; i < by_root.size(); ++i) {
    // Entry 0 holds the files directly in the scanned folder.
    std::string name = i == 0 || i >= r.Scan->RootFolders.size() ? r.Scan->ScanPath
                                                                 : r.Scan->ScanPath + r.Scan->RootFolders[i].Name;
    rows.emplace_back(TQvFormatting::Privacy(name), by_root[i]);
  }
  return MostFirst(std::move(rows));
}

std::vector<std::pair<std::string, int64_t>> WastedByCategory(const TDuplicatesReport& r) {
  std::vector<std::pair<std::string, int64_t>> rows;
  for (int c = 0; c < kCategoryCount; ++c)
    rows.emplace_back(r.CategoryNames[c].empty() ? "category " + std::to_string(c) : r.CategoryNames[c],
                      r.Figures->WastedByCategory[c]);
  return MostFirst(std::move(rows));
}

std::string ComparisonText(const TDuplicateFigures& f) {
  std::string text = "files of equal size compared by content hashes (128-bit XXH3)";
  if (f.Options.Verify) text += ", then byte by byte";
  // A MinSize of 0 or 1 adds nothing, while 4096 adds "; files under 4096 bytes left out".
  if (f.Options.MinSize > 1) text += "; files under " + std::to_string(f.Options.MinSize) + " bytes left out";
  return text;
}

std::string ReadingText(const TDuplicateFigures& f) {
  return std::to_string(f.Candidates) + " files of a shared size; edges of " + std::to_string(f.EdgeReads) +
         " and whole content of " + std::to_string(f.FullReads) + " read" +
         (f.Options.Verify ? ", " + std::to_string(f.VerifyReads) + " compared byte by byte" : std::string()) + " (" +
         TConvert::ConvertToUsefulUnit(f.BytesRead) + "), hashes of " + std::to_string(f.CacheHits) +
         " from the cache";
}

void WriteDuplicatesReport(const std::string& file_name, const TDuplicatesReport& report) {
  const TReportFormat format = ReportFormatOf(file_name);
  WriteReportFile(file_name, "Duplicates", [&](TReportFile& file) {
    // The format is set on the file before any line is written.
    file.SetFormat(format);
    switch (format) {
      case TReportFormat::Html: WriteDuplicatesHtml(file, report); break;
      case TReportFormat::Csv: WriteDuplicatesCsv(file, report); break;
      // Any format other than HTML or CSV gets the text form.
      default: WriteDuplicatesText(file, report); break;
    }
  });
}

// groups caps how many groups are listed; 0 leaves out both the group heading and the group lines.
std::vector<std::string> DuplicatesSummaryLines(const TDuplicatesReport& r, size_t groups) {
  const TDuplicateFigures& f = *r.Figures;
  std::vector<std::string> lines;
  lines.push_back("Duplicate files of \"" + EscapeName(TQvFormatting::Privacy(r.Scan->ScanPath), true) + "\"");
  lines.push_back("Wasted: " + TConvert::ConvertToUsefulUnit(f.WastedBytes) + " (" + std::to_string(f.WastedBytes) +
                  " bytes) in " + std::to_string(f.Groups.size()) + " groups, " + std::to_string(f.Copies) +
                  " copies beyond the first");
  if (!f.Unread.empty())
    lines.push_back("Files not read, left out of their groups: " + std::to_string(f.Unread.size()));
  for (const auto& [title, rows] : {std::pair{"By top-level folder", WastedByFolder(r)},
                                    std::pair{"By category", WastedByCategory(r)}}) {
    // Here, unlike the report forms, an empty table is left out together with its title.
    if (rows.empty()) continue;
    lines.push_back(title);
    for (const auto& [name, bytes] : rows)
      lines.push_back(Right(TConvert::ConvertToUsefulUnit(bytes), 12) + "  " + EscapeName(name, true));
  }
  const size_t shown = std::min(groups, f.Groups.size());
  if (shown > 0)
    lines.push_back("Most wasteful groups" +
                    (shown < f.Groups.size()
                         ? " (" + std::to_string(shown) + " of " + std::to_string(f.Groups.size()) + ")"
                         : std::string()));
  for (size_t g = 0; g < shown; ++g) {
    const TDuplicateGroup& group = f.Groups[g];
    lines.push_back(Right(TConvert::ConvertToUsefulUnit(group.Wasted), 12) + "  " + std::to_string(group.Files) +
                    " copies of " + TConvert::ConvertToUsefulUnit(group.Size));
    uint32_t file = UINT32_MAX;
    for (const TDuplicateName& n : group.Names) {
      // Paths are indented 14 spaces; a further name of the same file gets 16 spaces and "= ".
      lines.push_back((n.File == file ? "                = " : "              ") +
                      EscapeName(DuplicatePath(r, n.Entry), true));
      file = n.File;
    }
  }
  return lines;
}
