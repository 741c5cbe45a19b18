#include "scan/volume/volume_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <climits>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/content_reader.h"
#include "platform/page_memory.h"
#include "platform/platform.h"
#include "util/progress.h"

namespace volume {

namespace {

// An array kept in fixed blocks of whole pages: it grows without a copy (a
// vector's last doubling held the old and the new array at once, at the
// peak) and is let go block by block, each block back to the system at once
// (the heap would keep it while the scan result grows beside it).
template <typename T, size_t kShift = 13>
class Blocks {
 public:
  static constexpr size_t kShiftOf = kShift;
  static constexpr size_t kPer = size_t{1} << kShift;
  static constexpr size_t kBlockBytes = kPer * sizeof(T);
  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  ~Blocks() { clear(); }
  T& operator[](size_t i) { return blocks_[i >> kShift][i & (kPer - 1)]; }
  const T& operator[](size_t i) const { return blocks_[i >> kShift][i & (kPer - 1)]; }
  size_t size() const { return size_; }
  T& push_back(const T& value) {
    if ((size_ & (kPer - 1)) == 0) AddBlock();
    T& slot = (*this)[size_++];
    slot = value;
    return slot;
  }
  void clear() {
    for (size_t b = 0; b < blocks_.size(); ++b) Release(b);
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }
  // Lets block `b` go; its elements are not used again.
  void Release(size_t b) {
    platform::GivePages(blocks_[b], kBlockBytes);
    blocks_[b] = nullptr;
  }
  size_t block_count() const { return blocks_.size(); }
  uint64_t bytes() const {
    uint64_t held = 0;
    for (const T* b : blocks_) held += b ? kBlockBytes : 0;
    return held;
  }

 private:
  void AddBlock() {
    void* pages = platform::TakePages(kBlockBytes);
    if (!pages) throw std::bad_alloc();
    blocks_.push_back(static_cast<T*>(pages));
  }
  std::vector<T*> blocks_;
  size_t size_ = 0;
};

// One file as the reader gave its facts: 32 bytes. What files share (mode,
// attribute bits, owner, group) is kept once, as a kind; the modification
// time from the volume's first file's, the access and birth times from it,
// the bytes allocated in 512-byte sectors; a file whose figures do not fit
// keeps them apart.
#pragma pack(push, 4)
struct FileRec {
  uint32_t file;
  uint16_t kind;
  uint16_t links;        // ext4 keeps 65,000 at most, NTFS 1,024
  uint32_t modified_ns;  // the stamp's time (ChangedNs) past ModifiedTime; kNoNs when none or beyond
  uint32_t sectors;      // kUnknownSize: none given; kApart: the figures are kept apart
  uint32_t size;
  int32_t modified;      // from the base
  int32_t accessed, created;  // from the modification time
};
#pragma pack(pop)
static_assert(sizeof(FileRec) == 32);
struct Kind {
  uint32_t mode;  // kFolderBit set for a folder
  uint32_t owner, group;
  uint16_t attributes;  // the walk keeps sixteen bits
  bool operator==(const Kind& o) const {
    return mode == o.mode && owner == o.owner && group == o.group && attributes == o.attributes;
  }
};
struct KindHash {
  size_t operator()(const Kind& k) const {
    return std::hash<uint64_t>{}((uint64_t{k.mode} << 32 | k.attributes) ^ (uint64_t{k.owner} << 20) ^ k.group);
  }
};
// Figures that did not fit a FileRec.
struct Apart {
  int64_t size, allocated, modified, accessed, created;
};
constexpr uint32_t kUnknownSize = 0xFFFFFFFEu, kApart = 0xFFFFFFFFu;
constexpr uint32_t kFolderBit = 0x80000000u;
constexpr uint32_t kNoNs = 0xFFFFFFFFu;

// One name as reported (parent and file then positions among the files).
#pragma pack(push, 2)
struct NameRec {
  uint32_t parent, file;
  uint32_t offset;  // into the name bytes
  uint16_t length;
};
// Once complete, one entry of its folder's listing: the folder is the run's.
struct ListRec {
  uint32_t file;
  uint32_t offset;
  uint16_t length;
};
#pragma pack(pop)

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Names never cross a block of the name bytes.
constexpr size_t kByteBlockShift = 18;
constexpr size_t kByteBlock = size_t{1} << kByteBlockShift;

// A fixed array of whole pages, zeroed, given back to the system when let go
// (the heap would keep it while the tree and the scan result grow).
template <typename T>
class PageArray {
 public:
  explicit PageArray(size_t size) : size_(size), bytes_(std::max<size_t>(size, 1) * sizeof(T)) {
    void* pages = platform::TakePages(bytes_);
    if (!pages) throw std::bad_alloc();
    data_ = static_cast<T*>(pages);
  }
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  ~PageArray() { platform::GivePages(data_, bytes_); }
  T& operator[](size_t i) { return data_[i]; }
  size_t size() const { return size_; }

