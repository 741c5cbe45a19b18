/*
 * Sums a scan's files into count and byte totals per top-level folder, owner, extension and
 * category, and matches the rows of an earlier tally against the current scan to report files that
 * grew, shrank, appeared or went. TallyOfScan turns each entry into a TTallyEntry with valid UTF-8
 * texts and feeds it to TScanTally::Add, which caches the last folder and owner because
 * consecutive entries mostly share them. TFileMatcher indexes folder paths and, lazily, each
 * folder's file names in open-addressing tables keyed by a 64-bit text hash. Match takes the
 * earlier rows one by one; the reports called afterwards settle, once, what became of the names of
 * files that had several names.
 */
#include "scan/scan_tally.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "scan/file_extensions.h"
#include "util/text.h"

namespace {

void Add(TStatPair& pair, int64_t bytes) {
  ++pair.Count;
  pair.Bytes += bytes;
}

// Finds a name's totals, creating zero totals the first time a name is seen.
TStatPair& Group(TGroupTotals& totals, std::string_view name) {
  auto found = totals.find(name);
  if (found != totals.end()) return found->second;
  return totals.emplace(std::string(name), TStatPair()).first->second;
}

// Text as the history tables hold it: valid UTF-8. Valid text, the common
// case, is not copied.
std::string_view Valid(std::string_view text, std::string& store) {
  // The result views either text or store, so it stays valid only until store changes or text
  // goes.
  if (IsValidUtf8(text)) return text;
  store = ValidUtf8(text);
  return store;
}

}  // namespace

// The root depth is the number of delimiters in the scan path: "/home/u/" gives 3.
TScanTally::TScanTally(std::string_view scan_path)
    : FRootDepth(static_cast<size_t>(std::count(scan_path.begin(), scan_path.end(),
                                                platform::kPathDelim))) {}

namespace {

// The part of the folder path below the scanned folder names the top-level
// folder. Paths of the same key have their delimiters at the same places,
// whatever the letter case.
std::string_view BelowRoot(std::string_view folder_path, size_t root_depth) {
  std::string_view rest = folder_path;
  // Skips root_depth delimiter-ended parts: with depth 3, "/home/u/b/x/" gives "b/x/" and
  // "/home/u/" gives an empty view.
  for (size_t seen = 0; seen < root_depth; ++seen) {
    const size_t at = rest.find(platform::kPathDelim);
    // A path with fewer delimiters than the root gives an empty view, which is credited to the
    // scanned folder itself.
    if (at == std::string_view::npos) return {};
    rest.remove_prefix(at + 1);
  }
  return rest;
}

}  // namespace

TStatPair& TScanTally::TopFolderOf(std::string_view folder_path) {
  // Files of one folder come together, so the last folder's totals are reused without parsing the
  // path or looking it up.
  if (FLastTop && folder_path == FLastFolder) return *FLastTop;
  const std::string_view rest = BelowRoot(folder_path, FRootDepth);
  // Files lying in the scanned folder itself go under a one-delimiter name; otherwise the first
  // part below the root names the group, such as b for "b/x/".
  const std::string_view top = rest.empty() ? std::string_view(&platform::kPathDelim, 1)
                                            : rest.substr(0, rest.find(platform::kPathDelim));
  // The path is copied because the caller's view need not outlive this call.
  FLastFolder.assign(folder_path);
  FLastTop = &Group(TopFolders, top);
  return *FLastTop;
}

void TScanTally::Add(const TTallyEntry& e) {
  // Folders only register their names, so a top-level folder gets its group with zero totals even
  // when no file lies under it.
  if (e.Directory) {
    if (BelowRoot(e.FolderPath, FRootDepth).empty() && !e.Name.empty()) {
      TopFolderNames.emplace(e.Name);
      Group(TopFolders, e.Name);
    }
    return;
  }
  // A further name of a file already counted adds to the counts but not to the bytes.
  const int64_t bytes = e.OtherName ? 0 : e.Size;
  ::Add(TopFolderOf(e.FolderPath), bytes);
  // The owner's totals are looked up again only when the owner changes from the last entry.
  if (!FLastOwnerTotals || e.Owner != FLastOwner) {
    FLastOwner.assign(e.Owner);
    FLastOwnerTotals = &Group(Owners, e.Owner);
  }
  ::Add(*FLastOwnerTotals, bytes);
  ::Add(Group(Extensions, ExtensionOf(e.Name)), bytes);
  // Categories outside the table are left out of Categories but still reach Total.
  if (e.Category >= 0 && e.Category < kCategoryCount) ::Add(Categories[e.Category], bytes);
  ::Add(Total, bytes);
}

