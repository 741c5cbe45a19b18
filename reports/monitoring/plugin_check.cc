/*
 * Turns the figures of one run into a monitoring plugin's answer: a state and one status line. The
 * /warn:, /crit:, /timeout: and /nohistory: switches are parsed here into thresholds and options.
 * AnswerCheck walks the kFigures table, gets each figure through ValueOf and compares it with
 * every threshold on it. It then builds the line as notes, a summary, and the performance data
 * after the '|'. The path, notes and console text pass through LineText, so the line keeps a
 * single '|'. UnknownAnswer applies the same rule to runs that measured nothing.
 */
#include "reports/monitoring/plugin_check.h"

#include <cmath>
#include <limits>

#include "scan/conversions.h"
#include "util/text.h"

namespace {

// One row per checkable figure. Name is both the figure's name in the switch and its performance
// label. Bare tells ParseThresholdRange which side a bare number alerts on. Sizes lets a range
// take size units and writes the performance value with no decimals.
struct TFigureKind {
  TCheckFigure Figure;
  const char* Name;
  const char* Unit;  // of the performance data
  TBareDirection Bare;
  bool Sizes;
};
// The order of these rows is the order of the notes in the status line and of the items in the
// performance data.
constexpr TFigureKind kFigures[] = {
    {TCheckFigure::Used, "used", "%", TBareDirection::AlertAbove, false},
    {TCheckFigure::Free, "free", "B", TBareDirection::AlertBelow, true},
    {TCheckFigure::Days, "days", "", TBareDirection::AlertBelow, false},
    {TCheckFigure::Size, "size", "B", TBareDirection::AlertAbove, true},
    {TCheckFigure::Growth, "growth", "B", TBareDirection::AlertAbove, true},
    {TCheckFigure::Unread, "unread", "", TBareDirection::AlertAbove, false},
    {TCheckFigure::Wasted, "wasted", "B", TBareDirection::AlertAbove, true},
};

// Any value outside the four states reads as UNKNOWN.
const char* StateName(int state) {
  switch (state) {
    case kPluginOk: return "OK";
    case kPluginWarning: return "WARNING";
    case kPluginCritical: return "CRITICAL";
    default: return "UNKNOWN";
  }
}

// Ranks for comparing states: OK 0, UNKNOWN 1, WARNING 2, and CRITICAL or any unexpected value 3.
// UNKNOWN therefore sorts below WARNING, though its exit code is higher.
int Rank(int state) {
  switch (state) {
    case kPluginOk: return 0;
    case kPluginUnknown: return 1;
    case kPluginWarning: return 2;
    default: return 3;
  }
}

// What the line may show of a text: one line, and no "|", which would start
// the performance data.
std::string LineText(std::string_view text) { return ReplaceAll(PrintableText(text), "|", "?"); }

struct TFigureValue {
  std::optional<double> Value;  // +infinity: days while the folder is not growing
  std::string WhyUnknown;
  bool ShortHistory = false;  // unknown only because the history is new
};

// Used both as the reason of an UNKNOWN figure and, through ForecastText, in the summary of an
// answer that stays OK.
constexpr const char* kShortHistory = "forecast needs one day of history";

// Only the first problem of the history is named; with no problems the history simply spans too
// little.
std::string HistoryGap(const TMonitoringFigures& f) {
  if (!f.HistoryProblems.empty()) return "the history could not be read: " + f.HistoryProblems.front();
  return "not enough history";
}

// Days tries its cases in order: a forecast in days, infinity when not growing, an unknown drive,
// a short history (flagged so the caller can let it pass), and finally a history that failed. Size
// and Unread are always known.
TFigureValue ValueOf(const TMonitoringFigures& f, TCheckFigure figure) {
  switch (figure) {
    case TCheckFigure::Used:
      if (auto used = f.UsedPercent()) return {used, ""};
      return {std::nullopt, "the drive could not be queried"};
    case TCheckFigure::Free:
      if (f.DriveFree >= 0) return {static_cast<double>(f.DriveFree), ""};
      return {std::nullopt, "the drive could not be queried"};
    case TCheckFigure::Days:
      if (f.Full.State == TFullForecast::Days) return {f.Full.DaysLeft, ""};
      if (f.Full.State == TFullForecast::NotGrowing)
        return {std::numeric_limits<double>::infinity(), ""};
      // An unknown drive is named before any history reason, even when the history is also short.
      if (f.DriveFree < 0) return {std::nullopt, "the drive could not be queried"};
      if (f.HistoryShort()) return {std::nullopt, kShortHistory, true};
      return {std::nullopt, HistoryGap(f)};
    case TCheckFigure::Size:
      return {static_cast<double>(f.SizeOnDisk), ""};
    case TCheckFigure::Growth:
      if (f.Growth) return {f.Growth, ""};
      if (f.HistoryShort()) return {std::nullopt, kShortHistory, true};
      return {std::nullopt, HistoryGap(f)};
    case TCheckFigure::Unread:
      return {static_cast<double>(f.UnreadFolders), ""};
    case TCheckFigure::Wasted:
      if (f.DuplicateWasted) return {static_cast<double>(*f.DuplicateWasted), ""};
      return {std::nullopt, "duplicates are only looked for with /dupes"};
  }
  // Reached only for a value outside the enumeration.
  return {std::nullopt, "not measured"};
}

// Positive infinity shows as "never", not a number. Sizes go through the language's units, and the
// cast drops any fraction of a byte. Growth writes its sign before the converted magnitude, so
// -100 becomes "-", then 100 bytes in units, then " per day". Days and any other figure keep one
// decimal.
std::string ShownValue(TCheckFigure figure, double value) {
  if (std::isinf(value)) return value > 0 ? "never" : "-infinity";
  switch (figure) {
    case TCheckFigure::Used: return PlainNumber(value, 1) + "%";
    case TCheckFigure::Free:
    case TCheckFigure::Wasted:
    case TCheckFigure::Size: return TConvert::ConvertToUsefulUnit(static_cast<int64_t>(value));
    case TCheckFigure::Growth:
      return (value < 0 ? "-" : "") +
             TConvert::ConvertToUsefulUnit(static_cast<int64_t>(std::fabs(value))) + " per day";
    case TCheckFigure::Unread: return PlainNumber(value, 0);
    default: return PlainNumber(value, 1);
  }
}

// The range in words, in the figure's own units.
std::string ShownRange(TCheckFigure figure, const TThresholdRange& r) {
  // Inside is the "@" form, which alerts inside the range, and an infinite end is an open side.
  // For example, a bare days=60 is 60 to infinity, not inside, and reads "below 60"; "@365:" reads
  // "365 or more".
  auto v = [&](double x) { return ShownValue(figure, x); };
  if (r.Inside && std::isinf(r.End)) return v(r.Start) + " or more";
  if (r.Inside && std::isinf(r.Start)) return v(r.End) + " or less";
  if (r.Inside) return "within " + v(r.Start) + " to " + v(r.End);
  if (std::isinf(r.End)) return "below " + v(r.Start);
  if (std::isinf(r.Start)) return "above " + v(r.End);
  return "outside " + v(r.Start) + " to " + v(r.End);
}

// The empty string is reached only for a value outside the enumeration.
const char* FigureTitle(TCheckFigure figure) {
  switch (figure) {
    case TCheckFigure::Used: return "drive use";
    case TCheckFigure::Free: return "free";
    case TCheckFigure::Days: return "days until full";
    case TCheckFigure::Size: return "size on disk";
    case TCheckFigure::Growth: return "growth";
    case TCheckFigure::Unread: return "folders not read";
    case TCheckFigure::Wasted: return "wasted by duplicates";
  }
  return "";
}

// One item of the performance data: 'label'=value[UOM];[warn];[crit];[min];[max]
std::string PerfItem(const TMonitoringFigures& f, const TFigureKind& kind, double value,
                     const std::vector<TThreshold>& thresholds) {
  // Only the first warning and the first critical threshold of the figure fill the fields. Later
  // ones are still compared by AnswerCheck but do not appear here.
  std::string warn, crit;
  for (const TThreshold& t : thresholds) {
    if (t.Figure != kind.Figure) continue;
    std::string& field = t.Critical ? crit : warn;
    if (field.empty()) field = FormatThresholdRange(t.Range);
  }
  // min is 0 for every figure but growth, which can be negative and gets none. max is 100 for use,
  // and the drive size for free when that is known; otherwise it is empty.
  std::string min = "0", max;
  if (kind.Figure == TCheckFigure::Used) max = "100";
  if (kind.Figure == TCheckFigure::Free && f.DriveBytes >= 0) max = PlainNumber(static_cast<double>(f.DriveBytes), 0);
  if (kind.Figure == TCheckFigure::Growth) min.clear();
  // Byte and folder counts are written whole, other figures with up to two decimals. For example,
  // use at 60 with /warn:used=80 gives 'used'=60%;~:80;;0;100.
  const int decimals = kind.Sizes || kind.Figure == TCheckFigure::Unread ? 0 : 2;
  return std::string("'") + kind.Name + "'=" + PlainNumber(value, decimals) + kind.Unit + ";" + warn +
         ";" + crit + ";" + min + ";" + max;
}

}  // namespace

