// Files replaced whole on Linux: the new file is made unnamed (O_TMPFILE) in
// the target's folder where the file system allows it, so even a killed
// process leaves nothing behind; elsewhere it gets a name of its own beside
// the target. Either way it is flushed and renamed over the target at the end.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "util/errors.h"

namespace platform {

namespace {
std::atomic<unsigned> g_temp_counter{0};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: the target of a symbolic link, so the link
// itself is kept; the name as given otherwise (also for a dangling link).
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return path;
  return resolved;
}

// An unnamed file can be given a name through /proc; without /proc mounted
// the named fallback is used from the start.
bool CanNameUnnamedFiles() {
  static const bool kProc = access("/proc/self/fd", X_OK) == 0;
  return kProc;
}
}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& path, std::string& error) {
  Discard();
  FPath = path;
  FTarget = ResolveLink(path);
  FTempName.clear();
  FTempCleanup.Forget();
  FDirect = false;

  struct stat existing;
  const bool exists = stat(FTarget.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    int fd = open(FTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return false;
    }
    FHandle = fd;
    FDirect = true;
    return true;
  }
  // A file the user may not write keeps its protection: it is not replaced.
  if (exists && access(FTarget.c_str(), W_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }

  const std::string folder = FolderOf(FTarget);
  int fd = -1;
  if (CanNameUnnamedFiles()) {
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // These are the folder's own answer; other errors mean that the file
    // system has no unnamed files.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS ||
                   errno == ENOSPC || errno == EDQUOT)) {
      error = std::strerror(errno);
      return false;
    }
  }
  if (fd < 0) {
    CreationGuard guard;
    if (guard.Interrupted()) {
      error = std::strerror(EINTR);
      return false;
    }
    for (;;) {
      FTempName = TemporaryNameBeside(FTarget, static_cast<unsigned long>(getpid()), g_temp_counter++);
      fd = open(FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
      error = std::strerror(errno);
      FTempName.clear();
      return false;
    }
    FTempCleanup.Watch(FTempName);
  }
  // The replacement keeps the permissions (and, where allowed, the owner) of
  // the file it replaces.
  if (exists) {
    if (existing.st_uid != geteuid() || existing.st_gid != getegid())
      (void)fchown(fd, existing.st_uid, existing.st_gid);
    (void)fchmod(fd, existing.st_mode & 07777);
  }
  FHandle = fd;
  return true;
}

void AtomicFile::Fail(const std::string& what, int error_number) {
  Discard();
  throw EInOutError(what + " \"" + FPath + "\": " + std::strerror(error_number));
}

void AtomicFile::Write(const char* data, size_t size) {
  if (!IsOpen()) throw EInOutError("\"" + FPath + "\" is not open");
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(static_cast<int>(FHandle), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", errno);
    }
    done += static_cast<size_t>(n);
  }
}

void AtomicFile::Commit() {
  if (!IsOpen()) throw EInOutError("\"" + FPath + "\" is not open");
  const int fd = static_cast<int>(FHandle);
  if (FDirect) {
    FHandle = kNoHandle;
    if (close(fd) != 0) throw EInOutError("Cannot write \"" + FPath + "\": " + std::strerror(errno));
    return;
  }
  if (fsync(fd) != 0) Fail("Cannot write", errno);
  if (FTempName.empty()) {
    // Name the unnamed file beside the target, then rename it over.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    CreationGuard guard;
    if (guard.Interrupted()) Fail("Cannot write", EINTR);
    for (;;) {
      FTempName = TemporaryNameBeside(FTarget, static_cast<unsigned long>(getpid()), g_temp_counter++);
      if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, FTempName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        FTempCleanup.Watch(FTempName);
        break;
      }
      const int saved = errno;
      FTempName.clear();
      if (saved != EEXIST) Fail("Cannot write", saved);
    }
  }
  FHandle = kNoHandle;
  if (close(fd) != 0) {
    const int saved = errno;
    Fail("Cannot write", saved);
  }
  if (rename(FTempName.c_str(), FTarget.c_str()) != 0) Fail("Cannot replace", errno);
  FTempName.clear();
  FTempCleanup.Forget();
}

void AtomicFile::Discard() {
  if (IsOpen()) close(static_cast<int>(FHandle));
  FHandle = kNoHandle;
  if (!FTempName.empty()) unlink(FTempName.c_str());
  FTempName.clear();
  FTempCleanup.Forget();
}

NameClaim::Result NameClaim::Claim(const std::string& path, std::string& error) {
  Release();
  CreationGuard guard;
  if (guard.Interrupted()) {
    error = std::strerror(EINTR);
    return kFailed;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return kTaken;
    error = std::strerror(errno);
    return kFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    return kFailed;
  }
  close(fd);
  FPath = path;
  FCleanup.Watch(path);
  FVolume = static_cast<uint64_t>(st.st_dev);
  FIndex = static_cast<uint64_t>(st.st_ino);
  return kClaimed;
}

void NameClaim::Release() {
  if (FPath.empty()) return;
  struct stat st;
  if (lstat(FPath.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == FVolume &&
      static_cast<uint64_t>(st.st_ino) == FIndex && st.st_size == 0)
    unlink(FPath.c_str());
  FPath.clear();
  FCleanup.Forget();
}

void NameClaim::Remove() {
  if (!FPath.empty()) unlink(FPath.c_str());
  FPath.clear();
  FCleanup.Forget();
}

}  // namespace platform
