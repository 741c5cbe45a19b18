#pragma once
// A scratch folder for tests that build trees, and the count of the
// process's open descriptors (tests that check a walk holds few).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

inline int OpenDescriptors() {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++count;
  }
  return count;
}

// Root_ is a fresh folder ending in "/", removed afterwards with everything
// in it however deep.
class ScratchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // Removing folders is slow on a disk mounted with discard; a memory file
    // system, where there is one, keeps deep trees quick.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
      fs::path candidate = base / ("tarvelo-tree-" + std::to_string(std::rand()) + "-" + std::to_string(attempt));
      if (fs::create_directory(candidate)) {
        root_ = candidate.string() + "/";
        break;
      }
    }
  }
  void TearDown() override {
    // Deep trees defeat recursive removal by path; a shell rm copes.
    std::string command = "rm -rf '" + root_ + "'";
    (void)std::system(command.c_str());
  }
  void File(const std::string& rel, const std::string& content = "") {
    std::ofstream(root_ + rel, std::ios::binary) << content;
  }
  void Dir(const std::string& rel) { std::filesystem::create_directories(root_ + rel); }
  std::string root_;
};

}  // namespace test_support
