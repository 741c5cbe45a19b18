/*
 * Unit tests of TConvert's text conversions: sizes in units, fixed-point numbers, percentages and
 * integer rounding, dates, times, colours and flags. The fixture sets the globals the conversions
 * read (language and unit texts, the decimal separator) before each test, and restores the
 * separator afterwards because two tests switch it to a comma. The widest test checks sizes
 * rounded in integers against FixedPoint of the floating quotient.
 */
#include "scan/conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "config/language_handler.h"
#include "config/number_format.h"
#include "tests/support/global_objects.h"

namespace {

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scoped globals sit in an optional so that each test builds them here and TearDown drops
    // them before the next test.
    texts_.emplace(test_support::kTextTablesOnly);
    LanguageStrings.assign(700, "");
    LanguageStrings[74] = "Bytes";
    UnitStrings = {"B", "KB", "MB", "GB", "TB"};
    AppFormatSettings.DecimalSeparator = '.';
  }
  void TearDown() override {
    texts_.reset();
    // Reset because FixedPointKeepsSevenSignificantDigits and
    // SizeInUnitsReadsAsFixedPointOfTheQuotient leave a comma in place.
    AppFormatSettings.DecimalSeparator = '.';
  }
  std::optional<test_support::ScopedGlobals> texts_;
};

