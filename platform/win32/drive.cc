// Drive figures, kind and volume information on Windows.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/directory_reader.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "util/text.h"

namespace platform {

namespace {
// Either slash form counts, so "//server/share" matches, and so does a "\\?\" prefixed path, which
// FileSystemOf strips before asking.
bool IsUncPath(const std::string& path) {
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// The root of the volume that holds `folder` ("C:\", "\\server\share\", or a
// mount folder), ending in "\"; empty when it cannot be found.
std::wstring VolumeRoot(const std::string& folder) {
  // GetVolumePathNameW gives "C:\" for "C:\data\x", or the mount folder's path when one lies in
  // between; the trailing backslash is added if it is missing.
  const std::wstring wide = win32::Widen(folder);
  wchar_t root[MAX_PATH + 1] = {};
  if (GetVolumePathNameW(wide.c_str(), root, MAX_PATH)) {
    std::wstring out = root;
    if (!out.empty() && out.back() != L'\\') out += L'\\';
    return out;
  }
  // When the system cannot say, a path such as "D:\x" still yields "D:\"; any other path yields
  // empty, which callers take as failure.
  if (folder.size() >= 2 && folder[1] == ':') return win32::Widen(folder.substr(0, 2)) + L"\\";
  return {};
}
}  // namespace

bool QueryDrive(const std::string& folder, DriveFigures& figures) {
  const std::wstring root = VolumeRoot(folder);
  if (root.empty()) return false;
  ULARGE_INTEGER available, total, free_total;
  // FreeBytes takes the space this caller may use, which under a quota can be less than the
  // volume's free total.
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free_total)) return false;
  figures.TotalBytes = static_cast<int64_t>(total.QuadPart);
  figures.FreeBytes = static_cast<int64_t>(available.QuadPart);
  figures.Remote = IsUncPath(folder) || GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  // The cluster figures are optional: if they cannot be read, the call still succeeds, with
  // AllocationUnit 0.
  if (GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                        &total_clusters)) {
    figures.SectorsPerCluster = sectors_per_cluster;
    figures.BytesPerSector = bytes_per_sector;
    figures.FreeClusters = free_clusters;
    figures.TotalClusters = total_clusters;
    // For 8 sectors of 512 bytes the unit is 4096; remote drives report 0, since their clusters
    // are the server's.
    figures.AllocationUnit = figures.Remote ? 0 : static_cast<int64_t>(sectors_per_cluster) * bytes_per_sector;
  } else {
    figures.AllocationUnit = 0;
  }
  return true;
}

DriveKind DriveKindOf(const std::string& folder) {
  // A share path is known as remote without asking the system.
  if (IsUncPath(folder)) return DriveKind::Remote;
  const std::wstring root = VolumeRoot(folder);
  // An empty root passes null, which GetDriveTypeW takes as the root of the current folder.
  switch (GetDriveTypeW(root.empty() ? nullptr : root.c_str())) {
    case DRIVE_NO_ROOT_DIR: return DriveKind::NoRoot;
    case DRIVE_REMOVABLE: return DriveKind::Removable;
    case DRIVE_FIXED: return DriveKind::Fixed;
    case DRIVE_REMOTE: return DriveKind::Remote;
    case DRIVE_CDROM: return DriveKind::CdRom;
    case DRIVE_RAMDISK: return DriveKind::RamDisk;
    default: return DriveKind::Unknown;
  }
}

// A \\server\share\ path, or a drive letter the system says is remote
// (a mapped share): every call is a round trip to the server.
FileSystemKind FileSystemOf(const std::string& path) {
  FileSystemKind kind;
  // The long-path prefix: "\\?\UNC\server\share\" is a share,
  // "\\?\C:\" a drive.
  std::string folder = path;
  // "\\?\UNC\srv\share\" becomes "UNC\srv\share\" and then "\\srv\share\", while "\\?\C:\x"
  // becomes "C:\x".
  if (folder.rfind(R"(\\?\)", 0) == 0 || folder.rfind(R"(\\.\)", 0) == 0) {
    folder = folder.substr(4);
    if (AsciiUpper(folder.substr(0, 4)) == R"(UNC\)") folder = R"(\\)" + folder.substr(4);
  }
  if (IsUncPath(folder)) {
    kind.Type = "network path";
    kind.Network = true;
  } else if (DriveKindOf(folder) == DriveKind::Remote) {
    kind.Type = "network drive";
    kind.Network = true;
  } else {
    VolumeInfo volume;
    // A local volume that cannot be queried leaves Type as the default FileSystemKind gives it.
    if (QueryVolume(folder, volume)) kind.Type = volume.FileSystemName;
  }
  return kind;
}

bool QueryVolume(const std::string& folder, VolumeInfo& info) {
  const std::wstring root = VolumeRoot(folder);
  if (root.empty()) return false;
  wchar_t label[MAX_PATH + 1] = {}, file_system[MAX_PATH + 1] = {};
  DWORD serial = 0, max_component = 0, flags = 0;
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &max_component, &flags,
                             file_system, MAX_PATH + 1))
    return false;
  info.Label = win32::Narrow(label, wcslen(label));
  // FileSystemName is upper-cased for comparison, while FileSystemType keeps the name as the
  // system gave it.
  info.FileSystemName = AsciiUpper(win32::Narrow(file_system, wcslen(file_system)));
  char hex[16];
  // The serial always takes eight upper-case hex digits: 0x1A2B prints as "00001A2B".
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(serial));
  info.Serial = hex;
  info.Root = win32::Narrow(root);
  info.FileSystemType = win32::Narrow(file_system, wcslen(file_system));
  wchar_t volume[MAX_PATH + 1] = {};
  // Device is set only when the volume's name is found, and otherwise keeps its earlier value.
  if (GetVolumeNameForVolumeMountPointW(root.c_str(), volume, MAX_PATH + 1))
    info.Device = win32::Narrow(volume, wcslen(volume));
  return true;
}

}  // namespace platform
