#pragma once
// Retention rules as backup tools name them: keep the last n scans, the
// newest scan of each of the last n days, weeks, months and years that have
// one, and every scan within a span before the newest. Each rule is counted
// on its own; a scan any rule names is kept. Periods are those of the
// scanning computer's local clock when the scan started (weeks are ISO
// weeks, Monday first).
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// A rule's count; kKeepAll keeps every period that has a scan.
constexpr int kKeepAll = -1;

struct TKeepWithin {
  int Years = 0, Months = 0, Days = 0, Hours = 0;
  bool Set() const { return Years || Months || Days || Hours; }
};

struct TKeepRules {
  int Last = 0, Daily = 0, Weekly = 0, Monthly = 0, Yearly = 0;
  TKeepWithin Within;
  // False: no rule at all, every scan is kept.
  bool Any() const { return Last || Daily || Weekly || Monthly || Yearly || Within.Set(); }
};

// The rule keys as custom.ini spells them ("KeepDaily") and as the /keep
// switch does ("daily"), in one order.
struct TKeepKey {
  const char* IniKey;
  const char* SwitchKey;
};
const std::vector<TKeepKey>& KeepKeys();

// Sets the rule `switch_key` ("last", "daily", ..., "within"; ASCII case
// ignored) from `value`: a count of 0 or more, or "all" (also "unlimited")
// for the counted rules; a span such as "30d", "1y6m", "12h" for "within".
// Returns what is wrong, or an empty text.
std::string SetKeepRule(TKeepRules& rules, const std::string& switch_key, const std::string& value);
// "last=3,daily=14,yearly=all": the text after "/keep:". An empty text is
// no rule. Returns what is wrong, or an empty text.
std::string ParseKeepSwitch(const std::string& text, TKeepRules& rules);
// The rules as the /keep switch writes them ("daily=14,weekly=8").
std::string DescribeKeepRules(const TKeepRules& rules);

// Why a scan is kept: the rules that name it ("daily 2026-12-13, weekly
// 2026-W50"), empty when none does.
struct TKeepDecision {
  bool Keep = false;
  std::string Reasons;
};

// Decides for scans of one folder on one computer, given by their local
// start times yyyymmddhhmmss, newest first. Without any rule every scan is
// kept. `after_run`: the scans dated after the run that applies the rules
// (a clock set ahead), as restic does with snapshots from the future: the
// within span counts from the newest scan not among them, and keeps them.
std::vector<TKeepDecision> ApplyKeepRules(const TKeepRules& rules,
                                          const std::vector<int64_t>& local_newest_first,
                                          const std::vector<bool>& after_run = {});

// The same decisions one scan at a time, newest first, for a reader that
// stops once no older scan can be kept.
class TKeepWalk {
 public:
  explicit TKeepWalk(const TKeepRules& rules);
  TKeepDecision Next(int64_t local, bool after_run = false);
  // True when every counted rule is used up (none is "all"): an older scan
  // is then kept by nothing but the within span, which looks at that scan's
  // own time alone, never at the scans between.
  bool Spent() const;

 private:
  // The decision of the counted rules (last, daily, ...) alone.
  TKeepDecision CountedRules(int64_t local);
  struct TBucket {
    const char* Name;
    int Left;
    int64_t (*Period)(int64_t);
    int64_t Last = std::numeric_limits<int64_t>::min();
  };
  TKeepRules FRules;
  int FLastLeft;
  std::array<TBucket, 4> FBuckets;
  bool FFirst = true;
  int64_t FWalked = 0;
  int64_t FWithinStart = 0;
};
