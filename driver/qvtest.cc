/*
 * Runs the parameter test. Test first resolves the scan folder into the shared ScanResult and
 * applies the table-name switches to Settings, because later sections read both. It then runs each
 * section in a fixed order. Each section prints its own lines through WritePlainLine and returns
 * whether it found errors, except TestSQLite, which cannot fail the test. The report and switch
 * sections walk the command line from index 2, since index 1 is the folder. TestODBC connects
 * through whichever database writer exists, checks the store's rights on that connection and
 * closes it.
 */
#include "driver/qvtest.h"

#include <string>
#include <vector>

#include "config/utility.h"
#include "driver/argument_check.h"
#include "driver/globals.h"
#include "driver/help.h"
#include "driver/param_object.h"
#include "driver/scan_folder.h"
#include "driver/scan_rules.h"
#include "driver/server_choice.h"
#include "driver/report_driver.h"
#include "driver/switch_table.h"
#include "driver/switches.h"
#include "driver/walk_threads.h"
#include "history/sqlite_connection.h"
#include "history/store_rights.h"
#include "history/structured_writer.h"
#include "platform/platform.h"
#include "reports/monitoring/plugin_check.h"
#include "util/text.h"

namespace {

// Detail lines use six spaces so they sit under the four-space section headings.
const std::string kIndent = "      ";

// A store's message, which may run over several lines, on one.
std::string OneLine(const std::string& text) {
  std::string line;
  // Newlines, carriage returns and tabs become spaces, and runs of spaces collapse to one. For
  // example, "a\n\tb " becomes "a b " here, and the loop below trims it to "a b".
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Control characters are made printable only after collapsing, so only the whitespace handled
  // above is turned into spaces.
  return PrintableText(line);
}

// A missing argument gives an empty string rather than failing, so a command line with no folder
// reaches TestFolder as "".
std::string Argument(size_t i) { return i < CommandLine.size() ? CommandLine[i] : ""; }

// The default data table name is built from ScanResult's ScanPath and ScanDateInt, so this relies
// on Test having filled ScanResult first.
void WriteTableNameLines() {
  const TDatabaseOptions& db = Settings->Database;
  if (!db.TableNameSystem.empty()) {
    WritePlainLine(kIndent + "System Table Name: " + db.TableNameSystem);
  } else {
    WritePlainLine(kIndent + "System Table Name not set, using default");
    WritePlainLine(kIndent + "System Table Name: " + TTarveloStructured::kDefaultSystemTable);
  }
  if (!db.TableNameData.empty()) {
    WritePlainLine(kIndent + "Data Table Name: " + db.TableNameData);
  } else {
    WritePlainLine(kIndent + "Data Table Name not set, using default");
    WritePlainLine(kIndent + "Data Table Name: " +
                   TTarveloStructured::DefaultDataTable(ScanResult->ScanPath, ScanResult->ScanDateInt));
  }
}

}  // namespace

bool TQvTest::Test() {
  // The table names a run would use: the run applies the switches only
  // after the extra commands.
  Settings->ApplyTableNameSwitches();
  {
    // The braces keep the rules and the unmounted flag local; only ScanPath is kept, for
    // TestFolder, WalkThreads and the default table name.
    TScanRules rules = ScanRulesOfRun();
    bool unmounted = false;
    ScanResult->ScanPath = ScanFolderOfRun(rules.Direct, Argument(1), unmounted);
  }
  // This runs after ScanPath is set, so the run's time belongs to the resolved folder.
  ScanResult->InitNow();

  WritePlainLine("");
  WritePlainLine("    Testing parameters...");
  WritePlainLine("");
  // Each later section is called through its own if rather than `errors || ...`, so every section
  // runs and prints even after an earlier one failed.
  bool errors = TestFolder();
  if (TestConfiguration()) errors = true;
  if (TestOptions()) errors = true;
  if (TestReports()) errors = true;
  if (TestDatabase()) errors = true;
  if (TestCheck()) errors = true;
  if (TestUnknown()) errors = true;
  if (errors) WritePlainLine("    Errors found :(");
  WritePlainLine("");
  return errors;
}