// Folder paths and owner names are made valid once each rather than once per entry; an entry whose
// folder or owner index is out of range keeps the TTallyEntry default for that field.
TScanTally TallyOfScan(const TScanDetails& scan) {
  TScanTally tally(scan.ScanPath);
  TFolderTexts folders(scan.Folders, [](const std::string& path, std::string& out) { out = ValidUtf8(path); });
  std::vector<std::string> owners(scan.Users.size());
  for (size_t i = 0; i < scan.Users.size(); ++i) owners[i] = ValidUtf8(scan.Users[i].Name);
  std::string name_store;
  for (size_t i = 0; i < scan.Files.size(); ++i) {
    scan.PrefetchNameAfter(i);
    const TFileObject& e = scan.Files[i];
    TTallyEntry entry;
    if (e.FilePathIndex >= 0 && static_cast<size_t>(e.FilePathIndex) < scan.Folders.size())
      entry.FolderPath = folders.Of(static_cast<size_t>(e.FilePathIndex));
    // name_store is reused for every entry, so tally.Add must take what it keeps before the next
    // entry overwrites it.
    entry.Name = Valid(scan.NameOf(e), name_store);
    entry.Directory = e.IsFolder();
    entry.Size = entry.Directory ? 0 : e.FileSize;
    // A name that does not count in the scan totals becomes OtherName, so its bytes are left out.
    entry.OtherName = !TScanDetails::CountsInTotals(e);
    entry.Category = e.FileCategory;
    const int32_t owner = scan.OwnerOf(e);
    if (owner >= 0 && static_cast<size_t>(owner) < owners.size()) entry.Owner = owners[owner];
    tally.Add(entry);
  }
  return tally;
}

namespace {
// FBefore holds, per entry, kNotAFile for folders and for entries without a valid folder, -1 for a
// file not yet matched, and the earlier size once matched.
constexpr int64_t kNotAFile = -2;

// A 64-bit hash of text, held in memory only.
uint64_t TextHash(std::string_view text) {
  // Eight bytes a step, each step a bijection of the state (xor, odd
  // multiply, xor-shift); the length goes in first, the last partial word
  // last. A growth report hashes every folder path and the names of the
  // folders that changed: a byte a step cost most of that.
  constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  // The length seeds the state, so texts that differ only by trailing zero bytes, which the
  // zero-padded last word cannot tell apart, still hash apart.
  uint64_t h = text.size() * kOdd;
  h ^= h >> 32;
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    h = (h ^ word) * kOdd;
    h ^= h >> 29;
  }
  uint64_t last = 0;
  // Example: 11 bytes take one full step and then the last 3 bytes, zero-padded; a length that is
  // a multiple of 8 still takes a final step with last = 0.
  if (at < text.size()) std::memcpy(&last, text.data() + at, text.size() - at);
  h = (h ^ last) * kOdd;
  return h ^ (h >> 32);
}

// The hash's low bits pick the slot; this finaliser mixes them.
uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  // Zero marks an empty slot in the tables, so a mixed value of 0 becomes 1.
  return h == 0 ? 1 : h;
}
}  // namespace

TFileMatcher::TTable TFileMatcher::SizedTable(size_t keys) {
  // The slot count is a power of two, at least 16, so a mask picks the slot: 20 keys give 64
  // slots, because 16 and 32 are both under 40.
  size_t slots = 16;
  while (slots < 2 * keys) slots *= 2;  // at most half full
  return TTable(slots);
}

void TFileMatcher::Insert(TTable& table, uint64_t hash, uint32_t value) {
  const uint64_t key = Mix(hash);
  const size_t mask = table.size() - 1;
  // Linear probing from the key's slot; the loop ends because the table is at most half full.
  // Slots keep only the 64-bit key, not the text, so a key already present keeps its first value.
  for (size_t at = key & mask;; at = (at + 1) & mask) {
    TSlot& slot = table[at];
    if (slot.Key() == key) return;
    if (slot.Key() == 0) {
      slot.KeyLow = static_cast<uint32_t>(key);
      slot.KeyHigh = static_cast<uint32_t>(key >> 32);
      slot.Value = value;
      return;
    }
  }
}

