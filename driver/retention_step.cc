/*
 * Works out the keep rules of the run and applies them to stored scans in three places: right
 * after a scan is stored, after spooled scans are sent, and as the prune command. Each path opens
 * a TStore on either the central data source or the local SQLite history database. It then asks
 * PlanStorePrune for items, each marked to remove or keep, and passes them to RemovePlanned.
 * RemovePlanned removes one scan's detail at a time and counts failures without stopping. After
 * removals on SQLite, free pages go back to the file system; the prune command can also only list
 * (/test) or rewrite the file (/vacuum).
 */
#include "driver/retention_step.h"

#include <chrono>
#include <memory>
#include <vector>

#include "config/qv_windows.h"
#include "config/utility.h"
#include "driver/argument_check.h"
#include "driver/globals.h"
#include "driver/scan_folder.h"
#include "driver/server_choice.h"
#include "driver/switches.h"
#include "history/catalogue.h"
#include "history/retention/prune.h"
#include "history/sqlite_connection.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "scan/scan_details.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Seconds since the Unix epoch from the system clock; RemovePlanned takes one value and passes it
// to every removal of a plan.
int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "2026-12-13 08:00:00" of yyyymmddhhmmss.
std::string LocalText(int64_t local) {
  // Padding first keeps the fixed cut positions (0, 4, 6, 8, 10, 12) right for a stamp with
  // leading zeros.
  const std::string d = ZeroPad(local, 14);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + " " + d.substr(8, 2) + ":" +
         d.substr(10, 2) + ":" + d.substr(12, 2);
}

std::string ScanText(const TCatalogueEntry& e) {
  // Messages show a scan as its local start time, then its folder in quotes after PrintableText.
  return LocalText(e.StartLocal) + " \"" + PrintableText(e.Folder) + "\"";
}

// How messages name the store: the central one, or the history database.
std::string StoreName(bool server) {
  // Gives the name without opening anything, so error handlers can call it after OpenStore threw;
  // OpenStore uses the same names.
  return server ? ServerStoreName(ServerChoiceOfRun()) : HistoryDatabaseFile(SystemInfo->UsersPath);
}

// The store a prune works on, open.
struct TStore {
  // OpenStore sets exactly one of Server and Sqlite, and Db and BackEnd decide only by whether
  // Server is set, so an empty Server means SQLite.
  std::unique_ptr<TServerConnection> Server;
  std::unique_ptr<TSqliteConnection> Sqlite;
  std::string Name;
  TDbConnection& Db() {
    if (Server) return *Server;
    return *Sqlite;
  }
  TBackEnd BackEnd() const { return Server ? TBackEnd::Odbc : TBackEnd::Sqlite; }
};

TStore OpenStore(bool server) {
  TStore s;
  if (server) {
    s.Name = StoreName(true);
    // Only the Connection member of ConnectServer's result is kept.
    s.Server = ConnectServer(ServerChoiceOfRun()).Connection;
  } else {
    s.Name = HistoryDatabaseFile(SystemInfo->UsersPath);
    // The file opened is the one StoreName(false) names, so messages and the connection agree.
    s.Sqlite = std::make_unique<TSqliteConnection>(s.Name);
  }
  return s;
}

// Free pages go back to the file system where the database allows it
// (databases made with incremental vacuum); elsewhere this does nothing.
void ReturnFreePages(TStore& store) {
  if (!store.Sqlite) return;
  try {
    store.Sqlite->Execute("PRAGMA incremental_vacuum");
  } catch (const std::exception& e) {
    LogError(std::string("incremental vacuum: ") + e.what());
  }
}

// Removes the planned scans; returns how many failed.
size_t RemovePlanned(TStore& store, const std::vector<TPruneItem>& plan, size_t& removed) {
  size_t failed = 0;
  const int64_t now = UnixNow();
  for (const TPruneItem& item : plan) {
    // Kept items are skipped here; PruneCommand lists them under /test.
    if (!item.Remove) continue;
    try {
      // A scan another run already removed counts neither as removed nor as failed, so the totals
      // report only this run's removals.
      if (RemoveScanDetail(store.Db(), item.Scan, now) == TRemoveResult::Removed) {
        ++removed;
        TUtility::WriteLnOut("Removed the detail of the scan of " + ScanText(item.Scan) + ": " +
                             item.Why);
      } else {
        LogInfo("The detail of the scan " + item.Scan.ScanId + " was removed by another run");
      }
    } catch (const std::exception& e) {
      // A failure ends only this item; the loop goes on, and the returned count lets callers tell
      // a partial prune from a clean one.
      ++failed;
      ReportError("cannot remove the detail of the scan " + item.Scan.ScanId + " of " +
                  ScanText(item.Scan) + " from " + store.Name + " (nothing of it was removed): " +
                  e.what());
    }
  }
  return failed;
}

}  // namespace

