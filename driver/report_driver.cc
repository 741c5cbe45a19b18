#include "driver/report_driver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>

#include "config/qv_windows.h"
#include "config/utility.h"
#include "driver/browse_run.h"
#include "driver/duplicates_run.h"
#include "driver/globals.h"
#include "driver/param_object.h"
#include "driver/scan_folder.h"
#include "driver/server_choice.h"
#include "driver/step_timer.h"
#include "driver/switches.h"
#include "history/sqlite_connection.h"
#include "platform/platform.h"
#include "reports/console_summary.h"
#include "reports/csv_report.h"
#include "reports/growth/growth_report.h"
#include "reports/html_report.h"
#include "reports/monitoring/prometheus_metrics.h"
#include "reports/ncdu_export.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "reports/text_report.h"
#include "reports/top_files.h"
#include "reports/top_folders.h"
#include "reports/treemap/treemap_page.h"
#include "reports/xml_file_list.h"
#include "reports/xml_report.h"
#include "scan/deep_changes.h"
#include "scan/display_tables.h"
#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"
#include "util/colour.h"
#include "util/exit_status.h"
#include "util/text.h"

namespace {
constexpr const char* kAllCategories = "1111111111111111111";
}  // namespace

std::string LayoutFromOptions(const std::string& options) {
  if (options.size() >= 10) return options;
  return options + std::string(10 - options.size(), '1');
}

void FillCSVOptions(const std::string& o, TCSVReportOptions& r) {
  r.Filename.clear();
  r.CSVSeparator = 0;
  r.CSVData = OptionDigit(o, 1, 1);
  r.CSVTitles = OptionFlag(o, 2, true);
  r.CSVUnits = OptionDigit(o, 3, 0);
  r.Category = -1;
}

void FillTextOptions(const std::string& o, TTextReportOptions& r) {
  r.Filename.clear();
  r.Layout = LayoutFromOptions(o);
  r.CategoryList = kAllCategories;
}

void FillHTMLOptions(const std::string& o, THTMLReportOptions& r) {
  r.Filename.clear();
  r.HTMLUnits = OptionDigit(o, 12, 0);
  r.LayoutSize = OptionDigit(o, 11, 2);
  r.CategoryList = kAllCategories;
  r.Layout = LayoutFromOptions(o);
}

void FillXMLOptions(const std::string& o, TXMLReportOptions& r) {
  r.Filename.clear();
  r.Layout = LayoutFromOptions(o);
}

TGrowthRequest GrowthRequestOfRun() {
  TGrowthRequest r;
  r.Scan = ScanResult;
  r.CategoryNames.assign(CategoryNames.begin(), CategoryNames.end());
  r.UsersPath = SystemInfo->UsersPath;
  r.Computer = TQvWindows::GetComputerNetName();
  r.Structured = SwitchPresent("/dbstructured");
  r.SystemTable = Settings->Database.TableNameSystem;
  r.UseServer = ServerStoreRequested();
  r.Server = ServerChoiceOfRun();
  r.HistoryDatabase = HistoryDatabaseFile(SystemInfo->UsersPath);
  r.FreeBytes = SystemInfo->DriveSpaceFree;
  r.DriveBytes = SystemInfo->DriveSpaceMax;
  platform::VolumeInfo volume;
  if (platform::QueryVolume(ScanResult->ScanPath, volume)) r.Drive = volume.Root;
  // Windows paths, and FAT file systems anywhere, ignore letter case.
  r.IgnoreCase = platform::kPathDelim == '\\' || volume.FileSystemName == "VFAT" ||
                 volume.FileSystemName == "MSDOS" || volume.FileSystemName == "EXFAT";
  r.KeepsHistory = Settings->Database.UseDatabase;
  return r;
}

namespace {
std::optional<TGrowthData> RunGrowth;
bool RunGrowthCompared = false;
long long HistoryFailures = 0;
// Why the store cannot be read this run (the database step failed).
std::string RunStoreProblem;
// The scan before, being read while the reports before the growth report
// are written; null when none is.
TGrowthAhead* RunGrowthAhead = nullptr;
}  // namespace

long long HistoryFailuresOfRun() { return HistoryFailures; }

