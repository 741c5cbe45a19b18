/*
 * Tests the file search: how a mask matches a path, how an ordered list of filter lines picks the
 * entries to report, how target folders are normalised and merged, and what a real walk over a
 * small temporary tree reports. The walk tests record each begin, folder, entry and finish event
 * as a string, with "D " marking a folder entered and "E " an entry. This lets the order and the
 * counts be checked against the tree that the fixture builds.
 */
#include "scan/find_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

TEST(MaskTest, WildcardsAndCase) {
  // A name without an extension is matched with a dot appended, so "*." picks out names that have
  // none. A final "?" stands for at most one character, and empty text matches only an empty mask
  // or "*".
  const struct {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"/a/notes.", "*.", true},          // a name without extension gets a dot
      {"/a/notes.txt", "*.", false},
      {"/a/README.TXT", "*.txt", true},   // ASCII letters fold
      {"abc", "abc?", true},              // a final "?" also matches nothing
      {"abcd", "abc?", true},
      {"abcde", "abc?", false},
      {"/x/keep/y.tmp", "*/keep/*", true},
      {"/x/keeper/y.tmp", "*/keep/*", false},
      {"aXbXc", "a*b*c", true},
      {"aXbX", "a*b*c", false},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"ab", "a", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9*", false},  // only ASCII letters fold
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

TEST(FilterTest, FirstMatchingLineDecides) {
  TFileCriteria criteria;
  EXPECT_TRUE(criteria.Matches("/d/", "anything"));
  // Unprefixed and "<" lines exclude and ">" lines include. The first line that matches decides,
  // and a name that no line matches is reported, as the empty list above shows.
  criteria.Filters() = {"*.tmp", ">*/keep/*"};
  EXPECT_FALSE(criteria.Matches("/d/keep/", "a.tmp"));  // the exclusion comes first
  EXPECT_TRUE(criteria.Matches("/d/keep/", "a.txt"));
  // The include line now comes first and wins for keep. Elsewhere "a.TMP" still meets "*.tmp" by
  // case folding.
  criteria.Filters() = {">*/keep/*", "<*.tmp"};
  EXPECT_TRUE(criteria.Matches("/d/keep/", "a.tmp"));
  EXPECT_FALSE(criteria.Matches("/d/other/", "a.TMP"));
  // Makefile is tested as "Makefile." and excluded; make.txt matches no line and is kept.
  criteria.Filters() = {"*."};
  EXPECT_FALSE(criteria.Matches("/d/", "Makefile"));
  EXPECT_TRUE(criteria.Matches("/d/", "make.txt"));
}

TEST(TargetPathTest, NormalisedToOneAbsoluteFolder) {
  const std::string here = std::filesystem::current_path().string() + "/";
  EXPECT_EQ(TTargetPaths::NormaliseFolder("/tmp"), "/tmp/");
  EXPECT_EQ(TTargetPaths::NormaliseFolder("/tmp/"), "/tmp/");
  // Blanks around the text are trimmed and ".." is resolved before the delimiter is appended.
  EXPECT_EQ(TTargetPaths::NormaliseFolder(" \t/usr/lib/../bin \n"), "/usr/bin/");
  // Text before a "<" or ">" is dropped here, yet a folder that exists with those characters in
  // its name keeps them.
  EXPECT_EQ(TTargetPaths::NormaliseFolder("junk>/var"), "/var/");
  EXPECT_EQ(TTargetPaths::NormaliseFolder("junk</var"), "/var/");
  // A relative folder is made absolute from the current directory.
  EXPECT_EQ(TTargetPaths::NormaliseFolder("sub"), here + "sub/");
  // A folder whose own name holds "<", ">" or blanks is taken as it is.
  const std::filesystem::path odd = std::filesystem::temp_directory_path() / " t<i>x> ";
  std::filesystem::create_directories(odd);
  EXPECT_EQ(TTargetPaths::NormaliseFolder(odd.string()), odd.string() + "/");
  std::filesystem::remove(odd);

  TFileCriteria criteria;
  criteria.SetLocation("/tmp");
  ASSERT_EQ(criteria.TargetPaths().Count(), 1u);
  EXPECT_EQ(criteria.TargetPaths().Items(0).fFolder, "/tmp/");
  TTargetPaths paths;
  // One folder with and without its trailing delimiter counts once, a file path adds its folder,
  // and Find ignores ASCII case: three adds give two targets.
  paths.AddFolderAndMasks("/tmp");
  paths.AddFolderAndMasks("/tmp/");
  paths.AddPath("/var/log/syslog");
  EXPECT_EQ(paths.Count(), 2u);
  EXPECT_NE(paths.Find("/VAR/LOG/"), nullptr);
}

class FinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's with a unique suffix and creates the folder. The tree then
    // holds two files at the top, one in s, one in s/keep, and the empty folder e.
    char tmpl[] = "/tmp/tarvelo-find-XXXXXX";
    root_ = mkdtemp(tmpl);
    root_ += "/";
    fs::create_directories(root_ + "s/keep");
    for (const char* f : {"a.tmp", "b", "s/c.tmp", "s/keep/d.tmp"}) std::ofstream(root_ + f) << "x";
    fs::create_directories(root_ + "e");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<std::string> Run(TFindFile& finder) {
    std::vector<std::string> events;
    finder.OnFolderChange = [&](const std::string& folder, int64_t) { events.push_back("D " + folder); };
    // Files and folders alike are logged as location plus name, and the handler returns 0 for
    // each.
    finder.OnFileMatch = [&](const TFileDetails& d) {
      events.push_back("E " + std::string(d.Location) + std::string(d.Name));
      return 0;
    };
    finder.OnSearchBegin = [&](TFindFile&) { events.push_back("begin"); };
    finder.OnSearchFinish = [&](TFindFile&) { events.push_back("finish"); };
    // The location is given without its trailing delimiter; ActiveTarget shows it comes back with
    // one.
    finder.Criteria().Files().SetLocation(root_.substr(0, root_.size() - 1));
    finder.Execute();
    return events;
  }
  std::string root_;
};

