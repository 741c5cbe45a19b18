/*
 * Holds the installed reporter in an atomic pointer, read relaxed; the reporter is never owned.
 */
#include "util/progress.h"

#include <atomic>

namespace {
std::atomic<ProgressReporter*> g_reporter{nullptr};
}

void SetProgressReporter(ProgressReporter* reporter) { g_reporter.store(reporter); }
ProgressReporter* CurrentProgressReporter() { return g_reporter.load(std::memory_order_relaxed); }
