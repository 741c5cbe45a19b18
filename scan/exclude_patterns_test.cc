#include "scan/exclude_patterns.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(ShellPatternTest, MatchesAsTheShellDoes) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.log", "*.log", true},      {"a.log.1", "*.log", false},   {"", "*", true},
      {"", "?", false},              {"abc", "a?c", true},          {"ac", "a?c", false},
      {"b1", "[a-c][0-9]", true},    {"d1", "[a-c][0-9]", false},   {"d1", "[!a-c]1", true},
      {"]", "[]]", true},            {"[x", "[x", true},            {"aXbXc", "a*b*c", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
      {"A.LOG", "*.log", false},     {"x", "", false},              {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesShellPattern(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
  // "*" crosses the delimiter, as du's does.
  const std::string d = platform::PathDelimStr();
  EXPECT_TRUE(MatchesShellPattern("a" + d + "b" + d + "c.o", "a*.o"));
#ifndef _WIN32
  EXPECT_TRUE(MatchesShellPattern("*", "\\*"));
  EXPECT_FALSE(MatchesShellPattern("x", "\\*"));
#endif
}

TEST(ShellPatternTest, ExcludesByNameOrByPathBelowTheScannedFolder) {
  const std::string d = platform::PathDelimStr();
  TExcludePatterns patterns({"*.tmp", "cache" + d + "big"});
  EXPECT_TRUE(patterns.Excludes("x.tmp", "deep" + d + "x.tmp"));
  EXPECT_TRUE(patterns.Excludes("big", "cache" + d + "big"));
  EXPECT_FALSE(patterns.Excludes("big", "other" + d + "big"));
  EXPECT_FALSE(TExcludePatterns().Excludes("x.tmp", "x.tmp"));
}
