#include "scan/folder_totals.h"

TFolderTotals::TFolderTotals(const TScanDetails& scan)
    : FTree(scan),
      FTotals(FTree.Folders()),
      FParent(FTree.Folders(), TScanTree::kNone),
      FEntry(FTree.Folders(), TScanTree::kNone) {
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
      own.Size += TScanDetails::CountedSize(entry);
      own.SizeOnDisk += scan.CountedSizeOnDisk(entry);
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
