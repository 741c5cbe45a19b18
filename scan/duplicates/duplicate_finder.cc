#include "scan/duplicates/duplicate_finder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>
#include <type_traits>

#include "scan/duplicates/content_hash.h"
#include "scan/duplicates/hash_cache.h"
#include "scan/duplicates/parallel_reads.h"
#include "scan/folder_totals.h"
#include "util/log.h"
#include "util/progress.h"

namespace {

// A file whose size another file shares, and what reading it found.
struct TCandidate {
  size_t Entry = 0;
  int64_t Size = 0;
  platform::FileStamp Stamp;
  TCachedHashes Hashes;
  uint32_t Group = 0;     // the size group, later the edge group
  int32_t LinkOf = -1;    // another name of this candidate's file
  bool Stamped = false;   // the walk kept its stamp
  bool Read = false;      // stamp and edge hash known
  bool Unread = false;    // left out: could not be read
};

constexpr uint32_t kModeType = 0170000, kModeRegular = 0100000;

bool IsCandidate(const TScanDetails& scan, size_t i, int64_t min_size) {
  const TFileObject& e = scan.Files[i];
  if (e.IsFolder() || (e.Attributes & kAttrSymlink) || e.FileSize < min_size) return false;
  const uint32_t mode = scan.Mode(i);
  return mode == 0 || (mode & kModeType) == kModeRegular;
}

// The files whose size another candidate shares, by size. A scan the
// analysis sorted by size gives them in one pass; in any other order a
// filter of sizes seen (fixed in size, so nothing per entry) finds sizes met
// twice, and a sort of what passes takes out the filter's false hits.
std::vector<TCandidate> SizeGroups(const TScanDetails& scan, int64_t min_size) {
  const size_t n = scan.Files.size();
  std::vector<TCandidate> out;
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i) sorted = scan.Files[i - 1].FileSize <= scan.Files[i].FileSize;
  auto take = [&](size_t i) {
    TCandidate c;
    c.Entry = i;
    c.Size = scan.Files[i].FileSize;
    out.push_back(c);
  };
  if (!sorted) {
    constexpr size_t kBits = size_t{1} << 24;
    std::vector<bool> once(kBits), twice(kBits);
    auto slot = [](int64_t size) {
      return static_cast<size_t>((static_cast<uint64_t>(size) * 0x9E3779B97F4A7C15ull) >> 40);
    };
    for (size_t i = 0; i < n; ++i)
      if (IsCandidate(scan, i, min_size)) {
        const size_t s = slot(scan.Files[i].FileSize);
        if (once[s]) twice[s] = true;
        once[s] = true;
      }
    for (size_t i = 0; i < n; ++i)
      if (IsCandidate(scan, i, min_size) && twice[slot(scan.Files[i].FileSize)]) take(i);
    std::sort(out.begin(), out.end(), [](const TCandidate& a, const TCandidate& b) {
      return a.Size != b.Size ? a.Size < b.Size : a.Entry < b.Entry;
    });
  } else {
    for (size_t i = 0; i < n; ++i)
      if (IsCandidate(scan, i, min_size)) take(i);
  }
  // Keep only runs of two or more of one size.
  size_t kept = 0;
  for (size_t i = 0; i < out.size();) {
    size_t j = i;
    while (j < out.size() && out[j].Size == out[i].Size) ++j;
    if (j - i >= 2)
      for (size_t k = i; k < j; ++k) out[kept++] = out[k];
    i = j;
  }
  out.resize(kept);
  uint32_t group = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0 && out[i].Size != out[i - 1].Size) ++group;
    out[i].Group = group;
  }
  return out;
}

// The order to read candidates in: the groups holding most bytes first.
std::vector<uint32_t> ReadingOrder(const std::vector<TCandidate>& c, const std::vector<uint32_t>& which) {
  std::vector<int64_t> group_bytes;
  for (uint32_t i : which) {
    if (c[i].Group >= group_bytes.size()) group_bytes.resize(c[i].Group + 1);
    group_bytes[c[i].Group] += c[i].Size;
  }
  std::vector<uint32_t> order = which;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return group_bytes[c[a].Group] > group_bytes[c[b].Group];
  });
  return order;
}

