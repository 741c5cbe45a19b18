/*
 * Tests WriteTextReport end to end. Each test fills the fixture's scan result, writes r.txt
 * through Write and compares the lines it reads back. The layout string switches sections on with
 * '1' by position, and the category string selects categories for the detail section. Every
 * report, even one with no sections, ends with kRule and Footer.
 */
#include "reports/text_report.h"

#include "platform/platform.h"
#include "reports/report_test_fixture.h"
#include "util/text.h"

namespace {

const std::string kRule = "T593";
const std::string kDash(66, '-');

class TextReportTest : public ReportFixture {
 protected:
  // The default category string selects all 19 categories. Each call rewrites the same r.txt and
  // splits it at CR LF, so one test can write twice and compare both results.
  std::vector<std::string> Write(const std::string& layout, const std::string& categories = "1111111111111111111") {
    TTextReportOptions options;
    options.Layout = layout;
    options.CategoryList = categories;
    WriteTextReport(Path("r.txt"), options);
    return CrLfLines(ReadFile(Path("r.txt")));
  }
  // The year comes from platform::Now at run time, so the footer cannot be a fixed string.
  static std::string Footer() {
    return "================ Tarvelo Text Report = The Tarvelo developers " +
           std::to_string(platform::Now().Year) + " ==";
  }
  // A scan of four files, 3072 bytes.
  void FillScan() {
    TScanDetails& s = *ScanResult;
    s.FileCount = 4;
    s.TotalSize = 3072;
    // Attribute row 1 holds 2 of the 4 files and 1536 of 3072 bytes, which the statistics test
    // expects as 50% and 50%.
    s.FileAttributes[1] = {2, 1536};
    // Every file and byte lies in ExtensionSpread slot 3.
    s.ExtensionSpread[3] = {4, 3072};
  }
};

TEST_F(TextReportTest, LayoutChoosesSectionsAndFooterAlwaysEnds) {
  // With no section chosen, only a blank line, kRule and the footer remain.
  EXPECT_EQ(Write(""), (std::vector<std::string>{"", kRule, Footer()}));
  // Position 8 writes nothing; characters after the tenth are ignored.
  EXPECT_EQ(Write("00000001001"), (std::vector<std::string>{"", kRule, Footer()}));
  // Position 1 alone gives the framed title between kRule and kDash pairs, then the hard-link note
  // and two blank lines, then the ending.
  EXPECT_EQ(Write("1000000000"),
            (std::vector<std::string>{kRule, kDash,
                                      "-- Tarvelo -------------------------------------------------------",
                                      kDash, kRule, "Hard links: a file with several names counted once", "", "",
                                      kRule, Footer()}));
}

TEST_F(TextReportTest, StatisticsRowsHaveFixedColumns) {
  FillScan();
  auto lines = Write("0100000000");
  // 5 heading lines, 8 attribute rows, kRule and a blank, then the 3 ending lines.
  ASSERT_EQ(lines.size(), 5u + 8u + 2u + 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{kRule, "T604", kRule, "T605", kRule}));
  // label to 25, count to 10, share to 8, size to 12, share to 8.
  EXPECT_EQ(lines[5], " T307                             2     50%      1.50KB     50%");
  // A row with no files keeps its columns; zero bytes is written as 0 and the unit text T74.
  EXPECT_EQ(lines[6], " T573                             0      0%       0 T74      0%");
  // 25 + 10 + 8 + 12 + 8 = 63, and the leading space counts within the label's 25.
  for (int i = 5; i < 13; ++i) EXPECT_EQ(lines[i].size(), 63u) << lines[i];
  EXPECT_EQ(lines[13], kRule);
  EXPECT_EQ(lines[14], "");
}

