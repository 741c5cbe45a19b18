#include "platform/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/scratch_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::OpenDescriptors;

class DirectoryReaderTest : public test_support::ScratchTree {};

std::map<std::string, platform::DirectoryEntry> ByName(const platform::FolderListing& l) {
  std::map<std::string, platform::DirectoryEntry> m;
  for (const auto& e : l.Entries) m[std::string(e.Name)] = e;
  return m;
}

TEST_F(DirectoryReaderTest, AttributesSizesAndTimesMatchTheFileSystem) {
  File(".hidden", "x");
  File("readonly", "abc");
  chmod((root_ + "readonly").c_str(), 0444);
  mkfifo((root_ + "fifo").c_str(), 0644);
  Dir("target");
  symlink("target", (root_ + "link").c_str());
  symlink(".", (root_ + "loop").c_str());
  File("sparse");
  truncate((root_ + "sparse").c_str(), 1 << 30);
  platform::FolderReader reader;
  platform::FolderListing listing;
  reader.Read(root_, {}, listing);
  auto r = ByName(listing);

  EXPECT_EQ(r[".hidden"].Attributes, 0x02u);
  EXPECT_EQ(r["readonly"].Attributes, 0x01u);
  EXPECT_EQ(r["fifo"].Attributes, 0x04u);
  EXPECT_EQ(r["target"].Attributes, 0x10u);
  // Links are entries of their own, never followed.
  EXPECT_EQ(r["link"].Attributes, 0x400u);
  EXPECT_EQ(r["link"].Size, 6);
  EXPECT_FALSE(r["link"].IsFolder);
  EXPECT_FALSE(r["loop"].IsFolder);
  EXPECT_FALSE(r["target"].MountPoint);

  struct stat st;
  ASSERT_EQ(lstat((root_ + "sparse").c_str(), &st), 0);
  const auto& sparse = r["sparse"];
  EXPECT_EQ(sparse.Size, 1 << 30);
  EXPECT_EQ(sparse.AllocatedSize, static_cast<int64_t>(st.st_blocks) * 512);
  EXPECT_EQ(sparse.ModifiedTime, st.st_mtime);
  EXPECT_EQ(sparse.AccessedTime, st.st_atime);
  EXPECT_EQ(sparse.OwnerId, st.st_uid);
  EXPECT_GE(sparse.CreatedTime, st.st_mtime - 5);  // birth time where kept, else mtime
  EXPECT_LE(sparse.CreatedTime, st.st_mtime);
}

TEST_F(DirectoryReaderTest, FolderReaderGivesEveryEntryWithItsMetadata) {
  File("plain", "abc");
  File("linked", "12");
  link((root_ + "linked").c_str(), (root_ + "second").c_str());
  Dir("sub/inner");
  symlink("sub", (root_ + "link").c_str());
  chmod((root_ + "plain").c_str(), 0640);
  platform::FolderReader reader;
  platform::FolderListing l;
  reader.Read(root_, {}, l);
  ASSERT_TRUE(l.Opened);
  EXPECT_EQ(l.Error, "");
  auto m = ByName(l);
  ASSERT_EQ(m.size(), 5u);
  struct stat st;
  ASSERT_EQ(lstat((root_ + "plain").c_str(), &st), 0);
  EXPECT_EQ(m["plain"].Size, 3);
  EXPECT_EQ(m["plain"].Mode, static_cast<uint32_t>(st.st_mode));
  EXPECT_EQ(m["plain"].OwnerId, st.st_uid);
  EXPECT_EQ(m["plain"].GroupId, st.st_gid);
  EXPECT_EQ(m["plain"].LinkCount, 1u);
  EXPECT_EQ(m["plain"].Id.Inode, st.st_ino);
  EXPECT_EQ(m["linked"].LinkCount, 2u);
  EXPECT_EQ(m["linked"].Id, m["second"].Id);
  EXPECT_TRUE(m["sub"].IsFolder);
  EXPECT_FALSE(m["sub"].PseudoFileSystem);
  EXPECT_FALSE(m["link"].IsFolder);
  EXPECT_EQ(m["link"].Attributes, 0x400u);
  ASSERT_EQ(stat(root_.c_str(), &st), 0);
  EXPECT_EQ(l.Id.Inode, st.st_ino);

  // The sub-folder by the id its parent gave; another id is refused.
  reader.Read(root_ + "sub/", m["sub"].Id, l);
  EXPECT_TRUE(l.Opened);
  EXPECT_EQ(l.Entries.size(), 1u);
  platform::FolderId other = m["sub"].Id;
  other.Inode += 1;
  reader.Read(root_ + "sub/", other, l);
  EXPECT_FALSE(l.Opened);
  EXPECT_EQ(l.Error, "folder changed during the scan");
  // A link is never read as the folder it names.
  reader.Read(root_ + "link/", m["sub"].Id, l);
  EXPECT_FALSE(l.Opened);
  reader.Read(root_ + "missing/", m["sub"].Id, l);
  EXPECT_FALSE(l.Opened);
  EXPECT_NE(l.Error, "");
}