 private:
  size_t size_, bytes_;
  T* data_;
};

// The names' bytes, one after the other in blocks of whole pages, each let
// go on its own.
class NameBytes {
 public:
  NameBytes() = default;
  NameBytes(const NameBytes&) = delete;
  NameBytes& operator=(const NameBytes&) = delete;
  ~NameBytes() { clear(); }
  // Where `name` now lies; kNone when the offsets would not fit.
  uint32_t Append(std::string_view name) {
    uint64_t at = end_;
    if (blocks_.size() <= (at >> kByteBlockShift)) {
      AddBlock();
    } else if ((at & (kByteBlock - 1)) + name.size() > kByteBlock) {
      at = ((at >> kByteBlockShift) + 1) << kByteBlockShift;
      AddBlock();
    }
    if (at + name.size() >= kNone) return kNone;
    std::memcpy(blocks_[at >> kByteBlockShift] + (at & (kByteBlock - 1)), name.data(), name.size());
    end_ = at + name.size();
    return static_cast<uint32_t>(at);
  }
  std::string_view At(uint32_t offset, uint16_t length) const {
    return {blocks_[offset >> kByteBlockShift] + (offset & (kByteBlock - 1)), length};
  }
  size_t block_count() const { return blocks_.size(); }
  void Release(size_t b) {
    platform::GivePages(blocks_[b], kByteBlock);
    blocks_[b] = nullptr;
  }
  void clear() {
    for (size_t b = 0; b < blocks_.size(); ++b) Release(b);
    blocks_.clear();
    end_ = 0;
  }
  uint64_t bytes() const {
    uint64_t held = 0;
    for (const char* b : blocks_) held += b ? kByteBlock : 0;
    return held;
  }
  // Takes `count` blocks, empty, for Put.
  void Reserve(size_t count) {
    while (blocks_.size() < count) AddBlock();
  }
  // Puts `name` at `offset`, in a block that Reserve took.
  void Put(uint32_t offset, std::string_view name) {
    std::memcpy(blocks_[offset >> kByteBlockShift] + (offset & (kByteBlock - 1)), name.data(), name.size());
  }
  void swap(NameBytes& other) {
    blocks_.swap(other.blocks_);
    std::swap(end_, other.end_);
  }

 private:
  void AddBlock() {
    void* pages = platform::TakePages(kByteBlock);
    if (!pages) throw std::bad_alloc();
    blocks_.push_back(static_cast<char*>(pages));
  }
  std::vector<char*> blocks_;
  uint64_t end_ = 0;
};
// Files per slot of the index from file numbers to positions.
constexpr unsigned kIndexShift = 6;

}  // namespace

struct VolumeTree::State {
  Blocks<FileRec> files;
  std::vector<Kind> kinds;
  std::unordered_map<Kind, uint16_t, KindHash> kind_of;
  std::unordered_map<uint32_t, Apart> apart;  // by file number
  bool sorted = true;
  uint64_t last_file = 0;
  uint16_t last_kind = 0;
  bool based = false;
  int64_t base = 0;  // the modification times are kept from it
  Blocks<NameRec, 14> names;  // as reported, until complete
  // Where each name stands in its folder's listing, once a reader gives
  // orders (kept apart, and let go once the names are in order); names
  // given without one stand in the order given.
  Blocks<uint64_t, 15> orders;
  bool ordered = false;
  // Each folder's names came together, as most readers report them: where
  // each folder's names begin, and the folders met so far.
  bool grouped = true;
  struct Batch {
    uint64_t begin;
    uint32_t parent;
  };
  std::vector<Batch> batches;
  std::vector<bool> seen_parents;
  NameBytes bytes;
  uint64_t in_use = 0;
  // What keeps the files, or the names, from being kept (apart: the two may
  // be reported from two threads).
  std::string failure, name_failure;
  std::vector<std::string> owners;  // by owner id, as the reader named them
  std::vector<bool> owner_named;

  // After Complete.
  Blocks<ListRec, 14> listing;  // each folder's listing in a run, in order
  std::vector<uint32_t> index;  // file >> kIndexShift -> first position at or after it
  // Once laid out in the order of the walk: each folder's run of names, by
  // the folder's position.
  struct Run {
    uint32_t folder, begin, end;
  };
  std::vector<Run> runs;
  uint32_t root = kNone;
  std::pair<uint32_t, uint32_t> RunOf(uint32_t folder) const {
    auto it = std::lower_bound(runs.begin(), runs.end(), folder,
                               [](const Run& r, uint32_t f) { return r.folder < f; });
    if (it == runs.end() || it->folder != folder) return {0, 0};
    return {it->begin, it->end};
  }
  uint32_t start = kNone;
  std::string start_name;
  // Per block of files, of names and of name bytes: the names that still
  // use it. The replay lets a block go when none does.
  std::vector<uint32_t> file_uses, name_uses, byte_uses;

