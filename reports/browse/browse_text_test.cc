/*
 * Checks ScreenName on plain, wide, control, invalid, C1, bidirectional-override and cut-short
 * names, and checks the number, change, bar and date formats, each case against its expected
 * screen text.
 */
#include "reports/browse/browse_text.h"

#include <gtest/gtest.h>

TEST(BrowseText, NamesKeepValidTextAndEscapeEveryByteThatCouldSteerTheTerminal) {
  const struct {
    std::string_view Name, Shown;
  } kCases[] = {
      {"plain.txt", "plain.txt"},
      {"漢字 wide", "漢字 wide"},
      {"esc\x1b[2Jx", "esc\\x1B[2Jx"},
      {"line\nfeed\tand\x7f", "line\\x0Afeed\\x09and\\x7F"},
      {"bad\xff\xfe", "bad\\xFF\\xFE"},
      {"c1\xc2\x9b", "c1\\xC2\\x9B"},             // CSI of C1
      {"rtl\xe2\x80\xae!", "rtl\\xE2\\x80\\xAE!"},  // right-to-left override
      {"cut\xe6\xbc", "cut\\xE6\\xBC"},           // a sequence cut short
  };
  for (const auto& c : kCases) EXPECT_EQ(ScreenName(c.Name), c.Shown) << c.Name;
}

TEST(BrowseText, NumbersChangesAndBars) {
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(33704), "33,704");
  EXPECT_EQ(GroupedNumber(-1234567), "-1,234,567");
  EXPECT_EQ(ChangeText(0, false), "0");
  EXPECT_EQ(ChangeText(5, true), "new");
  EXPECT_EQ(ShareBar(1, 2, 10), "[#####     ]  50.0%");
  // A whole of 0 gives an empty bar and 0.0%.
  EXPECT_EQ(ShareBar(5, 0, 4), "[    ]   0.0%");
  EXPECT_EQ(ScreenScanDate("20261214093622"), "2026-12-14 09:36:22");
}
