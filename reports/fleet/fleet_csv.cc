// The CSV form of the fleet report: one table whose first column names the
// kind of each row, with exact numbers (bytes, seconds since 1970 UTC), so
// scripts can pick what they need. Each kind's column titles come first in
// a row of kind "columns".
#include <cmath>

#include "reports/fleet/fleet_format.h"
#include "util/escape.h"

namespace {

// FFields counts the fields written, so only fields after the first get a comma in front; Texts
// writes the title rows and End closes the line.
class TCsvRow {
 public:
  explicit TCsvRow(TReportFile& f) : FFile(f) {}
  TCsvRow& Text(const std::string& text) {
    if (FFields++) FFile.Buffer() += ',';
    AppendCsvField(FFile.Buffer(), text, ',');
    return *this;
  }
  TCsvRow& Number(int64_t n) { return Text(std::to_string(n)); }
  // An absent value becomes an empty field, so the row keeps the same column count as its titles.
  TCsvRow& Maybe(const std::optional<int64_t>& n) { return n ? Number(*n) : Text(""); }
  TCsvRow& Texts(std::initializer_list<const char*> texts) {
    for (const char* t : texts) Text(t);
    return *this;
  }
  void End() { FFile.EndLine(); }

 private:
  TReportFile& FFile;
  int FFields = 0;
};

// Formats with two decimals, so 3.456 gives "3.46".
std::string Fixed2(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

void WriteFleetCsv(TReportFile& f, const TFleetData& d) {
  // Each title row starts with "columns" and then the kind it describes; its other titles line up
  // with the data fields after the kind column.
  TCsvRow(f).Texts({"columns", "report", "source", "now_utc", "stale_days", "scans"}).End();
  TCsvRow(f).Text("report").Text(d.Source).Number(d.NowUtc).Number(d.StaleDays)
      .Number(d.CatalogueScans).End();
  // Problem and warning rows have no title row and hold only their kind and the message.
  for (const std::string& p : d.Problems) TCsvRow(f).Text("problem").Text(p).End();
  for (const std::string& w : d.Warnings) TCsvRow(f).Text("warning").Text(w).End();

  TCsvRow(f).Texts({"columns", "folder", "computer", "folder", "latest_local", "latest_utc",
                    "age_days", "stale", "size_on_disk", "bytes", "files", "folders_not_read",
                    "change_7_days", "change_30_days", "bytes_per_day", "rate_window_days",
                    "rate_scans", "drive_free", "drive_total", "full_utc", "scans", "files_only"}).End();
  for (const TFleetFolder& r : d.Folders) {
    TCsvRow row(f);
    row.Text("folder").Text(r.Computer).Text(r.Folder).Number(r.LatestLocal).Number(r.LatestUtc)
        .Text(Fixed2(r.AgeDays)).Number(r.Stale ? 1 : 0).Number(r.SizeOnDisk).Number(r.Bytes)
        .Number(r.Files).Number(r.FoldersNotRead).Maybe(r.ChangeWeek).Maybe(r.ChangeMonth);
    // A known rate gives three numbers and an unknown one three empty fields, so the drive and
    // later columns stay in place.
    if (r.Rate.Known)
      row.Number(std::llround(r.Rate.BytesPerDay)).Number(std::llround(r.Rate.WindowDays))
          .Number(r.Rate.Scans);
    else
      row.Text("").Text("").Text("");
    row.Number(r.DriveFree).Number(r.DriveTotal).Maybe(r.FullUtc).Number(r.Scans).Number(r.FilesOnly ? 1 : 0).End();
  }

  TCsvRow(f).Texts({"columns", "computer", "computer", "folders", "latest_utc", "stale",
                    "size_on_disk", "change_7_days", "change_30_days", "bytes_per_day",
                    "first_full_utc"}).End();
  // Computer rows always write their rate number; they have no known-or-unknown rate check as
  // folder and drive rows do.
  for (const TFleetComputer& c : d.Computers)
    TCsvRow(f).Text("computer").Text(c.Computer).Number(c.Folders).Number(c.LatestUtc)
        .Number(c.Stale ? 1 : 0).Number(c.SizeOnDisk).Maybe(c.ChangeWeek).Maybe(c.ChangeMonth)
        .Number(std::llround(c.BytesPerDay)).Maybe(c.FirstFullUtc).End();

  TCsvRow(f).Texts({"columns", "drive", "computer", "drive_id", "mount_point", "folders",
                    "latest_utc", "stale", "size_on_disk", "bytes_per_day", "rate_window_days",
                    "rate_scans", "drive_free", "drive_total", "full_utc"}).End();
  for (const TFleetDrive& r : d.Drives) {
    TCsvRow row(f);
    // The folders column is the number of folders the drive lists.
    row.Text("drive").Text(r.Computer).Text(r.DriveId).Text(r.MountPoint)
        .Number(static_cast<int64_t>(r.Folders.size())).Number(r.LatestUtc).Number(r.Stale ? 1 : 0)
        .Number(r.SizeOnDisk);
    if (r.Rate.Known)
      row.Number(std::llround(r.Rate.BytesPerDay)).Number(std::llround(r.Rate.WindowDays))
          .Number(r.Rate.Scans);
    else
      row.Text("").Text("").Text("");
    row.Number(r.DriveFree).Number(r.DriveTotal).Maybe(r.FullUtc).End();
  }

  TCsvRow(f).Texts({"columns", "grower", "rank", "computer", "folder", "bytes_per_day"}).End();
  for (size_t i = 0; i < d.Growers.size(); ++i) {
    // Growers holds indexes into d.Folders, and the rank is the position in Growers counted from
    // 1.
    const TFleetFolder& r = d.Folders[d.Growers[i]];
    TCsvRow(f).Text("grower").Number(static_cast<int64_t>(i + 1)).Text(r.Computer).Text(r.Folder)
        .Number(std::llround(r.Rate.BytesPerDay)).End();
  }

  TCsvRow(f).Texts({"columns", "day", "day", "size_on_disk", "folders", "carried_folders"}).End();
  for (const TFleetDay& day : d.Days)
    TCsvRow(f).Text("day").Text(FleetDayText(day.Day)).Number(day.SizeOnDisk + day.Carried)
        .Number(day.Folders).Number(day.CarriedFolders).End();
}
