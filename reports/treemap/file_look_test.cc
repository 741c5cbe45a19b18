/*
 * Checks FileLookOf against a table of names, st_mode values and categories. Versioned .so names
 * look like libraries whatever the mode. Regular files with any execute bit and no extension, or
 * digits after the last dot, look like programs. Other names, other file types, mode 0 and any
 * category other than kCategoryOther keep the category's look.
 */
#include "reports/treemap/file_look.h"

#include <gtest/gtest.h>

#include "scan/scan_details.h"

namespace {

// Octal st_mode values: regular files (0100000) with various permissions, a directory (040000) and
// a symbolic link (0120000).
constexpr uint32_t kFile = 0100644, kExecutable = 0100755, kUserExecutable = 0100700, kFolder = 040755,
                   kLink = 0120777;

TEST(FileLook, LibrariesByNameProgramsByModeOnlyForFilesOfNoKnownType) {
  struct Case {
    const char* name;
    uint32_t mode;
    int category;
    TFileLook look;
  } cases[] = {
      {"libfoo.so.1", kFile, kCategoryOther, TFileLook::Library},
      {"libfoo.so.1.2.3", kFile, kCategoryOther, TFileLook::Library},
      {"libfoo.so.1.2.3", kExecutable, kCategoryOther, TFileLook::Library},
      {"libfoo.so.1.", kFile, kCategoryOther, TFileLook::AsCategory},
      {"libfoo.so.1a", kFile, kCategoryOther, TFileLook::AsCategory},
      {"libfoo.so.", kFile, kCategoryOther, TFileLook::AsCategory},
      {"notes.so.txt", kFile, kCategoryOther, TFileLook::AsCategory},
      {".so.1", kFile, kCategoryOther, TFileLook::AsCategory},
      {"bash", kExecutable, kCategoryOther, TFileLook::Program},
      {"rsync", kUserExecutable, kCategoryOther, TFileLook::Program},
      {"python3.11", kExecutable, kCategoryOther, TFileLook::Program},
      {".hook", kExecutable, kCategoryOther, TFileLook::Program},
      {"README", kFile, kCategoryOther, TFileLook::AsCategory},
      {"data.xyz", kExecutable, kCategoryOther, TFileLook::AsCategory},
      {"bin", kFolder, kCategoryOther, TFileLook::AsCategory},
      {"sh", kLink, kCategoryOther, TFileLook::AsCategory},
      {"tool", 0, kCategoryOther, TFileLook::AsCategory},  // mode unknown
      // A category from the lists stands.
      {"run", kExecutable, 7, TFileLook::AsCategory},
      {"libfoo.so.1", kFile, 4, TFileLook::AsCategory},
  };
  // On failure the mode is printed in octal, as it is written in the table.
  for (const Case& c : cases) EXPECT_EQ(FileLookOf(c.name, c.mode, c.category), c.look) << c.name << " " << std::oct << c.mode;
}

}  // namespace
