#pragma once
// A text made from each folder's path (escaped for a report, made valid
// UTF-8 for a database), for writers that name entry after entry in any
// order. The texts of all folders are made once and kept together while
// they stay small; past that (a tree thousands of folders deep, whose paths
// together grow with the square of its depth) a folder's text is made again
// whenever the folder changes, so memory stays with the names.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/folder_list.h"

class TFolderTexts {
 public:
  // Makes the text of the folder at `path` into `out` (empty on the call).
  using TMake = std::function<void(const std::string& path, std::string& out)>;
  // `most`: the bytes the texts of all folders may take kept together.
  TFolderTexts(const TFolderList& folders, TMake make, size_t most = kMostKept);
  // The text of folder `i`; it holds until the next call.
  std::string_view Of(size_t i);
  // The texts of all folders are kept (none is made again).
  bool AllKept() const { return FKept; }

  static constexpr size_t kMostKept = size_t{32} << 20;

 private:
  const TFolderList& FFolders;
  TMake FMake;
  bool FKept = false;
  std::string FAll;               // kept: one text after another
  std::vector<size_t> FStart;     // kept: where folder k's text starts (size()+1 entries)
  TFolderPathBuilder FPaths;      // not kept: the paths, one after another
  size_t FLast = SIZE_MAX;        // not kept: the folder of FText
  std::string FText;
};
