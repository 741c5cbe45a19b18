// Reading files' content on Linux.
#include "platform/content_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/long_path.h"

namespace platform {

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.Device = static_cast<uint64_t>(st.st_dev);
  s.Inode = static_cast<uint64_t>(st.st_ino);
  s.Size = static_cast<int64_t>(st.st_size);
  s.ChangedNs = ChangedStamp(StampNs(st.st_mtim.tv_sec, 1000000000, st.st_mtim.tv_nsec),
                             StampNs(st.st_ctim.tv_sec, 1000000000, st.st_ctim.tv_nsec));
  return s;
}

// Only regular files have contents to compare.
bool StampOfRegular(const struct stat& st, FileStamp& stamp, std::string& cause) {
  if (!S_ISREG(st.st_mode)) {
    cause = "is not a regular file";
    return false;
  }
  stamp = StampOf(st);
  return true;
}

// The folder to open a name in and the name, so a path longer than the
// kernel takes in one piece goes through its folder; -1 with errno set.
int FolderOf(const std::string& path, std::string& name) {
  name = path;
  if (path.size() < PATH_MAX) return AT_FDCWD;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    errno = ENAMETOOLONG;
    return -1;
  }
  name = path.substr(slash + 1);
  return OpenFolderPath(AT_FDCWD, std::string_view(path).substr(0, slash + 1), true);
}

// Opens `path` read-only, following no link at its end; a path longer than
// the kernel takes in one piece goes through its folder. O_NOATIME is only
// allowed to the file's owner (and root): others open without it.
int OpenForReading(const std::string& path) {
  std::string name;
  const int dir = FolderOf(path, name);
  if (dir == -1) return -1;
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = openat(dir, name.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(dir, name.c_str(), kFlags);
  const int saved = errno;
  if (dir != AT_FDCWD) close(dir);
  errno = saved;
  return fd;
}

}  // namespace

bool StampOfFile(const std::string& path, FileStamp& stamp, std::string& cause) {
  std::string name;
  const int dir = FolderOf(path, name);
  struct stat st;
  const int result = dir == -1 ? -1 : fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  const int saved = errno;
  if (dir >= 0) close(dir);
  if (result != 0) {
    cause = std::strerror(saved);
    return false;
  }
  return StampOfRegular(st, stamp, cause);
}

FolderStamps::~FolderStamps() {
  if (FHandle >= 0) close(static_cast<int>(FHandle));
}

bool FolderStamps::Open(const std::string& folder, std::string& cause) {
  const int fd = OpenFolderPath(AT_FDCWD, folder, true);
  if (fd < 0) {
    cause = std::strerror(errno);
    return false;
  }
  FHandle = fd;
  FFolder = folder;
  return true;
}

bool FolderStamps::Stamp(const std::string& name, FileStamp& stamp, std::string& cause) const {
  struct stat st;
  if (fstatat(static_cast<int>(FHandle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    cause = std::strerror(errno);
    return false;
  }
  return StampOfRegular(st, stamp, cause);
}

bool ContentReader::Open(const std::string& path, bool whole, std::string& cause) {
  Close();
  const int fd = OpenForReading(path);
  if (fd < 0) {
    cause = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    cause = std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    cause = "is not a regular file";
    close(fd);
    return false;
  }
  // O_NONBLOCK kept a FIFO put in the file's place from blocking the open;
  // regular files ignore it, but it goes all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FHandle = fd;
  FStamp = StampOf(st);
#ifdef POSIX_FADV_SEQUENTIAL
  if (whole) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  }
#else
  (void)whole;
#endif
  return true;
}

int64_t ContentReader::ReadAt(int64_t offset, char* buffer, size_t size, std::string& cause) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(static_cast<int>(FHandle), buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      cause = std::strerror(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool ContentReader::StampNow(FileStamp& stamp, std::string& cause) const {
  struct stat st;
  if (fstat(static_cast<int>(FHandle), &st) != 0) {
    cause = std::strerror(errno);
    return false;
  }
  stamp = StampOf(st);
  return true;
}

void ContentReader::Close() {
  if (FHandle >= 0) close(static_cast<int>(FHandle));
  FHandle = -1;
}

}  // namespace platform
