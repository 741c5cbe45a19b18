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

// Random folders and names through the matcher and through the plain test of
// every pattern. Characters come from the alphabet or, where a filler is
// given, are the filler three times in four (long runs without a pattern's
// first byte). Folders come as a walk gives them: mostly a sub-folder of the
// one before, a sibling or a folder further up, so the matcher's reuse of
// what a path shares with the one before is tested at every length.
namespace {

void ExpectAgreesWithEachPatternTestedAlone(const std::vector<std::string>& list, const std::string& alphabet,
                                            char filler, size_t longest_name) {
  std::mt19937 random(7);
  auto text = [&](size_t longest) {
    std::string s;
    const size_t n = random() % (longest + 1);
    for (size_t i = 0; i < n; ++i)
      s += filler && random() % 4 ? filler : alphabet[random() % alphabet.size()];
    return s;
  };
  std::vector<TTempPattern> patterns;
  for (const std::string& p : list) patterns.push_back(*ParseTempPattern(p));
  TTempMatcher matcher(patterns);
  ASSERT_FALSE(matcher.Empty());
  std::string folder = "/";
  for (int32_t folder_index = 0; folder_index < 1000; ++folder_index) {
    // Short paths, or one match early in a path would decide every
    // folder below it.
    if (random() % 2 == 0 || folder.size() > 24) {
      // Up: back to a delimiter before the end, or anywhere (a folder the
      // walk gives out of order).
      const size_t cut = random() % folder.size();
      const size_t up = random() % 4 ? folder.rfind('/', cut) : cut;
      folder.resize(up == std::string::npos ? 1 : up + 1);
    }
    folder += text(10) + "/";
    for (int file = 0; file < 12; ++file) {
      const std::string name = text(longest_name);
      const std::string upper = AsciiUpper(folder + name);
      bool expected = false;
      for (const TTempPattern& p : patterns) expected = expected || p.Matches(upper);
      ASSERT_EQ(matcher.Matches(folder_index, folder, name), expected) << folder << name;
    }
  }
}

}  // namespace

// A small alphabet, so overlapping patterns, patterns inside others, matches
// across folder and name, and case all come up often.
TEST(TempPatternsTest, MatcherAgreesWithEachPatternTestedAlone) {
  for (const std::vector<std::string>& list : {
           std::vector<std::string>{"*.TMP", "~$", "*/.CACHE/*", "/VAR/TMP/*", "*ABAB*", "*BA", "A", "*AAB*"},
           {"*ABC*", "*BC", "*C*", "/A*"},
           {"/AB/*", "/ABBA*"},  // prefixes only
           {"*B/A*"},
       })
    ExpectAgreesWithEachPatternTestedAlone(list, "aAbBcC./~$T", 0, 6);
  EXPECT_TRUE(TTempMatcher({}).Empty());
}

// Lists whose patterns begin with few distinct bytes, so names are searched
// for those bytes a block at a time: long names, the byte at every position of
// a block and in the tail, several in one block, matches begun in the folder
// and finished in the name, bytes above 0x7f.
TEST(TempPatternsTest, BlockWiseSearchAgreesWithEachPatternTestedAlone) {
  for (const std::vector<std::string>& list : {
           std::vector<std::string>{"*.TMP", "*.SWP", "~$", "*/.CACHE/*", "*.$$$", ".~LOCK.", "/VAR/TMP/*"},
           {"*.B", "*..A*"},
           {"*B/A*", "*BB*"},
           {"*~"},
       })
    ExpectAgreesWithEachPatternTestedAlone(list, "aAbBcCtTmMpP./~$\x80\xff_0", 'x', 40);
}
