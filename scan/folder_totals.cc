#include "scan/folder_totals.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// A file of several names that the hard-link rule counts once: as the walk
// decides it (THardLinkRule::Each counts every name, as du -l does).
bool Linked(const TScanDetails& scan, size_t i) {
  const TFileObject& e = scan.Files[i];
  if (e.IsFolder() || scan.HardLinks == THardLinkRule::Each || scan.LinkCount(i) <= 1) return false;
  return scan.Inode(i) != 0 || scan.Device(i) != 0;
}

bool Walked(const TScanDetails& scan, size_t i) {
  const TWalkState state = scan.WalkState(i);
  return state == TWalkState::Entered || state == TWalkState::Unreadable;
}

}  // namespace

TFolderTotals::TFolderTotals(const TScanDetails& scan)
    : FScan(scan),
      FTree(scan),
      FTotals(FTree.Folders()),
      FParent(FTree.Folders(), TScanTree::kNone),
      FEntry(FTree.Folders(), TScanTree::kNone) {
  LinksAsDu();
  const size_t folders = FTree.Folders();
  if (folders > 0 && scan.StartFolder.Known) {
    FTotals[0].FolderSize = scan.StartFolder.OwnSize;
    FTotals[0].FolderSizeOnDisk = scan.StartFolder.OwnSizeOnDisk;
  }
  // What lies directly in each folder.
  for (uint32_t folder = 0; folder < folders; ++folder) {
    TFolderTotal& own = FTotals[folder];
    for (size_t at = FTree.First(folder); at < FTree.End(folder); ++at) {
      const uint32_t item = FTree.Item(at);
      const uint32_t sub = FTree.FolderOfItem(item);
      if (sub != TScanTree::kNone) {
        FParent[sub] = folder;
        if (item < FTree.Entries()) {
          FEntry[sub] = item;
          FTotals[sub].FolderSize += scan.FolderOwnSize(item);
          FTotals[sub].FolderSizeOnDisk += scan.FolderOwnSizeOnDisk(item);
        }
      }
      if (item >= FTree.Entries()) {
        ++own.Folders;  // a walked folder without an entry of its own
        continue;
      }
      const TFileObject& entry = scan.Files[item];
      if (entry.IsFolder()) {
        ++own.Folders;
        continue;
      }
      own.Size += CountedSize(item);
      own.SizeOnDisk += CountedSizeOnDisk(item);
      ++own.Files;
    }
  }
  // Then each folder into the one above it, the deepest first.
  for (uint32_t folder : FTree.ChildrenFirst()) {
    const uint32_t parent = FParent[folder];
    if (parent == TScanTree::kNone) continue;
    TFolderTotal& up = FTotals[parent];
    const TFolderTotal& own = FTotals[folder];
    up.Size += own.Size;
    up.SizeOnDisk += own.SizeOnDisk;
    up.Files += own.Files;
    up.Folders += own.Folders;
    up.FolderSize += own.FolderSize;
    up.FolderSizeOnDisk += own.FolderSizeOnDisk;
  }
}

