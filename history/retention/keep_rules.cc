/*
 * Turns keep-rule text from the /keep switch or custom.ini into TKeepRules, writes rules back as
 * text, and decides scan by scan which ones to keep. ParseKeepSwitch splits the text on commas and
 * hands each key and value to SetKeepRule, which fills a count or the within span. TKeepWalk takes
 * scans newest first: each counted rule keeps the first scan it meets in each new period until its
 * count is used up. The within span is measured from the first scan not dated after the run.
 * ApplyKeepRules runs one walk over a whole list.
 */
#include "history/retention/keep_rules.h"

#include <algorithm>

#include "util/date_time.h"
#include "util/text.h"

namespace {

// The order matters: the first five entries line up by index with the count arrays in SetKeepRule
// and DescribeKeepRules, and "within" comes last.
const std::vector<TKeepKey> kKeys = {
    {"KeepLast", "last"},       {"KeepDaily", "daily"},   {"KeepWeekly", "weekly"},
    {"KeepMonthly", "monthly"}, {"KeepYearly", "yearly"}, {"KeepWithin", "within"},
};

// Largest count taken; more scans than this are "all" in all but name.
constexpr int64_t kMaxCount = 1000000;

std::string ParseCount(const std::string& key, const std::string& value, int& count) {
  const std::string v = AsciiLower(Trim(value));
  if (v == "all" || v == "unlimited") {
    count = kKeepAll;
    return "";
  }
  int64_t n = 0;
  // The limit is checked on the 64-bit value before narrowing, so "99999999999" is refused instead
  // of wrapping.
  if (!ParseInt(v, n) || n < 0 || n > kMaxCount)
    return "keep rule \"" + key + "\": \"" + PrintableText(value) +
           "\" is not a count (a whole number from 0, or \"all\")";
  count = static_cast<int>(n);
  return "";
}

// "1y6m2d12h": each unit once at most, in any order.
std::string ParseWithin(const std::string& key, const std::string& value, TKeepWithin& within) {
  const std::string v = AsciiLower(Trim(value));
  TKeepWithin w;
  bool seen[4] = {};
  size_t i = 0;
  const std::string problem = "keep rule \"" + key + "\": \"" + PrintableText(value) +
                              "\" is not a span (such as 30d, 1y6m or 12h: y years, m months, "
                              "d days, h hours)";
  // A bare "0" clears the span; any other number needs a unit.
  if (v == "0") {
    within = w;
    return "";
  }
  if (v.empty()) return problem;
  while (i < v.size()) {
    size_t j = i;
    int64_t n = 0;
    while (j < v.size() && v[j] >= '0' && v[j] <= '9') {
      n = n * 10 + (v[j] - '0');
      // The check on every digit stops n from overflowing on long digit runs.
      if (n > kMaxCount) return problem;
      ++j;
    }
    // j == i is a unit with no number ("d"); j at the end is a number with no unit ("30").
    if (j == i || j == v.size()) return problem;
    const std::string units = "ymdh";
    const size_t u = units.find(v[j]);
    if (u == std::string::npos || seen[u]) return problem;
    seen[u] = true;
    int* field[] = {&w.Years, &w.Months, &w.Days, &w.Hours};
    *field[u] = static_cast<int>(n);
    i = j + 1;
  }
  within = w;
  return "";
}

// Seconds of a local yyyymmddhhmmss on a clock that counts from 1970 and
// knows no time zones: periods are compared on the computer's own calendar.
int64_t CivilSeconds(int64_t local) {
  // 20261213230000 splits into day 20261213 and time 230000, so the time adds 23*3600 seconds.
  const int64_t day_part = local / 1000000, time_part = local % 1000000;
  const int64_t days = DaysFromCivil(day_part / 10000, static_cast<int>(day_part / 100 % 100),
                                     static_cast<int>(day_part % 100));
  return days * 86400 + time_part / 10000 * 3600 + time_part / 100 % 100 * 60 + time_part % 100;
}

// The start of the span `within` before `local`: years and months move the
// calendar month (a day past the month's end runs into the next month, as
// date arithmetic of Go and restic does), days and hours count back.
int64_t WithinStart(int64_t local, const TKeepWithin& within) {
  const int64_t day_part = local / 1000000, time_part = local % 1000000;
  // Months are counted from year 0. For 20260331 with 1m this is 2026*12+2-1, which is February
  // 2026.
  int64_t month_index = day_part / 10000 * 12 + (day_part / 100 % 100 - 1) - within.Years * 12 - within.Months;
  // Floor division keeps the month between 1 and 12 when the index goes below zero.
  const int64_t year = month_index >= 0 ? month_index / 12 : (month_index - 11) / 12;
  const int month = static_cast<int>(month_index - year * 12 + 1);
  // Adding the day to the first of the month lets overflow run on: 1 Feb 2026 plus 30 days is 3
  // March.
  const int64_t days = DaysFromCivil(year, month, 1) + day_part % 100 - 1 - within.Days;
  return days * 86400 + time_part / 10000 * 3600 + time_part / 100 % 100 * 60 + time_part % 100 -
         int64_t{within.Hours} * 3600;
}

int64_t DayOf(int64_t local) { return local / 1000000; }
int64_t MonthOf(int64_t local) { return local / 100000000; }
int64_t YearOf(int64_t local) { return local / 10000000000; }
// ISO year × 100 + ISO week.
int64_t WeekOf(int64_t local) {
  // The time of day is cut off, so this counts whole days since 1970.
  const int64_t days = CivilSeconds(local / 1000000 * 1000000) / 86400;
  const int64_t weekday = ((days + 3) % 7 + 7) % 7;  // Monday 0; 1970-01-01 was a Thursday
  // The Thursday of the same Monday-first week sets the ISO year. For Wednesday 20251231 that
  // Thursday is 2026-01-01, which gives 202601.
  const int64_t thursday = days - weekday + 3;
  const int64_t iso_year = CivilFromDays(thursday) / 10000;
  return iso_year * 100 + (thursday - DaysFromCivil(iso_year, 1, 1)) / 7 + 1;
}

std::string PeriodText(const char* rule, int64_t period) {
  const std::string p = std::to_string(period);
  std::string text;
  // The period holds only digits: daily yyyymmdd becomes "2026-12-13", weekly yyyyww becomes
  // "2026-W50", and yearly is shown as it is.
  if (std::string(rule) == "daily")
    text = p.substr(0, 4) + "-" + p.substr(4, 2) + "-" + p.substr(6, 2);
  else if (std::string(rule) == "weekly")
    text = p.substr(0, 4) + "-W" + p.substr(4, 2);
  else if (std::string(rule) == "monthly")
    text = p.substr(0, 4) + "-" + p.substr(4, 2);
  else
    text = p;
  return std::string(rule) + " " + text;
}

void AddReason(TKeepDecision& d, const std::string& reason) {
  d.Keep = true;
  d.Reasons += (d.Reasons.empty() ? "" : ", ") + reason;
}

std::string CountText(int n) { return n == kKeepAll ? "all" : std::to_string(n); }

}  // namespace

