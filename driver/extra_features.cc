/*
 * Dispatches the run's one-off commands. Process checks switches in a fixed order, so the first
 * one present runs and the process exits with its status. Flush reads the keep rules, sets aside a
 * spool that is not a spool, and counts what is spooled. It connects only when something is
 * waiting, then hands over to FlushSpool and prunes afterwards. Catalogue fills the scan catalogue
 * of the server store, or of the local history database inside one transaction. Fleet packs
 * settings into a request for the fleet report, while ListRoot and Cat only write lines to
 * standard output.
 */
#include "driver/extra_features.h"

#include "driver/argument_check.h"

#include <chrono>
#include <vector>

#include "config/utility.h"
#include "driver/globals.h"
#include "driver/param_object.h"
#include "driver/qvtest.h"
#include "driver/retention_step.h"
#include "driver/server_choice.h"
#include "driver/switches.h"
#include "history/catalogue_fill.h"
#include "history/fleet/fleet_query.h"
#include "history/spool.h"
#include "history/sqlite_connection.h"
#include "platform/list_folder.h"
#include "platform/platform.h"
#include "reports/fleet/fleet_report.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {
// The first argument that classifies as `code` ("/fleet;file"); empty when none.
std::string CommandArgument(int code) {
  // Starts at index 1, so the first argument may itself be the command, as in "/fleet;out.htm".
  for (size_t i = 1; i < CommandLine.size(); ++i)
    if (ClassifyParameter(AsciiUpper(CommandLine[i])) == code) return CommandLine[i];
  return "";
}

// Seconds since the Unix epoch by the system clock; the fleet request measures staleness against
// it.
int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void TExtraFeatures::Process() {
  if (SwitchPresent("/listroot")) {
    // The folder is the first argument after the program name, wherever /listroot stands.
    const std::string folder = CommandLine.size() > 1 ? CommandLine[1] : "";
    if (!ListRoot(folder)) {
      std::string cause = folder.empty() ? "no folder given" : platform::FolderProblem(folder, false);
      // FolderProblem finding nothing wrong with the folder means the listing itself broke off.
      if (cause.empty()) cause = "the listing failed part-way";
      ReportError("cannot list \"" + folder + "\": " + cause);
    }
    ExitProgram(RunExitCode());
  }
  if (SwitchPresent("/cat")) {
    Cat();
    ExitProgram(kExitOk);
  }
  // Before /test, which with /prune lists instead of removing.
  if (SwitchPresent("/prune")) {
    // The data folders are created first, because pruning works on them.
    SystemInfo->CreateDataFolders();
    ExitProgram(PruneCommand() ? kExitOk : RunExitCode());
  }
  if (SwitchPresent("/test")) {
    // Test returns true when it found errors, which becomes the failure status.
    bool errors = TQvTest::Test();
    ExitProgram(errors ? kExitFailed : kExitOk);
  }
  if (const std::string fleet = CommandArgument(kParamFleet); !fleet.empty()) {
    // The report reads custom.ini (StaleDays): a value it cannot take stops it here.
    RefuseRunThatCannotStart();
    SystemInfo->CreateDataFolders();
    Fleet(fleet);
    ExitProgram(kExitOk);
  }
  if (SwitchPresent("/flush")) {
    SystemInfo->CreateDataFolders();
    ExitProgram(Flush() ? kExitOk : kExitFailed);
  }
  if (SwitchPresent("/catalogue")) {
    SystemInfo->CreateDataFolders();
    ExitProgram(Catalogue() ? kExitOk : kExitFailed);
  }
}

