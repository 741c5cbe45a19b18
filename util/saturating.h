#pragma once
// Sums of sizes that cannot wrap: a file system may report sparse files of
// up to 8 EiB each (XFS, btrfs), and two of them overflow a 64-bit sum. Such
// a sum stops at the largest value instead, which every view shows as the
// largest size there is.
#include <cstdint>
#include <limits>

inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
