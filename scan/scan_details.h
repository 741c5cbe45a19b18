#pragma once
// The records of one scan: every directory entry, the folders visited, the
// owners, the top-level folders and the statistics arrays. The scan engine
// appends entries, the analysis fills the totals, and every writer only reads.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "scan/file_stamps.h"
#include "scan/folder_list.h"
#include "scan/name_store.h"
#include "util/date_time.h"

// Category numbers: 0 temporary-file patterns, 1..8 the shipped lists,
// 9 "other" (extensions found in no list), 10..19 the user categories.
constexpr int kCategoryCount = 20;
constexpr int kCategoryTemp = 0;
constexpr int kCategoryOther = 9;
constexpr int kMagnitudeBands = 13;
constexpr int kAttributeSlots = 8;  // slots 1..8

// Windows-style attribute bits, as the platform layer maps them.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrSymlink = 0x400;

// How the walk treated a folder entry: entered, or why not. Links (never
// followed) say Link; other entries Entered. OtherFileSystem: a folder on
// another device than the scanned folder's, under /x. Excluded: left out by
// an exclude pattern (such entries are kept apart, see TScanDetails::Excluded).
enum class TWalkState : uint8_t { Entered, Unreadable, PseudoFileSystem, Loop, Link, OtherFileSystem, Excluded };

// How the bytes of a file with several names (hard links) count in the
// totals and statistics: once, for the first name the walk meets, or once
// per name.
enum class THardLinkRule : uint8_t { Once, Each };

// One statistic: number of files, then their bytes.
struct TStatPair {
  int64_t Count = 0;
  int64_t Bytes = 0;
};

// Which of an entry's three times: created, last accessed, last modified.
enum class TFileTime : uint8_t { Created, Accessed, Modified };

// An entry's time as the reports show it: the local date as yyyymmdd and the
// local time of day as hhmm.
struct TDateAndTime {
  int32_t Date = 0;
  uint16_t Time = 0;
};

// One directory entry (file or folder). Kept compact, 44 bytes without
// holes, packed to two-byte bounds: millions are held. The name lives in the
// scan's name store (read it through TScanDetails::NameOf); what only some
// writers need (inode, link count, mode, group, exact modification time) is
// kept by TScanDetails. The times, the size on disk, the owner and the
// top-level folder are read and set through TScanDetails too, which keeps
// them in fewer bytes (see there).
#pragma pack(push, 2)
struct TFileObject {
  int64_t FileSize = 0;
  uint64_t NameOffset : 39 = 0;  // into the scan's name store
  // Another name of the same file came first in the walk: this name's bytes
  // are left out of the totals (read it through TScanDetails::CountsInTotals).
  uint64_t OtherName : 1 = 0;
  uint64_t NameLength : 15 = 0;
  uint64_t FileCategory : 5 = 0;  // 1..19 after analysis; 0 for folders
  uint64_t Temp : 1 = 0;          // matched a temporary-file pattern
  uint64_t Walk : 3 = 0;          // TWalkState: how the walk treated the entry
  int32_t FilePathIndex = 0;  // into TScanDetails::Folders
  // The attribute bits of the walk (kAttr...); the system's bits past the
  // first sixteen are of no use to any writer.
  uint16_t Attributes = 0;

  bool IsFolder() const { return (Attributes & kAttrDirectory) != 0; }

 private:
  friend class TScanDetails;
  uint32_t Stamps[3] = {};       // by TFileTime; see TScanDetails::DateAndTime
  uint32_t ModifiedSeconds = 0;  // since the epoch; see TScanDetails::ModifiedUnix
  uint32_t DiskBlocks = 0;       // see TScanDetails::SizeOnDisk
  // Mode, owner id, group id and owner (TScanDetails::OwnerOf), kept once
  // for all the entries that share them: 0 for none, else one more than
  // their index in TScanDetails.
  uint16_t StatClass = 0;
};
#pragma pack(pop)
static_assert(sizeof(TFileObject) == 44, "entries are held by the million");

// The entries of a scan: indexed like a vector, stored in blocks, so growing
// never copies the list and an entry never moves (the top lists point at
// entries).
class TEntryList {
 public:
  static constexpr size_t kBlockBits = 14;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;

