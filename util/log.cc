/*
 * Writes log entries to one owned FILE under a mutex. Entries are dropped while no file is
 * attached, and each entry is flushed at once.
 */
#include "util/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "util/exit_status.h"
#include "util/text.h"

namespace {
std::mutex g_mutex;
std::FILE* g_log = nullptr;
std::string g_log_path;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  // std::localtime returns storage the C library shares between calls; a null result gives a stamp
  // of zeros.
  const std::tm* t = std::localtime(&now);  // called under g_mutex only
  if (!t) return "0000-00-00 00:00:00";
  return ZeroPad(t->tm_year + 1900, 4) + "-" + ZeroPad(t->tm_mon + 1, 2) + "-" + ZeroPad(t->tm_mday, 2) +
         " " + ZeroPad(t->tm_hour, 2) + ":" + ZeroPad(t->tm_min, 2) + ":" + ZeroPad(t->tm_sec, 2);
}
}  // namespace

bool AttachLog(std::FILE* f, const std::string& file_name) {
  if (!f) return false;
  std::lock_guard lock(g_mutex);
  // Attaching again closes the previous file, since the log owns it.
  if (g_log) std::fclose(g_log);
  g_log = f;
  g_log_path = file_name;
  return true;
}

const std::string& LogPath() { return g_log_path; }

void LogWrite(LogLevel level, const std::string& text) {
  std::lock_guard lock(g_mutex);
  if (!g_log) return;
  std::string line = TimeStamp() + " [" + LevelName(level) + "] [" + PrintableText(text) + "]\n";
  std::fwrite(line.data(), 1, line.size(), g_log);
  std::fflush(g_log);
}

void CloseLog() {
  std::lock_guard lock(g_mutex);
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
}

void ExitProgram(int code) {
  NoteExitCode(code);
  FlushGroupedErrors();
  // Grouped lines are flushed, and the end action and plugin answer run, before stdout is flushed
  // and the log closed, so what they write and log still reaches both.
  const int status = ProcessExitCode();  // in plugin mode this writes the plugin's line
  std::fflush(stdout);
  CloseLog();
  std::exit(status);
}
