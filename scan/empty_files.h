#pragma once
// The empty files of a scan, in walk order. Each keeps its name and its
// folder, as the entries and the folder records do, not its whole path: a
// tree of many empty files (every __init__.py) costs 16 bytes a file, not a
// path. The paths are built when asked for, from the scan result.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "scan/scan_details.h"

class TEmptyFiles {
 public:
  // An empty file of ScanResult, by its record.
  void Add(const TFileObject& entry);
  // A file by its whole path (a list not made by a scan).
  void push_back(std::string path);

  size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  void clear();
  // The whole path of file `i`, built on each call.
  std::string operator[](size_t i) const;
  // All the paths, in order.
  std::vector<std::string> Paths() const;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator(const TEmptyFiles* list, size_t at) : FList(list), FAt(at) {}
    std::string operator*() const { return (*FList)[FAt]; }
    const_iterator& operator++() { return ++FAt, *this; }
    bool operator==(const const_iterator& o) const { return FAt == o.FAt; }

   private:
    const TEmptyFiles* FList;
    size_t FAt;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  struct TItem {
    uint64_t NameOffset : 40;  // into ScanResult's names, or into FWhole
    uint64_t NameLength : 24;
    int32_t Folder;  // into ScanResult->Folders; kWhole: a whole path in FWhole
  };
  static constexpr int32_t kWhole = -1;
  std::vector<TItem> FItems;
  std::vector<std::string> FWhole;
};
