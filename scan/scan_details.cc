/*
 * Implements the storage and bookkeeping of TScanDetails: stamping the scan's start and end,
 * moving its date, resetting owners, the MD5 path key, the block storage of TEntryList, and the
 * compact encodings of an entry's extra fields. An entry's name offset from SetName is the key of
 * most side tables (link details, stat classes and modification times kept apart, devices), so an
 * entry is named before SetDetails, SetOwner or Classify see it. Values too large for an entry's
 * narrow fields go to side tables, marked by a flag bit or an all-ones field, and the readers
 * further down follow the same marks back.
 */
#include "scan/scan_details.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>
#include <stdexcept>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "platform/md5.h"
#include "platform/platform.h"
#include "util/date_time.h"
#include "util/text.h"

void TScanDetails::InitNow() {
  // The steady clock here is what StampEnd measures Seconds against, so wall-clock changes during
  // the scan do not change the duration.
  FStarted = std::chrono::steady_clock::now();
  TimeStarted = platform::Now();
  StartedUnixMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The date as one integer, year times 10000 plus month times 100 plus day, so that dates compare
  // as numbers.
  TodayAsInteger = TimeStarted.Year * 10000 + TimeStarted.Month * 100 + TimeStarted.Day;
  ScanDateStr = TUtility::GetDate(3) + " " + TUtility::GetTime(3);
  ScanDateInt = TUtility::GetDate(2) + TUtility::GetTime(1);
}

void TScanDetails::StampEnd() {
  const auto now = std::chrono::system_clock::now();
  EndedUnix = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Only meaningful after InitNow has set FStarted.
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStarted).count();
}

namespace {
// Seconds since 1970 of a scan date read as UTC: only differences are used.
int64_t ScanDateSeconds(const std::string& d) {
  // Reads a fixed-width run of digits; only called with 14-character strings, so every field lies
  // inside the string.
  auto field = [&](size_t at, size_t n) { return std::stoll(d.substr(at, n)); };
  return DaysFromCivil(field(0, 4), static_cast<int>(field(4, 2)), static_cast<int>(field(6, 2))) *
             86400 +
         field(8, 2) * 3600 + field(10, 2) * 60 + field(12, 2);
}
}  // namespace

void TScanDetails::SetScanDate(const std::string& d, bool start_moves) {
  if (start_moves && ScanDateInt.size() == 14 && d.size() == 14)
    DateMovedSeconds += ScanDateSeconds(d) - ScanDateSeconds(ScanDateInt);
  ScanDateInt = d;
  // Rebuilt from the new date whether or not the start moved.
  ScanDateStr = d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2) + " " + d.substr(8, 2) +
                ":" + d.substr(10, 2) + ":" + d.substr(12, 2);
}

void TScanDetails::ClearUserStatistics() {
  // Owners stay listed; only their figures are zeroed.
  for (TUserData& user : Users) {
    user.Data = {};
    user.CategoryDataQty = {};
    user.CategoryDataSize = {};
  }
}

void TScanDetails::SetUserNotSpecified() {
  Users.clear();
  TUserData user;
  user.Name = LanguageText(lt::kOwnerNotSpecified);
  user.Data[0] = FileCount;
  user.Data[1] = TotalSize;
  Users.push_back(user);
  // Every entry now belongs to that one owner: an index left pointing past
  // it would read as no owner at all.
  for (TFileObject& entry : Files) SetOwner(entry, 0);
  for (TFileObject& entry : RootFiles) SetOwner(entry, 0);
}

std::string PathKey(const std::string& path, bool upper_case) {
  // A character outside the Basic Multilingual Plane is two UTF-16 units and so gives two '?'
  // bytes.
  const std::u16string units = ToUtf16(upper_case ? AsciiUpper(path) : path);
  std::string bytes;
  bytes.reserve(units.size());
  for (char16_t u : units) bytes.push_back(u < 128 ? static_cast<char>(u) : '?');

  const std::array<uint8_t, 16> digest = platform::Md5Digest(bytes);
  static const char kHex[] = "0123456789ABCDEF";
  std::string key;
  for (size_t i = 0; i < digest.size(); ++i) {
    // High nibble first: each digest byte gives two digits, 16 bytes give 32.
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 15];
  }
  return key;
}

std::string HardLinkRuleText(THardLinkRule rule) {
  return rule == THardLinkRule::Once ? "Hard links: a file with several names counted once"
                                     : "Hard links: every name counted (/hardlinks:each)";
}

