/*
 * Runs the interactive browser for /browse, either on the scan just made or on a scan read back
 * from the history store. Every function here uses the first /browse argument, from index 2 on,
 * and ignores any later one. RefuseRunBrowseWithoutTerminal ends the run with kExitNotStarted when
 * no terminal can show the browser. BrowseStoredScanAsked chooses BrowseStoredScanOfRun. That
 * function fills ScanResult from the store, rebuilds its totals, and reads the scan before it for
 * comparison.
 */
#include "driver/browse_run.h"

#include <exception>
#include <vector>

#include "config/command_line.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "driver/duplicates_run.h"
#include "driver/globals.h"
#include "driver/report_driver.h"
#include "history/growth/growth_history.h"
#include "history/server_store.h"
#include "platform/terminal_screen.h"
#include "reports/browse/browse_text.h"
#include "reports/browse/browser.h"
#include "reports/growth/growth_format.h"
#include "scan/stored_scan.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

bool IsBrowseWord(const std::string& argument) {
  const std::string upper = AsciiUpper(argument);
  // Case is ignored; "/BROWSEX" does not match, while "/browse:" with any value does.
  return upper == "/BROWSE" || StartsWith(upper, "/BROWSE:");
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string BrowseArgumentOfRun() {
  for (size_t i = 2; i < CommandLine.size(); ++i)
    if (IsBrowseWord(CommandLine[i])) return CommandLine[i];
  return "";
}

std::string BrowseArgumentProblem(const std::string& argument) {
  const std::string upper = AsciiUpper(argument);
  if (upper == "/BROWSE") return "";
  // The value is everything after the first colon. A date must be exactly 14 digits; only the
  // length and the digits are checked.
  const std::string value = upper.substr(upper.find(':') + 1);
  if (value == "READONLY" || value == "LAST") return "";
  if (value.size() == 14 && AllDigits(value)) return "";
  return "\"" + PrintableText(argument) +
         "\": give /browse, /browse:readonly, /browse:last or /browse:YYYYMMDDhhmmss (a stored scan)";
}

void RefuseBrowseWithoutTerminal() {
  if (BrowseArgumentOfRun().empty()) return;
  const std::string problem = platform::TerminalScreenProblem();
  if (problem.empty()) return;
  ReportError("/browse: " + problem + "; the browser needs a terminal (nothing was scanned)", kExitNotStarted);
  LogInfo("Nothing was scanned: /browse cannot be shown.");
  ExitProgram(kExitNotStarted);
}

void BrowseScanOfRun(const TFolderTotals& totals, const TPreviousSizes* previous) {
  const std::string argument = BrowseArgumentOfRun();
  TBrowseRequest request;
  request.Scan = ScanResult;
  request.Totals = &totals;
  request.Previous = previous;
  request.FreeBytes = SystemInfo->DriveSpaceFree;
  request.DriveBytes = SystemInfo->DriveSpaceMax;
  request.Duplicates = DuplicatesAskedThisRun();
  // The drive-full forecast is offered only when there is a previous scan to compare with.
  if (previous) request.Forecast = "drive full: " + FullDateText(GrowthOfRun(false));
  if (AsciiUpper(argument) == "/BROWSE:READONLY") {
    request.ReadOnly = true;
    request.ReadOnlyWhy = "/browse:readonly";
  } else if (Settings->BrowseReadOnly) {
    request.ReadOnly = true;
    request.ReadOnlyWhy = "BrowseReadOnly=1 in custom.ini";
  }
  std::string problem;
  if (!RunBrowser(request, problem)) ReportError("/browse: " + problem);
}

bool BrowseStoredScanAsked() {
  const std::string argument = BrowseArgumentOfRun();
  const std::string upper = AsciiUpper(argument);
  // /browse:readonly still browses the disk scan; only /browse:last or a date asks for a stored
  // scan.
  return StartsWith(upper, "/BROWSE:") && upper != "/BROWSE:READONLY";
}

void BrowseStoredScanOfRun() {
  const std::string which = AsciiUpper(SwitchValue(BrowseArgumentOfRun()));
  TGrowthRequest request = GrowthRequestOfRun();
  const std::string store = request.UseServer ? ServerStoreName(request.Server)
                                              : "the history database \"" + request.HistoryDatabase + "\"";
  const std::string folder = "\"" + PrintableText(ScanResult->ScanPath) + "\"";
  std::vector<TScanPoint> series;
  try {
    series = StoredScans(request);
  } catch (const std::exception& e) {
    ReportError("/browse: cannot read the scans of " + folder + " in " + store + ": " + e.what());
    return;
  }
  size_t at = series.size();
  if (which == "LAST") {
    if (!series.empty()) at = series.size() - 1;
  } else {
    // The search runs from newest to oldest, so if two entries carry the same date, the later one
    // in the series wins.
    for (size_t i = series.size(); i-- > 0;)
      if (series[i].Date == which) {
        at = i;
        break;
      }
  }
  // When at is still series.size(), nothing matched; this includes LAST on an empty series.
  if (at >= series.size()) {
    ReportError("/browse: " + std::string(which == "LAST" ? "no scan" : "no scan of " + ScreenScanDate(which)) +
                " of " + folder + " is stored in " + store);
    return;
  }
  const std::string date = series[at].Date;
  TStoredScanBuilder builder(*ScanResult);
  std::string read;
  try {
    read = ReadStoredScan(request, series, at, [&](const TTallyEntry& e) { builder.Add(e); });
  } catch (const std::exception& e) {
    ReportError("/browse: cannot read the scan of " + folder + " of " + ScreenScanDate(date) + " in " + store +
                ": " + e.what());
    return;
  }
  // An empty result means only the totals of that scan are stored, and browsing needs its detail
  // rows.
  if (read.empty()) {
    ReportError("/browse: the scan of " + folder + " of " + ScreenScanDate(date) +
                " is stored with its totals only (the keep rules removed its detail, or only totals were "
                "stored): it cannot be browsed");
    return;
  }
  builder.Finish();
  ScanResult->ScanDateInt = date;
  const TFolderTotals totals(*ScanResult);
  TPreviousSizes previous(*ScanResult, totals, request.IgnoreCase);
  previous.KeepGone();
  // The scan before the chosen one is read for comparison. Failing to read it is only a warning:
  // Date is cleared and browsing goes on without a comparison.
  try {
    previous.Date = ReadStoredScanBefore(request, series, at, [&](const TTallyEntry& e) { previous.Add(e); });
  } catch (const std::exception& e) {
    ReportWarning("/browse: cannot read the scan before " + ScreenScanDate(date) + ": " + e.what());
    previous.Date.clear();
  }
  // Finish runs only when an earlier scan was found; an empty Date means there was none.
  if (!previous.Date.empty()) previous.Finish();
  LogInfo("Browser: the stored scan of " + ScreenScanDate(date) + (previous.Date.empty() ? "" : ", compared with " + ScreenScanDate(previous.Date)));
  TBrowseRequest browse;
  browse.Scan = ScanResult;
  browse.Totals = &totals;
  browse.Previous = previous.Date.empty() ? nullptr : &previous;
  // A stored scan is always browsed read-only, whatever the switch or custom.ini say, since it is
  // not the disk as it is now.
  browse.Stored = true;
  browse.ReadOnly = true;
  browse.ReadOnlyWhy = "a stored scan is browsed, not the disk as it is";
  std::string problem;
  if (!RunBrowser(browse, problem)) ReportError("/browse: " + problem);
}
