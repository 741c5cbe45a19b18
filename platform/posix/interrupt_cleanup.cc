#include "platform/interrupt_cleanup.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Plain copies in lock-free slots: the handler may only take them and call
// unlink, whatever thread the signal stops.
constexpr size_t kSlots = 1024;
std::array<std::atomic<char*>, kSlots> g_names{};
std::once_flag g_installed;
// Set before the handler empties the slots: a name watched from then on
// (another thread goes on until the process ends) is removed at once.
std::atomic<bool> g_interrupted{false};

// Files between their creation and their watch (CreationGuard).
std::atomic<int> g_creating{0};

void RemoveWatched() {
  g_interrupted.store(true);
  // Such a file is watched within microseconds; a guard begun after the
  // flag was set makes nothing.
  for (int waited = 0; waited < 2000 && g_creating.load() > 0; ++waited) {
    struct timespec pause {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  for (std::atomic<char*>& slot : g_names)
    if (char* name = slot.exchange(nullptr)) unlink(name);
}

void OnInterrupt(int signal_number) {
  RemoveWatched();
  // The handler was reset on entry: the signal now ends the process with
  // its own status, as the caller (a shell, a service manager) expects.
  raise(signal_number);
}

void Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

CreationGuard::CreationGuard() {
  static_assert(sizeof(sigset_t) <= sizeof(FSavedMask) && alignof(sigset_t) <= 8);
  std::call_once(g_installed, Install);
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(FSavedMask));
  g_creating.fetch_add(1);
  FInterrupted = g_interrupted.load();
}

CreationGuard::~CreationGuard() {
  g_creating.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(FSavedMask), nullptr);
}

size_t RemoveOnInterrupt(const std::string& path) {
  std::call_once(g_installed, Install);
  char* copy = strdup(path.c_str());
  if (copy == nullptr) return kNoCleanupSlot;
  for (size_t k = 0; k < kSlots; ++k) {
    char* empty = nullptr;
    if (!g_names[k].compare_exchange_strong(empty, copy)) continue;
    if (g_interrupted.load()) {
      if (char* name = g_names[k].exchange(nullptr)) {
        unlink(name);
        std::free(name);
      }
      return kNoCleanupSlot;
    }
    return k;
  }
  free(copy);
  return kNoCleanupSlot;
}

void RemoveWatchedFilesNow() { RemoveWatched(); }

void ForgetOnInterrupt(size_t slot) {
  if (slot < kSlots) free(g_names[slot].exchange(nullptr));
}

}  // namespace platform
