/*
 * Answers the browser's questions about each row of a folder listing, using the scan's entries,
 * its folder totals and, when one is set, the sizes of the scan before. A row below Files.size()
 * is a Files entry; a folder with no entry of its own gets a row past the tree's entries (see
 * RowOfFolder); a row with kGone set holds an index into Gone(). Rows builds each folder's listing
 * once and caches it in FSorted, and sorts it again only when the sort, the direction or the size
 * kind changes. Remove records what a deletion takes in FTaken, for the folder and each folder
 * above it, and every size and count method subtracts that record.
 */
#include "reports/browse/browse_model.h"

#include <algorithm>
#include <utility>

TBrowseModel::TBrowseModel(const TScanDetails& scan, const TFolderTotals& totals) : FScan(scan), FTotals(totals) {}

// Both caches are rebuilt here because cached listings hold the gone rows of the earlier
// comparison. FGoneOf groups Gone() indices by their folder: gone entries 0 and 2 in folder 5 give
// FGoneOf[5] = {0, 2}.
void TBrowseModel::SetPrevious(const TPreviousSizes* previous) {
  FPrevious = previous;
  FGoneOf.clear();
  FSorted.clear();
  if (!previous) return;
  const auto& gone = previous->Gone();
  for (uint32_t i = 0; i < gone.size(); ++i) FGoneOf[gone[i].Folder].push_back(i);
}

uint32_t TBrowseModel::EntryOf(uint32_t row) const {
  // Rows from Files.size() upward stand for folders that have no entry of their own, so they map
  // to kNone.
  if (IsGone(row) || row >= FScan.Files.size()) return TScanTree::kNone;
  return row;
}

uint32_t TBrowseModel::FolderOf(uint32_t row) const {
  // A gone row is no item of the tree, so it has to be excluded before the tree is asked.
  if (IsGone(row)) return TScanTree::kNone;
  return FTotals.Tree().FolderOfItem(row);
}

bool TBrowseModel::IsFolderEntry(uint32_t row) const {
  // Clearing kGone with & ~kGone recovers the index into Gone().
  if (IsGone(row)) return FPrevious->Gone()[row & ~kGone].Directory;
  const uint32_t entry = EntryOf(row);
  // A row with no entry is a folder standing for itself, so it counts as a folder.
  return entry == TScanTree::kNone || FScan.Files[entry].IsFolder();
}

std::string_view TBrowseModel::Name(uint32_t row) const {
  if (IsGone(row)) return FPrevious->Gone()[row & ~kGone].Name;
  const uint32_t entry = EntryOf(row);
  if (entry != TScanTree::kNone) return FScan.NameOf(FScan.Files[entry]);
  return "";
}

std::string TBrowseModel::Path(uint32_t row) const {
  if (IsGone(row)) {
    const auto& gone = FPrevious->Gone()[row & ~kGone];
    // Folder paths end with the delimiter, as "/t/a/" does in the tests, so the name is appended
    // directly.
    return FScan.Folders.Path(gone.Folder) + gone.Name;
  }
  const uint32_t entry = EntryOf(row);
  if (entry != TScanTree::kNone) return FScan.FullPath(FScan.Files[entry]);
  // A folder with no entry of its own takes its path from the Folders table.
  return FScan.Folders.Path(FolderOf(row));
}

const TBrowseModel::TTaken* TBrowseModel::Taken(uint32_t folder) const {
  // FTaken stays empty until the first Remove. Until then every folder gets null here, and the
  // figures are the totals unchanged.
  return folder < FTaken.size() ? &FTaken[folder] : nullptr;
}

int64_t TBrowseModel::FolderSize(uint32_t folder, bool apparent) const {
  const TFolderTotal& t = FTotals[folder];
  const TTaken* taken = Taken(folder);
  // Subtracts what deletions below took: a folder total of 230 with 100 taken gives 130.
  if (apparent) return t.SizeAsDu() - (taken ? taken->DuSize : 0);
  return t.SizeOnDiskAsDu() - (taken ? taken->DuSizeOnDisk : 0);
}

int64_t TBrowseModel::FolderItems(uint32_t folder) const {
  const TFolderTotal& t = FTotals[folder];
  const TTaken* taken = Taken(folder);
  // Files plus Folders counts every item at any depth. In the tests, a/ gives 2 and the scanned
  // folder gives 5.
  return t.Files + t.Folders - (taken ? taken->Items : 0);
}

int64_t TBrowseModel::Size(uint32_t row, bool apparent) const {
  if (IsGone(row)) return 0;
  const uint32_t folder = FolderOf(row);
  if (folder != TScanTree::kNone) return FolderSize(folder, apparent);
  const TFileObject& e = FScan.Files[row];
  // A folder the walk did not enter counts as du counts it: its own listing.
  if (e.IsFolder()) return apparent ? FScan.FolderOwnSize(row) : FScan.FolderOwnSizeOnDisk(row);
  // Counted sizes come from the totals, so a further name of a hard-linked file adds nothing.
  return apparent ? FTotals.CountedSize(row) : FTotals.CountedSizeOnDisk(row);
}

