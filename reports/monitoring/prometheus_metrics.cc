#include "reports/monitoring/prometheus_metrics.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <set>

#include "reports/report_file.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

constexpr double kSecondsPerDay = 86400;

// Builds the document family by family. A family is written only when it
// has a series: a figure that is not known is left out, never faked.
class TMetricsWriter {
 public:
  explicit TMetricsWriter(const TMonitoringFigures& f) {
    AppendPrometheusLabelValue(FCommon, f.Path);
    FCommon = "path=" + FCommon + ",computer=";
    AppendPrometheusLabelValue(FCommon, f.Computer);
  }

  void Family(const char* name, const char* help) {
    FName = name;
    FHelp = help;
    FStarted = false;
  }

  // One series of the current family; `label` and `value` add a label.
  void Series(double value, const char* label = nullptr, const std::string* label_value = nullptr) {
    if (!std::isfinite(value)) return;
    if (!FStarted) {
      FOut += "# HELP ";
      FOut += FName;
      FOut += ' ';
      FOut += FHelp;
      FOut += "\n# TYPE ";
      FOut += FName;
      FOut += " gauge\n";
      FStarted = true;
    }
    FOut += FName;
    FOut += '{';
    FOut += FCommon;
    if (label) {
      FOut += ',';
      FOut += label;
      FOut += '=';
      FOut += *label_value;
    }
    FOut += "} ";
    char digits[32];
    const double whole = std::nearbyint(value);
    const auto result = whole == value && std::fabs(value) < 9e15
                            ? std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(value))
                            : std::to_chars(digits, digits + sizeof digits, value);
    FOut.append(digits, result.ptr);
    FOut += '\n';
  }

  // The series of one family per group, the label values unique: "other"
  // is the rest's, and a name that becomes a value already taken (two byte
  // names read alike, a folder called "other") gets " (2)", " (3)", ...
  template <typename Value>
  void Groups(const std::vector<TGroupFigure>& groups, const char* label, Value value) {
    std::set<std::string> taken;
    std::vector<std::string> values(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
      if (groups[i].Rest) {
        AppendPrometheusLabelValue(values[i], groups[i].Name);
        taken.insert(values[i]);
      }
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].Rest) continue;
      for (int n = 1;; ++n) {
        std::string candidate;
        AppendPrometheusLabelValue(candidate, n == 1 ? groups[i].Name
                                                     : groups[i].Name + " (" + std::to_string(n) + ")");
        if (taken.insert(candidate).second) {
          values[i] = std::move(candidate);
          break;
        }
      }
    }
    for (size_t i = 0; i < groups.size(); ++i) Series(value(groups[i]), label, &values[i]);
  }

  std::string& Out() { return FOut; }

 private:
  std::string FOut, FCommon;
  const char* FName = "";
  const char* FHelp = "";
  bool FStarted = false;
};

}  // namespace

std::string PrometheusMetrics(const TMonitoringFigures& f) {
  TMetricsWriter w(f);
  const auto d = [](int64_t v) { return static_cast<double>(v); };
  w.Family("tarvelo_scan_size_bytes", "Bytes of the files of the scanned folder (their sizes).");
  w.Series(d(f.Bytes));
  w.Family("tarvelo_scan_size_on_disk_bytes", "Bytes the files of the scanned folder take on the drive.");
  w.Series(d(f.SizeOnDisk));
  w.Family("tarvelo_scan_files", "Files in the scanned folder.");
  w.Series(d(f.Files));
  w.Family("tarvelo_scan_folders", "Folders in the scanned folder.");
  w.Series(d(f.Folders));
  w.Family("tarvelo_scan_unread_folders", "Folders the scan could not read, wholly or in part.");
  w.Series(d(f.UnreadFolders));
  w.Family("tarvelo_scan_duration_seconds", "Seconds the scan and its analysis took.");
  w.Series(f.ScanSeconds);
  w.Family("tarvelo_scan_end_time_seconds", "When the scan ended, in seconds since 1970-01-01 UTC.");
  w.Series(d(f.ScanEndedUnix));
  if (f.DriveBytes >= 0) {
    w.Family("tarvelo_drive_size_bytes", "Size of the drive the scanned folder lies on.");
    w.Series(d(f.DriveBytes));
  }
  if (f.DriveFree >= 0) {
    w.Family("tarvelo_drive_free_bytes", "Bytes of the drive available to the user who scanned.");
    w.Series(d(f.DriveFree));
  }
  w.Family("tarvelo_folder_size_bytes", "Bytes of the files below each top-level folder.");
  w.Groups(f.TopFolders, "folder", [&](const TGroupFigure& g) { return d(g.Bytes); });
  w.Family("tarvelo_folder_files", "Files below each top-level folder.");
  w.Groups(f.TopFolders, "folder", [&](const TGroupFigure& g) { return d(g.Files); });
  w.Family("tarvelo_category_size_bytes", "Bytes of the files of each file category.");
  w.Groups(f.Categories, "category", [&](const TGroupFigure& g) { return d(g.Bytes); });
  w.Family("tarvelo_category_files", "Files of each file category.");
  w.Groups(f.Categories, "category", [&](const TGroupFigure& g) { return d(g.Files); });
  w.Family("tarvelo_owner_size_bytes", "Bytes of the files of each owner.");
  w.Groups(f.Owners, "owner", [&](const TGroupFigure& g) { return d(g.Bytes); });

  w.Family("tarvelo_growth_bytes_per_second",
           "Growth of the scanned folder over the window, from the history of its scans.");
  const std::string week = "\"7d\"", month = "\"30d\"";
  if (f.GrowthWeek) w.Series(*f.GrowthWeek / kSecondsPerDay, "window", &week);
  if (f.GrowthMonth) w.Series(*f.GrowthMonth / kSecondsPerDay, "window", &month);
  if (f.DuplicateWasted) {
    w.Family("tarvelo_duplicate_wasted_bytes",
             "Bytes on the drive taken by duplicate files: the size on disk of every copy but one.");
    w.Series(d(*f.DuplicateWasted));
  }
  if (f.Full.State == TFullForecast::Days) {
    w.Family("tarvelo_drive_time_until_full_seconds",
             "Expected seconds until the drive is full at the scanned folder's growth.");
    w.Series(f.Full.DaysLeft * kSecondsPerDay);
  }
  return std::move(w.Out());
}

void WritePrometheusMetrics(const std::string& file_name, const TMonitoringFigures& figures) {
  WriteReportFile(file_name, "Prometheus", [&](TReportFile& file) {
    file.KeepBytes();  // UTF-8 with LF line ends, whatever the locale
    file.Buffer() = PrometheusMetrics(figures);
  });
}
