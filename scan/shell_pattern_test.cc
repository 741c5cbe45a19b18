/*
 * Checks MatchesShellPattern against a table of text and pattern pairs, each with the answer
 * fnmatch gives. It then checks the fixed prefix and suffix, the star-position tests and the
 * never-match test of TShellPattern. Escape rows, and the never-match check on a lone backslash,
 * run only where _WIN32 is not defined, because only there does a backslash make the next
 * character plain.
 */
#include "scan/shell_pattern.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

// Each row as fnmatch (no flags, UTF-8 locale) answers it.
TEST(ShellPatternTest, MatchesAsFnmatchDoes) {
  // One row: the text, the pattern, and whether fnmatch reports a match.
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.log", "*.log", true},
      {"a.log.1", "*.log", false},
      {"", "*", true},
      {"", "?", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"b1", "[a-c][0-9]", true},
      {"d1", "[a-c][0-9]", false},
      {"d1", "[!a-c]1", true},
      {"d1", "[^a-c]1", true},
      {"]", "[]]", true},
      {"]", "[!]]", false},
      {"b", "[b-a]", false},
      {"-", "[a-]", true},
      {"[x", "[x", true},
      {"x", "[x", false},
      {"[[", "[[", true},
      {"aXbXc", "a*b*c", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
      {"A.LOG", "*.log", false},
      {"x", "", false},
      {"", "", true},
      {".hidden", "*", true},
      {"a/b/c.o", "a*.o", true},
      {"a/b", "a?b", true},
      {"a/b", "a[!x]b", true},
      // Classes, and what only looks like one.
      {"x7", "*[[:digit:]]", true},
      {"xd", "*[[:digit:]]", false},
      {"d", "[[:digit]", true},  // a set of "[:digit", as fnmatch reads it
      {"d]", "[[:digit]]", true},
      {"7", "[[:foo:]7]", false},
      {"7", "[7[:foo:]]", true},
      {"a", "[[:alpha:][:digit:]]", true},
      {" ", "[[:space:]]", true},
      {"a", "[[=a=]]", true},
      {"b", "[[.a.]-c]", true},
      // UTF-8: a character at a time, and where that fails a byte at a time.
      {"é", "?", true},
      {"é", "??", true},
      {"é", "???", false},
      {"日", "??", false},
      {"é", "[é]", true},
      {"xé", "*é", true},
      {"bad\xff.log", "bad?.log", true},
      {"\xff", "[!a]", true},
  };
  // The streamed text and pattern name the failing row in the test output.
  for (const Case& c : cases) EXPECT_EQ(MatchesShellPattern(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
#ifndef _WIN32
  // A pattern ending in a lone backslash matches nothing, not even its own text ("a\\" against
  // "a\\"), and "[\\" is a set that never closes.
  const Case escapes[] = {
      {"*", "\\*", true},  {"x", "\\*", false},   {"a\\", "a\\", false},  {"]", "[\\]]", true},
      {"a", "[\\", false}, {"\\", "*\\\\", true}, {"-", "[a\\-z]", true}, {"b", "[a\\-z]", false},
  };
  for (const Case& c : escapes)
    EXPECT_EQ(MatchesShellPattern(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
#endif
}

TEST(ShellPatternTest, FixedTextsAroundTheWildcards) {
  // The lone backslash pattern is built on every platform but checked only under the POSIX guard
  // below.
  const TShellPattern prefix("build/*"), suffix("*.o"), both("a*b?c"), none("\\");
  EXPECT_TRUE(prefix.IsPrefixStar());
  EXPECT_EQ(prefix.FixedPrefix(), "build/");
  EXPECT_FALSE(prefix.IsSuffixStar());
  EXPECT_TRUE(suffix.IsSuffixStar());
  EXPECT_EQ(suffix.FixedSuffix(), ".o");
  // The "?" in "a*b?c" rules out both star forms, yet the fixed text still runs up to the first
  // wildcard ("a") and after the last ("c").
  EXPECT_FALSE(both.IsPrefixStar() || both.IsSuffixStar());
  EXPECT_EQ(both.FixedPrefix(), "a");
  EXPECT_EQ(both.FixedSuffix(), "c");
  // A lone "*" counts as a prefix star whose fixed text is empty.
  EXPECT_TRUE(TShellPattern("*").IsPrefixStar());
#ifndef _WIN32
  EXPECT_TRUE(none.NeverMatches());
#endif
}