TEST_F(ConvertTest, UsefulUnitPicksTheUnitBelowTheNext) {
  // Traced: 1536 / 1024 = 1.5 gives 1.50KB. 1048575 is one byte short of 1 MiB, so it stays in KB
  // even though its quotient rounds to 1024.00. The last case stays in TB because no unit follows
  // it.
  const std::pair<int64_t, const char*> cases[] = {
      {-1, "0"},
      {0, "0 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.00KB"},
      {1536, "1.50KB"},
      {1048575, "1024.00KB"},
      {1048576, "1.00MB"},
      {1152, "1.13KB"},  // 1.125: halves of the second decimal go up
      {5LL * 1073741824, "5.00GB"},
      {1099511627776LL, "1.00TB"},
      {1099511627776LL * 1536, "1536.00TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(TConvert::ConvertToUsefulUnit(bytes), text) << bytes;
}

TEST_F(ConvertTest, FixedPointKeepsSevenSignificantDigits) {
  EXPECT_EQ(TConvert::FixedPoint(0), "0.00");
  EXPECT_EQ(TConvert::FixedPoint(2.5), "2.50");
  EXPECT_EQ(TConvert::FixedPoint(1.0 / 3), "0.33");
  // Seven significant digits: 123456.789 keeps one decimal, 123456.8, padded to two. Eight integer
  // digits switch to exponent form.
  EXPECT_EQ(TConvert::FixedPoint(123456.789), "123456.80");
  EXPECT_EQ(TConvert::FixedPoint(1234567.891), "1234568.00");
  EXPECT_EQ(TConvert::FixedPoint(12345678.0), "1.234568E+07");
  EXPECT_EQ(TConvert::FixedPoint(0.004), "0.00");
  EXPECT_EQ(TConvert::FixedPoint(0.005), "0.01");
  EXPECT_EQ(TConvert::FixedPoint(9.999), "10.00");
  AppFormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(TConvert::FixedPoint(1.5), "1,50");
  EXPECT_EQ(TConvert::ConvertToUsefulUnit(1536), "1,50KB");
}

TEST_F(ConvertTest, SizeStringModes) {
  // Modes 2 to 4 fix the unit whatever the size, so 1 MiB in mode 2 reads 1024.00KB and 512 MiB in
  // mode 4 reads 0.50GB. Mode 7 falls back to the readable form.
  EXPECT_EQ(TConvert::GetSizeString(0, 1536), "1.50KB");
  EXPECT_EQ(TConvert::GetSizeString(1, 1536), "1536");
  EXPECT_EQ(TConvert::GetSizeString(2, 1048576), "1024.00KB");
  EXPECT_EQ(TConvert::GetSizeString(3, 1048576), "1.00MB");
  EXPECT_EQ(TConvert::GetSizeString(4, 536870912), "0.50GB");
  EXPECT_EQ(TConvert::GetSizeString(7, 10), "10 Bytes");
}

// Sizes in a unit are rounded in integers; they must read as FixedPoint of
// the quotient does, at the rounding edges and the digit-count edges too.
TEST_F(ConvertTest, SizeInUnitsReadsAsFixedPointOfTheQuotient) {
  std::vector<int64_t> sizes = {0, 1, 5, 10, 511, 512, 513, 1023, 1024, 5119, 5120, 5121, 10239};
  // Offsets near a unit's rounding edges: unit / 200 is half a hundredth of a unit, unit / 2 is
  // half a unit, and unit - unit / 200 is the carry into the next whole.
  for (int64_t unit : {int64_t{1} << 10, int64_t{1} << 20, int64_t{1} << 30}) {
    // Counts on either side of 100000 and 10000000, where seven significant digits first drop
    // decimals and then turn into exponent form.
    for (int64_t whole : {int64_t{1}, int64_t{99}, int64_t{99999}, int64_t{100000}, int64_t{999999},
                          int64_t{1000000}, int64_t{9999999}, int64_t{10000000}})
      for (int64_t delta : {int64_t{-1}, int64_t{0}, int64_t{1}, unit / 200, unit / 200 + 1, unit / 20,
                            unit / 2 - 1, unit / 2, unit / 2 + 1, unit - unit / 200, unit - unit / 200 - 1})
        sizes.push_back(whole * unit + delta);
  }
  std::mt19937_64 random(7);
  // A fixed seed keeps the sizes the same on every run, and the random shift spreads them over
  // many magnitudes.
  for (int k = 0; k < 20000; ++k) sizes.push_back(static_cast<int64_t>(random() >> (random() % 62)));
  sizes.push_back((int64_t{1} << 53) - 1);
  sizes.push_back(int64_t{1} << 53);
  sizes.push_back(-5000);
  for (const char separator : {'.', ','}) {
    AppFormatSettings.DecimalSeparator = separator;
    for (int mode = 2; mode <= 4; ++mode) {
      const double unit = static_cast<double>(int64_t{1} << (10 * (mode - 1)));
      // FixedPoint(0) is four characters, 0.00 or 0,00, so what follows them is the unit suffix.
      const std::string suffix = TConvert::GetSizeString(mode, 0).substr(4);
      for (int64_t size : sizes)
        ASSERT_EQ(TConvert::GetSizeString(mode, size),
                  TConvert::FixedPoint(static_cast<double>(size) / unit) + suffix)
            << size << " in mode " << mode;
    }
  }
}

TEST_F(ConvertTest, SizeOnDiskRoundsUpToClusters) {
  EXPECT_EQ(TConvert::RoundUpToCluster(1, 4096), 4096);
  EXPECT_EQ(TConvert::RoundUpToCluster(4096, 4096), 4096);
  EXPECT_EQ(TConvert::RoundUpToCluster(4097, 4096), 8192);
  EXPECT_EQ(TConvert::RoundUpToCluster(0, 4096), 0);
  EXPECT_EQ(TConvert::RoundUpToCluster(4097, 0), 4097);
  EXPECT_EQ(TConvert::RoundUpToCluster((1LL << 60) + 1, 4096), (1LL << 60) + 4096);
}

TEST_F(ConvertTest, PercentBoundariesAndHalvesToEven) {
  // 0.125 is 12.5% and gives 12, while 0.375 is 37.5% and gives 38: exact halves go to the even
  // neighbour. 0.999 reads >99% rather than a rounded 100%.
  const std::pair<double, const char*> cases[] = {
      {0, "0%"},        {-0.5, "<0.1%"}, {0.0009, "<0.1%"}, {0.009, "<1%"}, {0.01, "1%"},
      {0.125, "12%"},   {0.375, "38%"},  {0.5, "50%"},     {0.999, ">99%"}, {1.0, "100%"},
      {2.5, "250%"},
  };
  for (const auto& [ratio, text] : cases) EXPECT_EQ(TConvert::RealToPercent(ratio), text) << ratio;
}

TEST_F(ConvertTest, WholePercentRoundsExactHalvesToEven) {
  const struct {
    int64_t part, whole, percent;
  } cases[] = {
      {23, 40, 58},    // 57.5: a floating quotient lands just below the half
      {109, 200, 54},  // 54.5: and here just above it
      {1, 40, 2},      // 2.5
      {7, 200, 4},     // 3.5
      {1, 8, 12},      // 12.5
      {1, 3, 33},      {2, 3, 67},  {5, 5, 100}, {0, 7, 0},
      {1, 0, 0},       // nothing to share
      {INT64_MAX / 2, INT64_MAX, 50},
  };
  // The last case's part times 100 lies beyond int64_t, yet it must still give 50.
  for (const auto& c : cases)
    EXPECT_EQ(TConvert::WholePercent(c.part, c.whole), c.percent) << c.part << "/" << c.whole;
  // 5 / 2 = 2.5 goes to 2 and 7 / 2 = 3.5 goes to 4, the even neighbours.
  EXPECT_EQ(TConvert::RoundedQuotient(5, 2), 2);
  EXPECT_EQ(TConvert::RoundedQuotient(7, 2), 4);
  EXPECT_EQ(TConvert::RoundedQuotient(10, 3), 3);
}

TEST_F(ConvertTest, DatesAndTimes) {
  TDateTime t;
  t.Year = 2019;
  t.Month = 1;
  t.Day = 18;
  t.Hour = 9;
  t.Minute = 5;
  t.Second = 59;
  EXPECT_EQ(TConvert::DateTimeToInteger(t), 20190118);
  EXPECT_EQ(TConvert::DateToYYYYMMDDI(t), 20190118);
  EXPECT_EQ(TConvert::DateToYYYYMMDD(t), "20190118");
  // 9:05:59 gives 905, the hour times 100 plus the minute; the seconds are dropped.
  EXPECT_EQ(TConvert::DateTimeToTimeWord(t), 905);
  EXPECT_EQ(TConvert::TimeToString(t, true), "09:05");
  EXPECT_EQ(TConvert::TimeToString(t, false), "0905");

  const char* formats[] = {"18/01/2019", "01/18/2019", "2019/01/18", "18-01-2019", "01-18-2019", ""};
  // Format 5 lies past the listed layouts and gives an empty text.
  for (int f = 0; f < 6; ++f) EXPECT_EQ(TConvert::IntDateToString(20190118, f), formats[f]) << f;
  EXPECT_EQ(TConvert::IntDateToString(0, 2), "0000/00/00");
  EXPECT_EQ(TConvert::IntDateToString(-5, 0), "00/00/0000");
}

TEST_F(ConvertTest, ColoursAndFlags) {
  EXPECT_EQ(TConvert::WebColor(255), "FF0000");
  EXPECT_EQ(TConvert::WebColor(0x00FF00), "00FF00");
  EXPECT_EQ(TConvert::WebColor(0x123456), "563412");
  EXPECT_EQ(TConvert::BoolToInteger(true), 1);
  EXPECT_EQ(TConvert::BoolToInteger(false), 0);
  EXPECT_TRUE(TConvert::StringBoolToInteger("1"));
  EXPECT_FALSE(TConvert::StringBoolToInteger("true"));
  // 0x23 holds both bits of 0x21. 0x20 lacks bit 0x01, so it gives 0.
  EXPECT_EQ(TConvert::AttributeToIntAsString(0x23, 0x21), "1");
  EXPECT_EQ(TConvert::AttributeToIntAsString(0x20, 0x21), "0");
}

}  // namespace
