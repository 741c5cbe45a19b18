// One folder at a time on Linux: getdents64 on the folder, one statx per
// entry relative to it. A folder is reached from a folder above it held open
// (by name, step by step), else by its path.
#include "platform/directory_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/content_reader.h"
#include "platform/platform.h"
#include "platform/posix/long_path.h"
#include "platform/posix/mount_table.h"

namespace platform {

namespace {

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The device number as stat's st_dev gives it (what du, ncdu and find see).
uint64_t DeviceOf(const struct statx& st) { return makedev(st.stx_dev_major, st.stx_dev_minor); }

constexpr unsigned kStatxFields = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE |
                                  STATX_BLOCKS | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_INO;

// The metadata of one entry named `name` from what statx gave.
void Describe(const struct statx& sx, const char* name, DirectoryEntry& e) {
  const mode_t mode = sx.stx_mode;
  e.Attributes |= PosixAttributes(mode, name);
  e.IsFolder = S_ISDIR(mode);
  e.Size = static_cast<int64_t>(sx.stx_size);
  if (sx.stx_mask & STATX_BLOCKS) e.AllocatedSize = static_cast<int64_t>(sx.stx_blocks) * 512;
  e.ModifiedTime = sx.stx_mtime.tv_sec;
  e.ChangedNs = ChangedStamp(StampNs(sx.stx_mtime.tv_sec, 1000000000, sx.stx_mtime.tv_nsec),
                             StampNs(sx.stx_ctime.tv_sec, 1000000000, sx.stx_ctime.tv_nsec));
  e.AccessedTime = sx.stx_atime.tv_sec;
  e.CreatedTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  e.OwnerId = sx.stx_uid;
  e.GroupId = sx.stx_gid;
  e.Mode = mode;
  e.LinkCount = sx.stx_nlink;
  e.Id = {DeviceOf(sx), sx.stx_ino};
}

std::string Cause(int error) { return std::strerror(error); }

}  // namespace

struct FolderReader::State {
  std::unique_ptr<char[]> buffer{new char[kListBufferSize]};
  std::vector<size_t> name_offsets;
  static constexpr size_t kListBufferSize = 64 * 1024;
  // Folders are opened without moving their access time (a scan is not a
  // use); only their owner and root may ask that, so once refused the
  // reader no longer asks.
  bool no_access_time = true;
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}

FolderReader::~FolderReader() = default;

FolderHandle::~FolderHandle() { close(static_cast<int>(native_)); }

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// An open folder's file number cannot change: what the system has cached
// will do, which saves a share a round trip per folder.
FolderId IdOf(int fd) {
  struct statx self;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &self) != 0) return {};
  return {DeviceOf(self), self.stx_ino};
}

constexpr const char* kChanged = "folder changed during the scan";

// Opens the folder at the end of `route`, never following a link and
// checking every folder on the way against the id its parent's listing
// gave. -1 with errno, or with `changed` set when a folder on the way is
// another one now.
int OpenByRoute(const FolderRoute& route, bool& changed, bool& no_access_time) {
  int current = static_cast<int>(route.From->Native());
  std::string name;
  for (size_t i = 0; i < route.Steps.size(); ++i) {
    const FolderStep& step = route.Steps[i];
    name.assign(step.Name);
    int next = openat(current, name.c_str(), kOpenFolder | O_NOFOLLOW | (no_access_time ? O_NOATIME : 0));
    if (next < 0 && errno == EPERM && no_access_time) {
      no_access_time = false;
      next = openat(current, name.c_str(), kOpenFolder | O_NOFOLLOW);
    }
    const int saved = errno;
    if (current != route.From->Native()) close(current);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    // The last step is checked by the caller, which needs the id anyway.
    if (i + 1 < route.Steps.size() && step.Id.Known() && !(IdOf(next) == step.Id)) {
      close(next);
      changed = true;
      return -1;
    }
    current = next;
  }
  // No steps: the folder held open itself, on a descriptor of its own.
  return current == route.From->Native() ? fcntl(current, F_DUPFD_CLOEXEC, 0) : current;
}

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

void FolderReader::Read(const std::string& folder, const FolderId& expected, FolderListing& out) {
  Read(folder, FolderRoute{}, expected, false, out);
}

std::shared_ptr<FolderHandle> ParentOf(const FolderHandle& folder, const FolderId& expected) {
  const int fd = openat(static_cast<int>(folder.Native()), "..", kOpenFolder);
  if (fd < 0) return nullptr;
  if (!expected.Known() || !(IdOf(fd) == expected)) {
    close(fd);
    return nullptr;
  }
  return std::make_shared<FolderHandle>(fd);
}

void FolderReader::Read(const std::string& folder, const FolderRoute& route, const FolderId& expected,
                        bool keep, FolderListing& out) {
  List(folder, route, expected, out);
  DescribeEntries(folder, out, 0, out.Entries.size());
  CompleteListing(out, keep);
}

