#include "reports/monitoring/prometheus_metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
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
    AppendPrometheusLabelValue(FCommon, PathLabel(f.Path));
    FCommon = "path=" + FCommon + ",computer=";
    AppendPrometheusLabelValue(FCommon, f.Computer);
  }

  void Family(const char* name, const char* help) {
    FName = name;
    FHelp = help;
    FStarted = false;
  }

  // One series of the current family; `label` and `value` add a label
  // (`label` may also be several, "a=\"x\",b=\"y\"", with no value).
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
    if (label && *label) {
      FOut += ',';
      FOut += label;
      if (label_value) {
        FOut += '=';
        FOut += *label_value;
      }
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

  // The series of one family per group, the label values unique: kRestGroup
  // is the rest's, and a name that becomes a value already taken (two byte
  // names read alike, a folder called "__other__") gets " (2)", " (3)", ...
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

// The labels node_exporter gives the same file system, so the drive series
// join node_filesystem_* on them; empty when the drive is not known.
std::string DriveLabels(const TDriveNames& drive) {
  if (drive.MountPoint.empty()) return "";
  std::string out = "mountpoint=";
  AppendPrometheusLabelValue(out, drive.MountPoint);
  out += ",device=";
  AppendPrometheusLabelValue(out, drive.Device);
  out += ",fstype=";
  AppendPrometheusLabelValue(out, drive.FsType);
  return out;
}

}  // namespace

std::string PathLabel(std::string_view path) {
  // "/srv/data/" is written "/srv/data", as node_exporter writes mount
  // points; a root ("/", "C:\\") keeps what makes it one.
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
         !(path.size() == 3 && path[1] == ':'))
    path.remove_suffix(1);
  return std::string(path);
}

std::string MetricsFileNameOf(std::string_view scan_path) {
  const std::string path = PathLabel(scan_path);
  uint32_t hash = 2166136261u;  // FNV-1a over the whole path
  for (unsigned char c : path) hash = (hash ^ c) * 16777619u;
  std::string readable;
  for (char c : path) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (keep) readable += c;
    else if (!readable.empty() && readable.back() != '_') readable += '_';
    if (readable.size() >= 60) break;
  }
  if (!readable.empty() && readable.back() != '_') readable += '_';
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", hash);
  return "tarvelo_" + readable + digits + ".prom";
}

std::string PrometheusMetrics(const TMonitoringFigures& f, bool success) {
  TMetricsWriter w(f);
  const auto d = [](int64_t v) { return static_cast<double>(v); };
  w.Family("tarvelo_scan_success", "1 when the run measured the folder and did all it was asked, else 0.");
  w.Series(success && f.Measured ? 1 : 0);
  w.Family("tarvelo_build_info", "Always 1; the version of the program that wrote the figures.");
  const std::string version = "\"" TARVELO_VERSION "\"";
  w.Series(1, "version", &version);
  const std::string drive = DriveLabels(f.Drive);
  if (f.DriveBytes >= 0) {
    w.Family("tarvelo_drive_size_bytes", "Size of the drive the scanned folder lies on.");
    w.Series(d(f.DriveBytes), drive.c_str());
  }
  if (f.DriveFree >= 0) {
    // Named as node_exporter names the same figure (node_filesystem_avail_bytes):
    // its free bytes count those reserved for root too.
    w.Family("tarvelo_drive_avail_bytes", "Bytes of the drive available to the user who scanned.");
    w.Series(d(f.DriveFree), drive.c_str());
    // The first name of that figure, kept for the dashboards and alerts that use it.
    w.Family("tarvelo_drive_free_bytes",
             "The same as tarvelo_drive_avail_bytes (the older name, kept; not node_exporter's free bytes).");
    w.Series(d(f.DriveFree), drive.c_str());
  }
  if (!f.Measured) return std::move(w.Out());
  w.Family("tarvelo_scan_size_bytes",
           "Bytes of the scanned folder as du --apparent-size counts them: its files (a file of several "
           "names once) and its folders.");
  w.Series(d(f.Bytes));
  w.Family("tarvelo_scan_size_on_disk_bytes",
           "Bytes the scanned folder takes on the drive, as du counts them: its files (a file of several "
           "names once) and its folders.");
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
  w.Family("tarvelo_folder_size_bytes",
           "Bytes of each top-level folder as du --apparent-size counts them (its files and folders); "
           "the path delimiter alone: the scanned folder's own files and space.");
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
    w.Series(f.Full.DaysLeft * kSecondsPerDay, drive.c_str());
  }
  return std::move(w.Out());
}

void WritePrometheusMetrics(const std::string& file_name, const TMonitoringFigures& figures, bool success) {
  WriteReportFile(file_name, "Prometheus", [&](TReportFile& file) {
    file.KeepBytes();  // UTF-8 with LF line ends, whatever the locale
    file.Buffer() = PrometheusMetrics(figures, success);
  });
}
