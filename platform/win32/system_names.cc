// Program folder, user, computer and owner names on Windows.
#include <windows.h>
#include <shlobj.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::Narrow;
using win32::Widen;

// The buffer is doubled until GetModuleFileNameW returns fewer characters than it holds, because a
// return equal to the size means the path was cut short; for example, 260 becomes 520. The result
// keeps its trailing separator, and ".\" is returned on failure or when there is no separator.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? ".\\" : Narrow(path.substr(0, slash + 1));
}

std::string InstallationFolder() { return ProgramFolder(); }

std::string ProfileFolder() {
  wchar_t buffer[MAX_PATH] = {};
  // The shell lookup comes first and the environment variable is the fallback; if both fail the
  // result is empty.
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return Narrow(buffer, wcslen(buffer));
  return GetEnvVar("USERPROFILE");
}

std::string UserStateFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return Narrow(buffer, wcslen(buffer));
  return GetEnvVar("LOCALAPPDATA");
}

std::string GetEnvVar(const std::string& name) {
  const std::wstring wide = Widen(name);
  // The first call, with no buffer, returns the size the value needs including its terminator, and
  // 0 for an unset variable. The second call returns the length without the terminator, so the
  // resize drops it.
  DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  value.resize(n);
  return Narrow(value);
}

std::string ComputerName() {
  wchar_t buffer[256] = {};
  DWORD n = 256;
  if (!GetComputerNameW(buffer, &n)) return "";
  return Narrow(buffer, n);
}

std::string FullHostName() {
  wchar_t buffer[512] = {};
  DWORD n = 512;
  if (!GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &n) || n == 0)
    return ComputerName();
  return Narrow(buffer, n);
}

std::string UserName() {
  wchar_t buffer[256] = {};
  DWORD n = 256;
  if (!GetUserNameW(buffer, &n) || n == 0) return "";
  return Narrow(buffer, n - 1);  // the length counts the terminating zero
}

namespace {
// Owners seen so far: SID bytes to number, number to account name. A scan
// sees few owners and millions of files.
struct OwnerTable {
  // Guards both containers, since the walk may ask from several threads.
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> ids;
  // Names are indexed by owner number; slot 0 is reserved, so number 0 means unknown and resolves
  // to "".
  std::vector<std::string> names{""};  // number 0: no owner
};
OwnerTable& Owners() {
  // A function-local static is built on first use, and C++ makes that initialization thread-safe.
  static OwnerTable table;
  return table;
}

std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD name_length = 256, domain_length = 256;
  SID_NAME_USE use;
  // The domain is discarded. A failed lookup gives "", and that empty name is cached for the SID
  // like any other.
  if (!LookupAccountSidW(nullptr, sid, name, &name_length, domain, &domain_length, &use)) return "";
  return Narrow(name, name_length);
}

uint32_t IdOfSid(PSID sid) {
  // The key is the SID's raw bytes, GetLengthSid long, so equal SIDs always meet the same entry.
  const std::string key(static_cast<const char*>(sid), GetLengthSid(sid));
  OwnerTable& table = Owners();
  std::lock_guard lock(table.mutex);
  auto it = table.ids.find(key);
  if (it != table.ids.end()) return it->second;
  // Numbers are handed out in the order owners are first seen: the first SID gets 1, the next 2.
  const uint32_t id = static_cast<uint32_t>(table.names.size());
  // The name is looked up while the lock is held, so each SID is looked up once and other threads
  // wait meanwhile.
  table.names.push_back(AccountName(sid));
  table.ids.emplace(key, id);
  return id;
}
}  // namespace

namespace win32 {
uint32_t OwnerIdOfFile(const std::wstring& path) {
  // Most descriptors fit in the first buffer; a larger one is asked for again.
  std::vector<unsigned char> buffer(1024);
  DWORD needed = 0;
  // The loop grows the buffer to the reported size only while the call says it is too small and
  // asks for more; any other failure ends with owner 0.
  while (!GetFileSecurityW(path.c_str(), OWNER_SECURITY_INFORMATION, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &needed)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return 0;
    buffer.resize(needed);
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) || owner == nullptr) return 0;
  return IdOfSid(owner);
}

FileOwnerAndLinks OwnerAndLinksOfFile(const std::wstring& path) {
  FileOwnerAndLinks result;
  // READ_CONTROL reads the owner and FILE_READ_ATTRIBUTES allows the queries. Backup semantics let
  // a folder be opened, and opening the reparse point itself means a link is never followed to its
  // target.
  HANDLE file = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Without a handle, only the owner comes from the path-based call, and LinkCount stays 0.
    result.OwnerId = OwnerIdOfFile(path);
    return result;
  }
  // The link count alone costs one query; the file's identity (which asks
  // the volume too) is needed only for a file with more than one name.
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    result.LinkCount = standard.NumberOfLinks;
    BY_HANDLE_FILE_INFORMATION info;
    // Volume and Index stay 0 unless the file has more than one name.
    if (result.LinkCount > 1 && GetFileInformationByHandle(file, &info)) {
      result.Volume = info.dwVolumeSerialNumber;
      result.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
  }
  // The owner straight from the handle (GetSecurityInfo would copy the
  // descriptor into memory of its own first).
  std::vector<unsigned char> buffer(1024);
  DWORD needed = 0;
  bool read = false;
  while (!(read = GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), &needed))) {
    // Leaving the loop here keeps `read` false, so OwnerId stays 0 while any link figures already
    // read are kept.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) break;
    buffer.resize(needed);
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (read && GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) && owner != nullptr)
    result.OwnerId = IdOfSid(owner);
  CloseHandle(file);
  return result;
}

}  // namespace win32

// A number never handed out gives an empty name, the same as number 0.
std::string OwnerNameOfId(uint32_t owner_id) {
  OwnerTable& table = Owners();
  std::lock_guard lock(table.mutex);
  return owner_id < table.names.size() ? table.names[owner_id] : std::string();
}

std::string FileOwner(const std::string& path) {
  // The lookup goes through the long-path form, so deep paths work too.
  return OwnerNameOfId(win32::OwnerIdOfFile(win32::LongPath(path)));
}

}  // namespace platform
