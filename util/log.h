#pragma once
// The log of the run: one text file, each entry a time stamp, a level and the
// text in square brackets. Safe to call from any thread.
#include <cstdio>
#include <string>

enum class LogLevel { Debug, Info, Error };

// Makes `file`, open for appending, the log; the log owns it from now on.
// file_name is what LogPath() reports. False for a null file (one that could
// not be opened).
bool AttachLog(std::FILE* file, const std::string& file_name);
// The file actually written; empty while no log is open.
const std::string& LogPath();
void LogWrite(LogLevel level, const std::string& text);
inline void LogInfo(const std::string& text) { LogWrite(LogLevel::Info, text); }
inline void LogDebug(const std::string& text) { LogWrite(LogLevel::Debug, text); }
inline void LogError(const std::string& text) { LogWrite(LogLevel::Error, text); }
void CloseLog();

// Ends the process at once with the exit code (flushing console and log);
// the global objects are left to the end of the process.
[[noreturn]] void ExitProgram(int code);