// Splits the candidates of each group into runs of equal `key`, keeping only
// runs of two files or more; renumbers groups. The keys are sorted side by
// side, not through the candidates: a sort that reaches into them for every
// comparison waits on memory.
template <class Key>
std::vector<uint32_t> Regroup(std::vector<TCandidate>& c, const std::vector<uint32_t>& members, const Key& key) {
  using TKey = std::decay_t<decltype(key(c[0]))>;
  struct TKeyed {
    uint32_t Group;
    TKey Value;
    uint32_t Member;
    bool SameRun(const TKeyed& o) const { return Group == o.Group && Value == o.Value; }
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(members.size());
  for (uint32_t m : members) keyed.push_back({c[m].Group, key(c[m]), m});
  std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
    if (a.Group != b.Group) return a.Group < b.Group;
    if (!(a.Value == b.Value)) return a.Value < b.Value;
    return a.Member < b.Member;
  });
  std::vector<uint32_t> kept;
  uint32_t group = 0;
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i;
    while (j < keyed.size() && keyed[j].SameRun(keyed[i])) ++j;
    if (j - i >= 2) {
      for (size_t k = i; k < j; ++k) {
        c[keyed[k].Member].Group = group;
        kept.push_back(keyed[k].Member);
      }
      ++group;
    }
    i = j;
  }
  return kept;
}

// Why files were left out, by candidate: kept apart, as few are.
class TCauses {
 public:
  void LeaveOut(TCandidate& c, uint32_t slot, std::string cause) {
    c.Unread = true;
    std::lock_guard<std::mutex> lock(FLock);
    FCauses.emplace_back(slot, std::move(cause));
  }
  // Each candidate left out once, with its cause.
  const std::vector<std::pair<uint32_t, std::string>>& All() const { return FCauses; }

 private:
  std::mutex FLock;
  std::vector<std::pair<uint32_t, std::string>> FCauses;
};

// What the searches have read of what they have to read, for the live
// progress (/p): reading a large share's copies takes hours.
class TReadProgress {
 public:
  // More to read: the totals grow as each pass finds what it needs.
  void Add(int64_t files, int64_t bytes) {
    if (files == 0) return;
    FFilesTotal += files;
    FBytesTotal += bytes;
    Report();
  }
  void Done(int64_t bytes) {
    ++FFiles;
    FBytes += bytes;
    Report();
  }

 private:
  void Report() { ReportHashProgress(FFiles, FFilesTotal, FBytes, FBytesTotal); }
  std::atomic<int64_t> FFiles{0}, FFilesTotal{0}, FBytes{0}, FBytesTotal{0};
};