void TFolderTotals::LinksAsDu() {
  const size_t entries = FTree.Entries(), folders = FTree.Folders();
  // Only a file met under a second name can count elsewhere than where the
  // walk counted it.
  bool second_names = false;
  for (size_t i = 0; i < entries && !second_names; ++i) second_names = FScan.Files[i].OtherName;
  if (!second_names || folders == 0) return;
  FOtherName.assign(entries, false);
  // Each folder's items in listing order: the walk lists a folder's entries
  // in the order the system gives them and stores their names in that
  // order, while the analysis leaves the entries ordered by size. Walked
  // folders no entry stands for come last.
  std::vector<uint32_t> items(FTree.End(static_cast<uint32_t>(folders - 1)));
  for (size_t at = 0; at < items.size(); ++at) items[at] = FTree.Item(at);
  auto listed = [&](uint32_t item) {
    return item < entries ? FScan.Files[item].NameOffset : UINT64_MAX;
  };
  for (uint32_t folder = 0; folder < folders; ++folder)
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(FTree.First(folder)),
              items.begin() + static_cast<std::ptrdiff_t>(FTree.End(folder)),
              [&](uint32_t a, uint32_t b) { return listed(a) < listed(b); });
  // du's pass: depth first, a sub-folder entered where it is listed.
  struct TKey {
    uint64_t Device, Inode;
    bool operator==(const TKey& o) const { return Device == o.Device && Inode == o.Inode; }
  };
  struct THash {
    size_t operator()(const TKey& k) const { return std::hash<uint64_t>{}(k.Inode * 0x9E3779B97F4A7C15ull ^ k.Device); }
  };
  std::unordered_set<TKey, THash> met;
  struct TFrame {
    uint32_t Folder;
    size_t Next;
  };
  std::vector<TFrame> stack{{0, FTree.First(0)}};
  std::vector<bool> entered(folders, false);
  entered[0] = true;
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next == FTree.End(frame.Folder)) {
      stack.pop_back();
      continue;
    }
    const uint32_t item = items[frame.Next++];
    const uint32_t sub = FTree.FolderOfItem(item);
    if (sub != TScanTree::kNone) {
      if (!entered[sub]) {
        entered[sub] = true;
        stack.push_back({sub, FTree.First(sub)});
      }
      continue;
    }
    if (item < entries && Linked(FScan, item) && !met.insert({FScan.Device(item), FScan.Inode(item)}).second)
      FOtherName[item] = true;
  }
}

TFolderTotal ScanTotalAsDu(const TScanDetails& scan) {
  TFolderTotal total;
  if (scan.StartFolder.Known) {
    total.FolderSize = scan.StartFolder.OwnSize;
    total.FolderSizeOnDisk = scan.StartFolder.OwnSizeOnDisk;
  }
  for (size_t i = 0; i < scan.Files.size(); ++i) {
    const TFileObject& e = scan.Files[i];
    if (e.IsFolder()) {
      ++total.Folders;
      if (Walked(scan, i)) {
        total.FolderSize += scan.FolderOwnSize(i);
        total.FolderSizeOnDisk += scan.FolderOwnSizeOnDisk(i);
      }
      continue;
    }
    ++total.Files;
    total.Size += TScanDetails::CountedSize(e);
    total.SizeOnDisk += scan.CountedSizeOnDisk(e);
  }
  return total;
}

std::vector<TFolderTotal> TopLevelAsDu(const TScanDetails& scan, const TFolderTotals& totals) {
  std::vector<TFolderTotal> tops(std::max<size_t>(scan.RootFolders.size(), 1));
  if (totals.size() == 0) return tops;
  std::unordered_map<std::string_view, size_t> index_of_name;
  for (size_t i = 1; i < scan.RootFolders.size(); ++i) index_of_name.emplace(scan.RootFolders[i].Name, i);
  TFolderTotal rest = totals[0];
  const TScanTree& tree = totals.Tree();
  for (size_t at = tree.First(0); at < tree.End(0); ++at) {
    const uint32_t sub = tree.FolderOfItem(tree.Item(at));
    const uint32_t entry = sub == TScanTree::kNone ? TScanTree::kNone : totals.EntryOf(sub);
    if (entry == TScanTree::kNone) continue;
    auto found = index_of_name.find(scan.NameOf(scan.Files[entry]));
    if (found == index_of_name.end()) continue;
    const TFolderTotal& own = totals[sub];
    tops[found->second] = own;
    rest.Size -= own.Size;
    rest.SizeOnDisk -= own.SizeOnDisk;
    rest.Files -= own.Files;
    rest.Folders -= own.Folders + 1;
    rest.FolderSize -= own.FolderSize;
    rest.FolderSizeOnDisk -= own.FolderSizeOnDisk;
  }
  tops[0] = rest;
  return tops;
}
