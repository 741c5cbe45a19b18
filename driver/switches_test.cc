/*
 * Table-driven checks of the switch parser: each case pairs an argument with the answer one
 * function must give, and the argument goes into every failure message so a broken case names
 * itself. The three tables cover classifying a parameter by its whole name, suggesting the nearest
 * switch for one that is mistyped or written in another program's style, and judging the argument
 * of a known switch.
 */
#include "driver/switches.h"

#include <gtest/gtest.h>

#include "driver/switch_table.h"

TEST(SwitchesTest, ClassifyParameterByTheWholeName) {
  // A name counts only when the end or an argument part such as "{1}", ";R.HTM" or ":30;F" follows
  // it; letters or "=" right after it give kParamUnknown, so "/O" does not swallow "/ODBC" and
  // "X/CSV" is no switch.
  const std::pair<const char*, int> cases[] = {
      {"/TXT", kParamText},       {"/TEXT{1}", kParamText},  {"/HTML;R.HTM", kParamHTML},
      {"/XML", kParamXML},        {"/XFL", kParamXFL},        {"/SUM", kParamSummary},
      {"/OPEN", kParamOpen},      {"/P", kParamProgress},     {"/ODBC", kParamODBC},
      {"/O", kParamQuiet},        {"/SQLITE", kParamSQLite},  {"/DBSTRUCTURED", kParamDBStructured},
      {"/NOUSER", kParamNoUser},  {"/TEST", kParamTest},      {"/DEBUG", kParamDebug},
      {"/TOP:30;F", kParamTop},   {"/X", kParamOneFileSystem}, {"/EXCLUDE-FROM:F", kParamExcludeFrom},
      {"/EXCLUDE:*.O", kParamExclude}, {"--HELP", kParamHelp}, {"/?", kParamHelp},
      // A known name with more after it names nothing.
      {"/CSVX", kParamUnknown},   {"/HTMLREPORT", kParamUnknown}, {"/ODBC=1", kParamUnknown},
      {"/SQLITEX", kParamUnknown}, {"/TOPFOLDERS", kParamUnknown}, {"/FOO", kParamUnknown},
      {"X/CSV", kParamUnknown},
  };
  for (const auto& [arg, code] : cases) EXPECT_EQ(ClassifyParameter(arg), code) << arg;
}

TEST(SwitchesTest, NearestNameOfAMistypedSwitch) {
  // A mistyped name yields the nearest name alone and drops its tail ("/tresmap;x" gives
  // "/treemap"); a "-" or "--" prefix is rewritten to "/" keeping case and tail, with only the
  // first "=" turned into ":". An empty string means no suggestion.
  const std::pair<const char*, const char*> cases[] = {
      {"/sqllite", "/sqlite"}, {"/SQLITEX", "/sqlite"}, {"/odbcx", "/odbc"}, {"/tresmap;x", "/treemap"},
      {"/htmlreport", "/html"}, {"/hradlinks:each", "/hardlinks"}, {"/utf-8", "/utf8"},
      {"-q", ""}, {"/zzzzzz", ""}, {"plain", ""}, {"---top", ""}, {"-", ""}, {"--", ""},
      // Written as other programs write their switches.
      {"--dupes", "/dupes"}, {"--top", "/top"}, {"-p", "/p"}, {"-x", "/x"}, {"--exclude=x", "/exclude:x"},
      {"--exclude=a=b", "/exclude:a=b"}, {"--top:5", "/top:5"}, {"--TOP", "/TOP"},
  };
  for (const auto& [arg, want] : cases) EXPECT_EQ(NearestSwitchName(arg), want) << arg;
}

TEST(SwitchesTest, ArgumentProblemsOfKnownSwitches) {
  const std::pair<const char*, bool> cases[] = {
      {"/sqlite", false}, {"/sqlite:", true}, {"/o;x", true},
      {"/top", false}, {"/top:5", false}, {"/top:5;f.txt", false}, {"/top:abc", true}, {"/top:0", true},
      {"/csv", false}, {"/csv{0}", false}, {"/csv{0};f.csv", false}, {"/csv{0", true}, {"/csv{0}x", true}, {"/csv}0{;f", false}, {"/csv:f.csv", true},
      {"/threads:2", false}, {"/threads:0", true}, {"/threads:x", true}, {"/threads", true},
      {"/hardlinks:each", false}, {"/hardlinks:every", true}, {"/exclude:*.o", false}, {"/exclude:", true},
      {"/systemtable", false}, {"/systemtable:t", false}, {"/warn:days=30", false}, {"/warn:days", true},
      {"/dupes", false}, {"/dupes:1M:verify;d.csv", false}, {"/dupes:8x", true},
  };
  for (const auto& [arg, bad] : cases) {
    const TSwitchEntry* entry = FindSwitch(arg);
    ASSERT_NE(entry, nullptr) << arg;
    const std::string problem = SwitchArgumentProblem(*entry, arg);
    EXPECT_EQ(!problem.empty(), bad) << arg << ": " << problem;
    if (bad) {
      // A problem must quote the argument that caused it, so the message points at the switch as
      // the user typed it.
      EXPECT_NE(problem.find(arg), std::string::npos) << problem;
    }
  }
}