int64_t TFileMatcher::Find(const TTable& table, uint64_t hash) {
  const uint64_t key = Mix(hash);
  const size_t mask = table.size() - 1;
  for (size_t at = key & mask;; at = (at + 1) & mask) {
    const TSlot& slot = table[at];
    if (slot.Key() == key) return slot.Value;
    // An empty slot means the key was never inserted.
    if (slot.Key() == 0) return -1;
  }
}

uint64_t TFileMatcher::Hash(std::string_view text) const {
  // With case ignored, the text is upper-cased in ASCII before hashing, so texts equal apart from
  // ASCII letter case give the same key.
  return FIgnoreCase ? TextHash(AsciiUpper(text)) : TextHash(text);
}

bool TFileMatcher::SameValidText(std::string_view own, std::string_view earlier) const {
  return FIgnoreCase ? AsciiEqualNoCase(own, earlier) : own == earlier;
}

bool TFileMatcher::SameText(std::string_view own, std::string_view earlier) const {
  // Earlier texts are valid UTF-8; the scan's own text may not be, so it is made valid before the
  // comparison.
  return IsValidUtf8(own) ? SameValidText(own, earlier) : SameValidText(ValidUtf8(own), earlier);
}

TFileMatcher::TFileMatcher(const TScanDetails& scan, bool ignore_case)
    : FScan(scan),
      FIgnoreCase(ignore_case),
      FFolderPaths(scan.Folders, [](const std::string& path, std::string& out) { out = ValidUtf8(path); }) {
  const size_t folders = scan.Folders.size();
  FFolderOfPath = SizedTable(folders);
  // Folder paths, made valid once, are hashed into a table from path to folder index.
  for (size_t i = 0; i < folders; ++i) Insert(FFolderOfPath, Hash(FFolderPaths.Of(i)), static_cast<uint32_t>(i));
  // The files grouped by folder (a counting sort by folder index), for the
  // folders' own tables.
  FBefore.assign(scan.Files.size(), kNotAFile);
  // Counting sort example: with 3 folders and files in folders 1, 0, 1, the counts [0,1,2,0]
  // become starts [0,1,3,3], and folder 1's files fill positions 1 and 2.
  FFolderStart.assign(folders + 1, 0);
  for (size_t i = 0; i < scan.Files.size(); ++i) {
    const TFileObject& e = scan.Files[i];
    if (e.IsFolder() || e.FilePathIndex < 0 || static_cast<size_t>(e.FilePathIndex) >= folders) continue;
    FBefore[i] = -1;
    ++FFolderStart[e.FilePathIndex + 1];
  }
  for (size_t f = 0; f < folders; ++f) FFolderStart[f + 1] += FFolderStart[f];
  FFolderFiles.resize(FFolderStart[folders]);
  // fill starts at each folder's first position, so files keep their scan order within their
  // folder.
  std::vector<uint32_t> fill(FFolderStart.begin(), FFolderStart.end() - 1);
  for (size_t i = 0; i < scan.Files.size(); ++i)
    if (FBefore[i] == -1) FFolderFiles[fill[scan.Files[i].FilePathIndex]++] = static_cast<uint32_t>(i);
}

int64_t TFileMatcher::FolderOf(std::string_view path) {
  // The last folder looked up is remembered; -1 from Find means the earlier folder is not in this
  // scan.
  if (FLastFolder.empty() || path != FLastFolder) {
    FLastFolder.assign(path);
    FLastFolderIndex = Find(FFolderOfPath, Hash(path));
  }
  return FLastFolderIndex;
}

int64_t TFileMatcher::FindInFolder(size_t folder, std::string_view name) {
  // A folder's files lie in FFolderFiles between these two starts; a folder with no files returns
  // -1 without building a table.
  const size_t first = FFolderStart[folder], end = FFolderStart[folder + 1];
  if (first == end) return -1;
  auto [table, made] = FNameTables.try_emplace(static_cast<uint32_t>(folder));
  // A folder's name table is built on its first lookup only.
  if (made) {
    table->second = SizedTable(end - first);
    std::string store;
    for (size_t at = first; at < end; ++at)
      Insert(table->second, Hash(Valid(FScan.NameOf(FScan.Files[FFolderFiles[at]]), store)), FFolderFiles[at]);
  }
  return Find(table->second, Hash(name));
}