  template <bool Const>
  class Iterator {
   public:
    using List = std::conditional_t<Const, const TEntryList, TEntryList>;
    using Entry = std::conditional_t<Const, const TFileObject, TFileObject>;
    using iterator_category = std::forward_iterator_tag;
    using value_type = TFileObject;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;
    Iterator() = default;
    Iterator(List* list, size_t at) : list_(list), at_(at) {}
    Entry& operator*() const { return (*list_)[at_]; }
    Entry* operator->() const { return &(*list_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }
    bool operator!=(const Iterator& other) const { return at_ != other.at_; }

   private:
    List* list_ = nullptr;
    size_t at_ = 0;
  };

  TEntryList() = default;
  TEntryList(std::initializer_list<TFileObject> entries) { *this = entries; }
  TEntryList& operator=(std::initializer_list<TFileObject> entries);
  TEntryList(const TEntryList& other) { *this = other; }
  TEntryList& operator=(const TEntryList& other);
  TEntryList(TEntryList&&) = default;
  TEntryList& operator=(TEntryList&&) = default;

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  TFileObject& operator[](size_t i) { return FBlocks[i >> kBlockBits].get()[i & (kBlock - 1)]; }
  const TFileObject& operator[](size_t i) const { return FBlocks[i >> kBlockBits].get()[i & (kBlock - 1)]; }
  TFileObject& back() { return (*this)[FSize - 1]; }
  const TFileObject& back() const { return (*this)[FSize - 1]; }
  // Inline: the walk adds every entry through here.
  TFileObject& emplace_back() {
    if ((FSize >> kBlockBits) == FBlocks.size()) AddBlock();
    const size_t at = FSize++;
    return *new (FBlocks[at >> kBlockBits].get() + (at & (kBlock - 1))) TFileObject();
  }
  void push_back(const TFileObject& entry) { emplace_back() = entry; }
  void reserve(size_t) {}  // blocks need no reserve
  void clear();

  Iterator<false> begin() { return {this, 0}; }
  Iterator<false> end() { return {this, FSize}; }
  Iterator<true> begin() const { return {this, 0}; }
  Iterator<true> end() const { return {this, FSize}; }

