#include "scan/previous_sizes.h"

#include <algorithm>
#include <functional>

#include "platform/platform.h"
#include "util/text.h"

TPreviousSizes::TPreviousSizes(const TScanDetails& scan, const TFolderTotals& totals, bool ignore_case)
    : FScan(scan),
      FTotals(totals),
      FIgnoreCase(ignore_case),
      FMatcher(scan, ignore_case),
      FBytes(totals.size(), 0),
      FExisted(totals.size(), false) {
  // Folders are looked up as the history stores their paths (valid UTF-8:
  // a name that is not has its stored form to be found by), by a hash of
  // the path: the paths themselves are not kept, as together they grow with
  // the square of a tree's depth.
  FIndexOfPath.reserve(totals.size());
  TFolderPathBuilder paths(scan.Folders);
  for (uint32_t k = 0; k < totals.size(); ++k) {
    const std::string& path = paths.Path(k);
    const std::string valid = IsValidUtf8(path) ? path : ValidUtf8(path);
    FIndexOfPath.emplace(Hash(Key(valid)), k);
  }
  if (!FExisted.empty()) FExisted[0] = true;
}

uint64_t TPreviousSizes::Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

std::string_view TPreviousSizes::Key(std::string_view path) {
  if (!FIgnoreCase) return path;
  FKey = AsciiUpper(path);
  return FKey;
}

uint32_t TPreviousSizes::FolderOf(std::string_view path) {
  if (path == FLastPath) return FLastFolder;
  FLastPath.assign(path);
  FLastExact = true;
  for (std::string_view p = Key(path);; FLastExact = false) {
    auto found = FIndexOfPath.find(Hash(p));
    if (found != FIndexOfPath.end()) return FLastFolder = found->second;
    if (p.size() < 2) return FLastFolder = 0;
    const size_t cut = p.rfind(platform::kPathDelim, p.size() - 2);
    if (cut == std::string_view::npos) return FLastFolder = 0;
    p = p.substr(0, cut + 1);
  }
}

void TPreviousSizes::Add(const TTallyEntry& earlier) {
  if (FBytes.empty()) return;
  const uint32_t folder = FolderOf(earlier.FolderPath);
  if (earlier.Directory) {
    std::string own(earlier.FolderPath);
    own.append(earlier.Name) += platform::kPathDelim;
    auto found = FIndexOfPath.find(Hash(Key(own)));
    if (found != FIndexOfPath.end())
      FExisted[found->second] = true;
    else if (FKeepGone)
      NoteGone(earlier, folder, false);
    return;
  }
  // A file's folder existed when the file was there, exactly there.
  const bool exact = FLastExact;
  if (exact) FExisted[folder] = true;
  const int64_t now = FMatcher.Match(earlier);
  // The folders' figures now follow du's rule for a file of several names;
  // a file whose names are as they were counts where that rule counts it
  // now, so an unchanged tree shows no change.
  bool counts = !earlier.OtherName;
  if (now >= 0 && earlier.OtherName == static_cast<bool>(FScan.Files[static_cast<size_t>(now)].OtherName))
    counts = FTotals.Counts(static_cast<size_t>(now));
  if (counts) FBytes[folder] += earlier.Size;
  if (FKeepGone && now < 0) NoteGone(earlier, folder, exact);
}

TPreviousSizes::TGone& TPreviousSizes::GoneEntry(uint32_t folder, std::string_view name, bool directory) {
  std::string key = std::to_string(folder);
  key.append(1, '\0').append(name);
  auto [at, added] = FGoneAt.try_emplace(std::move(key), FGone.size());
  if (added) FGone.push_back({folder, std::string(name), 0, 0, directory});
  return FGone[at->second];
}

void TPreviousSizes::NoteGone(const TTallyEntry& earlier, uint32_t folder, bool matched_folder) {
  // `folder` is the nearest current folder of the entry's folder path: the
  // entry lies in it when the path is that folder's, else in the gone
  // folder of the path's next component.
  if (earlier.Directory) matched_folder = FLastExact;
  if (matched_folder) {
    TGone& gone = GoneEntry(folder, earlier.Name, earlier.Directory);
    if (!earlier.Directory && !earlier.OtherName) gone.Bytes += earlier.Size;
    if (!earlier.Directory) gone.Files += 1;
    return;
  }
  // The component after the current folder's own path.
  const std::string base = ValidUtf8(FScan.Folders.Path(folder));
  std::string_view rest = earlier.FolderPath;
  rest.remove_prefix(std::min(rest.size(), base.size()));
  const size_t cut = rest.find(platform::kPathDelim);
  TGone& gone = GoneEntry(folder, rest.substr(0, cut), true);
  if (!earlier.Directory && !earlier.OtherName) gone.Bytes += earlier.Size;
  if (!earlier.Directory) gone.Files += 1;
}

void TPreviousSizes::Finish() {
  // The history keeps no folder's own space: a folder that was there
  // counts its space as it is now, a new one brings all of its own.
  for (uint32_t folder = 0; folder < FTotals.size(); ++folder) {
    if (!FExisted[folder]) continue;
    const uint32_t entry = FTotals.EntryOf(folder);
    if (entry != TScanTree::kNone)
      FBytes[folder] += FScan.FolderOwnSize(entry);
    else if (folder == 0 && FScan.StartFolder.Known)
      FBytes[folder] += FScan.StartFolder.OwnSize;
  }
  for (uint32_t folder : FTotals.Tree().ChildrenFirst()) {
    const uint32_t parent = FTotals.Parent(folder);
    if (parent != TScanTree::kNone) FBytes[parent] += FBytes[folder];
  }
}
