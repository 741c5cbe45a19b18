/*
 * Sorts mount types into fixed sets and finds a path's entry in the libmount table, which is
 * parsed on first use and kept for the run. A failed parse leaves the table null, and every lookup
 * then reports nothing. FindMount resolves the path and finds the mount point holding it;
 * MountTypeAt matches only an exact target.
 */
#include "platform/posix/mount_table.h"

#include <libmount/libmount.h>
#include <stdlib.h>

#include <set>

namespace platform {

namespace {
const std::set<std::string> kPseudoTypes = {
    "proc",      "sysfs",   "devtmpfs", "devpts", "cgroup",     "cgroup2", "debugfs",
    "tracefs",   "securityfs", "pstore", "bpf",   "configfs",   "fusectl", "mqueue",
    "binfmt_misc", "autofs", "hugetlbfs", "efivarfs", "nsfs",    "rpc_pipefs"};

const std::set<std::string> kServedTypes = {
    "nfs",   "nfs4",  "cifs",   "smb3",    "smbfs", "9p",    "lustre",  "ceph",     "gpfs",
    "glusterfs", "beegfs", "afs", "ncpfs", "davfs", "coda", "orangefs", "virtiofs", "fuse"};

// The mount table, read once per run.
libmnt_table* Table() {
  // A function-local static is built once, even with several threads; the table is never freed.
  static libmnt_table* table = [] {
    libmnt_table* t = mnt_new_table();
    if (t && mnt_table_parse_mtab(t, nullptr) != 0) {
      mnt_unref_table(t);
      t = nullptr;
    }
    return t;
  }();
  return table;
}

// Null strings from libmount become empty strings.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

bool IsPseudoFileSystem(const std::string& type) { return kPseudoTypes.count(type) > 0; }

// Both "fuse" and any "fuse.<name>" count as served; "fuseblk" matches neither.
bool IsServedFileSystem(const std::string& type) {
  // fuseblk serves a local disk (ntfs-3g and the like).
  return kServedTypes.count(type) > 0 || (type.rfind("fuse.", 0) == 0);
}

bool FindMount(const std::string& path, MountEntry& entry) {
  libmnt_table* table = Table();
  if (!table) return false;
  // A path that realpath cannot resolve, such as a missing one, is looked up as given.
  char* real = realpath(path.c_str(), nullptr);
  std::string target = real ? real : path;
  free(real);
  // Searching backward makes the most recent mount win where mounts are stacked on one point.
  libmnt_fs* fs = mnt_table_find_mountpoint(table, target.c_str(), MNT_ITER_BACKWARD);
  if (!fs) return false;
  entry.Target = Text(mnt_fs_get_target(fs));
  entry.Source = Text(mnt_fs_get_source(fs));
  entry.Type = Text(mnt_fs_get_fstype(fs));
  return true;
}

std::string MountTypeAt(const std::string& path) {
  libmnt_table* table = Table();
  if (!table) return "";
  // Unlike FindMount, the path is neither resolved nor widened to its mount point; no exact target
  // gives an empty string.
  libmnt_fs* fs = mnt_table_find_target(table, path.c_str(), MNT_ITER_BACKWARD);
  return fs ? Text(mnt_fs_get_fstype(fs)) : "";
}

}  // namespace platform