// One search, with the cache the run's searches share: what it reads it
// keeps there. The last search of a run frees the cache's entries of files
// of at least `forget_from` bytes once it looked its files up (-1: none).
TDuplicateFigures Search(const TScanDetails& scan, const TDuplicateOptions& options, THashCache& cache,
                         int64_t forget_from, TReadProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  auto step = started;
  // Seconds since the step before.
  auto lap = [&step] {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - step).count();
    step = now;
    return seconds;
  };
  TDuplicateFigures fig;
  fig.Options = options;
  fig.WastedByRoot.assign(std::max<size_t>(scan.RootFolders.size(), 1), 0);
  std::vector<TCandidate> c = SizeGroups(scan, std::max<int64_t>(options.MinSize, 1));
  fig.Candidates = static_cast<int64_t>(c.size());
  TCauses causes;

  const bool use_cache = cache.LoadedCount() > 0;

  // The stamps the walk kept: on a nightly run most files are found in the
  // cache by them, with no call to the system at all.
  std::atomic<int64_t> hits{0};
  std::vector<uint32_t> by_folder;  // the files the walk kept no stamp of
  for (uint32_t i = 0; i < c.size(); ++i) {
    TCandidate& x = c[i];
    const TFileObject& e = scan.Files[x.Entry];
    if (!scan.FileStamps.Find(e.NameOffset, x.Stamp.Inode, x.Stamp.ChangedNs)) {
      by_folder.push_back(i);
      continue;
    }
    x.Stamp.Device = scan.Device(x.Entry);
    x.Stamp.Size = x.Size;
    x.Stamped = true;
    if (!use_cache) continue;
    if (const TCachedHashes* cached = cache.Find(x.Stamp)) {
      x.Hashes = *cached;
      x.Read = true;
      hits.fetch_add(1);
    }
  }

  fig.WalkStamps = static_cast<int64_t>(c.size() - by_folder.size());
  // The others the cache knows, found folder by folder (a path is resolved
  // once per folder, not once per file).
  if (use_cache && !by_folder.empty()) {
    fig.StampsByName = static_cast<int64_t>(by_folder.size());
    std::sort(by_folder.begin(), by_folder.end(), [&](uint32_t a, uint32_t b) {
      const int32_t x = scan.Files[c[a].Entry].FilePathIndex, y = scan.Files[c[b].Entry].FilePathIndex;
      return x != y ? x < y : a < b;
    });
    std::vector<std::pair<size_t, size_t>> folders;  // ranges of by_folder
    for (size_t i = 0; i < by_folder.size();) {
      size_t j = i;
      const int32_t folder = scan.Files[c[by_folder[i]].Entry].FilePathIndex;
      while (j < by_folder.size() && scan.Files[c[by_folder[j]].Entry].FilePathIndex == folder) ++j;
      folders.emplace_back(i, j);
      i = j;
    }
    ReadInParallel(folders.size(), options.Threads, [&](size_t f, TReadBuffer&) {
      const TFileObject& first = scan.Files[c[by_folder[folders[f].first]].Entry];
      platform::FolderStamps stamps;
      std::string cause;
      if (static_cast<size_t>(first.FilePathIndex) >= scan.Folders.size() ||
          !stamps.Open(scan.Folders[static_cast<size_t>(first.FilePathIndex)], cause))
        return;  // each file then tries on its own, and says why it fails
      for (size_t k = folders[f].first; k < folders[f].second; ++k) {
        TCandidate& x = c[by_folder[k]];
        platform::FileStamp stamp;
        if (!stamps.Stamp(std::string(scan.NameOf(scan.Files[x.Entry])), stamp, cause) || stamp.Size != x.Size)
          continue;
        if (const TCachedHashes* cached = cache.Find(stamp)) {
          x.Stamp = stamp;
          x.Hashes = *cached;
          x.Read = true;
          hits.fetch_add(1);
        }
      }
    });
  }

  // Edges of every other candidate.
  {
    std::vector<uint32_t> rest;
    for (uint32_t i = 0; i < c.size(); ++i)
      if (!c[i].Read) rest.push_back(i);
    const std::vector<uint32_t> order = ReadingOrder(c, rest);
    const TCacheLookup lookup = [&](const platform::FileStamp& s) { return cache.Find(s); };
    std::atomic<int64_t> bytes{0}, reads{0};
    const auto edge_bytes = [](int64_t size) { return EdgesAreWhole(size) ? size : 2 * kEdgeBytes; };
    int64_t to_read = 0;
    for (uint32_t i : order) to_read += edge_bytes(c[i].Size);
    progress.Add(static_cast<int64_t>(order.size()), to_read);
    ReadInParallel(order.size(), options.Threads, [&](size_t k, TReadBuffer& buffer) {
      TCandidate& x = c[order[k]];
      struct TDone {
        TReadProgress& Progress;
        int64_t Bytes;
        ~TDone() { Progress.Done(Bytes); }
      } done{progress, edge_bytes(x.Size)};
      // A file the walk stamped was looked up already.
      THashRead r = EdgeHashOf(scan.FullPath(scan.Files[x.Entry]), x.Size,
                               use_cache && !x.Stamped ? lookup : TCacheLookup(), buffer);
      if (!r.Ok) return causes.LeaveOut(x, order[k], r.Cause);
      x.Stamp = r.Stamp;
      x.Read = true;
      if (r.Cached) {
        x.Hashes = *r.Cached;
        hits.fetch_add(1);
      } else {
        x.Hashes.Edge = r.Hash;
        if (EdgesAreWhole(x.Size)) {
          x.Hashes.Full = r.Hash;
          x.Hashes.FullKnown = true;
        }
        reads.fetch_add(1);
        bytes.fetch_add(r.BytesRead);
      }
    });
    fig.BytesRead += bytes;
    fig.EdgeReads = reads;
    fig.CacheHits = hits;
    fig.EdgeSeconds = lap();
  }
  if (forget_from >= 0) cache.ForgetLoadedFrom(forget_from);

  // Names of one file: the first name stands for the file, the others
  // follow it. Then the files of each size group by their edges.
  std::vector<uint32_t> files;
  {
    struct TFileKey {
      uint32_t Group;
      uint64_t Device, Inode;
      uint32_t Candidate;
      auto operator<=>(const TFileKey&) const = default;
    };
    std::vector<TFileKey> keys;
    for (uint32_t i = 0; i < c.size(); ++i)
      if (c[i].Read) keys.push_back({c[i].Group, c[i].Stamp.Device, c[i].Stamp.Inode, i});
    std::sort(keys.begin(), keys.end());
    files.reserve(keys.size());
    for (const TFileKey& k : keys) files.push_back(k.Candidate);
  }
  {
    std::vector<uint32_t> firsts;
    for (size_t k = 0; k < files.size(); ++k) {
      const uint32_t i = files[k];
      if (k > 0) {
        const uint32_t p = files[k - 1];
        const uint32_t first = c[p].LinkOf >= 0 ? static_cast<uint32_t>(c[p].LinkOf) : p;
        if (c[p].Group == c[i].Group && c[p].Stamp.Device == c[i].Stamp.Device &&
            c[p].Stamp.Inode == c[i].Stamp.Inode) {
          c[i].LinkOf = static_cast<int32_t>(first);
          continue;
        }
      }
      firsts.push_back(i);
    }
    files = Regroup(c, std::move(firsts), [](const TCandidate& x) { return x.Hashes.Edge; });
  }

  // Whole files where the edges agree and the cache knew no full hash.
  {
    std::vector<uint32_t> need;
    for (uint32_t i : files)
      if (!c[i].Hashes.FullKnown) need.push_back(i);
    const std::vector<uint32_t> order = ReadingOrder(c, need);
    std::atomic<int64_t> bytes{0}, reads{0};
    int64_t to_read = 0;
    for (uint32_t i : order) to_read += c[i].Size;
    progress.Add(static_cast<int64_t>(order.size()), to_read);
    ReadInParallel(order.size(), options.Threads, [&](size_t k, TReadBuffer& buffer) {
      TCandidate& x = c[order[k]];
      struct TDone {
        TReadProgress& Progress;
        int64_t Bytes;
        ~TDone() { Progress.Done(Bytes); }
      } done{progress, x.Size};
      THashRead r = FullHashOf(scan.FullPath(scan.Files[x.Entry]), x.Size, &x.Stamp, buffer);
      bytes.fetch_add(r.BytesRead);
      if (!r.Ok) return causes.LeaveOut(x, order[k], r.Cause);
      reads.fetch_add(1);
      x.Hashes.Full = r.Hash;
      x.Hashes.FullKnown = true;
    });
    fig.BytesRead += bytes;
    fig.FullReads = reads;
    fig.FullSeconds = lap();
  }
  std::erase_if(files, [&](uint32_t i) { return c[i].Unread; });
  files = Regroup(c, std::move(files), [](const TCandidate& x) { return x.Hashes.Full; });

  // Byte by byte, where asked: a group whose files differ splits by content.
  if (options.Verify && !files.empty()) {
    std::vector<std::pair<size_t, size_t>> ranges;  // of `files`, one per group
    for (size_t i = 0; i < files.size();) {
      size_t j = i;
      while (j < files.size() && c[files[j]].Group == c[files[i]].Group) ++j;
      ranges.emplace_back(i, j);
      i = j;
    }
    std::vector<uint32_t> content_class(c.size(), 0);
    std::atomic<int64_t> bytes{0}, compared{0};
    int64_t to_read = 0;
    for (uint32_t i : files) to_read += c[i].Size;
    progress.Add(static_cast<int64_t>(files.size()), to_read);
    ReadInParallel(ranges.size(), options.Threads, [&](size_t g, TReadBuffer& buffer) {
      std::vector<uint32_t> firsts;  // the first file of each content
      for (size_t k = ranges[g].first; k < ranges[g].second; ++k) {
        TCandidate& x = c[files[k]];
        const std::string path = scan.FullPath(scan.Files[x.Entry]);
        size_t found = firsts.size();
        std::string cause;
        int64_t read = 0;
        for (size_t f = 0; f < firsts.size() && found == firsts.size() && cause.empty(); ++f)
          if (SameContent(scan.FullPath(scan.Files[c[firsts[f]].Entry]), path, x.Size, buffer, cause, read))
            found = f;
        bytes.fetch_add(read);
        if (!firsts.empty()) compared.fetch_add(1);
        progress.Done(x.Size);
        if (!cause.empty()) {
          progress.Done(x.Size);
          causes.LeaveOut(x, files[k], cause);
          continue;
        }
        if (found == firsts.size()) firsts.push_back(files[k]);
        content_class[files[k]] = static_cast<uint32_t>(found);
      }
    });
    std::erase_if(files, [&](uint32_t i) { return c[i].Unread; });
    files = Regroup(c, std::move(files), [&](const TCandidate& x) { return content_class[&x - c.data()]; });
    fig.BytesRead += bytes;
    fig.VerifyReads = compared;
    fig.VerifySeconds = lap();
  }

  // The cache keeps every file read or found this run.
  for (const TCandidate& x : c)
    if (x.Read && !x.Unread && x.LinkOf < 0) cache.Keep(x.Stamp, x.Hashes);

  // The groups: each file's names by path, files by their first name; the
  // first file is the copy kept.
  // Further names of a file, by the candidate that stands for it.
  std::vector<std::pair<uint32_t, uint32_t>> links;
  for (uint32_t i = 0; i < c.size(); ++i)
    if (c[i].LinkOf >= 0 && !c[i].Unread) links.emplace_back(static_cast<uint32_t>(c[i].LinkOf), i);
  std::sort(links.begin(), links.end());
  for (size_t i = 0; i < files.size();) {
    size_t j = i;
    while (j < files.size() && c[files[j]].Group == c[files[i]].Group) ++j;
    struct TFileNames {
      std::vector<std::pair<std::string, size_t>> Names;  // path, entry
    };
    std::vector<TFileNames> group_files;
    for (size_t k = i; k < j; ++k) {
      TFileNames f;
      f.Names.emplace_back(scan.FullPath(scan.Files[c[files[k]].Entry]), c[files[k]].Entry);
      for (auto l = std::lower_bound(links.begin(), links.end(), std::pair{files[k], 0u});
           l != links.end() && l->first == files[k]; ++l)
        f.Names.emplace_back(scan.FullPath(scan.Files[c[l->second].Entry]), c[l->second].Entry);
      std::sort(f.Names.begin(), f.Names.end());
      group_files.push_back(std::move(f));
    }
    std::sort(group_files.begin(), group_files.end(),
              [](const TFileNames& a, const TFileNames& b) { return a.Names[0] < b.Names[0]; });
    TDuplicateGroup g;
    g.Size = c[files[i]].Size;
    g.Files = static_cast<uint32_t>(group_files.size());
    for (uint32_t f = 0; f < group_files.size(); ++f) {
      for (const auto& name : group_files[f].Names) g.Names.push_back({name.second, f});
      if (f == 0) continue;
      const TFileObject& e = scan.Files[group_files[f].Names[0].second];
      const int64_t wasted = scan.SizeOnDisk(e);
      g.Wasted += wasted;
      // A copy of several names lies where du counts it.
      size_t counted = group_files[f].Names[0].second;
      if (group_files[f].Names.size() > 1) {
        const TFolderTotals& totals = options.Totals();
        for (const auto& name : group_files[f].Names)
          if (totals.Counts(name.second)) {
            counted = name.second;
            break;
          }
      }
      const auto root = static_cast<size_t>(scan.RootFolderOf(scan.Files[counted]));
      fig.WastedByRoot[root < fig.WastedByRoot.size() ? root : 0] += wasted;
      fig.WastedByCategory[e.FileCategory < kCategoryCount ? e.FileCategory : 0] += wasted;
    }
    fig.WastedBytes += g.Wasted;
    fig.Copies += g.Files - 1;
    fig.Groups.push_back(std::move(g));
    i = j;
  }
  std::sort(fig.Groups.begin(), fig.Groups.end(), [&](const TDuplicateGroup& a, const TDuplicateGroup& b) {
    if (a.Wasted != b.Wasted) return a.Wasted > b.Wasted;
    if (a.Size != b.Size) return a.Size > b.Size;
    return scan.FullPath(scan.Files[a.Names[0].Entry]) < scan.FullPath(scan.Files[b.Names[0].Entry]);
  });

  for (const auto& [slot, cause] : causes.All()) fig.Unread.push_back({scan.FullPath(scan.Files[c[slot].Entry]), cause});
  std::sort(fig.Unread.begin(), fig.Unread.end(),
            [](const TUnreadCopy& a, const TUnreadCopy& b) { return a.Path < b.Path; });
  fig.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return fig;
}