std::string HardLinkRuleWord(THardLinkRule rule) { return rule == THardLinkRule::Once ? "once" : "each"; }

// --- entries ---

TEntryList& TEntryList::operator=(std::initializer_list<TFileObject> entries) {
  clear();
  for (const TFileObject& e : entries) push_back(e);
  return *this;
}

TEntryList& TEntryList::operator=(const TEntryList& other) {
  // Without this guard, clear would free the blocks before they were copied.
  if (this == &other) return *this;
  clear();
  for (const TFileObject& e : other) push_back(e);
  return *this;
}

void TEntryList::AddBlock() {
  // clear frees whole blocks without destroying entries, which is only valid for a trivially
  // destructible type.
  static_assert(std::is_trivially_destructible_v<TFileObject>, "entries are never destroyed one by one");
  // Raw, uninitialised memory; emplace_back constructs each entry in place.
  FBlocks.emplace_back(static_cast<TFileObject*>(::operator new(kBlock * sizeof(TFileObject))));
}

void TEntryList::clear() {
  FBlocks.clear();
  // Also releases the vector of block pointers; each unique_ptr's deleter frees its block.
  FBlocks.shrink_to_fit();
  FSize = 0;
}

void TScanDetails::SetName(TFileObject& entry, std::string_view name) {
  // 32767 is the largest value the 15-bit NameLength field holds; longer names are cut to it.
  constexpr size_t kLongest = (size_t{1} << 15) - 1;
  if (name.size() > kLongest) name = name.substr(0, kLongest);
  entry.NameOffset = FNames.Add(name);
  entry.NameLength = name.size();
}

void TScanDetails::SetDetails(TFileObject& entry, const TEntryDetails& d) {
  // Classify may key a kept-apart class by entry.NameOffset, so the entry must already be named.
  Classify(entry, TStatClass{d.Mode, d.OwnerId, d.GroupId, d.Owner});

  // Times from 0 up to one below the marker fit the 32-bit field; a negative or larger time is
  // stored under the name offset and the field holds the marker, which ModifiedUnix follows.
  if (d.ModifiedUnix >= 0 && d.ModifiedUnix < kModifiedElsewhere) {
    entry.ModifiedSeconds = static_cast<uint32_t>(d.ModifiedUnix);
  } else {
    entry.ModifiedSeconds = kModifiedElsewhere;
    FModifiedElsewhere[entry.NameOffset] = d.ModifiedUnix;
  }

  // Only folders and entries of several links get a record; for the others Inode reads 0 and
  // LinkCount reads 1.
  if (d.LinkCount > 1 || entry.IsFolder()) {
    TLinkDetails link{entry.NameOffset, d.Inode, d.LinkCount, static_cast<uint32_t>(d.OwnSize),
                      static_cast<uint32_t>(d.OwnSizeOnDisk)};
    const auto fits = [](int64_t size) { return size >= 0 && size < kOwnSizeElsewhere; };
    // If either own size is too large for 32 bits, both are marked and the pair is kept apart.
    if (!fits(d.OwnSize) || !fits(d.OwnSizeOnDisk)) {
      link.OwnSize = link.OwnSizeOnDisk = kOwnSizeElsewhere;
      FOwnSizesElsewhere[entry.NameOffset] = {d.OwnSize, d.OwnSizeOnDisk};
    }
    // LinkOf binary-searches FLinks by name offset; a walk that names entries in order only
    // appends, and an offset met again replaces its record.
    if (!FLinks.empty() && FLinks.back().NameOffset >= entry.NameOffset) {
      // Out of order (an entry named twice): keep the list sorted.
      auto at = std::lower_bound(FLinks.begin(), FLinks.end(), link,
                                 [](const TLinkDetails& a, const TLinkDetails& b) { return a.NameOffset < b.NameOffset; });
      if (at != FLinks.end() && at->NameOffset == link.NameOffset) *at = link;
      else FLinks.insert(at, link);
    } else {
      FLinks.push_back(link);
    }
  }

  // The device is kept per folder; an entry elsewhere (a mount point) apart.
  const size_t folder = static_cast<size_t>(entry.FilePathIndex);
  if (FFolderDevice.size() <= folder) FFolderDevice.resize(folder + 1, 0);
  // The first entry seen in a folder fixes the folder's device; later entries on another device
  // (mount points) are recorded by name offset.
  if (FFolderDevice[folder] == 0) SetFolderDevice(folder, d.Device);
  if (FolderDevice(folder) != d.Device) FDeviceElsewhere[entry.NameOffset] = d.Device;
}