// On equal ranks the first argument is kept.
int WorsePluginState(int a, int b) { return Rank(a) >= Rank(b) ? a : b; }

std::optional<TThreshold> ParseThresholdSwitch(std::string_view argument, std::string& error) {
  TThreshold t;
  // Only the prefix is matched through the upper-case copy; the rest is cut from the original
  // argument after the six characters of "/WARN:" or "/CRIT:".
  const std::string upper = AsciiUpper(argument);
  std::string_view rest;
  if (StartsWith(upper, "/WARN:")) {
    rest = argument.substr(6);
  } else if (StartsWith(upper, "/CRIT:")) {
    t.Critical = true;
    rest = argument.substr(6);
  } else {
    error = "write /warn:FIGURE=RANGE or /crit:FIGURE=RANGE";
    return std::nullopt;
  }
  const size_t equals = rest.find('=');
  // Without '=' the whole rest is the name, so "/crit:days" finds its figure and then fails for
  // want of a range. An unknown name is reported first, even when '=' is also missing.
  const std::string name = AsciiLower(rest.substr(0, equals));
  const TFigureKind* kind = nullptr;
  for (const TFigureKind& k : kFigures)
    if (name == k.Name) kind = &k;
  if (!kind || equals == std::string_view::npos) {
    error = kind ? "no range after the figure"
                 : "unknown figure \"" + name + "\" (used, free, days, size, growth, unread or wasted)";
    return std::nullopt;
  }
  t.Figure = kind->Figure;
  std::string range(rest.substr(equals + 1));
  // A per cent sign is dropped for use, so used=90% reads as 90.
  if (t.Figure == TCheckFigure::Used) range = ReplaceAll(range, "%", "");
  auto parsed = ParseThresholdRange(range, kind->Sizes, kind->Bare, error);
  if (!parsed) return std::nullopt;
  t.Range = *parsed;
  return t;
}

