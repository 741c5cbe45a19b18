#pragma once
// The treemap page: one self-contained HTML file that draws the scanned tree
// as a squarified, cushion-shaded treemap on a canvas, zooms into folders,
// lists the current folder's contents and finds names. Its script and style
// (treemap.js, treemap.css and page.htm beside this file) are compiled in;
// the scan goes into the page as one JSON data block, every name as data.
#include <array>
#include <cstdint>
#include <string>

#include "scan/duplicates/duplicate_finder.h"
#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"
#include "scan/scan_details.h"

struct TTreemapRequest {
  const TScanDetails* Scan = nullptr;
  const TFolderTotals* Totals = nullptr;
  std::array<std::string, kCategoryCount> CategoryNames;
  std::array<uint32_t, kCategoryCount> CategoryColours{};  // 0xRRGGBB
  // The categories whose colours shared libraries with a version
  // (libfoo.so.1) and programs without an extension get, where the scan
  // found no type for them (see file_look.h); "Other" leaves them as they are.
  int LibraryCategory = kCategoryOther;
  int ProgramCategory = kCategoryOther;
  // The scan before, for the growth colouring; none without history.
  const TPreviousSizes* Previous = nullptr;
  // The duplicate files, for the duplicates colouring; none without /dupes.
  const TDuplicateFigures* Duplicates = nullptr;
};

// A file whose share of its folder is below 1 / kTreemapDetail in both size
// and size on disk cannot be told apart on the map even with the folder
// zoomed to fill it (a few pixels of a million): the small files of a folder
// go into the page as one tile with their count.
constexpr int64_t kTreemapDetail = 65536;

// The whole page.
void AppendTreemapPage(std::string& out, const TTreemapRequest& request);

void WriteTreemapPage(const std::string& file_name, const TTreemapRequest& request);
