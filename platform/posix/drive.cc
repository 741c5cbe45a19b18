// Drive figures, drive kinds and volume details on Linux: statvfs for the
// sizes, the mount table (libmount) for the file-system type, sysfs for the
// device, libblkid for label and UUID.
#include <blkid/blkid.h>
#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "platform/posix/mount_table.h"
#include "util/text.h"

namespace platform {

namespace {
// Reads only the first line of the file and trims it; a missing or unreadable file yields an empty
// string, which callers treat as "no value".
std::string ReadSysfs(const std::string& path) {
  std::ifstream in(path);
  std::string value;
  std::getline(in, value);
  return Trim(value);
}

// Builds the sysfs folder of a device number, e.g. major 8, minor 1 gives "/sys/dev/block/8:1".
std::string SysfsBlockDir(dev_t dev) {
  return "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
}

// Reads a block-device property, from the partition or its whole disk.
std::string BlockProperty(dev_t dev, const std::string& name) {
  // An empty read, such as a file a partition lacks, triggers the second try one folder up.
  std::string dir = SysfsBlockDir(dev);
  std::string v = ReadSysfs(dir + "/" + name);
  if (v.empty()) v = ReadSysfs(dir + "/../" + name);
  return v;
}
}  // namespace

// Returns false only for an empty folder or a failing statvfs; the mount lookup and the sector
// query may fail without failing the call.
bool QueryDrive(const std::string& folder, DriveFigures& figures) {
  struct statvfs vfs;
  if (folder.empty() || statvfs(folder.c_str(), &vfs) != 0) return false;
  MountEntry mount;
  bool has_mount = FindMount(folder, mount);
  // The walk's rule: every call goes to a server (a share, a FUSE file system).
  figures.Remote = has_mount && IsServedFileSystem(mount.Type);
  figures.TotalBytes = static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
  // f_bavail counts the blocks free to unprivileged users, so FreeBytes can be less than the raw
  // free space.
  figures.FreeBytes = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  // A zero allocation unit for remote drives makes SectorsPerCluster zero below.
  figures.AllocationUnit = figures.Remote ? 0 : static_cast<int64_t>(vfs.f_frsize);
  // 512 stays when stat fails or sysfs gives no positive number.
  figures.BytesPerSector = 512;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) {
    int64_t sector;
    if (ParseInt(BlockProperty(st.st_dev, "queue/logical_block_size"), sector) && sector > 0)
      figures.BytesPerSector = sector;
  }
  // E.g. f_frsize 4096 over 512-byte sectors gives 8; BytesPerSector is always positive here, so
  // the division is defined.
  figures.SectorsPerCluster = figures.AllocationUnit / figures.BytesPerSector;
  figures.FreeClusters = static_cast<int64_t>(vfs.f_bavail);
  figures.TotalClusters = static_cast<int64_t>(vfs.f_blocks);
  return true;
}

// The checks run in order: no mount entry gives Unknown, then served, memory, optical and
// removable types, and anything left, including a failing stat, is Fixed.
DriveKind DriveKindOf(const std::string& folder) {
  MountEntry mount;
  if (!FindMount(folder, mount)) return DriveKind::Unknown;
  if (IsServedFileSystem(mount.Type)) return DriveKind::Remote;
  if (mount.Type == "tmpfs" || mount.Type == "ramfs") return DriveKind::RamDisk;
  if (mount.Type == "iso9660" || mount.Type == "udf") return DriveKind::CdRom;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && BlockProperty(st.st_dev, "removable") == "1")
    return DriveKind::Removable;
  return DriveKind::Fixed;
}

bool QueryVolume(const std::string& folder, VolumeInfo& info) {
  MountEntry mount;
  if (!FindMount(folder, mount)) return false;
  // E.g. type "ext4" is named "EXT4".
  info.FileSystemName = AsciiUpper(mount.Type);
  info.Root = mount.Target;
  info.Device = mount.Source;
  info.FileSystemType = mount.Type;
  // E.g. "/mnt/data" becomes "/mnt/data/"; "/" stays as it is.
  if (info.Root.empty() || info.Root.back() != '/') info.Root += '/';
  info.Label.clear();
  info.Serial.clear();
  // Only device-backed mounts are probed; others take their serial from the fsid below.
  if (StartsWith(mount.Source, "/dev/")) {
    if (blkid_probe probe = blkid_new_probe_from_filename(mount.Source.c_str())) {
      blkid_probe_enable_superblocks(probe, 1);
      blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
      if (blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value) info.Label = value;
        if (blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value) {
          std::string hex;
          // Keeps the first eight hex digits, uppercased, skipping dashes: a UUID
          // "a1b2c3d4-e5f6-…" gives "A1B2C3D4", "1A2B-3C4D" gives "1A2B3C4D".
          for (const char* p = value; *p && hex.size() < 8; ++p)
            if (std::isxdigit(static_cast<unsigned char>(*p))) hex += static_cast<char>(std::toupper(*p));
          info.Serial = hex;
        }
      }
      // The probe is freed whether or not probing found anything.
      blkid_free_probe(probe);
    }
  }
  // The fallback prints the low 32 bits of f_fsid as eight zero-padded uppercase hex digits.
  if (info.Serial.empty()) {
    struct statvfs vfs;
    if (statvfs(folder.c_str(), &vfs) == 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(vfs.f_fsid & 0xFFFFFFFFUL));
      info.Serial = buf;
    }
  }
  // Success does not promise a label or serial; either may still be empty.
  return true;
}

}  // namespace platform
