#include "driver/browse_run.h"

#include "config/command_line.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "driver/duplicates_run.h"
#include "driver/globals.h"
#include "driver/report_driver.h"
#include "platform/terminal_screen.h"
#include "reports/browse/browser.h"
#include "reports/growth/growth_format.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

bool IsBrowseWord(const std::string& argument) {
  const std::string upper = AsciiUpper(argument);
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
