// File and folder services on Windows. Paths reach the API in UTF-16 with the
// long-path prefix, so names of any script and any length work.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "util/errors.h"

namespace platform {

using win32::ErrorText;
using win32::LongPath;
using win32::Widen;

namespace {
DWORD AttributesOf(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(LongPath(path).c_str());
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD code) {
  throw EInOutError(what + " \"" + path + "\": " + ErrorText(code));
}

bool IsDelimiter(char c) { return c == '\\' || c == '/'; }
}  // namespace

bool FileExists(const std::string& path) {
  DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(LongPath(path).c_str()) != 0; }

bool DirectoryExists(const std::string& path) {
  DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows keeps access in the folder's security descriptor; a folder that
// exists is taken as usable, and the write itself reports what it refuses.
std::string FolderProblem(const std::string& folder, bool /*write*/) {
  DWORD a = AttributesOf(folder.empty() ? "." : folder);
  if (a == INVALID_FILE_ATTRIBUTES) return ErrorText(GetLastError());
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return ErrorText(ERROR_DIRECTORY);
  return "";
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  // Each missing folder from the root down; the drive or share itself is never made.
  size_t pos = 0;
  if (path.size() >= 2 && IsDelimiter(path[0]) && IsDelimiter(path[1])) {
    pos = path.find_first_of("\\/", 2);                              // after the server
    if (pos != std::string::npos) pos = path.find_first_of("\\/", pos + 1);  // after the share
    if (pos == std::string::npos) return false;
  } else if (path.size() >= 2 && path[1] == ':') {
    pos = 2;
  }
  while (pos < path.size()) {
    size_t next = path.find_first_of("\\/", pos + 1);
    if (next == std::string::npos) next = path.size();
    const std::string partial = path.substr(0, next);
    if (!partial.empty() && !IsDelimiter(partial.back()) && !DirectoryExists(partial)) {
      if (!CreateDirectoryW(LongPath(partial).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
    pos = next;
  }
  return DirectoryExists(path);
}

std::string ExpandFullPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, out.data(), nullptr);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return win32::Narrow(out);
}

std::string NotRegularFile(const std::string& path) {
  const std::wstring wide = LongPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "is a folder, not a regular file";
  // Devices (NUL, CON, COM1) and pipes open, but are no files on a disk.
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_UNKNOWN) return "";
  return type == FILE_TYPE_PIPE ? "is a named pipe, not a regular file" : "is a device, not a regular file";
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` is never replaced.
  if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), 0)) return true;
  error = ErrorText(GetLastError());
  return false;
}

NewFileResult CreateNewFile(const std::string& path) {
  HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS ? NewFileResult::Exists : NewFileResult::Failed;
  CloseHandle(file);
  return NewFileResult::Created;
}

int64_t AppendToFile(const std::string& path, const std::string& content) {
  // FILE_APPEND_DATA alone: every write goes to the end of the file at the
  // moment it is made, so appenders never overwrite each other.
  const std::wstring wide = LongPath(path);
  HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Cannot open", path, GetLastError());
  LARGE_INTEGER before{};
  if (!GetFileSizeEx(file, &before)) {
    DWORD code = GetLastError();
    CloseHandle(file);
    Fail("Cannot open", path, code);
  }
  // One write keeps the record whole against other appenders.
  DWORD written = 0;
  const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  DWORD code = ok ? ERROR_DISK_FULL : GetLastError();  // a short write: the space ran out
  CloseHandle(file);
  if (ok && written == content.size()) return before.QuadPart;
  // Nothing of a record that could not be written whole stays in the file;
  // a file that held nothing before goes again.
  if (before.QuadPart == 0) {
    DeleteFileW(wide.c_str());
  } else {
    HANDLE cut = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cut != INVALID_HANDLE_VALUE) {
      if (SetFilePointerEx(cut, before, nullptr, FILE_BEGIN)) SetEndOfFile(cut);
      CloseHandle(cut);
    }
  }
  Fail("Cannot write", path, code);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(LongPath(path).c_str(), Widen(mode).c_str());
}

std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("Cannot open", path, GetLastError());
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      Fail("Cannot read", path, code);
    }
    if (n == 0) break;
    content.append(buffer, n);
  }
  CloseHandle(file);
  return content;
}

}  // namespace platform
