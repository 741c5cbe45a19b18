/*
 * Checks which database messages count as refusing a row for its values. Only a bracketed
 * five-character SQLSTATE of class 22 or 23 counts, including one that follows a call name. Any
 * other class, a code without brackets and a text too short to hold one all read as false.
 */
#include "history/database_connection.h"

#include <gtest/gtest.h>

TEST(RefusedForItsValuesTest, OnlyDataAndIntegrityClassesRefuseARowForGood) {
  const struct {
    const char* Message;
    bool ForValues;
  } cases[] = {
      {"[22001] value too long for type character varying(1024)", true},
      {"[22021] invalid byte sequence for encoding \"UTF8\": 0x00", true},
      {"[23514] new row violates check constraint", true},
      {"[23505] duplicate key value violates unique constraint", true},
      {"SQLExecute: [22001] ERROR: value too long for type character varying(1024)", true},
      {"SQLExecute: [HY000] ERROR: could not extend file", false},
      {"[53100] could not extend file: No space left on device", false},
      {"[40P01] deadlock detected", false},
      {"[HYT00] timeout expired", false},
      {"[HY000] table Existing has no column named FilePath", false},
      {"22001 without its brackets", false},
      {"[2", false},
      {"[22]", false},
      {"", false},
  };
  // "[22]" fails the length test: 4 characters are fewer than open + 7 = 7.
  for (const auto& c : cases) EXPECT_EQ(RefusedForItsValues(c.Message), c.ForValues) << c.Message;
}
