#include "scan/temp_patterns.h"

#include <gtest/gtest.h>

#include <random>

#include "util/text.h"

TEST(TempPatternsTest, AllFourForms) {
  // "~$" anywhere, "*.TMP" anywhere, "*CACHE*" anywhere, and a path prefix;
  // the lone "*" never matches.
  EXPECT_TRUE(MatchesTempPattern("/S/~$DOC.DOC", "~$"));
  EXPECT_TRUE(MatchesTempPattern("/S/X.TMP", "*.TMP"));
  EXPECT_TRUE(MatchesTempPattern("/S/X.TMP/Y", "*.TMP"));  // inside a folder name too
  EXPECT_TRUE(MatchesTempPattern("/S/MYCACHE/Z", "*CACHE*"));
  EXPECT_TRUE(MatchesTempPattern("/TMP/JUNK/A", "/TMP/*"));
  EXPECT_FALSE(MatchesTempPattern("/S/TMP/JUNK", "/TMP/*"));
  EXPECT_FALSE(MatchesTempPattern("/S/ANY", "*"));
  EXPECT_FALSE(MatchesTempPattern("/S/ANY", "**"));
}

// The matcher against the plain test of every pattern, on random folders and
// names over a small alphabet, so overlapping patterns, patterns inside
// others, matches across folder and name, and case all come up often.
TEST(TempPatternsTest, MatcherAgreesWithEachPatternTestedAlone) {
  const std::vector<std::string> lists[] = {
      {"*.TMP", "~$", "*/.CACHE/*", "/VAR/TMP/*", "*ABAB*", "*BA", "A", "*AAB*"},
      {"*ABC*", "*BC", "*C*", "/A*"},
      {"/AB/*", "/ABBA*"},  // prefixes only
      {"*B/A*"},
  };
  const std::string alphabet = "aAbBcC./~$T";
  std::mt19937 random(7);
  auto text = [&](size_t longest) {
    std::string s;
    const size_t n = random() % (longest + 1);
    for (size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (const auto& list : lists) {
    std::vector<TTempPattern> patterns;
    for (const std::string& p : list) patterns.push_back(*ParseTempPattern(p));
    TTempMatcher matcher(patterns);
    ASSERT_FALSE(matcher.Empty());
    for (int32_t folder_index = 0; folder_index < 400; ++folder_index) {
      const std::string folder = "/" + text(8) + "/";
      for (int file = 0; file < 8; ++file) {
        const std::string name = text(6);
        const std::string upper = AsciiUpper(folder + name);
        bool expected = false;
        for (const TTempPattern& p : patterns) expected = expected || p.Matches(upper);
        ASSERT_EQ(matcher.Matches(folder_index, folder, name), expected) << folder << name;
      }
    }
  }
  EXPECT_TRUE(TTempMatcher({}).Empty());
}

// Lists whose patterns begin with few distinct bytes, so names are searched
// for those bytes a block at a time: long names, the byte at every position of
// a block and in the tail, several in one block, matches begun in the folder
// and finished in the name, bytes above 0x7f, each checked against the plain
// test.
TEST(TempPatternsTest, BlockWiseSearchAgreesWithEachPatternTestedAlone) {
  const std::vector<std::string> lists[] = {
      {"*.TMP", "*.SWP", "~$", "*/.CACHE/*", "*.$$$", ".~LOCK.", "/VAR/TMP/*"},
      {"*.B", "*..A*"},
      {"*B/A*", "*BB*"},
      {"*~"},
  };
  const std::string alphabet = "aAbBcCtTmMpP./~$\x80\xff_0";
  std::mt19937 random(11);
  auto text = [&](size_t longest) {
    std::string s;
    const size_t n = random() % (longest + 1);
    for (size_t i = 0; i < n; ++i) s += random() % 4 ? 'x' : alphabet[random() % alphabet.size()];
    return s;
  };
  for (const auto& list : lists) {
    std::vector<TTempPattern> patterns;
    for (const std::string& p : list) patterns.push_back(*ParseTempPattern(p));
    TTempMatcher matcher(patterns);
    for (int32_t folder_index = 0; folder_index < 300; ++folder_index) {
      const std::string folder = "/" + text(10) + "/";
      for (int file = 0; file < 20; ++file) {
        const std::string name = text(40);
        const std::string upper = AsciiUpper(folder + name);
        bool expected = false;
        for (const TTempPattern& p : patterns) expected = expected || p.Matches(upper);
        ASSERT_EQ(matcher.Matches(folder_index, folder, name), expected) << folder << name;
      }
    }
  }
}
