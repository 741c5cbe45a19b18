// File and folder services on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/posix/long_path.h"
#include "util/errors.h"

namespace platform {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string NotRegularFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  const char* what = S_ISDIR(st.st_mode)                           ? "a folder"
                     : S_ISFIFO(st.st_mode)                        ? "a named pipe"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                     : S_ISSOCK(st.st_mode)                        ? "a socket"
                                                                   : "a special file";
  return std::string("is ") + what + ", not a regular file";
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  if (path.size() < PATH_MAX) return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // Too long for the kernel in one piece: the walk reads such folders too.
  const int fd = OpenFolderPath(AT_FDCWD, path, true);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string partial;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty() && !DirectoryExists(partial)) {
      if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  return DirectoryExists(path);
}

std::string FolderProblem(const std::string& folder, bool write) {
  struct stat st;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  if (access(folder.empty() ? "." : folder.c_str(), (write ? W_OK : R_OK) | X_OK) != 0)
    return std::strerror(errno);
  return "";
}

namespace {

std::string JoinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// When the last of `parts` names a symbolic link, `parts` becomes the
// components of the real path it leads to.
void ResolveLinkAtEnd(std::vector<std::string>& parts) {
  const std::string path = JoinParts(parts);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return;  // a dangling link: the text is all there is
  const std::string target = real;
  std::free(real);
  parts.clear();
  size_t pos = 1;
  while (pos < target.size()) {
    size_t next = target.find('/', pos);
    if (next == std::string::npos) next = target.size();
    if (next > pos) parts.push_back(target.substr(pos, next - pos));
    pos = next + 1;
  }
}

}  // namespace

std::string ExpandFullPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) return path;
      cwd.resize(cwd.size() * 2);
    }
    absolute = std::string(cwd.data()) + "/" + path;
  }
  bool trailing = !absolute.empty() && absolute.back() == '/';
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < absolute.size()) {
    size_t next = absolute.find('/', pos);
    if (next == std::string::npos) next = absolute.size();
    std::string part = absolute.substr(pos, next - pos);
    if (part == "..") {
      // After a symbolic link ".." is the parent of where the link leads, as
      // the system (and du, find, cd -P) take it; elsewhere the text alone
      // decides, so the path keeps the form it was given in.
      if (!parts.empty()) ResolveLinkAtEnd(parts);
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

namespace {
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error_number) {
  throw EInOutError(what + " \"" + path + "\": " + std::strerror(error_number));
}
}  // namespace

std::string ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open", path, errno);
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int saved = errno;
      close(fd);
      Fail("Cannot read", path, saved);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
  // A hard link fails when `to` exists, so nothing is replaced; file
  // systems without links take a rename after the test instead.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    error = std::strerror(EEXIST);
    return false;
  }
  struct stat there;
  if (lstat(to.c_str(), &there) == 0) {
    error = std::strerror(EEXIST);
    return false;
  }
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

NewFileResult CreateNewFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  close(fd);
  return NewFileResult::Created;
}

int64_t AppendToFile(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) Fail("Cannot open", path, errno);
  struct stat before;
  if (fstat(fd, &before) != 0) {
    const int saved = errno;
    close(fd);
    Fail("Cannot open", path, saved);
  }
  // One write with O_APPEND keeps a record whole against other appenders.
  int cause = ENOSPC;  // a short write means the space ran out
  auto write_once = [fd, &cause](const char* data, size_t size) {
    ssize_t n;
    do {
      n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) cause = errno;
    return n;
  };
  ssize_t n = write_once(content.data(), content.size());
  // A short write is what the space or the size limit allowed; writing the
  // rest either completes the record or tells why it cannot.
  if (n > 0 && static_cast<size_t>(n) < content.size()) {
    const ssize_t rest = write_once(content.data() + n, content.size() - n);
    if (rest > 0) n += rest;
  }
  if (n == static_cast<ssize_t>(content.size())) {
    if (close(fd) != 0) Fail("Cannot write", path, errno);
    return static_cast<int64_t>(before.st_size);
  }
  // Nothing of a record that could not be written whole stays in the file;
  // a file that held nothing before goes again.
  if (before.st_size == 0)
    unlink(path.c_str());
  else
    (void)ftruncate(fd, before.st_size);
  close(fd);
  Fail("Cannot write", path, cause);
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace platform
