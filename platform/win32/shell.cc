// Opening a file with its associated program on Windows.
#include <windows.h>
#include <shellapi.h>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {

bool HasDesktopSession() {
  // A service or a scheduled task without a logged-on user runs in a window
  // station nobody sees; a file opened there would only hang about unseen.
  HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void OpenWithAssociatedProgram(const std::string& path) {
  // Default verb, no parameters; the result is not waited for, a failure is silent.
  ShellExecuteW(nullptr, nullptr, win32::Widen(path).c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace platform
