#include "util/date_time.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct TCivil {
  int64_t Year;
  int Month, Day;
};
// yyyymmdd of any year, before year 0 too (-1 12 31 is -10000 + 1231).
TCivil Split(int32_t date) {
  const int64_t year = date >= 0 ? date / 10000 : -((-int64_t{date} + 9999) / 10000);
  const auto rest = static_cast<int>(date - year * 10000);
  return {year, rest / 100, rest % 100};
}
}  // namespace

// Every day from 400 years before year 0 to past 9999 gives a calendar date
// one day after the day before it, and reads back as the same day; so do
// days far from today.
TEST(DateTimeTest, CivilFromDaysIsTheInverseOfDaysFromCivilDayByDay) {
  const int64_t first = DaysFromCivil(-401, 12, 31);
  EXPECT_EQ(CivilFromDays(first), -4010000 + 1231);
  TCivil previous = Split(CivilFromDays(first));
  for (int64_t days = first + 1; days <= DaysFromCivil(10001, 1, 1); ++days) {
    const TCivil date = Split(CivilFromDays(days));
    ASSERT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days) << date.Year << " " << date.Month;
    const bool next_day = date.Year == previous.Year && date.Month == previous.Month && date.Day == previous.Day + 1;
    const bool next_month = date.Day == 1 && ((date.Year == previous.Year && date.Month == previous.Month + 1) ||
                                              (date.Year == previous.Year + 1 && date.Month == 1));
    ASSERT_TRUE(next_day || next_month) << date.Year << "-" << date.Month << "-" << date.Day;
    previous = date;
  }
  // Far days, around year -32800 where the arithmetic changes too, up to
  // the years a yyyymmdd number holds.
  std::vector<int64_t> far;
  for (int64_t days = DaysFromCivil(-32810, 1, 1); days < DaysFromCivil(-32790, 1, 1); ++days) far.push_back(days);
  for (int64_t days = DaysFromCivil(-200000, 1, 1); days < DaysFromCivil(200000, 1, 1); days += 997)
    far.push_back(days);
  for (int64_t days : far) {
    const TCivil date = Split(CivilFromDays(days));
    ASSERT_TRUE(date.Month >= 1 && date.Month <= 12 && date.Day >= 1 && date.Day <= 31) << days;
    ASSERT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days) << days;
  }
  EXPECT_EQ(CivilFromDays(0), 19700101);
  EXPECT_EQ(CivilFromDays(DaysFromCivil(2000, 2, 29)), 20000229);
  EXPECT_EQ(CivilFromDays(DaysFromCivil(1601, 1, 1)), 16010101);
}
