/*
 * Checks owner parsing, the text and well-known names of SIDs, and the walk over one $SDS block,
 * built by hand from a single self-relative descriptor.
 */
#include "scan/volume/ntfs/security_descriptors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ntfs;

// A self-relative descriptor whose owner is S-1-5-21-1-2-3-1001.
std::vector<uint8_t> Descriptor() {
  std::vector<uint8_t> d = {1, 0, 0x04, 0x80, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xE9, 3, 0, 0};
  return d;
}

TEST(SecurityDescriptors, OwnerSidAndItsNames) {
  const std::vector<uint8_t> d = Descriptor();
  const std::string_view sid = OwnerSid(d.data(), d.size());
  EXPECT_EQ(SidText(sid), "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(WellKnownSidName(sid), "");
  const uint8_t system[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  EXPECT_EQ(WellKnownSidName({reinterpret_cast<const char*>(system), sizeof system}), "SYSTEM");
  // The owner's offset or its count of sub-authorities past the end.
  for (size_t at : {4u, 21u}) {
    std::vector<uint8_t> broken = d;
    broken[at] = 200;
    EXPECT_TRUE(OwnerSid(broken.data(), broken.size()).empty()) << at;
  }
}

TEST(SecurityDescriptors, EntriesOfABlockUpToTheFirstGap) {
  std::vector<uint8_t> block(256, 0);
  const std::vector<uint8_t> d = Descriptor();
  for (uint32_t i = 0; i < 2; ++i) {
    // Descriptor() is 48 bytes, so each entry is 68 with its 20-byte header; ForEachDescriptor
    // rounds that up to 16-byte alignment, 80, which is why entries sit 80 apart. At 160 the
    // length stays 0, which ends the walk after two entries.
    uint8_t* e = block.data() + 80 * i;
    // The id is read little-endian from bytes 4 and 5, so the low byte i and a high byte of 1 give
    // 0x100 and 0x101.
    e[4] = static_cast<uint8_t>(0x100 + i);
    e[5] = 1;
    e[16] = static_cast<uint8_t>(20 + d.size());
    std::copy(d.begin(), d.end(), e + 20);
  }
  std::vector<uint32_t> ids;
  ForEachDescriptor(block.data(), block.size(), [&](uint32_t id, const uint8_t* p, size_t n) {
    ids.push_back(id);
    EXPECT_EQ(SidText(OwnerSid(p, n)), "S-1-5-21-1-2-3-1001");
  });
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x100, 0x101}));
}

}  // namespace
