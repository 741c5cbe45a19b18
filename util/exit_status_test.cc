/*
 * These tests share the module's global status, so SetUp resets it and catches the written lines
 * in `lines`, and TearDown drops the catcher and resets again.
 */
#include "util/exit_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ErrorKind kUnread{"folder could not be read", "folders could not be read"};

class RunStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunStatus();
    SetErrorOutput([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    // The catcher captures this fixture; clearing it keeps a later write from reaching a destroyed
    // object.
    SetErrorOutput(nullptr);
    ResetRunStatus();
  }
  std::vector<std::string> lines;
};

TEST_F(RunStatusTest, WorstStatusWinsAndErrorsAreWrittenAtOnce) {
  ReportError("cannot write \"/x/r.htm\": No such file or directory");
  // A smaller code after a failure leaves the status at 1.
  NoteExitCode(kExitOk);
  EXPECT_EQ(RunExitCode(), kExitFailed);
  // Code 2 replaces 1, and the later default code 1 leaves it at 2.
  ReportError("unknown switch /sqllite", kExitInstallation);
  ReportError("later failure");
  EXPECT_EQ(RunExitCode(), kExitInstallation);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tarvelo: cannot write \"/x/r.htm\": No such file or directory\n");
}

TEST_F(RunStatusTest, GroupedErrorsBecomeOneLinePerKindAndCause) {
  for (const char* path : {"/a", "/b", "/c", "/d"}) ReportGroupedError(kUnread, "Permission denied", path);
  ReportGroupedError(kUnread, "Too many levels", "/e\n");
  // Grouped errors write nothing until the flush.
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(GroupedErrorCount(kUnread), 5);
  FlushGroupedErrors();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tarvelo: 4 folders could not be read (Permission denied): /a, /b, /c, ...\n");
  // A name cannot break the line.
  EXPECT_EQ(lines[1], "tarvelo: 1 folder could not be read (Too many levels): /e?\n");
  // A second flush finds no groups and writes nothing, while the per-kind total stays 5.
  FlushGroupedErrors();
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(GroupedErrorCount(kUnread), 5);
  EXPECT_EQ(RunExitCode(), kExitFailed);
}

TEST_F(RunStatusTest, WarningsLeaveTheStatus) {
  ReportWarning("12 names in the report contain characters the ANSI code page cannot show");
  EXPECT_EQ(RunExitCode(), kExitOk);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(RunStatusTest, PluginModeAnswersOnceInPlaceOfTheOrdinaryStatus) {
  ReportGroupedError(kUnread, "Permission denied", "/a");
  EXPECT_EQ(FailuresNoted(), 0) << "folders not read are a figure, not a failure";
  ReportError("cannot write \"/x.prom\": No such file or directory");
  NoteRunFailed();
  // One failure comes from ReportError and one from NoteRunFailed; the grouped error adds none.
  EXPECT_EQ(FailuresNoted(), 2);
  EXPECT_EQ(FirstErrorMessage(), "cannot write \"/x.prom\": No such file or directory");
  EXPECT_EQ(ProcessExitCode(), kExitFailed);  // no plugin mode: the ordinary status
  int asked = 0;
  SetPluginAnswer([&](int ordinary) {
    ++asked;
    EXPECT_EQ(ordinary, kExitFailed);
    return 3;
  });
  EXPECT_EQ(ProcessExitCode(), 3);
  EXPECT_EQ(asked, 1);
  // The previous call took the answer out, so this one returns the ordinary status without asking.
  ProcessExitCode();
  EXPECT_EQ(asked, 1) << "one line per run";
}

}  // namespace
