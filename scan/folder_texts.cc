/*
 * Serves each folder's text by index, sliced from one kept string when the constructor found all
 * texts fit within `most`, otherwise made again from the folder's rebuilt path whenever the folder
 * asked for changes.
 */
#include "scan/folder_texts.h"

#include <cstdint>
#include <utility>

TFolderTexts::TFolderTexts(const TFolderList& folders, TMake make, size_t most)
    : FFolders(folders), FMake(std::move(make)), FPaths(folders) {
  // The paths' lengths first (a parent comes before its folders): texts
  // too many to keep are never begun.
  {
    std::vector<uint64_t> length(folders.size());
    uint64_t all = 0;
    for (size_t k = 0; k < folders.size() && all <= most; ++k) {
      const int32_t parent = folders.Parent(k);
      // Summed from the parent's length plus one plus the name, so no path is built to learn its
      // size.
      length[k] = folders.Name(k).size() +
                  (parent == TFolderList::kNoParent ? 0 : length[static_cast<size_t>(parent)] + 1);
      all += length[k];
    }
    if (all > most) return;
  }
  FStart.reserve(folders.size() + 1);
  FStart.push_back(0);
  for (size_t k = 0; k < folders.size(); ++k) {
    FText.clear();
    FMake(FPaths.Path(k), FText);
    // The texts' sizes come from FMake, not from the paths, so the limit is checked again; on
    // overflow all kept bytes are freed and Of makes texts one by one.
    if (FAll.size() + FText.size() > most) {
      FAll = std::string();
      FStart = std::vector<size_t>();
      FText.clear();
      return;
    }
    FAll += FText;
    FStart.push_back(FAll.size());
  }
  FText.clear();
  FKept = true;
}

std::string_view TFolderTexts::Of(size_t i) {
  // With texts "<a>" and "<a/b>", FStart is {0, 3, 8} and folder 1 is the 5 bytes from 3.
  if (FKept) return std::string_view(FAll).substr(FStart[i], FStart[i + 1] - FStart[i]);
  if (i != FLast) {
    FText.clear();
    FMake(FPaths.Path(i), FText);
    FLast = i;
  }
  return FText;
}
