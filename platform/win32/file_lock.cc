/*
 * Holds an exclusive lock on one byte at the start of a lock file for as long as the handle stays
 * open. Acquire opens or creates the file, then tries a non-blocking lock every 50 ms until it
 * succeeds, the wait runs out or another error comes. Release closes the handle, which gives the
 * lock up. Acquire calls Release first, so a second Acquire drops any lock already held.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win32/wide.h"

namespace platform {

using win32::ErrorText;
using win32::LongPath;

FileLock::Result FileLock::Acquire(const std::string& path, int wait_ms, std::string& error) {
  Release();
  // OPEN_ALWAYS creates a missing lock file, and all three sharing flags let others open it, so
  // the byte lock alone keeps holders apart.
  HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = ErrorText(GetLastError());
    return kFailed;
  }
  // With wait_ms 0 a single attempt is made, and a held lock returns kBusy at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    OVERLAPPED at{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      FHandle = reinterpret_cast<intptr_t>(file);
      return kLocked;
    }
    const DWORD code = GetLastError();
    // Only a lock held elsewhere (or a pending one) is worth waiting for; any other error closes
    // the file and fails.
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      error = ErrorText(code);
      CloseHandle(file);
      return kFailed;
    }
    if (std::chrono::steady_clock::now() >= until) {
      CloseHandle(file);
      return kBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void FileLock::Release() {
  if (FHandle == kNoHandle) return;
  CloseHandle(reinterpret_cast<HANDLE>(FHandle));  // lets the lock go
  FHandle = kNoHandle;
}

}  // namespace platform
