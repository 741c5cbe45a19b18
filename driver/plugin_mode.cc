#include "driver/plugin_mode.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "config/command_line.h"
#include "driver/help.h"
#include "driver/report_driver.h"
#include "driver/scan_folder.h"
#include "driver/switches.h"
#include "platform/interrupt_cleanup.h"
#include "platform/output_hold.h"
#include "platform/platform.h"
#include "reports/monitoring/plugin_check.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

std::vector<TThreshold> Thresholds;
TCheckOptions Options;
std::optional<TCheckAnswer> Answer;
std::string Stopped;  // the error that stopped the run
// Set by whoever writes the status line first: the run's end, the timeout
// or a request to terminate. The others then write nothing.
std::atomic<bool> Answered{false};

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
  if (Answered.exchange(true)) {
    // The timeout or a termination request answered and is ending the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  LogInfo(answer.Line);
  // The status line first; what the run wrote to the console follows it as
  // the plugin's long output.
  platform::WriteStandardOutput(answer.Line + "\n" + LongOutput(platform::ReleaseStandardOutput()));
  return answer.State;
}

// Answers UNKNOWN at once and ends the process, whatever the run is doing
// (a system call hanging on a slow share included). The log is not written:
// its file may be what hangs.
void AnswerAndEnd(const std::string& why) {
  if (Answered.exchange(true)) return;
  platform::ReleaseStandardOutput();
  platform::WriteStandardOutput(UnknownAnswer(why).Line + "\n");
  // With its output closed the monitor has the whole answer now, even when
  // the process cannot end yet.
  platform::DetachStandardStreams();
  std::_Exit(kPluginUnknown);
}

void Terminated(const char* request) {
  // The signal comes here instead of to the run's own handler: the files the
  // run has not finished are removed as that handler would.
  platform::RemoveWatchedFilesNow();
  AnswerAndEnd(std::string("the check was ended (") + request + ") before the folder was measured");
}

// A monitor kills a plugin that overruns its own timeout without reading a
// word; answering a quarter of a second early leaves it a line to show.
void StartTimeout(int seconds) {
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 - 250));
    AnswerAndEnd("timed out after " + std::to_string(seconds) + " s");
  }).detach();
}

}  // namespace

bool PluginMode() {
  // /test reports on the command line and keeps its own status; help
  // explains /check instead of answering it.
  return SwitchPresent("/check") && !SwitchPresent("/test") && !HelpRequested();
}

void InstallPluginMode() {
  if (!PluginMode()) return;
  platform::HoldStandardOutput();
  SetPluginAnswer(WriteAnswer);
  platform::OnTerminationRequest(Terminated);
  // The time counts from the start; a malformed value is reported with the
  // thresholds.
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    if (ClassifyParameter(AsciiUpper(CommandLine[i])) != kParamTimeout) continue;
    std::string error;
    if (const auto seconds = ParseTimeoutSwitch(CommandLine[i], error)) StartTimeout(*seconds);
  }
}

void ReadPluginThresholds() {
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const int code = ClassifyParameter(AsciiUpper(CommandLine[i]));
    std::string error;
    bool valid = true;
    if (code == kParamWarn || code == kParamCrit) {
      auto threshold = ParseThresholdSwitch(CommandLine[i], error);
      if (threshold) Thresholds.push_back(*threshold);
      valid = threshold.has_value();
    } else if (code == kParamNoHistory) {
      auto unknown = ParseNoHistorySwitch(CommandLine[i], error);
      if (unknown) Options.ShortHistoryUnknown = *unknown;
      valid = unknown.has_value();
    } else if (code == kParamTimeout) {
      valid = ParseTimeoutSwitch(CommandLine[i], error).has_value();
    } else {
      continue;
    }
    if (!valid) {
      const bool threshold = code == kParamWarn || code == kParamCrit;
      ReportError(std::string("invalid ") + (threshold ? "threshold " : "switch ") + CommandLine[i] + ": " + error,
                  kExitInstallation);
      ExitProgram(kExitInstallation);
    }
  }
  if (!Thresholds.empty() && !SwitchPresent("/check"))
    ReportWarning("/warn and /crit have no effect without /check");
}

void AnswerPluginCheck(const std::string& step_failure) {
  if (!SwitchPresent("/check")) return;
  const TMonitoringFigures figures = MonitoringFiguresOfRun();
  std::string failure = step_failure;
  if (failure.empty() && FailuresNoted() > HistoryFailuresOfRun()) {
    failure = FirstErrorMessage();
    if (failure.empty()) failure = "a part of the run failed (see the log)";
  }
  Answer = AnswerCheck(figures, Thresholds, failure, Options);
}

void PluginRunStopped(const std::string& message) { Stopped = message; }
