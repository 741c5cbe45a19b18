// Reading files' content on Windows.
#include "platform/content_reader.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace platform {

namespace {

bool StampOf(HANDLE file, FileStamp& stamp, std::string& cause) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    cause = win32::ErrorText(GetLastError());
    return false;
  }
  stamp.Device = info.dwVolumeSerialNumber;
  stamp.Inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.Size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  // File times count 100-nanosecond steps from 1601; stamps count
  // nanoseconds from 1970, as the folder listing gives them too.
  const uint64_t written = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  // The change time, which no program sets, moves with every write.
  FILE_BASIC_INFO basic;
  const int64_t changed = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
                              ? StampNs(basic.ChangeTime.QuadPart - 116444736000000000LL, 100)
                              : INT64_MIN;
  stamp.ChangedNs = ChangedStamp(StampNs(static_cast<int64_t>(written) - 116444736000000000LL, 100), changed);
  return true;
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp, std::string& cause) {
  ContentReader reader;
  if (!reader.Open(path, false, cause)) return false;
  stamp = reader.Stamp();
  return true;
}

// Windows has no stamp relative to an open folder: each name is stamped by
// its whole path.
FolderStamps::~FolderStamps() = default;

bool FolderStamps::Open(const std::string& folder, std::string&) {
  FFolder = folder;
  return true;
}

bool FolderStamps::Stamp(const std::string& name, FileStamp& stamp, std::string& cause) const {
  return StampOfFile(FFolder + name, stamp, cause);
}

bool ContentReader::Open(const std::string& path, bool whole, std::string& cause) {
  Close();
  // Links are not followed: a reparse point is opened as itself and refused.
  HANDLE file = CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | (whole ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE)
    file = CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | (whole ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    cause = win32::ErrorText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    cause = "is not a regular file";
    CloseHandle(file);
    return false;
  }
  if (!StampOf(file, FStamp, cause)) {
    CloseHandle(file);
    return false;
  }
  // Reading for comparison leaves the last-access time as it was (a
  // handle opened with attribute rights may say so; -1 keeps it).
  FILETIME keep;
  keep.dwLowDateTime = 0xFFFFFFFF;
  keep.dwHighDateTime = 0xFFFFFFFF;
  SetFileTime(file, nullptr, &keep, nullptr);
  FHandle = reinterpret_cast<intptr_t>(file);
  return true;
}

int64_t ContentReader::ReadAt(int64_t offset, char* buffer, size_t size, std::string& cause) {
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at = {};
    const uint64_t where = static_cast<uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), buffer + done, want, &got, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      cause = win32::ErrorText(error);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool ContentReader::StampNow(FileStamp& stamp, std::string& cause) const {
  return StampOf(reinterpret_cast<HANDLE>(FHandle), stamp, cause);
}

void ContentReader::Close() {
  if (FHandle != -1) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
  FHandle = -1;
}

}  // namespace platform
