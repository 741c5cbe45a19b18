#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The entry names of a scan, one after another in large blocks.
class TNameStore {
 public:
  // Stores `name` and returns where it lies.
  uint64_t Add(std::string_view name);
  std::string_view At(uint64_t offset, size_t length) const {
    return std::string_view(FBlocks[offset >> kBlockBits].get() + (offset & (kBlock - 1)), length);
  }
  void clear();

 private:
  static constexpr size_t kBlockBits = 20;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;
  std::vector<std::unique_ptr<char[]>> FBlocks;
  size_t FUsed = kBlock;  // bytes used of the last block
};