int64_t TBrowseModel::Items(uint32_t row) const {
  if (IsGone(row)) return FPrevious->Gone()[row & ~kGone].Files;
  const uint32_t folder = FolderOf(row);
  return folder == TScanTree::kNone ? 0 : FolderItems(folder);
}

int64_t TBrowseModel::Modified(uint32_t row) const {
  const uint32_t entry = EntryOf(row);
  if (entry != TScanTree::kNone) return FScan.ModifiedUnix(entry);
  // The scanned folder (index 0) may have no entry of its own, so its time comes from StartFolder.
  if (!IsGone(row) && FolderOf(row) == 0) return FScan.StartFolder.ModifiedUnix;
  return 0;
}

TBrowseModel::TChange TBrowseModel::FolderChange(uint32_t folder) const {
  if (!FPrevious) return {};
  // The scan before's figure is du's apparent size, as the growth report's.
  const int64_t before = FPrevious->Folder(folder);
  const int64_t now = FolderSize(folder, true);
  // A negative earlier figure means the scan before did not have the folder, so its whole size
  // counts as new.
  if (before < 0) return {true, true, now};
  return {true, false, now - before};
}

TBrowseModel::TChange TBrowseModel::Change(uint32_t row) const {
  if (!FPrevious) return {};
  if (IsGone(row)) return {true, false, -FPrevious->Gone()[row & ~kGone].Bytes};
  const uint32_t folder = FolderOf(row);
  if (folder != TScanTree::kNone) return FolderChange(folder);
  const TFileObject& e = FScan.Files[row];
  // A folder the walk did not enter gets no comparison.
  if (e.IsFolder()) return {};
  const int64_t before = FPrevious->Entry(row);
  const int64_t now = e.FileSize;
  if (before < 0) return {true, true, now};
  return {true, false, now - before};
}

uint32_t TBrowseModel::RowOfFolder(uint32_t folder) const {
  const uint32_t entry = FTotals.EntryOf(folder);
  // A folder with no entry of its own is listed under row Entries() + folder.
  return entry != TScanTree::kNone ? entry : static_cast<uint32_t>(FTotals.Tree().Entries() + folder);
}

const std::vector<uint32_t>& TBrowseModel::Rows(uint32_t folder, TBrowseSort sort, bool reverse, bool apparent) {
  // try_emplace creates the listing only on a folder's first request; later calls reuse it.
  auto [at, added] = FSorted.try_emplace(folder);
  TSorted& sorted = at->second;
  if (added) {
    const TScanTree& tree = FTotals.Tree();
    sorted.Rows.reserve(tree.End(folder) - tree.First(folder));
    // The tree keeps each folder's items as one range, from First to End. Rows already removed are
    // left out of a newly built listing.
    for (size_t i = tree.First(folder); i < tree.End(folder); ++i) {
      const uint32_t row = tree.Item(i);
      if (!FRemoved.count(row)) sorted.Rows.push_back(row);
    }
    if (auto gone = FGoneOf.find(folder); gone != FGoneOf.end())
      for (uint32_t g : gone->second) sorted.Rows.push_back(g | kGone);
  }
  // A newly built listing is always sorted. A cached one is sorted again only when one of the
  // three settings differs from its last sort.
  if (added || sorted.Sort != sort || sorted.Reverse != reverse || sorted.Apparent != apparent) {
    sorted.Sort = sort;
    sorted.Reverse = reverse;
    sorted.Apparent = apparent;
    Sort(folder, sorted);
  }
  return sorted.Rows;
}

void TBrowseModel::Sort(uint32_t, TSorted& sorted) {
  std::vector<uint32_t>& rows = sorted.Rows;
  // Gone entries keep the end of the listing, in their own order.
  const auto gone_begin = std::stable_partition(rows.begin(), rows.end(), [](uint32_t r) { return !IsGone(r); });
  const bool reverse = sorted.Reverse;
  auto by_name = [&](uint32_t a, uint32_t b) { return Name(a) < Name(b); };
  if (sorted.Sort == TBrowseSort::Name) {
    // Each name is looked up once, and most comparisons are settled by its
    // first eight bytes (in the order of the bytes, as the name's compare).
    struct TNamed {
      uint64_t Prefix;
      std::string_view Name;
      uint32_t Row;
    };
    std::vector<TNamed> named;
    named.reserve(static_cast<size_t>(gone_begin - rows.begin()));
    for (auto it = rows.begin(); it != gone_begin; ++it) {
      const std::string_view name = Name(*it);
      uint64_t prefix = 0;
      for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
      named.push_back({prefix, name, *it});
    }
    auto less = [](const TNamed& a, const TNamed& b) {
      return a.Prefix != b.Prefix ? a.Prefix < b.Prefix : a.Name < b.Name;
    };
    // Reversing swaps the arguments, so the same less function serves both directions.
    std::sort(named.begin(), named.end(), [&](const TNamed& a, const TNamed& b) { return reverse ? less(b, a) : less(a, b); });
    for (size_t i = 0; i < named.size(); ++i) rows[i] = named[i].Row;
    // Gone rows are sorted by name from A, whichever direction was asked.
    std::sort(gone_begin, rows.end(), by_name);
    return;
  }
  // The key of every row is worked out once, not at every comparison.
  std::vector<std::pair<int64_t, uint32_t>> keyed;
  keyed.reserve(static_cast<size_t>(gone_begin - rows.begin()));
  for (auto it = rows.begin(); it != gone_begin; ++it) {
    const uint32_t row = *it;
    int64_t key = 0;
    switch (sorted.Sort) {
      case TBrowseSort::Size: key = Size(row, sorted.Apparent); break;
      case TBrowseSort::Count: key = Items(row); break;
      case TBrowseSort::Modified: key = Modified(row); break;
      case TBrowseSort::Growth: key = Change(row).Bytes; break;
      // The name sort returned above; this case only keeps the switch complete.
      case TBrowseSort::Name: break;
    }
    keyed.emplace_back(key, row);
  }
  // Largest first, then by name; reversed, the smallest first.
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return reverse ? a.first < b.first : a.first > b.first;
    // Equal keys fall back to the name. In the Count sort, the files b and c both have 0 items and
    // so list as b, c.
    return reverse ? by_name(b.second, a.second) : by_name(a.second, b.second);
  });
  for (size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].second;
  // Gone rows go in ascending order of change, and a gone row's change is minus its earlier bytes.
  // The largest gone entry therefore comes first, in either direction.
  std::sort(gone_begin, rows.end(), [&](uint32_t a, uint32_t b) { return Change(a).Bytes < Change(b).Bytes; });
}