void TScanDetails::SetFolderDevice(size_t folder, uint64_t device) {
  // Most folders lie on the device of the folder before; a scan crosses few
  // others.
  size_t at = FLastDevice;
  // Tries the device found last before a linear search of FDevices.
  if (at >= FDevices.size() || FDevices[at] != device)
    at = static_cast<size_t>(std::find(FDevices.begin(), FDevices.end(), device) - FDevices.begin());
  // The cap keeps index plus one at most 65534, below kDeviceElsewhere.
  if (at == FDevices.size() && FDevices.size() < kDeviceElsewhere - 1) FDevices.push_back(device);
  if (at < FDevices.size()) {
    FLastDevice = at;
    // Stored as index plus one, since 0 means no device yet.
    FFolderDevice[folder] = static_cast<uint16_t>(at + 1);
  } else {
    FFolderDevice[folder] = kDeviceElsewhere;
    FFolderDeviceElsewhere[folder] = device;
  }
}

uint64_t TScanDetails::FolderDevice(size_t folder) const {
  // 0 for a folder never given a device.
  if (folder >= FFolderDevice.size() || FFolderDevice[folder] == 0) return 0;
  if (FFolderDevice[folder] == kDeviceElsewhere) {
    auto it = FFolderDeviceElsewhere.find(folder);
    return it == FFolderDeviceElsewhere.end() ? 0 : it->second;
  }
  return FDevices[FFolderDevice[folder] - 1];
}

// --- the fields kept in fewer bytes ---

void TScanDetails::SetSizeOnDiskElsewhere(TFileObject& entry, int64_t bytes) {
  // The index must stay below the flag bit that marks a kept-apart value.
  if (FSizesElsewhere.size() >= kElsewhere) throw std::length_error("too many sizes on disk kept apart");
  entry.DiskBlocks = kElsewhere | static_cast<uint32_t>(FSizesElsewhere.size());
  FSizesElsewhere.push_back(bytes);
}

// Mode, owner id, group id and owner: a tree holds few distinct ones.
void TScanDetails::Classify(TFileObject& entry, const TStatClass& stat) {
  // Reclassifying, as SetOwner does, drops the entry's previous kept-apart record first.
  if (entry.StatClass == kStatElsewhere) FStatElsewhere.erase(entry.NameOffset);
  // Neighbours mostly share theirs: the class given last first.
  if (FLastStatClass != 0 && FStatClasses[FLastStatClass - 1] == stat) {
    entry.StatClass = FLastStatClass;
  } else if (stat == TStatClass{}) {
    entry.StatClass = 0;
  } else if (auto known = FStatClassOf.find(stat); known != FStatClassOf.end()) {
    entry.StatClass = FLastStatClass = known->second;
  } else if (FStatClasses.size() < kStatElsewhere - 1u) {
    FStatClasses.push_back(stat);
    entry.StatClass = FLastStatClass = static_cast<uint16_t>(FStatClasses.size());
    FStatClassOf.emplace(stat, entry.StatClass);
  } else {
    entry.StatClass = kStatElsewhere;
    FStatElsewhere[entry.NameOffset] = stat;
  }
}

void TScanDetails::SetFolderRoot(size_t folder, int32_t root) {
  // Folders never set read as 0, directly in the scanned folder.
  if (FFolderRoot.size() <= folder) FFolderRoot.resize(folder + 1, 0);
  FFolderRoot[folder] = root;
}

void TScanDetails::SortRootFoldersByName() {
  const size_t n = RootFolders.size();
  // Entry 0 stays first; with n at most 2 there is at most one entry to order.
  if (n <= 2) return;
  std::vector<size_t> order(n - 1);
  for (size_t k = 0; k + 1 < n; ++k) order[k] = k + 1;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const std::string& x = RootFolders[a].Name;
    const std::string& y = RootFolders[b].Name;
    const std::string ux = AsciiUpper(x), uy = AsciiUpper(y);
    // Case-insensitive order, exact bytes breaking ties: "b", "B", "a" become "a", "B", "b".
    return ux != uy ? ux < uy : x < y;
  });
  std::vector<int32_t> renumbered(n, 0);
  std::vector<TRootFoldersData> sorted;
  sorted.reserve(n);
  sorted.push_back(std::move(RootFolders[0]));
  for (size_t k = 0; k < order.size(); ++k) {
    renumbered[order[k]] = static_cast<int32_t>(k + 1);
    sorted.push_back(std::move(RootFolders[order[k]]));
  }
  RootFolders = std::move(sorted);
  // Rewrites each folder's top-level index through the old-to-new map; indexes outside 1..n-1 are
  // left as they are.
  for (int32_t& root : FFolderRoot)
    if (root > 0 && static_cast<size_t>(root) < n) root = renumbered[static_cast<size_t>(root)];
}