// The store's name is used in every message: the server store name with /odbc, otherwise the
// history database file. A missing local file is refused before any connection is opened. Any
// exception from connecting or filling is reported and gives false, and no count line is written.
bool TExtraFeatures::Catalogue() {
  const bool server = ServerStoreRequested();
  const std::string store =
      server ? ServerStoreName(ServerChoiceOfRun()) : HistoryDatabaseFile(SystemInfo->UsersPath);
  TCatalogueFill fill;
  try {
    if (server) {
      const std::unique_ptr<TServerConnection> db = ConnectServer(ServerChoiceOfRun()).Connection;
      fill = FillCatalogue(*db, TBackEnd::Odbc, db->Tables(), Settings->Database.TableNameSystem);
    } else {
      if (!platform::FileExists(store)) {
        ReportError("cannot catalogue \"" + store + "\": no such history database");
        return false;
      }
      // One transaction: the catalogue is filled whole or not at all.
      TSqliteConnection db(store);
      db.BeginTransaction();
      fill = FillCatalogue(db, TBackEnd::Sqlite, db.Tables(), Settings->Database.TableNameSystem);
      db.Commit();
    }
  } catch (const std::exception& e) {
    ReportError("cannot fill the scan catalogue of " + store + ": " + e.what());
    return false;
  }
  // Singular and plural follow each count, as in "1 scan was added to the catalogue of X; 3 were
  // listed already."
  TUtility::WriteLnOut(std::to_string(fill.Added) + (fill.Added == 1 ? " scan was" : " scans were") +
                       " added to the catalogue of " + store + "; " + std::to_string(fill.Present) +
                       " " + (fill.Present == 1 ? "was" : "were") + " listed already.");
  return true;
}

namespace {
std::string ScansText(int n) { return std::to_string(n) + (n == 1 ? " scan" : " scans"); }
}  // namespace

// An empty name back from the set-aside call means the spool was kept, which gives true. An
// exception is reported and counts like a set-aside spool: false.
bool TExtraFeatures::SetAsideDamagedSpool() {
  const std::string file = SpoolDatabaseFile(SystemInfo->UsersPath);
  try {
    std::string why;
    const std::string aside = ::SetAsideDamagedSpool(file, &why);
    if (aside.empty()) return true;
    ReportError("the spool \"" + file + "\" is no spool of this program (" + why + "); it was set aside as \"" +
                aside + "\" and a new spool starts (the scans in it were not sent)");
  } catch (const std::exception& e) {
    ReportError(e.what());
  }
  return false;
}

bool TExtraFeatures::FlushSpool(TServerConnection& server) {
  const std::string file = SpoolDatabaseFile(SystemInfo->UsersPath);
  const TFlushResult r = ::FlushSpool(file, server, Settings->Database.Catalogue);
  // Another run holding the spool is not a failure: this run returns true without sending.
  if (r.Busy) {
    TUtility::WriteLnOut("Another run is sending the spool \"" + TUtility::TrimFileNameForOutput(file) +
                         "\"; this run leaves it to that one.");
    return true;
  }
  if (r.Sent)
    TUtility::WriteLnOut(std::to_string(r.Sent) + (r.Sent == 1 ? " spooled scan was" : " spooled scans were") +
                         " sent to " + ServerStoreName(ServerChoiceOfRun()) + ".");
  // Rows the server did not store are each reported as errors but do not make the flush fail.
  for (const std::string& rows : r.RowsNotStored) {
    TUtility::WriteLnOut(rows + ".");
    ReportError(rows + " (the log names each row and the cause)");
  }
  if (!r.Error.empty()) {
    // A negative Left means the count of scans left is unknown, so none is shown.
    const std::string left = r.Left < 0 ? "" : " (" + ScansText(r.Left) + " left)";
    ReportError("cannot send the spool \"" + file + "\" to " + ServerStoreName(ServerChoiceOfRun()) + left +
                ": " + r.Error);
    return false;
  }
  return true;
}

