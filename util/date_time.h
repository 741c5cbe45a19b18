#pragma once
// A local date and time, as read from the clock or converted from a file time.

struct TDateTime {
  int Year = 1900, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  int DayOfWeek = 0;  // 0 = Sunday
};