namespace {
bool ScanMeasured = false;
// The metrics files written, and whether they said the run succeeded.
std::vector<std::pair<std::string, bool>> MetricsWritten;

// Failures outside the history (which makes its own figures unknown).
bool RunFailedSoFar() { return FailuresNoted() > HistoryFailures; }

// The file of a /prom switch: the name given, or one fixed name per scanned
// folder in the reports folder, replaced by each run (a dated name per run
// would leave the collector two files of the same series).
std::string MetricsFileOf(const TParamObject& p) {
  const std::string name = TUtility::ProcessFilename(p.ParamValue);
  if (!p.DefaultName) return name;
  const size_t slash = name.rfind(platform::kPathDelim);
  return name.substr(0, slash == std::string::npos ? 0 : slash + 1) +
         MetricsFileNameOf(ScanFolderOf(CommandLine.size() > 1 ? CommandLine[1] : ""));
}

void WriteMetricsFile(const std::string& name, bool success) {
  TMonitoringFigures figures;
  if (ScanMeasured) {
    figures = MonitoringFiguresOfRun(success);
  } else {
    figures.Measured = false;
    figures.Path = ScanFolderOf(CommandLine.size() > 1 ? CommandLine[1] : "");
    figures.Computer = TQvWindows::GetComputerNetName();
  }
  WritePrometheusMetrics(name, figures, success);
  std::erase_if(MetricsWritten, [&](const auto& w) { return w.first == name; });
  MetricsWritten.emplace_back(name, success);
}

// On the way out of a run that failed: every metrics file says so, with the
// figures there are, so an alert on tarvelo_scan_success fires instead of
// the last good file standing.
void RewriteMetricsOfFailedRun() {
  std::set<std::string> done;
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const TParamObject p = ParseParameter(CommandLine[i]);
    if (p.ParamType != kParamProm) continue;
    const std::string name = MetricsFileOf(p);
    if (!done.insert(name).second) continue;
    const auto written = std::find_if(MetricsWritten.begin(), MetricsWritten.end(),
                                      [&](const auto& w) { return w.first == name; });
    if (written != MetricsWritten.end() && !written->second) continue;
    try {
      WriteMetricsFile(name, false);
    } catch (const std::exception& e) {
      ReportError("cannot write \"" + PrintableText(name) + "\": " + e.what());
    }
  }
}
}  // namespace

void NoteScanMeasured() { ScanMeasured = true; }

void WatchRunForMetrics() {
  SetRunEndAction(RewriteMetricsOfFailedRun);
}

void FinishMetricsOfRun() {
  SetRunEndAction(nullptr);
  if (RunFailedSoFar()) RewriteMetricsOfFailedRun();
}

const TGrowthData& GrowthOfRun(bool compare) {
  if (!RunGrowth || (compare && !RunGrowthCompared)) {
    TGrowthRequest request = GrowthRequestOfRun();
    request.CompareWithPrevious = compare;
    // Without the comparison the figures are the metrics' and the check's.
    request.RecentSeries = !compare;
    request.StoreProblem = RunStoreProblem;
    if (compare) request.FolderTotals = &FolderTotalsOfRun();
    const long long failures = FailuresNoted();
    RunGrowth = LoadGrowth(request, compare ? RunGrowthAhead : nullptr);
    HistoryFailures += FailuresNoted() - failures;
    RunGrowthCompared = compare;
  }
  return *RunGrowth;
}

namespace {
std::optional<TFolderTotals> RunFolderTotals;
}  // namespace

const TFolderTotals& FolderTotalsOfRun() {
  if (!RunFolderTotals) RunFolderTotals.emplace(*ScanResult);
  return *RunFolderTotals;
}

TMonitoringFigures MonitoringFiguresOfRun(bool gather) {
  TDriveNames drive;
  platform::VolumeInfo volume;
  if (platform::QueryVolume(ScanResult->ScanPath, volume)) {
    drive.MountPoint = volume.Root;
    // As the mount table and node_exporter write it: no trailing separator.
    if (drive.MountPoint.size() > 1 && drive.MountPoint.back() == platform::kPathDelim)
      drive.MountPoint.pop_back();
    drive.Device = volume.Device;
    drive.FsType = volume.FileSystemType;
  }
  // A custom category is shown when a list defines it.
  std::array<bool, kCategoryCount> defined{};
  for (const TFileExtension& e : ExtensionTable->CategoryExtensions)
    if (e.Category >= 0 && e.Category < kCategoryCount) defined[e.Category] = true;
  TMonitoringFigures figures =
      MonitoringFiguresOf(*ScanResult, SystemInfo->DriveSpaceMax, SystemInfo->DriveSpaceFree, drive,
                          TQvWindows::GetComputerNetName(), defined,
                          static_cast<size_t>(Settings->Report.MetricsTop),
                          gather || RunGrowth ? &GrowthOfRun(false) : nullptr,
                          gather ? &FolderTotalsOfRun() : nullptr);
  if (const TDuplicateFigures* duplicates = gather ? DuplicatesAskedThisRun() : nullptr)
    figures.DuplicateWasted = duplicates->WastedBytes;
  return figures;
}