// Returns text to append to the summary, starting with ", ". For example, 40 days with a 30-day
// window gives ", full in 40 days at the rate of the last 30 days". An unknown forecast that is
// not due to a short history adds nothing.
std::string ForecastText(const TMonitoringFigures& f) {
  const std::string window = f.ForecastWindowDays > 0
                                 ? "the last " + PlainNumber(f.ForecastWindowDays, 0) + " days"
                                 : std::string("all scans");
  if (f.Full.State == TFullForecast::Days)
    return ", full in " + PlainNumber(f.Full.DaysLeft, 1) + " days at the rate of " + window;
  if (f.Full.State == TFullForecast::NotGrowing)
    return ", not growing over " + window + ", days until full never";
  if (f.HistoryShort()) return std::string(", ") + kShortHistory;
  return "";
}

std::optional<int> ParseTimeoutSwitch(std::string_view argument, std::string& error) {
  const size_t colon = argument.find(':');
  // Only what follows the first colon is read; without a colon the value is empty and is rejected.
  const std::string_view value = colon == std::string_view::npos ? "" : argument.substr(colon + 1);
  int seconds = 0;
  for (char c : value) {
    // A non-digit, or a value already above 1,000,000 before the next digit, zeroes the result so
    // that it is rejected. The largest value ever multiplied is 1,000,000, so the product stays
    // within int; the largest number accepted is 10,000,009.
    if (c < '0' || c > '9' || seconds > 1'000'000) {
      seconds = 0;
      break;
    }
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds < 1) {
    error = "write /timeout:SECONDS with a whole number of seconds from 1";
    return std::nullopt;
  }
  return seconds;
}

// The value is matched case-insensitively; true asks for UNKNOWN when a threshold needs more
// history than there is.
std::optional<bool> ParseNoHistorySwitch(std::string_view argument, std::string& error) {
  const size_t colon = argument.find(':');
  const std::string value = AsciiLower(colon == std::string_view::npos ? "" : argument.substr(colon + 1));
  if (value == "unknown") return true;
  if (value == "ok") return false;
  error = "write /nohistory:unknown or /nohistory:ok";
  return std::nullopt;
}

