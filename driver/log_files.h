#pragma once
// The run's log files: which runs write none, and the old ones a run that
// writes a new one removes.
#include <string>

// Help, the version and /test leave no log file behind: they scan and
// store nothing a log would explain.
bool RunWritesNoLog();

// Removes the log files ("tarvelo_yyyymmdd_hhmmss.log") in the folder of
// this run's log whose date lies `keep_days` days or more before today;
// 0 keeps them all. Files of other names are never touched.
void RemoveOldLogs(int keep_days);

// The local date yyyymmdd a log file's name carries; 0 when the name is not
// one of a log file.
int LogFileDate(const std::string& name);
