#include "scan/scan_details.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace {

constexpr TFileTime kTimes[] = {TFileTime::Created, TFileTime::Accessed, TFileTime::Modified};

// Dates and times as the reports show them: most fit the record's compact
// stamps, the rest (out of range, no calendar date, no time of day) are kept
// apart; every one must read back as it was set.
const std::vector<TDateAndTime> kDatesAndTimes = {
    {20240301, 907},  {20240229, 2359}, {16010101, 0},    {16010101, 1},    {16001231, 2359},
    {50001231, 2359}, {50010101, 0},    {99991231, 2359}, {19700101, 0},    {19011213, 2045},
    {24460510, 2238}, {0, 0},           {0, 5},           {-20240301, 907}, {20240230, 1200},
    {19000229, 0},    {20000229, 1},    {20241301, 0},    {20240100, 0},    {20240301, 1299},
    {20240301, 2400}, {20240302, 0},    {1, 0},           {2147483647, 65535}};

TEST(ScanDetailsTest, DatesAndTimesReadBackAsSetInCopiesToo) {
  TScanDetails scan;
  for (const TDateAndTime& set : kDatesAndTimes) {
    SCOPED_TRACE(std::to_string(set.Date) + " " + std::to_string(set.Time));
    TFileObject e;
    scan.SetName(e, "f");
    scan.SetDateAndTime(e, TFileTime::Created, set.Date, set.Time);
    scan.SetDateAndTime(e, TFileTime::Accessed, 20240301, 1015);
    scan.SetDateAndTime(e, TFileTime::Modified, set.Date, set.Time);
    scan.Files.push_back(e);
    const TFileObject& copy = scan.Files.back();
    for (const TFileObject* entry : {static_cast<const TFileObject*>(&e), &copy}) {
      EXPECT_EQ(scan.DateCreated(*entry), set.Date);
      EXPECT_EQ(scan.TimeCreated(*entry), set.Time);
      EXPECT_EQ(scan.DateModified(*entry), set.Date);
      EXPECT_EQ(scan.TimeModified(*entry), set.Time);
      EXPECT_EQ(scan.DateAccessed(*entry), 20240301);
      EXPECT_EQ(scan.TimeAccessed(*entry), 1015);
    }
    // The day test agrees with the date it stands for.
    for (int32_t day : {set.Date, 20240301, 0, 16010101, 20240302}) {
      const TScanDetails::TDayTest test = scan.DayTest(day);
      for (TFileTime which : kTimes)
        EXPECT_EQ(scan.IsOn(e, which, test), scan.DateAndTime(e, which).Date == day) << day;
    }
    // Times of day cleared: the dates stay, kept apart or not; the entry
    // copied from keeps its own.
    TFileObject root_copy = e;
    scan.ClearTimesOfDay(root_copy);
    for (TFileTime which : kTimes) {
      EXPECT_EQ(scan.DateAndTime(root_copy, which).Date, scan.DateAndTime(e, which).Date);
      EXPECT_EQ(scan.DateAndTime(root_copy, which).Time, 0);
    }
    EXPECT_EQ(scan.TimeCreated(e), set.Time);
  }
}

TEST(ScanDetailsTest, LocalTimesOfTheScanReadBackAsTheirDateAndMinute) {
  TScanDetails scan;
  TFileObject e;
  scan.SetName(e, "f");
  // Every day of a few years (leap days and turns of the century), at
  // varying minutes, through the scan's own setter; days far out of range
  // and seconds that are dropped too.
  for (int64_t days = DaysFromCivil(1999, 12, 1); days < DaysFromCivil(2001, 3, 2); ++days) {
    const int32_t date = CivilFromDays(days);
    TDateTime t;
    t.Year = date / 10000;
    t.Month = date / 100 % 100;
    t.Day = date % 100;
    t.Hour = static_cast<int>(days % 24);
    t.Minute = static_cast<int>(days % 60);
    t.Second = 59;
    for (TFileTime which : kTimes) scan.SetDateAndTime(e, which, t);
    ASSERT_EQ(scan.DateModified(e), date);
    ASSERT_EQ(scan.TimeAccessed(e), t.Hour * 100 + t.Minute);
  }
  for (int year : {1, 1600, 1601, 5000, 5001, 30000}) {
    TDateTime t;
    t.Year = year;
    t.Month = 12;
    t.Day = 31;
    t.Hour = 23;
    t.Minute = 59;
    scan.SetDateAndTime(e, TFileTime::Created, t);
    EXPECT_EQ(scan.DateCreated(e), year * 10000 + 1231);
    EXPECT_EQ(scan.TimeCreated(e), 2359);
  }
}

