/*
 * Tests the plugin check against one fixed set of figures. Each test changes what it needs of
 * Figures() and parses switches through Thresholds() as the command line would. It then checks the
 * state, the text the status line must hold and, in one case, the exact performance data. Further
 * tests cover the timeout and history switches, LongOutput, the single '|' of the line and the
 * reasons given for malformed switches.
 */
#include "reports/monitoring/plugin_check.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/support/global_objects.h"

namespace {

// Sizes in the line come in the language's units.
class PluginCheckTest : public ::testing::Test {
 protected:
  // Installs the unit names that the expected lines use. Parsed ranges read GB as 1073741824
  // bytes, as the performance test shows.
  void SetUp() override { test_support::SetPlaceholderTexts("T", 800, {"B", "KB", "MB", "GB", "TB"}); }
  test_support::ScopedGlobals globals_{test_support::kTextTablesOnly};
};

// A drive of 1000 GiB with 400 GiB free, a folder that fills it in 40 days.
TMonitoringFigures Figures() {
  // Use is 60% (600 of 1000 GiB), the 40 days equal 400 GiB free at 10 GiB a day, and 5000 bytes
  // on disk lie between 4KB and 1MB. Each case below can thus cross or miss its threshold.
  TMonitoringFigures f;
  f.Path = "/srv/";
  f.SizeOnDisk = 5000;
  f.DriveBytes = 1000LL << 30;
  f.DriveFree = 400LL << 30;
  // HistoryRead with no problems and a growth set: the history is neither short nor broken.
  f.HistoryRead = true;
  f.Growth = 10.0 * (1 << 30);
  f.Full = {TFullForecast::Days, 40};
  f.UnreadFolders = 2;
  return f;
}

// A switch that fails to parse fails the test and is left out of the result.
std::vector<TThreshold> Thresholds(std::initializer_list<const char*> switches) {
  std::vector<TThreshold> out;
  for (const char* s : switches) {
    std::string error;
    auto t = ParseThresholdSwitch(s, error);
    EXPECT_TRUE(t) << s << ": " << error;
    if (t) out.push_back(*t);
  }
  return out;
}

// Traced against 40 days: days=60 alerts below 60 and catches 40, while days=10 does not, so the
// state is WARNING.
TEST_F(PluginCheckTest, StateFollowsTheThresholdsCrossed) {
  const struct {
    std::initializer_list<const char*> switches;
    int state;
    const char* names;  // what the line must name
  } cases[] = {
      {{}, kPluginOk, ""},
      {{"/warn:days=60", "/crit:days=10"}, kPluginWarning, "days until full 40 (warning: below 60)"},
      {{"/warn:days=60", "/crit:days=45"}, kPluginCritical, "(critical: below 45)"},
      {{"/warn:used=50", "/crit:used=90%"}, kPluginWarning, "drive use 60% (warning: above 50%)"},
      {{"/crit:used=@55:65"}, kPluginCritical, "critical: within 55% to 65%"},
      {{"/WARN:Free=500GB"}, kPluginWarning, "free"},
      {{"/warn:free=~:300GB"}, kPluginWarning, "free"},
      {{"/crit:size=4KB"}, kPluginCritical, "size on disk"},
      {{"/crit:size=1MB"}, kPluginOk, ""},
      {{"/warn:growth=5GB"}, kPluginWarning, "growth"},
      {{"/warn:growth=10:20"}, kPluginWarning, "(warning: outside "},
      {{"/crit:unread=0"}, kPluginCritical, "folders not read 2 (critical: above 0)"},
      {{"/warn:unread=5"}, kPluginOk, ""},
  };
  // Each case takes fresh figures. In growth=10:20 the bare numbers are bytes, so 10 GiB lies
  // outside the range and warns.
  for (const auto& c : cases) {
    const TCheckAnswer a = AnswerCheck(Figures(), Thresholds(c.switches));
    EXPECT_EQ(a.State, c.state) << a.Line;
    // An empty names string is found in any line, so the OK cases check only the state.
    EXPECT_NE(a.Line.find(c.names), std::string::npos) << a.Line;
  }
}

TEST_F(PluginCheckTest, FigureUnknownIsUnknownOnlyWhenAThresholdNeedsIt) {
  // Clearing the forecast and the growth, while HistoryRead stays true with no problems, makes
  // HistoryShort true.
  TMonitoringFigures f = Figures();
  f.Full = {};
  f.Growth.reset();
  // A figure that is not known matters only to a threshold on it.
  EXPECT_EQ(AnswerCheck(f, Thresholds({"/warn:used=90"})).State, kPluginOk);
  // Too little history is the normal state of a new check: OK, and said.
  const TCheckAnswer fresh = AnswerCheck(f, Thresholds({"/warn:days=60", "/crit:days=10"}));
  EXPECT_EQ(fresh.State, kPluginOk) << fresh.Line;
  EXPECT_NE(fresh.Line.find(", forecast needs one day of history"), std::string::npos) << fresh.Line;
  // ... unless /nohistory:unknown asks for UNKNOWN where a threshold needs the figure.
  const TCheckOptions strict{true};
  // Even with the strict option, a threshold on a known figure is unaffected.
  EXPECT_EQ(AnswerCheck(f, Thresholds({"/warn:used=90"}), "", strict).State, kPluginOk);
  const TCheckAnswer a = AnswerCheck(f, Thresholds({"/warn:days=60", "/crit:days=10"}), "", strict);
  EXPECT_EQ(a.State, kPluginUnknown);
  // The note comes right after the dash, before the summary.
  EXPECT_NE(a.Line.find("TARVELO UNKNOWN - days until full unknown: forecast needs one day of history"),
            std::string::npos)
      << a.Line;
  // A threshold crossed outranks a figure that could not be had.
  EXPECT_EQ(AnswerCheck(f, Thresholds({"/crit:days=10", "/crit:used=50"}), "", strict).State,
            kPluginCritical);
  // A history that cannot be read is no normal state.
  f.HistoryProblems = {"cannot read the series of scans: EInOutError / broken"};
  // Once the history has a problem it is no longer short, so growth is UNKNOWN even without the
  // strict option.
  const TCheckAnswer broken = AnswerCheck(f, Thresholds({"/warn:growth=1GB"}));
  EXPECT_EQ(broken.State, kPluginUnknown);
  EXPECT_NE(broken.Line.find("the history could not be read"), std::string::npos);
}

TEST_F(PluginCheckTest, NotGrowingNeverRunsOutOfDays) {
  TMonitoringFigures f = Figures();
  // NotGrowing makes days infinite; the negative growth and the 30-day window shape the forecast
  // text.
  f.Full = {TFullForecast::NotGrowing, 0};
  f.Growth = -100;
  f.ForecastWindowDays = 30;
  // Infinity is neither below 60 nor below 10, so the state is OK.
  const TCheckAnswer a = AnswerCheck(f, Thresholds({"/warn:days=60", "/crit:days=10"}));
  EXPECT_EQ(a.State, kPluginOk);
  EXPECT_NE(a.Line.find("not growing over the last 30 days, days until full never"), std::string::npos)
      << a.Line;
  // The infinite days give no performance item.
  EXPECT_EQ(a.Line.find("'days'"), std::string::npos) << "no number to give: " << a.Line;
  // Infinity compares as infinity: inside "@365:", outside "@0:365" and "~:30".
  const struct {
    const char* threshold;
    int state;
    const char* names;
  } cases[] = {
      {"/crit:days=@365:", kPluginCritical, "days until full never (critical: 365 or more)"},
      {"/crit:days=@0:365", kPluginOk, ""},
      {"/crit:days=~:30", kPluginCritical, "days until full never (critical: above 30)"},
      {"/crit:days=30", kPluginOk, ""},
  };
  // Traced: infinity lies inside 365 to infinity, outside 0 to 365, above 30, and not below 30.
  for (const auto& c : cases) {
    const TCheckAnswer b = AnswerCheck(f, Thresholds({c.threshold}));
    EXPECT_EQ(b.State, c.state) << b.Line;
    EXPECT_NE(b.Line.find(c.names), std::string::npos) << b.Line;
    // Infinity must never show as 0.
    EXPECT_EQ(b.Line.find(" 0 ("), std::string::npos) << b.Line;
  }
}

TEST_F(PluginCheckTest, TheForecastNamesItsWindow) {
  TMonitoringFigures f = Figures();
  f.ForecastWindowDays = 30;
  EXPECT_NE(AnswerCheck(f, {}).Line.find("full in 40 days at the rate of the last 30 days"),
            std::string::npos);
  f.ForecastWindowDays = 0;
  EXPECT_NE(AnswerCheck(f, {}).Line.find("full in 40 days at the rate of all scans"), std::string::npos);
}

TEST_F(PluginCheckTest, AFolderThatCannotBeReadIsUnknownFoldersBelowItAreCounted) {
  TMonitoringFigures f = Figures();
  // Folders below the root that could not be read only add to the summary; the answer still holds
  // measured figures.
  const TCheckAnswer below = AnswerCheck(f, Thresholds({"/crit:size=1KB"}));
  EXPECT_NE(below.Line.find(", 2 folders not read"), std::string::npos) << below.Line;
  f.RootUnread = "Permission denied";
  f.SizeOnDisk = 0;
  // An unreadable root gives exactly this UNKNOWN line, with no size and no performance data,
  // whatever the thresholds.
  const TCheckAnswer root = AnswerCheck(f, Thresholds({"/crit:size=1KB"}));
  EXPECT_EQ(root.State, kPluginUnknown);
  EXPECT_EQ(root.Line, "TARVELO UNKNOWN - cannot read the folder /srv/: Permission denied");
}

TEST_F(PluginCheckTest, LongOutputIsWholeLinesThatStartNoPerformanceData) {
  EXPECT_EQ(LongOutput(""), "");
  // CRLF becomes LF, "|" becomes "?", and the last line gains its line end.
  EXPECT_EQ(LongOutput("  Size  Folder\r\n  1 KB  a|b\n  2 KB  c"),
            "  Size  Folder\n  1 KB  a?b\n  2 KB  c\n");
}

TEST_F(PluginCheckTest, TimeoutAndHistorySwitches) {
  std::string error;
  EXPECT_EQ(ParseTimeoutSwitch("/timeout:30", error), 30);
  EXPECT_EQ(ParseNoHistorySwitch("/NOHISTORY:Unknown", error), true);
  EXPECT_EQ(ParseNoHistorySwitch("/nohistory:ok", error), false);
  // Rejected in turn: no colon, nothing after the colon, zero, a sign, a decimal point, and a
  // number past the overflow guard.
  for (const char* bad :
       {"/timeout", "/timeout:", "/timeout:0", "/timeout:-5", "/timeout:1.5", "/timeout:99999999999"})
    EXPECT_FALSE(ParseTimeoutSwitch(bad, error)) << bad;
  EXPECT_FALSE(ParseNoHistorySwitch("/nohistory:maybe", error));
  EXPECT_NE(error.find("/nohistory:unknown"), std::string::npos);
}

TEST_F(PluginCheckTest, AFailedPartOfTheRunIsUnknownUnlessWorseWasFound) {
  // With no thresholds, a failure alone lifts OK to UNKNOWN.
  const TCheckAnswer a = AnswerCheck(Figures(), {}, "cannot write \"/x.prom\"");
  EXPECT_EQ(a.State, kPluginUnknown);
  EXPECT_NE(a.Line.find("cannot write"), std::string::npos);
  // A crossed warning outranks the failure's UNKNOWN.
  EXPECT_EQ(AnswerCheck(Figures(), Thresholds({"/warn:days=60"}), "x").State, kPluginWarning);
  EXPECT_EQ(WorsePluginState(kPluginUnknown, kPluginOk), kPluginUnknown);
  EXPECT_EQ(WorsePluginState(kPluginUnknown, kPluginWarning), kPluginWarning);
  EXPECT_EQ(WorsePluginState(kPluginCritical, kPluginUnknown), kPluginCritical);
}

TEST_F(PluginCheckTest, PerformanceDataCarriesEveryKnownFigureAndItsRanges) {
  // Free is 400 times 2^30, with its max the drive's 1000 times 2^30. Days 60 and 10 alert below
  // and are written "60:" and "10:". Growth has no minimum, and wasted is absent because no
  // duplicates were counted.
  const TCheckAnswer a = AnswerCheck(Figures(), Thresholds({"/warn:days=60", "/crit:days=10",
                                                            "/warn:used=80", "/crit:free=1GB:"}));
  // Everything after the only " | " is the performance data.
  const std::string perf = a.Line.substr(a.Line.find(" | ") + 3);
  EXPECT_EQ(perf,
            "'used'=60%;~:80;;0;100 'free'=429496729600B;;1073741824:;0;1073741824000 "
            "'days'=40;60:;10:;0; 'size'=5000B;;;0; 'growth'=10737418240B;;;; 'unread'=2;;;0;");
}

TEST_F(PluginCheckTest, TheLineStaysOneLineWithoutAStrayBar) {
  TMonitoringFigures f = Figures();
  // Both the bar and the newline in the path must become "?".
  f.Path = "/a|b\nc/";
  const TCheckAnswer a = AnswerCheck(f, {});
  EXPECT_EQ(a.Line.find('\n'), std::string::npos);
  // The first and the last '|' are the same character: the separator alone.
  EXPECT_EQ(a.Line.find('|'), a.Line.rfind('|'));
  EXPECT_NE(a.Line.find("/a?b?c/"), std::string::npos);
  EXPECT_EQ(UnknownAnswer("x|y").Line, "TARVELO UNKNOWN - x?y");
}

TEST_F(PluginCheckTest, MalformedSwitchesNameTheirFault) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"/warn:disk=10", "unknown figure \"disk\""},
      {"/crit:days", "no range"},
      {"/warn:days=10GB", "takes no unit"},
      {"/warn:size=lots", "not a number"},
      {"/warn", "write /warn:FIGURE=RANGE"},
  };
  // Each malformed switch must be rejected with its own reason: an unknown figure, a missing '=',
  // a unit on days, a non-number, and no colon at all.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseThresholdSwitch(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
