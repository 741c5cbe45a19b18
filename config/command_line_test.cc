/*
 * Tests whole-argument matching, the last-containing-argument rule and value splitting. Each test
 * swaps the global CommandLine in for its own duration.
 */
#include "config/command_line.h"

#include <gtest/gtest.h>

namespace {
// Saves the global command line, installs the test's arguments, and puts the saved ones back when
// the test ends, so tests do not leak into each other.
struct CommandLineScope {
  explicit CommandLineScope(std::vector<std::string> args) : saved(CommandLine) { CommandLine = std::move(args); }
  ~CommandLineScope() { CommandLine = saved; }
  std::vector<std::string> saved;
};
}  // namespace

TEST(CommandLineTest, SwitchPresentIsWholeArgumentIgnoringAsciiCase) {
  CommandLineScope cl({"tarvelo", "/test", "/ODBC", "/odbc=1", "/\xC3\xA9"});
  EXPECT_TRUE(SwitchPresent("/test"));  // argument 1 counts
  EXPECT_TRUE(SwitchPresent("/odbc"));
  EXPECT_FALSE(SwitchPresent("/odb"));
  EXPECT_FALSE(SwitchPresent("/\xC3\x89"));  // É is not é: ASCII-only folding
}

TEST(CommandLineTest, ValueSwitchesTakeTheLastContainingArgument) {
  // "/systemtable:A" (2) and "x/SYSTEMTABLE;B" (3) both contain the switch, so 3 wins. It has no
  // ':', so the value is taken after ';'. "/datatable" (4) has no separator and yields "".
  CommandLineScope cl({"tarvelo", "/d", "/systemtable:A", "x/SYSTEMTABLE;B", "/datatable"});
  int k = SwitchArgumentIndex("/systemtable");
  EXPECT_EQ(k, 3);
  EXPECT_EQ(SwitchValue(CommandLine[k]), "B");
  EXPECT_EQ(SwitchValue(CommandLine[SwitchArgumentIndex("/datatable")]), "");
  EXPECT_EQ(SwitchArgumentIndex("/nothing"), 0);
  EXPECT_EQ(SwitchValue("/a:b;c"), "b;c");
  EXPECT_EQ(SwitchValue("/a:"), "");
}
