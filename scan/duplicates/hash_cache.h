#pragma once
// The content hashes of the files compared in the last run of a folder, so
// the next run reads only files that changed. An entry is found by the
// file's stamp (device, file number, size, and the later of its modification
// and change times to the nanosecond where the file system keeps them): a
// file written since, even with its old size and modification time set back,
// has another stamp and is read again. A file whose stamp lies within two
// seconds before the start of the run that wrote the cache, or after it,
// may have changed after it was read within one step of the file system's
// clock: it is not taken from the cache (as git treats "racily clean"
// index entries).
//
// One file per scanned folder, replaced whole when saved (an interrupted
// run leaves the old one, and its temporary file goes with the next save),
// holding the entries of files this run compared and of files still there
// that it did not (smaller than it looked at): the files no longer seen go.
// A file that cannot be read as a cache (a link, a pipe, a device, over 1 GiB,
// damaged) is ignored, with the reason, and a new one replaces the name. A
// cache of the form before change times is read as empty.
//
// Several searches of one run share one cache: each finds what the ones
// before it read (Remember), and the run writes it once.
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "platform/content_reader.h"
#include "scan/duplicates/content_hash.h"

class THashCache {
 public:
  // Reads the cache of `folder` from `file`; a missing file is an empty
  // cache. Returns why the file was ignored; empty when it was read or absent.
  std::string Load(const std::string& file, const std::string& folder);
  const TCachedHashes* Find(const platform::FileStamp& stamp) const;
  // Keeps the hashes of a file for the next run: each file once per
  // search (a file kept again by a search after Remember counts once).
  void Keep(const platform::FileStamp& stamp, const TCachedHashes& hashes);
  void Reserve(size_t files) { FKept.reserve(FKept.size() + files); }
  // Makes what was kept so far found too, for the next search of the run.
  void Remember();
  // Writes what was kept in place of the old file; EInOutError on failure.
  void Save(const std::string& file, const std::string& folder);
  // Entries found: those read from the file, then those remembered.
  const std::vector<std::pair<platform::FileStamp, TCachedHashes>>& Loaded() const { return FLoaded; }
  size_t LoadedCount() const { return FLoaded.size(); }
  // Entries the file held.
  size_t FileCount() const { return FFileCount; }
  // Entries kept, each file once.
  size_t KeptCount();
  // Frees what was read, once every file was looked up.
  void ForgetLoaded() {
    decltype(FLoaded)().swap(FLoaded);
    decltype(FSlots)().swap(FSlots);
  }
  // Frees the entries of files of `size` bytes or more, once every such file
  // was looked up; those of smaller files stay in Loaded, found no more.
  void ForgetLoadedFrom(int64_t size);

 private:
  void Index();
  void Unique();

  // What was read, and a table of open addressing over it: a file is found
  // in one or two probes, and a cache of a million files is read without a
  // million allocations.
  std::vector<std::pair<platform::FileStamp, TCachedHashes>> FLoaded;
  std::vector<uint32_t> FSlots;  // 1 + index into FLoaded; 0 free
  size_t FFileCount = 0;
  std::vector<std::pair<platform::FileStamp, TCachedHashes>> FKept;
  size_t FUnique = 0;  // FKept[0, FUnique) is sorted and each file once
  int64_t FStartedNs = 0;  // when Load began: the time of the file Save writes
  bool FRemembered = false;  // a search after Remember may keep a file again
};

// A hash cache read on a thread of its own, started before the walk: a
// nightly run then has it by the time the walk ends.
class THashCacheReading {
 public:
  THashCacheReading(std::string file, std::string folder);
  // The cache of `folder` from `file`: the one read ahead when it was
  // started for them (waiting for it to be read), else read now. Returns
  // why the file was ignored, as THashCache::Load.
  std::string Take(const std::string& file, const std::string& folder, THashCache& cache);

 private:
  struct TRead {
    THashCache Cache;
    std::string Problem;
  };
  std::string FFile, FFolder;
  std::future<TRead> FRead;  // invalid once taken, or when no thread could start
};
