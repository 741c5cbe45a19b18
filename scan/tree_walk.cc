#include "scan/tree_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <string_view>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Entries read ahead of the walk and not yet taken up by it: enough
// to keep the helpers busy, small beside the scan result.
constexpr size_t kReadAheadEntries = 1 << 13;
// All that is read ahead, a folder counting the above at most (the walk
// holds one folder whole anyway once it is in it): bounds the folders read
// past the next one to take, which the limit above leaves out.
constexpr size_t kMostReadAhead = 4 * kReadAheadEntries;

// A folder with more entries than this has the status calls of its entries
// shared among the threads, in chunks in the order of the listing: on a
// share each call is a round trip, and a folder of 100,000 files would
// otherwise be one thread's work while the others wait. On a local disk a
// call costs a microsecond or two and the threads have folders enough to
// read side by side: only a folder far larger than most is shared. A chunk
// is small enough that every thread gets a few (a folder of 1,000 entries
// on 32 threads), large enough that taking one costs nothing beside its
// calls.
constexpr size_t kShareFrom = 128, kShareLocalFrom = 4096;
constexpr size_t kLeastChunk = 16, kMostChunk = 256;

// Folders held open at most (besides the start folder and one per thread in
// the middle of a read), so that the folders below them are reached from
// them: enough for the folders the walk is about to read, far below any
// descriptor limit. Out of descriptors, the walk holds fewer.
constexpr size_t kMostHeld = 64;

// Out of descriptors with no helper left to let go, the walk waits this
// long in all for one to come free before the folder counts as not read.
constexpr auto kDescriptorPause = std::chrono::milliseconds(10);
constexpr int kDescriptorPauses = 300;

struct Node;
bool WalksBefore(const Node* a, const Node* b);

// The folders to read ahead, the one the walk reaches first first.
struct InWalkOrder {
  using is_transparent = void;  // found by the folder itself
  static const Node* Of(const Node* node) { return node; }
  static const Node* Of(const std::shared_ptr<Node>& node) { return node.get(); }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return WalksBefore(Of(a), Of(b));
  }
};

// The nodes of one of the read-ahead's sets, kept for reuse. Every folder
// passes through the sets, put in by the thread that read it and taken out
// by another: from the heap, each would be an allocation and a free across
// threads per folder. Used under the walk's lock; keeps a few hundred at
// most, so that a set that was large once holds no memory after.
class SetNodes {
 public:
  SetNodes() = default;
  SetNodes(const SetNodes&) = delete;
  SetNodes& operator=(const SetNodes&) = delete;
  ~SetNodes() {
    for (void* p : free_) ::operator delete(p);
  }
  void* Take(size_t bytes) {
    if (size_ == 0) size_ = bytes;
    if (bytes != size_ || free_.empty()) return ::operator new(bytes);
    void* p = free_.back();
    free_.pop_back();
    return p;
  }
  void Give(void* p, size_t bytes) {
    if (bytes == size_ && free_.size() < kMostKept) {
      free_.push_back(p);
      return;
    }
    ::operator delete(p);
  }

 private:
  static constexpr size_t kMostKept = 512;
  size_t size_ = 0;  // of the nodes kept: the set's own
  std::vector<void*> free_;
};

