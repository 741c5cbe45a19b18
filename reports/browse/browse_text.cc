/*
 * Formats the browser's screen texts. ScreenName walks a name one UTF-8 sequence at a time, taking
 * each length from Utf8CharacterAt, and hex-escapes every byte of an invalid or steering sequence.
 * The other functions format numbers, size changes, share bars and times for the columns.
 */
#include "reports/browse/browse_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += "\\x";
    // Writes the high nibble and then the low one, so byte 0x1B gives "\x1B".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

// Characters that steer the terminal or the order of a line rather than
// show: C0, DEL, C1, and the bidirectional marks and overrides.
bool Steers(std::string_view sequence) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(sequence[i]); };
  // A single byte steers when it is a C0 control (below 0x20) or DEL.
  if (sequence.size() == 1) return b(0) < 0x20 || b(0) == 0x7F;
  // In UTF-8, C2 followed by a byte below A0 encodes U+0080 to U+009F, the C1 controls.
  if (sequence.size() == 2) return b(0) == 0xC2 && b(1) < 0xA0;
  // Three-byte sequences steer only for the listed second and third bytes after E2.
  if (sequence.size() == 3 && b(0) == 0xE2) {
    if (b(1) == 0x80) return b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE) || b(2) == 0xA8 || b(2) == 0xA9;
    if (b(1) == 0x81) return b(2) >= 0xA6 && b(2) <= 0xA9;
  }
  return false;
}

}  // namespace

std::string ScreenName(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8CharacterAt(bytes, i);
    const std::string_view sequence = bytes.substr(i, length);
    // A length of 1 on a byte of 0x80 or more means no valid sequence starts there, so that byte
    // is escaped alone. A cut-short sequence is therefore escaped byte by byte.
    const bool invalid = length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80;
    if (invalid || Steers(sequence))
      AppendEscaped(out, sequence);
    else
      out += sequence;
    i += length;
  }
  return out;
}

std::string GroupedNumber(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits from it to the end. For
    // 33704, the comma falls before the third digit: "33,704".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string ChangeText(int64_t bytes, bool is_new) {
  if (is_new) return "new";
  if (bytes == 0) return "0";
  // The sign is written first, then the magnitude in a unit.
  return (bytes > 0 ? "+" : "-") + TConvert::ConvertToUsefulUnit(bytes > 0 ? bytes : -bytes);
}

std::string ShareBar(int64_t part, int64_t whole, int width) {
  // A whole or a part of zero or less gives a share of 0.
  const double share = whole > 0 && part > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
  // Rounds to the nearest cell, so 1 of 2 across 10 cells fills 5. The min below keeps a part
  // larger than the whole from overfilling the bar.
  const int filled = static_cast<int>(share * width + 0.5);
  std::string bar = "[" + std::string(static_cast<size_t>(std::min(filled, width)), '#') +
                    std::string(static_cast<size_t>(width - std::min(filled, width)), ' ') + "]";
  char text[16];
  // The width of 6 right-aligns the per cent, as in "  50.0%".
  std::snprintf(text, sizeof text, "%6.1f%%", 100.0 * share);
  return bar + text;
}

std::string ScreenTime(int64_t unix_seconds) {
  TDateTime t;
  if (unix_seconds == 0 || !platform::LocalTimeOf(unix_seconds, t)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
  return text;
}

std::string ScreenScanDate(std::string_view d) {
  // A date of any other length is shown as it is.
  if (d.size() != 14) return std::string(d);
  return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4, 2)) + "-" + std::string(d.substr(6, 2)) + " " +
         std::string(d.substr(8, 2)) + ":" + std::string(d.substr(10, 2)) + ":" + std::string(d.substr(12, 2));
}