  std::string_view NameAt(uint32_t offset, uint16_t length) const { return bytes.At(offset, length); }
  uint32_t Position(uint64_t file) const {
    const uint64_t slot = file >> kIndexShift;
    if (slot >= index.size()) return kNone;
    const uint32_t end = slot + 1 < index.size() ? index[slot + 1] : static_cast<uint32_t>(files.size());
    uint32_t low = index[slot], high = end;
    // File numbers are mostly dense: the guess is most often right.
    const uint64_t guess = low + (file - (slot << kIndexShift));
    if (guess < high && files[guess].file == file) return static_cast<uint32_t>(guess);
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (files[mid].file < file)
        low = mid + 1;
      else
        high = mid;
    }
    return low < end && files[low].file == file ? low : kNone;
  }
  bool IsFolder(uint32_t position) const { return (kinds[files[position].kind].mode & kFolderBit) != 0; }
  void FileUsed(uint32_t position) {
    const size_t b = position >> decltype(files)::kShiftOf;
    if (--file_uses[b] == 0) files.Release(b);
  }
  void NameUsed(size_t i) {
    const size_t b = i >> decltype(listing)::kShiftOf;
    if (--name_uses[b] == 0) listing.Release(b);
  }
  void BytesUsed(uint32_t offset) {
    const size_t b = offset >> kByteBlockShift;
    if (--byte_uses[b] == 0) bytes.Release(b);
  }
};

VolumeTree::VolumeTree() : state_(std::make_unique<State>()) {}
VolumeTree::~VolumeTree() = default;

void VolumeTree::RecordsInUse(uint64_t count) {
  state_->in_use = count;
  ReportVolumeProgress(0, static_cast<int64_t>(count));
}

void VolumeTree::Progress(uint64_t records_read) {
  ReportVolumeProgress(static_cast<int64_t>(records_read), static_cast<int64_t>(state_->in_use));
}

void VolumeTree::OwnerName(uint32_t owner_id, std::string_view name) {
  State& s = *state_;
  // Readers number their owners from 1 up, so the table stays small.
  if (owner_id >= (1u << 20)) return;
  if (s.owners.size() <= owner_id) {
    s.owners.resize(owner_id + 1);
    s.owner_named.resize(owner_id + 1);
  }
  s.owners[owner_id].assign(name);
  s.owner_named[owner_id] = true;
}

const std::string* VolumeTree::OwnerNameOf(uint32_t owner_id) const {
  const State& s = *state_;
  if (s.owners.empty()) return nullptr;
  static const std::string kNone;
  return owner_id < s.owners.size() && s.owner_named[owner_id] ? &s.owners[owner_id] : &kNone;
}

void VolumeTree::File(uint64_t file, const platform::DirectoryEntry& facts) {
  State& s = *state_;
  if (file >= kNone) {
    s.failure = "the volume has more files than a direct read can keep";
    return;
  }
  if (s.files.size() > 0 && file <= s.last_file) s.sorted = false;
  s.last_file = file;
  FileRec r{};
  r.file = static_cast<uint32_t>(file);
  const Kind kind{(facts.Mode & 0xFFFF) | (facts.IsFolder ? kFolderBit : 0), facts.OwnerId, facts.GroupId,
                  static_cast<uint16_t>(facts.Attributes)};
  if (s.kinds.empty() || !(s.kinds[s.last_kind] == kind)) {
    auto [it, added] = s.kind_of.emplace(kind, static_cast<uint16_t>(s.kinds.size()));
    if (added) {
      if (s.kinds.size() > 0xFFFF) {
        s.failure = "the volume's files have more kinds of owner and mode than a direct read keeps";
        return;
      }
      s.kinds.push_back(kind);
    }
    s.last_kind = it->second;
  }
  r.kind = s.last_kind;
  r.links = static_cast<uint16_t>(std::min<uint32_t>(facts.LinkCount, 0xFFFF));
  r.modified_ns = kNoNs;
  // The stamp's time is kept as nanoseconds past the modification second;
  // one beyond that second (changed since) is asked of the system by name.
  const int64_t second = platform::StampNs(facts.ModifiedTime, 1000000000);
  if (second >= 0 && facts.ChangedNs >= second && facts.ChangedNs - second < 1000000000)
    r.modified_ns = static_cast<uint32_t>(facts.ChangedNs - second);
  if (!s.based) {
    s.based = true;
    s.base = facts.ModifiedTime;
  }
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  const int64_t modified = facts.ModifiedTime - s.base;
  const int64_t accessed = facts.AccessedTime - facts.ModifiedTime;
  const int64_t created = facts.CreatedTime - facts.ModifiedTime;
  const bool sectors_fit = facts.AllocatedSize < 0 || (facts.AllocatedSize % 512 == 0 &&
                                                       facts.AllocatedSize / 512 < kUnknownSize);
  if (sectors_fit && facts.Size >= 0 && facts.Size <= UINT32_MAX && fits(modified) && fits(accessed) &&
      fits(created)) {
    r.sectors = facts.AllocatedSize < 0 ? kUnknownSize : static_cast<uint32_t>(facts.AllocatedSize / 512);
    r.size = static_cast<uint32_t>(facts.Size);
    r.modified = static_cast<int32_t>(modified);
    r.accessed = static_cast<int32_t>(accessed);
    r.created = static_cast<int32_t>(created);
  } else {
    r.sectors = kApart;
    s.apart[r.file] = {facts.Size, facts.AllocatedSize, facts.ModifiedTime, facts.AccessedTime, facts.CreatedTime};
  }
  s.files.push_back(r);
  ++file_count_;
}