TEST(ScanDetailsTest, SizesOnDiskOwnersAndTopFoldersReadBackAsSet) {
  TScanDetails scan;
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const std::vector<int64_t> sizes = {0, 512, 4096, 513, 1, -1, (int64_t{1} << 40), (int64_t{1} << 40) + 512,
                                      int64_t{0x7FFFFFFF} << 9, int64_t{0x80000000} << 9, kMax};
  const std::vector<int32_t> owners = {0, 1, 65534, 65535, 70000, -1, std::numeric_limits<int32_t>::max()};
  for (size_t i = 0; i < sizes.size(); ++i) {
    TFileObject e;
    scan.SetName(e, "f" + std::to_string(i));
    e.FilePathIndex = static_cast<int32_t>(i % 3);
    scan.SetSizeOnDisk(e, sizes[i]);
    scan.SetOwner(e, owners[i % owners.size()]);
    scan.Files.push_back(e);
  }
  scan.SetFolderRoot(1, 7);
  scan.SetFolderRoot(2, 3);
  const int32_t kRoots[] = {0, 7, 3};
  for (size_t i = 0; i < sizes.size(); ++i) {
    const TFileObject& e = scan.Files[i];
    EXPECT_EQ(scan.SizeOnDisk(e), sizes[i]) << i;
    EXPECT_EQ(scan.OwnerOf(e), owners[i % owners.size()]) << i;
    EXPECT_EQ(scan.RootFolderOf(e), kRoots[i % 3]) << i;
  }
  TFileObject lost;
  lost.FilePathIndex = 99;  // a folder never entered
  EXPECT_EQ(scan.RootFolderOf(lost), 0);
}

// Folders and files of several names keep their inode, link count and (for
// folders) own sizes in a compact record, and each folder its device as an
// index into the devices seen: all must read back as they were set, sizes
// past 32 bits and a second device among them.
TEST(ScanDetailsTest, LinksOwnSizesAndDevicesReadBackAsSet) {
  struct TCase {
    bool Folder;
    uint32_t Links;
    int64_t OwnSize, OwnSizeOnDisk;
    uint64_t Device;
    int32_t InFolder;
  };
  const int64_t kBig = int64_t{1} << 33;
  const std::vector<TCase> cases = {
      {true, 2, 4096, 4096, 10, 0},        {false, 3, 0, 0, 10, 0},
      {true, 1, kBig, 4096, 10, 1},        {true, 5, 4096, kBig + 512, 10, 1},
      {true, 1, 0xFFFFFFFF, 0xFFFFFFFE, 10, 1}, {false, 1, 0, 0, 10, 1},
      {true, 1, 60, 0, 77, 2},             {false, 2, 0, 0, 77, 2},
      {false, 2, 0, 0, 10, 2},  // a mount point's entry, on a device of its own
  };
  TScanDetails scan;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    TFileObject& e = scan.Files.emplace_back();
    scan.SetName(e, "e" + std::to_string(i));
    e.FilePathIndex = c.InFolder;
    if (c.Folder) e.Attributes = kAttrDirectory;
    TEntryDetails d;
    d.Inode = 1000 + i;
    d.LinkCount = c.Links;
    d.OwnSize = c.OwnSize;
    d.OwnSizeOnDisk = c.OwnSizeOnDisk;
    d.Device = c.Device;
    scan.SetDetails(e, d);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const bool kept = c.Folder || c.Links > 1;
    EXPECT_EQ(scan.Inode(i), kept ? 1000 + i : 0) << i;
    EXPECT_EQ(scan.LinkCount(i), c.Links) << i;
    EXPECT_EQ(scan.FolderOwnSize(i), c.Folder ? c.OwnSize : 0) << i;
    EXPECT_EQ(scan.FolderOwnSizeOnDisk(i), c.Folder ? c.OwnSizeOnDisk : 0) << i;
    EXPECT_EQ(scan.Device(i), c.Device) << i;
  }
}

