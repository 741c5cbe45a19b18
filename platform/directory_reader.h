#pragma once
// Reads one folder at a time: all its entries with their metadata, in one
// pass (one listing, the metadata of each entry read beside it). The tree
// walk above the platform decides the order, the threads and which folders
// to enter; this service only says what one folder holds.
//
// Links are reported as entries of their own (never as folders), and a
// folder entry where a file system without stored data (proc, sysfs, ...)
// is mounted is marked, so the walk can leave it out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a folder lives: its device and its file number there. Both 0 when
// the platform does not say (then no loop check is possible, or needed).
struct FolderId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool Known() const { return Device != 0 || Inode != 0; }
  bool operator==(const FolderId& other) const {
    return Device == other.Device && Inode == other.Inode;
  }
};

// One directory entry with its metadata.
struct DirectoryEntry {
  std::string_view Name;        // into FolderListing::Names
  int64_t Size = 0;             // bytes; a folder's own, a link's own
  int64_t AllocatedSize = -1;   // bytes the file system allocated; -1 when not reported
  int64_t CreatedTime = 0;      // seconds since the epoch; birth time, else modification
  int64_t ModifiedTime = 0;
  int64_t AccessedTime = 0;
  // The time of a content stamp (platform/content_reader.h: the later of
  // the modification and the change time, in nanoseconds where the file
  // system keeps them); -1 where the listing cannot give it the same way.
  int64_t ChangedNs = -1;
  uint32_t OwnerId = 0;
  uint32_t GroupId = 0;
  uint32_t Mode = 0;            // type and permission bits as POSIX st_mode; 0 when unknown
  uint32_t LinkCount = 0;       // hard links; 0 when unknown
  FolderId Id;                  // device and file number of the entry itself
  // Here, beside the flags below, it fills what would be a hole (listings of
  // thousands of entries are held while the walk reads ahead).
  uint32_t Attributes = 0;      // the attribute bits of scan/scan_details.h
  bool IsFolder = false;        // a real folder: never a link to one
  bool PseudoFileSystem = false;  // a folder where a file system without data is mounted
  // A folder where a file system (or another view of one, a bind mount) is
  // mounted, or the platform cannot tell: only such a folder can lead back
  // to a folder above it.
  bool MountPoint = false;
  // A folder where a network or FUSE file system is mounted: its calls are
  // round trips to a server, and the walk takes more threads to hide them.
  bool NetworkFileSystem = false;
};

// A folder held open, so that the folders below it are reached from it and
// not by their path: a folder renamed or moved above them while the walk is
// inside then neither loses them nor leads to a namesake elsewhere. Shared by
// the threads of a walk; closed when the last holder lets go. Platforms that
// cannot hold folders open give none, and folders are read by path there.
class FolderHandle {
 public:
  explicit FolderHandle(intptr_t native) : native_(native) {}
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  intptr_t Native() const { return native_; }

 private:
  intptr_t native_;
};

// The folder above `folder`, held open, when it is the one with id
// `expected` (it is not when `folder` was moved meanwhile); else null. Lets
// a walk that had to let go of folders take them up again on its way back.
std::shared_ptr<FolderHandle> ParentOf(const FolderHandle& folder, const FolderId& expected);

// One step of a route down from a folder held open: a sub-folder's name and
// the id its parent's listing gave for it.
struct FolderStep {
  std::string_view Name;
  FolderId Id;
};

// How to reach a folder: from `From` (held open) down through `Steps`, the
// folder itself last. Without `From` the folder is reached by its path.
struct FolderRoute {
  std::shared_ptr<FolderHandle> From;
  std::vector<FolderStep> Steps;
  // The parent's listing found the folder no mount point: it lies on the
  // file system of the folder above, where its file number alone tells it
  // apart, so the platform may check it without a status call of its own.
  bool NoMountPoint = false;
};

// Everything one read of a folder gives.
struct FolderListing {
  FolderId Id;                   // of the folder itself
  bool Opened = false;           // false: the folder could not be opened at all
  std::string Error;             // why the folder could not be read (wholly or in part)
  std::vector<DirectoryEntry> Entries;  // in the order of the listing
  std::string Names;             // the bytes Entries[i].Name point into
  // Entries that were listed but whose metadata could not be read.
  struct Problem {
    std::string Name;
    std::string Cause;
  };
  std::vector<Problem> Problems;
  // The read failed for want of a free descriptor (the process' limit or the
  // system's): it may work once other descriptors are closed.
  bool OutOfHandles = false;
  // The folder itself, held open when the read was asked to keep it and the
  // platform can: the folders below it can be reached from it.
  std::shared_ptr<FolderHandle> Handle;
  // Between FolderReader::List and CompleteListing: per entry, 0 once
  // described, else why not (the platform's error number; kVanished when the
  // entry was gone).
  std::vector<uint32_t> Outcome;
  static constexpr uint32_t kVanished = ~0u;

  void Clear();
};

// Reads folders one at a time. Each thread uses its own reader; a reader
// keeps no folder open between reads (but for the handles it gives out), so
// a walk holds a bounded number of open handles whatever its width or depth.
// Folders can be read in any order; paths longer than the system's limit
// work.
class FolderReader {
 public:
  FolderReader();
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // Reads `folder` (a path ending in the delimiter) into `out`, replacing
  // what it held. `expected` is the id the parent's listing gave for it:
  // when known and the folder found there is another one (replaced during
  // the scan), nothing is read and Error says so. With `expected` unknown
  // (the start folder) links in the path are followed.
  void Read(const std::string& folder, const FolderId& expected, FolderListing& out);
  // The same, reaching the folder by `route` when it starts from a folder
  // held open (each step checked against its id, links never followed), and
  // keeping the folder open in out.Handle when `keep`.
  void Read(const std::string& folder, const FolderRoute& route, const FolderId& expected,
            bool keep, FolderListing& out);
  // The same in steps, so that the status calls of a large folder can be
  // shared among threads: List opens the folder and reads the listing
  // (names, and what the listing itself tells), keeping the folder open in
  // out.Handle; DescribeEntries then fills in the rest of each entry, and
  // CompleteListing ends the read.
  void List(const std::string& folder, const FolderRoute& route, const FolderId& expected,
            FolderListing& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fills in the metadata of listing.Entries[begin, end) of a listing List
// gave for `folder`. Threads may describe ranges apart at the same time.
void DescribeEntries(const std::string& folder, FolderListing& listing, size_t begin, size_t end);

// Once every entry is described: leaves out the entries that vanished, and
// those that could not be read (named in Problems), keeping the order; lets
// the folder go unless `keep`.
void CompleteListing(FolderListing& listing, bool keep);

// The file system that holds `folder`: its type as the system names it, and
// whether its calls go to a server (a network share, a FUSE file system).
struct FileSystemKind {
  std::string Type;
  bool Network = false;
};
FileSystemKind FileSystemOf(const std::string& folder);

// Whether the folder `below` (a path below the folder `from` is, ending in
// the delimiter) is no longer the folder `id`: another folder is there now,
// or none. False when it is, or when the system cannot tell.
bool FolderMovedAway(const FolderHandle& from, std::string_view below, const FolderId& id);

// The metadata of a folder itself as an entry of its parent would give it
// (links in the path followed). False when it cannot be read.
bool ReadFolderEntry(const std::string& folder, DirectoryEntry& out);

// The attribute bits a POSIX listing gives an entry of type and permission
// bits `mode` named `name` (a name starting with a dot is hidden): shared by
// the listing and by the readers of a volume's own tables.
uint32_t PosixAttributes(uint32_t mode, std::string_view name);

}  // namespace platform