bool TQvTest::TestFolder() {
  const std::string folder = Argument(1);
  TScanRules rules = ScanRulesOfRun();
  bool unmounted = false;
  // The folder is resolved again only to learn the unmounted flag; the path itself is discarded in
  // favour of ScanResult->ScanPath.
  ScanFolderOfRun(rules.Direct, folder, unmounted);
  // A folder inside an unmounted volume is reported but is not counted as an error.
  if (unmounted) {
    // Only the volume itself says whether the folder is there.
    WritePlainLine(kIndent + "Folder inside the volume " + PrintableText(rules.Direct.Volume) + " (" + folder + ")");
    WritePlainLine("");
    return false;
  }
  // An empty folder argument counts as not found, whatever ScanPath resolved to.
  bool exists = !folder.empty() && platform::DirectoryExists(ScanResult->ScanPath);
  if (exists)
    WritePlainLine(kIndent + "Folder Exists (" + folder + ")");
  else
    WritePlainLine(kIndent + "ERROR Folder not found (" + folder + ")");
  WritePlainLine("");
  return !exists;
}

// What a run would refuse to start on: listed here, and the test goes on.
bool TQvTest::TestConfiguration() {
  for (const std::string& problem : Settings->Problems) WritePlainLine(kIndent + "ERROR " + problem);
  // The blank line is printed only when there were problems, so a clean configuration leaves no
  // gap.
  if (!Settings->Problems.empty()) WritePlainLine("");
  return !Settings->Problems.empty();
}

bool TQvTest::TestOptions() {
  // These switches are only described here; they never make the test fail.
  WritePlainLine(SwitchPresent("/NOUSER") ? kIndent + "Will not gather user name information (optimisation)."
                                          : kIndent + "Will gather user name information.");
  WritePlainLine(SwitchPresent("/NOTEMP") ? kIndent + "Will not process temporary file stats (optimisation)."
                                          : kIndent + "Will process temporary file stats.");
  const TWalkThreads threads = WalkThreads(ScanResult->ScanPath);
  // A thread-count problem is printed but does not count as an error; only the scan rules'
  // problems do.
  if (!threads.Problem.empty()) WritePlainLine(kIndent + threads.Problem);
  // With a Count of 1 this prints "1 thread."; with a Count of 4 it prints "4 threads.".
  WritePlainLine(kIndent + "Will walk the folder tree with " + std::to_string(threads.Count) +
                 (threads.Count == 1 ? " thread." : " threads."));
  WritePlainLine(kIndent + "  " + threads.Why);
  TScanRules rules = ScanRulesOfRun();
  bool unmounted = false;
  const std::string folder = ScanFolderOfRun(rules.Direct, Argument(1), unmounted);
  for (const std::string& line : DescribeScanRules(rules, folder)) WritePlainLine(kIndent + line);
  WritePlainLine("");
  // Returns true only when the scan rules have problems.
  return !rules.Problems.empty();
}

namespace {
// The folder a report file goes to must be there and take a new file.
bool TestReportFolder(const std::string& file_name, bool default_name) {
  std::string folder;
  // ReportFolderCause fills `folder` through its out parameter; an empty problem means the folder
  // can take the file.
  const std::string problem = ReportFolderCause(file_name, default_name, folder);
  if (problem.empty()) return false;
  WritePlainLine(kIndent + "         ERROR Report folder cannot be written (" + problem + "): " + folder);
  return true;
}
}  // namespace

bool TQvTest::TestReports() {
  bool errors = false;
  WritePlainLine("    Reports");
  WritePlainLine("");
  bool any = false;
  // Any argument that is not a report switch falls to `default: continue`, so it neither prints
  // nor sets `any`.
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    TParamObject p = ParseParameter(CommandLine[i]);
    std::string line;
    switch (p.ParamType) {
      case kParamCSV: line = "CSV  : "; break;
      case kParamText: line = "Text : "; break;
      case kParamHTML: line = "HTML : "; break;
      case kParamXML: line = "XML  : "; break;
      case kParamXFL: line = "XML  : (file list) "; break;
      case kParamSummary: line = "Summary"; break;
      case kParamNcdu: line = "ncdu : "; break;
      case kParamGrowth: line = "Growth : "; break;
      case kParamProm: line = "Prometheus : "; break;
      case kParamTreemap: line = "Treemap : "; break;
      case kParamTop: line = "Biggest folders : "; break;
      case kParamTopFiles: line = "Biggest files : "; break;
      case kParamDupes: line = "Duplicates : "; break;
      default: continue;
    }
    // The summary never goes to a file, and a list report with no value goes to the console. For
    // example, "/top" prints "Biggest folders : the console", while "/top:x.txt" prints the
    // processed file name.
    const bool to_file = p.ParamType != kParamSummary && !(IsListReportCode(p.ParamType) && p.ParamValue.empty());
    const std::string name = to_file ? TUtility::ProcessFilename(p.ParamValue) : "";
    if (to_file) line += name;
    else if (p.ParamType != kParamSummary) line += "the console";
    WritePlainLine(kIndent + line);
    // Only reports that write a file have their folder checked.
    if (to_file && TestReportFolder(name, p.DefaultName)) errors = true;
    if (p.ParamType == kParamGrowth)
      for (const std::string& source : DescribeGrowthSources(GrowthRequestOfRun()))
        WritePlainLine(kIndent + "         " + source);
    any = true;
  }
  if (!any) WritePlainLine(kIndent + "No report parameters found.");
  WritePlainLine("");
  return errors;
}

