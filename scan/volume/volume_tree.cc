#include "scan/volume/volume_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <climits>
#include <set>
#include <unordered_map>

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

// One name as reported; once complete, one entry of its folder's listing
// (parent and file then positions among the files).
#pragma pack(push, 2)
struct NameRec {
  uint32_t parent, file;
  uint32_t offset;  // into the name bytes
  uint16_t length;
};
#pragma pack(pop)

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Names never cross a block of the name bytes.
constexpr size_t kByteBlockShift = 20;
constexpr size_t kByteBlock = size_t{1} << kByteBlockShift;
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
  Blocks<NameRec, 14> names;  // once complete: each folder's listing in a run, in order
  // Where each name stands in its folder's listing (kept apart, and let go
  // once the names are in order).
  Blocks<uint64_t, 15> orders;
  uint64_t sequence = 0;  // order of names given without one
  std::vector<char*> bytes;  // blocks of kByteBlock, from TakePages
  uint64_t byte_end = 0;  // global offset of the next name
  uint64_t in_use = 0;
  std::string failure;
  std::vector<std::string> owners;  // by owner id, as the reader named them
  std::vector<bool> owner_named;

  // After Complete.
  std::vector<uint32_t> index;  // file >> kIndexShift -> first position at or after it
  std::vector<uint32_t> first;  // per position: its first name; one more at the end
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

  std::string_view NameAt(uint32_t offset, uint16_t length) const {
    return {bytes[offset >> kByteBlockShift] + (offset & (kByteBlock - 1)), length};
  }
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
  void AddBytes() {
    void* pages = platform::TakePages(kByteBlock);
    if (!pages) throw std::bad_alloc();
    bytes.push_back(static_cast<char*>(pages));
  }
  void ReleaseBytes(size_t b) {
    platform::GivePages(bytes[b], kByteBlock);
    bytes[b] = nullptr;
  }
  ~State() {
    for (size_t b = 0; b < bytes.size(); ++b) ReleaseBytes(b);
  }
  bool IsFolder(uint32_t position) const { return (kinds[files[position].kind].mode & kFolderBit) != 0; }
  void FileUsed(uint32_t position) {
    const size_t b = position >> decltype(files)::kShiftOf;
    if (--file_uses[b] == 0) files.Release(b);
  }
  void NameUsed(size_t i) {
    const size_t b = i >> decltype(names)::kShiftOf;
    if (--name_uses[b] == 0) names.Release(b);
  }
  void BytesUsed(uint32_t offset) {
    const size_t b = offset >> kByteBlockShift;
    if (--byte_uses[b] == 0) ReleaseBytes(b);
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
  if (facts.ChangedNs >= 0) {
    const int64_t past = facts.ChangedNs - facts.ModifiedTime * 1000000000;
    if (past >= 0 && past < 1000000000) r.modified_ns = static_cast<uint32_t>(past);
  }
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

void VolumeTree::Name(uint64_t file, uint64_t parent, std::string_view name) {
  ListedName(file, parent, name, state_->sequence++);
}

void VolumeTree::ListedName(uint64_t file, uint64_t parent, std::string_view name, uint64_t order) {
  State& s = *state_;
  if (file >= kNone || parent >= kNone || name.empty() || name.size() > 0xFFFF) {
    if (file >= kNone || parent >= kNone) s.failure = "the volume has more files than a direct read can keep";
    return;
  }
  uint64_t at = s.byte_end;
  if (s.bytes.size() <= (at >> kByteBlockShift)) {
    s.AddBytes();
  } else if ((at & (kByteBlock - 1)) + name.size() > kByteBlock) {
    at = ((at >> kByteBlockShift) + 1) << kByteBlockShift;
    s.AddBytes();
  }
  if (at + name.size() >= kNone) {
    s.failure = "the volume's names take more room than a direct read can keep";
    return;
  }
  std::memcpy(s.bytes[at >> kByteBlockShift] + (at & (kByteBlock - 1)), name.data(), name.size());
  s.byte_end = at + name.size();
  s.names.push_back({static_cast<uint32_t>(parent), static_cast<uint32_t>(file), static_cast<uint32_t>(at),
                     static_cast<uint16_t>(name.size())});
  s.orders.push_back(order);
  ++name_count_;
}

namespace {

// Moves element i of `items` to dest[i] for every i, in place (`dest` is
// used up).
template <typename Items>
void Permute(Items& items, std::vector<uint32_t>& dest) {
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
// is entered (from the root: any folder's subtree is then one stretch). The
// replay then frees the blocks nearly in order, while the scan result grows.
void VolumeTree::LayOut(State& s) {
  const uint32_t files = static_cast<uint32_t>(s.files.size());
  std::vector<uint32_t> rank(files, kNone);
  std::vector<uint32_t> order;  // folders as they are entered
  std::vector<bool> entered(files, false);
  std::vector<uint32_t> stack{s.root}, subs;
  uint32_t next = 0;
  rank[s.root] = next++;
  entered[s.root] = true;
  while (!stack.empty()) {
    const uint32_t f = stack.back();
    stack.pop_back();
    order.push_back(f);
    subs.clear();
    for (uint32_t i = s.first[f]; i < s.first[f + 1]; ++i) {
      const uint32_t c = s.names[i].file;
      if (rank[c] == kNone) rank[c] = next++;
      if (s.IsFolder(c) && !entered[c]) {
        entered[c] = true;
        subs.push_back(c);
      }
    }
    stack.insert(stack.end(), subs.rbegin(), subs.rend());
  }
  for (uint32_t p = 0; p < files; ++p) {
    if (rank[p] == kNone) rank[p] = next++;
    if (s.IsFolder(p) && !entered[p]) order.push_back(p);  // out of the root's reach
  }
  // The names: runs in the order of `order`, those in no folder last.
  const uint32_t total = static_cast<uint32_t>(s.names.size());
  std::vector<uint32_t> dest(total);
  s.runs.clear();
  s.runs.reserve(order.size());
  uint32_t at = 0;
  for (uint32_t f : order) {
    const uint32_t begin = at;
    for (uint32_t i = s.first[f]; i < s.first[f + 1]; ++i) dest[i] = at++;
    s.runs.push_back({rank[f], begin, at});
  }
  for (uint32_t i = s.first[files]; i < total; ++i) dest[i] = at++;
  for (uint32_t i = 0; i < total; ++i) {
    NameRec& n = s.names[i];
    if (i < s.first[files]) {
      n.file = rank[n.file];
      n.parent = rank[n.parent];
    }
  }
  s.first = {};
  Permute(s.names, dest);
  dest = std::move(rank);
  s.root = dest[s.root];
  Permute(s.files, dest);
  std::sort(s.runs.begin(), s.runs.end(), [](const State::Run& a, const State::Run& b) { return a.folder < b.folder; });
}

bool VolumeTree::Complete(uint64_t root, std::string& error, const VolumeReader* order) {
  State& s = *state_;
  if (!s.failure.empty()) {
    error = s.failure;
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
  // Each folder's names together, where its run begins in `first`; a name
  // in no folder of the volume, or of no file, goes last and is never used.
  s.first.assign(files + 2, 0);
  const uint32_t nowhere = static_cast<uint32_t>(files);
  for (size_t i = 0; i < s.names.size(); ++i) {
    NameRec& n = s.names[i];
    const uint32_t parent = s.Position(n.parent);
    const uint32_t file = parent == kNone ? kNone : s.Position(n.file);
    const bool kept = parent != kNone && file != kNone && s.IsFolder(parent);
    n.parent = kept ? parent : nowhere;
    n.file = kept ? file : 0;
    ++s.first[n.parent + 1];
  }
  for (size_t p = 0; p <= files; ++p) s.first[p + 1] += s.first[p];
  // The look-up by file number is done with.
  const uint32_t root_position = s.Position(root);
  s.index = {};
  // In place, run by run (no second array of names at the peak): each name
  // is swapped into the run of its folder.
  {
    std::vector<uint32_t> next(s.first.begin(), s.first.end() - 1);
    for (uint32_t p = 0; p <= nowhere; ++p) {
      while (next[p] < s.first[p + 1]) {
        NameRec n = s.names[next[p]];
        uint64_t o = s.orders[next[p]];
        while (n.parent != p) {
          const uint32_t to = next[n.parent]++;
          std::swap(n, s.names[to]);
          std::swap(o, s.orders[to]);
        }
        s.names[next[p]] = n;
        s.orders[next[p]++] = o;
      }
    }
  }
  s.first.pop_back();
  // Within a run, the order the system lists the folder in; names of equal
  // order as they came.
  struct Ordered {
    uint64_t order;
    NameRec name;
  };
  std::vector<Ordered> run;
  const bool by_name = order && order->SortsNames();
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
  for (size_t p = 0; p < files; ++p) {
    const uint32_t begin = s.first[p], end = s.first[p + 1];
    bool ordered = true;
    for (uint32_t i = begin + 1; i < end && ordered; ++i)
      ordered = before({s.orders[i - 1], s.names[i - 1]}, {s.orders[i], s.names[i]});
    if (ordered) continue;
    run.clear();
    for (uint32_t i = begin; i < end; ++i) run.push_back({s.orders[i], s.names[i]});
    std::sort(run.begin(), run.end(), before);
    for (uint32_t i = begin; i < end; ++i) s.names[i] = run[i - begin].name;
  }
  s.orders.clear();
  run = {};
  s.root = root_position;
  if (s.root == kNone || !s.IsFolder(s.root)) {
    error = "the volume's root folder was not found";
    return false;
  }
  LayOut(s);
  // What uses each block: files by their names, names by their own block,
  // name bytes by the names in them.
  s.file_uses.assign(s.files.block_count(), 0);
  s.name_uses.assign(s.names.block_count(), 0);
  s.byte_uses.assign(s.bytes.size(), 0);
  for (const State::Run& r : s.runs) {
    for (uint32_t i = r.begin; i < r.end; ++i) {
      const NameRec& n = s.names[i];
      ++s.file_uses[n.file >> decltype(s.files)::kShiftOf];
      ++s.name_uses[i >> decltype(s.names)::kShiftOf];
      ++s.byte_uses[n.offset >> kByteBlockShift];
    }
  }
  // The names in no folder are let go at once.
  for (size_t b = 0; b < s.name_uses.size(); ++b)
    if (s.name_uses[b] == 0) s.names.Release(b);
  for (size_t b = 0; b < s.byte_uses.size(); ++b)
    if (s.byte_uses[b] == 0) s.ReleaseBytes(b);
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
      if (s.NameAt(s.names[i].offset, s.names[i].length) == part) found = s.names[i].file;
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
  e.ChangedNs = r.modified_ns == kNoNs ? -1 : e.ModifiedTime * 1000000000 + r.modified_ns;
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
    uint32_t offset;  // its name
    uint16_t length;
    int64_t tag;
  };
  std::vector<Pending> pending;  // sub-folders to enter, folder by folder
  struct Frame {
    size_t begin, next, end;  // into pending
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
    const size_t begin = pending.size();
    const auto [run_begin, run_end] = s.RunOf(position);
    for (uint32_t i = run_begin; i < run_end; ++i) {
      const NameRec c = s.names[i];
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
        pending.push_back({c.file, c.offset, c.length, got});  // its name is used once more
      } else {
        s.BytesUsed(c.offset);
      }
    }
    frames.push_back({begin, begin, pending.size(), path.size()});
  };

  enter(s.start, 0);
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next >= top.end) {
      pending.resize(top.begin);
      frames.pop_back();
      continue;
    }
    const Pending next = pending[top.next++];
    path.resize(top.path_length);
    path.append(s.NameAt(next.offset, next.length)) += platform::kPathDelim;
    s.BytesUsed(next.offset);
    enter(next.position, next.tag);
  }
  return counts;
}

uint64_t VolumeTree::BytesHeld() const {
  const State& s = *state_;
  uint64_t held = s.files.bytes() + s.names.bytes() + s.runs.capacity() * sizeof(State::Run) +
                  s.kinds.capacity() * sizeof(Kind);
  for (const char* b : s.bytes) held += b ? kByteBlock : 0;
  return held;
}

}  // namespace volume
