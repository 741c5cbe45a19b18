// Standard output on Windows. A console gets the text through WriteConsoleW,
// so every name shows whatever the console's code page; redirected output is
// written as UTF-8 bytes, one WriteFile per text, so a line is never split.
#include <windows.h>

#include <algorithm>

#include "platform/output_hold.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {
bool WriteTo(DWORD which, const std::string& utf8) {
  HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = win32::Widen(utf8);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16384));
      if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }
  size_t done = 0;
  while (done < utf8.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(utf8.size() - done, 1u << 30));
    if (!WriteFile(handle, utf8.data() + done, chunk, &written, nullptr)) return false;
    done += written;
  }
  return true;
}
}  // namespace

// A line is redrawn in place with "\r" and the erase-to-end code, which a
// console obeys only with virtual-terminal processing on; a console without
// it gets plain lines, as a file does.
int StandardErrorColumns() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return 0;
  if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
      !SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 80;
}

bool WriteStandardOutput(const std::string& utf8) {
  return KeepHeldOutput(utf8) || WriteTo(STD_OUTPUT_HANDLE, utf8);
}
bool WriteStandardError(const std::string& utf8) { return WriteTo(STD_ERROR_HANDLE, utf8); }

void DetachStandardStreams() {
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    // A later write fails quietly instead of reaching the reader.
    SetStdHandle(which, nullptr);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
}

}  // namespace platform