// Takes the rules from /keep: switches when any is given, else from custom.ini's keep keys. Every
// problem is gathered first, so one run names every bad rule before it stops.
TKeepRules KeepRulesOfRun() {
  TKeepRules rules;
  std::vector<std::string> problems;
  bool from_switch = false;
  for (size_t i = 1; i < CommandLine.size(); ++i) {
    const std::string upper = AsciiUpper(CommandLine[i]);
    if (ClassifyParameter(upper) != kParamKeep) continue;
    // A parameter classified as a keep switch but lacking the colon, such as a bare /keep, names
    // no rule.
    if (!StartsWith(upper, "/KEEP:")) {
      problems.push_back("keep rule: \"" + PrintableText(CommandLine[i]) +
                         "\" names no rule (such as /keep:daily=14,weekly=8)");
      continue;
    }
    // The first /keep: switch resets the rules once; later ones parse into the same rules, so
    // /keep:daily=14 /keep:weekly=8 sets both.
    if (!from_switch) rules = TKeepRules();
    from_switch = true;
    // substr(6) drops the six characters of "/KEEP:", leaving "daily=14,weekly=8"; the text passed
    // keeps its original case, not the upper-cased copy.
    const std::string problem = ParseKeepSwitch(CommandLine[i].substr(6), rules);
    if (!problem.empty()) problems.push_back(problem);
  }
  // custom.ini is read only when no /keep: switch was given.
  if (!from_switch)
    for (const auto& [key, value] : Settings->Database.KeepRules) {
      const TKeepKey* known = nullptr;
      for (const TKeepKey& k : KeepKeys())
        if (AsciiEqualNoCase(key, k.IniKey)) known = &k;
      if (!known) {
        std::string keys;
        // Builds the comma-separated list of known keys for the message.
        for (const TKeepKey& k : KeepKeys()) keys += (keys.empty() ? "" : ", ") + std::string(k.IniKey);
        problems.push_back("custom.ini key \"" + PrintableText(key) + "\": unknown keep rule (" + keys + ")");
        continue;
      }
      const std::string problem = SetKeepRule(rules, known->SwitchKey, value);
      if (!problem.empty())
        problems.push_back("custom.ini key \"" + std::string(known->IniKey) + "\": " + problem);
    }
  if (problems.empty()) return rules;
  for (const std::string& p : problems) ReportError(p, kExitNotStarted);
  LogInfo("Nothing was scanned: a keep rule cannot be read.");
  // The run ends here with kExitNotStarted, before anything is scanned.
  ExitProgram(kExitNotStarted);
}

// Any exception is reported and not rethrown, so the rest of the run goes on.
void PruneAfterStore(const TKeepRules& rules, const std::string& scan_id, bool odbc) {
  if (!rules.Any()) return;
  // Without a catalogue row there is no id for the current scan to hand to the plan, so nothing is
  // pruned.
  if (scan_id.empty()) {
    LogInfo("Keep rules not applied: the scan has no catalogue row (Catalogue=0)");
    return;
  }
  try {
    TStore store = OpenStore(odbc);
    TPruneRequest r;
    r.Rules = rules;
    r.Computer = TQvWindows::GetComputerNetName();
    r.NowUtc = UnixNow();
    // The scanned folder's path key limits the plan to that folder's scans.
    r.PathKey = ScanResult->ScanMD5;
    r.CurrentScanId = scan_id;
    size_t removed = 0;
    const size_t failed = RemovePlanned(store, PlanStorePrune(store.Db(), store.BackEnd(), r), removed);
    // Pages are returned only after a removal; ReturnFreePages itself skips a server store.
    if (removed) ReturnFreePages(store);
    // A prune that neither removed nor failed anything prints nothing.
    if (removed || failed)
      TUtility::WriteLnOut("Keep rules (" + DescribeKeepRules(rules) + "): the detail of " +
                           std::to_string(removed) + (removed == 1 ? " scan was" : " scans were") +
                           " removed; the totals of every scan stay.");
  } catch (const std::exception& e) {
    ReportError("cannot apply the keep rules to " + StoreName(odbc) + ": " + e.what());
  }
}

// Always uses the server store and sets no PathKey or current scan id, so the plan spans every
// folder of this computer. Returns false on a failed removal or on any exception.
bool PruneAfterFlush(const TKeepRules& rules) {
  if (!rules.Any()) return true;
  try {
    TStore store = OpenStore(true);
    TPruneRequest r;
    r.Rules = rules;
    r.Computer = TQvWindows::GetComputerNetName();
    r.NowUtc = UnixNow();
    size_t removed = 0;
    const size_t failed = RemovePlanned(store, PlanStorePrune(store.Db(), store.BackEnd(), r), removed);
    if (removed || failed)
      TUtility::WriteLnOut("Keep rules (" + DescribeKeepRules(rules) + "): the detail of " +
                           std::to_string(removed) + (removed == 1 ? " scan was" : " scans were") +
                           " removed; the totals of every scan stay.");
    // No pages are returned here, since on a server store ReturnFreePages would do nothing.
    return failed == 0;
  } catch (const std::exception& e) {
    ReportError("cannot apply the keep rules to " + StoreName(true) + ": " + e.what());
    return false;
  }
}

