#pragma once
// A threshold range in the monitoring-plugin syntax: "[@]start:end", where
// "start:" leaves the end open, "~" stands for minus infinity and a start of
// 0 may be left out with its colon. A value outside the range alerts; with
// "@" a value inside it (both ends included) alerts instead.
//
// A bare number ("30") alerts in the figure's natural direction: below it
// for a figure that is bad when low (days left, free bytes), above it for
// the others. Numbers may carry a size unit where the figure is in bytes
// (B, KB, MB, GB, TB, PB, each 1024 times the one before, as the reports
// count; KiB ... PiB mean the same).
#include <optional>
#include <string>
#include <string_view>

struct TThresholdRange {
  double Start = 0;  // -infinity for "~"
  double End = 0;    // +infinity when left open
  bool Inside = false;  // "@": alert inside the range

  bool Alerts(double value) const;
};

enum class TBareDirection { AlertBelow, AlertAbove };

// The range of `text`; nothing, with the reason in `error`, when it is
// malformed (a unit where `sizes` is false, start above end, junk).
std::optional<TThresholdRange> ParseThresholdRange(std::string_view text, bool sizes,
                                                   TBareDirection bare, std::string& error);

// The range in the plugin syntax, every number plain (bytes for sizes), as
// the performance data carries it.
std::string FormatThresholdRange(const TThresholdRange& range);

// A number in the short form the plugin line and performance data use: up
// to `decimals` places, no trailing zeros, no exponent.
std::string PlainNumber(double value, int decimals = 2);
