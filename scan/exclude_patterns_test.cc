#include "scan/exclude_patterns.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Paths written with "/", in the platform's delimiter.
std::string P(std::string path) {
  for (char& c : path)
    if (c == '/') c = platform::kPathDelim;
  return path;
}

}  // namespace

// du's rule: the path from the folder as named, and every tail after a
// delimiter; the hash-set and fixed-text kinds behave as the ones tried
// one by one.
TEST(ExcludePatternsTest, MatchesThePathAndEveryTail) {
  struct Case {
    const char* pattern;
    const char* below;
    bool excluded;
  } cases[] = {
      {"a/b", "a/b", true},       {"a/b", "x/a/b", true},        {"a/b", "x/a/bc", false},
      {"a/b", "a/b/c", false},    {"*/cache", "cache", true},    {"*/cache", "x/y/cache", true},
      {"a/*", "x/a/f", true},     {"a/*", "xa/f", false},         {"t/a", "a", true},
      {"t", "a", false},          {"cache*", "x/cache.d", true}, {"cache*", "x/mycache", false},
      {"*.o", "x/y.o", true},     {"*.o", "x/y.oo", false},      {"x/*/c", "x/y/c", true},
      {"x/*/c", "z/x/y/c", true}, {"x/*/c", "x/y/d", false},     {"[ab]/c", "q/b/c", true},
      {"b", "ab", false},         {"f?", "d/f1", true},
  };
  for (const Case& c : cases) {
    const TExcludePatterns patterns({P(c.pattern)}, "t");
    EXPECT_EQ(patterns.Excludes("", P(c.below)), c.excluded) << c.pattern << " " << c.below;
  }
  EXPECT_FALSE(TExcludePatterns().Excludes("x", "x"));
}

TEST(ExcludePatternsTest, TheFolderAsNamed) {
  for (const char* top : {"t", "t/", "t//", "/s/t"}) {
    const TExcludePatterns patterns({P("t/a")}, P(top));
    EXPECT_TRUE(patterns.Excludes("a", "a")) << top;
    EXPECT_FALSE(patterns.Excludes("b", "b")) << top;
  }
  EXPECT_TRUE(TExcludePatterns({P("/a")}, P("/")).Excludes("a", "a"));
  EXPECT_FALSE(TExcludePatterns({P("t/a")}, "").Excludes("a", "a"));
}

#ifndef _WIN32
TEST(ExcludePatternsTest, EscapesAsDuTakesThem) {
  // Without wildcards du looks the pattern up whole: its escapes go, a
  // backslash at the end stays.
  EXPECT_TRUE(TExcludePatterns({"a\\b"}, "t").Excludes("ab", "ab"));
  EXPECT_TRUE(TExcludePatterns({"a\\"}, "t").Excludes("a\\", "a\\"));
  EXPECT_FALSE(TExcludePatterns({"*a\\"}, "t").Excludes("a\\", "a\\"));
  EXPECT_TRUE(TExcludePatterns({"\\*"}, "t").Excludes("*", "*"));
  EXPECT_FALSE(TExcludePatterns({"\\*"}, "t").Excludes("x", "x"));
}
#endif

// Windows' rule, whatever the system running the test: "/" and "\" are one
// delimiter, and case does not count, in patterns and paths alike.
TEST(ExcludePatternsTest, NamesComparedAsWindowsComparesThem) {
  const TNameRules windows{'\\', '/', true};
  struct Case {
    const char* pattern;
    const char* below;
    bool excluded;
  } cases[] = {
      {"data/plain", "data\\plain", true}, {"data\\plain", "x\\DATA\\Plain", true},
      {"data/plain", "data\\plainer", false}, {"*.LOG", "x\\a.log", true},
      {"*.log", "x\\A.LOG", true},          {"*.log", "x\\a.logs", false},
      {"CACHE*", "x\\cache.d", true},       {"f?.TXT", "d\\F1.txt", true},
      {"[a-c]x", "d\\BX", true},            {"T/a", "a", true},
  };
  for (const Case& c : cases) {
    const TExcludePatterns patterns({c.pattern}, "t/", windows);
    EXPECT_EQ(patterns.Excludes("", c.below), c.excluded) << c.pattern << " " << c.below;
  }
#ifndef _WIN32
  // Linux names keep their case.
  EXPECT_FALSE(TExcludePatterns({"*.LOG"}, "t").Excludes("a.log", "a.log"));
  EXPECT_FALSE(TExcludePatterns({"A"}, "t").Excludes("a", "a"));
#endif
}
