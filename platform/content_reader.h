#pragma once
// Reading files' content to compare them: large reads at given offsets, the
// system told the file is read once from start to end (its read-ahead), and
// the access time left alone where the system allows it, so comparing a tree
// does not make every file look used.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What identifies a file's content between runs: where it lives, its size
// and when it last changed: the later of its modification time, which a
// program may set back (touch -r, a copy keeping times), and its change time,
// which the system moves to the present at every write or change of times
// and no program sets (nanoseconds since 1970 where the file system keeps
// them, else whole seconds). A file rewritten with its old size and
// modification time has a new change time, so a new stamp.
struct FileStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ChangedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// Nanoseconds since 1970 of `units` of `unit_ns` nanoseconds each (a time's
// seconds, or Windows' 100 ns ticks counted from 1970), plus `ns` (0 to
// 999,999,999). ext4 and NTFS keep times past the year 2262, which 64 bits of
// nanoseconds do not hold: such a time stands at the largest stamp, one
// before 1678 at the smallest.
inline int64_t StampNs(int64_t units, int64_t unit_ns, int64_t ns = 0) {
  const int64_t most = (INT64_MAX - 999999999) / unit_ns;
  if (units > most) return INT64_MAX;
  if (units < -most) return INT64_MIN;
  return units * unit_ns + ns;
}

// The stamp's time of a file whose modification and change times are these.
inline int64_t ChangedStamp(int64_t modified_ns, int64_t changed_ns) {
  return modified_ns > changed_ns ? modified_ns : changed_ns;
}

// The stamp of a regular file by its name, a link not followed; false with
// the cause when there is none (or the name is no regular file).
bool StampOfFile(const std::string& path, FileStamp& stamp, std::string& cause);

// Stamps of the files of one folder by their names: the folder's path is
// resolved once, not again for every file.
class FolderStamps {
 public:
  FolderStamps() = default;
  FolderStamps(const FolderStamps&) = delete;
  FolderStamps& operator=(const FolderStamps&) = delete;
  ~FolderStamps();
  // False with the cause when the folder cannot be opened.
  bool Open(const std::string& folder, std::string& cause);
  // As StampOfFile for the file `name` of the folder.
  bool Stamp(const std::string& name, FileStamp& stamp, std::string& cause) const;

 private:
  intptr_t FHandle = -1;
  std::string FFolder;  // with its delimiter
};

class ContentReader {
 public:
  ContentReader() = default;
  ContentReader(const ContentReader&) = delete;
  ContentReader& operator=(const ContentReader&) = delete;
  ~ContentReader() { Close(); }

  // Opens a regular file (a link is not followed) for reading and takes its
  // stamp; false with the system's cause when it cannot. `whole` says the
  // file will be read from start to end, so the system reads ahead widely.
  bool Open(const std::string& path, bool whole, std::string& cause);
  const FileStamp& Stamp() const { return FStamp; }
  // Reads up to `size` bytes at `offset`, fewer only at the end of the file;
  // -1 with the cause when a read fails.
  int64_t ReadAt(int64_t offset, char* buffer, size_t size, std::string& cause);
  // The stamp as it is now; false with the cause when it cannot be taken.
  bool StampNow(FileStamp& stamp, std::string& cause) const;
  void Close();

 private:
  intptr_t FHandle = -1;
  FileStamp FStamp;
};

}  // namespace platform
