#pragma once
// Shared by the fuzz targets: the input as text, and a private file holding it
// for readers that take a file name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

inline std::string FuzzText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A file of this process's own in the temporary folder ($TMPDIR: scripts/fuzz.sh
// points it into the build folder), rewritten for every input (fuzzing jobs
// may run side by side) and removed when the process ends.
inline const std::string& FuzzFile(const std::string& text) {
  struct Owned {
    std::string Name = (std::filesystem::temp_directory_path() /
                        ("tarvelo-fuzz-" + std::to_string(std::random_device{}()) + ".in"))
                           .string();
    ~Owned() { std::remove(Name.c_str()); }
  };
  static const Owned file;
  std::FILE* f = std::fopen(file.Name.c_str(), "wb");
  if (!f) __builtin_trap();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return file.Name;
}
