/*
 * Tests of UsageSection against a small help document: the switch's entry indented by four blanks
 * with its deeper continuation lines, then a blank line, then the section from its heading to the
 * next one with trailing blank lines dropped.
 */
#include "driver/usage_section.h"

#include <gtest/gtest.h>

namespace {
// "tarvelo /? | /h" is an example because it does not open with a switch, and "/top mid-paragraph"
// does not start a paragraph, so neither line is taken.
const char kDocument[] =
    "LISTS\n"
    "-----\n"
    "\n"
    "    tarvelo /? | /h\n"
    "    /? or /h      Print the help.\n"
    "    /top[:N][;filename]\n"
    "                  The biggest folders.\n"
    "    /topfiles     The biggest files.\n"
    "\n"
    "prose that names\n"
    "/top mid-paragraph\n"
    "\n"
    "BIGGEST\n"
    "-------\n"
    "\n"
    "/top lists the folders\n"
    "of the tree.\n"
    "\n"
    "    tarvelo /usr /top\n"
    "\n"
    "\n"
    "NEXT\n"
    "----\n"
    "\n"
    "/topfiles is not /top\n";
}  // namespace

TEST(UsageSectionTest, EntryThenTheSectionThatOpensWithTheSwitch) {
  EXPECT_EQ(UsageSection(kDocument, "/top"),
            (std::vector<std::string>{"    /top[:N][;filename]", "                  The biggest folders.", "",
                                      "BIGGEST", "-------", "", "/top lists the folders", "of the tree.", "",
                                      "    tarvelo /usr /top"}));
  EXPECT_EQ(UsageSection(kDocument, "/h"), (std::vector<std::string>{"    /? or /h      Print the help."}));
  EXPECT_EQ(UsageSection(kDocument, "/topfiles").front(), "    /topfiles     The biggest files.");
  EXPECT_EQ(UsageSection(kDocument, "/topfiles").back(), "/topfiles is not /top");
  // "/to" is only a prefix: the next character "p" continues a switch name, so nothing matches.
  EXPECT_TRUE(UsageSection(kDocument, "/to").empty());
}

TEST(UsageSectionTest, ATableRowThatOpensWithTheSwitchIsNotItsEntry) {
  const char document[] =
      "MONITORING\n"
      "----------\n"
      "\n"
      "/check answers as a plugin.\n"
      "\n"
      "    /check used     %     drive use in per cent\n";
  EXPECT_EQ(UsageSection(document, "/check"),
            (std::vector<std::string>{"MONITORING", "----------", "", "/check answers as a plugin.", "",
                                      "    /check used     %     drive use in per cent"}));
}