void VolumeTree::ListedName(uint64_t file, uint64_t parent, std::string_view name, uint64_t order) {
  State& s = *state_;
  if (!s.ordered) {
    // The names given before stand in the order they came.
    s.ordered = true;
    for (uint64_t i = 0; i < s.names.size(); ++i) s.orders.push_back(i);
  }
  if (AddName(s, file, parent, name)) s.orders.push_back(order);
}

void VolumeTree::Name(uint64_t file, uint64_t parent, std::string_view name) {
  State& s = *state_;
  if (AddName(s, file, parent, name) && s.ordered) s.orders.push_back(s.names.size() - 1);
}

bool VolumeTree::AddName(State& s, uint64_t file, uint64_t parent, std::string_view name) {
  if (file >= kNone || parent >= kNone || name.empty() || name.size() > 0xFFFF) {
    if (file >= kNone || parent >= kNone) s.name_failure = "the volume has more files than a direct read can keep";
    return false;
  }
  const uint32_t at = s.bytes.Append(name);
  if (at == kNone) {
    s.name_failure = "the volume's names take more room than a direct read can keep";
    return false;
  }
  if (s.grouped && (s.batches.empty() || s.batches.back().parent != parent)) {
    // A folder met again (or a file number too large to mark cheaply): the
    // names are grouped when complete.
    if (parent >= (uint64_t{1} << 28) || (parent < s.seen_parents.size() && s.seen_parents[parent])) {
      s.grouped = false;
      s.batches = {};
      s.seen_parents = {};
    } else {
      if (s.seen_parents.size() <= parent) s.seen_parents.resize(std::max<size_t>(parent + 1, s.seen_parents.size() * 2));
      s.seen_parents[parent] = true;
      s.batches.push_back({s.names.size(), static_cast<uint32_t>(parent)});
    }
  }
  s.names.push_back({static_cast<uint32_t>(parent), static_cast<uint32_t>(file), static_cast<uint32_t>(at),
                     static_cast<uint16_t>(name.size())});
  ++name_count_;
  return true;
}

namespace {

// Moves element i of `items` to dest[i] for every i, in place (`dest` is
// used up).
template <typename Items, typename Dest>
void Permute(Items& items, Dest& dest) {
  for (uint32_t i = 0; i < dest.size(); ++i) {
    while (dest[i] != i) {
      const uint32_t d = dest[i];
      std::swap(items[i], items[d]);
      std::swap(dest[i], dest[d]);
    }
  }
}

}  // namespace

