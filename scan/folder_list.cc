/*
 * Stores each folder as a record of its name, parent and depth and builds paths on demand. A
 * folder added in walk order finds its parent on FLast, the cursor left at the folder added last.
 * One added out of that order falls back on FByPath, a hash look-up of every path built on first
 * need and kept current by Added afterwards. TFolderPathCursor keeps the chain of folders above
 * the one it reached, each with its path's length. Moving to a nearby folder then only cuts the
 * shared part and appends the new names.
 */
#include "scan/folder_list.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/platform.h"

namespace {
constexpr char kDelim = platform::kPathDelim;
size_t HashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }
}  // namespace

const std::string& TFolderPathCursor::Reach(const TFolderList& folders, size_t k) {
  // Climb from `k` until a folder already on the way; then cut the way
  // there and add the folders climbed.
  if (!FChain.empty() && FChain.back().first == k) return FPath;
  FClimb.clear();
  auto x = static_cast<uint32_t>(k);
  bool shared = false;
  for (;;) {
    const TFolderList::TRecord& r = folders.FRecords[x];
    // A folder's depth is its position in FChain, so one compare tells whether x is already on the
    // way.
    if (r.Depth < FChain.size() && FChain[r.Depth].first == x) {
      shared = true;
      break;
    }
    FClimb.push_back(x);
    if (r.Parent == TFolderList::kNoParent) break;
    x = static_cast<uint32_t>(r.Parent);
  }
  // From /a/b/c/ to /a/b/d/: the climb takes d and stops at b. The chain is cut to /a/ and b, the
  // path to "/a/b/", and "d/" is appended.
  if (shared) {
    FChain.resize(folders.FRecords[x].Depth + 1);
    FPath.resize(FChain.back().second);
  } else {
    FChain.clear();
    FPath.clear();
  }
  // A top folder starts the path with its whole stored path. Each other folder adds its name and a
  // delimiter, and each step records the new length.
  for (size_t i = FClimb.size(); i-- > 0;) {
    const uint32_t y = FClimb[i];
    if (folders.FRecords[y].Parent == TFolderList::kNoParent) {
      FPath.assign(folders.Name(y));
    } else {
      FPath += folders.Name(y);
      FPath += kDelim;
    }
    FChain.emplace_back(y, FPath.size());
  }
  return FPath;
}

TFolderList& TFolderList::operator=(std::initializer_list<std::string> paths) {
  clear();
  // Each path goes through push_back, so parents are found as they would be from a walk.
  for (const std::string& path : paths) push_back(path);
  return *this;
}

TFolderList& TFolderList::operator=(const std::vector<std::string>& paths) {
  clear();
  for (const std::string& path : paths) push_back(path);
  return *this;
}

void TFolderList::clear() {
  FRecords.clear();
  // shrink_to_fit lets the deque give back its blocks. The look-up is marked unmade, so Find
  // rebuilds it.
  FRecords.shrink_to_fit();
  FNames.clear();
  FWhole.clear();
  FLast.Clear();
  FByPath.clear();
  FByPathMade = false;
}

const std::string TFolderList::at(size_t i) const {
  if (i >= FRecords.size()) throw std::out_of_range("folder index out of range");
  return Path(i);
}

std::string TFolderList::Path(size_t i) const {
  // The length first, then the names from the last to the first: one
  // allocation, whatever the depth.
  size_t length = 0;
  for (size_t x = i;;) {
    const TRecord& r = FRecords[x];
    if (r.Parent == kNoParent) {
      length += FWhole[r.NameOffset].size();
      break;
    }
    length += r.NameLength + 1;
    x = static_cast<size_t>(r.Parent);
  }
  // Take top "/srv/", child "a" and grandchild "bc": 5 + 2 + 3 = 10 bytes. "bc/" fills positions 7
  // to 9, "a/" 5 to 6, and "/srv/" 0 to 4.
  std::string path(length, '\0');
  size_t end = length;
  for (size_t x = i;;) {
    const TRecord& r = FRecords[x];
    const std::string_view name = Name(x);
    if (r.Parent == kNoParent) {
      name.copy(path.data(), name.size());
      break;
    }
    path[--end] = kDelim;
    end -= name.size();
    name.copy(path.data() + end, name.size());
    x = static_cast<size_t>(r.Parent);
  }
  return path;
}

int TFolderList::Compare(size_t a, size_t b) const {
  if (a == b) return 0;
  size_t x = a, y = b;
  // The deeper folder is lifted to the other's depth. A child's depth is its parent's plus one, so
  // the lifting stops exactly there.
  while (Depth(x) > Depth(y)) {
    if (Parent(x) == kNoParent) break;
    x = static_cast<size_t>(Parent(x));
  }
  while (Depth(y) > Depth(x)) {
    if (Parent(y) == kNoParent) break;
    y = static_cast<size_t>(Parent(y));
  }
  // One above the other: its path begins the other's.
  if (x == y) return Depth(a) < Depth(b) ? -1 : Depth(a) > Depth(b) ? 1 : 0;
  // Both then climb together until they are siblings or reach top folders.
  while (Depth(x) == Depth(y) && Parent(x) != kNoParent && Parent(x) != Parent(y)) {
    x = static_cast<size_t>(Parent(x));
    y = static_cast<size_t>(Parent(y));
  }
  if (Depth(x) == Depth(y) && Parent(x) != kNoParent && Parent(x) == Parent(y)) {
    // Two names in one folder, each followed by the delimiter.
    const std::string_view m = Name(x), n = Name(y);
    const size_t common = std::min(m.size(), n.size());
    const int c = m.substr(0, common).compare(n.substr(0, common));
    if (c != 0) return c;
    if (m.size() != n.size()) {
      // The shorter name is followed by the delimiter in its path, and that is compared, unsigned
      // as string compare does, with the longer name's next character. With '/' as delimiter, "ab"
      // against "ab-" compares '/' with '-', so "ab" sorts after.
      const auto after_m = static_cast<unsigned char>(m.size() > common ? m[common] : kDelim);
      const auto after_n = static_cast<unsigned char>(n.size() > common ? n[common] : kDelim);
      return after_m < after_n ? -1 : 1;
    }
  }
  // Folders kept whole, or one name twice in a folder: the paths decide.
  return Path(a).compare(Path(b));
}