 private:
  // A block is raw memory, each entry made in place as it is added: the
  // pages of a block not yet used are never touched, so a partly filled
  // block costs only what it holds.
  struct TFreeBlock {
    void operator()(TFileObject* block) const { ::operator delete(block); }
  };
  std::vector<std::unique_ptr<TFileObject, TFreeBlock>> FBlocks;
  void AddBlock();
  size_t FSize = 0;
};

// What the walk knows of an entry beyond its record.
struct TEntryDetails {
  int64_t ModifiedUnix = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t LinkCount = 1;
  uint32_t Mode = 0;
  uint32_t OwnerId = 0;
  uint32_t GroupId = 0;
  int32_t Owner = 0;  // an index into TScanDetails::Users
  // A folder's own size and size on disk (its listing's), which the folder
  // figures leave at 0 and only the ncdu export shows.
  int64_t OwnSize = 0;
  int64_t OwnSizeOnDisk = 0;
};

// What the walk found of the scanned folder itself. Known false when it
// could not be read.
struct TStartFolderDetails {
  bool Known = false;
  int64_t OwnSize = 0;
  int64_t OwnSizeOnDisk = 0;
  int64_t ModifiedUnix = 0;
  uint64_t Device = 0;
  uint32_t Mode = 0;  // 0 when unknown
  uint32_t OwnerId = 0;
  uint32_t GroupId = 0;
};

// An entry an exclude pattern left out: neither counted nor entered, only
// named (the ncdu export shows it).
struct TExcludedEntry {
  int32_t FolderIndex = 0;  // into TScanDetails::Folders
  std::string Name;
  bool Folder = false;
};

struct TUserData {
  std::string Name;
  std::array<int64_t, 2> Data{};                  // files owned, their bytes
  std::array<int32_t, kCategoryCount> CategoryDataQty{};   // index 1..19 used
  std::array<int64_t, kCategoryCount> CategoryDataSize{};  // index 1..19 used
};

struct TRootFoldersData {
  std::string Name;  // last path component, or "/" for entry 0
  uint32_t Attributes = 0;
  std::array<int64_t, 2> Data{};  // files below it at any depth, their bytes
};

struct TFileExtension {
  std::string Name;  // without the dot; for category 0 a temp-file pattern
  int32_t Category = 0;
  int32_t Quantity = 0;
  int64_t Size = 0;
};

// A folder the walk could not read, and why: wholly (it is in the scan as an
// empty folder) or in part (it was listed, but some of its entries could not
// be read or the listing broke off). Below such a folder the figures are
// short, so every output that shows the figures says so.
struct TUnreadFolder {
  std::string Path;   // ends in the path delimiter, as in Folders
  std::string Cause;  // in the system's own words, e.g. "Permission denied"
  bool Whole = true;  // false: read in part
};

class TScanDetails {
 public:
  int32_t ScanMode = 0;
  std::string ScanPath;  // as given, with the path delimiter appended
  std::string Filename;
  std::string MappedToNetwork;
  bool FromFile = false;
  TDateTime TimeStarted;
  int64_t StartedUnixMs = 0;  // the same moment, milliseconds since 1970 (UTC)
  int32_t TodayAsInteger = 0;
  std::string ScanDateStr;  // yyyy/mm/dd hh:mm:ss
  std::string ScanDateInt;  // yyyymmddhhmmss
  // Moves the scan to another second (yyyymmddhhmmss), both date texts with
  // it: the history keeps one scan per second and folder. `start_moves`:
  // the record of the start in UTC moves with them (false when only the
  // local time collided, as in the hour a clock going back repeats).
  void SetScanDate(const std::string& date_int, bool start_moves = true);
  // How many seconds SetScanDate moved the scan's start in UTC.
  int64_t DateMovedSeconds = 0;
  std::string ScanMD5;
  int32_t FileCount = 0;
  int32_t FolderCount = 0;
  THardLinkRule HardLinks = THardLinkRule::Once;  // the rule the scan counted by
  int64_t TotalSize = 0;
  int64_t TotalSizeOD = 0;
  TEntryList Files;
  // The folders walked, by index (TFileObject::FilePathIndex): the scanned
  // folder first. Read a path as Folders[i] (a copy), or through a
  // TFolderPathBuilder when naming entry after entry.
  TFolderList Folders;
  TEntryList RootFiles;
  std::vector<TRootFoldersData> RootFolders;
  std::vector<TUserData> Users;
  std::vector<std::string> MultipleList;
  std::vector<TExcludedEntry> Excluded;  // in walk order
  // What the walk was told to leave out (/x, the exclude patterns) and the
  // folders it did not enter for /x; the reports state both (LeftOutLines).
  bool OneFileSystem = false;
  std::vector<std::string> ExcludePatterns;
  int64_t OtherFileSystemFolders = 0;
  TStartFolderDetails StartFolder;
  std::array<TStatPair, kMagnitudeBands> Magnitude{};
  std::array<TStatPair, kAttributeSlots + 1> FileAttributes{};  // index 1..8
  std::array<TStatPair, kCategoryCount> ExtensionSpread{};
  // The folders not read (wholly or in part), in the order of the walk. The
  // scan fills it once; the reports, the monitoring output and the fleet
  // catalogue read it (a scan read back from a file has none).
  std::vector<TUnreadFolder> UnreadFolders;
  // "Folders not read": how many folders the figures may be short by.
  int64_t UnreadFolderCount() const { return static_cast<int64_t>(UnreadFolders.size()); }

  // Stamps the start of a scan from the local clock.
  void InitNow();
  // Stamps the end of the scan and its analysis: EndedUnix and Seconds.
  void StampEnd();
  int64_t EndedUnix = 0;  // seconds since the epoch; 0 until the scan ended
  double Seconds = 0;     // from InitNow to StampEnd, by the steady clock
  void ClearUserStatistics();
  // Replaces the owner list by one owner (language text 407) holding the totals.
  void SetUserNotSpecified();