// Folders far below the path limit are read in any order, a reader holding
// no descriptor between reads.
TEST_F(DirectoryReaderTest, FolderReaderReachesDeepFoldersInAnyOrder) {
  const int kDepth = 3000;  // "d/" each: 6,000 bytes, beyond the path limit
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::vector<platform::FolderId> ids;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    struct stat st;
    fstat(fd, &st);
    ids.push_back({(static_cast<uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev), st.st_ino});
  }
  int f = openat(fd, "leaf", O_CREAT | O_WRONLY, 0644);
  close(f);
  close(fd);
  auto path_at = [&](int depth) {
    std::string p = root_;
    for (int i = 0; i <= depth; ++i) p += "d/";
    return p;
  };
  const int before = OpenDescriptors();
  {
    platform::FolderReader reader, fresh;
    platform::FolderListing l;
    for (int depth : {kDepth - 1, 10, kDepth - 2, kDepth - 1}) {
      reader.Read(path_at(depth), ids[depth], l);
      ASSERT_TRUE(l.Opened) << depth << " " << l.Error;
      ASSERT_EQ(l.Entries.size(), 1u);
      EXPECT_EQ(l.Entries[0].Name, depth == kDepth - 1 ? "leaf" : "d");
      EXPECT_EQ(OpenDescriptors(), before);
    }
    fresh.Read(path_at(kDepth - 1), ids[kDepth - 1], l);  // the whole path from the root
    EXPECT_TRUE(l.Opened) << l.Error;
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// A folder reached from a folder held open, step by step: a rename above
// changes nothing, a folder replaced on the way is named as such, and the
// folder above is taken up again only while it is the same one.
TEST_F(DirectoryReaderTest, RoutesFromAHeldFolderSurviveRenamesAbove) {
  Dir("top/mid/leaf");
  File("top/mid/leaf/file");
  auto id_of = [&](const std::string& rel) {
    struct stat st;
    EXPECT_EQ(stat((root_ + rel).c_str(), &st), 0) << rel;
    return platform::FolderId{(static_cast<uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev), st.st_ino};
  };
  platform::FolderReader reader;
  platform::FolderListing top;
  reader.Read(root_ + "top/", platform::FolderRoute{}, id_of("top"), true, top);
  ASSERT_TRUE(top.Opened && top.Handle);
  const platform::FolderId mid = id_of("top/mid"), leaf = id_of("top/mid/leaf");
  fs::rename(root_ + "top", root_ + "moved");
  Dir("top/mid/leaf");  // a namesake where the old path leads

  platform::FolderRoute route{top.Handle, {{"mid", mid}, {"leaf", leaf}}};
  platform::FolderListing l;
  reader.Read(root_ + "top/mid/leaf/", route, leaf, true, l);
  ASSERT_TRUE(l.Opened) << l.Error;
  ASSERT_EQ(l.Entries.size(), 1u);
  EXPECT_EQ(l.Entries[0].Name, "file");
  ASSERT_TRUE(l.Handle);
  EXPECT_TRUE(platform::ParentOf(*l.Handle, mid));
  EXPECT_FALSE(platform::ParentOf(*l.Handle, leaf));

  // A folder on the way replaced by another of the same name.
  fs::rename(root_ + "moved/mid", root_ + "old-mid");
  fs::create_directories(root_ + "moved/mid/leaf");
  reader.Read(root_ + "top/mid/leaf/", route, leaf, false, l);
  EXPECT_FALSE(l.Opened);
  EXPECT_EQ(l.Error, "folder changed during the scan");
  EXPECT_FALSE(l.OutOfHandles);
  fs::remove(root_ + "moved/mid/leaf");
  fs::remove(root_ + "moved/mid");
  reader.Read(root_ + "top/mid/leaf/", route, leaf, false, l);
  EXPECT_EQ(l.Error, "No such file or directory");

  // The last step, said to be no mount point (then its own listing tells
  // it apart): the folder found is the one named, or refused.
  fs::rename(root_ + "old-mid", root_ + "moved/mid");
  route.NoMountPoint = true;
  reader.Read(root_ + "top/mid/leaf/", route, leaf, false, l);
  ASSERT_TRUE(l.Opened) << l.Error;
  EXPECT_EQ(l.Id, leaf);
  EXPECT_EQ(l.Entries.size(), 1u);
  fs::rename(root_ + "moved/mid/leaf", root_ + "old-leaf");
  fs::create_directories(root_ + "moved/mid/leaf");
  reader.Read(root_ + "top/mid/leaf/", route, leaf, false, l);
  EXPECT_FALSE(l.Opened);
  EXPECT_EQ(l.Error, "folder changed during the scan");
  EXPECT_TRUE(l.Entries.empty());
}

// A scan is no use of the folders it lists: their access times stay (an
// old one, which a listing on a relatime mount would move to now).
TEST_F(DirectoryReaderTest, ListingLeavesTheFolderAccessTime) {
  Dir("sub");
  File("sub/file");
  const struct timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "sub").c_str(), times, 0), 0);
  platform::FolderReader reader;
  platform::FolderListing top;
  reader.Read(root_, platform::FolderRoute{}, {}, true, top);
  ASSERT_TRUE(top.Opened && top.Handle);
  const platform::FolderId sub = ByName(top)["sub"].Id;
  platform::FolderListing l;
  reader.Read(root_ + "sub/", platform::FolderRoute{top.Handle, {{"sub", sub}}, true}, sub, false, l);
  ASSERT_TRUE(l.Opened) << l.Error;
  EXPECT_EQ(l.Entries.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat((root_ + "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_atime, 1000000000);
}

// Out of descriptors, a read says so, so the walk can wait or go on with
// fewer threads; it is not taken for a folder that cannot be read.
TEST_F(DirectoryReaderTest, OutOfDescriptorsIsToldApart) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit none = saved;
  none.rlim_cur = 3;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  platform::FolderReader reader;
  platform::FolderListing l;
  reader.Read(root_, {}, l);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(l.Opened);
  EXPECT_TRUE(l.OutOfHandles);
  EXPECT_EQ(l.Error, "Too many open files");
  reader.Read(root_, {}, l);
  EXPECT_TRUE(l.Opened);
  EXPECT_FALSE(l.OutOfHandles);
}

}  // namespace