TTreemapRequest TreemapRequestOfRun(const TFolderTotals& totals) {
  TTreemapRequest r;
  r.Scan = ScanResult;
  r.Totals = &totals;
  for (int c = 0; c < kCategoryCount; ++c) {
    r.CategoryNames[c] = CategoryNames[c];
    r.CategoryColours[c] = StoredColourToRgb(SystemInfo->FileCategoryColors[c]);
  }
  // Libraries and programs the lists do not know take the colours of the
  // ones they do.
  r.LibraryCategory = ExtensionTable->GetExtensionCategoryIDFromName("lib.so");
  r.ProgramCategory = ExtensionTable->GetExtensionCategoryIDFromName("program.exe");
  return r;
}

// What each folder and file held in the scan before, from the history the
// growth report reads (kept by /sqlite or /odbc); none without one. A history
// that cannot be read gives a page without the growth colouring, and a warning.
std::unique_ptr<TPreviousSizes> PreviousSizesOfRun(const TFolderTotals& totals) {
  const TGrowthRequest request = GrowthRequestOfRun();
  auto previous = std::make_unique<TPreviousSizes>(*ScanResult, totals, request.IgnoreCase);
  // The browser lists what is gone as well.
  if (!BrowseArgumentOfRun().empty()) previous->KeepGone();
  try {
    previous->Date = ReadScanBefore(request, [&](const TTallyEntry& e) { previous->Add(e); });
  } catch (const std::exception& e) {
    ReportWarning(std::string("treemap: cannot read the scan before: ") + e.what());
    return nullptr;
  }
  if (previous->Date.empty()) return nullptr;
  previous->Finish();
  return previous;
}

