// Process set-up on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

// Nothing to do: a closed standard handle stays closed (files opened later
// never take its place), and writes beyond a size limit simply fail.
void PrepareProcess() {}

namespace {
void (*g_termination_handler)(const char*) = nullptr;

BOOL WINAPI ConsoleControl(DWORD type) {
  if (!g_termination_handler) return FALSE;
  // The system calls this on a thread of its own.
  g_termination_handler(type == CTRL_C_EVENT       ? "CTRL_C"
                        : type == CTRL_BREAK_EVENT ? "CTRL_BREAK"
                                                   : "CTRL_CLOSE");
  return TRUE;
}
}  // namespace

void OnTerminationRequest(void (*handler)(const char* request)) {
  g_termination_handler = handler;
  SetConsoleCtrlHandler(ConsoleControl, TRUE);
}

}  // namespace platform
