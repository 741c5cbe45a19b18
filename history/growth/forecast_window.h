#pragma once
// The rate a forecast uses: recent growth, weighted by time.
//
// The window is the last kForecastWindowDays before the newest scan when its
// scans span at least a day, else every scan (monthly scans still get a
// rate). Each scan counts for the time it stands for (half the gap to the
// scan before plus half the gap to the one after), so a burst of checks
// minutes apart weighs what those minutes weigh, not what their number would.
#include <vector>

#include "history/growth/growth_figures.h"

constexpr double kForecastWindowDays = 30;

// A daily scheduler may start a run a little early: scans this much short of
// a day apart still span a day.
constexpr double kForecastSpanToleranceDays = 5.0 / (24 * 60);

// The rate of `series` (store order, the current scan last) by the rule
// above; `WindowDays` names the window used (kForecastWindowDays, or 0 for
// every scan). Not known when no window spans a day.
TRate ForecastRate(const std::vector<TScanPoint>& series, TRateMeasure measure);