bool TExtraFeatures::Flush() {
  // Read first: a rule that cannot be read stops the command before it sends anything.
  const TKeepRules rules = KeepRulesOfRun();
  const std::string file = SpoolDatabaseFile(SystemInfo->UsersPath);
  // Even when the spool was set aside, the run continues with the new spool; `sound` only changes
  // the final result.
  const bool sound = SetAsideDamagedSpool();
  int spooled = 0;
  try {
    spooled = SpooledScans(file);
  } catch (const std::exception& e) {
    ReportError("cannot read the spool \"" + file + "\": " + e.what());
    return false;
  }
  // Nothing spooled: no connection is opened, and the result is only whether the spool was sound.
  if (spooled == 0) {
    TUtility::WriteLnOut("The spool is empty. There is nothing to send.");
    return sound;
  }
  const TServerChoice choice = ServerChoiceOfRun();
  std::unique_ptr<TServerConnection> server;
  try {
    server = ConnectServer(choice).Connection;
  } catch (const std::exception& e) {
    // The message names PostgreSQL when a PostgreSQL connection string is set, and ODBC otherwise.
    ReportError(std::string(choice.PgConnection.empty() ? "ODBC" : "PostgreSQL") +
                " connection failed; the spool \"" + file + "\" keeps its " + ScansText(spooled) + ": " +
                e.what());
    return false;
  }
  if (!FlushSpool(*server)) return false;
  // Counted again, since scans can remain after a flush that still returned true.
  if (SpooledScans(file) == 0) TUtility::WriteLnOut("The spool is empty.");
  // PruneAfterFlush is evaluated before `sound`, so pruning runs even when the spool had been set
  // aside.
  return PruneAfterFlush(rules) && sound;
}

void TExtraFeatures::Fleet(const std::string& argument) {
  TParamObject p = ParseParameter(argument);
  // The parameter's value goes through ProcessFilename before it names the report.
  const std::string name = TUtility::ProcessFilename(p.ParamValue);
  TFleetRequest r;
  r.UseServer = ServerStoreRequested();
  r.Server = ServerChoiceOfRun();
  r.HistoryDatabase = HistoryDatabaseFile(SystemInfo->UsersPath);
  r.StaleDays = Settings->Database.StaleDays;
  r.TableRows = static_cast<size_t>(Settings->Database.FleetRows);
  r.NowUtc = UnixNow();
  WriteFleetReport(name, LoadFleet(r));
}

bool TExtraFeatures::ListRoot(const std::string& argument) {
  std::string folder = argument;
  // A delimiter is appended when missing ("data" becomes "data/"), and every listed line is built
  // on it.
  if (folder.empty() || folder.back() != platform::kPathDelim) folder += platform::kPathDelim;
  WritePlainLine("");
  WritePlainLine("  Root of \"" + folder + "\":");
  WritePlainLine("");
  // An empty argument names no folder (it would otherwise list "/").
  std::vector<platform::FolderListEntry> entries;
  // The short circuit skips listing for an empty argument. Whatever entries holds is still printed
  // below, even after a failure.
  bool listed = !argument.empty() && platform::ListFolder(folder, entries);
  // Two passes over the same entries: folders first, each with a trailing delimiter, then
  // everything else.
  for (const auto& entry : entries)
    if (entry.IsFolder) WritePlainLine("    " + folder + entry.Name + platform::kPathDelim);
  for (const auto& entry : entries)
    if (!entry.IsFolder) WritePlainLine("    " + folder + entry.Name);
  WritePlainLine("");
  return listed;
}

// Fixed picture and closing lines, written through WritePlainLine.
void TExtraFeatures::Cat() {
  static const char* const kPicture[] = {
      "        *          _..._            .      *",
      "   .             .'   .-'`    *",
      "          *     /    /              .",
      "                |   |        .            *",
      "     .          \\    \\            *",
      "                 '._  '-._    .        .",
      "        *           `'''`          *",
      "   .          .                 .",
      "                    /\\_/\\      *         .",
      "        *          ( o.o )",
      "                    > ^ <          .",
      "                   /     \\",
      "                  (  | |  )   *",
      "   ___ ___ ___ ___ \\_|_|_/ ___ ___ ___ ___",
      "  |   |   |   |   |  |  ) |   |   |   |   |",
      "  |   |   |   |   |  | (  |   |   |   |   |",
      "  |___|___|___|___|__|__)_|___|___|___|___|",
      "  |   |   |   |   |   |   |   |   |   |   |",
      "  |   |   |   |   |   |   |   |   |   |   |",
      "  |___|___|___|___|___|___|___|___|___|___|",
  };
  WritePlainLine("");
  for (const char* line : kPicture) WritePlainLine(line);
  WritePlainLine("");
  WritePlainLine("  Meow. Good night from Tarvelo.");
  WritePlainLine("");
}
