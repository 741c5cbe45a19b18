// A folder's volume on Linux: the mount table's entry that holds it, whose
// source is the block device, and the folder's path below the mount's root.
#include "platform/volume_location.h"

#include <libmount/libmount.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/mount_table.h"

namespace platform {

namespace {

// Empty when realpath fails, for example for a path that does not exist.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string result = real ? real : "";
  free(real);
  return result;
}

// The trailing slash makes prefix tests match whole components: "/mnt/a/" is no prefix of
// "/mnt/ab/"; an empty path becomes "/".
std::string WithDelim(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Every mount point strictly below `folder` (a real path ending in "/"),
// relative to it.
std::vector<std::string> MountsBelow(const std::string& folder) {
  std::vector<std::string> below;
  libmnt_table* table = mnt_new_table();
  if (!table) return below;
  // With no file name, libmount reads the system's current table of mounts.
  if (mnt_table_parse_mtab(table, nullptr) == 0) {
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it && mnt_table_next_fs(table, it, &fs) == 0) {
      const char* target = mnt_fs_get_target(fs);
      if (!target) continue;
      const std::string t = WithDelim(target);
      // Only targets strictly longer than `folder` count: for "/srv/", the target "/srv/data"
      // gives "data/" and "/srv" itself is skipped.
      if (t.size() > folder.size() && t.compare(0, folder.size(), folder) == 0) {
        const std::string relative = t.substr(folder.size());
        bool known = false;
        // Mounts stacked on one point are listed once.
        for (const std::string& b : below) known = known || b == relative;
        if (!known) below.push_back(relative);
      }
    }
    mnt_free_iter(it);
  }
  mnt_unref_table(table);
  return below;
}

// Root is the folder of the file system that the mount shows at Target, "/" for the whole file
// system.
struct Mount {
  std::string Target, Source, Type, Root;
};

// The mount of `device` at its file system's root (the first found).
bool MountOfDevice(const std::string& device, Mount& out) {
  // The resolved device lets a link such as a by-uuid name match a table entry that names the
  // device node itself.
  const std::string real = RealPath(device);
  libmnt_table* table = mnt_new_table();
  if (!table) return false;
  bool found = false;
  if (mnt_table_parse_mtab(table, nullptr) == 0) {
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (!found && it && mnt_table_next_fs(table, it, &fs) == 0) {
      const char* source = mnt_fs_get_source(fs);
      const char* root = mnt_fs_get_root(fs);
      // Entries without source or target, and mounts of a subfolder of the file system, are passed
      // over; an entry without a root is taken as the whole file system.
      if (!source || !mnt_fs_get_target(fs) || (root && std::strcmp(root, "/") != 0)) continue;
      if (source == device || (!real.empty() && RealPath(source) == real)) {
        out = {mnt_fs_get_target(fs), source, mnt_fs_get_fstype(fs) ? mnt_fs_get_fstype(fs) : "", "/"};
        found = true;
      }
    }
    mnt_free_iter(it);
  }
  mnt_unref_table(table);
  return found;
}

// The mount that holds the real path `path`.
bool MountHolding(const std::string& path, Mount& out) {
  libmnt_table* table = mnt_new_table();
  if (!table) return false;
  bool found = false;
  if (mnt_table_parse_mtab(table, nullptr) == 0) {
    // libmount looks for `path` and then its parents; searching backward finds the latest entry,
    // so the mount on top of a stacked point is the one found.
    if (libmnt_fs* fs = mnt_table_find_mountpoint(table, path.c_str(), MNT_ITER_BACKWARD)) {
      const char* source = mnt_fs_get_source(fs);
      const char* type = mnt_fs_get_fstype(fs);
      const char* root = mnt_fs_get_root(fs);
      out = {mnt_fs_get_target(fs), source ? source : "", type ? type : "", root ? root : "/"};
      found = true;
    }
  }
  mnt_unref_table(table);
  return found;
}

}  // namespace

bool LocateVolumeOfFolder(const std::string& folder, VolumeLocation& out, std::string& why) {
  // Cleared first, so a failure leaves no fields from an earlier call.
  out = VolumeLocation();
  const std::string real = RealPath(folder);
  struct stat st;
  // errno comes from whichever of realpath or stat failed.
  if (real.empty() || stat(real.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  Mount mount;
  if (!MountHolding(real, mount)) {
    why = "it is in no mounted file system";
    return false;
  }
  out.Type = mount.Type;
  struct stat device;
  // Only an absolute source that is a block device qualifies; sources such as tmpfs or
  // "server:/share" are refused here.
  if (mount.Source.empty() || mount.Source[0] != '/' || stat(mount.Source.c_str(), &device) != 0 ||
      !S_ISBLK(device.st_mode)) {
    why = "its file system (" + (mount.Type.empty() ? std::string("of unknown type") : mount.Type) +
          ") lies on no block device";
    return false;
  }
  out.Device = mount.Source;
  out.MountPoint = WithDelim(mount.Target);
  // The number of the file system the folder lies on, not the device node's own number.
  out.DeviceNumber = st.st_dev;
  // The folder below the mount point, below the mount's root in the volume.
  const std::string target = WithDelim(mount.Target);
  // With target "/home/" and real "/home/u/docs", the rest is "u/docs/"; for a mount of the
  // subfolder "/exports" at "/srv", the real path "/srv/x" gives Inside "/exports/x/".
  const std::string rest = WithDelim(real).substr(std::min(target.size(), WithDelim(real).size()));
  out.Inside = WithDelim(mount.Root) + rest;
  out.MountsBelow = MountsBelow(WithDelim(real));
  return true;
}

bool LocateVolume(const std::string& device, const std::string& inside, VolumeLocation& out, std::string& why) {
  out = VolumeLocation();
  struct stat st;
  if (stat(device.c_str(), &st) != 0) {
    why = device + ": " + std::strerror(errno);
    return false;
  }
  out.Device = device;
  // A relative or empty `inside` is made absolute: "" becomes "/" and "photos" becomes "/photos".
  out.Inside = inside.empty() || inside[0] != '/' ? "/" + inside : inside;
  Mount mount;
  // Only when the device is mounted at its file system's root are the type, mount point and mounts
  // below known.
  if (MountOfDevice(device, mount)) {
    out.Type = mount.Type;
    out.MountPoint = WithDelim(mount.Target);
    struct stat root;
    if (stat(out.MountPoint.c_str(), &root) == 0) out.DeviceNumber = root.st_dev;
    // The mount point joined with Inside minus its leading slash: "/mnt/usb/" and "/photos/" give
    // "/mnt/usb/photos/".
    const std::string folder = out.MountPoint + WithDelim(out.Inside).substr(1);
    const std::string real = RealPath(folder);
    if (!real.empty()) out.MountsBelow = MountsBelow(WithDelim(real));
  } else {
    // Not mounted: a number of its own, as a mount of it would get.
    out.DeviceNumber = S_ISBLK(st.st_mode) ? st.st_rdev : makedev(0xFFF, static_cast<unsigned>(st.st_ino & 0xFFFFF));
  }
  // An unmounted device still succeeds, with Type and MountPoint left empty.
  return true;
}

}  // namespace platform
