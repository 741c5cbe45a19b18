#pragma once
// An exclusive lock on a file, so that one process at a time does a piece of
// work on shared files (sending the spool). The lock is held while the
// object lives; the system lets it go when the process ends, so a holder
// that crashed never leaves it held.
#include <cstdint>
#include <string>

namespace platform {

class FileLock {
 public:
  enum Result { kLocked, kBusy, kFailed };
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  // Takes the lock on `path` (an empty file made when missing), trying again
  // for up to `wait_ms` milliseconds while another process holds it. kBusy
  // when it was held all that time; kFailed with the system's cause in
  // `error` when the file cannot be opened or locked at all.
  Result Acquire(const std::string& path, int wait_ms, std::string& error);
  void Release();
  bool Held() const { return FHandle != kNoHandle; }

 private:
  static constexpr intptr_t kNoHandle = -1;
  intptr_t FHandle = kNoHandle;
};

}  // namespace platform
