/*
 * Checks that each way of naming one folder (relative, with "." or "..", doubled delimiters or
 * absolute) gives the same absolute form ending in the delimiter.
 */
#include "driver/scan_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"

TEST(ScanFolderTest, EveryNameOfAFolderGivesOneAbsoluteForm) {
  const std::string d = platform::PathDelimStr();
  std::string here = std::filesystem::current_path().string();
  // Every expected form ends in the delimiter, so one is added unless current_path already ends in
  // it.
  if (here.back() != d[0]) here += d;
  struct Case {
    std::string argument, folder;
  } cases[] = {
      {".", here},
      {"." + d, here},
      {"tree", here + "tree" + d},
      {"tree" + d + ".." + d + "tree" + d + "." + d, here + "tree" + d},
      {here + "tree", here + "tree" + d},
      {here + "a" + d + d + "b" + d + ".." + d + "c", here + "a" + d + "c" + d},
      {"", d},  // names no folder: the run reports it as not found
  };
  for (const Case& c : cases) EXPECT_EQ(ScanFolderOf(c.argument), c.folder) << c.argument;
}