template <typename T>
struct SetNodeAllocator {
  using value_type = T;
  explicit SetNodeAllocator(SetNodes* nodes) : Nodes(nodes) {}
  template <typename U>
  SetNodeAllocator(const SetNodeAllocator<U>& other) : Nodes(other.Nodes) {}
  T* allocate(size_t n) { return static_cast<T*>(Nodes->Take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { Nodes->Give(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const SetNodeAllocator<U>& other) const { return Nodes == other.Nodes; }
  SetNodes* Nodes;
};

using ReadAhead = std::set<std::shared_ptr<Node>, InWalkOrder, SetNodeAllocator<std::shared_ptr<Node>>>;
using ReadyAhead = std::set<const Node*, InWalkOrder, SetNodeAllocator<const Node*>>;

// One folder of the tree, from the moment its parent's listing named it
// until the walk has left it.
struct Node {
  Node* parent = nullptr;
  // A folder above, further up the further down this one is (see
  // WalksBefore): any folder above is reached in a number of steps that
  // grows with the logarithm of the depth, not the depth. The start folder
  // is its own.
  Node* jump = nullptr;
  std::string name;  // its own name; empty for the start folder
  uint32_t depth = 0;  // below the start folder
  // Tells the folders of one walk apart (0: the start folder), also from
  // those that were at the same address before it.
  uint64_t serial = 0;
  uint32_t index = 0;  // among the folders its parent enters
  platform::FolderId expected;
  platform::FolderId id;  // where it was found; kept after the listing is let go
  enum class Status : uint8_t { Waiting, Reading, Ready } status = Status::Waiting;
  platform::FolderListing listing;
  std::vector<TWalkState> states;              // per entry of the listing
  // The folders to enter, in listing order. Shared with the read-ahead
  // queue, which may still name a folder the walk has read itself and left.
  std::vector<std::shared_ptr<Node>> children;
  int64_t tag = 0;
  bool counted = false;  // read ahead: its entries count against the limit
  ReadyAhead::iterator ready_at;  // where it is among those read ahead, while counted
  // A mount point lies on its path (itself included): only below one can a
  // folder be one of the folders above it.
  bool below_mount = false;
  bool mount_point = false;  // itself, as its parent's listing found it
  // On a network or FUSE file system: every call is a round trip.
  bool network = false;
  // The folder held open while sub-folders of it remain to be read (see
  // HeldFolders), and how many remain.
  std::shared_ptr<platform::FolderHandle> handle;
  size_t unread = 0;
  Node* newer = nullptr;  // neighbours in the list of folders held open
  Node* older = nullptr;
  // The walk's own thread reads it (it was not read ahead).
  bool by_walk = false;
  // While the entries of a large folder are being described, chunk by chunk.
  struct Chunks {
    std::string path;  // of the folder
    size_t size = 0;   // entries per chunk
    size_t count = 0, next = 0, done = 0;
  };
  std::unique_ptr<Chunks> chunks;
};

// The folders held open, the one used last first; the oldest lets go when
// there are too many. Used under the walk's lock. A folder let go in the
// course of the walk goes to `closing`, closed once the lock is let go: a
// close under it held up every other thread.
using Closing = std::vector<std::shared_ptr<platform::FolderHandle>>;
class HeldFolders {
 public:
  void Hold(Node& node, std::shared_ptr<platform::FolderHandle> handle, Closing& closing) {
    node.handle = std::move(handle);
    Link(node);
    if (++count_ > limit_) Drop(*oldest_, &closing);
  }
  void Touch(Node& node) {
    if (!node.handle || newest_ == &node) return;
    Unlink(node);
    Link(node);
  }
  // Closed at once without `closing`.
  void Drop(Node& node, Closing* closing = nullptr) {
    if (!node.handle) return;
    Unlink(node);
    if (closing) closing->push_back(std::move(node.handle));
    node.handle.reset();
    --count_;
  }
  // Lets every folder go, and holds at most half as many from now on. False
  // when none was held.
  bool DropAll() {
    if (count_ == 0) return false;
    limit_ = std::max<size_t>(count_ / 2, 1);
    while (oldest_) Drop(*oldest_);
    return true;
  }

 private:
  void Link(Node& node) {
    node.older = newest_;
    node.newer = nullptr;
    if (newest_) newest_->newer = &node;
    newest_ = &node;
    if (!oldest_) oldest_ = &node;
  }
  void Unlink(Node& node) {
    (node.newer ? node.newer->older : newest_) = node.older;
    (node.older ? node.older->newer : oldest_) = node.newer;
    node.newer = node.older = nullptr;
  }

  Node* newest_ = nullptr;
  Node* oldest_ = nullptr;
  size_t count_ = 0;
  size_t limit_ = kMostHeld;
};

// Listings the walk is done with, kept with their room for the folders read
// next. Without them every read grows fresh buffers; and when the walk's
// own thread reads, its heap holds long-lived things between those buffers
// and grows with every folder it reads. Used under the walk's lock.
class SpareListings {
 public:
  void Take(platform::FolderListing& listing, std::vector<TWalkState>& states) {
    if (spares_.empty()) return;
    Spare& spare = spares_.back();
    room_ -= spare.listing.Entries.capacity();
    listing = std::move(spare.listing);
    states = std::move(spare.states);
    spares_.pop_back();
  }
  // Keeps the buffers of `listing` and `states` when there is room; they are
  // left empty either way.
  void Give(platform::FolderListing& listing, std::vector<TWalkState>& states) {
    const size_t room = listing.Entries.capacity();
    if (room > 0 && room_ + room <= kMostRoom) {
      listing.Handle.reset();
      Spare& spare = spares_.emplace_back();
      spare.listing = std::move(listing);
      spare.states = std::move(states);
      room_ += room;
    }
    listing = platform::FolderListing();
    states = std::vector<TWalkState>();
  }

 private:
  // Entries the spare listings have room for in all: a quarter of what the
  // helpers read ahead, room for the folders being read at once (the room
  // of a whole read-ahead, kept, was part of the scan's peak); a huge
  // folder's buffers are not kept.
  static constexpr size_t kMostRoom = kReadAheadEntries / 4;
  struct Spare {
    platform::FolderListing listing;
    std::vector<TWalkState> states;
  };
  std::vector<Spare> spares_;
  size_t room_ = 0;
};

// Steps taken up the tree by this thread (to order folders, to build their
// paths): the work that would grow with the square of the depth if each
// step went one folder up at a time from the bottom.
thread_local uint64_t t_steps = 0;

// The folder `jump` of a new folder below `parent` points to: the jumps of
// the folders above make a skew-binary ladder, so that climbing by them
// takes logarithmic steps from any depth to any other.
Node* JumpBelow(Node& parent) {
  const Node* j = parent.jump;
  if (parent.depth - j->depth == j->depth - j->jump->depth) return j->jump;
  return &parent;
}

// The folder above `node` (or itself) at `depth`.
const Node* AtDepth(const Node* node, uint32_t depth) {
  while (node->depth > depth) {
    node = node->jump->depth >= depth ? node->jump : node->parent;
    ++t_steps;
  }
  return node;
}

// Whether the walk enters `a` before `b` (depth first, each folder's
// sub-folders in order). Both are still to be walked, so every folder above
// them is still there.
bool WalksBefore(const Node* a, const Node* b) {
  const Node* x = AtDepth(a, std::min(a->depth, b->depth));
  const Node* y = AtDepth(b, x->depth);
  if (x == y) return a->depth < b->depth;  // one lies above the other: that one comes first
  // Up to the two folders side by side below the one above both: two
  // folders at one depth have their jumps at one depth too, and where those
  // differ, the folder above both lies higher still.
  while (x->parent != y->parent) {
    if (x->jump != y->jump) {
      x = x->jump;
      y = y->jump;
    } else {
      x = x->parent;
      y = y->parent;
    }
    ++t_steps;
  }
  return x->index < y->index;
}

// The paths of the folders one thread reads, each made from the one
// before: the part they share stays, so a path costs the names below the
// folder the two have in common, not the whole depth. Those the walk reads
// next lie close to one another; a chain thousands deep costs a name a
// folder.
class PathBuilder {
 public:
  // Valid until the next call.
  const std::string& For(const Node& node, const std::string& start) {
    if (known_.empty()) {
      path_ = start;
      known_.push_back({0, start.size()});
    }
    below_.clear();
    const Node* n = &node;
    // Only folders above `node` are looked at: they are still there.
    while (n->parent && !(n->depth < known_.size() && known_[n->depth].serial == n->serial)) {
      below_.push_back(n);
      n = n->parent;
      ++t_steps;
    }
    known_.resize(n->depth + 1);
    path_.resize(known_.back().length);
    for (auto it = below_.rbegin(); it != below_.rend(); ++it) {
      path_.append((*it)->name);
      path_ += platform::kPathDelim;
      known_.push_back({(*it)->serial, path_.size()});
    }
    return path_;
  }

 private:
  struct Known {
    uint64_t serial;  // of the folder at this depth of the path
    size_t length;    // of the path up to it
  };
  std::string path_;
  std::vector<Known> known_;  // per depth of the path built last
  std::vector<const Node*> below_;
};

// Takes the walk's lock, trying a while before sleeping on it: it is held
// for a microsecond or less at a time, once or twice a folder by each
// thread, and a thread put to sleep and woken for it costs far more.
void Lock(std::unique_lock<std::mutex>& lock) {
  for (int tries = 0; tries < 100; ++tries) {
    if (lock.try_lock()) return;
    for (int i = 0; i < 8; ++i) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  lock.lock();
}

class Walk {
 public:
  Walk(const std::string& start, TTreeVisitor& visitor, int threads, const TWalkRules& rules)
      : start_(start),
        visitor_(visitor),
        helpers_(std::max({threads, rules.NetworkThreads, 1}) - 1),
        rules_(rules),
        limit_(std::max(threads, 1) - 1) {}

  ~Walk() { StopHelpers(); }

  TWalkCounts Counts() const { return counts_; }

  void Run() {
    root_.expected = {};
    root_.network = rules_.Network;
    root_.jump = &root_;
    const uint64_t steps_before = t_steps;

    struct Frame {
      Node* node;
      size_t next = 0;           // next child to enter
      size_t path_length = 0;    // of path_ for this folder
    };
    std::vector<Frame> frames;
    path_ = start_;
    Enter(root_);
    frames.push_back({&root_, 0, path_.size()});
    while (!frames.empty()) {
      Frame& top = frames.back();
      if (top.next >= top.node->children.size()) {
        if (top.node->parent && !top.node->children.empty()) CheckStillThere(*top.node, top.path_length);
        frames.pop_back();
        // The folder's whole subtree is walked: let it go.
        if (!frames.empty()) frames.back().node->children[frames.back().next - 1].reset();
        continue;
      }
      Node& child = *top.node->children[top.next++];
      path_.resize(top.path_length);
      path_ += child.name;
      path_ += platform::kPathDelim;
      Enter(child);
      frames.push_back({&child, 0, path_.size()});
    }
    for (const std::string& folder : moved_) visitor_.FolderMoved(folder);
    StopHelpers();
    counts_.Steps += t_steps - steps_before;
  }

 private:
  // A folder whose sub-folders were walked, reached from the folders held
  // open, is checked once they are: moved meanwhile, its entries carry a
  // path that has gone, and the walk says so. (A folder without sub-folders
  // is read in one go, and was where its path says when it was read.)
  // Only the folder that moved is named, not every folder below it: those
  // found moved wait until a folder above them is found in its place.
  //
  // It is looked up from the folder above while that is still held open
  // (one step; whether that folder is still where its path says is checked
  // in its own turn), else from the start folder, the whole way. Only a
  // folder found in place the whole way tells that those below it waiting
  // moved on their own.
  void CheckStillThere(const Node& node, size_t path_length) {
    std::shared_ptr<platform::FolderHandle> from = root_.handle;
    if (!from || path_length <= start_.size()) return;
    const std::string_view folder = std::string_view(path_).substr(0, path_length);
    std::string_view way = folder.substr(start_.size());
    if (node.parent != &root_) {
      std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
      if (helpers_ > 0) Lock(lock);
      if (node.parent->handle) {
        from = node.parent->handle;
        way = folder.substr(folder.size() - node.name.size() - 1);
      }
    }
    const bool whole_way = way.size() + start_.size() == folder.size();
    const bool moved = platform::FolderMovedAway(*from, way, node.id);
    if (!moved && !whole_way) return;
    auto below = std::stable_partition(moved_.begin(), moved_.end(), [&](const std::string& m) {
      return m.compare(0, folder.size(), folder) != 0;
    });
    if (!moved)
      for (auto it = below; it != moved_.end(); ++it) visitor_.FolderMoved(*it);
    moved_.erase(below, moved_.end());
    if (moved) moved_.emplace_back(folder);
  }

  // Raises the events of one folder: entered, then every entry.
  void Enter(Node& node) {
    ++counts_.Folders;
    visitor_.FolderEntered(path_, node.tag);
    AwaitListing(node);
    const platform::FolderListing& l = node.listing;
    if (!l.Opened) {
      visitor_.FolderUnreadable(path_, l.Error, true);
    }
    for (const auto& problem : l.Problems) visitor_.EntryUnreadable(path_ + problem.Name, problem.Cause);
    size_t child = 0;
    for (size_t i = 0; i < l.Entries.size(); ++i) {
      const platform::DirectoryEntry& e = l.Entries[i];
      const TWalkState state = node.states[i];
      const int64_t tag = visitor_.Entry(path_, e, state);
      if (e.IsFolder && state == TWalkState::Entered) node.children[child++]->tag = tag;
    }
    if (l.Opened && (!l.Error.empty() || !l.Problems.empty()))
      visitor_.FolderUnreadable(path_, l.Error.empty() ? l.Problems.front().Cause : l.Error, false);
    Consumed(node);
  }

  // The listing of `node`, read here unless a helper has it in hand. With
  // helpers, the lock taken here also settles what the walk is done with.
  void AwaitListing(Node& node) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (helpers_ == 0) {
      Prepare(node, route_);
      ReadNode(lock, node, path_, reader_, route_, false, closing_);
      closing_.clear();
      return;
    }
    Lock(lock);
    if (done_.listing.Entries.capacity() > 0) spares_.Give(done_.listing, done_.states);
    for (;;) {
      if (node.status == Node::Status::Ready) {
        TakenUp(node);
        break;
      }
      if (node.status == Node::Status::Waiting) {
        // Out of the read-ahead: what stays there is still to be walked.
        if (auto it = work_.find(&node); it != work_.end()) work_.erase(it);
        node.status = Node::Status::Reading;
        node.by_walk = true;
        Prepare(node, route_);
        lock.unlock();
        closing_.clear();
        ReadNode(lock, node, path_, reader_, route_, false, closing_);
        continue;
      }
      // Another thread reads it (and may give it back): meanwhile this one
      // describes entries, of this folder first.
      if (Node* chunked = ChunkToTake(&node)) {
        RunChunk(lock, *chunked, closing_);
        continue;
      }
      // Or it reads the next folder no thread has taken, as a helper would.
      // Waiting instead, the walk would take turns with a helper on a tree of
      // small folders, one sleep and one wake per folder. On a share a folder
      // is many round trips: the walk waits for its own and the helpers read.
      if (!node.network && ReadAheadHere(lock)) continue;
      if (!closing_.empty()) {
        lock.unlock();
        closing_.clear();
        lock.lock();
        continue;
      }
      ready_.wait(lock);
    }
    lock.unlock();
    closing_.clear();
  }

  // Under the lock (let go meanwhile): the walk's own thread reads the next
  // folder of the read-ahead, on a local disk. False when there is none to
  // take, or when it cannot be read for want of descriptors (it goes back).
  bool ReadAheadHere(std::unique_lock<std::mutex>& lock) {
    if (!MayReadAhead() || (*work_.begin())->network) return false;
    auto [node, read] = TakeAndRead(lock, ahead_paths_, reader_, route_, closing_);
    if (read) return true;
    PutBack(std::move(node));
    return false;
  }

  // Under the lock: takes the first folder of the read-ahead and reads it
  // whole with the lock let go (the folders in `closing` are closed then);
  // the folder, and whether it was read. Back under the lock, which also
  // made the folder ready: a thread that reads folder after folder takes the
  // lock once a folder.
  std::pair<std::shared_ptr<Node>, bool> TakeAndRead(std::unique_lock<std::mutex>& lock, PathBuilder& paths,
                                                     platform::FolderReader& reader, platform::FolderRoute& route,
                                                     Closing& closing) {
    std::shared_ptr<Node> node = *work_.begin();
    work_.erase(work_.begin());
    node->status = Node::Status::Reading;
    Prepare(*node, route);
    lock.unlock();
    closing.clear();
    const std::string& path = paths.For(*node, start_);
    const bool read = ReadNode(lock, *node, path, reader, route, true, closing);
    return {std::move(node), read};
  }

  // Under the lock: a folder that could not be read for want of descriptors
  // goes back for another thread.
  void PutBack(std::shared_ptr<Node> node) {
    node->status = Node::Status::Waiting;
    work_.insert(std::move(node));
    more_work_.notify_all();
  }

  // Reads `node` whole by `route` (see Prepare): lists it, describes its
  // entries (sharing the work when the folder is large) and makes it ready.
  // False when a helper gave up for want of descriptors (the node is not
  // read). Called with `lock` let go; with helpers it returns under it, and
  // what was let go meanwhile is in `closing`, to close once it is let go.
  bool ReadNode(std::unique_lock<std::mutex>& lock, Node& node, const std::string& path,
                platform::FolderReader& reader, platform::FolderRoute& route, bool helper, Closing& closing) {
    if (!List(lock, node, path, reader, route, helper)) return false;
    const size_t count = node.listing.Entries.size();
    if (helpers_ == 0 || count <= (node.network ? kShareFrom : kShareLocalFrom)) {
      platform::DescribeEntries(path, node.listing, 0, count);
      Settle(lock, node, path, closing);
      return true;
    }
    lock.lock();
    node.chunks = std::make_unique<Node::Chunks>();
    node.chunks->path = path;
    node.chunks->size = std::clamp(count / (4 * static_cast<size_t>(helpers_ + 1)), kLeastChunk, kMostChunk);
    node.chunks->count = (count + node.chunks->size - 1) / node.chunks->size;
    describing_.push_back(&node);
    more_work_.notify_all();
    ready_.notify_all();
    Spawn();
    while (node.chunks && node.chunks->next < node.chunks->count) RunChunk(lock, node, closing);
    return true;
  }

  // Under the lock: a folder with entries left to describe, `preferred`
  // when it has some, else the one the walk reaches first; null when none.
  Node* ChunkToTake(Node* preferred) {
    if (describing_.empty()) return nullptr;
    if (preferred && preferred->chunks && preferred->chunks->next < preferred->chunks->count) return preferred;
    Node* first = describing_.front();
    for (Node* n : describing_)
      if (WalksBefore(n, first)) first = n;
    return first;
  }

  // Under the lock (let go meanwhile, when `closing` is closed): describes
  // the next chunk of `node`; the thread that describes its last makes the
  // folder ready.
  void RunChunk(std::unique_lock<std::mutex>& lock, Node& node, Closing& closing) {
    Node::Chunks& chunks = *node.chunks;
    const size_t chunk = chunks.next++;
    if (chunks.next == chunks.count) describing_.erase(std::find(describing_.begin(), describing_.end(), &node));
    lock.unlock();
    closing.clear();
    const size_t begin = chunk * chunks.size;
    platform::DescribeEntries(chunks.path, node.listing, begin,
                              std::min(begin + chunks.size, node.listing.Entries.size()));
    lock.lock();
    if (++chunks.done < chunks.count) return;
    const std::string path = std::move(chunks.path);
    node.chunks.reset();
    lock.unlock();
    Settle(lock, node, path, closing);
  }

  // The rules of which entries are entered, applied to a folder just read;
  // `below` is the folder's path below the start folder.
  // The name of the first folder to enter that holds a network or FUSE file
  // system; empty when none does.
  std::string PlanChildren(Node& node, std::string_view below) {
    const platform::FolderListing& l = node.listing;
    node.states.assign(l.Entries.size(), TWalkState::Entered);
    size_t folders = 0;
    for (const platform::DirectoryEntry& e : l.Entries) folders += e.IsFolder;
    node.children.reserve(folders);
    std::string network;
    std::string path;
    uint64_t serial = next_serial_.fetch_add(folders, std::memory_order_relaxed);
    for (size_t i = 0; i < l.Entries.size(); ++i) {
      const platform::DirectoryEntry& e = l.Entries[i];
      if (!rules_.Excludes.Empty()) {
        path.assign(below).append(e.Name);
        if (rules_.Excludes.Excludes(e.Name, path)) {
          node.states[i] = TWalkState::Excluded;
          continue;
        }
      }
      if (!e.IsFolder) {
        if (e.Attributes & kAttrSymlink) node.states[i] = TWalkState::Link;
        continue;
      }
      if (e.PseudoFileSystem) {
        node.states[i] = TWalkState::PseudoFileSystem;
        continue;
      }
      if (rules_.OneFileSystem && e.Id.Known() && root_device_ != 0 && e.Id.Device != root_device_) {
        node.states[i] = TWalkState::OtherFileSystem;
        continue;
      }
      // Without a mount point on the way a folder cannot be one above it:
      // plain trees are never checked, which keeps deep ones linear.
      const bool below_mount = node.below_mount || e.MountPoint;
      bool loop = false;
      if (e.Id.Known() && below_mount) {
        for (const Node* up = &node; up && !loop; up = up->parent)
          loop = up->id == e.Id;
      }
      if (loop) {
        node.states[i] = TWalkState::Loop;
        continue;
      }
      auto child = std::make_shared<Node>();
      child->parent = &node;
      child->jump = JumpBelow(node);
      child->depth = node.depth + 1;
      child->serial = serial++;
      child->index = static_cast<uint32_t>(node.children.size());
      child->name.assign(e.Name);
      child->expected = e.Id;
      child->below_mount = below_mount;
      child->mount_point = e.MountPoint;
      child->network = node.network || e.NetworkFileSystem;
      node.children.push_back(std::move(child));
      if (e.NetworkFileSystem && network.empty()) network.assign(e.Name);
    }
    return network;
  }

  // Reads the listing of `node` at `path` by `route`, made by Prepare just
  // before. Out of descriptors, the held folders let go first; then a
  // helper (`helper`) gives up and returns false, under the lock, so the
  // walk goes on with fewer threads, while the walk's own thread lets
  // helpers go, or waits for a descriptor, before the folder counts as not
  // read. Called, and else returns, with `lock` let go.
  bool List(std::unique_lock<std::mutex>& lock, Node& node, const std::string& path,
            platform::FolderReader& reader, platform::FolderRoute& route, bool helper) {
    for (int pauses = 0;;) {
      reader.List(path, route, node.expected, node.listing);
      route.From.reset();
      if (!node.listing.OutOfHandles) {
        if (pauses > 0) starved_ = false;
        return true;
      }
      lock.lock();
      if (!held_.DropAll()) {
        if (helper) return false;
        if (live_helpers_ > 0) {
          retire_wanted_ = true;
          more_work_.notify_all();
          ready_.wait_for(lock, kDescriptorPause);
        } else if (++pauses > (starved_ ? 1 : kDescriptorPauses)) {
          // Once a wait was in vain, later folders do not wait as long.
          starved_ = true;
          lock.unlock();
          return true;
        } else {
          lock.unlock();
          std::this_thread::sleep_for(kDescriptorPause);
          lock.lock();
        }
      }
      Prepare(node, route);
      lock.unlock();
    }
  }

  // Under the lock (on one thread, alone): the route to `node` for its read,
  // and room for its listing from those the walk is done with.
  void Prepare(Node& node, platform::FolderRoute& route) {
    RouteTo(node, route);
    if (node.listing.Entries.capacity() == 0) spares_.Take(node.listing, node.states);
  }

  // Every entry of `node` is described: the listing is complete, the
  // folders to enter are planned, and the folder is held open for them;
  // with helpers, it is made ready under the lock, and stays under it (see
  // ReadNode).
  void Settle(std::unique_lock<std::mutex>& lock, Node& node, const std::string& path, Closing& closing) {
    platform::CompleteListing(node.listing, true);
    node.id = node.listing.Id.Known() ? node.listing.Id : node.expected;
    // The start folder is read first, alone: its device is set before any
    // other folder is planned.
    if (!node.parent) root_device_ = node.id.Device;
    const std::string network = PlanChildren(node, std::string_view(path).substr(std::min(path.size(), start_.size())));
    std::shared_ptr<platform::FolderHandle> handle = std::move(node.listing.Handle);
    if (helpers_ > 0) Lock(lock);
    if (!network.empty() && limit_ < helpers_) {
      limit_ = helpers_;
      LogInfo("A network or FUSE file system is mounted at " + PrintableText(path + network + platform::kPathDelim) +
              ": the walk takes up to " + std::to_string(helpers_ + 1) + " threads");
    }
    node.unread = node.children.size();
    if (handle && node.unread > 0) {
      if (node.parent)
        held_.Hold(node, std::move(handle), closing);
      else
        node.handle = std::move(handle);  // the start folder stays open throughout
    }
    Node* parent = node.parent;
    if (parent && parent->unread > 0 && --parent->unread == 0 && parent->parent) {
      // Every sub-folder of the parent is read: it lets go. The folder above
      // it, let go earlier for want of room, is taken up again from it (its
      // sub-folders still to read are reached from there, not from far up).
      Node* above = parent->parent;
      if (parent->handle && above->parent && !above->handle && above->unread > 0)
        if (auto up = platform::ParentOf(*parent->handle, above->id)) held_.Hold(*above, std::move(up), closing);
      held_.Drop(*parent, &closing);
    }
    if (helpers_ > 0) Publish(node);
  }

  // Under the lock: the route to `node` from the nearest folder above it held
  // open; none (read by path) when no folder above is held.
  void RouteTo(Node& node, platform::FolderRoute& route) {
    route.Steps.clear();
    route.From.reset();
    route.NoMountPoint = node.parent && !node.mount_point;
    if (!root_.handle) return;  // nothing held: the platform reads by path
    for (Node* n = &node; n->parent; n = n->parent) {
      route.Steps.push_back({n->name, n->expected});
      if (n->parent->handle) {
        route.From = n->parent->handle;
        held_.Touch(*n->parent);
        break;
      }
    }
    if (!route.From) route.Steps.clear();
    std::reverse(route.Steps.begin(), route.Steps.end());
  }

  // Under the lock: the listing is there; its sub-folders can be read ahead.
  void Publish(Node& node) {
    node.status = Node::Status::Ready;
    if (!node.by_walk) {
      node.counted = true;
      ++counts_.ReadAhead;
      buffered_ += node.listing.Entries.size() + 1;
      held_ahead_ += std::min(node.listing.Entries.size() + 1, kReadAheadEntries);
      // Folders are mostly read in the order the walk takes them: the new
      // one goes last, found in a comparison.
      node.ready_at = ready_ahead_.insert(ready_ahead_.end(), &node);
    }
    // Last first, each just before the one put in before: sisters follow
    // one another in the walk, so each takes a comparison or two, not a
    // search of the whole set. The last goes before the first folder after
    // this one (none of its own is there yet): mostly the first of all, as
    // a thread takes the first.
    auto next = work_.empty() || WalksBefore(&node, work_.begin()->get()) ? work_.begin()
                                                                          : work_.upper_bound(&node);
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) next = work_.insert(next, *child);
    if (!node.children.empty() && MayReadAhead()) more_work_.notify_all();
    ready_.notify_all();
    Spawn();
  }

  // Under the lock: starts helpers for the work no helper waits for, up to
  // the limit: never more threads than folders or chunks to give them.
  void Spawn() {
    if (stop_ || starved_helpers_) return;
    size_t waiting = 0;
    for (const Node* n : describing_) waiting += n->chunks->count - n->chunks->next;
    if (MayReadAhead()) waiting += work_.size();
    while (waiting > static_cast<size_t>(idle_) && started_ < limit_) {
      ++started_;
      ++live_helpers_;
      ++idle_;  // until it takes its first work
      threads_.emplace_back([this] { HelperLoop(); });
      --waiting;
    }
    counts_.Threads = std::max(counts_.Threads, started_ + 1);
  }

  // Under the lock: whether a helper may read the next folder to take. The
  // limit is on the entries read ahead that the walk reaches before that
  // folder: a folder taken earlier and found further on (a large one taken
  // while the folders before it were still being read) must not keep the
  // helpers from the folders the walk needs first, or the walk's own thread
  // reads those alone while the helpers wait. Such folders are few: each was
  // the next to take when taken, and all read ahead stays bounded.
  bool MayReadAhead() const {
    if (work_.empty()) return false;
    if (buffered_ < kReadAheadEntries) return true;
    if (held_ahead_ >= kMostReadAhead) return false;
    // Mostly all that is read ahead comes before it, found in a comparison.
    if (ready_ahead_.empty() || WalksBefore(*ready_ahead_.rbegin(), work_.begin()->get())) return false;
    size_t before = buffered_;
    for (auto it = ready_ahead_.lower_bound(work_.begin()->get());
         it != ready_ahead_.end() && before >= kReadAheadEntries; ++it)
      before -= (*it)->listing.Entries.size() + 1;
    return before < kReadAheadEntries;
  }

  // Under the lock: the walk takes up `node`, read and ready. What it held
  // read ahead no longer counts against the limit (the walk holds the
  // folder it is in whole anyway).
  void TakenUp(Node& node) {
    if (!node.counted) return;
    node.counted = false;
    buffered_ -= node.listing.Entries.size() + 1;
    held_ahead_ -= std::min(node.listing.Entries.size() + 1, kReadAheadEntries);
    ready_ahead_.erase(node.ready_at);
    // Only a helper held back by what is read ahead has something to do.
    if (MayReadAhead()) more_work_.notify_all();
  }

  // The walk is done with the listing of `node`: its room is kept for the
  // folders read next, with helpers at the walk's next lock.
  void Consumed(Node& node) {
    if (helpers_ == 0) {
      spares_.Give(node.listing, node.states);
      return;
    }
    std::swap(done_.listing, node.listing);
    std::swap(done_.states, node.states);
  }

  void HelperLoop() {
    platform::FolderReader reader;
    platform::FolderRoute route;
    PathBuilder paths;
    Closing closing;  // closed after the lock
    std::unique_lock<std::mutex> lock(mutex_);
    // Under the lock, however the helper ends.
    struct Steps {
      TWalkCounts& counts;
      const uint64_t before = t_steps;
      ~Steps() { counts.Steps += t_steps - before; }
    } steps{counts_};
    const auto has_work = [&] { return stop_ || retire_wanted_ || !describing_.empty() || MayReadAhead(); };
    for (;;) {
      if (!closing.empty() && !has_work()) {
        lock.unlock();
        closing.clear();
        lock.lock();
      }
      more_work_.wait(lock, has_work);
      --idle_;
      if (stop_) return;
      if (retire_wanted_) {
        retire_wanted_ = false;
        Retire();
        return;
      }
      if (Node* chunked = ChunkToTake(nullptr)) {
        RunChunk(lock, *chunked, closing);
        ++idle_;
        continue;
      }
      auto [node, read] = TakeAndRead(lock, paths, reader, route, closing);
      ++idle_;
      if (!read) {
        PutBack(std::move(node));
        ready_.notify_all();
        --idle_;
        Retire();
        return;
      }
    }
  }

  // Under the lock: this helper stops, its descriptors come free.
  void Retire() {
    --live_helpers_;
    starved_helpers_ = true;
    LogInfo("Out of file descriptors: the walk goes on with " + std::to_string(live_helpers_ + 1) +
            (live_helpers_ == 0 ? " thread" : " threads"));
  }

  void StopHelpers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    more_work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  const std::string start_;
  TTreeVisitor& visitor_;
  const int helpers_;
  const TWalkRules& rules_;
  uint64_t root_device_ = 0;
  Node root_;
  std::atomic<uint64_t> next_serial_{1};  // of the next folder planned
  std::string path_;  // the folder being entered, ending in the delimiter
  PathBuilder ahead_paths_;  // of the folders the walk's thread reads ahead
  std::vector<std::string> moved_;  // folders found moved, none of them below another
  platform::FolderReader reader_;
  platform::FolderRoute route_;
  Closing closing_;  // let go under the lock by the walk's thread, closed after it
  // The listing the walk was done with last, for the spares at its next lock.
  struct {
    platform::FolderListing listing;
    std::vector<TWalkState> states;
  } done_;

  std::mutex mutex_;
  HeldFolders held_;
  SpareListings spares_;
  int limit_;                  // helpers to start at most: more once a share is entered
  int started_ = 0;            // helpers started
  int idle_ = 0;               // helpers waiting for work
  bool starved_helpers_ = false;  // a helper gave up for want of descriptors: start no more
  int live_helpers_ = 0;       // helpers that have not given up for want of descriptors
  // Large folders whose entries are described in chunks, while chunks are
  // left to take.
  std::vector<Node*> describing_;
  bool retire_wanted_ = false;  // the walk's thread needs a descriptor a helper holds
  bool starved_ = false;        // a wait for a descriptor was in vain
  std::condition_variable more_work_;  // helpers wait here
  std::condition_variable ready_;      // the walk waits here for a listing
  // Folders to read ahead, in the order the walk reaches them: a helper
  // takes the first, so what is read ahead is what the walk needs next. A
  // folder leaves it when a thread starts reading it, so all are Waiting.
  SetNodes work_nodes_, ready_nodes_;
  ReadAhead work_{InWalkOrder(), ReadAhead::allocator_type(&work_nodes_)};
  size_t buffered_ = 0;                // entries read ahead and not yet taken up by the walk
  size_t held_ahead_ = 0;              // the same, each folder counted kReadAheadEntries at most
  // The folders read ahead and not yet taken up by the walk.
  ReadyAhead ready_ahead_{InWalkOrder(), ReadyAhead::allocator_type(&ready_nodes_)};
  bool stop_ = false;
  std::vector<std::thread> threads_;
  TWalkCounts counts_;  // ReadAhead under the lock
};

}  // namespace

TWalkCounts WalkTree(const std::string& start_folder, TTreeVisitor& visitor, int threads,
                     const TWalkRules& rules) {
  Walk walk(start_folder, visitor, threads, rules);
  walk.Run();
  return walk.Counts();
}
