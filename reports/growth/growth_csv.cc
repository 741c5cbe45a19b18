// The CSV form of the growth report: one table whose first column names the
// section of each row, with exact numbers, so scripts can pick what they need.
#include <cmath>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "reports/growth/growth_format.h"
#include "util/escape.h"

namespace {

constexpr char kSep = ',';

class TCsvRow {
 public:
  explicit TCsvRow(TReportFile& f) : FFile(f) {}
  TCsvRow& Text(const std::string& text) {
    Separate();
    AppendCsvField(FFile.Buffer(), text, kSep);
    return *this;
  }
  TCsvRow& Number(int64_t n) { return Text(std::to_string(n)); }
  TCsvRow& Empty() { return Text(""); }
  void End() { FFile.EndLine(); }

 private:
  void Separate() {
    if (FFields++) FFile.Buffer() += kSep;
  }
  TReportFile& FFile;
  int FFields = 0;
};

std::string T(int index) { return LanguageText(index); }

std::string Percent(std::optional<double> p) { return p ? PercentText(p) : std::string(); }

}  // namespace

// The first column names the kind of each row; help/usage.txt lists the
// columns of each kind. The header row's columns are those of the scan and
// group rows.
void WriteGrowthCsv(TReportFile& f, const TGrowthData& d) {
  const std::string before = " (" + T(lt::kGrowthBefore) + ")";
  TCsvRow(f).Text("kind").Text(T(lt::kGrowthName)).Text(T(lt::kGrowthFiles) + before)
      .Text(T(lt::kGrowthFiles)).Text(T(lt::kGrowthChange)).Text(T(lt::kGrowthBytes) + before)
      .Text(T(lt::kGrowthBytes)).Text(T(lt::kGrowthChange)).Text("%")
      .Text(T(lt::kGrowthSizeOnDisk)).Text("files_only").End();
  TCsvRow(f).Text("folder").Text(GroupLabel(d.ScanPath)).End();
  for (const std::string& p : d.Problems) TCsvRow(f).Text("problem").Text(p).End();
  for (size_t i : d.ClockSteps)
    TCsvRow(f).Text("clock_back").Text(d.Series[i - 1].Date).Text(d.Series[i].Date).End();
  {
    TCsvRow row(f);
    row.Text("drive").Text(d.Drive);
    if (d.FreeBytes < 0) row.Empty(); else row.Number(d.FreeBytes);
    if (d.DriveBytes < 0) row.Empty(); else row.Number(d.DriveBytes);
    row.End();
  }
  {
    // window, scans, span in days, measure, bytes per day, full date, days.
    const TRate& r = d.Forecast.Rate;
    TCsvRow row(f);
    row.Text("forecast").Text(r.WindowDays == 0 ? std::string("all")
                                                : std::to_string(std::llround(r.WindowDays)));
    row.Number(r.Scans).Number(std::llround(std::floor(r.SpanDays)))
        .Text(r.Measure == TRateMeasure::SizeOnDisk ? "size_on_disk" : "bytes");
    if (r.Known) row.Number(std::llround(r.BytesPerDay)); else row.Empty();
    const TFullForecast& full = d.Forecast.Full;
    if (full.State == TFullForecast::Days)
      row.Text(DateAfterDays(d.ScanDate, full.DaysLeft))
          .Number(std::llround(std::floor(full.DaysLeft)));
    else
      row.Empty().Text(full.State == TFullForecast::NotGrowing ? "not_growing"
                       : r.Known                                ? "unknown"
                                                                : "not_enough_history");
    row.Text(r.FilesOnly ? "files_only" : "");
    row.End();
  }
  for (size_t i = 0; i < d.Series.size(); ++i) {
    const TScanPoint& p = d.Series[i];
    TCsvRow row(f);
    row.Text("scan").Text(p.Date);
    if (i == 0) row.Empty(); else row.Number(d.Series[i - 1].Files);
    row.Number(p.Files).Number(p.ChangeFiles);
    // du's figures where the history holds them; the last column says
    // where it does not (the files' figures stand in).
    if (i == 0) row.Empty(); else row.Number(ShownBytes(d.Series[i - 1]));
    row.Number(ShownBytes(p)).Number(p.ChangeBytes);
    row.Text(i == 0 ? std::string() : Percent(ChangePercent(ShownBytes(d.Series[i - 1]), ShownBytes(p))));
    if (ShownSizeOnDisk(p) < 0) row.Empty(); else row.Number(ShownSizeOnDisk(p));
    row.Text(HasDuFigures(p) ? "" : "1");
    row.End();
  }
  // Rates: bytes per day in the bytes-change column, the scans in the window
  // in the files column.
  auto rate = [&](const char* name, const TRate& r) {
    TCsvRow row(f);
    row.Text("rate").Text(name).Empty().Number(r.Scans).Empty().Empty().Empty();
    if (r.Known) row.Number(std::llround(r.BytesPerDay)); else row.Empty();
    if (r.FilesOnly) row.Empty().Empty().Text("1");
    row.End();
  };
  rate("7", d.Week);
  rate("30", d.Month);
  rate("all", d.All);
  {
    TCsvRow row(f);
    row.Text("free").Empty().Empty().Empty().Empty().Empty();
    if (d.FreeBytes < 0) row.Empty(); else row.Number(d.FreeBytes);
    row.End();
  }
  TCsvRow(f).Text("days_until_full").Text(d.Forecast.Full.State == TFullForecast::Days
                                              ? std::to_string(std::llround(std::floor(d.Forecast.Full.DaysLeft)))
                                              : ForecastText(d.Forecast.Full)).End();
  if (!d.HasPrevious) {
    TCsvRow(f).Text("previous").Text(d.Series.size() < 2 && !d.SeriesUnread ? T(lt::kGrowthNoEarlierScan)
                                                                             : T(lt::kGrowthUnknown)).End();
    return;
  }
  TCsvRow(f).Text("previous").Text(d.PreviousDate).End();
  if (!d.PreviousNote.empty()) TCsvRow(f).Text("previous_note").Text(d.PreviousNote).End();
  // The top-level folders' rows count the files alone: the scan before has
  // no du's figures of them.
  if (d.FoldersFilesOnly) TCsvRow(f).Text("folder_files_only").End();
  for (const TGrowthTable& table : GrowthTables(d))
    for (const TGroupChange& g : *table.Rows)
      TCsvRow(f).Text(table.Key).Text(GroupLabel(g.Name)).Number(g.Before.Count)
          .Number(g.After.Count).Number(g.After.Count - g.Before.Count).Number(g.Before.Bytes)
          .Number(g.After.Bytes).Number(g.After.Bytes - g.Before.Bytes)
          .Text(Percent(ChangePercent(g.Before.Bytes, g.After.Bytes))).End();
  for (const std::string& n : d.NewFolders) TCsvRow(f).Text("folder_new").Text(GroupLabel(n)).End();
  for (const std::string& n : d.GoneFolders) TCsvRow(f).Text("folder_gone").Text(GroupLabel(n)).End();
  auto files = [&](const char* kind, const std::vector<TFileMatcher::TGrown>& list) {
    for (const auto& g : list) {
      TCsvRow row(f);
      // A name given to a file that was there, or taken from one still
      // there: a kind of its own, the file's size on both sides.
      const char* row_kind = g.Name == TFileMatcher::TNameChange::Added     ? "file_name_added"
                             : g.Name == TFileMatcher::TNameChange::Removed ? "file_name_removed"
                                                                            : kind;
      row.Text(row_kind).Text(GroupLabel(g.Path)).Empty().Empty().Empty();
      if (g.Before < 0) row.Empty(); else row.Number(g.Before);
      if (g.After < 0) row.Empty(); else row.Number(g.After);
      row.Number(FileChange(g))
          .Text(g.Before < 0 || g.After < 0 ? std::string() : Percent(ChangePercent(g.Before, g.After)));
      row.End();
    }
  };
  files("file", d.Files);
  files("file_shrank", d.ShrunkFiles);
  if (d.HasDeep) {
    files("folder_deep_grew", d.Deep.Grew);
    files("folder_deep_shrank", d.Deep.Shrank);
  }
}