TEST_F(FinderTest, ReportsEveryEntryAndEntersEveryFolder) {
  TFindFile finder;
  std::vector<std::string> events = Run(finder);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), "begin");
  EXPECT_EQ(events[1], "D " + root_);
  EXPECT_EQ(events.back(), "finish");
  std::multiset<std::string> got(events.begin(), events.end());
  for (const char* e : {"E a.tmp", "E b", "E s", "E e", "D s/", "D e/", "E s/c.tmp", "E s/keep",
                        "D s/keep/", "E s/keep/d.tmp"}) {
    // The two-character prefix is kept and the root goes between it and the relative part: "D s/"
    // becomes "D " + root_ + "s/".
    std::string want = std::string(e).substr(0, 2) + root_ + (e + 2);
    EXPECT_EQ(got.count(want), 1u) << want;
  }
  // Begin and finish, the root's folder event, and the ten listed lines (seven entries and three
  // folder events). Each listed line was counted once, so nothing is reported twice or left over.
  EXPECT_EQ(events.size(), 2u + 1 + 10);
  EXPECT_EQ(finder.ActiveTarget()->fFolder, root_);
}

TEST_F(FinderTest, FilteredWalkStillEntersExcludedFolders) {
  TFindFile finder;
  // The include line comes first, so d.tmp under keep survives "*.tmp".
  finder.Criteria().Files().Filters() = {">*/keep/*", "*.tmp", "*/s."};  // "s" is tested as "s."
  std::vector<std::string> events = Run(finder);
  std::set<std::string> got(events.begin(), events.end());
  EXPECT_FALSE(got.count("E " + root_ + "a.tmp"));
  EXPECT_FALSE(got.count("E " + root_ + "s/c.tmp"));
  EXPECT_FALSE(got.count("E " + root_ + "s"));  // left out of the report...
  EXPECT_TRUE(got.count("D " + root_ + "s/"));  // ...but entered
  EXPECT_TRUE(got.count("E " + root_ + "s/keep/d.tmp"));
  EXPECT_TRUE(got.count("E " + root_ + "b"));
}

TEST_F(FinderTest, HandlerErrorEndsTheWalkAfterTheFinishEvent) {
  TFindFile finder;
  bool finished = false;
  finder.OnFolderChange = [](const std::string&, int64_t) {};
  // Every entry throws: Execute must pass the exception on, yet OnSearchFinish has run by then.
  finder.OnFileMatch = [](const TFileDetails&) -> int64_t { throw std::runtime_error("boom"); };
  finder.OnSearchFinish = [&](TFindFile&) { finished = true; };
  // Here the location keeps its trailing delimiter, the other form from Run's.
  finder.Criteria().Files().SetLocation(root_);
  EXPECT_THROW(finder.Execute(), std::runtime_error);
  EXPECT_TRUE(finished);
}

}  // namespace