// Lays files and names out in the order the replay takes them up: a file
// where its first name is listed, a folder's run of names where the folder
// is entered (from the root: any folder's subtree is then one stretch), and
// the names' bytes in blocks that follow that order. The replay then frees
// the blocks nearly in order, while the scan result grows.
bool VolumeTree::LayOut(State& s, std::string& error) {
  const uint32_t files = static_cast<uint32_t>(s.files.size());
  // The folders as they are entered, each with its run as it lies now.
  struct Entered {
    uint32_t folder, begin, end;
  };
  std::vector<Entered> order;
  uint32_t next = 0;
  auto ranks = std::make_unique<PageArray<uint32_t>>(files);
  PageArray<uint32_t>& rank = *ranks;  // one more than the rank; 0: none yet
  {
    std::vector<bool> entered(files, false);
    std::vector<uint32_t> stack{s.root}, subs;
    rank[s.root] = ++next;
    entered[s.root] = true;
    while (!stack.empty()) {
      const uint32_t f = stack.back();
      stack.pop_back();
      const auto [begin, end] = s.RunOf(f);
      order.push_back({f, begin, end});
      subs.clear();
      for (uint32_t i = begin; i < end; ++i) {
        const uint32_t c = s.listing[i].file;
        if (rank[c] == 0) rank[c] = ++next;
        if (s.IsFolder(c) && !entered[c]) {
          entered[c] = true;
          subs.push_back(c);
        }
      }
      stack.insert(stack.end(), subs.rbegin(), subs.rend());
    }
    // Folders out of the root's reach keep their runs, last.
    for (const State::Run& r : s.runs)
      if (!entered[r.folder]) order.push_back({r.folder, r.begin, r.end});
    for (uint32_t p = 0; p < files; ++p) {
      if (rank[p] == 0) rank[p] = ++next;
      --rank[p];
    }
    for (uint32_t i = 0; i < s.listing.size(); ++i) s.listing[i].file = rank[s.listing[i].file];
    for (Entered& e : order) e.folder = rank[e.folder];
    s.root = rank[s.root];
  }
  // The files are moved on a second thread (where one is to be had) while
  // this one lays the names' bytes out: the two share nothing.
  std::thread helper;
  auto move_files = [&] {
    Permute(s.files, *ranks);
    ranks.reset();
  };
  try {
    helper = std::thread(move_files);
  } catch (const std::system_error&) {
    move_files();
  }
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{helper};
  if (!LayOutBytes(s, order, error)) return false;
  if (helper.joinable()) helper.join();
  // The names: runs in the order of `order`.
  {
    PageArray<uint32_t> dest(s.listing.size());
    s.runs.clear();
    s.runs.reserve(order.size());
    uint32_t at = 0;
    for (const Entered& e : order) {
      const uint32_t begin = at;
      for (uint32_t i = e.begin; i < e.end; ++i) dest[i] = at++;
      s.runs.push_back({e.folder, begin, at});
    }
    order = {};
    Permute(s.listing, dest);
  }
  std::sort(s.runs.begin(), s.runs.end(), [](const State::Run& a, const State::Run& b) { return a.folder < b.folder; });
  return true;
}

// The names' bytes in blocks that follow the order the names will have
// (each run of `order` in turn). The blocks they will take are set first;
// then the old blocks are moved into them a share at a time, each share let
// go once moved, so that the old and the new bytes are never held whole
// together.
template <typename Runs>
bool VolumeTree::LayOutBytes(State& s, const Runs& order, std::string& error) {
  const uint32_t total = static_cast<uint32_t>(s.listing.size());
  // Calls `each(i, block)` for every name in the order it will have, with
  // the new block it goes to.
  auto in_order = [&](auto&& each) {
    uint64_t fill = kByteBlock;
    size_t block = 0;
    bool first = true;
    for (const auto& e : order)
      for (uint32_t i = e.begin; i < e.end; ++i) {
        const uint16_t length = s.listing[i].length;
        if (fill + length > kByteBlock) {
          if (!first) ++block;
          first = false;
          fill = 0;
        }
        fill += length;
        each(i, block);
      }
    return first ? 0 : block + 1;
  };
  const size_t blocks = in_order([](uint32_t, size_t) {});
  if (blocks > (uint64_t{kNone} >> kByteBlockShift)) {
    error = "the volume's names take more room than a direct read can keep";
    return false;
  }
  NameBytes laid;
  laid.Reserve(blocks);
  std::vector<uint32_t> fills(blocks, 0);
  std::vector<bool> moved(total, false);
  const size_t old_blocks = s.bytes.block_count();
  const size_t share = std::max<size_t>(1, (old_blocks + 7) / 8);
  for (size_t low = 0; low < old_blocks; low += share) {
    const uint64_t from = uint64_t{low} << kByteBlockShift, to = uint64_t{low + share} << kByteBlockShift;
    in_order([&](uint32_t i, size_t block) {
      ListRec& n = s.listing[i];
      if (moved[i] || n.offset < from || n.offset >= to) return;
      const uint32_t offset = static_cast<uint32_t>((uint64_t{block} << kByteBlockShift) + fills[block]);
      laid.Put(offset, s.bytes.At(n.offset, n.length));
      fills[block] += n.length;
      n.offset = offset;
      moved[i] = true;
    });
    for (size_t b = low; b < std::min(old_blocks, low + share); ++b) s.bytes.Release(b);
  }
  s.bytes.swap(laid);
  return true;
}

