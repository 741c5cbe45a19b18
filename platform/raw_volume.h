#pragma once
// A volume read as bytes: a block device ("/dev/sdb1", "\\.\D:") or an
// image file, opened read-only, read at any offset. What a reader of a
// volume's own tables stands on; it never writes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class RawVolume {
 public:
  virtual ~RawVolume() = default;
  // Bytes the device or image holds.
  virtual uint64_t Size() const = 0;
  // Reads `length` bytes at `offset` (offsets and lengths need not be
  // aligned to the device's sectors). False, with the cause, on failure or
  // when the range passes the end. Threads may read at once.
  virtual bool ReadAt(uint64_t offset, void* out, size_t length, std::string& error) = 0;
};

// Opens `path` for reading; null, with the cause ("permission denied"),
// when it cannot be opened.
std::unique_ptr<RawVolume> OpenRawVolume(const std::string& path, std::string& error);

// The account name the system gives a SID (its bytes), as the walk names
// owners; empty where the system has no such lookup or knows no name.
std::string AccountNameOfSid(std::string_view sid);

}  // namespace platform