const std::vector<TKeepKey>& KeepKeys() { return kKeys; }

std::string SetKeepRule(TKeepRules& rules, const std::string& switch_key, const std::string& value) {
  const std::string key = AsciiLower(Trim(switch_key));
  int* counts[] = {&rules.Last, &rules.Daily, &rules.Weekly, &rules.Monthly, &rules.Yearly};
  for (size_t i = 0; i < 5; ++i)
    if (key == kKeys[i].SwitchKey) return ParseCount(switch_key, value, *counts[i]);
  if (key == "within") return ParseWithin(switch_key, value, rules.Within);
  return "unknown keep rule \"" + PrintableText(switch_key) +
         "\" (last, daily, weekly, monthly, yearly or within)";
}

std::string ParseKeepSwitch(const std::string& text, TKeepRules& rules) {
  if (Trim(text).empty()) return "";
  size_t start = 0;
  for (;;) {
    // std::min turns npos into the text's end, so the last part is taken whole.
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string part = text.substr(start, comma - start);
    const size_t eq = part.find('=');
    if (eq == std::string::npos)
      return "keep rule: \"" + PrintableText(part) + "\" is not a rule and its value (such as daily=14)";
    const std::string problem = SetKeepRule(rules, part.substr(0, eq), part.substr(eq + 1));
    if (!problem.empty()) return problem;
    // A trailing comma leaves an empty part on the next pass, which has no '=' and is refused.
    if (comma == text.size()) return "";
    start = comma + 1;
  }
}

