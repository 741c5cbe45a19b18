#include "util/escape.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Json(std::string_view bytes) {
  std::string out = "x";  // appends, never replaces
  AppendJsonString(out, bytes);
  return out.substr(1);
}

TEST(JsonStringTest, EscapesWhatJsonRequiresAndKeepsValidUtf8) {
  using namespace std::string_literals;
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain name.txt", R"("plain name.txt")"},
      {R"(q"uote\back)", R"("q\"uote\\back")"},
      {"nl\ncr\rtab\tbs\bff\f", R"("nl\ncr\rtab\tbs\bff\f")"},
      {"\x01\x1f\x7f"s + '\0' + "end", R"("\u0001\u001f\u007f\u0000end")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"bad\xFF\xFEx", R"("bad\udcff\udcfex")"},
      {"cut\xE2\x82", R"("cut\udce2\udc82")"},           // truncated sequence
      {"over\xC0\xAF", R"("over\udcc0\udcaf")"},         // overlong slash
      {"sur\xED\xA0\x80", R"("sur\udced\udca0\udc80")"},  // encoded surrogate
      {"\xC3\xA9\xC3", "\"\xC3\xA9\\udcc3\""},           // valid, then a lone lead byte
      {"\xE9", R"("\udce9")"},                            // not the "é" above
  };
  for (const auto& c : cases) EXPECT_EQ(Json(c.in), c.out) << c.in;
}

TEST(JsonStringTest, EveryByteGivesPrintableAsciiOrValidUtf8) {
  for (int b = 0; b < 256; ++b) {
    std::string out = Json(std::string(1, static_cast<char>(b)) + "z");
    for (char c : out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << b;
    if (b >= 0x80) {
      EXPECT_EQ(out, "\"\\udc" + std::string(1, "0123456789abcdef"[b >> 4]) +
                         "0123456789abcdef"[b & 15] + "z\"") << b;  // "\udcXXz" quoted
    }
  }
}

TEST(PrometheusLabelValueTest, EscapesWhatTheTextFormatRequires) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {R"(q"uote\back)", R"("q\"uote\\back")"},
      {"nl\ncr\rtab\t", "\"nl\\ncr\rtab\t\""},  // only the line feed is escaped
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // A byte outside UTF-8 reads as Latin-1: "\xFF" and "\xFE" stay apart.
      {"a\xFF", "\"a\xC3\xBF\""},
      {"a\xFE\xC3", "\"a\xC3\xBE\xC3\x83\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendPrometheusLabelValue(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(out));
  }
}

}  // namespace

// The word-at-a-time test agrees with its definition wherever the quote, the
// backslash or the byte that is not ASCII falls: in the first word, the last (overlapping)
// word, a short text, or nowhere.
TEST(CsvQuotedAsIsTest, AgreesWithNameEscapeWithoutQuoteAtEveryPosition) {
  for (size_t length = 0; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (std::string odd : {"\"", "\xFF", "\xC3\xA9", "\x80", "\x7F", "!", "#", "\\", "\\xAB"}) {
        std::string text(length, 'a');
        text.replace(at, 1, odd);
        const bool expected = NameEscapedAsIs(text, false) && text.find('"') == std::string::npos;
        EXPECT_EQ(CsvQuotedAsIs(text), expected) << "length " << length << " at " << at << " byte "
                                                 << static_cast<int>(static_cast<unsigned char>(odd[0]));
      }
    }
    EXPECT_TRUE(CsvQuotedAsIs(std::string(length, 'a')));
  }
}

// A CSV field and an HTML text carry a name as EscapeName writes it, so they
// read back to the bytes on disk.
TEST(CsvFieldTest, NamesReadBackToTheirBytes) {
  std::string out;
  AppendCsvField(out, "a\xFF\\xAB,\n", ',');
  EXPECT_EQ(out, "\"a\\xFF\\x5CxAB,\n\"");
  out.clear();
  AppendCsvField(out, "C:\\dir\\\xC3\xA9", ',');
  EXPECT_EQ(out, "C:\\dir\\\xC3\xA9");  // valid and no escape-like backslash: as it is
  EXPECT_EQ(HtmlEscape("<\xFE>"), "&lt;\\xFE&gt;");
  EXPECT_EQ(XmlEscape("\\xFE\xFE"), "\\x5CxFE\\xFE");
}
