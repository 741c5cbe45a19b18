// Files replaced whole on Windows: the new file gets a name of its own beside
// the target and is flushed and moved over the target at the end; any failure
// deletes it and leaves the target as it was.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/atomic_file.h"
#include "platform/win32/wide.h"
#include "util/errors.h"

namespace platform {

namespace {
std::atomic<unsigned> g_temp_counter{0};

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& path, std::string& error, NameRule rule) {
  Discard();
  FPath = path;
  FTarget = path;
  FTempName.clear();
  FTempCleanup.Forget();
  FDirect = false;

  // An existing target is opened for writing (without changing it) to learn
  // what it is: a device (NUL, CON, a pipe) is written in place; a file that
  // cannot be written (read-only, a folder, locked) is not replaced. The
  // program's own files are replaced whatever holds their name (a reparse
  // point is not followed); only a folder stops that.
  const std::wstring target = win32::LongPath(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (rule == NameRule::kReplaceName && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    error = win32::ErrorText(ERROR_DIRECTORY);
    return false;
  }
  HANDLE existing = rule == NameRule::kReplaceName
                        ? INVALID_HANDLE_VALUE
                        : CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (rule == NameRule::kReplaceName) {
  } else if (existing != INVALID_HANDLE_VALUE) {
    if (GetFileType(existing) != FILE_TYPE_DISK) {
      FHandle = reinterpret_cast<intptr_t>(existing);
      FDirect = true;
      return true;
    }
    CloseHandle(existing);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    error = win32::ErrorText(GetLastError());
    return false;
  }

  CreationGuard guard;
  if (guard.Interrupted()) {
    error = win32::ErrorText(ERROR_OPERATION_ABORTED);
    return false;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  for (;;) {
    FTempName = TemporaryNameBeside(path, GetCurrentProcessId(), g_temp_counter++);
    // Shared for deletion alone: the handler of Ctrl+C, on a thread of its
    // own, must be able to remove the file while it is being written (it
    // goes when the process ends and lets go of it).
    file = CreateFileW(win32::LongPath(FTempName).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = win32::ErrorText(GetLastError());
    FTempName.clear();
    return false;
  }
  FTempCleanup.Watch(FTempName);
  FHandle = reinterpret_cast<intptr_t>(file);
  return true;
}

bool ProcessRunning(unsigned long process) {
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
  if (!handle) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return running;
}

void AtomicFile::Fail(const std::string& what, int error_number) {
  Discard();
  throw EInOutError(what + " \"" + FPath + "\": " + win32::ErrorText(static_cast<DWORD>(error_number)));
}

void AtomicFile::Write(const char* data, size_t size) {
  if (!IsOpen()) throw EInOutError("\"" + FPath + "\" is not open");
  size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(FHandle), data + done, chunk, &written, nullptr))
      Fail("Cannot write", static_cast<int>(GetLastError()));
    done += written;
  }
}

void AtomicFile::Commit() {
  if (!IsOpen()) throw EInOutError("\"" + FPath + "\" is not open");
  HANDLE file = AsHandle(FHandle);
  if (FDirect) {
    FHandle = kNoHandle;
    CloseHandle(file);
    return;
  }
  if (!FlushFileBuffers(file)) Fail("Cannot write", static_cast<int>(GetLastError()));
  FHandle = kNoHandle;
  CloseHandle(file);
  // MoveFileExW replaces in one step on the same volume; readers holding the
  // old file open make it fail, and the old file then stays whole.
  if (!MoveFileExW(win32::LongPath(FTempName).c_str(), win32::LongPath(FTarget).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail("Cannot replace", static_cast<int>(GetLastError()));
  FTempName.clear();
  FTempCleanup.Forget();
}

void AtomicFile::Discard() {
  if (IsOpen()) CloseHandle(AsHandle(FHandle));
  FHandle = kNoHandle;
  if (!FTempName.empty()) DeleteFileW(win32::LongPath(FTempName).c_str());
  FTempName.clear();
  FTempCleanup.Forget();
}

namespace {
bool IdentityOf(HANDLE file, uint64_t& volume, uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return info.nFileSizeHigh == 0 && info.nFileSizeLow == 0;
}
}  // namespace

NameClaim::Result NameClaim::Claim(const std::string& path, std::string& error) {
  Release();
  CreationGuard guard;
  if (guard.Interrupted()) {
    error = win32::ErrorText(ERROR_OPERATION_ABORTED);
    return kFailed;
  }
  const std::wstring wide = win32::LongPath(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return kTaken;
    // A folder of that name answers "access denied" to CREATE_NEW.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return kTaken;
    error = win32::ErrorText(code);
    return kFailed;
  }
  IdentityOf(file, FVolume, FIndex);
  CloseHandle(file);
  FPath = path;
  FCleanup.Watch(path);
  return kClaimed;
}

void NameClaim::Release() {
  if (FPath.empty()) return;
  const std::wstring wide = win32::LongPath(FPath);
  HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    uint64_t volume = 0, index = 0;
    const bool empty = IdentityOf(file, volume, index);
    CloseHandle(file);
    if (empty && volume == FVolume && index == FIndex) DeleteFileW(wide.c_str());
  }
  FPath.clear();
  FCleanup.Forget();
}

void NameClaim::Remove() {
  if (!FPath.empty()) DeleteFileW(win32::LongPath(FPath).c_str());
  FPath.clear();
  FCleanup.Forget();
}

}  // namespace platform
