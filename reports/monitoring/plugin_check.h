#pragma once
// /check: the run answered as a monitoring plugin (Nagios, Icinga, Naemon,
// Checkmk, Zabbix's plugin runner): one line "TARVELO <STATE> - <what>",
// then "|" and the performance data, and the state as the exit status.
//
// Thresholds come from /warn:FIGURE=RANGE and /crit:FIGURE=RANGE, each
// repeatable, on the figures used (drive use in per cent), free (bytes
// free), days (days until the drive is full), size (the scan's size on
// disk), growth (bytes per day), unread (folders not read) and wasted
// (bytes taken by duplicate files, with /dupes); see
// threshold_range.h for the range syntax.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/monitoring/monitoring_figures.h"
#include "reports/monitoring/threshold_range.h"

enum TPluginState { kPluginOk = 0, kPluginWarning = 1, kPluginCritical = 2, kPluginUnknown = 3 };

// The worse of two states: OK < UNKNOWN < WARNING < CRITICAL, so a
// threshold crossed is never hidden behind a figure that could not be had.
int WorsePluginState(int a, int b);

enum class TCheckFigure { Used, Free, Days, Size, Growth, Unread, Wasted };

struct TThreshold {
  TCheckFigure Figure = TCheckFigure::Used;
  bool Critical = false;
  TThresholdRange Range;
};

// One /warn: or /crit: argument; nothing, with the reason in `error`, when
// it names no figure or its range is malformed.
std::optional<TThreshold> ParseThresholdSwitch(std::string_view argument, std::string& error);

// /timeout:SECONDS, a whole number from 1; nothing, with the reason in
// `error`, when malformed.
std::optional<int> ParseTimeoutSwitch(std::string_view argument, std::string& error);
// /nohistory:unknown (true) or /nohistory:ok (false).
std::optional<bool> ParseNoHistorySwitch(std::string_view argument, std::string& error);

struct TCheckAnswer {
  int State = kPluginUnknown;
  std::string Line;  // without the line end
};

struct TCheckOptions {
  // /nohistory:unknown: a threshold on a figure that needs more history than
  // there is answers UNKNOWN; by default a new check is OK and says the
  // forecast needs one day of history.
  bool ShortHistoryUnknown = false;
};

// Compares the figures with the thresholds. `failure` names a part of the
// run that failed (a report not written, the database step); it makes the
// state at least UNKNOWN and is named in the line. A scanned folder that
// could not be read at all is UNKNOWN, naming it. An infinite figure (days
// until full of a folder that is not growing) shows as "never", compares as
// infinite and is left out of the performance data.
TCheckAnswer AnswerCheck(const TMonitoringFigures& figures, const std::vector<TThreshold>& thresholds,
                         const std::string& failure = "", const TCheckOptions& options = {});

// The long output of the plugin (the lines after the status line) from text
// the run wrote to the console: whole lines, none able to start performance
// data.
std::string LongOutput(std::string_view text);

// The answer of a run that measured nothing: UNKNOWN and why.
TCheckAnswer UnknownAnswer(const std::string& why);
