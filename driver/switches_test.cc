#include "driver/switches.h"

#include <gtest/gtest.h>

TEST(SwitchesTest, ClassifyParameterByPrefixInTableOrder) {
  const std::pair<const char*, int> cases[] = {
      {"/CSVX", 16}, {"/TXT", 17}, {"/TEXT{1}", 17}, {"/HTMLREPORT", 18}, {"/XML", 19},
      {"/XFL", 20},  {"/SUM", 21}, {"/OPEN", 255},   {"/P", 1},           {"/ODBC", 2},
      {"/O", 2},     {"/SQLITE", 8}, {"/DBSTRUCTURED", 9}, {"/NOUSER", 32}, {"/TEST", 145},
      {"/DEBUG", kParamDebug}, {"/FOO", 0}, {"X/CSV", 0},
  };
  for (const auto& [arg, code] : cases) EXPECT_EQ(ClassifyParameter(arg), code) << arg;
}
