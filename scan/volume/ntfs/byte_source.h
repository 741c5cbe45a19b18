#pragma once
// Where the parser's bytes come from: a device or image opened by the
// platform, or bytes in memory (tests, fuzzing). The parser never makes a
// system call of its own.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace ntfs {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The bytes the source holds.
  virtual uint64_t Size() const = 0;
  // Reads `length` bytes at `offset` (within Size()); false, with the cause,
  // when the read fails. Called from several threads at once.
  virtual bool ReadAt(uint64_t offset, uint8_t* out, size_t length, std::string& error) = 0;
  // What the source is, for messages ("/dev/sdb1").
  virtual std::string Name() const = 0;
};

// Bytes in memory, not owned: an image whose first `size` bytes are
// `data`; up to `stated` bytes in all, the rest zeros (an image cut after
// its last written byte).
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size, uint64_t stated = 0, std::string name = "memory")
      : data_(data), size_(size), stated_(stated > size ? stated : size), name_(std::move(name)) {}
  uint64_t Size() const override { return stated_; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t length, std::string& error) override {
    if (offset > stated_ || length > stated_ - offset) {
      error = "read past the end";
      return false;
    }
    const size_t held = offset < size_ ? static_cast<size_t>(std::min<uint64_t>(length, size_ - offset)) : 0;
    if (held) std::memcpy(out, data_ + offset, held);
    if (held < length) std::memset(out + held, 0, length - held);
    return true;
  }
  std::string Name() const override { return name_; }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t stated_;
  std::string name_;
};

}  // namespace ntfs
