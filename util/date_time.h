#pragma once
#include <cstdint>

// A local date and time, as read from the clock or converted from a file time.

struct TDateTime {
  int Year = 1900, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  int DayOfWeek = 0;  // 0 = Sunday
};

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
inline int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A civil date (proleptic Gregorian calendar) as yyyymmdd, of a number of
// days from 1970-01-01: the inverse of DaysFromCivil. Report writers work
// out three dates per entry: days from year -32800 on take Neri and
// Schneider's Euclidean affine form (C. Neri, L. Schneider, "Euclidean
// affine functions and their application to calendar algorithms", 2022),
// unsigned 32-bit products and shifts; others the plain era arithmetic.
inline int32_t CivilFromDays(int64_t days) {
  constexpr int64_t kShiftEras = 82;  // 400-year eras moved forward, so all stays unsigned
  constexpr int64_t kShift = 719468 + 146097 * kShiftEras;
  if (days >= -kShift && days < 1000000000) {  // 4 n + 3 below stays within 32 bits
    const auto n = static_cast<uint32_t>(days + kShift);
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146097;
    const uint32_t n2 = n1 % 146097 / 4 * 4 + 3;
    const uint64_t p2 = uint64_t{2939745} * n2;
    const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
    const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;  // from 1 March
    const uint32_t n3 = 2141 * day_of_year + 197913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
    const bool next_year = day_of_year >= 306;  // January and February
    const int64_t year = int64_t{100 * century + year_of_century} - 400 * kShiftEras + next_year;
    return static_cast<int32_t>(year * 10000 + (next_year ? month - 12 : month) * 100 + day);
  }
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  return static_cast<int32_t>(y * 10000 + m * 100 + d);
}
