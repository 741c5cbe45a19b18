#include "scan/volume/volume_tree.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/platform.h"
#include "util/progress.h"

namespace volume {

namespace {

// An array kept in fixed blocks: it grows without a copy (a vector's last
// doubling held the old and the new array at once, at the peak) and can be
// let go block by block.
template <typename T, size_t kShift = 13>
class Blocks {
 public:
  static constexpr size_t kPer = size_t{1} << kShift;
  T& operator[](size_t i) { return blocks_[i >> kShift][i & (kPer - 1)]; }
  const T& operator[](size_t i) const { return blocks_[i >> kShift][i & (kPer - 1)]; }
  size_t size() const { return size_; }
  T& push_back(const T& value) {
    if ((size_ & (kPer - 1)) == 0) blocks_.emplace_back(new T[kPer]);
    T& slot = (*this)[size_++];
    slot = value;
    return slot;
  }
  void resize(size_t n) {
    while (blocks_.size() * kPer < n) blocks_.emplace_back(new T[kPer]);
    size_ = n;
  }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }
  uint64_t bytes() const { return blocks_.size() * kPer * sizeof(T); }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

// One file as the reader gave its facts: 64 bytes.
#pragma pack(push, 4)
struct FileRec {
  uint32_t file;
  uint32_t mode;  // st_mode bits; kFolderBit set for a folder
  uint32_t owner, group;
  uint32_t modified_ns;  // the stamp's time (ChangedNs) past ModifiedTime; kNoNs when none or beyond
  uint16_t links;        // ext4 keeps 65,000 at most, NTFS 1,024
  uint16_t attributes;   // the walk keeps sixteen bits
  int64_t size, allocated, created, modified, accessed;
};
#pragma pack(pop)
static_assert(sizeof(FileRec) == 64);
constexpr uint32_t kFolderBit = 0x80000000u;
constexpr uint32_t kNoNs = 0xFFFFFFFFu;

// One name as reported.
#pragma pack(push, 2)
struct NameRec {
  uint32_t parent, file;
  uint32_t offset;  // into the name bytes
  uint16_t length;
  uint64_t order;
};
// One name in its folder's listing: the file by its position.
struct ChildRec {
  uint32_t file;  // position among the files
  uint32_t offset;
  uint16_t length;
  uint64_t order;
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
  bool sorted = true;
  uint64_t last_file = 0;
  Blocks<NameRec> names;
  uint64_t sequence = 0;  // order of names given without one
  std::vector<std::unique_ptr<char[]>> bytes;
  uint64_t byte_end = 0;  // global offset of the next name
  uint64_t in_use = 0;
  bool too_large = false;
  std::vector<std::string> owners;  // by owner id, as the reader named them
  std::vector<bool> owner_named;

  // After Complete.
  std::vector<uint32_t> index;  // file >> kIndexShift -> first position at or after it
  std::vector<uint32_t> first;  // per position: its first child; one more at the end
  Blocks<ChildRec> children;
  uint32_t start = kNone;
  std::string start_name;

