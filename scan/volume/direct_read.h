#pragma once
// A scan that reads the volume under the scanned folder from its own tables
// (/direct) instead of walking it: where the volume is, whether a reader
// opens it, and the read itself, whose tree is then replayed as the walk's
// events. Anything that keeps it from being read is said in one cause, and
// the scan walks instead.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/directory_reader.h"
#include "platform/volume_location.h"
#include "scan/tree_walk.h"

namespace volume {

class VolumeReader;
class VolumeTree;

// What the run asked.
struct DirectRequest {
  bool On = false;
  // "/direct:VOLUME": the device, \\.\D: or image to read, the folder then a
  // path inside it; empty: the volume of the scanned folder.
  std::string Volume;
  // Asked for this run (/direct), not made the default by DirectRead=1: a
  // volume that cannot be read is then said on standard error.
  bool Asked = true;
};

// Where the volume of the request lies for the folder `folder` (the
// scanned folder, or with a named volume the path inside it). False with
// the cause.
bool LocateDirect(const DirectRequest& request, const std::string& folder, platform::VolumeLocation& where,
                  std::string& why);

// A volume opened and read whole, its scanned subtree found.
class DirectRead {
 public:
  DirectRead();
  ~DirectRead();
  DirectRead(const DirectRead&) = delete;
  DirectRead& operator=(const DirectRead&) = delete;

  // Opens the volume of `where` and reads it. False with the cause (no
  // right to open it, another file system, an inconsistent volume, a read
  // that failed part way): nothing of the scan has happened then.
  bool Read(const platform::VolumeLocation& where, std::string& why);
  // The scanned folder's own facts.
  platform::DirectoryEntry StartFacts() const;
  // Raises the walk's events of the scanned subtree, `start_folder` (ending
  // in the delimiter) as the walk's start folder.
  TWalkCounts Replay(const std::string& start_folder, TTreeVisitor& visitor, const TWalkRules& rules);
  // The name of an owner id of the entries replayed, where the volume keeps
  // its own owners (NTFS); null where the ids are the system's user ids.
  const std::string* OwnerNameOf(uint32_t owner_id) const;
  // What was read and how, for the log.
  const std::string& Described() const { return described_; }

 private:
  std::unique_ptr<VolumeTree> tree_;
  platform::VolumeLocation where_;
  std::string described_;
  bool dot_names_hidden_ = false;
};

}  // namespace volume
