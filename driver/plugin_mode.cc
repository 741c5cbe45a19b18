#include "driver/plugin_mode.h"

#include <optional>
#include <vector>

#include "config/command_line.h"
#include "driver/report_driver.h"
#include "driver/scan_folder.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "reports/monitoring/plugin_check.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

std::vector<TThreshold> Thresholds;
std::optional<TCheckAnswer> Answer;
std::string Stopped;  // the error that stopped the run

// Why a run that never reached its answer measured nothing.
std::string WhyNothingMeasured(int ordinary) {
  if (!Stopped.empty()) return "the run stopped: " + Stopped;
  const std::string error = FirstErrorMessage();
  if (!error.empty()) return error;
  if (CommandLine.size() < 2 || CommandLine[1].empty()) return "no folder to scan was given";
  const std::string folder = ScanFolderOf(CommandLine[1]);
  if (!platform::DirectoryExists(folder)) return "folder not found: \"" + folder + "\"";
  return "the run ended before the folder was measured (exit status " + std::to_string(ordinary) +
         "; see the log)";
}

int WriteAnswer(int ordinary) {
  const TCheckAnswer answer = Answer ? *Answer : UnknownAnswer(WhyNothingMeasured(ordinary));
  LogInfo(answer.Line);
  platform::WriteStandardOutput(answer.Line + "\n");
  return answer.State;
}

}  // namespace

void InstallPluginMode() {
  // /test reports on the command line and keeps its own status.
  if (SwitchPresent("/check") && !SwitchPresent("/test")) SetPluginAnswer(WriteAnswer);
}

void ReadPluginThresholds() {
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const int code = ClassifyParameter(AsciiUpper(CommandLine[i]));
    if (code != kParamWarn && code != kParamCrit) continue;
    std::string error;
    if (auto threshold = ParseThresholdSwitch(CommandLine[i], error)) {
      Thresholds.push_back(*threshold);
    } else {
      ReportError("invalid threshold " + CommandLine[i] + ": " + error, kExitInstallation);
      ExitProgram(kExitInstallation);
    }
  }
  if (!Thresholds.empty() && !SwitchPresent("/check"))
    ReportWarning("/warn and /crit have no effect without /check");
}

void AnswerPluginCheck() {
  if (!SwitchPresent("/check")) return;
  const TMonitoringFigures figures = MonitoringFiguresOfRun();
  std::string failure;
  if (FailuresNoted() > HistoryFailuresOfRun()) {
    failure = FirstErrorMessage();
    if (failure.empty()) failure = "a part of the run failed (see the log)";
  }
  Answer = AnswerCheck(figures, Thresholds, failure);
}

void PluginRunStopped(const std::string& message) { Stopped = message; }
