#include "scan/name_store.h"

#include <cstring>
#include <stdexcept>

uint64_t TNameStore::Add(std::string_view name) {
  // Offsets have 39 bits in an entry (512 GiB of names).
  if (((FBlocks.size() + 1) << kBlockBits) > (uint64_t{1} << 39)) throw std::length_error("name store full");
  if (name.size() > kBlock) name = name.substr(0, kBlock);
  if (FUsed + name.size() > kBlock) {
    FBlocks.push_back(std::unique_ptr<char[]>(new char[kBlock]));
    FUsed = 0;
  }
  const uint64_t offset = ((FBlocks.size() - 1) << kBlockBits) + FUsed;
  if (!name.empty()) std::memcpy(FBlocks.back().get() + FUsed, name.data(), name.size());
  // An empty name still takes a byte: every entry's offset is its own.
  FUsed += name.empty() ? 1 : name.size();
  return offset;
}

void TNameStore::clear() {
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  FUsed = kBlock;
}
