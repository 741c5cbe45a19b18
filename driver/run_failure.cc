/*
 * Turns an exception that ended the run into its report. The type and message go to standard
 * output, or to the log if writing there throws. The error report uses plain words when memory or
 * a thread ran out, with the count of entries read.
 */
#include "driver/run_failure.h"

#include <new>
#include <system_error>

#include "config/utility.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"

bool IsOutOfMemory(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  // A thread that could not start raises system_error with one of these codes, so it counts as
  // running out of memory.
  return system && (system->code() == std::errc::resource_unavailable_try_again ||
                    system->code() == std::errc::not_enough_memory);
}

std::string OutOfMemoryMessage(const std::exception& error, int64_t entries_read) {
  std::string text = "memory ran out after " + std::to_string(entries_read) +
                     (entries_read == 1 ? " entry" : " entries") + " had been read";
  // Only the thread case appends the library's text.
  if (!dynamic_cast<const std::bad_alloc*>(&error))
    text += std::string(" (a thread could not be started: ") + error.what() + ")";
  return text;
}

void ReportRunEnded(const std::exception& error, int64_t entries_read) {
  const bool memory = IsOutOfMemory(error);
  const std::string console = std::string(ErrorTypeName(error)) + ": " + error.what();
  try {
    TUtility::WriteLnOut(console);
  } catch (const std::exception&) {
    LogInfo(console);  // the console itself failed; the log still tells
  }
  ReportError(memory ? OutOfMemoryMessage(error, entries_read) : "the run ended early: " + console);
}
