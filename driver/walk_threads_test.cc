#include "driver/walk_threads.h"

#include <gtest/gtest.h>

namespace {

// Which count the walk starts with, and which it takes on a share met
// inside the tree, for each place and each value given.
TEST(WalkThreadsTest, NetworkFileSystemsTakeTheirOwnDefault) {
  const platform::FileSystemKind local{"ext4", false}, share{"nfs4", true};
  struct Case {
    platform::FileSystemKind fs;
    TWalkThreadSources given;
    int count, network;
    const char* why;  // a part of the reason given
    const char* problem;
  } cases[] = {
      {local, {}, 3, 32, "one per processor and one more): the folder is on a local file system (ext4)", ""},
      {share, {}, 32, 32, "(the default there): the folder is on a network or FUSE file system (nfs4)", ""},
      {share, {"", "", "48", "c.ini"}, 48, 48, "NetworkThreads in custom.ini", ""},
      {local, {"", "5", "40", "c.ini"}, 5, 40, "Threads in custom.ini", ""},
      {share, {"", "5", "", "c.ini"}, 32, 32, "network", ""},
      // The switch decides on any file system, for the whole walk.
      {share, {"/threads:1", "", "48", "c.ini"}, 1, 1, "1 thread, as /threads:1 says", ""},
      {local, {"/Threads:200", "", "", "c.ini"}, 64, 64, "64 threads", ""},
      // Values that are no count fall back, and say so.
      {share, {"/threads:x", "5", "48", "c.ini"}, 32, 32, "the default there",
       "Not a number of threads (1 or more): /threads:x; using 32."},
      {share, {"", "", "-4", "c.ini"}, 32, 32, "the default there",
       "Not a number of threads (1 or more): c.ini: NetworkThreads=-4; using 32."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.Switch + "|" + c.given.Threads + "|" + c.given.NetworkThreads + "|" + c.fs.Type);
    const TWalkThreads t = ChooseWalkThreads(c.fs, c.given, 3);
    EXPECT_EQ(t.Count, c.count);
    EXPECT_EQ(t.NetworkCount, c.network);
    EXPECT_NE(t.Why.find(c.why), std::string::npos) << t.Why;
    EXPECT_EQ(t.Problem, c.problem);
  }
}

#ifdef _WIN32
// A \\server\share path is a share without asking the network; a local
// drive is not.
TEST(WalkThreadsTest, UncPathsAreOnTheNetwork) {
  EXPECT_TRUE(platform::FileSystemOf("\\\\server\\share\\folder\\").Network);
  EXPECT_TRUE(platform::FileSystemOf("\\\\?\\UNC\\server\\share\\").Network);
  EXPECT_FALSE(platform::FileSystemOf("C:\\").Network);
  EXPECT_FALSE(platform::FileSystemOf("\\\\?\\C:\\").Network);
}
#endif

}  // namespace