namespace {
// The last line of the reports: every file the run wrote, so a script or a
// user finds them without reading the lines above.
void WriteWrittenReportsLine() {
  if (WrittenReports().empty()) return;
  std::string line = "Reports written:";
  for (const std::string& name : WrittenReports()) line += " \"" + TUtility::TrimFileNameForOutput(name) + "\"";
  TUtility::WriteLnOut(line);
  WrittenReports().clear();
}

void GenerateReports(bool growth_only) {
  bool report_produced = false;
  std::string open_name;
  TCSVReportOptions csv;
  TTextReportOptions text;
  THTMLReportOptions html;
  TXMLReportOptions xml;
  std::set<std::string> written;  // report names of this run
  // Summed once, for the reports of the run that rank or draw folders.
  std::optional<std::unique_ptr<TPreviousSizes>> previous;
  bool browse = false;  // /browse: once every report is written
  auto totals = []() -> const TFolderTotals& { return FolderTotalsOfRun(); };
  // A growth report reads the scan before from the start, beside the
  // reports written first; it is done (or waited for) before this returns.
  std::optional<TGrowthAhead> growth_ahead;
  struct TAheadGuard {
    ~TAheadGuard() { RunGrowthAhead = nullptr; }
  } ahead_guard;
  if (!growth_only && RunStoreProblem.empty() && !RunGrowth &&
      std::any_of(CommandLine.begin() + std::min<size_t>(2, CommandLine.size()), CommandLine.end(),
                  [](const std::string& a) { return ParseParameter(a).ParamType == kParamGrowth; })) {
    TGrowthRequest request = GrowthRequestOfRun();
    request.CompareWithPrevious = true;
    RunGrowthAhead = &growth_ahead.emplace(request);
  }

  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const std::string& argument = CommandLine[i];
    TParamObject p = ParseParameter(argument);
    if (growth_only && p.ParamType != kParamGrowth) continue;
    std::string name;
    platform::NameClaim claim;  // held while the report is written
    if (IsReportFileCode(p.ParamType) || (IsListReportCode(p.ParamType) && !p.ParamValue.empty())) {
      name = p.ParamType == kParamProm ? MetricsFileOf(p) : TUtility::ProcessFilename(p.ParamValue);
      // A default name never replaces a report, this run's (/xml and /xfl
      // share a template) or another's; a name the user gave is used as given.
      if (p.DefaultName && p.ParamType != kParamProm) name = ClaimDefaultReportName(name, written, claim);
      written.insert(name);
    }
    // The time of each report in the log; switches that write nothing get none.
    std::optional<TStepTimer> timer;
    if (IsReportFileCode(p.ParamType) || p.ParamType == kParamSummary || IsListReportCode(p.ParamType))
      timer.emplace(argument);
    switch (p.ParamType) {
      case kParamUnknown:
        TUtility::WriteLnOut("GenerateReports Unknown parameter: " + argument);
        break;
      case kParamCSV:
        FillCSVOptions(p.Options, csv);
        WriteCSVReport(name, csv);
        break;
      case kParamText:
        FillTextOptions(p.Options, text);
        WriteTextReport(name, text);
        break;
      case kParamHTML:
        FillHTMLOptions(p.Options, html);
        WriteHTMLReport(name, html);
        break;
      case kParamXML:
        FillXMLOptions(p.Options, xml);
        WriteXMLReport(name, xml);
        break;
      case kParamXFL:
        WriteXMLFileList(name);
        break;
      case kParamSummary:
        WriteConsoleSummary();
        break;
      case kParamNcdu:
        WriteNcduExport(name);
        break;
      case kParamGrowth: {
        // Read once: several growth reports of a run show the same history.
        GrowthOfRun(true);
        if (RunGrowth->HasPrevious && !RunGrowth->HasDeep && !growth_only) {
          // The folders at any depth come from the scan before, read as the
          // treemap reads it.
          if (!previous) previous = PreviousSizesOfRun(totals());
          if (*previous) {
            RunGrowth->Deep = DeepestChanges(*ScanResult, totals(), **previous, kGrowthRows);
            RunGrowth->HasDeep = true;
          }
        }
        WriteGrowthReport(name, *RunGrowth);
        for (const std::string& line : DeepChangeLines(*RunGrowth, kTopFoldersDefault)) TUtility::WriteLnOut(line);
        break;
      }
      case kParamProm:
        WriteMetricsFile(name, !RunFailedSoFar());
        break;
      case kParamTop:
        if (const auto count = SwitchCount(argument, "/top", kTopFoldersDefault))
          WriteTopFolders(name, *count, totals());
        else
          ReportError("\"" + PrintableText(argument) + "\": give /top, or /top:N with N a whole number from 1");
        break;
      case kParamDupes:
        WriteDuplicates(argument, name);
        break;
      case kParamTopFiles:
        if (const auto count = SwitchCount(argument, "/topfiles", kTopFilesDefault))
          WriteTopFiles(name, *count, totals());
        break;
      case kParamTreemap: {
        // The scan before is read once, for every page of the run.
        if (!previous) previous = PreviousSizesOfRun(totals());
        TTreemapRequest request = TreemapRequestOfRun(totals());
        request.Previous = previous->get();
        request.Duplicates = DuplicatesAskedThisRun();
        WriteTreemapPage(name, request);
        break;
      }
      case kParamBrowse:
        browse = true;
        break;
      case kParamOpen:
        // An absolute name, so the opener never takes a name beginning
        // with "-" for one of its options.
        if (open_name.empty()) break;
        if (!platform::HasDesktopSession()) {
          // Nothing could show it: say so rather than leave the user waiting.
          const std::string shown = TUtility::TrimFileNameForOutput(open_name);
          TUtility::WriteLnOut("Cannot open \"" + shown + "\": no desktop session to show it in.");
          ReportWarning("/open: cannot open \"" + shown + "\": no desktop session to show it in");
          break;
        }
        TQvWindows::ExecuteFile(open_name.front() == platform::kPathDelim ? open_name
                                                                           : platform::ExpandFullPath(open_name));
        break;
      default:
        break;
    }
    if (IsReportFileCode(p.ParamType) || (IsListReportCode(p.ParamType) && !name.empty())) {
      report_produced = true;
      open_name = name;
    } else {
      if (p.ParamType == kParamSummary || IsListReportCode(p.ParamType) || p.ParamType == kParamBrowse)
        report_produced = true;
      open_name.clear();
    }
  }
  if (!report_produced && !growth_only && Settings->General.ShowStatusOutput) WriteConsoleSummary();
  WriteWrittenReportsLine();
  if (browse) {
    if (!previous) previous = PreviousSizesOfRun(totals());
    BrowseScanOfRun(totals(), previous->get());
  }
}
}  // namespace

void GenerateReports() { GenerateReports(false); }

void GenerateGrowthReportsOnly(const std::string& store_problem) {
  RunStoreProblem = store_problem;
  RunGrowth.reset();
  GenerateReports(true);
}