int64_t TFileMatcher::Match(const TTallyEntry& earlier) {
  // Earlier folders are never matched.
  if (earlier.Directory) return -1;
  while (FNext < FBefore.size() && FBefore[FNext] == kNotAFile) ++FNext;
  int64_t found = -1;
  // When both lists keep the same order, each row matches the file after the previous match, with
  // no hashing at all.
  if (FNext < FBefore.size()) {
    const TFileObject& next = FScan.Files[FNext];
    // A folder path stands for many files: it is made valid once.
    if (SameText(FScan.NameOf(next), earlier.Name) &&
        SameValidText(FFolderPaths.Of(static_cast<size_t>(next.FilePathIndex)), earlier.FolderPath))
      found = static_cast<int64_t>(FNext);
  }
  // Otherwise the name is sought in its folder's table.
  if (found < 0) {
    const int64_t folder = FolderOf(earlier.FolderPath);
    if (folder >= 0) found = FindInFolder(static_cast<size_t>(folder), earlier.Name);
  }
  const TFileKey key{earlier.LinkDevice, earlier.LinkInode};
  // A row whose device and inode are both zero is treated as having no file key.
  const bool linked = earlier.LinkDevice != 0 || earlier.LinkInode != 0;
  // Every file key of an earlier row is recorded, matched or not, for NameAdded.
  if (linked) FLinkedBefore.insert(key);
  if (found >= 0) {
    // The next guess follows the match, so after a jump in order the sequential matching resumes
    // from the new place.
    FNext = static_cast<size_t>(found) + 1;
    // Only the first match of a file sets its earlier size.
    if (FBefore[found] == -1) FBefore[found] = earlier.Size;
    if (linked) FLinkedMatched.insert(key);
    return found;
  }
  // Whether the file of a gone name is still here is known after the last row.
  if (linked) {
    // Kept until Settle, together with whether the name counted bytes in the earlier scan.
    FGoneLinked.push_back({earlier.Size, std::string(earlier.FolderPath) + std::string(earlier.Name), key,
                           !earlier.OtherName});
    return -1;
  }
  AddGone(earlier.Size, std::string(earlier.FolderPath) + std::string(earlier.Name));
  return -1;
}

// Keeps only the kGoneKept largest gone files in a heap whose front is the smallest kept, while
// FGoneCount counts every one; once the list is full, a size not above the smallest is counted but
// not kept.
void TFileMatcher::AddGone(int64_t size, std::string path) const {
  ++FGoneCount;
  auto smaller_first = [](const auto& a, const auto& b) { return a.first > b.first; };
  if (FGone.size() == kGoneKept) {
    if (size <= FGone.front().first) return;
    std::pop_heap(FGone.begin(), FGone.end(), smaller_first);
    FGone.pop_back();
  }
  FGone.emplace_back(size, std::move(path));
  std::push_heap(FGone.begin(), FGone.end(), smaller_first);
}

void TFileMatcher::Settle() const {
  // Runs once, on the first report, which must come after the last Match.
  if (FSettled) return;
  FSettled = true;
  // A gone name of a file still here, or a further name of a gone file
  // (its bytes go with the name that counted), takes no bytes with it.
  std::unordered_set<TFileKey, TFileKeyHash> gone_counted;
  for (const TGoneName& g : FGoneLinked) {
    const bool file_here = FLinkedMatched.count(g.Key) > 0;
    // Only a counted name of a file no longer present loses bytes, and only the first such name
    // per file; every other gone name becomes a removed name with no loss.
    if (!file_here && g.Counted && gone_counted.insert(g.Key).second)
      AddGone(g.Size, g.Path);
    else
      FNamesGone.emplace_back(g.Size, g.Path);
  }
}

bool TFileMatcher::NameAdded(size_t i) const {
  // Only an unmatched current file with more than one name can be an added name.
  if (FBefore[i] != -1 || FScan.LinkCount(i) <= 1) return false;
  // The current files of several names with a name that was there before,
  // found once a new name of such a file turns up.
  if (!FLinkedThereMade) {
    // Built once, on first need, from the matched files that have several names.
    FLinkedThereMade = true;
    for (size_t k = 0; k < FBefore.size(); ++k)
      if (FBefore[k] >= 0 && FScan.LinkCount(k) > 1) FLinkedThere.insert({FScan.Device(k), FScan.Inode(k)});
  }
  const TFileKey key{FScan.Device(i), FScan.Inode(i)};
  if (FLinkedThere.count(key)) return true;
  // The file had several names before, all of them elsewhere now.
  return FLinkedBefore.count(key) > 0;
}

