#include "driver/scan_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ScanFolderTest, EveryNameOfAFolderGivesOneAbsoluteForm) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string here = cwd == "/" ? cwd : cwd + "/";
  struct Case {
    std::string argument, folder;
  } cases[] = {
      {".", here},
      {"./", here},
      {"tree", here + "tree/"},
      {"tree/../tree/./", here + "tree/"},
      {here + "tree", here + "tree/"},
      {"/a//b/../c", "/a/c/"},
      {"", "/"},  // names no folder: the run reports it as not found
  };
  for (const Case& c : cases) EXPECT_EQ(ScanFolderOf(c.argument), c.folder) << c.argument;
}