bool TQvTest::TestDatabase() {
  WritePlainLine("    Database");
  WritePlainLine("");
  bool errors = false;
  bool odbc = ServerStoreRequested();
  bool sqlite = SwitchPresent("/sqlite");
  // Only a failed ODBC or PostgreSQL check counts as an error; the SQLite and scan-history lines
  // are informational.
  if (odbc && TestODBC()) errors = true;
  if (sqlite) TestSQLite();
  if (!odbc && !sqlite) WritePlainLine(kIndent + "No database update options set.");
  if (SwitchPresent("/updatescanhistory")) {
    const std::string file = SystemInfo->UsersPath + "scanhistory.dat";
    WritePlainLine(kIndent + "Will update scan history file \"" + file + "\".");
    WritePlainLine(std::string(36, ' ') +
                   (platform::FileExists(file) ? "File exists" : "File not found, will be created"));
  } else {
    WritePlainLine(kIndent + "Will not update scan history file.");
  }
  WritePlainLine("");
  return errors;
}

bool TQvTest::TestODBC() {
  const std::string& connection = Settings->Database.ODBConnectionString;
  const std::string pg = PgConnectionOfRun();
  // The structured writer is used when it exists, otherwise the classic one.
  TDatabaseWriter& writer = StructuredWriter ? static_cast<TDatabaseWriter&>(*StructuredWriter)
                                             : static_cast<TDatabaseWriter&>(*ClassicWriter);
  writer.FNativePostgreSql = Settings->Database.NativePostgreSql;
  if (StructuredWriter) WritePlainLine(kIndent + "Using alternative database structure");
  // A non-empty PostgreSQL connection connects natively; otherwise the ODBC connection string is
  // used.
  const bool connected = pg.empty() ? writer.InitODBC(connection) : writer.InitPostgreSql(pg);
  bool refused = false;
  if (connected) {
    WritePlainLine(kIndent + (pg.empty() ? "ODBC connection okay." : "PostgreSQL connection okay."));
    if (writer.NativePostgreSql())
      WritePlainLine(kIndent + "PostgreSQL is reached through libpq: rows go in with COPY.");
    if (StructuredWriter) WriteTableNameLines();
    // Rights are checked while the connection is still open, and the connection is closed straight
    // after.
    refused = TestStoreRights(*writer.QvODBC);
    writer.CloseODBC();
  }
  if (!connected) {
    WritePlainLine(kIndent + "Error connecting via ODBC.");
    WritePlainLine(kIndent + "  " + (StructuredWriter ? StructuredWriter->ConnectError()
                                                      : ClassicWriter->ConnectError()));
  }
  // The test fails on a failed connection or on any refused right.
  return !connected || refused;
}