TEST_F(TextReportTest, NamesAreCutPrintableAndCountsWiden) {
  FillScan();
  TScanDetails& s = *ScanResult;
  // The 30-character name is cut to 21 characters plus "...", which with the leading space fills
  // 25 columns.
  s.RootFolders.push_back({"abcdefghijklmnopqrstuvwxyz0123", 0x10, {1, 1024}});
  // Control characters become \xHH escapes, so a name grows before it is cut. This one still fits.
  s.RootFolders.push_back({"new\nline\x1b[2J", 0x10, {3, 2048}});
  s.Users.push_back({});
  s.Users[0].Name = "big";
  // An 11-digit count is wider than the count column's 10.
  s.Users[0].Data = {12345678901, 0};
  auto lines = Write("0001000001");
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], " abcdefghijklmnopqrstu...         1     25%      1.00KB     33%");
  // 3 of 4 files is 75%, and 2048 of 3072 bytes rounds to 67%.
  EXPECT_EQ(lines[6], " new\\x0Aline\\x1B[2J               3     75%      2.00KB     67%");
  bool found = false;
  for (const auto& line : lines)
    if (StartsWith(line, " big ")) {
      found = true;
      EXPECT_EQ(line.substr(25, 11), "12345678901");  // wider column, never cut
    }
  EXPECT_TRUE(found);
}

TEST_F(TextReportTest, EmptyFilesShowFullSizeShare) {
  FillScan();
  // With a total size of 0, every size share is written as 100% and no division takes place.
  ScanResult->TotalSize = 0;
  auto lines = Write("0010100000");
  int rows = 0;
  for (const auto& line : lines)
    if (line.size() == 63) {
      ++rows;
      EXPECT_EQ(line.substr(55), "    100%") << line;
    }
  EXPECT_EQ(rows, 19 + 1 + 13);  // categories, temporary files, size bands
  EXPECT_EQ(lines[lines.size() - 5], "T238");  // size bands end with their note, no rule
}

TEST_F(TextReportTest, CategoryDetailsListMatchingExtensions) {
  FillScan();
  ScanResult->ExtensionSpread[9] = {0, 0};
  auto& table = ExtensionTable->CategoryExtensions;
  table.push_back({"txt", 3, 2, 100});
  table.push_back({"doc", 3, 0, 0});    // unused: left out
  table.push_back({"zzz", 9, 0, 0});    // "other" lists every entry
  // A tab in an extension is escaped like any other control character, as \x09.
  table.push_back({"odd\tx", 9, 1, 5});
  // Only categories 3 and 9 selected.
  auto lines = Write("0000010000", "0010000010000000000");
  // Each selected category gives T603, a line with its name, kDash, one line per listed extension
  // and a blank.
  std::vector<std::string> want = {kRule, "T609", kRule,
                                   "T603", " " + CategoryNames[3], kDash, " txt", "",
                                   "T603", " " + CategoryNames[9], kDash, " zzz", " odd\\x09x", "",
                                   "", kRule, Footer()};
  ASSERT_EQ(lines.size(), want.size());
  // Fixed lines are compared whole. Extension lines are checked only by their start, since their
  // columns after the name are not pinned here.
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] == kRule || want[i] == kDash || want[i].size() < 2 || StartsWith(want[i], "T") ||
        StartsWith(want[i], "="))
      EXPECT_EQ(lines[i], want[i]) << i;
    else
      EXPECT_TRUE(StartsWith(lines[i], want[i] + " ")) << i << ": " << lines[i];
}

TEST_F(TextReportTest, EmptyAndLargestFileLists) {
  FillScan();
  AddEntry("/t/", "big.bin", 2048);
  AddEntry("/t/a\nb/", "small", 1);
  Top101Largest->push_back(&ScanResult->Files[0]);
  Top101Smallest->push_back(&ScanResult->Files[1]);
  // The carriage return in this path must come out as \x0D.
  NullFiles->push_back("/t/empty\r.txt");
  auto lines = Write("0000001010");
  // With a backslash path delimiter the heading has no star and no note follows a list; elsewhere
  // the star and the note appear.
  const bool creation_kept = platform::kPathDelim == '\\';
  const std::string heading = creation_kept ? "Created    Size           File" : "Created*   Size           File";
  std::vector<std::string> want = {kRule, "T594", kRule, "/t/empty\\x0D.txt", "",
                                   kRule, "T598", kRule, heading, "05/03/2019 2.00KB         /t/big.bin", "",
                                   kRule, "T599", kRule, heading, "05/03/2019 1 T74          /t/a\\x0Ab/small", "",
                                   "", kRule, Footer()};
  if (!creation_kept) {
    const std::string note = "* created, or last modified where the file system keeps no creation time";
    // Indexes 10 and 17 are the blank lines after each list's row; 17 is counted after the first
    // note is inserted.
    want.insert(want.begin() + 10, note);
    want.insert(want.begin() + 17, note);
  }
  EXPECT_EQ(lines, want);
  NullFiles->clear();
  // Without empty files, the empty-file section writes T401 in place of a list.
  lines = Write("0000001000");
  EXPECT_EQ(lines[3], "T401");
}