  std::string_view NameAt(uint32_t offset, uint16_t length) const {
    return {bytes[offset >> kByteBlockShift].get() + (offset & (kByteBlock - 1)), length};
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
  bool IsFolder(uint32_t position) const { return (files[position].mode & kFolderBit) != 0; }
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
    s.too_large = true;
    return;
  }
  if (s.files.size() > 0 && file <= s.last_file) s.sorted = false;
  s.last_file = file;
  FileRec r{};
  r.file = static_cast<uint32_t>(file);
  r.mode = (facts.Mode & 0xFFFF) | (facts.IsFolder ? kFolderBit : 0);
  r.links = static_cast<uint16_t>(std::min<uint32_t>(facts.LinkCount, 0xFFFF));
  r.owner = facts.OwnerId;
  r.group = facts.GroupId;
  r.modified_ns = kNoNs;
  // The stamp's time is kept as nanoseconds past the modification second;
  // one beyond that second (changed since) is asked of the system by name.
  if (facts.ChangedNs >= 0) {
    const int64_t past = facts.ChangedNs - facts.ModifiedTime * 1000000000;
    if (past >= 0 && past < 1000000000) r.modified_ns = static_cast<uint32_t>(past);
  }
  r.attributes = static_cast<uint16_t>(facts.Attributes);
  r.size = facts.Size;
  r.allocated = facts.AllocatedSize;
  r.created = facts.CreatedTime;
  r.modified = facts.ModifiedTime;
  r.accessed = facts.AccessedTime;
  s.files.push_back(r);
  ++file_count_;
}

void VolumeTree::Name(uint64_t file, uint64_t parent, std::string_view name) {
  ListedName(file, parent, name, state_->sequence++);
}

void VolumeTree::ListedName(uint64_t file, uint64_t parent, std::string_view name, uint64_t order) {
  State& s = *state_;
  if (file >= kNone || parent >= kNone || name.empty() || name.size() > 0xFFFF) {
    if (file >= kNone || parent >= kNone) s.too_large = true;
    return;
  }
  uint64_t at = s.byte_end;
  if (s.bytes.size() <= (at >> kByteBlockShift)) {
    s.bytes.emplace_back(new char[kByteBlock]);
  } else if ((at & (kByteBlock - 1)) + name.size() > kByteBlock) {
    at = ((at >> kByteBlockShift) + 1) << kByteBlockShift;
    s.bytes.emplace_back(new char[kByteBlock]);
  }
  if (at + name.size() >= kNone) {
    s.too_large = true;
    return;
  }
  std::memcpy(s.bytes[at >> kByteBlockShift].get() + (at & (kByteBlock - 1)), name.data(), name.size());
  s.byte_end = at + name.size();
  s.names.push_back({static_cast<uint32_t>(parent), static_cast<uint32_t>(file), static_cast<uint32_t>(at),
                     static_cast<uint16_t>(name.size()), order});
  ++name_count_;
}

bool VolumeTree::Complete(std::string& error, const VolumeReader* order) {
  State& s = *state_;
  if (s.too_large) {
    error = "the volume has more files than a direct read can keep";
    return false;
  }
  const size_t count = s.files.size();
  if (!s.sorted) {
    std::vector<FileRec> all(count);
    for (size_t i = 0; i < count; ++i) all[i] = s.files[i];
    std::sort(all.begin(), all.end(), [](const FileRec& a, const FileRec& b) { return a.file < b.file; });
    s.files.clear();
    uint32_t last = kNone;
    for (const FileRec& r : all)
      if (r.file != last) last = s.files.push_back(r).file;  // a file reported twice counts once
  }
  const uint64_t slots = s.files.size() == 0 ? 0 : (uint64_t{s.files[s.files.size() - 1].file} >> kIndexShift) + 1;
  s.index.assign(slots, 0);
  {
    size_t p = 0;
    for (uint64_t slot = 0; slot < slots; ++slot) {
      while (p < s.files.size() && (uint64_t{s.files[p].file} >> kIndexShift) < slot) ++p;
      s.index[slot] = static_cast<uint32_t>(p);
    }
  }
  // Each folder's names together, in the order the reader found them, then
  // in the order the system lists them.
  const size_t files = s.files.size();
  s.first.assign(files + 1, 0);
  std::vector<uint32_t> parent_at(0);
  for (size_t i = 0; i < s.names.size(); ++i) {
    NameRec& n = s.names[i];
    const uint32_t parent = s.Position(n.parent);
    const uint32_t file = parent == kNone ? kNone : s.Position(n.file);
    if (parent == kNone || file == kNone || !s.IsFolder(parent)) {
      n.parent = kNone;  // a name in no folder of the volume: left out
      continue;
    }
    n.parent = parent;
    n.file = file;
    ++s.first[parent + 1];
  }
  for (size_t p = 0; p < files; ++p) s.first[p + 1] += s.first[p];
  s.children.resize(s.first[files]);
  {
    std::vector<uint32_t> next(s.first.begin(), s.first.end() - 1);
    for (size_t i = 0; i < s.names.size(); ++i) {
      const NameRec& n = s.names[i];
      if (n.parent == kNone) continue;
      s.children[next[n.parent]++] = {n.file, n.offset, n.length, n.order};
    }
  }
  s.names.clear();
  std::vector<ChildRec> run;
  const bool by_name = order && order->SortsNames();
  auto before = [&](const ChildRec& a, const ChildRec& b) {
    return by_name ? order->ListedBefore(s.NameAt(a.offset, a.length), s.NameAt(b.offset, b.length))
                   : a.order < b.order;
  };
  for (size_t p = 0; p < files; ++p) {
    const uint32_t begin = s.first[p], end = s.first[p + 1];
    if (end - begin < 2) continue;
    bool ordered = true;
    for (uint32_t i = begin + 1; i < end && ordered; ++i) ordered = !before(s.children[i], s.children[i - 1]);
    if (ordered) continue;
    run.clear();
    for (uint32_t i = begin; i < end; ++i) run.push_back(s.children[i]);
    std::stable_sort(run.begin(), run.end(), before);
    for (uint32_t i = begin; i < end; ++i) s.children[i] = run[i - begin];
  }
  return true;
}

bool VolumeTree::FindStart(uint64_t root, const ReplayPlace& place, std::string& error) {
  State& s = *state_;
  uint32_t at = s.Position(root);
  if (at == kNone || !s.IsFolder(at)) {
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
    for (uint32_t i = s.first[at]; i < s.first[at + 1] && found == kNone; ++i)
      if (s.NameAt(s.children[i].offset, s.children[i].length) == part) found = s.children[i].file;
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

platform::DirectoryEntry FactsOf(const FileRec& r, std::string_view name, const ReplayPlace& place) {
  platform::DirectoryEntry e;
  e.Name = name;
  e.Size = r.size;
  e.AllocatedSize = r.allocated;
  e.CreatedTime = r.created;
  e.ModifiedTime = r.modified;
  e.AccessedTime = r.accessed;
  e.ChangedNs = r.modified_ns == kNoNs ? -1 : r.modified * 1000000000 + r.modified_ns;
  e.OwnerId = r.owner;
  e.GroupId = r.group;
  e.Mode = r.mode & 0xFFFF;
  e.LinkCount = r.links;
  e.Id = {place.Device, r.file};
  e.Attributes = r.attributes;
  if (place.DotNamesHidden) e.Attributes |= platform::PosixAttributes(e.Mode, name);
  e.IsFolder = (r.mode & kFolderBit) != 0;
  return e;
}

}  // namespace

platform::DirectoryEntry VolumeTree::StartFacts(const ReplayPlace& place) const {
  const State& s = *state_;
  if (s.start == kNone) return {};
  platform::DirectoryEntry e = FactsOf(s.files[s.start], s.start_name, place);
  e.Name = {};
  return e;
}

TWalkCounts VolumeTree::Replay(const std::string& start_folder, const ReplayPlace& place, TTreeVisitor& visitor,
                               const TWalkRules& rules) {
  State& s = *state_;
  TWalkCounts counts;
  if (s.start == kNone) return counts;
  const std::set<std::string> mounts(place.MountsBelow.begin(), place.MountsBelow.end());
  // Folders entered so far: a damaged volume may name a folder twice, or
  // inside itself; it is entered once, as the walk enters a loop once.
  std::vector<bool> entered(s.files.size(), false);

  struct Pending {
    uint32_t position;
    uint32_t child;  // index among children: its name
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
    for (uint32_t i = s.first[position]; i < s.first[position + 1]; ++i) {
      const ChildRec& c = s.children[i];
      const std::string_view name = s.NameAt(c.offset, c.length);
      platform::DirectoryEntry e = FactsOf(s.files[c.file], name, place);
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
        pending.push_back({c.file, i, got});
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
    const ChildRec& c = s.children[next.child];
    path.resize(top.path_length);
    path.append(s.NameAt(c.offset, c.length)) += platform::kPathDelim;
    enter(next.position, next.tag);
  }
  return counts;
}

uint64_t VolumeTree::BytesHeld() const {
  const State& s = *state_;
  return s.files.bytes() + s.names.bytes() + s.children.bytes() + s.bytes.size() * kByteBlock +
         s.first.capacity() * 4 + s.index.capacity() * 4;
}

}  // namespace volume
