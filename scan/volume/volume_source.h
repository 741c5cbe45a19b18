#pragma once
// A reader of a volume's own tables (the NTFS master file table, the ext4
// inode tables) reports each file it finds through a sink; the assembly of
// the tree of the scanned folder, and everything after it, is shared by all
// readers. Readers only parse: they never decide what the walk leaves out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/directory_reader.h"

namespace volume {

// A reader may report names (Name, ListedName) on one thread while it
// reports everything else on another: the two kinds of calls share nothing.
class VolumeSink {
 public:
  virtual ~VolumeSink() = default;
  // How many records the volume has in use, once the reader knows: what the
  // progress counts up to.
  virtual void RecordsInUse(uint64_t count) = 0;
  // A file in use: its facts as a directory listing would give them (Name is
  // empty; Id.Inode is `file`, Id.Device the volume's). Once per file.
  virtual void File(uint64_t file, const platform::DirectoryEntry& facts) = 0;
  // One name of `file` in the folder `parent` (UTF-8 as the walk would list
  // it). A file with several names gets one call per name; the calls for a
  // file may come before or after its File call.
  virtual void Name(uint64_t file, uint64_t parent, std::string_view name) = 0;
  // The same, with where the name stands in its folder's listing as the
  // system lists the folder (smaller first; ties keep the order of the
  // calls): a reader that finds names in another order than the walk's
  // listing says it here. Names given by Name() come in the order called.
  virtual void ListedName(uint64_t file, uint64_t parent, std::string_view name, uint64_t /*order*/) {
    Name(file, parent, name);
  }
  // The name of an owner id given in File facts, where the volume keeps its
  // own owners (NTFS security descriptors); readers of volumes whose owners
  // are the system's user ids never call it.
  virtual void OwnerName(uint32_t /*owner_id*/, std::string_view /*name*/) {}
  // Records read so far, for the progress display.
  virtual void Progress(uint64_t /*records_read*/) {}
};

class VolumeReader {
 public:
  virtual ~VolumeReader() = default;
  // For the log: what was read and how ("NTFS master file table of /dev/sdb1").
  virtual std::string Describe() const = 0;
  // The file number of the volume's root folder (NTFS 5, ext4 2).
  virtual uint64_t RootId() const = 0;
  // Reports every file in use. False, with the cause in `error`, when the
  // volume turns out unreadable or inconsistent part way (the run then walks).
  virtual bool Read(VolumeSink& sink, std::string& error) = 0;
  // The volume's names follow the POSIX rule that a name starting with a
  // dot is hidden (the reader's File facts carry no name-dependent bits).
  virtual bool DotNamesHidden() const { return false; }
  // The volume lists a folder's names in an order of its own, not as the
  // reader meets them (NTFS keeps them sorted in each folder's index):
  // ListedBefore then says whether `a` is listed before `b`.
  virtual bool SortsNames() const { return false; }
  virtual bool ListedBefore(std::string_view /*a*/, std::string_view /*b*/) const { return false; }
};

}  // namespace volume
