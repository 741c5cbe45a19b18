// Program folder, user, host and owner names on Linux.
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

std::string ProgramFolder() {
  // readlink adds no terminating null, so the byte count it returns sets the string's length
  // below.
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return "./";
  path.resize(static_cast<size_t>(n));
  // realpath resolves links along the executable's path; when it fails, the path readlink gave is
  // kept.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved) {
    path = resolved;
    std::free(resolved);
  }
  // The trailing slash is kept: "/usr/bin/tool" gives "/usr/bin/".
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string InstallationFolder() {
  const std::string program = ProgramFolder();
  struct stat st;
  auto is_folder = [&st](const std::string& path) { return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode); };
  // A "data" folder beside the program wins; for "/usr/bin/" the next try is
  // "/usr/bin/../share/tarvelo/" as ExpandFullPath gives it, and with neither the program folder
  // is returned.
  if (is_folder(program + "data")) return program;
  const std::string shared = ExpandFullPath(program + "../share/tarvelo/");
  return is_folder(shared + "data") ? shared : program;
}

std::string ProfileFolder() {
  const char* home = std::getenv("HOME");
  // A non-empty HOME is taken over the password database entry of the effective user.
  if (home && *home) return home;
  if (passwd* pw = getpwuid(geteuid())) return pw->pw_dir ? pw->pw_dir : "";
  return "";
}

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;  // a relative value is to be ignored
  const std::string home = ProfileFolder();
  // With no usable XDG_STATE_HOME, the state folder is ".local/state" in the profile folder, or
  // empty when no profile folder is known.
  return home.empty() ? "" : home + "/.local/state";
}

std::string GetEnvVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string ComputerName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // One byte less than the buffer is passed, so the zeroed last byte stays a terminator even if
  // the name is cut.
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  std::string name = buf;
  // Only the first label is kept: "build7.lab" gives "build7".
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FullHostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string UserName() {
  // The effective user's account name from the password database comes first, then the USER
  // variable.
  if (passwd* pw = getpwuid(geteuid()))
    if (pw->pw_name && *pw->pw_name) return pw->pw_name;
  return GetEnvVar("USER");
}

std::string OwnerNameOfId(uint32_t owner_id) {
  // One lookup per distinct id: a scan sees few owners and millions of files.
  static std::unordered_map<uint32_t, std::string> cache;
  auto it = cache.find(owner_id);
  if (it != cache.end()) return it->second;
  std::string name;
  passwd entry;
  passwd* result = nullptr;
  // getpwuid_r puts the entry's strings into this buffer, so the name is copied out before it goes
  // away.
  std::string buffer(16384, '\0');
  // A zero return with a null `result` means the id has no entry.
  if (getpwuid_r(owner_id, &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_name)
    name = result->pw_name;
  else
    name = std::to_string(owner_id);  // as ls -l shows an id without an entry
  cache.emplace(owner_id, name);
  return name;
}

std::string FileOwner(const std::string& path) {
  struct stat st;
  // lstat gives a link's own owner, not its target's; a path that cannot be examined yields empty.
  if (lstat(path.c_str(), &st) != 0) return "";
  return OwnerNameOfId(st.st_uid);
}

}  // namespace platform