// The cache's entries of files smaller than any search of the run looked
// at, kept while such a file is still there: a run with a larger smallest
// size does not make the next one with a smaller size read them all again.
// Those files have no stamp, so a file of the scan stands for an entry of
// its device and size whose stamp is not older than its modification second
// (a stamp is the later of the modification and change times), each for one
// entry at most: the cache never holds more of them than there are files.
void KeepSmallerFiles(const TScanDetails& scan, int64_t below, THashCache& cache) {
  struct TKey {
    uint64_t Device;
    int64_t Size, Second;
    uint32_t Entry;
    bool SameFile(const TKey& o) const { return Device == o.Device && Size == o.Size; }
    bool operator<(const TKey& o) const {
      if (Device != o.Device) return Device < o.Device;
      if (Size != o.Size) return Size < o.Size;
      if (Second != o.Second) return Second < o.Second;
      return Entry < o.Entry;
    }
  };
  const auto& loaded = cache.Loaded();
  std::vector<TKey> keys;
  // Entries a search of the run read are never smaller than `below`.
  for (uint32_t i = 0; i < loaded.size(); ++i) {
    const platform::FileStamp& s = loaded[i].first;
    if (s.Size >= below) continue;
    // The stamp's second, rounded down as the system rounds the scan's.
    const int64_t ns = s.ChangedNs, second = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
    keys.push_back({s.Device, s.Size, second, i});
  }
  if (keys.empty()) return;
  std::sort(keys.begin(), keys.end());
  std::vector<TKey> files;
  for (size_t i = 0; i < scan.Files.size(); ++i) {
    if (scan.Files[i].FileSize >= below || !IsCandidate(scan, i, 1)) continue;
    files.push_back({scan.Device(i), scan.Files[i].FileSize, scan.ModifiedUnix(i), 0});
  }
  std::sort(files.begin(), files.end());
  // Both in order: each file takes the first entry of its device and size
  // not taken and not older than it, in one pass.
  size_t k = 0;
  for (const TKey& file : files) {
    while (k < keys.size() && keys[k] < file) ++k;
    if (k < keys.size() && keys[k].SameFile(file)) {
      cache.Keep(loaded[keys[k].Entry].first, loaded[keys[k].Entry].second);
      ++k;
    }
  }
}

}  // namespace