// A connection a scan could not store through is no better than none.
bool TQvTest::TestStoreRights(TServerConnection& db) {
  TStoreUse use;
  // TStoreUse mirrors the run's choices, so only the rights this run would need are checked.
  use.Structured = StructuredWriter != nullptr;
  use.TotalsOnly = SwitchPresent("/odbc:totals");
  use.Catalogue = Settings->Database.Catalogue;
  // The system table falls back to the structured default, but the data table is passed as set,
  // even when it is empty.
  use.SystemTable = Settings->Database.TableNameSystem.empty() ? TTarveloStructured::kDefaultSystemTable
                                                               : Settings->Database.TableNameSystem;
  use.DataTable = Settings->Database.TableNameData;
  std::vector<TMissingRight> missing;
  try {
    missing = MissingStoreRights(db, use);
  } catch (const std::exception& e) {
    WritePlainLine(kIndent + "ERROR cannot list the tables of the store: " + OneLine(e.what()));
    return true;
  }
  // Each missing right gets one line; the table part is left out when the right names no table.
  for (const TMissingRight& m : missing)
    WritePlainLine(kIndent + "ERROR the store refuses " + m.Right +
                   (m.Table.empty() ? std::string() : " on table \"" + PrintableText(m.Table) + "\"") +
                   ", needed to store scans or prune them: " + OneLine(m.Message));
  return !missing.empty();
}

void TQvTest::TestSQLite() {
  // This reports structure from the /dbstructured switch, and it never returns an error.
  WritePlainLine(SwitchPresent("/dbstructured") ? kIndent + "Using alternative database structure"
                                                : kIndent + "Using Quorvane database structure");
  WritePlainLine(platform::FileExists(HistoryDatabaseFile(SystemInfo->UsersPath)) ? kIndent + "SQlite database found."
                                          : kIndent + "SQlite database not found; will be created.");
}

// An argument a run would refuse is an error here too: a switch it does not
// know, or a value its switch does not take (report folders are named with
// their reports above).
bool TQvTest::TestUnknown() {
  bool errors = false;
  // Every argument that reaches the end of the loop body is an error: either a known switch with a
  // bad value or an unknown argument.
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const std::string& argument = CommandLine[i];
    if (const TSwitchEntry* entry = FindSwitch(argument)) {
      // These have sections of their own that name their problems.
      const int code = entry->Code;
      if (code == kParamWarn || code == kParamCrit || code == kParamHardLinks || code == kParamExclude ||
          code == kParamExcludeFrom)
        continue;
      const std::string problem = SwitchArgumentProblem(*entry, argument);
      if (problem.empty()) continue;
      WritePlainLine(kIndent + "ERROR " + problem);
    } else {
      // The "did you mean" hint is added only when a nearest switch name is found.
      const std::string nearest = NearestSwitchName(argument);
      WritePlainLine(kIndent + "Unknown command \"" + argument + "\"" +
                     (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
    }
    errors = true;
  }
  WritePlainLine("");
  return errors;
}

bool TQvTest::TestCheck() {
  bool errors = false;
  std::vector<std::string> lines;
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    // Arguments are uppercased before they are classified, so switch case does not matter.
    const int code = ClassifyParameter(AsciiUpper(CommandLine[i]));
    std::string error;
    // Timeout and no-history switches are listed even when valid; an invalid one also carries the
    // parser's error text.
    if (code == kParamTimeout || code == kParamNoHistory) {
      const bool valid = code == kParamTimeout ? ParseTimeoutSwitch(CommandLine[i], error).has_value()
                                               : ParseNoHistorySwitch(CommandLine[i], error).has_value();
      lines.push_back(kIndent + (valid ? "Switch " + CommandLine[i]
                                       : "ERROR invalid switch " + CommandLine[i] + ": " + error));
      errors = errors || !valid;
      continue;
    }
    // Only warning and critical thresholds pass this point.
    if (code != kParamWarn && code != kParamCrit) continue;
    if (ParseThresholdSwitch(CommandLine[i], error)) {
      lines.push_back(kIndent + "Threshold " + CommandLine[i]);
    } else {
      lines.push_back(kIndent + "ERROR invalid threshold " + CommandLine[i] + ": " + error);
      errors = true;
    }
  }
  // Lines are collected first, so the section is printed only when /check is given or a threshold
  // or timeout switch appears; otherwise it adds nothing and no error.
  if (!SwitchPresent("/check") && lines.empty()) return false;
  WritePlainLine("    Monitoring-plugin check");
  WritePlainLine("");
  // Thresholds without /check are shown but are not counted as errors.
  WritePlainLine(kIndent + (SwitchPresent("/check") ? "Will answer as a monitoring plugin."
                                                    : "No /check: the thresholds have no effect."));
  for (const std::string& line : lines) WritePlainLine(line);
  WritePlainLine("");
  return errors;
}