void TBrowseModel::Remove(uint32_t row) {
  // Gone rows and rows already removed are ignored, so nothing is taken twice.
  if (IsGone(row) || FRemoved.count(row)) return;
  TTaken taken;
  const uint32_t folder = FolderOf(row);
  if (folder != TScanTree::kNone) {
    const TFolderTotal& t = FTotals[folder];
    const TTaken* before = Taken(folder);
    // The raw totals less what earlier deletions below already took, so that the folders above do
    // not lose the same bytes twice.
    taken.Size = t.Size - (before ? before->Size : 0);
    taken.SizeOnDisk = t.SizeOnDisk - (before ? before->SizeOnDisk : 0);
    taken.DuSize = FolderSize(folder, true);
    taken.DuSizeOnDisk = FolderSize(folder, false);
    // The +1 is the folder itself, which its parent loses together with its contents.
    taken.Items = FolderItems(folder) + 1;
  } else {
    const TFileObject& e = FScan.Files[row];
    taken.DuSize = Size(row, true);
    taken.DuSizeOnDisk = Size(row, false);
    // For a folder the walk did not enter, only the du figures are taken; its raw Size and
    // SizeOnDisk stay 0.
    if (!e.IsFolder()) {
      taken.Size = FTotals.CountedSize(row);
      taken.SizeOnDisk = FTotals.CountedSizeOnDisk(row);
    }
    taken.Items = 1;
  }
  // FTaken is sized once, at the first deletion, with one slot for each folder.
  if (FTaken.empty()) FTaken.resize(FTotals.size());
  // The folder itself is gone whole; the ones above lose what it held.
  if (folder != TScanTree::kNone) {
    FTaken[folder].Size += taken.Size;
    FTaken[folder].SizeOnDisk += taken.SizeOnDisk;
    FTaken[folder].DuSize += taken.DuSize;
    FTaken[folder].DuSizeOnDisk += taken.DuSizeOnDisk;
    // Items - 1 leaves out the folder itself, so its own count falls to 0, just as its sizes fall
    // to 0 above.
    FTaken[folder].Items += taken.Items - 1;
  }
  const uint32_t entry = EntryOf(row);
  // An entry's parent is the folder of its FilePathIndex. A folder with no entry takes its parent
  // from the totals.
  const uint32_t parent = entry != TScanTree::kNone
                              ? TScanTree::FolderIndex(FScan.Files[entry].FilePathIndex, FTotals.size())
                              : FTotals.Parent(folder);
  for (uint32_t above = parent; above != TScanTree::kNone; above = FTotals.Parent(above)) {
    TTaken& t = FTaken[above];
    t.Size += taken.Size;
    t.SizeOnDisk += taken.SizeOnDisk;
    t.DuSize += taken.DuSize;
    t.DuSizeOnDisk += taken.DuSizeOnDisk;
    t.Items += taken.Items;
  }
  FRemoved.insert(row);
  // Its folder's listing loses it; sizes above changed, so the folders above
  // are sorted again.
  if (parent == TScanTree::kNone) return;
  if (auto it = FSorted.find(parent); it != FSorted.end()) {
    auto& rows = it->second.Rows;
    // Erases the row from the cached listing of its parent folder, if that listing exists.
    rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
  }
  // Only folders with a cached listing are sorted here. Any other folder is built fresh, without
  // the removed row, at its first Rows call.
  for (uint32_t f = parent; f != TScanTree::kNone; f = FTotals.Parent(f))
    if (auto it = FSorted.find(f); it != FSorted.end()) Sort(f, it->second);
}
