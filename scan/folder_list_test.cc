#include "scan/folder_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "scan/folder_texts.h"

namespace {

const std::string D(1, platform::kPathDelim);

// Paths made with the platform's delimiter: "r/a/b/" -> "/r/a/b/" on POSIX.
std::string P(const std::string& parts) {
  std::string path = D;
  for (char c : parts) path += c == '/' ? platform::kPathDelim : c;
  return path;
}

// Folders added by whole path come back as they went in, in walk order or
// not; each finds its parent when the parent was added before it, and keeps
// its whole path when not.
TEST(FolderList, PathsComeBackAndParentsAreFound) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::vector<int32_t> parents;
  };
  const std::vector<Case> cases = {
      {"walk order", {P("r/"), P("r/a/"), P("r/a/b/"), P("r/c/"), P("r/c/a/")}, {-1, 0, 1, 0, 3}},
      {"deepest first", {P("r/"), P("r/a/b/"), P("r/a/"), P("r/c/")}, {-1, -1, 0, 0}},
      {"jump back up", {P("r/"), P("r/a/"), P("r/a/b/"), P("r/a/b/c/"), P("r/a/x/")}, {-1, 0, 1, 2, 1}},
      {"same name in two folders", {P("r/"), P("r/a/"), P("r/b/"), P("r/b/a/"), P("r/a/a/")}, {-1, 0, 0, 2, 1}},
      {"parent added out of order", {P("r/"), P("r/x/"), P("r/y/"), P("r/x/z/")}, {-1, 0, 0, 1}},
      {"no delimiter at the end", {P("r/"), P("r/odd")}, {-1, -1}},
      {"two roots", {P("r/"), P("s/"), P("s/t/"), P("r/u/")}, {-1, -1, 1, 0}},
      {"odd bytes", {P("r/"), P("r/\xff\x01\"<&/"), P("r/\xff\x01\"<&/\n/")}, {-1, 0, 1}},
  };
  for (const Case& c : cases) {
    TFolderList list;
    for (const std::string& path : c.paths) list.push_back(path);
    ASSERT_EQ(list.size(), c.paths.size()) << c.what;
    std::vector<std::string> back(list.begin(), list.end());
    EXPECT_EQ(back, c.paths) << c.what;
    for (size_t k = 0; k < c.paths.size(); ++k) EXPECT_EQ(list.Parent(k), c.parents[k]) << c.what << " " << k;
    TFolderPathBuilder builder(list);
    for (size_t k : {size_t{0}, c.paths.size() - 1, size_t{1}, c.paths.size() - 1, size_t{0}})
      EXPECT_EQ(builder.Path(k), c.paths[k]) << c.what << " " << k;
    TFolderList moved = std::move(list);
    EXPECT_EQ(std::vector<std::string>(moved.begin(), moved.end()), c.paths) << c.what;
  }
}

// Folders compare as their paths do, without the paths being built; a name
// that begins another compares by the delimiter after it.
TEST(FolderList, ComparesAsPathsCompare) {
  TFolderList list;
  const std::vector<std::string> paths = {P("r/"), P("r/ab/"), P("r/ab/z/"), P("r/a/"), P("r/a-/"), P("r/a/b/"),
                                          P("r/\xff/"), P("r/b/"), P("r/b/a/"), P("q/"), P("r/ab/z/y/")};
  for (const std::string& path : paths) list.push_back(path);
  for (size_t a = 0; a < paths.size(); ++a)
    for (size_t b = 0; b < paths.size(); ++b) {
      const int want = paths[a].compare(paths[b]);
      const int got = list.Compare(a, b);
      EXPECT_EQ(want < 0, got < 0) << paths[a] << " vs " << paths[b];
      EXPECT_EQ(want == 0, got == 0) << paths[a] << " vs " << paths[b];
    }
}

// A chain far deeper than paths allow costs memory with its names only,
// and its deepest path is whole.
TEST(FolderList, DeepChainKeepsNamesOnly) {
  TFolderList list;
  list.push_back(P("deep/"));
  constexpr size_t kDepth = 20000;
  for (size_t k = 1; k <= kDepth; ++k) list.AddChild(k - 1, "d");
  const std::string deepest = list.Path(kDepth);
  EXPECT_EQ(deepest.size(), P("deep/").size() + 2 * kDepth);
  EXPECT_EQ(deepest.substr(deepest.size() - 4), "d" + D + "d" + D);
  EXPECT_EQ(list.Depth(kDepth), kDepth);
  // Walk order again by whole path: each finds its parent at once.
  TFolderList again;
  TFolderPathBuilder paths(list);
  for (size_t k = 0; k <= 2000; ++k) again.push_back(paths.Path(k));
  for (size_t k = 1; k <= 2000; ++k) ASSERT_EQ(again.Parent(k), static_cast<int32_t>(k - 1));
}

// Texts made per folder are the same whether all are kept or made again
// when the folder changes.
TEST(FolderTexts, KeptOrNotGiveTheSameTexts) {
  TFolderList list;
  for (const char* path : {"r/", "r/a/", "r/a/b/", "r/c/"}) list.push_back(P(path));
  auto make = [](const std::string& path, std::string& out) { out = "<" + path + ">"; };
  TFolderTexts kept(list, make), made(list, make, 10);
  EXPECT_TRUE(kept.AllKept());
  EXPECT_FALSE(made.AllKept());
  for (size_t k : {2, 0, 0, 3, 1, 2}) {
    EXPECT_EQ(kept.Of(k), "<" + list.Path(k) + ">");
    EXPECT_EQ(made.Of(k), "<" + list.Path(k) + ">");
  }
}

}  // namespace
