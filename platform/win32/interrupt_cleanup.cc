#include <windows.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <mutex>

#include "platform/interrupt_cleanup.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Copies in the form DeleteFileW takes, in lock-free slots: the control
// handler runs on a thread of its own while the run goes on.
constexpr size_t kSlots = 1024;
std::array<std::atomic<wchar_t*>, kSlots> g_names{};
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
  for (int waited = 0; waited < 2000 && g_creating.load() > 0; ++waited) Sleep(1);
  for (std::atomic<wchar_t*>& slot : g_names)
    if (wchar_t* name = slot.exchange(nullptr)) DeleteFileW(name);
}

BOOL WINAPI OnControl(DWORD event) {
  RemoveWatched();
  (void)event;
  // Not handled: the default handler ends the process as Ctrl+C does.
  return FALSE;
}

}  // namespace

void RemoveWatchedFilesNow() { RemoveWatched(); }

// The control handler runs on a thread of its own: no signal to hold off.
CreationGuard::CreationGuard() {
  std::call_once(g_installed, [] { SetConsoleCtrlHandler(OnControl, TRUE); });
  g_creating.fetch_add(1);
  FInterrupted = g_interrupted.load();
}

CreationGuard::~CreationGuard() { g_creating.fetch_sub(1); }

size_t RemoveOnInterrupt(const std::string& path) {
  std::call_once(g_installed, [] { SetConsoleCtrlHandler(OnControl, TRUE); });
  const std::wstring wide = win32::LongPath(path);
  wchar_t* copy = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return kNoCleanupSlot;
  std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
  for (size_t k = 0; k < kSlots; ++k) {
    wchar_t* empty = nullptr;
    if (!g_names[k].compare_exchange_strong(empty, copy)) continue;
    if (g_interrupted.load()) {
      if (wchar_t* name = g_names[k].exchange(nullptr)) {
        DeleteFileW(name);
        std::free(name);
      }
      return kNoCleanupSlot;
    }
    return k;
  }
  std::free(copy);
  return kNoCleanupSlot;
}

void ForgetOnInterrupt(size_t slot) {
  if (slot < kSlots) std::free(g_names[slot].exchange(nullptr));
}

}  // namespace platform
