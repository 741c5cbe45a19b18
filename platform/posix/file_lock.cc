#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

FileLock::Result FileLock::Acquire(const std::string& path, int wait_ms, std::string& error) {
  Release();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return kFailed;
  }
  // flock belongs to the open file, not the process: a second lock of the
  // same file in this process waits like any other holder would.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FHandle = fd;
      return kLocked;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = std::strerror(errno);
      close(fd);
      return kFailed;
    }
    if (std::chrono::steady_clock::now() >= until) {
      close(fd);
      return kBusy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void FileLock::Release() {
  if (FHandle == kNoHandle) return;
  close(static_cast<int>(FHandle));  // lets the lock go
  FHandle = kNoHandle;
}

}  // namespace platform
