#pragma once
// The folders of a scan. Each keeps its own name and the folder it lies in,
// not its whole path: a tree of any depth then costs what its names cost,
// where whole paths cost the square of the depth. Paths are built when they
// are asked for; a writer that needs the path of folder after folder takes
// a TFolderPathBuilder, which reuses the path it built last.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scan/name_store.h"

class TFolderList;

// The path of one folder with the folders above it, each with the length of
// its path: the next folder asked for shares what lies above both.
class TFolderPathCursor {
 public:
  // Moves to folder `k` of `folders` and returns its path.
  const std::string& Reach(const TFolderList& folders, size_t k);
  const std::string& Path() const { return FPath; }
  // The folder at `depth` on the way to the folder reached last and the
  // length of its path; false when the way is not that deep.
  bool At(size_t depth, uint32_t& folder, size_t& length) const {
    if (depth >= FChain.size()) return false;
    folder = FChain[depth].first;
    length = FChain[depth].second;
    return true;
  }
  size_t Depth() const { return FChain.size(); }
  void Clear() {
    FPath.clear();
    FChain.clear();
  }

 private:
  std::string FPath;
  std::vector<std::pair<uint32_t, size_t>> FChain;  // folder, its path's length
  std::vector<uint32_t> FClimb;                     // scratch: the folders to add
};

class TFolderList {
 public:
  static constexpr int32_t kNoParent = -1;

  TFolderList() = default;
  TFolderList(std::initializer_list<std::string> paths) { *this = paths; }
  TFolderList& operator=(std::initializer_list<std::string> paths);
  TFolderList& operator=(const std::vector<std::string>& paths);

  size_t size() const { return FRecords.size(); }
  bool empty() const { return FRecords.empty(); }
  void reserve(size_t) {}  // the records grow in blocks
  void clear();

  // The whole path of folder `i`, ending in the path delimiter as the walk
  // gives it. Built on each call (a copy: hold no reference into the list).
  const std::string operator[](size_t i) const { return Path(i); }
  std::string Path(size_t i) const;
  // As Path, but std::out_of_range for an index out of range.
  const std::string at(size_t i) const;
  const std::string front() const { return Path(0); }
  const std::string back() const { return Path(size() - 1); }

  // Compares the paths of folders `a` and `b` as strings compare, without
  // building them: <0, 0 or >0.
  int Compare(size_t a, size_t b) const;
  bool PathLess(size_t a, size_t b) const { return Compare(a, b) < 0; }

  // The folder `i` lies in, or kNoParent (then its name is its whole path).
  int32_t Parent(size_t i) const { return FRecords[i].Parent; }
  // Folders above `i` (0 for one without a parent).
  uint32_t Depth(size_t i) const { return FRecords[i].Depth; }
  // Its own name, without delimiter; for a folder without a parent the whole
  // path as it was added.
  std::string_view Name(size_t i) const {
    const TRecord& r = FRecords[i];
    return r.Parent == kNoParent ? std::string_view(FWhole[r.NameOffset]) : FNames.At(r.NameOffset, r.NameLength);
  }

  // Adds folder `name` inside folder `parent` (the walk knows both); returns
  // its index.
  size_t AddChild(size_t parent, std::string_view name);
  // Adds `path`, said to be `name` inside `parent`: checked at little cost
  // (the parent lies on the way to the folder added last, and the lengths
  // and the name agree), else added as push_back(path) adds it.
  size_t AddChildAt(size_t parent, std::string_view name, std::string_view path);
  // Adds a folder by its whole path (ending in the delimiter). Its parent is
  // found among the folders added before it: at once when it comes in walk
  // order (its parent lies on the way to the folder added last), else by a
  // look-up of all paths made on first need. A folder whose parent is not
  // in the list keeps its whole path. Returns its index.
  size_t push_back(std::string_view path);

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const std::string;
    const_iterator() = default;
    const_iterator(const TFolderList* list, size_t at) : FList(list), FAt(at) {}
    const std::string operator*() const { return FList->Path(FAt); }
    const std::string operator[](difference_type n) const { return FList->Path(FAt + n); }
    const_iterator& operator++() { return ++FAt, *this; }
    const_iterator operator++(int) { return {FList, FAt++}; }
    const_iterator& operator--() { return --FAt, *this; }
    const_iterator operator--(int) { return {FList, FAt--}; }
    const_iterator& operator+=(difference_type n) { return FAt += n, *this; }
    const_iterator& operator-=(difference_type n) { return FAt -= n, *this; }
    const_iterator operator+(difference_type n) const { return {FList, FAt + n}; }
    const_iterator operator-(difference_type n) const { return {FList, FAt - n}; }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(FAt) - static_cast<difference_type>(o.FAt);
    }
    auto operator<=>(const const_iterator& o) const { return FAt <=> o.FAt; }
    bool operator==(const const_iterator& o) const { return FAt == o.FAt; }

   private:
    const TFolderList* FList = nullptr;
    size_t FAt = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  friend class TFolderPathCursor;
  // 16 bytes a folder.
  struct TRecord {
    uint64_t NameOffset : 40;  // into FNames, or into FWhole without a parent
    uint64_t NameLength : 24;
    int32_t Parent;
    uint32_t Depth;
  };
  size_t AddWhole(std::string_view path);
  size_t Added(size_t index);
  // The folder whose path is `path`, by the look-up of all paths; -1 if none.
  int64_t Find(std::string_view path);

  // In blocks, not a vector: a vector's last doubling holds the old and the
  // new records at once, at the scan's peak.
  std::deque<TRecord> FRecords;
  TNameStore FNames;
  std::vector<std::string> FWhole;  // the paths of folders without a parent
  // The way to the folder added last: a folder added in walk order finds
  // its parent there.
  TFolderPathCursor FLast;
  // Path hash -> folder, made on the first folder added out of walk order.
  std::unordered_multimap<size_t, uint32_t> FByPath;
  bool FByPathMade = false;
};

// The paths of folder after folder, for writers that name every entry: each
// path is built from the one before, sharing the folders above both.
class TFolderPathBuilder {
 public:
  explicit TFolderPathBuilder(const TFolderList& folders) : FFolders(folders) {}
  // The path of folder `i`; it holds until the next call.
  const std::string& Path(size_t i) { return FCursor.Reach(FFolders, i); }

 private:
  const TFolderList& FFolders;
  TFolderPathCursor FCursor;
};