std::string DescribeKeepRules(const TKeepRules& r) {
  std::string text;
  auto add = [&](const char* key, const std::string& value) {
    text += (text.empty() ? "" : ",") + std::string(key) + "=" + value;
  };
  const int counts[] = {r.Last, r.Daily, r.Weekly, r.Monthly, r.Yearly};
  for (size_t i = 0; i < 5; ++i)
    if (counts[i]) add(kKeys[i].SwitchKey, CountText(counts[i]));
  if (r.Within.Set()) {
    std::string span;
    const int parts[] = {r.Within.Years, r.Within.Months, r.Within.Days, r.Within.Hours};
    for (size_t i = 0; i < 4; ++i)
      if (parts[i]) span += std::to_string(parts[i]) + "ymdh"[i];
    add("within", span);
  }
  return text;
}

TKeepWalk::TKeepWalk(const TKeepRules& rules)
    : FRules(rules),
      FLastLeft(rules.Last),
      FBuckets{{{"daily", rules.Daily, DayOf},
                {"weekly", rules.Weekly, WeekOf},
                {"monthly", rules.Monthly, MonthOf},
                {"yearly", rules.Yearly, YearOf}}} {}

TKeepDecision TKeepWalk::Next(int64_t local, bool after_run) {
  TKeepDecision d;
  // With no rule set, nothing is counted and every scan is kept.
  if (!FRules.Any()) return {true, "no keep rule"};
  if (after_run) {
    // Counted by the counted rules as any scan, but no span counts from it.
    d = CountedRules(local);
    if (FRules.Within.Set()) AddReason(d, "within, dated after this run");
    return d;
  }
  // The span is fixed by the first scan that is not after the run; scans after the run never set
  // it.
  if (FFirst) {
    FWithinStart = WithinStart(local, FRules.Within);
    FFirst = false;
  }
  d = CountedRules(local);
  // The comparison is strict, so a scan exactly at the start of the span is not kept:
  // 20260303120000 against 1m before 20260331120000.
  if (FRules.Within.Set() && CivilSeconds(local) > FWithinStart)
    AddReason(d, "within " + DescribeKeepRules({0, 0, 0, 0, 0, FRules.Within}).substr(7) +
                     " of the newest");
  return d;
}

TKeepDecision TKeepWalk::CountedRules(int64_t local) {
  TKeepDecision d;
  // Every scan counts toward "last n", including scans after the run, and the reason gives its
  // place.
  ++FWalked;
  if (FLastLeft != 0) {
    AddReason(d, "last " + std::to_string(FWalked));
    // kKeepAll is negative, so it never counts down to zero.
    if (FLastLeft > 0) --FLastLeft;
  }
  for (TBucket& b : FBuckets) {
    if (b.Left == 0) continue;
    const int64_t period = b.Period(local);
    // A scan in the same period as the newer scan before it adds nothing; only the newest in each
    // period counts.
    if (period == b.Last) continue;
    b.Last = period;
    AddReason(d, PeriodText(b.Name, period));
    if (b.Left > 0) --b.Left;
  }
  return d;
}

bool TKeepWalk::Spent() const {
  // While FFirst is set the span start is not known yet, so the walk cannot be spent.
  if (!FRules.Any() || FFirst || FLastLeft != 0) return false;
  for (const TBucket& b : FBuckets)
    if (b.Left != 0) return false;
  return true;
}

std::vector<TKeepDecision> ApplyKeepRules(const TKeepRules& rules,
                                          const std::vector<int64_t>& local,
                                          const std::vector<bool>& after_run) {
  std::vector<TKeepDecision> out;
  out.reserve(local.size());
  TKeepWalk walk(rules);
  // If after_run is shorter than local, the missing entries count as false.
  for (size_t i = 0; i < local.size(); ++i) out.push_back(walk.Next(local[i], i < after_run.size() && after_run[i]));
  return out;
}
