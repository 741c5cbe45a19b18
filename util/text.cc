/*
 * Byte-level text helpers: ASCII case folding, UTF-8 checking and repair, a reversible "\xHH"
 * escape for file names, UTF-8 and UTF-16 conversion, and small string, line and integer
 * utilities. A private decoder, Utf8SequenceLength, decides what counts as valid UTF-8.
 * IsValidUtf8, ValidUtf8, the name escape, AppendUtf16 and Utf8CharacterAt all step through text
 * with it, so a change to it changes all of them together. EscapeName and UnescapeName work as a
 * pair: a backslash is escaped only when ReadsAsEscape would take it for an escape, so reading
 * back gives the original bytes.
 */
#include "util/text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Only a to z change, so the bytes of multi-byte UTF-8 sequences, all 0x80 or above, pass through
// untouched.
std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Only ASCII letters are folded, and texts of different lengths fail at once; "é" (C3 A9) and "É"
// (C3 89) compare unequal.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8SequenceLength(std::string_view s, size_t i, char32_t* code = nullptr) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    if (code) *code = c;
    return 1;
  }
  size_t len;
  char32_t cp;
  // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF would go past
  // U+10FFFF, so these ranges leave them out. A stray continuation byte (80 to BF) also falls to
  // 0.
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text counts as invalid and is never read past the end.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong three- and four-byte forms and the surrogates. ED A0 80 decodes to 0xD800 and
  // returns 0, so callers replace or escape each of its three bytes on its own.
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  if (code) *code = cp;
  return len;
}
}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (size_t i = 0; i < bytes.size();) {
    // Names and report buffers are mostly ASCII: a report's chunk sixty-four
    // bytes at a time where the processor has 16-byte vectors, then sixteen
    // bytes at a time, then eight, then what is left at once.
#if defined(__SSE2__)
    while (i + 64 <= bytes.size()) {
      // The loads are unaligned. OR-ing the four 16-byte blocks lets one movemask tell whether any
      // of the 64 bytes has its high bit set.
      const auto* block = reinterpret_cast<const __m128i*>(bytes.data() + i);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      // A block holding a non-ASCII byte is left to the narrower checks below, which find where
      // that byte stands.
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
#endif
    while (i + 16 <= bytes.size()) {
      uint64_t a, b;
      std::memcpy(&a, bytes.data() + i, 8);
      std::memcpy(&b, bytes.data() + i + 8, 8);
      if ((a | b) & kHighBits) break;
      i += 16;
    }
    if (i + 8 <= bytes.size()) {
      uint64_t a;
      std::memcpy(&a, bytes.data() + i, 8);
      if (!(a & kHighBits)) i += 8;
    }
    // With fewer than 8 bytes left, an all-ASCII tail ends the check as valid. With no bytes left,
    // rest stays 0 and the function returns, so bytes[i] below is never read past the end.
    if (i + 8 > bytes.size()) {
      unsigned char rest = 0;
      for (size_t k = i; k < bytes.size(); ++k) rest |= static_cast<unsigned char>(bytes[k]);
      if (rest < 0x80) return true;
    }
    // An ASCII byte in a block that also holds a non-ASCII byte is stepped over one at a time.
    // Each pass of the outer loop tries the wide checks again, after every multi-byte sequence.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) { ++i; continue; }
    size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Valid input is copied whole; only invalid input is rebuilt sequence by sequence.
std::string ValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    size_t n = Utf8SequenceLength(bytes, i);
    // Each invalid byte becomes its own U+FFFD and decoding resumes at the next byte.
    // "cut\xE6\x97" gives two replacement characters: E6 is cut short, and 97 is a lone
    // continuation byte.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string PrintableText(std::string_view bytes) {
  std::string out = ValidUtf8(bytes);
  // After ValidUtf8, every byte of 0x80 or above belongs to a multi-byte character, so only
  // single-byte controls are replaced, one "?" each.
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

namespace {
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
// Whether text[i..] reads as an escape: "\x" and two upper-case hex digits.
bool ReadsAsEscape(std::string_view text, size_t i) {
  // Needs four bytes from i. Lower-case digits or a single digit, as in "\xab" or "\x4", do not
  // count, so such text is never escaped.
  return i + 3 < text.size() && text[i] == '\\' && text[i + 1] == 'x' && IsUpperHex(text[i + 2]) &&
         IsUpperHex(text[i + 3]);
}
bool IsControl(unsigned char u) { return u < 0x20 || u == 0x7F; }
void AppendHexEscape(std::string& out, unsigned char u) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[u >> 4];
  out += kHex[u & 15];
}
}  // namespace

// Makes up front the same checks that AppendEscapedName makes per byte, so that a name needing no
// escape is appended in one piece.
bool NameEscapedAsIs(std::string_view bytes, bool controls) {
  for (size_t at = bytes.find('\\'); at != std::string_view::npos; at = bytes.find('\\', at + 1))
    if (ReadsAsEscape(bytes, at)) return false;
  if (controls)
    for (char c : bytes)
      if (IsControl(static_cast<unsigned char>(c))) return false;
  return IsValidUtf8(bytes);
}

void AppendEscapedName(std::string& out, std::string_view bytes, bool controls) {
  if (NameEscapedAsIs(bytes, controls)) {
    out.append(bytes);
    return;
  }
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceLength(bytes, i);
    const unsigned char u = static_cast<unsigned char>(bytes[i]);
    // A backslash is ASCII, so n is 1 for it. A name "\xFF" becomes "\x5C" followed by the literal
    // "xFF", which UnescapeName reads back as a backslash and then "xFF".
    if (n == 0 || (controls && IsControl(u)) || ReadsAsEscape(bytes, i)) {
      AppendHexEscape(out, u);
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
}

std::string EscapeName(std::string_view bytes, bool controls) {
  std::string out;
  AppendEscapedName(out, bytes, controls);
  return out;
}

std::string UnescapeName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only upper-case escapes are decoded, the only form AppendHexEscape writes; any other
    // backslash is kept as a plain byte.
    if (ReadsAsEscape(text, i)) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      // Together with the loop's ++i, this skips all four characters of the escape.
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool EscapesApart(std::string_view head, std::string_view tail) {
  // An escape is four characters long, so only a backslash among head's last three characters can
  // join with tail. "C:\dir\" with "xFF.txt" forms "\xFF" at the join and returns false; with
  // "xampp" it does not.
  for (size_t k = 1; k <= 3 && k <= head.size(); ++k)
    if (head[head.size() - k] == '\\' &&
        ReadsAsEscape(std::string(head.substr(head.size() - k)).append(tail.substr(0, 3)), 0))
      return false;
  return true;
}

std::u16string ToUtf16(std::string_view bytes) {
  std::u16string out;
  AppendUtf16(bytes, out);
  return out;
}

void AppendUtf16(std::string_view bytes, std::u16string& out) {
  // One unit per byte is an upper bound: four bytes give two units, and every shorter sequence or
  // invalid byte gives one.
  out.reserve(out.size() + bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(static_cast<char16_t>(bytes[i++]));
      continue;
    }
    char32_t cp;
    size_t n = Utf8SequenceLength(bytes, i, &cp);
    if (n == 0) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += n;
    // For U+1F600, subtracting 0x10000 leaves 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and
    // the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

// For U+00E9, 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    // A high surrogate followed by a low one combines into one code point and consumes both units.
    // A high surrogate at the end or before any other unit becomes U+FFFD, and so does a lone low
    // surrogate.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// The whole UTF-16 string is built only to be counted. "a", "é" and U+1F600 count 1 + 1 + 2 = 4.
size_t Utf16Length(std::string_view bytes) { return ToUtf16(bytes).size(); }

size_t Utf8CharacterAt(std::string_view bytes, size_t i, int* utf16_units) {
  char32_t cp = 0;
  size_t n = Utf8SequenceLength(bytes, i, &cp);
  // An invalid byte counts as one byte and one unit, matching the single U+FFFD that AppendUtf16
  // writes for it.
  if (utf16_units) *utf16_units = n != 0 && cp >= 0x10000 ? 2 : 1;
  return n == 0 ? 1 : n;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again and the loop ends.
    pos += to.size();
  }
  return text;
}

namespace {
std::string_view TrimmedView(std::string_view text) {
  // Only space, tab, CR and LF are stripped from both ends; an all-blank text gives an empty view.
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r' || text[a] == '\n')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r' || text[b - 1] == '\n')) --b;
  return text.substr(a, b - a);
}
}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

bool StartsWithUtf16Bom(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::string FromUtf16LeBytes(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // A trailing odd byte is dropped. The byte-order mark is not skipped here, so FF FE decodes to
  // U+FEFF like any other unit.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return FromUtf16(units);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    // Only a CR right before the LF is removed, so "a\r\n\r\nb" yields "a", "" and "b". Text
    // ending in a newline gives no empty last line, and empty text gives no lines.
    size_t stop = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines.emplace_back(text.substr(start, stop - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string ZeroPad(int64_t value, int width) {
  // The magnitude is padded first and the sign added after, so ZeroPad(-7, 3) is "-007" and the
  // minus does not count toward the width.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

bool ParseInt(std::string_view text, int64_t& value) {
  // No copy: long files of numbers are read a number at a time.
  std::string_view s = TrimmedView(text);
  bool negative = false;
  // The sign comes before any prefix: "-0x10" gives -16, and "$FF" gives 255.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The size > 2 test keeps a bare "0x" decimal, and it then fails below because from_chars stops
  // at the "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '$') {  // Pascal-style hexadecimal
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // All the remaining text must be digits of the base: "12a" stops at "a" and fails. On failure,
  // value is left unchanged.
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = negative ? -v : v;
  return true;
}
