// The text form of the duplicates report. Names are shown printable: a
// newline or control character in a name cannot break a line.
#include "reports/duplicates/duplicates_format.h"
#include "reports/formatting.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

// Pads on the left up to width, and keeps a longer text whole.
std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Size(int64_t bytes) { return TConvert::ConvertToUsefulUnit(bytes); }

}  // namespace

void WriteDuplicatesText(TReportFile& f, const TDuplicatesReport& r) {
  const TDuplicateFigures& d = *r.Figures;
  f.Line("Duplicate files of \"" + EscapeName(TQvFormatting::Privacy(r.Scan->ScanPath), true) + "\"");
  f.Line("Scan date: " + r.Scan->ScanDateStr);
  f.Line("Wasted: " + Size(d.WastedBytes) + " (" + std::to_string(d.WastedBytes) + " bytes, size on disk of every copy but one)");
  f.Line("Groups: " + std::to_string(d.Groups.size()) + ", copies beyond the first: " + std::to_string(d.Copies));
  f.Line("Files not read, left out of their groups: " + std::to_string(d.Unread.size()));
  f.Line("Compared: " + ComparisonText(d));
  f.Line("Read: " + ReadingText(d));
  for (const auto& [title, rows] : {std::pair{"Wasted by top-level folder", WastedByFolder(r)},
                                    std::pair{"Wasted by category", WastedByCategory(r)}}) {
    f.Line("");
    f.Line(title);
    // An empty list leaves its title with no lines under it.
    for (const auto& [name, bytes] : rows) f.Line(Right(Size(bytes), 12) + "  " + EscapeName(name, true));
  }
  f.Line("");
  f.Line("Groups, most wasted first");
  size_t number = 0;
  for (const TDuplicateGroup& g : d.Groups) {
    f.Line("");
    // The increment is part of the expression, so groups are numbered from 1.
    f.Line("Group " + std::to_string(++number) + ": " + std::to_string(g.Files) + " copies of " + Size(g.Size) +
           " (" + std::to_string(g.Size) + " bytes), " + Size(g.Wasted) + " wasted");
    // Starting at UINT32_MAX means the first path of a group is never marked as a further name.
    uint32_t file = UINT32_MAX;
    for (const TDuplicateName& n : g.Names) {
      // Further names of one file (hard links) take no space of their own.
      f.Line((n.File == file ? "    = " : "  ") + EscapeName(DuplicatePath(r, n.Entry), true));
      file = n.File;
    }
  }
  if (!d.Unread.empty()) {
    f.Line("");
    f.Line("Files not read");
    for (const TUnreadCopy& u : d.Unread)
      f.Line("  " + EscapeName(TQvFormatting::Privacy(u.Path), true) + ": " + u.Cause);
  }
}
