#pragma once
// The one assembly of what a volume reader reports: the files and names of
// the whole volume kept compactly, then the scanned folder's subtree
// replayed as the directory walk's events (scan/tree_walk.h), in the walk's
// order and under the walk's rules, so that everything after the walk is the
// same for both.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_reader.h"
#include "scan/tree_walk.h"
#include "scan/volume/volume_source.h"

namespace volume {

// How the scanned folder lies on the volume.
struct ReplayPlace {
  // The folder's path inside the volume ("/" its root; "/" separates).
  std::string Inside;
  // The device number the walk gives the volume's files (stat's st_dev of
  // the mounted file system), put into every entry.
  uint64_t Device = 0;
  // The volume's names follow the POSIX rule: a name starting with a dot is
  // hidden.
  bool DotNamesHidden = false;
  // Folders below the scanned folder where another file system is mounted,
  // relative to it and ending in the path delimiter ("sub/mnt/"): their
  // entries are listed as the walk lists them, and never entered (what is
  // under them is not on this volume).
  std::vector<std::string> MountsBelow;
};

class VolumeTree : public VolumeSink {
 public:
  VolumeTree();
  ~VolumeTree() override;
  VolumeTree(const VolumeTree&) = delete;
  VolumeTree& operator=(const VolumeTree&) = delete;

  void RecordsInUse(uint64_t count) override;
  void File(uint64_t file, const platform::DirectoryEntry& facts) override;
  void Name(uint64_t file, uint64_t parent, std::string_view name) override;
  void ListedName(uint64_t file, uint64_t parent, std::string_view name, uint64_t order) override;
  void Progress(uint64_t records_read) override;
  void OwnerName(uint32_t owner_id, std::string_view name) override;
  // The name of an owner the reader named; null where it named none (the
  // volume's owners are the system's user ids).
  const std::string* OwnerNameOf(uint32_t owner_id) const;

  // Once the reader is done: orders every folder's names as the system
  // lists them, from the root folder `root`. False with the cause when what
  // was reported cannot be assembled (a file number too large to keep, no
  // root folder). A reader whose volume sorts names (`order`) has each
  // folder's names sorted so.
  bool Complete(uint64_t root, std::string& error, const VolumeReader* order = nullptr);

  // Finds the scanned folder (`place.Inside`) from the root `root` (the one
  // Complete was given). False
  // with the cause when it is not a folder of the volume.
  bool FindStart(uint64_t root, const ReplayPlace& place, std::string& error);
  // The scanned folder's own facts as its parent would list it (after
  // FindStart).
  platform::DirectoryEntry StartFacts(const ReplayPlace& place) const;

  // Raises the walk's events for the subtree found by FindStart, with
  // `start_folder` (ending in the delimiter) as the walk's start folder.
  // What the walk's visitor raises reaches the caller.
  TWalkCounts Replay(const std::string& start_folder, const ReplayPlace& place, TTreeVisitor& visitor,
                     const TWalkRules& rules);

  uint64_t Files() const { return file_count_; }
  uint64_t Names() const { return name_count_; }
  // Bytes held now (for the log).
  uint64_t BytesHeld() const;

 private:
  struct State;
  static bool LayOut(State& s, std::string& error);
  template <typename Runs>
  static bool LayOutBytes(State& s, const Runs& order, std::string& error);
  bool AddName(State& s, uint64_t file, uint64_t parent, std::string_view name);
  std::unique_ptr<State> state_;
  uint64_t file_count_ = 0;
  uint64_t name_count_ = 0;
};

}  // namespace volume