  // The entry's name as the file system gave it. Read names through here:
  // how they are stored is the scan's own business.
  std::string_view NameOf(const TFileObject& entry) const {
    return FNames.At(entry.NameOffset, entry.NameLength);
  }
  // Starts loading the name of the entry a few places after `i` (none past
  // the end): after the analysis's sort, entries and names lie in different
  // orders, and a loop over the entries would wait for every name. Inlined
  // always: GCC takes a call that only prefetches for one without effect
  // and drops it.
#if defined(__GNUC__) || defined(__clang__)
  [[gnu::always_inline]]
#endif
  void PrefetchNameAfter(size_t i) const {
#if defined(__GNUC__) || defined(__clang__)
    constexpr size_t kAhead = 8;
    if (i + kAhead < Files.size()) __builtin_prefetch(NameOf(Files[i + kAhead]).data());
#else
    (void)i;
#endif
  }
  // Gives the entry its name (stored once; copies of the entry share it).
  void SetName(TFileObject& entry, std::string_view name);
  // Full path of an entry: its folder followed by its name (the name alone
  // for a folder index out of range).
  std::string FullPath(const TFileObject& entry) const {
    const auto folder = static_cast<size_t>(entry.FilePathIndex);
    std::string path = folder < Folders.size() ? Folders.Path(folder) : std::string();
    path += NameOf(entry);
    return path;
  }

  // Whether the entry's bytes count in the totals and in every statistic:
  // false for a further name of a file already counted (hard links, under
  // THardLinkRule::Once). Every name still counts as a file and is listed
  // with its own size. Sums of bytes go through here or CountedSize.
  static bool CountsInTotals(const TFileObject& entry) { return !entry.OtherName; }
  static int64_t CountedSize(const TFileObject& entry) { return entry.OtherName ? 0 : entry.FileSize; }
  int64_t CountedSizeOnDisk(const TFileObject& entry) const { return entry.OtherName ? 0 : SizeOnDisk(entry); }

  // --- the fields the record keeps in fewer bytes than it shows ---
  // The bytes the entry takes on disk: kept as 512-byte blocks, another
  // amount apart.
  int64_t SizeOnDisk(const TFileObject& entry) const {
    return entry.DiskBlocks & kElsewhere ? FSizesElsewhere[entry.DiskBlocks & ~kElsewhere]
                                         : int64_t{entry.DiskBlocks} << 9;
  }
  void SetSizeOnDisk(TFileObject& entry, int64_t bytes) {
    if (bytes >= 0 && (bytes & 511) == 0 && (bytes >> 9) < kElsewhere)
      entry.DiskBlocks = static_cast<uint32_t>(bytes >> 9);
    else
      SetSizeOnDiskElsewhere(entry, bytes);
  }
  // The entry's owner: an index into Users, kept in the entry's class (an
  // entry of a class kept apart is found by name: set the name first).
  int32_t OwnerOf(const TFileObject& entry) const { return StatOf(entry).Owner; }
  void SetOwner(TFileObject& entry, int32_t owner) {
    TStatClass stat = StatOf(entry);
    if (stat.Owner == owner) return;
    stat.Owner = owner;
    Classify(entry, stat);
  }
  // The index into RootFolders of the top-level folder the entry lies under
  // (0: directly in the scanned folder). Kept per folder, as the scan sets
  // it for every folder it enters.
  int32_t RootFolderOf(const TFileObject& entry) const {
    const auto folder = static_cast<size_t>(entry.FilePathIndex);
    return folder < FFolderRoot.size() ? FFolderRoot[folder] : 0;
  }
  void SetFolderRoot(size_t folder, int32_t root);
  // Puts RootFolders (past entry 0) in the order of their names, letter
  // case aside, as a listing sorted by name gives them, not in the order
  // the file system returned them; every folder keeps its top-level folder.
  void SortRootFoldersByName();
  // The entry's local date and time of day. Kept as minutes since 1601-01-01
  // 00:00 local time in 32 bits (0: no date, as a new entry has); a date out
  // of that range, or one that is no calendar date, apart.
  TDateAndTime DateAndTime(const TFileObject& entry, TFileTime which) const {
    const uint32_t stamp = entry.Stamps[static_cast<int>(which)];
    if (stamp & kElsewhere) return FStampsElsewhere[stamp & ~kElsewhere];
    if (stamp == 0) return {};
    const uint32_t minutes = stamp - 1;
    const uint32_t of_day = minutes % 1440;
    return {CivilFromDays(int64_t{minutes / 1440} + kStampDay0),
            static_cast<uint16_t>(of_day / 60 * 100 + of_day % 60)};
  }
  int32_t DateCreated(const TFileObject& e) const { return DateAndTime(e, TFileTime::Created).Date; }
  int32_t DateAccessed(const TFileObject& e) const { return DateAndTime(e, TFileTime::Accessed).Date; }
  int32_t DateModified(const TFileObject& e) const { return DateAndTime(e, TFileTime::Modified).Date; }
  uint16_t TimeCreated(const TFileObject& e) const { return DateAndTime(e, TFileTime::Created).Time; }
  uint16_t TimeAccessed(const TFileObject& e) const { return DateAndTime(e, TFileTime::Accessed).Time; }
  uint16_t TimeModified(const TFileObject& e) const { return DateAndTime(e, TFileTime::Modified).Time; }
  // Sets a time from its yyyymmdd date and hhmm time of day, as shown.
  void SetDateAndTime(TFileObject& entry, TFileTime which, int32_t date, uint16_t time = 0);
  // Sets all three times alike.
  void SetDatesAndTimes(TFileObject& entry, int32_t date, uint16_t time = 0);
  // Sets a time from a local calendar time (seconds are dropped), as the
  // scan converts it. Inline for the day met last, the common case.
  void SetDateAndTime(TFileObject& entry, TFileTime which, const TDateTime& t) {
    if (t.Day == FLastDay.Day && t.Month == FLastDay.Month && t.Year == FLastDay.Year && FLastDayStamp != 0 &&
        static_cast<unsigned>(t.Hour) < 24 && static_cast<unsigned>(t.Minute) < 60)
      entry.Stamps[static_cast<int>(which)] = FLastDayStamp + static_cast<uint32_t>(t.Hour * 60 + t.Minute);
    else
      SetDateAndTimeOfNewDay(entry, which, t);
  }
  // Sets every time of day to 00:00, the dates kept.
  void ClearTimesOfDay(TFileObject& entry);
  // Whether an entry's time lies on a given date, without working the date
  // out: the analysis asks this of every file.
  struct TDayTest {
    uint32_t First = 0, End = 0;  // the day's stamps
    int32_t Date = 0;
  };
  TDayTest DayTest(int32_t date) const;
  bool IsOn(const TFileObject& entry, TFileTime which, const TDayTest& day) const {
    const uint32_t stamp = entry.Stamps[static_cast<int>(which)];
    if (stamp - day.First < day.End - day.First) return true;
    if (stamp & kElsewhere) return FStampsElsewhere[stamp & ~kElsewhere].Date == day.Date;
    return stamp == 0 && day.Date == 0;
  }