TEST_F(TextReportTest, ACreationTimeTheFileSystemGaveAsZeroShowsTheModificationDate) {
  FillScan();
  TDateTime epoch;
  // epoch is time 0 in local time, packed below as yyyymmdd and hhmm into unpacked.bin's creation
  // time.
  ASSERT_TRUE(platform::LocalTimeOf(0, epoch));
  AddEntry("/t/", "unpacked.bin", 4096);  // modified 31/12/2021
  AddEntry("/t/", "made.bin", 2048);      // created 05/03/2019
  AddEntry("/t/", "undated.bin", 1024);
  ScanResult->SetDateAndTime(ScanResult->Files[0], TFileTime::Created,
                             epoch.Year * 10000 + epoch.Month * 100 + epoch.Day,
                             static_cast<uint16_t>(epoch.Hour * 100 + epoch.Minute));
  // A creation date of 0 is replaced by the modification date as well.
  ScanResult->SetDateAndTime(ScanResult->Files[2], TFileTime::Created, 0, 0);
  // The list keeps the order of Top101Largest, which here is scan order.
  for (const TFileObject& f : ScanResult->Files) Top101Largest->push_back(&f);
  const auto lines = Write("0000000010");
  ASSERT_GE(lines.size(), 9u);
  // Marked as the modification time on Windows too, where creation times are kept.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9),
            (std::vector<std::string>{kRule, "T598", kRule, "Created*   Size           File",
                                      "31/12/2021 4.00KB         /t/unpacked.bin",
                                      "05/03/2019 2.00KB         /t/made.bin",
                                      "31/12/2021 1.00KB         /t/undated.bin",
                                      "* created, or last modified where the file system keeps no creation time", ""}));
}

TEST_F(TextReportTest, ScanWithoutFilesWritesHeadsAndEndings) {
  ScanResult->Users.push_back({});
  ScanResult->Users[0].Name = "ann";
  // No files are added, so each chosen section writes only its headings and endings.
  auto lines = Write("0111110001");
  std::vector<std::string> want;
  auto with_columns = [&](const char* title, const char* columns) {
    for (const char* l : {kRule.c_str(), title, kRule.c_str(), columns, kRule.c_str()}) want.push_back(l);
  };
  for (auto [title, columns] : {std::pair{"T604", "T605"}, {"T602", "T603"}, {"T606", "T607"}}) {
    with_columns(title, columns);
    want.push_back(kRule);
    want.push_back("");
  }
  // The size-band section closes with T238 and a blank line instead of a closing kRule.
  with_columns("T608", "T603");
  want.push_back("T238");
  want.push_back("");
  for (const char* l : {kRule.c_str(), "T609", kRule.c_str()}) want.push_back(l);
  with_columns("T596", "T597");
  // The user table closes like the others, then the report's ending follows.
  for (const std::string& l : {kRule, std::string(), std::string(), kRule, Footer()}) want.push_back(l);
  EXPECT_EQ(lines, want);
}

TEST_F(TextReportTest, FileThatCannotBeCreatedWritesNothing) {
  TTextReportOptions options;
  options.Layout = "1111111111";
  testing::internal::CaptureStdout();
  // The folder "missing" is not created in the test's directory, so the report file cannot be
  // opened.
  WriteTextReport(Path("missing/r.txt"), options);
  std::string out = testing::internal::GetCapturedStdout();
  // The failure is printed as T690 and the quoted path, between blank lines.
  EXPECT_EQ(out, "\n  T690 \"" + Path("missing/r.txt") + "\".\n\n");
  EXPECT_FALSE(std::filesystem::exists(Path("missing/r.txt")));
}

}  // namespace
