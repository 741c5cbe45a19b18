#include "history/retention/keep_rules.h"

#include <gtest/gtest.h>

namespace {

TKeepRules Rules(const std::string& text) {
  TKeepRules r;
  EXPECT_EQ(ParseKeepSwitch(text, r), "") << text;
  return r;
}

// Which of the scans (newest first) are kept, as a string of k and -.
std::string Kept(const std::string& rules, const std::vector<int64_t>& scans) {
  std::string out;
  for (const TKeepDecision& d : ApplyKeepRules(Rules(rules), scans)) out += d.Keep ? 'k' : '-';
  return out;
}

TEST(KeepRules, ParsesCountsSpansAndAll) {
  const TKeepRules r = Rules("last=3,Daily=14, weekly=8,monthly=12,yearly=all,within=1y6m2d12h");
  EXPECT_EQ(r.Last, 3);
  EXPECT_EQ(r.Daily, 14);
  EXPECT_EQ(r.Weekly, 8);
  EXPECT_EQ(r.Monthly, 12);
  EXPECT_EQ(r.Yearly, kKeepAll);
  EXPECT_EQ(r.Within.Years, 1);
  EXPECT_EQ(r.Within.Months, 6);
  EXPECT_EQ(r.Within.Days, 2);
  EXPECT_EQ(r.Within.Hours, 12);
  EXPECT_EQ(DescribeKeepRules(r), "last=3,daily=14,weekly=8,monthly=12,yearly=all,within=1y6m2d12h");
  EXPECT_FALSE(Rules("").Any());
  EXPECT_FALSE(Rules("daily=0,within=0").Any());
  EXPECT_EQ(Rules("daily=unlimited").Daily, kKeepAll);
}

TEST(KeepRules, RefusesWhatItCannotRead) {
  const struct {
    const char* text;
    const char* named;  // the problem names the key or the value
  } cases[] = {
      {"daily=-1", "-1"},      {"daily=ten", "ten"},       {"daily=", "daily"},
      {"hourly=3", "hourly"},  {"daily", "daily"},         {"within=30", "30"},
      {"within=3w", "3w"},     {"within=1d1d", "1d1d"},    {"daily=3,", "keep rule"},
      {"last=99999999999", "99999999999"}, {"within=d", "d"}
  };
  for (const auto& c : cases) {
    TKeepRules r;
    const std::string problem = ParseKeepSwitch(c.text, r);
    EXPECT_NE(problem, "") << c.text;
    EXPECT_NE(problem.find(c.named), std::string::npos) << c.text << ": " << problem;
  }
}

TEST(KeepRules, KeepsTheNewestOfEachPeriodCountedApart) {
  // Newest first.
  const std::vector<int64_t> days = {
      20261213230000, 20261213080000,  // Sunday, ISO week 50
      20261212080000,                  // Saturday, week 50
      20261207080000,                  // Monday, week 50
      20261206080000,                  // Sunday, week 49
      20261130080000,                  // Monday, week 49
      20261031080000,                  // October
      20251231080000,                  // 2025, ISO week 1 of 2026
      20241230080000,                  // ISO week 1 of 2025
  };
  const struct {
    const char* rules;
    const char* kept;
  } cases[] = {
      {"", "kkkkkkkkk"},
      {"last=2", "kk-------"},
      {"last=all", "kkkkkkkkk"},
      {"daily=2", "k-k------"},
      {"daily=all", "k-kkkkkkk"},
      {"weekly=2", "k---k----"},
      {"weekly=4", "k---k-kk-"},  // 2025-12-31 and 2026-10-31 are different ISO weeks
      {"monthly=2", "k----k---"},
      {"yearly=2", "k------k-"},
      {"yearly=all", "k------kk"},
      // A scan kept by one rule still counts for the others.
      {"daily=1,weekly=2", "k---k----"},
      {"last=1,daily=2,monthly=3", "k-k--kk--"},
      // Within is measured from the newest scan, not from now.
      {"within=1d", "kk-------"},
      {"within=6d", "kkk------"},
      {"within=7d", "kkkk-----"},
      {"within=1m", "kkkkkk---"},
      {"within=1y", "kkkkkkkk-"},
      {"within=15h", "k--------"},
      {"within=16h", "kk-------"},
  };
  for (const auto& c : cases) EXPECT_EQ(Kept(c.rules, days), c.kept) << c.rules;
}

TEST(KeepRules, SaysWhyAScanIsKept) {
  const auto d = ApplyKeepRules(Rules("last=1,daily=2,weekly=1"), {20261213230000, 20261212080000});
  EXPECT_EQ(d[0].Reasons, "last 1, daily 2026-12-13, weekly 2026-W50");
  EXPECT_EQ(d[1].Reasons, "daily 2026-12-12");
  EXPECT_TRUE(ApplyKeepRules(Rules("daily=1"), {}).empty());
}

TEST(KeepRules, WithinRunsMonthsOverTheMonthsEnd) {
  // A month before 31 March is 3 March (31 February runs on), as restic counts.
  EXPECT_EQ(Kept("within=1m", {20260331120000, 20260303120001, 20260303120000}), "kk-");
  // A year before 29 February is 1 March of the year before.
  EXPECT_EQ(Kept("within=1y", {20240229000000, 20230301000001, 20230301000000}), "kk-");
}

}  // namespace