  // What the walk found beyond the record, for entry i of Files.
  int64_t ModifiedUnix(size_t i) const;  // seconds since the epoch
  uint64_t Device(size_t i) const;
  // The file number: kept for folders and for entries with more than one
  // link (what hard-link detection needs); 0 for the others.
  uint64_t Inode(size_t i) const;
  uint32_t LinkCount(size_t i) const;
  uint32_t Mode(size_t i) const;  // POSIX st_mode bits; 0 when unknown
  uint32_t OwnerId(size_t i) const;
  uint32_t GroupId(size_t i) const;
  TWalkState WalkState(size_t i) const { return static_cast<TWalkState>(Files[i].Walk); }
  // A folder's own size and size on disk; 0 for other entries.
  int64_t FolderOwnSize(size_t i) const;
  int64_t FolderOwnSizeOnDisk(size_t i) const;

  // The stamps of files a duplicate search may compare, when a run asks the
  // walk for them (see scan/file_stamps.h).
  TFileStamps FileStamps;

  // Keeps the details of an entry named already (the scan engine), its
  // owner among them.
  void SetDetails(TFileObject& entry, const TEntryDetails& details);
  // Empties the entries, their names and details, and the folders.
  void ClearEntries();

 private:
  struct TStatClass {
    uint32_t Mode = 0, OwnerId = 0, GroupId = 0;
    int32_t Owner = 0;  // an index into Users
    bool operator==(const TStatClass& o) const {
      return Mode == o.Mode && OwnerId == o.OwnerId && GroupId == o.GroupId && Owner == o.Owner;
    }
  };
  struct TStatClassHash {
    size_t operator()(const TStatClass& c) const {
      return std::hash<uint64_t>{}((uint64_t{c.Mode} << 40) ^ (uint64_t{c.OwnerId} << 20) ^ c.GroupId ^
                                   (uint64_t{static_cast<uint32_t>(c.Owner)} << 24));
    }
  };
  // Kept for every folder and every file of several names: 28 bytes, the
  // folder's own sizes in 32 bits (a larger one is kept apart).
#pragma pack(push, 4)
  struct TLinkDetails {
    uint64_t NameOffset;  // the entry's, unique to it
    uint64_t Inode;
    uint32_t LinkCount;
    uint32_t OwnSize;        // folders only; kOwnSizeElsewhere: see FOwnSizesElsewhere
    uint32_t OwnSizeOnDisk;
  };
#pragma pack(pop)
  static constexpr uint32_t kOwnSizeElsewhere = 0xFFFFFFFF;
  static constexpr uint16_t kStatElsewhere = 0xFFFF;
  // In a stamp or a block count: the rest is an index into the values kept
  // apart.
  static constexpr uint32_t kElsewhere = 0x80000000;
  // 1601-01-01, the first day of the stamps, in days from 1970-01-01.
  static constexpr int64_t kStampDay0 = -134774;
  void SetSizeOnDiskElsewhere(TFileObject& entry, int64_t bytes);
  uint32_t KeptApart(TDateAndTime value);
  void SetDateAndTimeOfNewDay(TFileObject& entry, TFileTime which, const TDateTime& t);
  static constexpr uint32_t kModifiedElsewhere = 0xFFFFFFFF;
  // Inline: writers read the owner of every entry.
  const TStatClass& StatOf(const TFileObject& entry) const {
    static const TStatClass kNone;
    if (static_cast<uint32_t>(entry.StatClass) - 1 < FStatClasses.size()) return FStatClasses[entry.StatClass - 1];
    return entry.StatClass == kStatElsewhere ? StatElsewhere(entry) : kNone;
  }
  const TStatClass& StatElsewhere(const TFileObject& entry) const;
  void Classify(TFileObject& entry, const TStatClass& stat);
  const TLinkDetails* LinkOf(const TFileObject& entry) const;
  uint64_t FolderDevice(size_t folder) const;
  void SetFolderDevice(size_t folder, uint64_t device);

