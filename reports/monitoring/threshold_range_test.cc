/*
 * Checks threshold ranges through the public functions: table-driven alerting for every syntax
 * form in both bare directions, size units in the reports' 1024 steps, the error text of each
 * malformed form, and formatting back to the plugin syntax.
 */
#include "reports/monitoring/threshold_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ThresholdRangeTest, EveryFormAlertsWhereThePluginConventionSays) {
  struct Case {
    const char* text;
    TBareDirection bare;
    double value;
    bool alerts;
  };
  const auto below = TBareDirection::AlertBelow, above = TBareDirection::AlertAbove;
  // Values sit on and just past each end, so the rows check that ends are inclusive and that an
  // open side never alerts.
  const Case cases[] = {
      {"10:", above, 9.99, true},   {"10:", above, 10, false},     {"10:", above, 1e12, false},
      {"~:10", above, 10, false},   {"~:10", above, 10.01, true},  {"~:10", above, -1e9, false},
      {"10:20", above, 9, true},    {"10:20", above, 10, false},   {"10:20", above, 20, false},
      {"10:20", above, 21, true},   {"@10:20", above, 10, true},   {"@10:20", above, 20, true},
      {"@10:20", above, 9.9, false}, {"@10:20", above, 20.1, false}, {":5", above, -1, true},
      {":5", above, 5, false},
      // A bare number: the figure's own direction, not "outside 0 to N".
      {"30", below, 29.9, true},    {"30", below, 30, false},      {"30", below, 1000, false},
      {"90", above, 90.5, true},    {"90", above, 90, false},      {"90", above, -5, false},
      {"@30", below, 10, true},     {"@30", below, 31, false},
  };
  for (const Case& c : cases) {
    std::string error;
    // Units are off here; these ranges carry plain numbers.
    const auto range = ParseThresholdRange(c.text, false, c.bare, error);
    ASSERT_TRUE(range) << c.text << ": " << error;
    EXPECT_EQ(range->Alerts(c.value), c.alerts) << c.text << " with " << c.value;
  }
}

TEST(ThresholdRangeTest, SizeUnitsAreThoseOfTheReports) {
  std::string error;
  const auto range = ParseThresholdRange("500GB:1.5tb", true, TBareDirection::AlertAbove, error);
  ASSERT_TRUE(range) << error;
  // Both the lower-case "tb" and the fraction 1.5 are read, each unit 1024 times the one before.
  EXPECT_EQ(range->Start, 500.0 * 1024 * 1024 * 1024);
  EXPECT_EQ(range->End, 1.5 * 1024 * 1024 * 1024 * 1024);
  EXPECT_EQ(ParseThresholdRange("2KiB", true, TBareDirection::AlertBelow, error)->Start, 2048);
  EXPECT_EQ(ParseThresholdRange("7B", true, TBareDirection::AlertBelow, error)->Start, 7);
  // Performance data carries plain bytes.
  EXPECT_EQ(FormatThresholdRange(*range), "536870912000:1649267441664");
}

TEST(ThresholdRangeTest, MalformedRangesAreRefusedWithTheirReason) {
  const struct {
    const char* text;
    bool sizes;
    const char* reason;
  } cases[] = {
      {"", true, "empty"},           {"@", true, "empty"},        {"abc", true, "not a number"},
      {"10GB", false, "no unit"},    {"10XB", true, "unknown unit"}, {"20:10", true, "start lies above"},
      {"1:2:3", true, "more than one colon"}, {"~", true, "not a number"}, {"1e3", false, "no unit"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each of these fails before the bare direction matters, so one direction is enough; the
    // reason is matched as a substring of the message.
    EXPECT_FALSE(ParseThresholdRange(c.text, c.sizes, TBareDirection::AlertAbove, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

TEST(ThresholdRangeTest, FormatsInThePluginSyntax) {
  EXPECT_EQ(FormatThresholdRange({30, kInf, false}), "30:");
  EXPECT_EQ(FormatThresholdRange({-kInf, 90, false}), "~:90");
  // A start of 0 drops "0:", and an inverted range keeps its "@" ahead of both ends.
  EXPECT_EQ(FormatThresholdRange({0, 10, false}), "10");
  EXPECT_EQ(FormatThresholdRange({10, 20.5, true}), "@10:20.5");
  EXPECT_EQ(PlainNumber(41.2345), "41.23");
  EXPECT_EQ(PlainNumber(-0.001), "0");
  // With no decimals a twelve-digit value is written whole, without an exponent.
  EXPECT_EQ(PlainNumber(123456789012.0, 0), "123456789012");
}

}  // namespace
