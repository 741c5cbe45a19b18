#pragma once
// The file number and the time of the content stamp (the later of the
// modification and change times, to the nanosecond) of the files a duplicate
// search may compare, as the walk found them. The search's hash
// cache is keyed by them (with the size and the device, which the scan keeps
// anyway): with them at hand a nightly run finds an unchanged file in its
// cache without asking the system about it again.
//
// Kept only when a run asks (Wanted), for regular files whose listing gave
// both: 24 bytes a file. Found by the entry's name offset, which is unique to
// it and stays with it when the analysis sorts the entries.
#include <cstddef>
#include <cstdint>
#include <vector>

class TFileStamps {
 public:
  // Keep stamps of regular files of at least this many bytes; -1: none.
  int64_t WantedFrom = -1;
  bool Wanted(int64_t size) const { return WantedFrom >= 0 && size >= WantedFrom; }

  void Keep(uint64_t name_offset, uint64_t inode, int64_t changed_ns);
  // False when the walk kept none for the entry.
  bool Find(uint64_t name_offset, uint64_t& inode, int64_t& changed_ns) const;
  size_t Count() const { return FStamps.size(); }
  void Clear() { decltype(FStamps)().swap(FStamps); }

 private:
  struct TStamp {
    uint64_t NameOffset;
    uint64_t Inode;
    int64_t ChangedNs;
  };
  std::vector<TStamp> FStamps;  // ascending name offsets
};