// Mode, owner id, group id and owner are kept once for the entries that share
// them: setting one must leave the others of the entry, and of the entries
// sharing its class, as they were.
TEST(ScanDetailsTest, ModesAndOwnersSharedByEntriesReadBackApart) {
  TScanDetails scan;
  const std::vector<int32_t> owners = {0, 3, 3, 70000, -1, 3, 0};
  for (size_t i = 0; i < owners.size(); ++i) {
    TFileObject& e = scan.Files.emplace_back();
    scan.SetName(e, "f" + std::to_string(i));
    TEntryDetails d;
    if (i % 2 == 0) d.Owner = owners[i];  // with its details, or set after them
    d.Mode = i < 3 ? 0100644 : 0100600;
    d.OwnerId = 1000;
    d.GroupId = static_cast<uint32_t>(i % 3);
    scan.SetDetails(e, d);
    if (i % 2 == 1) scan.SetOwner(e, owners[i]);
  }
  for (size_t i = 0; i < owners.size(); ++i) {
    EXPECT_EQ(scan.OwnerOf(scan.Files[i]), owners[i]) << i;
    EXPECT_EQ(scan.Mode(i), i < 3 ? 0100644u : 0100600u) << i;
    EXPECT_EQ(scan.OwnerId(i), 1000u) << i;
    EXPECT_EQ(scan.GroupId(i), i % 3) << i;
  }
  scan.SetOwner(scan.Files[1], 9);
  EXPECT_EQ(scan.OwnerOf(scan.Files[1]), 9);
  EXPECT_EQ(scan.OwnerOf(scan.Files[2]), 3);
  EXPECT_EQ(scan.Mode(1), 0100644u);
  TFileObject unset;
  EXPECT_EQ(scan.OwnerOf(unset), 0);

  // Past 65,534 distinct classes the rest are kept apart, by name.
  TScanDetails many;
  const size_t kMany = 70000;
  for (size_t i = 0; i < kMany; ++i) {
    TFileObject& e = many.Files.emplace_back();
    many.SetName(e, "m" + std::to_string(i));
    TEntryDetails d;
    d.GroupId = static_cast<uint32_t>(i + 1);
    many.SetDetails(e, d);
    many.SetOwner(e, static_cast<int32_t>(i % 5));
  }
  for (size_t i : {size_t{0}, size_t{65533}, size_t{65534}, kMany - 1}) {
    EXPECT_EQ(many.GroupId(i), i + 1) << i;
    EXPECT_EQ(many.OwnerOf(many.Files[i]), static_cast<int32_t>(i % 5)) << i;
  }
}

TEST(ScanDetailsTest, CivilFromDaysInvertsDaysFromCivil) {
  for (int64_t days = DaysFromCivil(1, 1, 1); days < DaysFromCivil(2401, 1, 1); days += 7) {
    const int32_t date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date / 10000, date / 100 % 100, date % 100), days) << date;
  }
  EXPECT_EQ(CivilFromDays(0), 19700101);
  EXPECT_EQ(CivilFromDays(DaysFromCivil(1601, 1, 1)), 16010101);
  EXPECT_EQ(CivilFromDays(DaysFromCivil(2000, 2, 29)), 20000229);
}

}  // namespace
