#include "scan/previous_sizes.h"

#include "platform/platform.h"
#include "util/text.h"

TPreviousSizes::TPreviousSizes(const TScanDetails& scan, const TFolderTotals& totals)
    : FScan(scan), FTotals(totals), FMatcher(scan), FBytes(totals.size(), 0), FExisted(totals.size(), false) {
  FIndexOfPath.reserve(totals.size());
  for (uint32_t k = 0; k < totals.size(); ++k) FIndexOfPath.emplace(scan.Folders[k], k);
  if (!FExisted.empty()) FExisted[0] = true;
}

uint32_t TPreviousSizes::FolderOf(std::string_view path) {
  if (path == FLastPath) return FLastFolder;
  FLastPath.assign(path);
  // The history keeps names as valid UTF-8; so does the lookup of a name
  // that is not, which then finds no folder and counts in the one above.
  for (std::string_view p = path;;) {
    auto found = FIndexOfPath.find(p);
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
    auto found = FIndexOfPath.find(own);
    if (found != FIndexOfPath.end()) FExisted[found->second] = true;
    return;
  }
  // A file's folder existed when the file was there, exactly there.
  if (FScan.Folders[folder] == earlier.FolderPath) FExisted[folder] = true;
  FBytes[folder] += earlier.Size;
  FMatcher.Match(earlier);
}

void TPreviousSizes::Finish() {
  for (uint32_t folder : FTotals.Tree().ChildrenFirst()) {
    const uint32_t parent = FTotals.Parent(folder);
    if (parent != TScanTree::kNone) FBytes[parent] += FBytes[folder];
  }
}
