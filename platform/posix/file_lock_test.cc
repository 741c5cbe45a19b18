#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/global_objects.h"

namespace {

TEST(FileLockTest, OneHolderAtATimeUntilItLetsGo) {
  test_support::ScopedTempDir dir("tarvelo-lock-");
  const std::string path = (dir.path() / "spool.lock").string();
  std::string error;
  platform::FileLock first;
  ASSERT_EQ(first.Acquire(path, 0, error), platform::FileLock::kLocked) << error;
  // Another holder, even in this process, waits its time and gives up.
  platform::FileLock second;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Acquire(path, 200, error), platform::FileLock::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(path, 0, error), platform::FileLock::kLocked) << error;
  // A folder that is not there cannot hold the lock file.
  platform::FileLock third;
  EXPECT_EQ(third.Acquire((dir.path() / "missing" / "x.lock").string(), 0, error),
            platform::FileLock::kFailed);
  EXPECT_FALSE(error.empty());
}

}  // namespace
