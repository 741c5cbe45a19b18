#pragma once
// Small text helpers shared by every subsystem. Texts are UTF-8 in memory;
// file names are kept as the bytes the file system gave and are made valid
// only where they are written out.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Upper-cases the ASCII letters a to z only; every other byte stays.
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

// Bytes that are not valid UTF-8 become U+FFFD; valid text is returned as is.
std::string ValidUtf8(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

// ValidUtf8, then control characters (below U+0020 and U+007F) become "?":
// what console, log and line-based reports show of a name.
std::string PrintableText(std::string_view bytes);

// A name as reports write it, so that it reads back to the bytes on disk:
// a byte that is not part of valid UTF-8 becomes "\xHH" (two upper-case
// hexadecimal digits), and so does a backslash that would read as such an
// escape (one followed by "x" and two upper-case hexadecimal digits: it
// becomes "\x5C"); with `controls`, the control characters (below U+0020,
// and U+007F) become "\xHH" too, so a name keeps to its line. Anything else
// is kept: a valid UTF-8 name without such a backslash comes out as it is.
// Reading back (UnescapeName) turns every "\xHH" into the byte HH.
std::string EscapeName(std::string_view bytes, bool controls);
void AppendEscapedName(std::string& out, std::string_view bytes, bool controls);
// Whether EscapeName would return the bytes as they are.
bool NameEscapedAsIs(std::string_view bytes, bool controls);
std::string UnescapeName(std::string_view text);
// Whether EscapeName(head + tail) is EscapeName(head) + EscapeName(tail), so
// a path can be written as its folder's text and its name's: not when a
// backslash at the end of `head` (a Windows folder) reads as an escape with
// the start of `tail`.
bool EscapesApart(std::string_view head, std::string_view tail);

// Decodes UTF-8 (invalid bytes count as one unit each) and calls back for every
// UTF-16 code unit; used where lengths or keys are counted in UTF-16 units.
std::u16string ToUtf16(std::string_view bytes);
// As ToUtf16, appended to `out`: a buffer used again keeps its memory.
void AppendUtf16(std::string_view bytes, std::u16string& out);
// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD, so the result
// is always valid UTF-8.
std::string FromUtf16(std::u16string_view units);
// One code point (below U+110000, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Number of UTF-16 code units of the decoded text.
size_t Utf16Length(std::string_view bytes);
// True when the bytes start with the UTF-16LE byte-order mark FF FE.
bool StartsWithUtf16Bom(std::string_view bytes);
// UTF-16LE bytes as UTF-8; a lone surrogate becomes U+FFFD.
std::string FromUtf16LeBytes(std::string_view bytes);
// Bytes of the character at `i` (1 for an invalid byte) and, when asked, its
// UTF-16 code units (2 outside the basic plane, else 1): for walking a text
// by characters without decoding it.
size_t Utf8CharacterAt(std::string_view bytes, size_t i, int* utf16_units = nullptr);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool Contains(std::string_view text, std::string_view part);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::string Trim(std::string_view text);
std::vector<std::string> SplitLines(std::string_view text);  // CR LF or LF

// Decimal digits of an integer appended to `out`, without allocating.
template <typename Integer>
void AppendNumber(std::string& out, Integer value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Decimal digits of a value with at least `width` digits, zero-padded.
std::string ZeroPad(int64_t value, int width);

// Parses a decimal integer ("0x" prefix: hexadecimal); false when malformed.
bool ParseInt(std::string_view text, int64_t& value);
