// Raw volumes on Linux: pread on the device or image, which takes any
// offset (block devices go through the page cache).
#include "platform/raw_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
class PosixRawVolume : public RawVolume {
 public:
  PosixRawVolume(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixRawVolume() override { close(fd_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t length, std::string& error) override {
    if (offset > size_ || length > size_ - offset) {
      error = "read past the end of the volume";
      return false;
    }
    auto* to = static_cast<char*>(out);
    while (length > 0) {
      const ssize_t n = pread(fd_, to, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? std::strerror(errno) : "the volume ended early";
        return false;
      }
      to += n;
      offset += static_cast<uint64_t>(n);
      length -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};
}  // namespace

std::unique_ptr<RawVolume> OpenRawVolume(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a device or image" : "is not a device or image";
    close(fd);
    return nullptr;
  }
  // A device's size is where its end lies; an image's is its length.
  const off_t end = S_ISBLK(st.st_mode) ? lseek(fd, 0, SEEK_END) : st.st_size;
  if (end < 0) {
    error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // The table is read from front to back in large pieces.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixRawVolume>(fd, static_cast<uint64_t>(end));
}

// Linux keeps no Windows accounts: the reader names SIDs itself.
std::string AccountNameOfSid(std::string_view) { return ""; }

}  // namespace platform
