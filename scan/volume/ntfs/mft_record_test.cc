/*
 * Builds records with RecordBuilder and runs them through ApplyFixups, ParseHeader and
 * CollectAttributes. The tests check restored stride bytes, torn writes, unused and BAAD records,
 * and attributes whose length no longer fits their record.
 */
#include "scan/volume/ntfs/mft_record.h"

#include <gtest/gtest.h>

#include "tests/support/ntfs_volume_builder.h"

namespace {

using namespace ntfs;
using namespace ntfs::test;

TEST(MftRecord, FixupsPutBackTheBytesOfEachStrideAndCatchATornWrite) {
  RecordBuilder builder(30, 2, 1);
  // A value that spans the end of the first stride.
  builder.Resident(kData, std::vector<uint8_t>(600, 0xAB));
  std::vector<uint8_t> record = builder.Bytes();
  // Before fix-ups, the end of the first stride holds the check value; afterwards it holds the
  // value's own byte.
  EXPECT_EQ(record[510], 0x07);
  std::vector<uint8_t> torn = record;
  ASSERT_EQ(ApplyFixups(record.data(), record.size()), RecordState::Good);
  EXPECT_EQ(record[510], 0xAB);
  EXPECT_EQ(record[1022], 0x00);
  // A second stride whose end no longer matches the check value is a torn write.
  torn[1022] = 0x08;
  EXPECT_EQ(ApplyFixups(torn.data(), torn.size()), RecordState::Damaged);
  // All zeros carries neither the FILE nor the BAAD signature, so it is Unused.
  std::vector<uint8_t> blank(1024, 0);
  EXPECT_EQ(ApplyFixups(blank.data(), blank.size()), RecordState::Unused);
  std::vector<uint8_t> bad = builder.Bytes();
  std::memcpy(bad.data(), "BAAD", 4);
  EXPECT_EQ(ApplyFixups(bad.data(), bad.size()), RecordState::Damaged);
}

TEST(MftRecord, AnAttributeThatDoesNotFitItsRecordIsMalformed) {
  std::vector<uint8_t> record =
      RecordBuilder(31, 1, 1).Standard(0, 0x20).FileName(Reference(5, 5), u"name").Bytes();
  ASSERT_EQ(ApplyFixups(record.data(), record.size()), RecordState::Good);
  RecordHeader h;
  ASSERT_TRUE(ParseHeader(record.data(), record.size(), h));
  FileFacts facts;
  ASSERT_TRUE(CollectAttributes(record.data(), h, facts));
  ASSERT_EQ(facts.Names.size(), 1u);
  EXPECT_EQ(facts.Names[0].Length, 4);
  // The second attribute's length reaches past the bytes in use; then a
  // length of zero, which would never move on.
  for (uint32_t length : {0x400u, 0u}) {
    std::vector<uint8_t> broken = record;
    // The first attribute starts at 0x38, and its length gives the start of the second.
    const uint32_t second = 0x38 + ntfs::Le32(record.data() + 0x38 + 4);
    broken[second + 4] = static_cast<uint8_t>(length);
    broken[second + 5] = static_cast<uint8_t>(length >> 8);
    // h still comes from the intact record, so BytesInUse is unchanged and only the attribute's
    // own length is wrong.
    facts.Clear();
    EXPECT_FALSE(CollectAttributes(broken.data(), h, facts)) << length;
  }
}

}  // namespace
