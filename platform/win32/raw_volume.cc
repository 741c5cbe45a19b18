// Raw volumes on Windows: a volume ("\\.\D:") or an image file opened with
// CreateFileW, read with explicit offsets. A volume takes only reads of whole
// sectors at sector offsets, so every read goes through an aligned buffer.
#include "platform/raw_volume.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/wide.h"

namespace platform {

namespace {
class Win32RawVolume : public RawVolume {
 public:
  Win32RawVolume(HANDLE file, uint64_t size, uint32_t sector) : file_(file), size_(size), sector_(sector) {}
  ~Win32RawVolume() override {
    if (buffer_) VirtualFree(buffer_, 0, MEM_RELEASE);
    CloseHandle(file_);
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t length, std::string& error) override {
    // One aligned buffer, one read at a time.
    std::lock_guard lock(mutex_);
    if (offset > size_ || length > size_ - offset) {
      error = "read past the end of the volume";
      return false;
    }
    auto* to = static_cast<char*>(out);
    while (length > 0) {
      // Whole sectors around what is asked, in pieces of at most 4 MiB.
      const uint64_t start = offset / sector_ * sector_;
      const uint64_t skip = offset - start;
      const uint64_t want = std::min<uint64_t>(skip + length, 4u << 20);
      const uint64_t span = (want + sector_ - 1) / sector_ * sector_;
      if (buffer_size_ < span) {
        if (buffer_) VirtualFree(buffer_, 0, MEM_RELEASE);
        // Page-aligned memory is aligned for any sector size.
        buffer_ = VirtualAlloc(nullptr, span, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        buffer_size_ = buffer_ ? span : 0;
        if (!buffer_) {
          error = "out of memory";
          return false;
        }
      }
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(start);
      at.OffsetHigh = static_cast<DWORD>(start >> 32);
      DWORD got = 0;
      if (!ReadFile(file_, buffer_, static_cast<DWORD>(span), &got, &at)) {
        const DWORD code = GetLastError();
        if (code != ERROR_HANDLE_EOF || got == 0) {
          error = win32::ErrorText(code);
          return false;
        }
      }
      if (got <= skip) {
        error = "the volume ended early";
        return false;
      }
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(got - skip, length));
      std::memcpy(to, static_cast<char*>(buffer_) + skip, piece);
      to += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }

 private:
  HANDLE file_;
  uint64_t size_;
  uint32_t sector_;
  void* buffer_ = nullptr;
  uint64_t buffer_size_ = 0;
  std::mutex mutex_;

 public:
  Win32RawVolume(const Win32RawVolume&) = delete;
  Win32RawVolume& operator=(const Win32RawVolume&) = delete;
};
}  // namespace

std::unique_ptr<RawVolume> OpenRawVolume(const std::string& path, std::string& error) {
  const std::wstring wide = win32::Widen(path);
  // Others keep writing to a volume in use: sharing everything is what lets
  // it be opened at all.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = win32::ErrorText(GetLastError());
    return nullptr;
  }
  uint64_t size = 0;
  uint32_t sector = 512;
  LARGE_INTEGER length;
  GET_LENGTH_INFORMATION volume_length;
  DWORD returned = 0;
  if (DeviceIoControl(file, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &volume_length, sizeof volume_length,
                      &returned, nullptr)) {
    size = static_cast<uint64_t>(volume_length.Length.QuadPart);
    DISK_GEOMETRY geometry;
    if (DeviceIoControl(file, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                        nullptr) &&
        geometry.BytesPerSector >= 512 && (geometry.BytesPerSector & (geometry.BytesPerSector - 1)) == 0)
      sector = geometry.BytesPerSector;
  } else if (GetFileSizeEx(file, &length)) {
    size = static_cast<uint64_t>(length.QuadPart);
  } else {
    error = win32::ErrorText(GetLastError());
    CloseHandle(file);
    return nullptr;
  }
  return std::make_unique<Win32RawVolume>(file, size, sector);
}

std::string AccountNameOfSid(std::string_view sid) {
  // The lookup wants the SID in memory of its own, aligned.
  std::vector<DWORD> copy((sid.size() + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
  std::memcpy(copy.data(), sid.data(), sid.size());
  PSID p = copy.data();
  if (!IsValidSid(p)) return "";
  wchar_t name[256], domain[256];
  DWORD name_length = 256, domain_length = 256;
  SID_NAME_USE use;
  // The name alone, as the walk names owners.
  if (!LookupAccountSidW(nullptr, p, name, &name_length, domain, &domain_length, &use)) return "";
  return win32::Narrow(name, name_length);
}

}  // namespace platform