bool VolumeTree::Complete(uint64_t root, std::string& error, const VolumeReader* order) {
  State& s = *state_;
  if (!s.failure.empty() || !s.name_failure.empty()) {
    error = s.failure.empty() ? s.name_failure : s.failure;
    return false;
  }
  s.kind_of = {};
  const size_t count = s.files.size();
  if (!s.sorted) {
    std::vector<FileRec> all(count);
    for (size_t i = 0; i < count; ++i) all[i] = s.files[i];
    std::stable_sort(all.begin(), all.end(), [](const FileRec& a, const FileRec& b) { return a.file < b.file; });
    s.files.clear();
    uint32_t last = kNone;
    for (const FileRec& r : all)
      if (r.file != last) last = s.files.push_back(r).file;  // a file reported twice counts once
  }
  const size_t files = s.files.size();
  const uint64_t slots = files == 0 ? 0 : (uint64_t{s.files[files - 1].file} >> kIndexShift) + 1;
  s.index.assign(slots, 0);
  {
    size_t p = 0;
    for (uint64_t slot = 0; slot < slots; ++slot) {
      while (p < files && (uint64_t{s.files[p].file} >> kIndexShift) < slot) ++p;
      s.index[slot] = static_cast<uint32_t>(p);
    }
  }
  const uint32_t root_position = s.Position(root);
  // Within a run, the order the system lists the folder in; names of equal
  // order (or given none) as they came, which is the order of their bytes
  // until the bytes are laid out. Orders lie beside the names as reported,
  // which are the runs' names as copied when orders were given.
  const bool by_name = order && order->SortsNames();
  struct Ordered {
    uint64_t order;
    ListRec name;
  };
  auto before = [&](const Ordered& a, const Ordered& b) {
    if (by_name) {
      const std::string_view x = s.NameAt(a.name.offset, a.name.length), y = s.NameAt(b.name.offset, b.name.length);
      if (order->ListedBefore(x, y)) return true;
      if (order->ListedBefore(y, x)) return false;
    } else if (a.order != b.order) {
      return a.order < b.order;
    }
    return a.name.offset < b.name.offset;
  };
  auto order_at = [&](uint32_t i) -> uint64_t { return s.ordered ? s.orders[i] : 0; };
  std::vector<Ordered> run;
  auto sort_run = [&](const State::Run& r) {
    bool ordered = true;
    for (uint32_t i = r.begin + 1; i < r.end && ordered; ++i)
      ordered = before({order_at(i - 1), s.listing[i - 1]}, {order_at(i), s.listing[i]});
    if (ordered) return;
    run.clear();
    for (uint32_t i = r.begin; i < r.end; ++i) run.push_back({order_at(i), s.listing[i]});
    std::sort(run.begin(), run.end(), before);
    for (uint32_t i = r.begin; i < r.end; ++i) s.listing[i] = run[i - r.begin].name;
  };
  // The names become each folder's run in `listing` (file numbers become
  // positions; a name in no folder of the volume, or of no file, is left
  // out), copied in order, each block of the names let go once passed.
  s.runs.clear();
  const uint64_t reported = s.names.size();
  auto copy = [&](uint64_t i, uint32_t file) {
    const NameRec& n = s.names[i];
    s.listing.push_back({file, n.offset, n.length});
  };
  auto passed = [&](uint64_t i) {
    if (((i + 1) & (decltype(s.names)::kPer - 1)) == 0) s.names.Release(i >> decltype(s.names)::kShiftOf);
  };
  if (s.grouped && !s.ordered) {
    // Each folder's names came together: they stay in the order they came.
    for (size_t b = 0; b < s.batches.size(); ++b) {
      const uint64_t end = b + 1 < s.batches.size() ? s.batches[b + 1].begin : reported;
      const uint32_t parent = s.Position(s.batches[b].parent);
      const bool folder = parent != kNone && s.IsFolder(parent);
      const uint32_t begin = static_cast<uint32_t>(s.listing.size());
      for (uint64_t i = s.batches[b].begin; i < end; ++i) {
        const uint32_t file = folder ? s.Position(s.names[i].file) : kNone;
        if (file != kNone) copy(i, file);
        passed(i);
      }
      if (s.listing.size() > begin) s.runs.push_back({parent, begin, static_cast<uint32_t>(s.listing.size())});
    }
    s.batches = {};
    s.seen_parents = {};
  } else {
    // Each folder's names together, in place, run by run (no second array
    // of names at the peak): each name is swapped into the run of its
    // folder, where its run begins in `first`.
    const uint32_t nowhere = static_cast<uint32_t>(files);
    PageArray<uint32_t> first(files + 2);
    for (uint64_t i = 0; i < reported; ++i) {
      NameRec& n = s.names[i];
      const uint32_t parent = s.Position(n.parent);
      const uint32_t file = parent == kNone ? kNone : s.Position(n.file);
      const bool kept = parent != kNone && file != kNone && s.IsFolder(parent);
      n.parent = kept ? parent : nowhere;
      n.file = kept ? file : 0;
      ++first[n.parent + 1];
    }
    for (size_t p = 0; p <= files; ++p) first[p + 1] += first[p];
    {
      PageArray<uint32_t> next(files + 1);
      for (uint32_t p = 0; p <= nowhere; ++p) next[p] = first[p];
      for (uint32_t p = 0; p <= nowhere; ++p) {
        while (next[p] < first[p + 1]) {
          NameRec n = s.names[next[p]];
          uint64_t o = s.ordered ? s.orders[next[p]] : 0;
          while (n.parent != p) {
            const uint32_t to = next[n.parent]++;
            std::swap(n, s.names[to]);
            if (s.ordered) std::swap(o, s.orders[to]);
          }
          s.names[next[p]] = n;
          if (s.ordered) s.orders[next[p]] = o;
          ++next[p];
        }
      }
    }
    // The swaps leave a run's names in no order: the order they came in is
    // their bytes' (names given without one, or of equal order).
    for (uint32_t p = 0; p < nowhere; ++p) {
      if (first[p] == first[p + 1]) continue;
      s.runs.push_back({p, first[p], first[p + 1]});
    }
    for (uint64_t i = 0; i < first[nowhere]; ++i) {
      copy(i, s.names[i].file);
      passed(i);
    }
    for (const State::Run& r : s.runs) sort_run(r);
  }
  s.names.clear();
  s.index = {};
  if (s.grouped && by_name)
    for (const State::Run& r : s.runs) sort_run(r);
  run = {};
  s.orders.clear();
  std::sort(s.runs.begin(), s.runs.end(), [](const State::Run& a, const State::Run& b) { return a.folder < b.folder; });
  s.root = root_position;
  if (s.root == kNone || !s.IsFolder(s.root)) {
    error = "the volume's root folder was not found";
    return false;
  }
  if (!LayOut(s, error)) return false;
  // What uses each block: files by their names, names by their own block,
  // name bytes by the names in them.
  s.file_uses.assign(s.files.block_count(), 0);
  s.name_uses.assign(s.listing.block_count(), 0);
  s.byte_uses.assign(s.bytes.block_count(), 0);
  for (uint32_t i = 0; i < s.listing.size(); ++i) {
    const ListRec& n = s.listing[i];
    ++s.file_uses[n.file >> decltype(s.files)::kShiftOf];
    ++s.name_uses[i >> decltype(s.listing)::kShiftOf];
    ++s.byte_uses[n.offset >> kByteBlockShift];
  }
  return true;
}