std::vector<TDuplicateFigures> FindDuplicates(const TScanDetails& scan, const std::vector<TDuplicateOptions>& asked) {
  std::vector<TDuplicateFigures> found;
  if (asked.empty()) return found;
  const TDuplicateOptions& first = asked.front();
  const auto started = std::chrono::steady_clock::now();
  THashCache cache;
  std::string problem;
  if (!first.CacheFile.empty())
    problem = first.CacheReading ? first.CacheReading->Take(first.CacheFile, scan.ScanPath, cache)
                                 : cache.Load(first.CacheFile, scan.ScanPath);
  const double load_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int64_t reads = 0, smallest = INT64_MAX;
  for (const TDuplicateOptions& options : asked) smallest = std::min(smallest, std::max<int64_t>(options.MinSize, 1));
  TReadProgress progress;
  std::optional<TFolderTotals> own_totals;
  const std::function<const TFolderTotals&()> totals =
      first.Totals ? first.Totals : [&]() -> const TFolderTotals& {
    if (!own_totals) own_totals.emplace(scan);
    return *own_totals;
  };
  for (TDuplicateOptions options : asked) {
    options.Threads = first.Threads;
    options.CacheFile = first.CacheFile;
    options.Totals = totals;
    found.push_back(Search(scan, options, cache, found.size() + 1 == asked.size() ? smallest : -1, progress));
    reads += found.back().EdgeReads + found.back().FullReads;
    // The next search finds what this one read.
    if (found.size() < asked.size()) cache.Remember();
  }
  // The totals built here go with this call.
  for (TDuplicateFigures& fig : found) fig.Options.Totals = nullptr;
  found.front().CacheSeconds += load_seconds;
  ReportStepEnded();

  // One write for the run. When nothing was read and every entry of the
  // file was found again, the file holds just that already and stays.
  if (!first.CacheFile.empty()) {
    const auto saving = std::chrono::steady_clock::now();
    KeepSmallerFiles(scan, smallest, cache);
    if (reads > 0 || !problem.empty() || cache.KeptCount() != cache.FileCount()) {
      try {
        cache.Save(first.CacheFile, scan.ScanPath);
        LogInfo("Duplicates: hash cache of " + std::to_string(cache.KeptCount()) + " files written");
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    found.back().CacheSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - saving).count();
  }
  for (TDuplicateFigures& fig : found) fig.CacheProblem = problem;
  return found;
}

TDuplicateFigures FindDuplicates(const TScanDetails& scan, const TDuplicateOptions& options) {
  return std::move(FindDuplicates(scan, std::vector<TDuplicateOptions>{options}).front());
}
