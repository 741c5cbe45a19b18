#include "util/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourTest, StoredColoursBecomeSixWebDigits) {
  const std::pair<int32_t, const char*> cases[] = {
      {0x0000FF, "FF0000"},  // red is stored in the lowest byte
      {0x123456, "563412"},
      {0x000000, "000000"},
      // Bits above the three colour bytes (a system-colour flag, a negative
      // value from a hand-edited store) never reach the page.
      {static_cast<int32_t>(0x80000005), "050000"},
      {-1, "FFFFFF"},
  };
  for (const auto& [stored, hex] : cases)
    EXPECT_EQ(RgbToHex(StoredColourToRgb(stored)), hex) << std::hex << stored;
}

}  // namespace
