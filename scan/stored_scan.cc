/*
 * Rebuilds a TScanDetails from stored tally entries. Each entry becomes a file record whose folder
 * comes from FolderIndex, which creates missing folders recursively under folder 0, the scanned
 * folder, and remembers the last path it resolved. Owners are added to Users by name in the order
 * they first appear. Finish must come after the last Add, because it sums files and bytes over
 * every record.
 */
#include "scan/stored_scan.h"

#include "platform/platform.h"

TStoredScanBuilder::TStoredScanBuilder(TScanDetails& scan) : FScan(scan) {
  FScan.Folders.push_back(FScan.ScanPath);
  FFolderOf.emplace(FScan.ScanPath, 0);
  FLastPath = FScan.ScanPath;
}

uint32_t TStoredScanBuilder::FolderIndex(std::string_view path) {
  // Entries of one folder usually arrive together, so a repeat of the last path skips the map
  // lookup.
  if (path == FLastPath) return FLastFolder;
  auto found = FFolderOf.find(std::string(path));
  if (found == FFolderOf.end()) {
    // A path outside the scanned folder (a row the store holds under
    // another spelling) is kept under the scanned folder itself.
    if (path.size() <= FScan.ScanPath.size() || path.substr(0, FScan.ScanPath.size()) != FScan.ScanPath) return 0;
    // Folder paths end in the delimiter, so the search starts before it. For ScanPath "/s/" and
    // path "/s/a/b/", cut is 4, the parent is "/s/a/" and the name is "b".
    const size_t cut = path.rfind(platform::kPathDelim, path.size() - 2);
    // The parent path is shorter and still begins with ScanPath, so the recursion ends at the
    // scanned folder, which the constructor put in the map.
    const uint32_t parent = FolderIndex(path.substr(0, cut + 1));
    const auto index = static_cast<uint32_t>(
        FScan.Folders.AddChildAt(parent, path.substr(cut + 1, path.size() - cut - 2), path));
    found = FFolderOf.emplace(std::string(path), index).first;
  }
  FLastPath.assign(path);
  return FLastFolder = found->second;
}

void TStoredScanBuilder::Add(const TTallyEntry& e) {
  TFileObject& entry = FScan.Files.emplace_back();
  entry.FilePathIndex = static_cast<int32_t>(FolderIndex(e.FolderPath));
  FScan.SetName(entry, e.Name);
  if (e.Directory) {
    entry.Attributes = kAttrDirectory;
    std::string own(e.FolderPath);
    own.append(e.Name) += platform::kPathDelim;
    // Registers the directory's own folder so that entries inside it resolve to it.
    FolderIndex(own);
    FLastPath.clear();
  } else {
    entry.FileSize = e.Size;
    entry.OtherName = e.OtherName ? 1 : 0;
    // Only a category from 1 to kCategoryCount - 1 is stored; any other value leaves the record's
    // default.
    if (e.Category > 0 && e.Category < kCategoryCount) entry.FileCategory = static_cast<uint64_t>(e.Category);
  }
  // A new owner's index is the size of Users before the push, so indices follow first appearance.
  auto [owner, added] = FOwnerOf.try_emplace(std::string(e.Owner), static_cast<int32_t>(FScan.Users.size()));
  if (added) FScan.Users.push_back({std::string(e.Owner)});
  FScan.SetOwner(entry, owner->second);
}

void TStoredScanBuilder::Finish() {
  int64_t files = 0, bytes = 0;
  for (const TFileObject& e : FScan.Files) {
    if (e.IsFolder()) continue;
    ++files;
    bytes += TScanDetails::CountedSize(e);
  }
  FScan.FileCount = static_cast<int32_t>(files);
  // Folders holds the scanned folder itself, which is not counted.
  FScan.FolderCount = static_cast<int32_t>(FScan.Folders.size() - 1);
  FScan.TotalSize = bytes;
}