uint32_t TScanDetails::KeptApart(TDateAndTime value) {
  if (FStampsElsewhere.size() >= kElsewhere) throw std::length_error("too many times kept apart");
  FStampsElsewhere.push_back(value);
  return kElsewhere | static_cast<uint32_t>(FStampsElsewhere.size() - 1);
}

namespace {
// The last stamp: below the bit that marks a value kept apart.
constexpr int64_t kLastStamp = 0x7FFFFFFF;

bool IsCalendarDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  // Gregorian leap rule: 1900 has no February 29, 2000 has one.
  return month != 2 || day < 29 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
}
}  // namespace

void TScanDetails::SetDateAndTimeOfNewDay(TFileObject& entry, TFileTime which, const TDateTime& t) {
  // The entry is packed: its stamp is set through the entry, never by a
  // reference of its own, which would be misaligned.
  const auto set = [&entry, which](uint32_t value) { entry.Stamps[static_cast<int>(which)] = value; };
  // Up to year 5000 the minutes since 1601 stay near 1.79e9, below the 2^31 flag bit.
  if (t.Year >= 1601 && t.Year <= 5000 && IsCalendarDate(t.Year, t.Month, t.Day) && t.Hour >= 0 &&
      t.Hour < 24 && t.Minute >= 0 && t.Minute < 60) {
    FLastDay = t;
    // The first stamp of the day, one past its minutes so that 0 keeps meaning no date; a time of
    // 13:45 then adds 825.
    FLastDayStamp = static_cast<uint32_t>((DaysFromCivil(t.Year, t.Month, t.Day) - kStampDay0) * 1440 + 1);
    set(FLastDayStamp + static_cast<uint32_t>(t.Hour * 60 + t.Minute));
    return;
  }
  // As the date was always formed, wrapping past 32 bits alike.
  const uint32_t date = static_cast<uint32_t>(t.Year) * 10000u + static_cast<uint32_t>(t.Month * 100 + t.Day);
  set(KeptApart({static_cast<int32_t>(date), static_cast<uint16_t>(t.Hour * 100 + t.Minute)}));
}

void TScanDetails::SetDateAndTime(TFileObject& entry, TFileTime which, int32_t date, uint16_t time) {
  const auto set = [&entry, which](uint32_t value) { entry.Stamps[static_cast<int>(which)] = value; };
  // Both zero is the no-date stamp.
  if (date == 0 && time == 0) {
    set(0);
    return;
  }
  // Decodes yyyymmdd and hhmm and goes through the calendar path; date 1231 gives year 0, which is
  // out of range and so kept apart.
  if (date > 0) {
    TDateTime t;
    t.Year = date / 10000;
    t.Month = date / 100 % 100;
    t.Day = date % 100;
    t.Hour = time / 100;
    t.Minute = time % 100;
    // Out of range, it is kept apart as the same date and time.
    SetDateAndTime(entry, which, t);
    return;
  }
  set(KeptApart({date, time}));
}

void TScanDetails::SetDatesAndTimes(TFileObject& entry, int32_t date, uint16_t time) {
  for (TFileTime which : {TFileTime::Created, TFileTime::Accessed, TFileTime::Modified})
    SetDateAndTime(entry, which, date, time);
}

void TScanDetails::ClearTimesOfDay(TFileObject& entry) {
  for (TFileTime which : {TFileTime::Created, TFileTime::Accessed, TFileTime::Modified})
    SetDateAndTime(entry, which, DateAndTime(entry, which).Date, 0);
}

TScanDetails::TDayTest TScanDetails::DayTest(int32_t date) const {
  TDayTest day;
  day.Date = date;
  // An invalid date leaves First and End both 0, so IsOn's range test never matches and only
  // kept-apart values are compared.
  if (date <= 0 || !IsCalendarDate(date / 10000, date / 100 % 100, date % 100)) return day;
  const int64_t first = (DaysFromCivil(date / 10000, date / 100 % 100, date % 100) - kStampDay0) * 1440 + 1;
  // The whole day must lie below the flag bit.
  if (first < 1 || first + 1440 > kLastStamp + 1) return day;
  day.First = static_cast<uint32_t>(first);
  day.End = static_cast<uint32_t>(first + 1440);
  return day;
}

