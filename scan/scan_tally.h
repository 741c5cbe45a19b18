#pragma once
// One pass over the entries of a scan, wherever they come from (the scan in
// memory or the rows of a history table), totalling the files and bytes per
// top-level folder, owner, category and extension, so two scans can be
// compared. Names are kept as valid UTF-8, as the history tables hold them.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scan/folder_texts.h"
#include "scan/scan_details.h"

// One entry as both sources give it.
struct TTallyEntry {
  std::string_view FolderPath;  // ends in the path delimiter
  std::string_view Name;
  int64_t Size = 0;
  int32_t Category = 0;
  bool Directory = false;
  std::string_view Owner;
  // A further name of a file counted already under the run's hard-link
  // rule: a file of its own, whose bytes count once, under the other name.
  bool OtherName = false;
  // For a name of a file with several names, where known: the file's
  // device and number (0 and 0 otherwise).
  uint64_t LinkDevice = 0, LinkInode = 0;
};

struct TStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using TGroupTotals = std::unordered_map<std::string, TStatPair, TStringHash, std::equal_to<>>;

class TScanTally {
 public:
  // Entries lie below `scan_path`; their top-level folder is the path
  // component that follows it.
  explicit TScanTally(std::string_view scan_path);

  void Add(const TTallyEntry& entry);

  // Files below each top-level folder at any depth; the files directly in the
  // scanned folder count under the path delimiter alone.
  TGroupTotals TopFolders;
  // The folders directly in the scanned folder.
  std::set<std::string> TopFolderNames;
  TGroupTotals Owners;
  TGroupTotals Extensions;  // without the dot, lower case; "" for none
  std::array<TStatPair, kCategoryCount> Categories{};
  TStatPair Total;

 private:
  TStatPair& TopFolderOf(std::string_view folder_path);

  size_t FRootDepth = 0;  // path delimiters in the scanned folder's path
  // Entries come folder by folder and mostly of few owners: the last group
  // of each is kept, so most rows cost no lookup. Elements of an unordered
  // map keep their address.
  std::string FLastFolder;
  TStatPair* FLastTop = nullptr;
  std::string FLastOwner;
  TStatPair* FLastOwnerTotals = nullptr;
};

// The tally of the scan in memory.
TScanTally TallyOfScan(const TScanDetails& scan);

// Files of the current scan found again among the entries of an earlier
// one, by path: which are new and which grew, without holding the earlier
// scan's paths.
class TFileMatcher {
 public:
  // `ignore_case`: paths that differ only in the case of ASCII letters are
  // one file, as on a file system that ignores case (a scan of z:\TMP\TREE
  // after one of Z:\tmp\tree).
  explicit TFileMatcher(const TScanDetails& scan, bool ignore_case = false);
  // An earlier file; a folder entry is ignored. Returns the entry of the
  // current scan it is, or -1.
  int64_t Match(const TTallyEntry& earlier);

  // A name given to a file that was there before (a new hard link), or
  // taken from one that is still there: no bytes come or go with it.
  enum class TNameChange : uint8_t { None, Added, Removed };
  struct TGrown {
    std::string Path;  // valid UTF-8
    int64_t Before = -1;  // -1: the file is new
    int64_t After = 0;
    TNameChange Name = TNameChange::None;  // Before and After are then the file's size
  };
  // The files that are new or grew, the largest growth first (a new file grew
  // by its size), at most `limit`.
  std::vector<TGrown> MostGrown(size_t limit) const;
  // The earlier size of entry `i` of the scan; -1 when it is new or no file.
  int64_t Before(size_t i) const { return FBefore[i] < 0 ? -1 : FBefore[i]; }
  // The files that shrank or are gone (After -1), the largest loss first (a
  // gone file lost its size), at most `limit` (at most kGoneKept gone ones).
  std::vector<TGrown> MostShrunk(size_t limit) const;
  // How many files grew or are new, and how many shrank or are gone.
  size_t GrownCount() const;
  size_t ShrunkCount() const;
  static constexpr size_t kGoneKept = 100;

