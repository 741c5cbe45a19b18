#pragma once
// Files a run has made and not finished (the placeholder of a claimed report
// name, a report's new file beside its final name) are removed when the run
// is interrupted: SIGINT or SIGTERM on POSIX systems, Ctrl+C, Ctrl+Break or
// closing the console on Windows. The process then ends as the signal would
// have ended it. A SIGKILL (or a power cut) gives no chance to: such files
// can stay behind.
#include <cstddef>
#include <string>
#include <utility>

namespace platform {

constexpr size_t kNoCleanupSlot = static_cast<size_t>(-1);
// Watches `path`; the slot to forget it by, kNoCleanupSlot when none is free.
size_t RemoveOnInterrupt(const std::string& path);
// The file is finished (or removed already): an interruption leaves it.
void ForgetOnInterrupt(size_t slot);
// Removes the watched files now, for a handler of its own that ends the
// process itself (a monitoring plugin's answer to SIGTERM).
void RemoveWatchedFilesNow();

// Held from just before a file that must not outlive an interruption is
// created until it is watched. An interruption meanwhile waits for it (two
// seconds at most), so the file is either watched and removed, or never
// made; on POSIX systems the interrupting signal is held off this thread
// while the guard lives, so its handler never waits for itself.
// Interrupted(): the run is being interrupted already, make nothing.
class CreationGuard {
 public:
  CreationGuard();
  ~CreationGuard();
  CreationGuard(const CreationGuard&) = delete;
  CreationGuard& operator=(const CreationGuard&) = delete;
  bool Interrupted() const { return FInterrupted; }

 private:
  bool FInterrupted = false;
  alignas(8) unsigned char FSavedMask[128] = {};  // the thread's signal mask before (POSIX)
};

// One watched name at a time, forgotten at the end of its scope.
class InterruptCleanup {
 public:
  InterruptCleanup() = default;
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  InterruptCleanup(InterruptCleanup&& other) noexcept : FSlot(std::exchange(other.FSlot, kNoCleanupSlot)) {}
  InterruptCleanup& operator=(InterruptCleanup&& other) noexcept {
    if (this != &other) {
      Forget();
      FSlot = std::exchange(other.FSlot, kNoCleanupSlot);
    }
    return *this;
  }
  ~InterruptCleanup() { Forget(); }

  void Watch(const std::string& path) {
    Forget();
    FSlot = RemoveOnInterrupt(path);
  }
  void Forget() { ForgetOnInterrupt(std::exchange(FSlot, kNoCleanupSlot)); }

 private:
  size_t FSlot = kNoCleanupSlot;
};

}  // namespace platform
