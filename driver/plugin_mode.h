#pragma once
#include <string>

// /check: the run answers as a monitoring plugin. Its one line goes to
// standard output when the run ends, by whatever road, and its state is the
// exit status (util/exit_status.h owns that switch).

// True with /check (and not /test): standard output is the plugin's.
bool PluginMode();
// With /check on the command line: takes over the exit status. Called first
// thing, so even a run that cannot start answers UNKNOWN.
void InstallPluginMode();
// Reads the /warn: and /crit: thresholds; a malformed one ends the run
// before the scan (UNKNOWN in plugin mode, status 2 otherwise).
void ReadPluginThresholds();
// Compares the run's figures with the thresholds, once the scan, the
// database step and the reports are done (the figures still in memory).
// `failure`: a step that failed after the scan was measured (the database
// step); the answer names it, and is UNKNOWN unless a threshold is crossed.
void AnswerPluginCheck(const std::string& failure = "");
// An error stopped the run: the answer names it (UNKNOWN).
void PluginRunStopped(const std::string& message);