void TScanDetails::ClearEntries() {
  // Every side table keyed by name offset or folder index is emptied together with the names and
  // folders those keys refer to; users, top-level folders and statistics are left alone.
  Files.clear();
  Excluded.clear();
  OtherFileSystemFolders = 0;
  StartFolder = {};
  Folders.clear();
  RootFiles.clear();
  UnreadFolders.clear();
  FNames.clear();
  FileStamps.Clear();
  FStatClasses.clear();
  FStatClassOf.clear();
  FLastStatClass = 0;
  FStatElsewhere.clear();
  FModifiedElsewhere.clear();
  FStampsElsewhere.clear();
  FSizesElsewhere.clear();
  FFolderRoot.clear();
  FLastDayStamp = 0;
  FLinks.clear();
  FOwnSizesElsewhere.clear();
  FFolderDevice.clear();
  FDevices.clear();
  FLastDevice = 0;
  FFolderDeviceElsewhere.clear();
  FDeviceElsewhere.clear();
}

const TScanDetails::TStatClass& TScanDetails::StatElsewhere(const TFileObject& entry) const {
  static const TStatClass kNone;
  // An entry marked as kept apart but without a record reads as the default class.
  auto it = FStatElsewhere.find(entry.NameOffset);
  return it == FStatElsewhere.end() ? kNone : it->second;
}

const TScanDetails::TLinkDetails* TScanDetails::LinkOf(const TFileObject& entry) const {
  // Relies on FLinks being sorted by name offset, as SetDetails keeps it.
  auto at = std::lower_bound(FLinks.begin(), FLinks.end(), static_cast<uint64_t>(entry.NameOffset),
                             [](const TLinkDetails& a, uint64_t offset) { return a.NameOffset < offset; });
  return at != FLinks.end() && at->NameOffset == entry.NameOffset ? &*at : nullptr;
}

int64_t TScanDetails::ModifiedUnix(size_t i) const {
  const TFileObject& e = Files[i];
  if (e.ModifiedSeconds != kModifiedElsewhere) return e.ModifiedSeconds;
  auto it = FModifiedElsewhere.find(e.NameOffset);
  // 0 when the marked time has no record.
  return it == FModifiedElsewhere.end() ? 0 : it->second;
}

uint64_t TScanDetails::Device(size_t i) const {
  const TFileObject& e = Files[i];
  // A per-entry device overrides the folder's; the lookup is skipped when no entry was ever
  // recorded apart.
  if (!FDeviceElsewhere.empty()) {
    auto it = FDeviceElsewhere.find(e.NameOffset);
    if (it != FDeviceElsewhere.end()) return it->second;
  }
  return FolderDevice(static_cast<size_t>(e.FilePathIndex));
}

uint64_t TScanDetails::Inode(size_t i) const {
  const TLinkDetails* link = LinkOf(Files[i]);
  return link ? link->Inode : 0;
}

uint32_t TScanDetails::LinkCount(size_t i) const {
  const TLinkDetails* link = LinkOf(Files[i]);
  return link ? link->LinkCount : 1;
}

int64_t TScanDetails::FolderOwnSize(size_t i) const {
  // Only folders have own sizes; any other entry reads 0.
  const TLinkDetails* link = Files[i].IsFolder() ? LinkOf(Files[i]) : nullptr;
  if (!link) return 0;
  if (link->OwnSize != kOwnSizeElsewhere) return link->OwnSize;
  auto it = FOwnSizesElsewhere.find(uint64_t{link->NameOffset});
  return it == FOwnSizesElsewhere.end() ? 0 : it->second.first;
}

int64_t TScanDetails::FolderOwnSizeOnDisk(size_t i) const {
  const TLinkDetails* link = Files[i].IsFolder() ? LinkOf(Files[i]) : nullptr;
  if (!link) return 0;
  if (link->OwnSizeOnDisk != kOwnSizeElsewhere) return link->OwnSizeOnDisk;
  auto it = FOwnSizesElsewhere.find(uint64_t{link->NameOffset});
  return it == FOwnSizesElsewhere.end() ? 0 : it->second.second;
}

uint32_t TScanDetails::Mode(size_t i) const { return StatOf(Files[i]).Mode; }
uint32_t TScanDetails::OwnerId(size_t i) const { return StatOf(Files[i]).OwnerId; }
uint32_t TScanDetails::GroupId(size_t i) const { return StatOf(Files[i]).GroupId; }
