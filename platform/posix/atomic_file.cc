// Files replaced whole on Linux: the new file is made unnamed (O_TMPFILE) in
// the target's folder where the file system allows it, so even a killed
// process leaves nothing behind; elsewhere it gets a name of its own beside
// the target. Either way it is flushed and renamed over the target at the end.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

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

// A folder every user may write to that keeps entries to their owners.
bool SharedFolder(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The folder that holds `path` (an absolute path without a trailing "/").
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The components of `path`, "." and empty ones left out.
void PushComponents(const std::string& path, std::vector<std::string>& reversed) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    const size_t next = std::min(path.find('/', at), path.size());
    if (next > at && path.compare(at, next - at, ".") != 0) parts.push_back(path.substr(at, next - at));
    at = next + 1;
  }
  reversed.insert(reversed.end(), parts.rbegin(), parts.rend());
}

constexpr const char* kOtherUsersLink =
    "is reached through a symbolic link that another user made in a folder shared by all users (sticky and "
    "writable by all); it is not followed";
constexpr const char* kOtherUsersFile =
    "belongs to another user in a folder shared by all users (sticky and writable by all); it is not written";

// Walks `path` as the kernel resolves it, following its links, and refuses
// (false, the cause in `error`) a link in a shared folder whose owner is
// neither the folder's owner nor this user: the rule of fs.protected_symlinks.
// A name that cannot be looked at ends the walk: what follows is not on disk.
bool LinksOnTheWayAllowed(const std::string& path, std::string& error) {
  std::vector<std::string> todo;  // components still to walk, the next last
  std::string start = path;
  if (start.empty() || start[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return true;
    start = std::string(cwd) + "/" + start;
  }
  PushComponents(start, todo);
  std::string done = "/";
  const uid_t self = geteuid();
  for (int links = 0; !todo.empty();) {
    const std::string name = todo.back();
    todo.pop_back();
    if (name == "..") {
      done = ParentOf(done);
      continue;
    }
    const std::string here = done == "/" ? "/" + name : done + "/" + name;
    struct stat st;
    if (lstat(here.c_str(), &st) != 0) return true;
    if (!S_ISLNK(st.st_mode)) {
      done = here;
      continue;
    }
    struct stat folder;
    if (st.st_uid != self && stat(done.c_str(), &folder) == 0 && SharedFolder(folder) && st.st_uid != folder.st_uid) {
      error = kOtherUsersLink;
      return false;
    }
    if (++links > 40) return true;  // the open itself says "Too many levels of symbolic links"
    char target[PATH_MAX];
    const ssize_t n = readlink(here.c_str(), target, sizeof target - 1);
    if (n <= 0) return true;
    const std::string to(target, static_cast<size_t>(n));
    // A link of /proc to a pipe or a terminal ("pipe:[...]") names nothing further on disk.
    PushComponents(to, todo);
    if (to[0] == '/') done = "/";
  }
  return true;
}

// An existing file of another user in a shared folder, the rule of
// fs.protected_regular and fs.protected_fifos.
bool OtherUsersFileInSharedFolder(const std::string& target, const struct stat& existing) {
  if (existing.st_uid == geteuid()) return false;
  struct stat folder;
  const size_t slash = target.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  return stat(parent.c_str(), &folder) == 0 && SharedFolder(folder) && existing.st_uid != folder.st_uid;
}

// An unnamed file can be given a name through /proc; without /proc mounted
// the named fallback is used from the start.
bool CanNameUnnamedFiles() {
  static const bool kProc = access("/proc/self/fd", X_OK) == 0;
  return kProc;
}
}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(const std::string& path, std::string& error, NameRule rule) {
  Discard();
  FPath = path;
  FTempName.clear();
  FTempCleanup.Forget();
  FDirect = false;
  const bool follow = rule == NameRule::kFollowLinks;
  if (follow && !LinksOnTheWayAllowed(path, error)) return false;
  FTarget = follow ? ResolveLink(path) : path;

  struct stat existing;
  const bool exists = (follow ? stat(FTarget.c_str(), &existing) : lstat(FTarget.c_str(), &existing)) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  if (exists && follow && OtherUsersFileInSharedFolder(FTarget, existing)) {
    error = kOtherUsersFile;
    return false;
  }
  if (exists && follow && !S_ISREG(existing.st_mode)) {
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
  if (exists && S_ISREG(existing.st_mode) && access(FTarget.c_str(), W_OK) != 0) {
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
  if (exists && S_ISREG(existing.st_mode)) {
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

bool ProcessRunning(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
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
