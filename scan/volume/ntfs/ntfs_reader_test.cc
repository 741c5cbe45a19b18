#include "scan/volume/ntfs/ntfs_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "tests/support/ntfs_volume_builder.h"

namespace {

using namespace ntfs;
using namespace ntfs::test;

struct Collected : volume::VolumeSink {
  std::map<uint64_t, platform::DirectoryEntry> files;
  std::set<std::tuple<uint64_t, uint64_t, std::string>> names;
  std::map<uint32_t, std::string> owners;
  uint64_t in_use = 0;
  void RecordsInUse(uint64_t count) override { in_use = count; }
  void File(uint64_t file, const platform::DirectoryEntry& facts) override {
    EXPECT_TRUE(files.emplace(file, facts).second) << "file " << file << " reported twice";
  }
  void Name(uint64_t file, uint64_t parent, std::string_view name) override {
    EXPECT_TRUE(names.emplace(file, parent, std::string(name)).second);
  }
  void OwnerName(uint32_t id, std::string_view name) override { owners[id] = name; }
};

constexpr uint16_t kInUse = 1, kFolder = 3;
// 2021-01-01 00:00:00 in ticks since 1601.
constexpr uint64_t kTicks = 132539328000000000ull;
constexpr int64_t kUnix = 1609459200;

std::unique_ptr<NtfsReader> OpenImage(const std::vector<uint8_t>& image, std::string& why) {
  return NtfsReader::Open(std::make_unique<MemorySource>(image.data(), image.size()), why);
}

// The volume of most tests: what each record shows is named beside it.
VolumeBuilder SampleVolume() {
  VolumeBuilder v;
  v.Put(5, RecordBuilder(5, 5, kFolder).Standard(kTicks, 0x06).FileName(Reference(5, 5), u".").Bytes());
  // $Extend and a file in it: the system's, never listed.
  v.Put(11, RecordBuilder(11, 11, kFolder).Standard(kTicks, 0x06).FileName(Reference(5, 5), u"$Extend").Bytes());
  v.Put(24, RecordBuilder(24, 1, kInUse).Standard(kTicks, 0x26).FileName(Reference(11, 11), u"$Quota").Bytes());
  v.Put(16, RecordBuilder(16, 1, kFolder).Standard(kTicks, 0).FileName(Reference(5, 5), u"docs").Bytes());
  // A long name and its DOS alias: one name.
  v.Put(17, RecordBuilder(17, 1, kInUse)
                .Standard(kTicks, 0x20)
                .FileName(Reference(16, 1), u"Long File Name.txt", kWin32Name)
                .FileName(Reference(16, 1), u"LONGFI~1.TXT", kDosName)
                .Resident(kData, {'h', 'e', 'l', 'l', 'o'})
                .Bytes());
  // Two names in two folders (POSIX namespace), a sparse stream of 1 MiB
  // storing 8 KiB, and a named stream that counts for nothing.
  v.Put(18, RecordBuilder(18, 3, kInUse)
                .Standard(kTicks, 0x220)
                .FileName(Reference(5, 5), u"a", kPosixName)
                .FileName(Reference(16, 1), u"b\u00e9\u2603", kPosixName)
                .NonResident(kData, {0x11, 0x02, 0x30, 0x01, 0xFE, 0}, 1 << 20, 1 << 20, 8192, 0x8000)
                .Resident(kData, std::vector<uint8_t>(100, 'x'), u"ads")
                .Bytes());
  // A junction: a folder that is a reparse point, never entered.
  v.Put(19, RecordBuilder(19, 1, kFolder)
                .Standard(kTicks, 0x400)
                .FileName(Reference(5, 5), u"link")
                .Resident(kReparsePoint, {3, 0, 0, 0xA0, 0, 0, 0, 0})
                .Bytes());
  // Its folder's record was reused since (sequence 7 named, 1 found).
  v.Put(21, RecordBuilder(21, 1, kInUse).Standard(kTicks, 0x20).FileName(Reference(16, 7), u"stale").Bytes());
  // Its folder lies further on in the table.
  v.Put(22, RecordBuilder(22, 1, kInUse).Standard(kTicks, 0x20).FileName(Reference(25, 2), u"late").Bytes());
  v.Put(25, RecordBuilder(25, 2, kFolder).Standard(kTicks, 0x10).FileName(Reference(5, 5), u"later").Bytes());
  // Deleted: the record keeps its name, but it is not in use.
  v.Put(23, RecordBuilder(23, 1, 0).Standard(kTicks, 0x20).FileName(Reference(5, 5), u"deleted").Bytes(), false);
  // Damaged, but free in the bitmap: skipped.
  std::vector<uint8_t> torn = RecordBuilder(26, 1, kInUse).FileName(Reference(5, 5), u"torn").Bytes();
  torn[1022] ^= 0xFF;
  v.Put(26, torn, false);
  return v;
}

TEST(NtfsReader, ReportsWhatAListingOfTheVolumeShows) {
  const std::vector<uint8_t> image = SampleVolume().Image();
  std::string why;
  auto reader = OpenImage(image, why);
  ASSERT_TRUE(reader) << why;
  EXPECT_EQ(reader->RootId(), 5u);
  Collected got;
  std::string error;
  ASSERT_TRUE(reader->Read(got, error)) << error;
  const std::set<std::tuple<uint64_t, uint64_t, std::string>> names = {
      {16, 5, "docs"}, {17, 16, "Long File Name.txt"}, {18, 5, "a"}, {18, 16, "b\u00e9\u2603"},
      {19, 5, "link"}, {22, 25, "late"},               {25, 5, "later"}};
  EXPECT_EQ(got.names, names);
  EXPECT_EQ(got.files.count(24), 0u);  // $Quota
  EXPECT_EQ(got.files.count(23), 0u);  // deleted
  EXPECT_EQ(got.in_use, 11u);          // the records the bitmap marks, record 0 too

  const platform::DirectoryEntry& root = got.files.at(5);
  EXPECT_TRUE(root.IsFolder);
  const platform::DirectoryEntry& docs = got.files.at(16);
  EXPECT_TRUE(docs.IsFolder);
  EXPECT_EQ(docs.Size, 0);
  EXPECT_EQ(docs.AllocatedSize, 0);
  EXPECT_EQ(docs.Attributes & kFileDirectory, kFileDirectory);

  const platform::DirectoryEntry& small = got.files.at(17);
  EXPECT_EQ(small.Size, 5);
  EXPECT_EQ(small.AllocatedSize, 0);  // kept in its record
  EXPECT_EQ(small.LinkCount, 1u);     // the DOS alias is no link
  EXPECT_EQ(small.ModifiedTime, kUnix);
  EXPECT_EQ(small.CreatedTime, kUnix);
  EXPECT_EQ(small.ChangedNs, kUnix * 1000000000LL);
  EXPECT_EQ(small.Id.Inode, 17u);
  EXPECT_EQ(small.Id.Device, 0x5678EF90u);

  const platform::DirectoryEntry& sparse = got.files.at(18);
  EXPECT_EQ(sparse.Size, 1 << 20);
  EXPECT_EQ(sparse.AllocatedSize, 8192);
  EXPECT_EQ(sparse.LinkCount, 2u);
  EXPECT_FALSE(sparse.IsFolder);

  const platform::DirectoryEntry& junction = got.files.at(19);
  EXPECT_FALSE(junction.IsFolder);
  EXPECT_EQ(junction.Attributes & (kFileDirectory | kFileReparsePoint), kFileDirectory | kFileReparsePoint);
}

TEST(NtfsReader, RefusesAVolumeWithADamagedRecordInUse) {
  VolumeBuilder v = SampleVolume();
  std::vector<uint8_t> torn = RecordBuilder(27, 1, kInUse).Standard(kTicks, 0x20).FileName(Reference(5, 5), u"x").Bytes();
  torn[510] ^= 0x01;  // the first sector written, the second not
  v.Put(27, torn);
  const std::vector<uint8_t> image = v.Image();
  std::string why, error;
  auto reader = OpenImage(image, why);
  ASSERT_TRUE(reader) << why;
  Collected got;
  EXPECT_FALSE(reader->Read(got, error));
  EXPECT_NE(error.find("record 27"), std::string::npos) << error;
}

TEST(NtfsReader, RefusesWhatIsNoReadableVolume) {
  const std::vector<uint8_t> sound = SampleVolume().Image();
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
    size_t keep;
    const char* reason;
  };
  const Case cases[] = {
      {"another file system", 3, 'X', sound.size(), "not an NTFS volume"},
      {"an image cut short", 0, 0xEB, 8 * kCluster, "larger than the device"},
      {"clusters of 3 sectors", 0x0D, 3, sound.size(), "cluster size"},
      {"the table past the end", 0x30, 0xF0, sound.size(), "outside the volume"},
      {"a damaged first record", kMftCluster * kCluster + 510, 0x99, sound.size(), "damaged"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image(sound.begin(), sound.begin() + c.keep);
    image[c.offset] = c.value;
    std::string why;
    EXPECT_FALSE(OpenImage(image, why)) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// A volume made by mkntfs and filled through ntfs-3g (the fuzz target's
// seed: the clusters the reader reads, the rest zeros): a file of 41 names
// needs an attribute list and an extension record; its owners are kept as
// descriptors of each file's own.
TEST(NtfsReader, ReadsAVolumeMadeByMkntfs) {
  std::ifstream in(std::string(TARVELO_SOURCE_DIR) + "/fuzz/seeds/ntfs_record_fuzz/volume", std::ios::binary);
  const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(seed.size(), 1u);
  std::string why, error;
  const std::vector<uint8_t> image = UnpackImage(seed.data() + 1, seed.size() - 1, 2u << 20);
  auto reader = NtfsReader::Open(std::make_unique<MemorySource>(image.data(), image.size()), why);
  ASSERT_TRUE(reader) << why;
  Collected got;
  ASSERT_TRUE(reader->Read(got, error)) << error;
  std::map<std::string, uint64_t> by_name;
  for (const auto& [file, parent, name] : got.names) by_name[name] = file;
  ASSERT_TRUE(by_name.count("data"));
  const platform::DirectoryEntry& linked = got.files.at(by_name["data"]);
  EXPECT_EQ(linked.LinkCount, 41u);
  EXPECT_EQ(linked.Size, 5000);
  EXPECT_EQ(linked.AllocatedSize, 8192);
  size_t names_of_linked = 0;
  for (const auto& n : got.names) names_of_linked += std::get<0>(n) == by_name["data"];
  EXPECT_EQ(names_of_linked, 41u);
  EXPECT_EQ(got.files.at(by_name["tiny"]).Size, 5);
  EXPECT_EQ(got.files.at(by_name["tiny"]).LinkCount, 2u);
  EXPECT_EQ(got.files.at(by_name["\u00fcn\u00ef \u2603"]).Size, 1);
  EXPECT_EQ(got.files.at(by_name["holes"]).Size, 100000);
  EXPECT_TRUE(got.files.at(by_name["empty"]).IsFolder);
  EXPECT_EQ(got.owners[linked.OwnerId], "Administrators");
  // Every file listed has an owner, those whose descriptor lies outside
  // its record (folders whose index filled the record) too. (The seed
  // keeps none of the root's, which no listing shows.)
  for (const auto& [file, facts] : got.files) {
    if (file == kRootRecord) continue;
    EXPECT_FALSE(got.owners[facts.OwnerId].empty()) << file;
  }
  for (const auto& [file, facts] : got.files) EXPECT_GE(file == 5 ? 16u : file, 16u);
}

}  // namespace
