// The CSV form of the duplicates report: one table whose first column names
// the kind of each row, with exact numbers (help/usage.txt lists them).
#include "reports/duplicates/duplicates_format.h"
#include "reports/formatting.h"
#include "util/escape.h"

namespace {

constexpr char kSep = ',';

// FFields counts the fields written, so only fields after the first get kSep in front, and End
// closes the line; each object builds one line.
class TCsvRow {
 public:
  explicit TCsvRow(TReportFile& f) : FFile(f) {}
  TCsvRow& Text(std::string_view text) {
    if (FFields++) FFile.Buffer() += kSep;
    AppendCsvField(FFile.Buffer(), text, kSep);
    return *this;
  }
  TCsvRow& Number(int64_t n) { return Text(std::to_string(n)); }
  void End() { FFile.EndLine(); }

 private:
  TReportFile& FFile;
  int FFields = 0;
};

}  // namespace

void WriteDuplicatesCsv(TReportFile& f, const TDuplicatesReport& r) {
  const TDuplicateFigures& d = *r.Figures;
  // The title row has seven columns; every row below writes seven fields, with empty texts for the
  // columns its kind does not fill.
  TCsvRow(f).Text("kind").Text("group").Text("file").Text("size").Text("wasted").Text("path").Text("cause").End();
  TCsvRow(f).Text("total").Number(static_cast<int64_t>(d.Groups.size())).Number(d.Copies).Text("")
      .Number(d.WastedBytes).Text(TQvFormatting::Privacy(r.Scan->ScanPath)).Text("").End();
  for (const auto& [name, bytes] : WastedByFolder(r))
    TCsvRow(f).Text("folder").Text("").Text("").Text("").Number(bytes).Text(name).Text("").End();
  for (const auto& [name, bytes] : WastedByCategory(r))
    TCsvRow(f).Text("category").Text("").Text("").Text("").Number(bytes).Text(name).Text("").End();
  int64_t number = 0;
  for (const TDuplicateGroup& g : d.Groups) {
    ++number;
    // file starts at UINT32_MAX, so the first name of a group is never taken as a link.
    uint32_t file = UINT32_MAX;
    for (const TDuplicateName& n : g.Names) {
      // A name whose File equals the previous name's is a further name of that file: it is written
      // as "link" with 0 wasted.
      const bool link = n.File == file;
      // A copy's wasted bytes: its size on disk, except for the copy kept.
      const int64_t wasted = link || n.File == 0 ? 0 : r.Scan->SizeOnDisk(r.Scan->Files[n.Entry]);
      // File numbers are written from 1, as n.File + 1.
      TCsvRow(f).Text(link ? "link" : "copy").Number(number).Number(n.File + 1).Number(g.Size).Number(wasted)
          .Text(DuplicatePath(r, n.Entry)).Text("").End();
      file = n.File;
    }
  }
  for (const TUnreadCopy& u : d.Unread)
    TCsvRow(f).Text("unread").Text("").Text("").Text("").Text("").Text(TQvFormatting::Privacy(u.Path))
        .Text(u.Cause).End();
}
