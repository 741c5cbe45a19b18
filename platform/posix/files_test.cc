/*
 * Tests the POSIX file services, each in a fresh temporary folder made in SetUp and removed in
 * TearDown, so entry counts see only what the test left. ScopedFileSizeLimit caps file size for
 * one block, making writes stop short or fail mid-record so the clean-up paths of the atomic
 * writer and AppendToFile run. Further tests cover a rename that never replaces, path expansion,
 * folder creation, links, modes, devices, abandoned writes and owner names.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/platform.h"
#include "tests/support/global_objects.h"
#include "util/errors.h"

namespace {
class PlatformFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The optional lets each test construct its own folder here and destroy it in TearDown, before
    // the fixture itself goes.
    temp_dir_.emplace("tarvelo-files-");
    dir_ = temp_dir_->path();
  }
  void TearDown() override { temp_dir_.reset(); }
  // Counts every entry, dot files included, so a leftover temporary file changes the number.
  size_t Entries() const { return std::distance(std::filesystem::directory_iterator(dir_), {}); }
  std::optional<test_support::ScopedTempDir> temp_dir_;
  std::filesystem::path dir_;
};

// A file-size limit for the scope of one test, with the signal the kernel
// sends on it ignored (as the program does), so writes beyond it fail.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    // The whole limit is saved for the destructor; only the soft limit is lowered.
    getrlimit(RLIMIT_FSIZE, &saved_);
    // With SIGXFSZ ignored, a write past the limit fails or stops short instead of ending the
    // process.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};
TEST_F(PlatformFilesTest, RenameNeverReplacesAFile) {
  const std::string from = (dir_ / "a").string();
  const std::string to = (dir_ / "b").string();
  std::ofstream(from) << "a";
  std::ofstream(to) << "b";
  std::string error;
  // The existing "b" must keep its content and the call must say why it refused.
  EXPECT_FALSE(platform::RenameFile(from, to, error));
  EXPECT_FALSE(error.empty());
  std::string content;
  ASSERT_TRUE(platform::ReadWholeFile(to, content));
  EXPECT_EQ(content, "b");
  const std::string free = (dir_ / "c").string();
  EXPECT_TRUE(platform::RenameFile(from, free, error)) << error;
  EXPECT_FALSE(platform::FileExists(from));
  ASSERT_TRUE(platform::ReadWholeFile(free, content));
  EXPECT_EQ(content, "a");
}

}  // namespace

TEST_F(PlatformFilesTest, ExpandFullPathResolvesDotsButKeepsTrailingDelimiter) {
  // "." is dropped, ".." removes "b", and the trailing delimiter survives; in "/../x" the ".." at
  // the root has nothing to remove.
  EXPECT_EQ(platform::ExpandFullPath("/a/./b/../c/"), "/a/c/");
  EXPECT_EQ(platform::ExpandFullPath("/../x"), "/x");
  EXPECT_EQ(platform::ExpandFullPath("/"), "/");
  std::string relative = platform::ExpandFullPath("rel/");
  EXPECT_EQ(relative, std::filesystem::current_path().string() + "/rel/");
}

TEST_F(PlatformFilesTest, CreateDirectoriesMakesParentsAndFailsOnAFile) {
  std::string deep = (dir_ / "a" / "b c" / "d").string();
  EXPECT_TRUE(platform::CreateDirectories(deep));
  EXPECT_TRUE(platform::DirectoryExists(deep));
  std::ofstream((dir_ / "file").string()) << "x";
  // "file" already exists, so its mkdir reports EEXIST and the walk goes on; mkdir of "file/sub"
  // then fails, giving false.
  EXPECT_FALSE(platform::CreateDirectories((dir_ / "file" / "sub").string()));
  EXPECT_TRUE(platform::FileExists((dir_ / "file").string()));
  // FileExists is false for a folder, so this also checks that the name is not a plain file.
  EXPECT_FALSE(platform::FileExists(deep));
}

TEST_F(PlatformFilesTest, AtomicWriteReplacesWholeAndAppendAdds) {
  std::string path = (dir_ / "h.dat").string();
  platform::WriteFileAtomically(path, "old\r\n");
  platform::WriteFileAtomically(path, "new\r\n");
  platform::AppendToFile(path, "more\r\n");
  // Bytes, CR LF included, are kept exactly; only the second atomic write's content remains.
  EXPECT_EQ(test_support::ReadWholeFile(path), "new\r\nmore\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary left
  EXPECT_THROW(platform::WriteFileAtomically((dir_ / "none" / "x").string(), "x"), EInOutError);
  EXPECT_THROW(platform::AppendToFile((dir_ / "none" / "x").string(), "x"), EInOutError);
}

TEST_F(PlatformFilesTest, FailedWritesKeepTheOldFileAndLeaveNothingBehind) {
  const std::string path = (dir_ / "scanhistory.dat").string();
  const std::string old_content(100, 'o');
  platform::WriteFileAtomically(path, old_content);
  {
    // With 4096 bytes allowed and 100 held: the 10000-byte rewrite fails; the append writes 3996
    // bytes, then fails, and the file is cut back to 100; the new file was empty before, so it is
    // removed.
    ScopedFileSizeLimit limit(4096);
    EXPECT_THROW(platform::WriteFileAtomically(path, std::string(10000, 'n')), EInOutError);
    // A record that does not fit whole is not appended in part.
    EXPECT_THROW(platform::AppendToFile(path, std::string(5000, 'r')), EInOutError);
    EXPECT_THROW(platform::AppendToFile((dir_ / "new.qvfh").string(), std::string(5000, 'r')),
                 EInOutError);
  }
  EXPECT_EQ(test_support::ReadWholeFile(path), old_content);
  // Only the original file remains, so no temporary or partial file was left.
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(PlatformFilesTest, AtomicFileKeepsLinksModesAndProtection) {
  const std::string target = (dir_ / "target.txt").string();
  const std::string link = (dir_ / "link.txt").string();
  platform::WriteFileAtomically(target, "old");
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  std::filesystem::create_symlink("target.txt", link);
  // Writing through the link must leave the link a link, put the content in the target and keep
  // its 0640 mode.
  platform::WriteFileAtomically(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test_support::ReadWholeFile(target), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));

  std::string error;
  platform::AtomicFile file;
  EXPECT_FALSE(file.Open(dir_.string(), error));  // a folder is not replaced
  EXPECT_FALSE(error.empty());
  // A device is written in place, never replaced by a file.
  ASSERT_TRUE(file.Open("/dev/null", error)) << error;
  file.Write("x", 1);
  file.Commit();
  // /dev/null must still be a device after the commit.
  EXPECT_FALSE(std::filesystem::is_regular_file("/dev/null"));

  // Dropped without a commit: the old file stays, nothing else is left.
  ASSERT_TRUE(file.Open(target, error)) << error;
  file.Write("partial", 7);
  // Discard and, below, destruction without Commit must both leave "new" in place; the two entries
  // left are the target and the link.
  file.Discard();
  {
    platform::AtomicFile abandoned;
    ASSERT_TRUE(abandoned.Open(target, error));
    abandoned.Write("partial", 7);
  }
  EXPECT_EQ(test_support::ReadWholeFile(target), "new");
  EXPECT_EQ(Entries(), 2u);
}

TEST(PlatformNamesTest, OwnerOfAnIdWithoutEntryIsItsNumber) {
  // An id with no user entry comes back as its decimal number.
  EXPECT_EQ(platform::OwnerNameOfId(0), "root");
  EXPECT_EQ(platform::OwnerNameOfId(4012345678u), "4012345678");
}