bool VolumeTree::FindStart(uint64_t root, const ReplayPlace& place, std::string& error) {
  State& s = *state_;
  uint32_t at = s.root;
  if (at == kNone || root == kNone) {
    error = "the volume's root folder was not found";
    return false;
  }
  s.start_name.clear();
  std::string_view rest = place.Inside;
  while (!rest.empty()) {
    const size_t cut = rest.find('/');
    const std::string_view part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (part.empty() || part == ".") continue;
    uint32_t found = kNone;
    const auto [begin, end] = s.RunOf(at);
    for (uint32_t i = begin; i < end && found == kNone; ++i)
      if (s.NameAt(s.listing[i].offset, s.listing[i].length) == part) found = s.listing[i].file;
    if (found == kNone || !s.IsFolder(found)) {
      error = "no folder " + std::string(place.Inside) + " on the volume";
      return false;
    }
    at = found;
    s.start_name.assign(part);
  }
  s.start = at;
  return true;
}

namespace {

platform::DirectoryEntry FactsOf(const FileRec& r, const Kind& kind, const Apart* apart, int64_t base,
                                 std::string_view name, const ReplayPlace& place) {
  platform::DirectoryEntry e;
  e.Name = name;
  if (apart) {
    e.Size = apart->size;
    e.AllocatedSize = apart->allocated;
    e.ModifiedTime = apart->modified;
    e.AccessedTime = apart->accessed;
    e.CreatedTime = apart->created;
  } else {
    e.Size = r.size;
    e.AllocatedSize = r.sectors == kUnknownSize ? -1 : static_cast<int64_t>(r.sectors) * 512;
    e.ModifiedTime = base + r.modified;
    e.AccessedTime = e.ModifiedTime + r.accessed;
    e.CreatedTime = e.ModifiedTime + r.created;
  }
  e.ChangedNs = r.modified_ns == kNoNs ? -1 : platform::StampNs(e.ModifiedTime, 1000000000, r.modified_ns);
  e.OwnerId = kind.owner;
  e.GroupId = kind.group;
  e.Mode = kind.mode & 0xFFFF;
  e.LinkCount = r.links;
  e.Id = {place.Device, r.file};
  e.Attributes = kind.attributes;
  if (place.DotNamesHidden) e.Attributes |= platform::PosixAttributes(e.Mode, name);
  e.IsFolder = (kind.mode & kFolderBit) != 0;
  return e;
}

}  // namespace

platform::DirectoryEntry VolumeTree::StartFacts(const ReplayPlace& place) const {
  const State& s = *state_;
  if (s.start == kNone) return {};
  const FileRec& r = s.files[s.start];
  auto apart = r.sectors == kApart ? s.apart.find(r.file) : s.apart.end();
  platform::DirectoryEntry e =
      FactsOf(r, s.kinds[r.kind], apart == s.apart.end() ? nullptr : &apart->second, s.base, s.start_name, place);
  e.Name = {};
  return e;
}

