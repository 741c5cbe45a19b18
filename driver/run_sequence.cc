#include "driver/run_sequence.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/number_format.h"
#include "config/qv_windows.h"
#include "config/utility.h"
#include "driver/argument_check.h"
#include "driver/browse_run.h"
#include "driver/duplicates_run.h"
#include "driver/extra_features.h"
#include "driver/globals.h"
#include "driver/log_files.h"
#include "driver/plugin_mode.h"
#include "driver/progress_display.h"
#include "driver/report_driver.h"
#include "driver/retention_step.h"
#include "driver/run_failure.h"
#include "driver/scan_folder.h"
#include "driver/scan_rules.h"
#include "driver/server_choice.h"
#include "driver/step_timer.h"
#include "driver/switches.h"
#include "driver/walk_threads.h"
#include "history/spool.h"
#include "history/sqlite_connection.h"
#include "history/table_names.h"
#include "platform/command_arguments.h"
#include "platform/platform.h"
#include "scan/display_tables.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

namespace {

// The live progress of /p, installed for the run.
std::unique_ptr<TProgressDisplay> Progress;

void InstallProgress() {
  if (!SwitchPresent("/p") || SwitchPresent("/o")) return;
  Progress = std::make_unique<TProgressDisplay>(Settings->Optimisations.ProgressUpdate,
                                                platform::StandardErrorColumns());
  SetProgressReporter(Progress.get());
}

void StartUp() {
  SystemInfo = new TSystemGlobal();
  Settings = new TSettingsObject();
  Settings->CustomSettings.SettingsSaveLocation = false;
  Settings->CustomSettings.CopyPreferences = false;
  Settings->Database.PrivacyActive = false;
  Settings->LastScanMultiple = false;
  Settings->LoadCustomSettings();
  Settings->LoadLanguage();
  if (Settings->CurrentLanguage == 99) Settings->CurrentLanguage = 0;
  TLanguageHandler::InitLanguage(Settings->CurrentLanguage);
  TQvWindows::SetupFormatSettings();

  ScanResult = new TScanDetails();
  ExtensionTable = new TFileExtensionsObject();
  ExtensionTable->LoadDefaultFileExtensions();
  if (SwitchPresent("/dbstructured"))
    StructuredWriter = new TTarveloStructured();
  else
    ClassicWriter = new TTarveloQuorvane();
  ScanEngine = new TQuorvaneScan(SwitchPresent("/debug"));
  Top101Smallest = new std::vector<const TFileObject*>();
  Top101Largest = new std::vector<const TFileObject*>();
  NullFiles = new TEmptyFiles();
  SetupSortOrders();
  SetupDisplayTables();
  Settings->LoadBasic();
}

TDatabaseWriter& Writer() {
  if (StructuredWriter) return *StructuredWriter;
  return *ClassicWriter;
}

// /spool or Spool=1: a scan the data source cannot take is kept in the spool.
bool SpoolOn() { return SwitchPresent("/spool") || Settings->Database.Spool; }
// The data source could not be reached: this run's scan goes to the spool.
bool SpoolThisScan = false;
// Applied once the scan is stored.
TKeepRules KeepRules;

void ConnectOdbc() {
  Settings->Database.UseDatabase = true;
  Settings->Database.UseODBC = true;
  const std::string& connection = Settings->Database.ODBConnectionString;
  const std::string pg = PgConnectionOfRun();
  Writer().FNativePostgreSql = Settings->Database.NativePostgreSql;
  if (pg.empty() ? !Writer().InitODBC(connection) : !Writer().InitPostgreSql(pg)) {
    TUtility::WriteLnOut(pg.empty() ? "Error connecting to ODBC." : "Error connecting to PostgreSQL.");
    ReportError((pg.empty() ? "ODBC" : "PostgreSQL") + std::string(" connection failed: ") +
                Writer().ConnectError());
    if (!SpoolOn()) ExitProgram(kExitFailed);
    SpoolThisScan = true;
    return;
  }
  TUtility::WriteLnOut(pg.empty() ? "Connected to ODBC." : "Connected to PostgreSQL.");
  // Scans kept from earlier runs go first, oldest first. A spool that
  // cannot be read costs this run's own scan nothing.
  if (TExtraFeatures::SetAsideDamagedSpool()) {
    const std::string spool = SpoolDatabaseFile(SystemInfo->UsersPath);
    try {
      if (SpooledScans(spool) > 0) TExtraFeatures::FlushSpool(*Writer().QvODBC);
    } catch (const std::exception& e) {
      ReportError("cannot read the spool \"" + spool + "\": " + e.what());
    }
  }
  if (StructuredWriter) {
    StructuredWriter->FUseODBC = true;
    StructuredWriter->FODBCConnectionString = connection;
  } else {
    ClassicWriter->FUseODBC = true;
    ClassicWriter->FODBCConnectionString = connection;
  }
}

void ScanAndAnalyse(const TScanRules& rules) {
  ScanResult->InitNow();
  ScanResult->ScanMode = 0;
  ScanResult->ScanMD5 = PathKey(ScanResult->ScanPath);
  ResetScanStatistics();
  ScanResult->HardLinks = rules.HardLinks;
  ScanResult->OneFileSystem = rules.OneFileSystem;
  ScanResult->ExcludePatterns = rules.Excludes;
  TWalkRules walk;
  walk.OneFileSystem = rules.OneFileSystem;
  // Patterns see the folder as it was named, as du's do.
  walk.Excludes = TExcludePatterns(rules.Excludes, CommandLine.size() > 1 ? CommandLine[1] : "");
  ScanEngine->SetScanFolder(ScanResult->ScanPath);
  SystemInfo->UpdateDriveDetails(ScanResult->ScanPath);
  const TWalkThreads threads = WalkThreads(ScanResult->ScanPath);
  if (!threads.Problem.empty()) TUtility::WriteLnOut(threads.Problem);
  LogInfo("Walk: " + threads.Why);
  ScanEngine->SetThreads(threads.Count);
  walk.NetworkThreads = threads.NetworkCount;
  walk.Network = threads.Network;
  ScanEngine->SetWalkRules(walk);
  ScanEngine->SetDirect(rules.Direct);
  ScanEngine->SetAnalyseDuringWalk(!SwitchPresent("/noprocess"));
  // What the hash cache of /dupes is keyed by, kept as the walk meets it;
  // the cache is read meanwhile.
  ScanResult->FileStamps.WantedFrom = DuplicateStampsFrom();
  StartDuplicateCacheReading();
  {
    const TStepTimer timer("walk");
    ScanEngine->Scan();
  }

  if (SwitchPresent("/noprocess")) {
    // The summary's counts and sizes still hold the walk's figures.
    ScanEngine->CountTotals();
    ScanResult->TotalSize = ScanEngine->FileTotalSpace();
    ScanResult->TotalSizeOD = ScanEngine->FileOnDisk();
    ScanResult->FileCount = ScanEngine->FileCount();
    ScanResult->FolderCount = ScanEngine->FolderCount();
    ScanResult->SetUserNotSpecified();
    ScanResult->StampEnd();
    return;
  }
  TUtility::WriteLnOut("");
  TUtility::WriteLnOut(LanguageText(lt::kAnalysing));
  const TStepTimer timer("analysis");
  ScanEngine->Analyse();
  ScanResult->TotalSize = ScanEngine->FileTotalSpace();
  ScanResult->TotalSizeOD = ScanEngine->FileOnDisk();
  ScanResult->FileCount = ScanEngine->FileCount();
  ScanResult->FolderCount = ScanEngine->FolderCount();
  ScanEngine->AnalyseData(true);
  BuildTopLists(ScanEngine->Threads());
  ScanResult->StampEnd();
  TUtility::WriteLnOut("");
}

void NameTables();

// Keeps the scan in the spool: the tables the history database would get,
// with the catalogue row that carries the scan identifier to the server.
// `with_history_record`: the folder's history record goes with it (the
// data source took none).
void SpoolScan(bool with_history_record) {
  TDatabaseWriter& w = Writer();
  const std::string file = SpoolDatabaseFile(SystemInfo->UsersPath);
  w.CloseODBC();
  w.FUseODBC = false;
  w.FHistoryDatabase = file;
  // Named again for the spool: a name the data source had to shorten, or
  // a data table named after the scan's second, starts afresh there.
  NameTables();
  w.FCatalogue = true;
  w.FFleetSums = false;
  // The spool sends what it holds in full.
  w.FTotalsOnly = false;
  platform::CreateDirectories(file.substr(0, file.rfind(platform::kPathDelim)));
  TExtraFeatures::SetAsideDamagedSpool();
  TUtility::WriteLnOut("Writing to the spool... " + TUtility::TrimFileNameForOutput(file));
  if (StructuredWriter) {
    StructuredWriter->StoreScan();
  } else {
    ClassicWriter->StoreScan(with_history_record);
  }
  const std::string store = ServerStoreName(ServerChoiceOfRun());
  TUtility::WriteLnOut("The scan is kept in the spool; it goes to " + store +
                       " with the next run that reaches it, or with tarvelo /flush.");
  ReportError("the scan of \"" + ScanResult->ScanPath + "\" could not be stored in " + store +
              "; it is kept in the spool \"" + file + "\"");
}

// The scan's table names, for the store the writer goes to.
void NameTables() {
  Writer().FCatalogue = Settings->Database.Catalogue;
  Writer().FTotalsOnly = Settings->Database.TotalsOnly;
  Writer().FFolderTotals = [] { return &FolderTotalsOfRun(); };
  if (StructuredWriter) {
    StructuredWriter->FTableNameSystem = Settings->Database.TableNameSystem;
    StructuredWriter->FTableNameData = Settings->Database.TableNameData;
    return;
  }
  ClassicWriter->FTableNameFile =
      ClassicFileTableName(ScanResult->ScanPath, ScanResult->ScanDateInt,
                           TQvWindows::GetComputerNetName(), ClassicWriter->MaxTableNameLength());
  ClassicWriter->FTableNameFolder = ClassicFolderTableName(ClassicWriter->FTableNameFile);
}

void WriteDatabase() {
  TUtility::WriteLnOut("");
  if (SpoolThisScan) {
    SpoolScan(true);
    TUtility::WriteLnOut("");
    return;
  }
  // The writer goes to the data source only when /odbc connected it; a
  // "useodbc" in custom.ini alone leaves it on the local database, and the
  // line says where the rows really go.
  const bool odbc = StructuredWriter ? StructuredWriter->FUseODBC : ClassicWriter->FUseODBC;
  if (odbc)
    TUtility::WriteLnOut("Writing to ODBC database...");
  else
    TUtility::WriteLnOut("Writing to SQlite database... " +
                         TUtility::TrimFileNameForOutput(HistoryDatabaseFile(SystemInfo->UsersPath)));
  NameTables();
  const bool spool = odbc && SpoolOn();
  try {
    if (StructuredWriter)
      StructuredWriter->UpdateFolderHistory();
    else
      ClassicWriter->UpdateFolderHistory(SwitchPresent("/updatescanhistory"));
  } catch (const std::exception& e) {
    // Whatever step of the export failed, the scan waits in the spool.
    if (!spool) throw;
    ReportError(Writer().ServerExportName() + " export failed: " + std::string(ErrorTypeName(e)) + ": " + e.what());
    SpoolScan(true);
    TUtility::WriteLnOut("");
    return;
  }
  // The record of the folder's history goes with the spooled scan: the data
  // source that failed took none.
  if (spool && Writer().ExportFailed()) SpoolScan(true);
  if (!Writer().ExportFailed()) PruneAfterStore(KeepRules, Writer().FScanId, odbc);
  TUtility::WriteLnOut("");
}

void FreeGlobals() {
  SetProgressReporter(nullptr);
  Progress.reset();
  delete SystemInfo;
  SystemInfo = nullptr;
  delete Settings;
  Settings = nullptr;
  Top101Largest->clear();
  Top101Smallest->clear();
  delete ScanResult;
  ScanResult = nullptr;
  delete ExtensionTable;
  ExtensionTable = nullptr;
  delete ScanEngine;
  ScanEngine = nullptr;
  delete ClassicWriter;
  ClassicWriter = nullptr;
  delete StructuredWriter;
  StructuredWriter = nullptr;
}

void RunSteps() {
  const TStepTimer timer("run");
  StartUp();
  // Help, the version and the usage document come before anything acts:
  // "tarvelo /? /prune" explains /prune and removes nothing.
  ProcessHelp();
  RemoveOldLogs(Settings->LogKeepDays);
  TExtraFeatures::Process();
  RefuseRunThatCannotStart();
  RefuseBrowseWithoutTerminal();
  Settings->ProcessParameters();
  ReadPluginThresholds();
  KeepRules = KeepRulesOfRun();
  WatchRunForMetrics();
  if (BrowseStoredScanAsked()) {
    // Nothing is scanned or stored: the history is read as it is.
    ScanResult->ScanPath = ScanFolderOf(CommandLine.size() > 1 ? CommandLine[1] : "");
    BrowseStoredScanOfRun();
    FreeGlobals();
    return;
  }
  if (ServerStoreRequested())
    ConnectOdbc();
  else if (SwitchPresent("/spool"))
    ReportWarning("/spool is ignored without /odbc or /pg: only a scan for a central store is spooled");
  InstallProgress();
  TScanRules rules = ScanRulesOfRun();
  for (const std::string& problem : rules.Problems) ReportError(problem, kExitInstallation);
  if (!rules.Problems.empty()) ExitProgram(kExitInstallation);
  SystemInfo->CreateDataFolders();

  // An explicit empty first argument names no folder: it is reported as
  // not found instead of being taken for the current folder. A folder inside
  // a volume that is not mounted (/direct:VOLUME) is looked for in the
  // volume.
  bool in_volume_only = false;
  ScanResult->ScanPath = ScanFolderOfRun(rules.Direct, CommandLine.size() > 1 ? CommandLine[1] : "", in_volume_only);
  if (CommandLine.size() < 2 || CommandLine[1].empty() ||
      (!in_volume_only && !platform::DirectoryExists(ScanResult->ScanPath))) {
    // An empty argument is quoted as given, not as the "/" it was extended to.
    const std::string shown = CommandLine.size() > 1 && !CommandLine[1].empty() ? ScanResult->ScanPath : "";
    TUtility::WriteLnOut(LanguageText(lt::kFolderNotFound) + ": \"" + shown + "\".");
    ReportError(ScanFolderProblem(shown));
    ExitProgram(kExitFailed);
  }
  ScanAndAnalyse(rules);
  NoteScanMeasured();
  if (Settings->Database.UseDatabase) {
    try {
      const TStepTimer timer("database");
      WriteDatabase();
    } catch (const std::exception& e) {
      // The run still ends here (the guard below reports the error), but the
      // growth report is written from what history can be read, with the
      // failure named in it.
      const std::string failure = "the database step failed: " + std::string(ErrorTypeName(e)) + ": " + e.what();
      GenerateGrowthReportsOnly(failure);
      // A check still answers from what it measured: a threshold crossed
      // wins over a history that cannot be written (a full drive).
      AnswerPluginCheck(failure);
      throw;
    }
  }
  GenerateReports();
  FinishMetricsOfRun();
  AnswerPluginCheck();
  FreeGlobals();
}

// A run's own log file: a second run started in the same second gets the
// same name with "_2" (then "_3", ...) before ".log", never a shared file.
bool OpenNewLog(const std::string& file_name) {
  const size_t slash = file_name.rfind(platform::kPathDelim);
  if (slash != std::string::npos) platform::CreateDirectories(file_name.substr(0, slash));
  const std::string stem = file_name.substr(0, file_name.size() - 4);  // without ".log"
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? file_name : stem + "_" + std::to_string(n) + ".log";
    switch (platform::CreateNewFile(name)) {
      case platform::NewFileResult::Created: return AttachLog(platform::OpenFile(name, "a"), name);
      case platform::NewFileResult::Exists: continue;
      case platform::NewFileResult::Failed: return false;
    }
  }
  return false;
}

