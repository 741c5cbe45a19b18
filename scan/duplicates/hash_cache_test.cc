/*
 * Tests how duplicate files are read and how their hashes are cached, using real files in a
 * temporary folder. Pairs of files that differ inside or outside their edges are checked by edge
 * hash, full hash and byte comparison, and stamps carried from one read to the next make a
 * rewritten file fail. The cache is saved, loaded, damaged byte by byte, read ahead on its own,
 * and shared by the searches of one run, with each stamp field counting in the lookup.
 */
#include "scan/duplicates/hash_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/platform.h"
#include "scan/duplicates/content_hash.h"

namespace fs = std::filesystem;

namespace {

class HashFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test's name give each test and run its own folder, so files left over from
    // one cannot feed another.
    root_ = fs::temp_directory_path() / ("tarvelo-hashes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (root_ / name).string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anything hashes it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path root_;
  TReadBuffer buffer_;
};

TEST_F(HashFilesTest, EdgesTellApartWhatTheyHoldAndFullHashesTheRest) {
  const std::string edge(4096, 'e');
  struct {
    std::string a, b;
    bool same_edges, same_full;
  } cases[] = {
      {"short", "short", true, true},
      {"short", "shorx", false, false},  // whole content in the edges
      {edge + "middle" + edge, edge + "middle" + edge, true, true},
      {edge + "middle" + edge, edge + "midd1e" + edge, true, false},
      {edge + std::string(5000, 'm') + edge, edge + std::string(5000, 'm') + "x" + edge.substr(1), false, false},
  };
  // In the last case both files are 13192 bytes (4096 + 5000 + 4096). The x in b stands at byte
  // 9096, the first of its last 4096 bytes, so the edges already differ even though the middles
  // match.
  for (const auto& c : cases) {
    const std::string a = Write("a", c.a), b = Write("b", c.b);
    const int64_t size = static_cast<int64_t>(c.a.size());
    const THashRead ea = EdgeHashOf(a, size, {}, buffer_), eb = EdgeHashOf(b, size, {}, buffer_);
    ASSERT_TRUE(ea.Ok && eb.Ok) << ea.Cause << eb.Cause;
    EXPECT_EQ(ea.Hash == eb.Hash, c.same_edges) << c.a.size();
    // Each full read gets the stamp its edge read saw, so a file rewritten between the two reads
    // fails instead of mixing two contents.
    const THashRead fa = FullHashOf(a, size, &ea.Stamp, buffer_), fb = FullHashOf(b, size, &eb.Stamp, buffer_);
    ASSERT_TRUE(fa.Ok && fb.Ok) << fa.Cause << fb.Cause;
    EXPECT_EQ(fa.Hash == fb.Hash, c.same_full) << c.a.size();
    // A file whose edges are its whole content has one hash for both.
    if (EdgesAreWhole(size)) {
      EXPECT_EQ(ea.Hash, fa.Hash);
    }
    std::string cause;
    int64_t read = 0;
    EXPECT_EQ(SameContent(a, b, size, buffer_, cause, read), c.same_full);
    // Both files, each to its end where they are the same.
    if (c.same_full) {
      EXPECT_EQ(read, 2 * size);
    }
    EXPECT_GT(read, 0);
  }
}

TEST_F(HashFilesTest, FilesThatChangedOrCannotBeReadFail) {
  const std::string path = Write("f", std::string(10000, 'x'));
  // The size given is one byte short of the file's 10000, which is reported as a change since the
  // scan.
  EXPECT_EQ(EdgeHashOf(path, 9999, {}, buffer_).Cause, "changed since the scan");
  EXPECT_EQ(EdgeHashOf((root_ / "gone").string(), 10, {}, buffer_).Cause, "No such file or directory");
  THashRead edges = EdgeHashOf(path, 10000, {}, buffer_);
  ASSERT_TRUE(edges.Ok);
  // Rewritten after its edges were read: another time, not the file compared.
  platform::FileStamp before = edges.Stamp;
  // One nanosecond is enough for the stamps to differ.
  before.ChangedNs -= 1;
  EXPECT_EQ(FullHashOf(path, 10000, &before, buffer_).Cause, "changed while read");
  fs::create_symlink(path, root_ / "link");
  EXPECT_FALSE(EdgeHashOf((root_ / "link").string(), 10000, {}, buffer_).Ok);
}

TEST_F(HashFilesTest, CacheKeepsHashesByStampAndIgnoresDamage) {
  // The folder sub does not exist yet, so Save has to make it for the later Load to succeed.
  const std::string file = (root_ / "sub" / "cache").string();
  THashCache cache;
  // Device, inode, size and change time, in the order the read-ahead test varies them.
  platform::FileStamp s{1, 2, 3, 4};
  TCachedHashes h;
  h.Edge = {5, 6};
  h.Full = {7, 8};
  h.FullKnown = true;
  cache.Keep(s, h);
  cache.Save(file, "/scanned/");

  THashCache again;
  EXPECT_EQ(again.Load(file, "/scanned/"), "");
  ASSERT_NE(again.Find(s), nullptr);
  EXPECT_EQ(again.Find(s)->Full, h.Full);
  EXPECT_TRUE(again.Find(s)->FullKnown);
  platform::FileStamp later = s;
  later.ChangedNs += 1;
  EXPECT_EQ(again.Find(later), nullptr);
  // Another folder's cache starts afresh, quietly.
  EXPECT_EQ(again.Load(file, "/other/"), "");
  EXPECT_EQ(again.Find(s), nullptr);

  // Each offset (the first byte, one near the start and two near the end) is flipped alone, and
  // the file is restored after it; every such flip must fail the load and leave the cache empty.
  for (const size_t at : {size_t{0}, size_t{20}, fs::file_size(file) - 30, fs::file_size(file) - 1}) {
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_NE(again.Load(file, "/scanned/"), "") << at;
    EXPECT_EQ(again.Find(s), nullptr);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
  EXPECT_NE(again.Load(file, "/scanned/"), "");
}

TEST_F(HashFilesTest, CacheReadAheadFindsEachOfManyFilesByItsWholeStamp) {
  const std::string file = (root_ / "cache").string();
  constexpr uint64_t kFiles = 5000;
  THashCache cache;
  for (uint64_t i = 0; i < kFiles; ++i) {
    TCachedHashes h;
    h.Edge = {i, ~i};
    // Stamps differ only in inode and in a change time of 3 × i.
    cache.Keep({7, i, 4096, static_cast<int64_t>(3 * i)}, h);
  }
  cache.Save(file, "/scanned/");

  // The reading is made before the cache it fills; Take hands over what was read only for the same
  // file and folder.
  THashCacheReading reading(file, "/scanned/");
  THashCache again;
  EXPECT_EQ(reading.Take(file, "/scanned/", again), "");
  EXPECT_EQ(again.LoadedCount(), kFiles);
  for (uint64_t i = 0; i < kFiles; ++i) {
    const platform::FileStamp s{7, i, 4096, static_cast<int64_t>(3 * i)};
    const TCachedHashes* found = again.Find(s);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->Edge, (THash128{i, ~i}));
    // Any one field of the stamp different: another file, or this one changed.
    for (int field = 0; field < 4; ++field) {
      platform::FileStamp other = s;
      // Adding kFiles puts the inode past every kept one (0 to 4999), and a change time of 3i + 1
      // is never a multiple of 3, so no altered stamp can hit another entry.
      switch (field) {
        case 0: other.Device += 1; break;
        case 1: other.Inode += kFiles; break;
        case 2: other.Size += 1; break;
        default: other.ChangedNs += 1; break;
      }
      EXPECT_EQ(again.Find(other), nullptr) << i;
    }
  }
  // Taken once; asked again, or for another folder, the cache is read then.
  THashCache other;
  EXPECT_EQ(reading.Take(file, "/other/", other), "");
  EXPECT_EQ(other.LoadedCount(), 0u);
  EXPECT_EQ(reading.Take(file, "/scanned/", other), "");
  EXPECT_EQ(other.LoadedCount(), kFiles);
}

TEST_F(HashFilesTest, SearchesOfOneRunShareTheCacheAndWriteEachFileOnce) {
  const std::string file = (root_ / "cache").string();
  auto hashes = [](uint64_t edge, bool full) {
    TCachedHashes h;
    h.Edge = {edge, 0};
    // When known, the full hash is the edge plus one; when unknown, it stays zero.
    h.Full = {full ? edge + 1 : 0, 0};
    h.FullKnown = full;
    return h;
  };
  // a and b are both 100 bytes, c is larger, and small, at 10 bytes, lies below them.
  const platform::FileStamp a{1, 10, 100, 5}, b{1, 11, 100, 5}, c{1, 12, 9000, 5}, small{1, 13, 10, 5};
  THashCache cache;
  cache.Keep(small, hashes(4, true));
  cache.Save(file, "/scanned/");
  ASSERT_EQ(cache.Load(file, "/scanned/"), "");
  // The first search reads a and b; the next finds them, and reads c.
  THashCache run;
  ASSERT_EQ(run.Load(file, "/scanned/"), "");
  run.Keep(b, hashes(2, false));
  run.Keep(a, hashes(1, false));
  // Remember sits between the two searches; a, kept before it, is still found after it.
  run.Remember();
  ASSERT_NE(run.Find(a), nullptr);
  run.Keep(c, hashes(3, true));
  run.Keep(b, hashes(2, true));  // its whole content read this time
  run.Keep(a, *run.Find(a));
  // Files below the smallest size of the run stay found until the end.
  run.ForgetLoadedFrom(100);
  EXPECT_EQ(run.Find(a), nullptr);
  // After ForgetLoadedFrom(100) one loaded entry is left, and it is kept again so that the save
  // still holds it.
  ASSERT_EQ(run.Loaded().size(), 1u);
  run.Keep(run.Loaded()[0].first, run.Loaded()[0].second);
  // Six Keep calls name four stamps, and the second Keep of a and of b does not add to the count.
  EXPECT_EQ(run.KeptCount(), 4u);
  run.Save(file, "/scanned/");

  THashCache next;
  ASSERT_EQ(next.Load(file, "/scanned/"), "");
  EXPECT_EQ(next.FileCount(), 4u);
  // The full hash of a was never read, and the second Keep of b replaced its first.
  for (const auto& [stamp, edge, full] : {std::tuple{a, 1u, false}, {b, 2u, true}, {c, 3u, true}, {small, 4u, true}}) {
    const TCachedHashes* found = next.Find(stamp);
    ASSERT_NE(found, nullptr) << edge;
    EXPECT_EQ(found->Edge.Low, edge);
    EXPECT_EQ(found->FullKnown, full) << edge;
  }
}

}  // namespace
