/*
 * Stores empty files compactly, as a name span plus a folder index or as a whole path in a side
 * list, and builds each path only when asked.
 */
#include "scan/empty_files.h"

void TEmptyFiles::Add(const TFileObject& entry) {
  // A negative folder index is stored as folder 0.
  FItems.push_back({entry.NameOffset, entry.NameLength, entry.FilePathIndex < 0 ? 0 : entry.FilePathIndex});
}

void TEmptyFiles::push_back(std::string path) {
  FItems.push_back({FWhole.size(), 0, kWhole});
  FWhole.push_back(std::move(path));
}

void TEmptyFiles::clear() {
  FItems.clear();
  FWhole.clear();
}

std::string TEmptyFiles::operator[](size_t i) const {
  const TItem& item = FItems[i];
  // Other items are rebuilt into an entry so that ScanResult can form the path.
  if (item.Folder == kWhole) return FWhole[item.NameOffset];
  TFileObject entry;
  entry.NameOffset = item.NameOffset;
  entry.NameLength = item.NameLength;
  entry.FilePathIndex = item.Folder;
  return ScanResult->FullPath(entry);
}

std::vector<std::string> TEmptyFiles::Paths() const { return {begin(), end()}; }
