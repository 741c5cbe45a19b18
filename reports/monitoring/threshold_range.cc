/*
 * Turns threshold text into a TThresholdRange and back. ParseThresholdRange strips a leading "@",
 * splits at the single colon allowed and lets ParseEnd read each end as a fixed-point number with
 * an optional size unit. Alerts tests a value against both ends inclusively, and
 * FormatThresholdRange writes a range back through PlainNumber, with "~" for minus infinity and an
 * empty end for plus infinity.
 */
#include "reports/monitoring/threshold_range.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "util/text.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One end of a range: a decimal number with an optional size unit.
std::optional<double> ParseEnd(std::string_view text, bool sizes, std::string& error) {
  // Takes digits and dots, and a sign only as the first character; the rest is the unit: "500GB"
  // splits into "500" and "GB", "1e3" into "1" and the unit "E3".
  size_t digits = 0;
  while (digits < text.size() &&
         ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.' ||
          (digits == 0 && (text[0] == '-' || text[0] == '+'))))
    ++digits;
  std::string_view number = text.substr(0, digits);
  // from_chars reads no leading '+', so it is dropped; fixed format also refuses exponents.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::fixed);
  // Catches "~" and other text without digits, and "1.2.3", where parsing stops at the second dot.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
    error = "\"" + std::string(text) + "\" is not a number";
    return std::nullopt;
  }
  const std::string unit = AsciiUpper(text.substr(digits));
  if (unit.empty()) return value;
  if (!sizes) {
    error = "\"" + std::string(text) + "\": this figure takes no unit";
    return std::nullopt;
  }
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  static const char* const kBinary[] = {"B", "KIB", "MIB", "GIB", "TIB", "PIB"};
  double factor = 1;
  // Each step multiplies the factor by 1024, and decimal and binary names share a step: "2KiB" is
  // 2 * 1024 = 2048.
  for (int i = 0; i < 6; ++i, factor *= 1024)
    if (unit == kUnits[i] || unit == kBinary[i]) return value * factor;
  error = "\"" + std::string(text) + "\": unknown unit (B, KB, MB, GB, TB or PB)";
  return std::nullopt;
}

}  // namespace

bool TThresholdRange::Alerts(double value) const {
  // Both ends count as inside; a NaN compares false, so it alerts unless the range is inverted.
  const bool inside = value >= Start && value <= End;
  return Inside ? inside : !inside;
}

std::optional<TThresholdRange> ParseThresholdRange(std::string_view text, bool sizes,
                                                   TBareDirection bare, std::string& error) {
  TThresholdRange range;
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '@') {
    range.Inside = true;
    rest.remove_prefix(1);
  }
  if (rest.empty()) {
    error = "empty range";
    return std::nullopt;
  }
  const size_t colon = rest.find(':');
  if (colon != std::string_view::npos && rest.find(':', colon + 1) != std::string_view::npos) {
    error = "\"" + std::string(text) + "\": more than one colon";
    return std::nullopt;
  }
  if (colon == std::string_view::npos) {
    const auto value = ParseEnd(rest, sizes, error);
    if (!value) return std::nullopt;
    // A bare number: inverted ("@") it keeps the plugin meaning, 0 to it.
    if (range.Inside) {
      range.Start = 0;
      range.End = *value;
    } else if (bare == TBareDirection::AlertBelow) {
      range.Start = *value;
      range.End = kInfinity;
    } else {
      range.Start = -kInfinity;
      range.End = *value;
    }
  } else {
    const std::string_view start = rest.substr(0, colon), end = rest.substr(colon + 1);
    if (start == "~") {
      range.Start = -kInfinity;
    } else if (start.empty()) {
      // ":5" means 0 to 5, so -1 alerts.
      range.Start = 0;
    } else {
      const auto value = ParseEnd(start, sizes, error);
      if (!value) return std::nullopt;
      range.Start = *value;
    }
    if (end.empty()) {
      range.End = kInfinity;
    } else {
      const auto value = ParseEnd(end, sizes, error);
      if (!value) return std::nullopt;
      range.End = *value;
    }
  }
  // Also refuses "@-5", whose bare form becomes 0 to -5.
  if (range.Start > range.End) {
    error = "\"" + std::string(text) + "\": the start lies above the end";
    return std::nullopt;
  }
  return range;
}

std::string PlainNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Zeros are trimmed only after a point, so "100" with 0 decimals stays whole, while 41.2345
  // prints as "41.23".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // -0.001 at 2 places prints "-0.00", is trimmed to "-0", and is shown as "0".
  if (text == "-0") text = "0";
  return text;
}

std::string FormatThresholdRange(const TThresholdRange& r) {
  std::string text = r.Inside ? "@" : "";
  const std::string start = std::isinf(r.Start) ? "~" : PlainNumber(r.Start);
  if (std::isinf(r.End)) return text + start + ":";
  // A start of 0 takes the short form: 0 to 10 is written "10".
  if (r.Start == 0) return text + PlainNumber(r.End);
  return text + start + ":" + PlainNumber(r.End);
}
