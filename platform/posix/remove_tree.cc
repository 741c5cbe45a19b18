#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string Cause(const std::string& path, int error) { return "\"" + path + "\": " + std::strerror(error); }

// The names in the open folder `fd`, without "." and "..". The folder's
// descriptor stays open for the caller.
bool Names(int fd, std::vector<std::string>& names, int& error) {
  const int copy = dup(fd);
  if (copy < 0) {
    error = errno;
    return false;
  }
  DIR* dir = fdopendir(copy);
  if (!dir) {
    error = errno;
    close(copy);
    return false;
  }
  // The copy shares the position of `fd`, which an earlier reading left
  // at the end.
  rewinddir(dir);
  errno = 0;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    errno = 0;
  }
  error = errno;
  closedir(dir);
  return error == 0;
}

// Opens the folder `name` of `parent` without following a link.
int OpenFolder(int parent, const char* name) {
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Calls `visit(name, path below, status)` for each entry of the folder open
// at `fd` (shown as `path`), links not followed; stops at the first problem.
template <typename Visit>
std::string EachEntry(int fd, const std::string& path, Visit&& visit) {
  std::vector<std::string> names;
  int error = 0;
  if (!Names(fd, names, error)) return Cause(path, error);
  for (const std::string& name : names) {
    struct stat st {};
    const std::string below = path + "/" + name;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Cause(below, errno);
    std::string problem = visit(name, below, st);
    if (!problem.empty()) return problem;
  }
  return "";
}

// Calls `inside(sub)` with the folder `name` of `parent` open as `sub`.
template <typename Inside>
std::string InFolder(int parent, const std::string& name, const std::string& below, Inside&& inside) {
  const int sub = OpenFolder(parent, name.c_str());
  if (sub < 0) return Cause(below, errno);
  std::string problem = inside(sub);
  close(sub);
  return problem;
}

// The first pass: whether the folder open at `fd` (shown as `path`) and
// everything below it can be removed, without removing anything.
std::string Check(int fd, const std::string& path, dev_t device) {
  struct stat own {};
  if (fstat(fd, &own) != 0) return Cause(path, errno);
  if (own.st_dev != device) return "\"" + path + "\" is a mount point (another file system): not deleted";
  // Its entries go only where the folder may be written and searched.
  if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return Cause(path, errno);
  return EachEntry(fd, path, [&](const std::string& name, const std::string& below, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return std::string();
    return InFolder(fd, name, below, [&](int sub) { return Check(sub, below, device); });
  });
}

// The second pass: removes what the folder open at `fd` holds.
std::string Empty(int fd, const std::string& path) {
  return EachEntry(fd, path, [&](const std::string& name, const std::string& below, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return unlinkat(fd, name.c_str(), 0) != 0 ? Cause(below, errno) : std::string();
    std::string problem = InFolder(fd, name, below, [&](int sub) { return Empty(sub, below); });
    if (problem.empty() && unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) problem = Cause(below, errno);
    return problem;
  });
}

}  // namespace

std::string RemoveTree(const std::string& given) {
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string parent_path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "\"" + given + "\": not a name that can be deleted";
  const int parent = open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return Cause(parent_path, errno);
  struct stat holder {}, st {};
  std::string problem;
  if (fstat(parent, &holder) != 0 || fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    problem = Cause(path, errno);
  } else if (faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    problem = Cause(parent_path, errno);
  } else if (!S_ISDIR(st.st_mode)) {
    if (unlinkat(parent, name.c_str(), 0) != 0) problem = Cause(path, errno);
  } else if (st.st_dev != holder.st_dev) {
    problem = "\"" + path + "\" is a mount point (another file system): not deleted";
  } else {
    const int fd = OpenFolder(parent, name.c_str());
    if (fd < 0) {
      problem = Cause(path, errno);
    } else {
      problem = Check(fd, path, holder.st_dev);
      if (problem.empty()) problem = Empty(fd, path);
      close(fd);
      if (problem.empty() && unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) problem = Cause(path, errno);
    }
  }
  close(parent);
  return problem;
}

}  // namespace platform
