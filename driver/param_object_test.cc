/*
 * Tests argument splitting, option reading and file-name macro expansion. The table in
 * SplitsOptionsAndFileName pins ParseParameter's brace and semicolon rules. The UTF-8 test checks
 * that options count characters, not bytes, and OptionDigitAndFlag covers ranges and defaults. The
 * last test compares TUtility::ProcessFilename with a name built from the clock.
 */
#include "driver/param_object.h"

#include <gtest/gtest.h>

#include "config/utility.h"
#include "driver/report_driver.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

TEST(ParamObjectTest, SplitsOptionsAndFileName) {
  // Each case gives the argument and the expected type, options and file name; switches that are
  // no report, such as /sum and /open, expect both strings empty even with braces or a ';'.
  struct Case {
    const char* argument;
    int type;
    const char* options;
    const char* value;
  } cases[] = {
      {"/csv{0};x.csv", kParamCSV, "0", "x.csv"},
      {"/TXT{1x};Report A.txt", kParamText, "1x", "Report A.txt"},
      {"/html{111111111131};r.htm", kParamHTML, "111111111131", "r.htm"},
      {"/csv}x{;a.csv", kParamCSV, "", "a.csv"},        // braces backwards: no options
      {"/csv{1;0}", kParamCSV, "1;0", "0}"},            // first ";" starts the name
      {"/xfl{0};list.xml", kParamXFL, "0", "list.xml"},
      {"/Ncdu{1};scan.json", kParamNcdu, "1", "scan.json"},
      {"/csv;b;c.csv", kParamCSV, "", "b;c.csv"},      // only the first ";" splits
      {"/sum{1};x", kParamSummary, "", ""},             // not a report: nothing taken
      {"/open;x", kParamOpen, "", ""},
      {"/foo;x", kParamUnknown, "", ""},
  };
  for (const auto& c : cases) {
    TParamObject p = ParseParameter(c.argument);
    EXPECT_EQ(p.ParamType, c.type) << c.argument;
    EXPECT_EQ(p.Options, c.options) << c.argument;
    EXPECT_EQ(p.ParamValue, c.value) << c.argument;
  }
}

TEST(ParamObjectTest, OptionPositionsCountCharactersNotBytes) {
  // "é" is two bytes; the "1" after it is the second option all the same.
  for (const char* argument : {"/txt{\xC3\xA9" "1};r.txt", "/txt{\xE2\x82\xAC" "1};r.txt", "/txt{\xFF" "1};r.txt"}) {
    // The literals are split ("\xC3\xA9" "1") because a hex escape would otherwise swallow the
    // following '1'. A two-byte character, a three-byte one and an invalid byte each become one
    // '?', so Options is "?1".
    TParamObject p = ParseParameter(argument);
    EXPECT_EQ(OptionDigit(p.Options, 2, 7), 1) << argument;
    TTextReportOptions text;
    // FillTextOptions must yield ten layout positions, the last nine '1', while the '?' in the
    // first position must not read as '1'.
    FillTextOptions(p.Options, text);
    EXPECT_EQ(text.Layout.size(), 10u) << argument;
    EXPECT_EQ(text.Layout.substr(1), "111111111") << argument;
    EXPECT_NE(text.Layout[0], '1') << argument;
  }
}

TEST(ParamObjectTest, OptionDigitAndFlag) {
  EXPECT_EQ(OptionDigit("0", 1, 1), 0);
  EXPECT_EQ(OptionDigit("0", 2, 7), 7);   // beyond the end
  // Position 2 holds 'x', so the default 7 comes back; position 3 holds the digit 3.
  EXPECT_EQ(OptionDigit("1x3", 2, 7), 7);  // not a digit
  EXPECT_EQ(OptionDigit("1x3", 3, 7), 3);
  EXPECT_EQ(OptionDigit("", 0, 4), 4);
  // Position 2 of "0" lies past the end, so the default true holds.
  EXPECT_TRUE(OptionFlag("0", 2, true));
  EXPECT_FALSE(OptionFlag("00", 2, true));
  EXPECT_FALSE(OptionFlag("0x", 2, true));  // within the string: not a digit is off
  EXPECT_TRUE(OptionFlag("09", 2, false));
  EXPECT_FALSE(OptionFlag("", 1, false));
}

TEST(ProcessFilenameTest, ExpandsEveryMacroAtEveryOccurrence) {
  EXPECT_EQ(TUtility::ProcessFilename("plain name.csv"), "plain name.csv");
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Retried when the clock passes a second boundary between the readings.
  for (int attempt = 0; attempt < 5; ++attempt) {
    TDateTime before = platform::Now();
    std::string got = TUtility::ProcessFilename("$QvD/r_$yyyy$mm$dd_$Th$Tm$Ts_$YY_$DD_$yyyy.txt");
    TDateTime after = platform::Now();
    if (before.Second != after.Second) continue;
    // The expectation has $QvD expand to nothing, $YY to the two-digit year, $DD to the weekday
    // from kDays (index 0 is Sunday), and $yyyy expand at both of its places.
    std::string want = "/r_" + ZeroPad(before.Year, 4) + ZeroPad(before.Month, 2) +
                       ZeroPad(before.Day, 2) + "_" + ZeroPad(before.Hour, 2) +
                       ZeroPad(before.Minute, 2) + ZeroPad(before.Second, 2) + "_" +
                       ZeroPad(before.Year % 100, 2) + "_" + kDays[before.DayOfWeek] + "_" +
                       ZeroPad(before.Year, 4) + ".txt";
    EXPECT_EQ(got, want);
    break;
  }
  std::string folder = platform::ProgramFolder();
  folder.pop_back();
  // The expectation has $QvF expand to ProgramFolder() without its last character.
  EXPECT_EQ(TUtility::ProcessFilename("$QvF/x"), folder + "/x");
  EXPECT_EQ(TUtility::ProcessFilename("$qvf$th$"), "$qvf$th$");  // macros are case-sensitive
}

}  // namespace