TCheckAnswer AnswerCheck(const TMonitoringFigures& f, const std::vector<TThreshold>& thresholds,
                         const std::string& failure, const TCheckOptions& options) {
  TCheckAnswer answer;
  // An unreadable root ends the answer at once, with no notes, summary or performance data.
  if (!f.RootUnread.empty()) {
    // Nothing was measured: figures of 0 bytes would be a lie.
    answer = UnknownAnswer("cannot read the folder " + f.Path + ": " + f.RootUnread);
    return answer;
  }
  answer.State = kPluginOk;
  std::vector<std::string> notes;
  // For each figure the state starts at OK, and crossed holds the text of the worst threshold
  // found so far.
  for (const TFigureKind& kind : kFigures) {
    int state = kPluginOk;
    std::string crossed;
    const TFigureValue value = ValueOf(f, kind.Figure);
    for (const TThreshold& t : thresholds) {
      if (t.Figure != kind.Figure) continue;
      // An unknown figure is settled on its first threshold and the rest are skipped, so each
      // figure gives one note at most.
      if (!value.Value) {
        // A new check has too little history: normal, unless asked otherwise.
        if (value.ShortHistory && !options.ShortHistoryUnknown) break;
        state = kPluginUnknown;
        crossed = std::string(FigureTitle(kind.Figure)) + " unknown: " + value.WhyUnknown;
        break;
      }
      const int level = t.Critical ? kPluginCritical : kPluginWarning;
      // A threshold replaces the figure's state only when it is strictly worse. A critical
      // therefore outranks a warning, and among equal levels the first one crossed is named.
      if (t.Range.Alerts(*value.Value) && Rank(level) > Rank(state)) {
        state = level;
        crossed = std::string(FigureTitle(kind.Figure)) + " " + ShownValue(kind.Figure, *value.Value) +
                  " (" + (t.Critical ? "critical" : "warning") + ": " + ShownRange(kind.Figure, t.Range) + ")";
      }
    }
    if (state != kPluginOk) notes.push_back(crossed);
    answer.State = WorsePluginState(answer.State, state);
  }
  // A failed part of the run lifts OK to UNKNOWN but leaves WARNING and CRITICAL as they are, and
  // it is named after the figures' notes.
  if (!failure.empty()) {
    notes.push_back(failure);
    answer.State = WorsePluginState(answer.State, kPluginUnknown);
  }

  // The summary always gives the path and the size on disk. Drive use appears only when the drive
  // was queried; unread folders and wasted bytes appear only when there is something to say.
  std::string summary = LineText(f.Path) + " " + TConvert::ConvertToUsefulUnit(f.SizeOnDisk) + " on disk";
  if (auto used = f.UsedPercent())
    summary += ", drive " + PlainNumber(*used, 1) + "% used, " + TConvert::ConvertToUsefulUnit(f.DriveFree) + " free";
  summary += ForecastText(f);
  if (f.UnreadFolders > 0)
    summary += ", " + PlainNumber(static_cast<double>(f.UnreadFolders), 0) +
               (f.UnreadFolders == 1 ? " folder" : " folders") + " not read";
  if (f.DuplicateWasted) summary += ", " + TConvert::ConvertToUsefulUnit(*f.DuplicateWasted) + " wasted by duplicates";

  std::string text;
  // Notes are joined by ", " and the last one is closed by "; " before the summary. With no notes,
  // the summary follows the dash directly.
  for (size_t i = 0; i < notes.size(); ++i) text += LineText(notes[i]) + (i + 1 < notes.size() ? ", " : "; ");
  // The line ends with " |" even when no performance item follows.
  answer.Line = std::string("TARVELO ") + StateName(answer.State) + " - " + text + summary + " |";
  for (const TFigureKind& kind : kFigures) {
    const TFigureValue value = ValueOf(f, kind.Figure);
    // Unknown and infinite values are left out of the performance data, so a folder that is not
    // growing shows "never" only in the text.
    if (value.Value && std::isfinite(*value.Value))
      answer.Line += " " + PerfItem(f, kind, *value.Value, thresholds);
  }
  return answer;
}

// Each line, including a last one without a newline, is written with '\n'. A trailing '\r' is
// dropped, and LineText replaces '|' and anything unprintable. A newline at the very end adds no
// empty line.
std::string LongOutput(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += LineText(line) + "\n";
    start = end + 1;
  }
  return out;
}

// Same form as AnswerCheck's line, but with no summary and no performance data.
TCheckAnswer UnknownAnswer(const std::string& why) {
  return {kPluginUnknown, "TARVELO UNKNOWN - " + LineText(why)};
}
