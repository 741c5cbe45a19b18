/*
 * Tests VolumeTree by feeding a hand-built volume through the sink calls, then running Complete,
 * FindStart and Replay, and comparing the walk events a recording visitor collects. Each test
 * calls these in that order, giving Complete and FindStart the same root. The checks cover listing
 * order, hidden dot names, loop and exclusion states, device numbers, a start below the root and
 * files reported out of number order.
 */
#include "scan/volume/volume_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns each event into one string, "D" with the folder and tag or "E" with path, state number,
// inode, device and hidden mark. Entry hands out tags 1, 2, ..., so "D /m/b/ 2" shows b was
// entered under the tag its own entry received.
struct Recorder : TTreeVisitor {
  std::vector<std::string> events;
  int64_t next = 1;
  void FolderEntered(const std::string& folder, int64_t tag) override {
    events.push_back("D " + folder + " " + std::to_string(tag));
  }
  int64_t Entry(const std::string& folder, const platform::DirectoryEntry& e, TWalkState state) override {
    events.push_back("E " + folder + std::string(e.Name) + " " + std::to_string(static_cast<int>(state)) + " ino" +
                     std::to_string(e.Id.Inode) + " dev" + std::to_string(e.Id.Device) +
                     ((e.Attributes & kAttrHidden) ? " hidden" : ""));
    return next++;
  }
};

// Modes default to 040755 for a folder and 0100644 for a file, and the other facts are fixed, so
// entries differ only in kind.
platform::DirectoryEntry Facts(bool folder, uint32_t mode = 0) {
  platform::DirectoryEntry e;
  e.IsFolder = folder;
  e.Mode = mode ? mode : (folder ? 040755 : 0100644);
  e.Attributes = folder ? kAttrDirectory : 0;
  e.ModifiedTime = 100;
  e.ChangedNs = 100 * 1000000000LL + 7;
  e.LinkCount = 1;
  return e;
}

// Root 2 holds "b" (folder 12, listed second by its order) and "a" (file 13,
// listed first); b holds ".dot" (14), "loop" naming b again, and a name of a
// file the reader never reported.
void Fill(volume::VolumeTree& tree) {
  tree.File(2, Facts(true));
  tree.File(12, Facts(true));
  tree.File(13, Facts(false));
  tree.File(14, Facts(false));
  tree.ListedName(12, 2, "b", 20);
  tree.ListedName(13, 2, "a", 10);
  tree.Name(14, 12, ".dot");
  tree.Name(12, 12, "loop");
  tree.Name(99, 12, "ghost");
}

TEST(VolumeTree, ReplaysTheWalksEventsInListingOrderUnderTheRules) {
  volume::VolumeTree tree;
  Fill(tree);
  std::string error;
  ASSERT_TRUE(tree.Complete(2, error)) << error;
  volume::ReplayPlace place;
  place.Inside = "/";
  place.Device = 77;
  place.DotNamesHidden = true;
  ASSERT_TRUE(tree.FindStart(2, place, error)) << error;
  Recorder r;
  const TWalkCounts counts = tree.Replay("/m/", place, r, TWalkRules());
  // a precedes b because ListedName gave it order 10 against 20, although b was reported first.
  // ghost (99) yields no event, and loop is reported with the Loop state.
  const std::vector<std::string> expected = {
      "D /m/ 0",
      "E /m/a 0 ino13 dev77",
      "E /m/b 0 ino12 dev77",
      "D /m/b/ 2",
      "E /m/b/.dot 0 ino14 dev77 hidden",
      "E /m/b/loop " + std::to_string(static_cast<int>(TWalkState::Loop)) + " ino12 dev77",
  };
  EXPECT_EQ(r.events, expected);
  // Only the start folder and b count; loop is not entered.
  EXPECT_EQ(counts.Folders, 2u);
}

TEST(VolumeTree, StartsBelowTheRootAndAppliesExcludes) {
  volume::VolumeTree tree;
  Fill(tree);
  std::string error;
  ASSERT_TRUE(tree.Complete(2, error));
  volume::ReplayPlace place;
  place.Inside = "/b/";
  ASSERT_TRUE(tree.FindStart(2, place, error)) << error;
  EXPECT_TRUE(tree.StartFacts(place).IsFolder);
  TWalkRules rules;
  rules.Excludes = TExcludePatterns({".dot"}, "/m");
  Recorder r;
  tree.Replay("/m/", place, r, rules);
  ASSERT_GE(r.events.size(), 2u);
  // Index 1 skips the start folder's "D" event. Device was left 0, and the excluded entry is still
  // reported, with the Excluded state.
  EXPECT_EQ(r.events[1], "E /m/.dot " + std::to_string(static_cast<int>(TWalkState::Excluded)) + " ino14 dev0");

  place.Inside = "/a/";  // a file, not a folder
  EXPECT_FALSE(tree.FindStart(2, place, error));
  place.Inside = "/none/";
  EXPECT_FALSE(tree.FindStart(2, place, error));
  EXPECT_NE(error.find("/none/"), std::string::npos);
}

// File 500 is reported before the root and 70 after it, yet both names still resolve.
TEST(VolumeTree, FilesReportedOutOfOrderAreFound) {
  volume::VolumeTree tree;
  tree.File(500, Facts(false));
  tree.File(2, Facts(true));
  tree.File(70, Facts(false));
  tree.Name(70, 2, "x");
  tree.Name(500, 2, "y");
  std::string error;
  ASSERT_TRUE(tree.Complete(2, error));
  volume::ReplayPlace place;
  place.Inside = "/";
  ASSERT_TRUE(tree.FindStart(2, place, error));
  Recorder r;
  tree.Replay("/m/", place, r, TWalkRules());
  ASSERT_EQ(r.events.size(), 3u);
  EXPECT_EQ(r.events[1], "E /m/x 0 ino70 dev0");
  EXPECT_EQ(r.events[2], "E /m/y 0 ino500 dev0");
}

}  // namespace