bool PruneCommand() {
  // Nothing is removed under a custom.ini that cannot be read.
  if (!Settings->Problems.empty()) {
    for (const std::string& problem : Settings->Problems) ReportError(problem, kExitNotStarted);
    ExitProgram(kExitNotStarted);
  }
  const TKeepRules rules = KeepRulesOfRun();
  const bool test = SwitchPresent("/test");
  const bool vacuum = SwitchPresent("/vacuum");
  const bool odbc = ServerStoreRequested();
  TPruneRequest r;
  r.Rules = rules;
  r.Computer = TQvWindows::GetComputerNetName();
  r.NowUtc = UnixNow();
  std::string folder;
  // A first argument that is not a switch names the folder; without one PathKey stays empty and
  // the plan covers every folder, as `where` then says.
  if (CommandLine.size() > 1 && !IsRecognisedArgument(CommandLine[1])) {
    folder = ScanFolderOf(CommandLine[1]);
    r.PathKey = PathKey(folder);
  }
  // Checked before OpenStore, so an absent history database is reported instead of being opened.
  if (!odbc && !platform::FileExists(HistoryDatabaseFile(SystemInfo->UsersPath))) {
    ReportError("cannot prune \"" + HistoryDatabaseFile(SystemInfo->UsersPath) +
                "\": no such history database");
    return false;
  }
  const std::string where = folder.empty() ? "every folder" : "\"" + PrintableText(folder) + "\"";
  try {
    TStore store = OpenStore(odbc);
    // A data source's catalogue made before the index of each folder's
    // scans gets it here (a run's own prune adds it to SQLite only).
    if (store.Server && !test && store.Server->FindTable(kCatalogueTable))
      AddCatalogueIndexes(*store.Server, store.Server->DbmsName() == "PostgreSQL" ? TCatalogueDbms::PostgreSql
                                                                                    : TCatalogueDbms::Other);
    // With no rules the prune is skipped, but /vacuum below still runs.
    if (!rules.Any()) {
      TUtility::WriteLnOut("No keep rule is set (custom.ini KeepDaily=... or /keep:daily=...): "
                           "every scan keeps its detail.");
    } else {
      const std::vector<TPruneItem> plan = PlanStorePrune(store.Db(), store.BackEnd(), r);
      size_t to_remove = 0;
      // Remove is a bool that adds as 0 or 1: a plan of 10 items with 3 marked gives to_remove 3
      // and 7 kept.
      for (const TPruneItem& item : plan) to_remove += item.Remove;
      TUtility::WriteLnOut("Keep rules " + DescribeKeepRules(rules) + " for " + where + " of " +
                           r.Computer + " in " + store.Name + ":");
      if (test) {
        for (const TPruneItem& item : plan)
          TUtility::WriteLnOut(std::string(item.Remove ? "remove " : "keep   ") + ScanText(item.Scan) +
                               ": " + item.Why);
        TUtility::WriteLnOut("Test only: the detail of " + std::to_string(to_remove) +
                             (to_remove == 1 ? " scan" : " scans") + " would be removed, " +
                             std::to_string(plan.size() - to_remove) + " kept; nothing was removed.");
        // Returns before any removal and before /vacuum, so /test /vacuum changes nothing.
        return true;
      }
      size_t removed = 0;
      const size_t failed = RemovePlanned(store, plan, removed);
      if (removed) ReturnFreePages(store);
      TUtility::WriteLnOut("The detail of " + std::to_string(removed) +
                           (removed == 1 ? " scan was" : " scans were") + " removed, " +
                           std::to_string(plan.size() - to_remove) +
                           " kept; the totals of every scan stay.");
      // A failed removal returns before /vacuum, so the file is not rewritten after a partial
      // prune.
      if (failed) return false;
    }
    if (!vacuum) return true;
    if (odbc) {
      TUtility::WriteLnOut("/vacuum: the data source returns the space of dropped tables and deleted "
                           "rows itself (PostgreSQL: VACUUM, run by autovacuum or an administrator).");
      return true;
    }
    // Integer division gives whole mebibytes rounded down: a 5,000,000-byte file shows as 4 MB.
    const int64_t size = platform::FileSize(store.Name);
    TUtility::WriteLnOut("Vacuuming " + store.Name + ": this rewrites the whole file and needs free "
                         "space the size of the file (" + std::to_string(size / 1048576) +
                         " MB) while it runs.");
    try {
      store.Sqlite->Execute("PRAGMA auto_vacuum = INCREMENTAL");
      store.Sqlite->Execute("VACUUM");
    } catch (const std::exception& e) {
      // The prune before it is done: only the space stays with the file.
      ReportError("cannot vacuum \"" + store.Name + "\": " + e.what() +
                  (rules.Any() ? " (the prune is done; the file keeps its size)" : " (the file keeps its size)"));
      return false;
    }
    TUtility::WriteLnOut("Vacuumed: " + std::to_string(platform::FileSize(store.Name) / 1048576) +
                         " MB now.");
    return true;
  } catch (const std::exception& e) {
    // Errors from opening, planning or listing land here; vacuum errors are caught above.
    ReportError("cannot prune " + where + " in " + StoreName(odbc) + ": " + e.what());
    return false;
  }
}
