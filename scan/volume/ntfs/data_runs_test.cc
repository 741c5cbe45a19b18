#include "scan/volume/ntfs/data_runs.h"

#include <gtest/gtest.h>

namespace {

using ntfs::DecodeRuns;

TEST(DataRuns, DecodesRunsHolesAndBackwardSteps) {
  // 8 clusters at 0x100, a hole of 4, 2 clusters 0x20 before the first.
  const uint8_t bytes[] = {0x21, 0x08, 0x00, 0x01, 0x01, 0x04, 0x11, 0x02, 0xE0, 0x00};
  std::vector<ntfs::Run> runs;
  ASSERT_TRUE(DecodeRuns(bytes, sizeof bytes, 0, 0x1000, runs, 16));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Lcn, 0x100u);
  EXPECT_EQ(runs[0].Length, 8u);
  EXPECT_TRUE(runs[1].Sparse);
  EXPECT_EQ(runs[1].Vcn, 8u);
  EXPECT_EQ(runs[2].Vcn, 12u);
  EXPECT_EQ(runs[2].Lcn, 0xE0u);
}

TEST(DataRuns, RefusesRunsNoVolumeHas) {
  const std::vector<std::vector<uint8_t>> bad = {
      {0x11, 0x00, 0x01, 0x00},              // a run of no clusters
      {0x11, 0x08, 0x7F, 0x00},              // past the end of a volume of 0x80 clusters
      {0x11, 0x08, 0x80, 0x00},              // before its start
      {0x91, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},  // an offset field of 9 bytes
      {0x31, 0x08, 0x10},                    // cut short
  };
  for (const auto& bytes : bad) {
    std::vector<ntfs::Run> runs;
    EXPECT_FALSE(DecodeRuns(bytes.data(), bytes.size(), 0, 0x80, runs, 16)) << int(bytes[0]);
  }
  // More runs than allowed.
  std::vector<uint8_t> many;
  for (int i = 0; i < 20; ++i) many.insert(many.end(), {0x11, 0x01, 0x01});
  std::vector<ntfs::Run> runs;
  EXPECT_FALSE(DecodeRuns(many.data(), many.size(), 0, 0x80, runs, 16));
}

}  // namespace