size_t TFolderList::AddChild(size_t parent, std::string_view name) {
  if (parent >= FRecords.size()) throw std::out_of_range("folder parent out of range");
  if (FRecords.size() >= INT32_MAX) throw std::length_error("too many folders");
  // NameLength has 24 bits, so longer names are cut to 2^24-1 bytes. The count stays below
  // INT32_MAX because Parent is an int32_t.
  constexpr size_t kLongest = (size_t{1} << 24) - 1;
  if (name.size() > kLongest) name = name.substr(0, kLongest);
  TRecord r{};
  r.NameOffset = FNames.Add(name);
  r.NameLength = name.size();
  r.Parent = static_cast<int32_t>(parent);
  r.Depth = FRecords[parent].Depth + 1;
  FRecords.push_back(r);
  return Added(FRecords.size() - 1);
}

size_t TFolderList::AddChildAt(size_t parent, std::string_view name, std::string_view path) {
  uint32_t on_way = 0;
  size_t length = 0;
  // Only the parent's place on FLast, the lengths and the name's place in `path` are checked. An
  // empty name or a parent off the way goes to push_back.
  if (parent < FRecords.size() && !name.empty() && FLast.At(FRecords[parent].Depth, on_way, length) &&
      on_way == parent && path.size() == length + name.size() + 1 && path.back() == kDelim &&
      path.substr(length, name.size()) == name)
    return AddChild(parent, name);
  return push_back(path);
}

size_t TFolderList::AddWhole(std::string_view path) {
  if (FRecords.size() >= INT32_MAX) throw std::length_error("too many folders");
  TRecord r{};
  // A top folder's NameOffset indexes FWhole rather than FNames, and its depth is 0.
  r.NameOffset = FWhole.size();
  r.Parent = kNoParent;
  r.Depth = 0;
  FWhole.emplace_back(path);
  FRecords.push_back(r);
  return Added(FRecords.size() - 1);
}

size_t TFolderList::Added(size_t index) {
  // Moving FLast to the new folder lets the next folder in walk order find it as its parent. Once
  // the look-up exists, it must also learn the new path.
  const std::string& path = FLast.Reach(*this, index);
  if (FByPathMade) FByPath.emplace(HashOf(path), static_cast<uint32_t>(index));
  return index;
}

int64_t TFolderList::Find(std::string_view path) {
  if (!FByPathMade) {
    // A cursor of its own leaves FLast where it is. Visiting folders in index order lets
    // neighbours share their paths.
    TFolderPathCursor cursor;
    FByPath.reserve(FRecords.size());
    for (size_t k = 0; k < FRecords.size(); ++k)
      FByPath.emplace(HashOf(cursor.Reach(*this, k)), static_cast<uint32_t>(k));
    FByPathMade = true;
  }
  // The multimap keeps folders whose hashes collide; each candidate's path is built and compared.
  auto [from, to] = FByPath.equal_range(HashOf(path));
  for (auto it = from; it != to; ++it)
    if (Path(it->second) == path) return it->second;
  return -1;
}

size_t TFolderList::push_back(std::string_view path) {
  if (path.size() >= 2 && path.back() == kDelim) {
    // Take "/srv/a/": cut is 4, parent_length 5, name "a", above "/srv/". A path with no earlier
    // delimiter, or with an empty last name, is kept whole.
    const size_t cut = path.rfind(kDelim, path.size() - 2);
    const size_t parent_length = cut + 1;
    if (cut != std::string_view::npos && parent_length + 1 < path.size()) {
      const std::string_view name = path.substr(parent_length, path.size() - parent_length - 1);
      const std::string_view above = path.substr(0, parent_length);
      // In walk order the parent lies on the way to the folder added last.
      size_t low = 0, high = FLast.Depth();
      while (low < high) {
        const size_t mid = (low + high) / 2;
        uint32_t folder = 0;
        size_t length = 0;
        FLast.At(mid, folder, length);
        if (length < parent_length)
          low = mid + 1;
        else
          high = mid;
      }
      uint32_t folder = 0;
      size_t length = 0;
      if (FLast.At(low, folder, length) && length == parent_length &&
          std::string_view(FLast.Path()).substr(0, parent_length) == above)
        return AddChild(folder, name);
      // With no records there is nothing to look up; otherwise Find builds its look-up on its
      // first call.
      if (!FRecords.empty())
        if (const int64_t found = Find(above); found >= 0)   return AddChild(static_cast<size_t>(found), name);
    }
  }
  return AddWhole(path);
}
