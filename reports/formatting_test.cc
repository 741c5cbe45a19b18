/*
 * Tests of the shared text routines, each comparing a routine's output with a fixed expected
 * string. The cases cover widths counted in UTF-16 units, the XML and HTML helpers, file links,
 * the spacer line and the privacy mask. The privacy test points the global Settings at a local
 * object and puts the saved pointer back at its end.
 */
#include "reports/formatting.h"

#include <gtest/gtest.h>

#include <sstream>

#include "config/settings.h"

namespace {

// "abcdef" at width 5 is too long, so it keeps 5 - 3 = 2 units ("ab") before "...". The fill
// character here is '.', so "" at width 3 gives "..." by filling, while "abcd" at width 3 gives it
// by cutting.
TEST(FormattingTest, AddTrailingFillsOrCutsToTheWidth) {
  struct Case {
    const char* in;
    int len;
    const char* out;
  } cases[] = {
      {"abcdef", 5, "ab..."},
      {"abc", 5, "abc.."},
      {"abcde", 5, "abcde"},
      {"abcdef", 2, "..."},
      {"abcd", 3, "..."},
      {"", 3, "..."},
  };
  // Streaming c.in names the failing input in the message, since every case shares one EXPECT.
  for (const auto& c : cases) EXPECT_EQ(TQvFormatting::AddTrailing(c.in, c.len, '.'), c.out) << c.in;
}

TEST(FormattingTest, AddTrailingCountsUtf16UnitsAndNeverSplitsACharacter) {
  // "é" is one unit, the emoji two: widths stay right and cuts stay valid.
  EXPECT_EQ(TQvFormatting::AddTrailing("\xC3\xA9", 3, ' '), "\xC3\xA9  ");
  // The emoji is two units, so width 3 adds only one blank.
  EXPECT_EQ(TQvFormatting::AddTrailing("\xF0\x9F\x98\x80", 3, ' '), "\xF0\x9F\x98\x80 ");
  // Width 5 keeps two units before "...": "a" and then no room for the emoji's two.
  EXPECT_EQ(TQvFormatting::AddTrailing("a\xF0\x9F\x98\x80zzzz", 5, ' '), "a...");
  // Six "é" are six units; at width 5 two of them stay before the "...".
  EXPECT_EQ(TQvFormatting::AddTrailing("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5, ' '),
            "\xC3\xA9\xC3\xA9...");
  // An invalid byte counts as one unit and is kept as it is.
  EXPECT_EQ(TQvFormatting::AddTrailing("\xFF", 2, '_'), "\xFF_");
}

// The fill count is len - length + 1: "ab" at 5 gets 4 blanks and "abcde" gets one. "abcdef" is
// longer than 5 and comes back unchanged.
TEST(FormattingTest, AddLeadingIsOneWiderThanAskedAndNeverCuts) {
  EXPECT_EQ(TQvFormatting::AddLeading("ab", 5, ' '), "    ab");
  EXPECT_EQ(TQvFormatting::AddLeading("abcde", 5, ' '), " abcde");
  EXPECT_EQ(TQvFormatting::AddLeading("abcdef", 5, ' '), "abcdef");
  // "é" is one unit, so 2 - 1 + 1 = 2 dots.
  EXPECT_EQ(TQvFormatting::AddLeading("\xC3\xA9", 2, '.'), "..\xC3\xA9");
}

TEST(FormattingTest, SmallTextRoutines) {
  EXPECT_EQ(TQvFormatting::InsertElement("a", "x&amp;y", 2), "    <a>x&amp;y</a>");
  EXPECT_EQ(TQvFormatting::InsertElement("a", "", 0), "<a></a>");
  // A negative level adds no indent.
  EXPECT_EQ(TQvFormatting::InsertElement("a", "1", -1), "<a>1</a>");
  EXPECT_EQ(TQvFormatting::GetAttributesAsString(0x21), "AR..");
  EXPECT_EQ(TQvFormatting::GetAttributesAsString(0x06), "..SH");
  EXPECT_EQ(TQvFormatting::GetAttributesAsString(0), "....");
  // Only "&" is escaped here; "<" passes through.
  EXPECT_EQ(TQvFormatting::ReplaceEntitiesForXML("a&b<c&"), "a&amp;b<c&amp;");
  EXPECT_EQ(TQvFormatting::ReplaceEntities("<a>&"), "&lt;a>&");
  // Matching is case-sensitive: "<B>" survives.
  EXPECT_EQ(TQvFormatting::FilterTags("<b>x</b><i>y</i><B>"), "xy<B>");
  EXPECT_EQ(TQvFormatting::MakeItalic("x", true), "<i>x</i>");
  EXPECT_EQ(TQvFormatting::MakeItalic("x", false), "x");
  EXPECT_EQ(TQvFormatting::StringOfChars(3, '-'), "---");
  // A negative length gives an empty string.
  EXPECT_EQ(TQvFormatting::StringOfChars(-1, '-'), "");
}

TEST(FormattingTest, MakeFilenameCompatibleGivesALabelWithoutDelimiters) {
  EXPECT_EQ(TQvFormatting::MakeFilenameCompatible("/home/user/"), "__user");
  EXPECT_EQ(TQvFormatting::MakeFilenameCompatible("/"), "_");
  EXPECT_EQ(TQvFormatting::MakeFilenameCompatible("//server/share/"), "__server_share_");
  // An empty path gives an empty label.
  EXPECT_EQ(TQvFormatting::MakeFilenameCompatible(""), "");
}

TEST(FormattingTest, MakeFileLinkPercentEncodesThePath) {
  EXPECT_EQ(MakeFileLink(""), "file:///");
  EXPECT_EQ(MakeFileLink("/data/a b:c|d#"), "file:///data/a%20b%3Ac%7Cd%23");
  EXPECT_EQ(MakeFileLink("//server/x"), "file:////server/x");
  EXPECT_EQ(MakeFileLink("rel/x"), "file:///rel/x");
}

TEST(FormattingTest, SpacerTableIsOneCrLfLine) {
  const std::string line =
      "<table align=\"center\" width=\"770\" border=\"0\"><tr><td>&nbsp;</td></tr></table>\r\n";
  // The buffer starts with "x" to show that the string overload appends rather than replaces.
  std::string buffer = "x";
  WriteSpacerTable(buffer);
  EXPECT_EQ(buffer, "x" + line);
  std::ostringstream stream;
  WriteSpacerTable(stream);
  EXPECT_EQ(stream.str(), line);
}

TEST(FormattingTest, PrivacyMasksEverythingButTheDelimiterWhenActive) {
  // EXPECT failures do not return, so the restore at the end always runs once the swap is made.
  TSettingsObject* saved = Settings;
  TSettingsObject settings;
  Settings = &settings;
  // A fresh settings object leaves privacy off, so text passes unchanged.
  EXPECT_EQ(TQvFormatting::Privacy("/home/\xC3\xA9t\xC3\xA9/"), "/home/\xC3\xA9t\xC3\xA9/");
  EXPECT_EQ(TQvFormatting::Privacy(""), "");
  settings.Database.PrivacyActive = true;
  // One "x" per character, multi-byte and invalid ones included.
  EXPECT_EQ(TQvFormatting::Privacy("/home/\xC3\xA9t\xFF/a"), "/xxxx/xxx/x");
  // A text of delimiters alone has nothing to mask.
  EXPECT_EQ(TQvFormatting::Privacy("///"), "///");
  Settings = saved;
}

}  // namespace
