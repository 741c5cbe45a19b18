/*
 * Checks StampNs at the edges of what 64-bit nanoseconds hold, in seconds and in 100 ns ticks.
 */
#include "platform/content_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(StampNsTest, TimesPastWhatNanosecondsHoldStandAtTheEnds) {
  struct Case {
    int64_t units, unit_ns, ns, stamp;
  } cases[] = {
      {0, 1000000000, 0, 0},
      {1700000000, 1000000000, 5, 1700000000000000005},
      {-1, 1000000000, 999999999, -1},
      {9223372035, 1000000000, 999999999, 9223372035999999999},  // the last second that fits
      {12884901887, 1000000000, 0, INT64_MAX},                     // ext4's year 2378
      {-12884901887, 1000000000, 0, INT64_MIN},
      {17000000000000000, 100, 0, 1700000000000000000},  // 100 ns ticks since 1970
      {INT64_MAX - 116444736000000000LL, 100, 0, INT64_MAX},  // NTFS's largest time
  };
  // The limit is (INT64_MAX - 999999999) / unit_ns units: 9223372035 seconds, so that second with
  // 999999999 ns still fits and any later one stands at INT64_MAX.
  for (const Case& c : cases)
    EXPECT_EQ(platform::StampNs(c.units, c.unit_ns, c.ns), c.stamp) << c.units << " x " << c.unit_ns;
}
