#pragma once
// What a file of no known type looks like on the treemap. The extension lists
// leave shared libraries with a version after ".so" (libfoo.so.1.2.3) and
// programs without an extension in "Other", which is most of a system folder;
// the map colours them as the libraries and programs they are. Only the
// colour changes: the file's category, and every report that counts by
// category, stay as the scan found them.
#include <cstdint>
#include <string_view>

enum class TFileLook : uint8_t {
  AsCategory,  // coloured by its category
  Library,     // name.so.N[.N...]
  Program,     // an executable file without an extension (or a version as one)
};

// name: the file's name; mode: its POSIX st_mode bits (0 when unknown);
// category: the category the scan gave it. Only files of no known type
// (category "Other") are looked at.
TFileLook FileLookOf(std::string_view name, uint32_t mode, int category);
