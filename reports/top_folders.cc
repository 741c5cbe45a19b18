/*
 * Ranks the scan's folders by their du-style totals and writes the biggest as aligned text lines.
 * StandsForASubFolder drops a folder when one sub-folder under it in the tree holds 95 % or more
 * of its measure. BiggestFolders partially sorts the remaining folders, and TopFoldersLines gives
 * each one's share of folder 0's measure. WriteTopFolders builds the lines once and sends them to
 * standard output or to a text report file.
 */
#include "reports/top_folders.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

// The figure a folder is ranked and compared by, counted as du counts (the
// folders' own space too): its size on disk, or its size where nothing below
// it takes disk space (sparse or empty files).
int64_t Measure(const TFolderTotal& t) { return t.SizeOnDiskAsDu() > 0 ? t.SizeOnDiskAsDu() : t.SizeAsDu(); }

std::string Shown(const TScanDetails& scan, uint32_t folder) {
  std::string path = scan.Folders.Path(folder);
  // "/usr/lib/" is shown as du shows it, "/usr/lib"; "/" and "D:\" stay.
  if (path.size() > 1 && path.back() == platform::kPathDelim && path[path.size() - 2] != ':') path.pop_back();
  return EscapeName(TQvFormatting::Privacy(path), true);
}

// One decimal place: 480 of 1000 gives "48.0%". A whole of zero or less gives "-".
std::string Share(int64_t part, int64_t whole) {
  if (whole <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

bool StandsForASubFolder(const TFolderTotals& totals, uint32_t folder) {
  const TFolderTotal& own = totals[folder];
  // Sub-folders are compared by the same figure as the folder: size on disk when it has any,
  // otherwise size.
  const bool by_disk = own.SizeOnDiskAsDu() > 0;
  const int64_t whole = Measure(own);
  // A folder whose measure is zero is never left out.
  if (whole <= 0) return false;
  const TScanTree& tree = totals.Tree();
  for (size_t at = tree.First(folder); at < tree.End(folder); ++at) {
    const uint32_t sub = tree.FolderOfItem(tree.Item(at));
    if (sub == TScanTree::kNone) continue;
    const int64_t part = by_disk ? totals[sub].SizeOnDiskAsDu() : totals[sub].SizeAsDu();
    // part >= 95 % of whole, in integers: sizes stay far below 2^63 / 100.
    if (part * 100 >= whole * 95) return true;
  }
  return false;
}

std::vector<uint32_t> BiggestFolders(const TScanDetails& scan, const TFolderTotals& totals, size_t count) {
  std::vector<uint32_t> kept;
  // Folder 0, the scanned folder, is tested like any other and can be left out too.
  for (uint32_t folder = 0; folder < totals.size(); ++folder)
    if (!StandsForASubFolder(totals, folder)) kept.push_back(folder);
  // Ties on both measures fall back to path order, so equal folders always come out in the same
  // order.
  auto bigger = [&](uint32_t a, uint32_t b) {
    const TFolderTotal &x = totals[a], &y = totals[b];
    if (Measure(x) != Measure(y)) return Measure(x) > Measure(y);
    if (x.SizeAsDu() != y.SizeAsDu()) return x.SizeAsDu() > y.SizeAsDu();
    return scan.Folders.PathLess(a, b);
  };
  // A count above the number of kept folders is clamped, and only the first n are sorted.
  const size_t n = std::min(count, kept.size());
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n), kept.end(), bigger);
  kept.resize(n);
  return kept;
}

std::vector<std::string> TopFoldersLines(const TScanDetails& scan, const TFolderTotals& totals, size_t count) {
  std::vector<std::string> lines;
  const std::vector<uint32_t> top = BiggestFolders(scan, totals, count);
  // Shares are taken of folder 0's measure. With no folders, whole is 0 and every share is "-".
  const int64_t whole = totals.size() > 0 ? Measure(totals[0]) : 0;
  lines.push_back("Biggest folders of \"" + EscapeName(TQvFormatting::Privacy(scan.ScanPath), true) +
                  "\", at any depth (" + std::to_string(top.size()) + " of " +
                  std::to_string(totals.size()) + " folders)");
  lines.push_back("");
  lines.push_back(Right("Size on disk", 12) + Right("Size", 12) + Right("Files", 11) + Right("Share", 8) +
                  "  Folder");
  for (uint32_t folder : top) {
    const TFolderTotal& t = totals[folder];
    lines.push_back(Right(TConvert::ConvertToUsefulUnit(t.SizeOnDiskAsDu()), 12) +
                    Right(TConvert::ConvertToUsefulUnit(t.SizeAsDu()), 12) + Right(std::to_string(t.Files), 11) +
                    Right(Share(Measure(t), whole), 8) + "  " + Shown(scan, folder));
  }
  return lines;
}

void WriteTopFolders(const std::string& file_name, size_t count, const TFolderTotals& totals) {
  // The lines are built before the destination is chosen, and a file always gets the text form.
  const std::vector<std::string> lines = TopFoldersLines(*ScanResult, totals, count);
  if (file_name.empty()) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    platform::WriteStandardOutput(text);
    return;
  }
  WriteReportFile(file_name, "top folders", [&](TReportFile& file) {
    file.SetFormat(TReportFormat::Text);
    for (const std::string& line : lines) file.Line(line);
  });
}