// The log goes beside the program; a system-wide install cannot write
// there, so the user's state folder takes it instead.
bool OpenRunLog() {
  const std::string primary = TUtility::LogFileName();
  // A program installed system-wide (its data under share/) never writes
  // beside itself: its logs go to the user's state folder.
  const bool self_contained = platform::InstallationFolder() == platform::ProgramFolder();
  if (self_contained && OpenNewLog(primary)) return true;
  const std::string state = platform::UserStateFolder();
  if (state.empty()) return false;
  const size_t slash = primary.rfind(platform::kPathDelim);
  const std::string base = slash == std::string::npos ? primary : primary.substr(slash + 1);
  const std::string d = platform::PathDelimStr();
  return OpenNewLog(state + d + "tarvelo" + d + "logs" + d + base);
}

}  // namespace

int RunTarvelo(int argc, char** argv) {
  platform::PrepareProcess();
  SetErrorOutput([](const std::string& line) {
    if (Progress) Progress->ClearLine();
    platform::WriteStandardError(line);
  });
  CommandLine = platform::ProgramArguments(argc, argv);
  InstallPluginMode();
  // A check answers without a log: the log then goes nowhere, and standard
  // output stays the plugin's.
  if (!RunWritesNoLog() && !OpenRunLog() && !PluginMode()) {
    platform::WriteStandardOutput("Serious error initialising logging system. Is \\logs\\ folder read/write?\n");
    ReportError("cannot create the log file \"" + TUtility::LogFileName() + "\" or one in the state folder",
                kExitNotStarted);
    return ProcessExitCode();
  }
  LogInfo(std::string("Tarvelo ") + platform::kBuildWordSize + " is alive!");
  try {
    RunSteps();
  } catch (const std::exception& e) {
    const int64_t read = ScanResult ? static_cast<int64_t>(ScanResult->Files.size()) : 0;
    // What the walk holds is of no use now; freeing it leaves room to report.
    if (IsOutOfMemory(e) && ScanResult) ScanResult->Files.clear();
    PluginRunStopped(std::string(ErrorTypeName(e)) + ": " + e.what());
    ReportRunEnded(e, read);
  }
  FlushGroupedErrors();
  const int status = ProcessExitCode();  // in plugin mode this writes the plugin's line
  std::fflush(stdout);
  CloseLog();
  return status;
}