 private:
  // An open-addressing table of hashes, twelve bytes a slot: a lookup costs
  // one cache miss, not one for the key and one for the value.
  struct TSlot {
    uint32_t KeyLow = 0, KeyHigh = 0;  // key 0: empty slot
    uint32_t Value = 0;
    uint64_t Key() const { return uint64_t{KeyHigh} << 32 | KeyLow; }
  };
  using TTable = std::vector<TSlot>;
  static TTable SizedTable(size_t keys);
  static void Insert(TTable& table, uint64_t hash, uint32_t value);  // the first value of a key stays
  static int64_t Find(const TTable& table, uint64_t hash);           // the value, or -1

  uint64_t Hash(std::string_view text) const;
  // Whether the current scan's name `own` is the earlier scan's `earlier`,
  // as the history holds names (valid UTF-8) and as case is compared.
  bool SameText(std::string_view own, std::string_view earlier) const;
  // The same for a text known to be valid UTF-8.
  bool SameValidText(std::string_view own, std::string_view earlier) const;
  // The current folder of the earlier folder path; -1 when there is none.
  int64_t FolderOf(std::string_view path);
  // The current file of the earlier name in `folder`, by the folder's own
  // table (made on the first need): its entry, or -1.
  int64_t FindInFolder(size_t folder, std::string_view name);

  const TScanDetails& FScan;
  bool FIgnoreCase;
  // Both scans list the same tree in the same order, so the earlier rows
  // are matched by trying first the file after the one matched last; only
  // when it is not the one is the folder's own table consulted. Matching a
  // tree that changed little costs no hashing and no random access.
  size_t FNext = 0;
  TTable FFolderOfPath;                // folder path hash -> folder index
  TFolderTexts FFolderPaths;           // per folder: its path made valid UTF-8
  std::vector<uint32_t> FFolderStart;  // per folder, where its files start in FFolderFiles
  std::vector<uint32_t> FFolderFiles;  // the file entries, grouped by folder, in scan order
  std::unordered_map<uint32_t, TTable> FNameTables;  // by folder: name hash -> entry
  std::string FLastFolder;  // the earlier folder looked up last, and its current folder
  int64_t FLastFolderIndex = -1;
  // Per entry: the earlier size; -1 when not found, -2 for an entry that is
  // no file (folders).
  std::vector<int64_t> FBefore;
  // The largest gone files, a min-heap by size, and how many are gone.
  mutable std::vector<std::pair<int64_t, std::string>> FGone;
  mutable size_t FGoneCount = 0;
  // Names of files with several names: the current scan's files by device
  // and number (made on the first need), the earlier scan's files met, and
  // the gone names whose file is still here (path and size).
  struct TFileKeyHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
      return std::hash<uint64_t>{}(k.second * 0x9E3779B97F4A7C15ull ^ k.first);
    }
  };
  using TFileKey = std::pair<uint64_t, uint64_t>;
  std::unordered_set<TFileKey, TFileKeyHash> FLinkedBefore;  // earlier files of several names
  std::unordered_set<TFileKey, TFileKeyHash> FLinkedMatched;  // those with a name still here
  struct TGoneName {
    int64_t Size;
    std::string Path;
    TFileKey Key;
    bool Counted;
  };
  std::vector<TGoneName> FGoneLinked;  // gone names of earlier files of several names
  // Worked out once, after the last Match: the gone names of files still
  // here (or of a gone file, past the name that counted), and the current
  // files of several names that had a name before.
  mutable bool FSettled = false;
  mutable std::vector<std::pair<int64_t, std::string>> FNamesGone;
  mutable std::unordered_set<TFileKey, TFileKeyHash> FLinkedThere;
  mutable bool FLinkedThereMade = false;
  void Settle() const;
  // Whether new entry `i` is a further name of a file that was there.
  bool NameAdded(size_t i) const;
  void AddGone(int64_t size, std::string path) const;
};
