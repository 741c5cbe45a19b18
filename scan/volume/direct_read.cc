/*
 * Finds the volume under a scanned folder, reads its tables whole into a VolumeTree, and replays
 * the scanned subtree as the walk's events. Read must succeed before Replay, which uses the tree
 * Read left and then drops it. After a failed Read or a Replay there is no tree, so StartFacts
 * gives an empty entry and OwnerNameOf gives null.
 */
#include "scan/volume/direct_read.h"

#include "scan/volume/open_volume.h"
#include "scan/volume/volume_tree.h"
#include "util/log.h"

namespace volume {

bool LocateDirect(const DirectRequest& request, const std::string& folder, platform::VolumeLocation& where,
                  std::string& why) {
  // A named volume is located by its own name, with `folder` taken as a path inside it; otherwise
  // the volume holding the folder is found.
  if (!request.Volume.empty()) return platform::LocateVolume(request.Volume, folder, where, why);
  return platform::LocateVolumeOfFolder(folder, where, why);
}

DirectRead::DirectRead() = default;
DirectRead::~DirectRead() = default;

bool DirectRead::Read(const platform::VolumeLocation& where, std::string& why) {
  where_ = where;
  std::unique_ptr<VolumeReader> reader = OpenVolume(where.Device, why);
  if (!reader) return false;
  described_ = reader->Describe();
  dot_names_hidden_ = reader->DotNamesHidden();
  tree_ = std::make_unique<VolumeTree>();
  std::string error;
  const uint64_t root = reader->RootId();
  // Complete runs only after a successful read; either failure drops the tree so no half-read tree
  // is left behind.
  if (!reader->Read(*tree_, error) || !tree_->Complete(root, error, reader.get())) {
    why = "reading " + where.Device + " failed: " + error;
    tree_.reset();
    return false;
  }
  reader.reset();  // the volume is let go before the tree is replayed
  ReplayPlace place;
  place.Inside = where.Inside;
  place.Device = where.DeviceNumber;
  place.DotNamesHidden = dot_names_hidden_;
  // Finds the scanned folder inside the tree from where it lies on the volume; a failure drops the
  // tree as well.
  if (!tree_->FindStart(root, place, error)) {
    why = error;
    tree_.reset();
    return false;
  }
  // Shifting by 20 turns bytes into MiB, so 3,145,728 bytes are logged as 3.
  LogInfo("Read " + described_ + ": " + std::to_string(tree_->Files()) + " files in use, " +
          std::to_string(tree_->Names()) + " names, " + std::to_string(tree_->BytesHeld() >> 20) + " MiB held");
  return true;
}

platform::DirectoryEntry DirectRead::StartFacts() const {
  ReplayPlace place;
  place.Device = where_.DeviceNumber;
  place.DotNamesHidden = dot_names_hidden_;
  return tree_ ? tree_->StartFacts(place) : platform::DirectoryEntry();
}

const std::string* DirectRead::OwnerNameOf(uint32_t owner_id) const {
  return tree_ ? tree_->OwnerNameOf(owner_id) : nullptr;
}

TWalkCounts DirectRead::Replay(const std::string& start_folder, TTreeVisitor& visitor, const TWalkRules& rules) {
  ReplayPlace place;
  place.Inside = where_.Inside;
  place.Device = where_.DeviceNumber;
  place.DotNamesHidden = dot_names_hidden_;
  place.MountsBelow = where_.MountsBelow;
  TWalkCounts counts = tree_->Replay(start_folder, place, visitor, rules);
  LogDebug("Still held after the replay: " + std::to_string(tree_->BytesHeld() >> 20) + " MiB");
  // Each tree serves one replay.
  tree_.reset();
  return counts;
}

}  // namespace volume