void FolderReader::List(const std::string& folder, const FolderRoute& route, const FolderId& expected,
                        FolderListing& out) {
  out.Clear();
  State& st = *state_;
  bool changed = false;
  const int fd = route.From ? OpenByRoute(route, changed, st.no_access_time)
                            : OpenFolderPath(AT_FDCWD, folder, !expected.Known());
  if (fd < 0) {
    out.Error = changed ? kChanged : Cause(errno);
    out.OutOfHandles = !changed && OutOfDescriptors(errno);
    return;
  }
  // The entries are described relative to the folder, so it stays open
  // until the listing is complete.
  out.Handle = std::make_shared<FolderHandle>(fd);

  // Each name is followed by a NUL, so the status calls can take it as it is.
  st.name_offsets.clear();
  uint64_t self = 0;  // the file number the listing gives the folder itself (".")
  for (;;) {
    long n = syscall(SYS_getdents64, fd, st.buffer.get(), State::kListBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.Error = Cause(errno);
      break;
    }
    if (n == 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(st.buffer.get() + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
        if (name[1] == 0) self = d->d_ino;
        continue;
      }
      st.name_offsets.push_back(out.Names.size());
      out.Names.append(name, std::strlen(name) + 1);
    }
  }
  // Is this the folder the parent's listing named? For a folder that was
  // no mount point the listing's own "." tells, without a status call;
  // where it does not match (it may differ, as on overlay file systems) or
  // a file system may be mounted there, the folder itself is asked.
  if (route.NoMountPoint && expected.Known() && self != 0 && self == expected.Inode) {
    out.Id = expected;
  } else {
    out.Id = IdOf(fd);
    if (expected.Known() && !(out.Id == expected)) {
      out.Handle.reset();
      out.Names.clear();
      out.Error = kChanged;
      return;
    }
  }
  out.Opened = true;
  // The names are complete: point the entries at them.
  const size_t count = st.name_offsets.size();
  out.Entries.resize(count);
  out.Outcome.assign(count, FolderListing::kVanished);
  for (size_t i = 0; i < count; ++i) {
    const size_t begin = st.name_offsets[i];
    const size_t end = (i + 1 < count ? st.name_offsets[i + 1] : out.Names.size()) - 1;
    out.Entries[i].Name = std::string_view(out.Names.data() + begin, end - begin);
  }
}

void DescribeEntries(const std::string& folder, FolderListing& listing, size_t begin, size_t end) {
  if (begin >= end) return;
  const int fd = static_cast<int>(listing.Handle->Native());
  std::string mount_point;
  for (size_t i = begin; i < end; ++i) {
    DirectoryEntry& e = listing.Entries[i];
    const char* name = e.Name.data();  // ends in a NUL
    struct statx sx;
    if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxFields, &sx) != 0) {
      listing.Outcome[i] = errno == ENOENT ? FolderListing::kVanished : static_cast<uint32_t>(errno);
      continue;
    }
    listing.Outcome[i] = 0;
    Describe(sx, name, e);
    e.MountPoint = e.IsFolder && (!(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ||
                                  (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) ||
                                  e.Id.Device != listing.Id.Device);
    if (e.IsFolder && e.Id.Device != listing.Id.Device) {
      // Another file system starts here: proc, sysfs and the like hold no
      // data; a share's calls are round trips.
      mount_point.assign(folder).append(e.Name);
      std::string type = MountTypeAt(mount_point);
      MountEntry mount;
      if (type.empty() && FindMount(mount_point, mount)) type = mount.Type;
      e.PseudoFileSystem = IsPseudoFileSystem(type);
      e.NetworkFileSystem = IsServedFileSystem(type);
    }
  }
}

void CompleteListing(FolderListing& listing, bool keep) {
  size_t kept = 0;
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    const uint32_t outcome = listing.Outcome[i];
    if (outcome == 0) {
      if (kept != i) listing.Entries[kept] = listing.Entries[i];
      ++kept;
    } else if (outcome != FolderListing::kVanished) {
      listing.Problems.push_back({std::string(listing.Entries[i].Name), Cause(static_cast<int>(outcome))});
    }
  }
  listing.Entries.resize(kept);
  listing.Outcome.clear();
  if (!keep) listing.Handle.reset();
}

FileSystemKind FileSystemOf(const std::string& folder) {
  FileSystemKind kind;
  MountEntry mount;
  if (FindMount(folder, mount)) kind.Type = mount.Type;
  kind.Network = IsServedFileSystem(kind.Type);
  return kind;
}

bool FolderMovedAway(const FolderHandle& from, std::string_view below, const FolderId& id) {
  if (!id.Known() || below.empty() || below.size() >= PATH_MAX) return false;
  const std::string path(below.substr(0, below.size() - 1));
  struct statx sx;
  // The lookup goes to the server on a share; the file number it finds
  // needs no second call.
  if (statx(static_cast<int>(from.Native()), path.c_str(),
            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  return !(FolderId{DeviceOf(sx), sx.stx_ino} == id);
}

bool ReadFolderEntry(const std::string& folder, DirectoryEntry& out) {
  out = DirectoryEntry();
  struct statx sx;
  if (statx(AT_FDCWD, folder.c_str(), AT_NO_AUTOMOUNT, kStatxFields, &sx) != 0) return false;
  Describe(sx, "", out);
  return true;
}

}  // namespace platform