std::vector<TFileMatcher::TGrown> TFileMatcher::MostShrunk(size_t limit) const {
  Settle();
  std::vector<std::pair<int64_t, TGrown>> candidates;  // loss, file
  for (size_t i = 0; i < FBefore.size(); ++i) {
    const TFileObject& e = FScan.Files[i];
    // Only matched files that became smaller are candidates, ranked by their loss.
    if (FBefore[i] < 0 || e.FileSize >= FBefore[i]) continue;
    candidates.push_back({FBefore[i] - e.FileSize,
                          {ValidUtf8(FScan.Folders.Path(static_cast<size_t>(e.FilePathIndex))) + ValidUtf8(FScan.NameOf(e)),
                           FBefore[i], e.FileSize}});
  }
  // A gone file loses all its size; an After of -1 marks it as gone.
  for (const auto& [size, path] : FGone) candidates.push_back({size, {ValidUtf8(path), size, -1}});
  // A name taken away loses no bytes: listed after the files that lost some.
  for (const auto& [size, path] : FNamesGone)
    candidates.push_back({0, {ValidUtf8(path), size, size, TNameChange::Removed}});
  auto larger = [](const auto& a, const auto& b) {
    // Larger loss comes first; equal losses are ordered by path, so the result does not depend on
    // hash-table order.
    return a.first != b.first ? a.first > b.first : a.second.Path < b.second.Path;
  };
  const size_t n = std::min(limit, candidates.size());
  // Only the first n candidates are sorted: a limit of 10 among 1000 candidates sorts ten.
  std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end(), larger);
  std::vector<TGrown> out;
  for (size_t k = 0; k < n; ++k) out.push_back(std::move(candidates[k].second));
  return out;
}

size_t TFileMatcher::GrownCount() const {
  Settle();
  size_t n = 0;
  for (size_t i = 0; i < FBefore.size(); ++i)
    if (FBefore[i] == -1 || (FBefore[i] >= 0 && FScan.Files[i].FileSize > FBefore[i])) ++n;
  return n;
}

size_t TFileMatcher::ShrunkCount() const {
  Settle();
  // FGoneCount includes gone files that did not fit in the kept list.
  size_t n = FGoneCount + FNamesGone.size();
  for (size_t i = 0; i < FBefore.size(); ++i)
    if (FBefore[i] >= 0 && FScan.Files[i].FileSize < FBefore[i]) ++n;
  return n;
}

std::vector<TFileMatcher::TGrown> TFileMatcher::MostGrown(size_t limit) const {
  struct Candidate {
    int64_t Growth;
    uint32_t Entry;
  };
  Settle();
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < FBefore.size(); ++i) {
    if (FBefore[i] == kNotAFile) continue;
    const int64_t size = FScan.Files[i].FileSize;
    // A new file ranks by its whole size, but a new name of a file already present ranks 0.
    if (FBefore[i] < 0)
      candidates.push_back({NameAdded(i) ? 0 : size, static_cast<uint32_t>(i)});
    else if (size > FBefore[i])
      candidates.push_back({size - FBefore[i], static_cast<uint32_t>(i)});
  }
  auto larger = [](const Candidate& a, const Candidate& b) {
    // Equal growth is ordered by entry position, so the result is stable.
    return a.Growth != b.Growth ? a.Growth > b.Growth : a.Entry < b.Entry;
  };
  const size_t n = std::min(limit, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end(), larger);
  std::vector<TGrown> out;
  for (size_t k = 0; k < n; ++k) {
    const TFileObject& e = FScan.Files[candidates[k].Entry];
    TGrown g;
    g.Path = ValidUtf8(FScan.Folders.Path(static_cast<size_t>(e.FilePathIndex))) + ValidUtf8(FScan.NameOf(e));
    // A new file keeps a Before of -1; an added name shows Before equal to After.
    g.Before = FBefore[candidates[k].Entry];
    g.After = e.FileSize;
    if (NameAdded(candidates[k].Entry)) {
      g.Before = e.FileSize;
      g.Name = TNameChange::Added;
    }
    out.push_back(std::move(g));
  }
  return out;
}
