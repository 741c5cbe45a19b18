#include "scan/volume/ntfs/name_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(NameCollation, ListsByUpperCaseUnitsThenByCase) {
  // A table that upper-cases ASCII and é (U+00E9 -> U+00C9).
  std::vector<uint8_t> table(2 * 65536);
  for (uint32_t u = 0; u < 65536; ++u) {
    uint32_t up = (u >= 'a' && u <= 'z') ? u - 32 : u == 0xE9 ? 0xC9 : u;
    table[2 * u] = static_cast<uint8_t>(up);
    table[2 * u + 1] = static_cast<uint8_t>(up >> 8);
  }
  const ntfs::NameCollation collation(table);
  std::vector<std::string> names = {"b", "B", "_x", "a10", "a2", "A1", "\u00e9t\u00e9", "\u00c9t\u00e9z",
                                    "\U0001F600", "\uFF21", "ab", "a"};
  std::sort(names.begin(), names.end(),
            [&](const std::string& x, const std::string& y) { return collation.Before(x, y); });
  // '_' (0x5F) after the letters' upper case; a supplementary character's
  // surrogates (0xD83D) before U+FF21.
  const std::vector<std::string> listed = {"a", "A1", "a10", "a2", "ab", "B", "b", "_x",
                                           "\u00e9t\u00e9", "\u00c9t\u00e9z", "\U0001F600", "\uFF21"};
  EXPECT_EQ(names, listed);
  // Names equal but for case: by the first unit that differs, whether the
  // rest is ASCII or not.
  const std::pair<const char*, const char*> before[] = {
      {"A", "a"}, {"Ab", "aB"}, {"aB", "ab"}, {"ab", "abc"}, {"AB", "abc"}, {"Ab\u00e9", "aB\u00e9"},
      {"a\u00e9", "A\u00e9z"}, {"Z", "_"}, {"a_", "A\u00e9"}};
  for (const auto& [x, y] : before) {
    EXPECT_TRUE(collation.Before(x, y)) << x << " before " << y;
    EXPECT_FALSE(collation.Before(y, x)) << y << " after " << x;
  }
  EXPECT_FALSE(collation.Before("Ab", "Ab"));
}

}  // namespace