TWalkCounts VolumeTree::Replay(const std::string& start_folder, const ReplayPlace& place, TTreeVisitor& visitor,
                               const TWalkRules& rules) {
  State& s = *state_;
  TWalkCounts counts;
  if (s.start == kNone) return counts;
  const std::set<std::string> mounts(place.MountsBelow.begin(), place.MountsBelow.end());
  // Files no name uses (the root, the volume's own) are let go first.
  for (size_t b = 0; b < s.file_uses.size(); ++b)
    if (s.file_uses[b] == 0) s.files.Release(b);
  // Folders entered so far: a damaged volume may name a folder twice, or
  // inside itself; it is entered once, as the walk enters a loop once.
  std::vector<bool> entered(s.files.size(), false);

  struct Pending {
    uint32_t position;
    uint16_t length;
    size_t name;  // into pending_names
    int64_t tag;
  };
  std::vector<Pending> pending;  // sub-folders to enter, folder by folder
  // Their names, copied: the blocks of the names' bytes are let go as the
  // listings pass, not held until the last sub-folder of the root is entered.
  std::string pending_names;
  struct Frame {
    size_t begin, next, end;  // into pending
    size_t names;             // where its names begin in pending_names
    size_t path_length;
  };
  std::vector<Frame> frames;
  std::string path = start_folder;
  std::string below;  // path below the start folder, for the exclude patterns
  platform::FolderReader host_reader;
  platform::FolderListing host_listing;

  auto enter = [&](uint32_t position, int64_t tag) {
    ++counts.Folders;
    entered[position] = true;
    visitor.FolderEntered(path, tag);
    const std::string_view relative = std::string_view(path).substr(std::min(path.size(), start_folder.size()));
    bool host_read = false;
    const size_t begin = pending.size(), names_begin = pending_names.size();
    const auto [run_begin, run_end] = s.RunOf(position);
    for (uint32_t i = run_begin; i < run_end; ++i) {
      const ListRec c = s.listing[i];
      s.NameUsed(i);
      const std::string_view name = s.NameAt(c.offset, c.length);
      const FileRec& r = s.files[c.file];
      auto apart = r.sectors == kApart ? s.apart.find(r.file) : s.apart.end();
      platform::DirectoryEntry e =
          FactsOf(r, s.kinds[r.kind], apart == s.apart.end() ? nullptr : &apart->second, s.base, name, place);
      s.FileUsed(c.file);
      TWalkState state = TWalkState::Entered;
      if (!rules.Excludes.Empty()) {
        below.assign(relative).append(name);
        if (rules.Excludes.Excludes(name, below)) state = TWalkState::Excluded;
      }
      if (state == TWalkState::Entered && !e.IsFolder && (e.Attributes & kAttrSymlink)) state = TWalkState::Link;
      if (state == TWalkState::Entered && e.IsFolder && !mounts.empty()) {
        below.assign(relative).append(name) += platform::kPathDelim;
        if (mounts.count(below)) {
          // Another file system is mounted here: the entry as the walk
          // lists it (the mounted root's own facts), not entered.
          if (!host_read) {
            host_reader.Read(path, platform::FolderId{}, host_listing);
            host_read = true;
          }
          for (const platform::DirectoryEntry& h : host_listing.Entries)
            if (h.Name == name) e = h;
          e.Name = name;
          state = e.PseudoFileSystem ? TWalkState::PseudoFileSystem : TWalkState::OtherFileSystem;
        }
      }
      if (state == TWalkState::Entered && e.IsFolder && entered[c.file]) state = TWalkState::Loop;
      const int64_t got = visitor.Entry(path, e, state);
      if (state == TWalkState::Entered && e.IsFolder) {
        entered[c.file] = true;
        pending.push_back({c.file, c.length, pending_names.size(), got});
        pending_names.append(name);
      }
      s.BytesUsed(c.offset);
    }
    frames.push_back({begin, begin, pending.size(), names_begin, path.size()});
  };

  enter(s.start, 0);
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next >= top.end) {
      pending.resize(top.begin);
      pending_names.resize(top.names);
      frames.pop_back();
      continue;
    }
    const Pending next = pending[top.next++];
    path.resize(top.path_length);
    path.append(pending_names, next.name, next.length) += platform::kPathDelim;
    enter(next.position, next.tag);
  }
  return counts;
}

uint64_t VolumeTree::BytesHeld() const {
  const State& s = *state_;
  uint64_t held = s.files.bytes() + s.names.bytes() + s.listing.bytes() + s.bytes.bytes() +
                  s.runs.capacity() * sizeof(State::Run) +
                  s.kinds.capacity() * sizeof(Kind);
  return held;
}

}  // namespace volume