  std::chrono::steady_clock::time_point FStarted;
  TNameStore FNames;
  std::vector<TStatClass> FStatClasses;  // by TFileObject::StatClass less one
  std::unordered_map<TStatClass, uint16_t, TStatClassHash> FStatClassOf;
  uint16_t FLastStatClass = 0;  // the class given last
  std::unordered_map<uint64_t, TStatClass> FStatElsewhere;     // by name offset, past 65,534 classes
  std::unordered_map<uint64_t, int64_t> FModifiedElsewhere;    // by name offset, outside 1970..2106
  std::vector<TDateAndTime> FStampsElsewhere;                  // by stamp
  std::vector<int64_t> FSizesElsewhere;                        // by block count
  // Tables by folder grow in blocks, not by doubling: a vector's last
  // doubling holds the old and the new table at once, at the scan's peak.
  std::deque<int32_t> FFolderRoot;                             // by folder index
  // The last day a time was set on, and its first stamp: the times of a
  // tree's entries mostly fall on a few days.
  TDateTime FLastDay;
  uint32_t FLastDayStamp = 0;
  std::deque<TLinkDetails> FLinks;                             // ascending name offsets
  std::unordered_map<uint64_t, std::pair<int64_t, int64_t>> FOwnSizesElsewhere;  // by name offset
  // A folder's device as an index into FDevices, plus one (0: none yet); a
  // scan crosses few devices. Past 65,534 of them, kDeviceElsewhere.
  static constexpr uint16_t kDeviceElsewhere = 0xFFFF;
  std::deque<uint16_t> FFolderDevice;                          // by folder index
  std::vector<uint64_t> FDevices;
  size_t FLastDevice = 0;  // the index SetFolderDevice found last
  std::unordered_map<size_t, uint64_t> FFolderDeviceElsewhere;  // by folder index
  std::unordered_map<uint64_t, uint64_t> FDeviceElsewhere;     // by name offset
};

// The path key: MD5 of the path (ASCII-upper-cased when `upper_case`), one
// byte per UTF-16 code unit with "?" for every non-ASCII unit, as 32
// upper-case hexadecimal digits.
std::string PathKey(const std::string& path, bool upper_case = true);

// The line report headers give for the rule a scan counted by.
std::string HardLinkRuleText(THardLinkRule rule);
// The same as one word ("once", "each"), for machine-read reports.
std::string HardLinkRuleWord(THardLinkRule rule);

// The scan of the run: owns every record the scan makes.
extern TScanDetails* ScanResult;
