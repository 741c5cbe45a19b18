/*
 * Holding keeps output in a mutex-guarded buffer: HoldStandardOutput sets the flag, KeepHeldOutput
 * appends only while it is set, and ReleaseStandardOutput clears it and moves the buffer out.
 */
#include "platform/output_hold.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
bool g_held = false;
std::string g_kept;
}  // namespace

void HoldStandardOutput() {
  std::lock_guard lock(g_mutex);
  g_held = true;
}

std::string ReleaseStandardOutput() {
  std::lock_guard lock(g_mutex);
  g_held = false;
  return std::move(g_kept);
}

bool KeepHeldOutput(const std::string& utf8) {
  std::lock_guard lock(g_mutex);
  if (!g_held) return false;
  g_kept += utf8;
  return true;
}

}  // namespace platform
