#include "util/text.h"

#include <gtest/gtest.h>

#include "util/escape.h"

TEST(TextTest, AsciiUpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpper("abc/Zz\xC3\xA9"), "ABC/ZZ\xC3\xA9");  // é stays
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(ValidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ValidUtf8("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(PrintableText("a\nb\x1b[2J\x7f"), "a?b?[2J?");
}

// The escape of names in reports: a table of names and what reports write,
// each read back to the same bytes.
TEST(TextTest, EscapedNamesReadBackToTheirBytes) {
  struct Case {
    std::string name, text, line;  // line: with control characters escaped too
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt", "plain.txt"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
       "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},  // valid UTF-8 is kept
      {"bad\xFF\xFE", "bad\\xFF\\xFE", "bad\\xFF\\xFE"},
      {"cut\xE6\x97", "cut\\xE6\\x97", "cut\\xE6\\x97"},  // a sequence cut short
      {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},  // a surrogate is no UTF-8
      {"a\\b", "a\\b", "a\\b"},                       // a backslash that reads as no escape
      {"C:\\xampp\\", "C:\\xampp\\", "C:\\xampp\\"},
      {"\\xab \\x4", "\\xab \\x4", "\\xab \\x4"},  // lower case, or one digit: no escape
      {"\\xFF", "\\x5CxFF", "\\x5CxFF"},              // one that does
      {"\\\xFF", "\\\\xFF", "\\\\xFF"},             // a backslash before an escaped byte
      {"\\x5C", "\\x5Cx5C", "\\x5Cx5C"},
      {"line\nfeed\x7F", "line\nfeed\x7F", "line\\x0Afeed\\x7F"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeName(c.name, false), c.text) << c.name;
    EXPECT_EQ(EscapeName(c.name, true), c.line) << c.name;
    EXPECT_EQ(NameEscapedAsIs(c.name, false), c.text == c.name) << c.name;
    EXPECT_EQ(UnescapeName(c.text), c.name) << c.name;
    EXPECT_EQ(UnescapeName(c.line), c.name) << c.name;
    EXPECT_TRUE(IsValidUtf8(c.text)) << c.name;
  }
  // Every byte beside a backslash and an "x" reads back.
  for (int a = 1; a < 256; ++a)
    for (std::string name : {"\\x#F", "#\\xF", "\\#", "x#\\", "\\x##"}) {
      for (char& c : name)
        if (c == '#') c = static_cast<char>(a);
      for (bool controls : {false, true}) {
        ASSERT_EQ(UnescapeName(EscapeName(name, controls)), name) << a;
        ASSERT_TRUE(IsValidUtf8(EscapeName(name, controls))) << a;
      }
    }
  // A folder's text and a name's make a path's only where no escape spans them.
  EXPECT_TRUE(EscapesApart("/a\\b/", "xFF"));
  EXPECT_TRUE(EscapesApart("C:\\dir\\", "xampp"));
  EXPECT_FALSE(EscapesApart("C:\\dir\\", "xFF.txt"));
}

// Long ASCII runs are checked a block at a time (up to 64 bytes): a bad or
// good sequence is found wherever it stands, across a block's edge too.
TEST(TextTest, Utf8CheckFindsSequencesAtEveryOffset) {
  for (size_t at = 0; at < 140; ++at) {
    std::string text(140, 'a');
    EXPECT_TRUE(IsValidUtf8(text.substr(0, at) + "\xC3\xA9" + text)) << at;
    EXPECT_TRUE(IsValidUtf8(text.substr(0, at) + "\xF0\x9F\x98\x80" + text)) << at;
    for (const char* bad : {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\x80"}) {
      EXPECT_FALSE(IsValidUtf8(text.substr(0, at) + bad + text)) << at;
      EXPECT_FALSE(IsValidUtf8(text.substr(0, at) + bad)) << at;
    }
  }
}

TEST(TextTest, Utf16LengthCountsSurrogatePairsTwice) {
  EXPECT_EQ(Utf16Length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(Utf16Length("\xFF"), 1u);
}

TEST(TextTest, ParseIntAcceptsDecimalAndHex) {
  int64_t v;
  ASSERT_TRUE(ParseInt(" 42 ", v));
  EXPECT_EQ(v, 42);
  ASSERT_TRUE(ParseInt("0x990000", v));
  EXPECT_EQ(v, 0x990000);
  EXPECT_FALSE(ParseInt("12a", v));
  EXPECT_FALSE(ParseInt("", v));
}

TEST(TextTest, SplitLinesKeepsEmptyLines) {
  auto lines = SplitLines("a\r\n\r\nb\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[3], "c");
}

TEST(EscapeTest, XmlAndHtmlEscapeMarkupQuotesAndControls) {
  EXPECT_EQ(XmlEscape("<a&'\"\x01\t>"), "&lt;a&amp;&apos;&quot;\\x01\t&gt;");
  EXPECT_EQ(HtmlEscape("<script>\"x\"</script>"), "&lt;script&gt;&quot;x&quot;&lt;/script&gt;");
  EXPECT_EQ(XmlEscape("\xFF"), "\\xFF");
  // Noncharacters no XML parser takes; the replacement character next to them stays.
  EXPECT_EQ(XmlEscape("a\xEF\xBF\xBF\xEF\xBF\xBE\xEF\xBF\xBD" "b"), "a\\xEF\\xBF\\xBF\\xEF\\xBF\\xBE\xEF\xBF\xBD" "b");
  EXPECT_EQ(HtmlEscape("\xEF\xBF\xBF"), "\\xEF\\xBF\\xBF");
}

TEST(EscapeTest, FileUrlPercentEncodesEverythingButUnreserved) {
  EXPECT_EQ(FileUrl("/a b/#1%?.txt"), "file:///a%20b/%231%25%3F.txt");
}

TEST(EscapeTest, CsvFieldQuotesOnlyWhenNeeded) {
  auto field = [](const char* text, char separator) {
    std::string out;
    AppendCsvField(out, text, separator);
    return out;
  };
  EXPECT_EQ(field("plain", ','), "plain");
  EXPECT_EQ(field("a,b", ','), "\"a,b\"");
  EXPECT_EQ(field("a\"b", ';'), "\"a\"\"b\"");
  EXPECT_EQ(field("a\nb", ','), "\"a\nb\"");
}
