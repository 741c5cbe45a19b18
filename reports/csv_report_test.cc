/*
 * Tests the CSV report writer by writing a small scan to a file, reading it back with a strict RFC
 * 4180 parser and checking each field. SetUp adds two users, a folder, a plain file, and a file
 * whose name and folder hold separators, quotes, tab, CR, LF and a byte that is not UTF-8. Write
 * writes r.csv and parses it with the separator the options ask for. The tests cover the file list
 * with both separators, texts reused across thousands of rows, the quoting pattern, category
 * filtering, percent rounding in the category summary, and privacy masking. ParseCsv reports
 * format faults through ADD_FAILURE and EXPECT without stopping, so a malformed file fails the
 * test but its parsed rows are still returned.
 */
#include "reports/csv_report.h"

#include "reports/report_test_fixture.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "util/text.h"

namespace {

// RFC 4180 reader: rows end in CR LF; a line break outside quotes fails.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, char sep) {
  // rows collects finished records, row and field hold the record and field being built, and
  // quoted is true from an opening quote until the quote that closes it.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        // A lone quote only ends the quoted part; any characters after it, up to the separator,
        // join the same field unquoted.
        quoted = false;
      }
    } else if (c == '"') {
      // A quote may only open a field. One met after characters were gathered is reported, but
      // parsing goes on and starts a quoted part.
      if (!field.empty()) ADD_FAILURE() << "quote inside an unquoted field at byte " << i;
      quoted = true;
    } else if (c == sep) {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      // A CR or LF outside quotes that is not part of a CR LF pair is reported and left out of the
      // field.
      ADD_FAILURE() << "bare line break at byte " << i;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quoted field";
  // A record is added only at CR LF, so text after the last CR LF stays in row or field and never
  // reaches rows.
  EXPECT_TRUE(row.empty() && field.empty()) << "last row without CR LF";
  return rows;
}

class CsvReportTest : public ReportFixture {
 protected:
  // The trailing numbers 3 and 9 given to AddEntry come back in column 12 and are what the
  // category filter test selects on.
  void SetUp() override {
    ReportFixture::SetUp();
    TScanDetails& scan = *ScanResult;
    scan.Users.push_back({});
    scan.Users[0].Name = "ann";
    scan.Users.push_back({});
    scan.Users[1].Name = "o,\"dd\"";
    AddEntry("/t/", "sub", 4096, kAttrDirectory);
    AddEntry("/t/", "plain.txt", 1536, kAttrReadOnly | kAttrHidden, 3);
    // Every character that can break a row, and a byte that is not UTF-8.
    TFileObject& odd = AddEntry("/t/sub,\"x\"/", "a\"b,c;d\te\rf\ng\xFF.dat", 0, kAttrSystem, 9);
    // User 1's name holds a comma and quotes, so column 13 of this row must come back quoted and
    // intact.
    scan.SetOwner(odd, 1);
    odd.Temp = true;
    // Temp and OtherName show as 1 in columns 16 and 18, and OtherName turns column 19, "Counted
    // in totals", to 0.
    odd.OtherName = true;  // a further name of a file the totals hold once
  }

  std::vector<std::vector<std::string>> Write(const TCSVReportOptions& options) {
    WriteCSVReport(Path("r.csv"), options);
    // CSVSeparator 1 means tab; any other value is parsed with a comma.
    char sep = options.CSVSeparator == 1 ? '\t' : ',';
    return ParseCsv(ReadFile(Path("r.csv")), sep);
  }

  // CSVData 1 selects the per-entry list, CSVTitles adds the title row, and Category -1 keeps
  // entries of every category.
  TCSVReportOptions FileListOptions() {
    TCSVReportOptions o;
    o.CSVData = 1;
    o.CSVTitles = true;
    o.Category = -1;
    return o;
  }
};

TEST_F(CsvReportTest, FileListRowsReadBackWithEveryField) {
  // The odd name holds both a comma and a tab, so it must be quoted whichever separator is used.
  for (int separator : {0, 1}) {
    TCSVReportOptions options = FileListOptions();
    options.CSVSeparator = separator;
    auto rows = Write(options);
    // One title row plus the folder, the plain file and the odd file, each with 20 fields.
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) ASSERT_EQ(row.size(), 20u) << "separator " << separator;
    EXPECT_EQ(rows[0][0], "T252");
    EXPECT_EQ(rows[0][8], "T123 (T614)");
    EXPECT_EQ(rows[0][12], "T87ID");
    EXPECT_EQ(rows[0][18], "T588");
    EXPECT_EQ(rows[0][19], "Counted in totals");

    // The folder row holds -1 in both byte columns and 99 in column 12.
    const std::vector<std::string> folder = {
        "sub", "/t/sub", "T266", "-1", "-1", "05/03/2019", "01/01/2020", "31/12/2021", "907", "7",
        "2359", "T266", "99", "ann", "0", "0", "0", "0", "0", "1"};
    EXPECT_EQ(rows[1], folder);
    // 1536 bytes show as 1.50KB (1536 / 1024 = 1.5), with 4096 on disk; the two attribute flags
    // set give the 1s in columns 14 and 15.
    const std::vector<std::string> file = {
        "plain.txt", "/t/plain.txt", "1.50KB", "1536", "4096", "05/03/2019", "01/01/2020",
        "31/12/2021", "907", "7", "2359", CategoryNames[3], "3", "ann", "1", "1", "0", "0", "0", "1"};
    EXPECT_EQ(rows[2], file);
    const std::string odd = "a\"b,c;d\te\rf\ng\\xFF.dat";  // an invalid byte as its escape
    EXPECT_EQ(rows[3][0], odd);
    // Column 1 is the folder path followed by the name, with both parts needing quotes.
    EXPECT_EQ(rows[3][1], "/t/sub,\"x\"/" + odd);
    EXPECT_EQ(rows[3][13], "o,\"dd\"");
    EXPECT_EQ(rows[3][16], "1");
    EXPECT_EQ(rows[3][18], "1");
    EXPECT_EQ(rows[3][19], "0");
  }
}

// Texts kept once per folder, size and date go with their own rows: folders
// that need escaping beside plain ones, a name that is not UTF-8 in a plain
// folder, and more sizes and dates than the caches hold.
TEST_F(CsvReportTest, TextsKeptForManyRowsStayWithTheirRows) {
  TScanDetails& scan = *ScanResult;
  AddEntry("/q\"/", "plain", 1);
  // The byte that is not UTF-8 sits in the folder here, so the path column must escape it while
  // the name is only quoted.
  AddEntry("/bad\xFE/", "x\"y", 2);
  AddEntry("/ok/", "n\xFF", 3);
  AddEntry("/q\"/", "again", 4);
  const std::vector<std::vector<std::string>> named = {{"plain", "/q\"/plain"},
                                                       {"x\"y", "/bad\\xFE/x\"y"},
                                                       {"n\\xFF", "/ok/n\\xFF"},
                                                       {"again", "/q\"/again"}};
  constexpr int kMany = 6000;
  // Gives 6000 distinct sizes: k=1 gives 1000003 and k=3001 gives 1000004.
  auto size_of = [](int k) { return int64_t{k % 3000} * 1000003 + k / 3000; };
  // Builds YYYYMMDD dates: k=337 gives 20000101 + 1 + 0 + 10000 = 20010102.
  auto date_of = [](int k) { return 20000101 + k % 28 + 100 * (k / 28 % 12) + 10000 * (k / 336); };
  for (int k = 0; k < kMany; ++k) {
    TFileObject& entry = AddEntry("/ok/", "f", size_of(k));
    scan.SetDateAndTime(entry, TFileTime::Modified, date_of(k), 0);
  }
  // Size texts as short as they come, with a quote, and too long for a
  // cache slot.
  const std::string long_unit = "KB in a unit of a very long name, longer than a cache slot holds";
  for (const std::string& unit : {std::string("KB"), std::string("K\"B"), long_unit}) {
    // The first unit slot is left empty and the other four get the same text for this pass.
    UnitStrings = {"", unit, unit, unit, unit};
    auto rows = Write(FileListOptions());
    // The title row, the fixture's three entries, the four named entries, then the 6000 generated
    // files.
    ASSERT_EQ(rows.size(), 4u + named.size() + kMany);
    for (size_t k = 0; k < named.size(); ++k) {
      EXPECT_EQ(rows[4 + k][0], named[k][0]);
      EXPECT_EQ(rows[4 + k][1], named[k][1]);
    }
    for (int k = 0; k < kMany; ++k) {
      const auto& row = rows[4 + named.size() + k];
      ASSERT_EQ(row[1], "/ok/f");
      // The expected text comes from the same conversion call, so any row showing another row's
      // size or date text fails here.
      ASSERT_EQ(row[2], TConvert::GetSizeString(0, size_of(k))) << k << unit;
      ASSERT_EQ(row[3], std::to_string(size_of(k))) << k << unit;
      ASSERT_EQ(row[7], TConvert::IntDateToString(date_of(k))) << k;
    }
  }
}

TEST_F(CsvReportTest, QuotingPatternOfPlainFields) {
  TCSVReportOptions options = FileListOptions();
  options.CSVTitles = false;
  WriteCSVReport(Path("r.csv"), options);
  const std::string text = ReadFile(Path("r.csv"));
  const size_t end = text.find("\r\n");
  ASSERT_NE(end, std::string::npos);
  // lines[1] is everything after the first CR LF; only its first 42 characters, the four quoted
  // fields, are compared below.
  const std::vector<std::string> lines = {text.substr(0, end), text.substr(end + 2)};
  // Without titles the folder row comes first: only its name and path are quoted and every other
  // field is bare.
  EXPECT_EQ(lines[0], "\"sub\",\"/t/sub\",T266,-1,-1,05/03/2019,01/01/2020,31/12/2021,907,7,2359,T266,99,ann,0,0,0,0,0,1");
  EXPECT_EQ(lines[1].substr(0, 42), "\"plain.txt\",\"/t/plain.txt\",\"1.50KB\",\"1536\"");
}

TEST_F(CsvReportTest, CategoryFilterAndOtherDataForms) {
  TCSVReportOptions options = FileListOptions();
  options.Category = 0;  // folders only
  auto rows = Write(options);
  // The title row plus the one folder.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "sub");
  options.Category = 9;
  rows = Write(options);
  ASSERT_EQ(rows.size(), 2u);
  // Only the odd file is in category 9.
  EXPECT_EQ(rows[1][12], "9");

  options.CSVData = 2;  // neither form: the file is created empty
  WriteCSVReport(Path("r.csv"), options);
  EXPECT_TRUE(std::filesystem::exists(Path("r.csv")));
  EXPECT_EQ(ReadFile(Path("r.csv")), "");
}

TEST_F(CsvReportTest, CategorySummaryShares) {
  TScanDetails& scan = *ScanResult;
  CategoryNames[2] = "Pics, \"raw\"";
  TCSVReportOptions options;
  // CSVData 0 selects the category summary: a title row and 19 category rows of 6 fields.
  options.CSVData = 0;
  options.CSVTitles = true;

  // No files at all: the rows are still written, with a count share of 0.
  auto rows = Write(options);
  ASSERT_EQ(rows.size(), 20u);
  for (const auto& row : rows) ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"T87", "T463", "T463T48", "T539", "T546", "T539T48"}));
  // The last column reads 100 here, as it does whenever the total size is 0.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"Pics, \"raw\"", "0", "0", "0 T74", "0", "100"}));

  // Shares round to the nearest whole percent, halves to even.
  scan.FileCount = 8;
  scan.TotalSize = 8;
  scan.ExtensionSpread[1] = {1, 1};  // 12.5 -> 12
  scan.ExtensionSpread[2] = {3, 3};  // 37.5 -> 38
  // 4 of 8 files and bytes give category 19 exactly 50.
  scan.ExtensionSpread[19] = {4, 4};
  rows = Write(options);
  // Category 1 holds 1 file of 8 bytes in total, so both shares round 12.5 down to 12.
  EXPECT_EQ(rows[1], (std::vector<std::string>{CategoryNames[1], "1", "12", "1 T74", "1", "12"}));
  EXPECT_EQ(rows[2][2], "38");
  EXPECT_EQ(rows[19][5], "50");

  scan.TotalSize = 0;  // files, all empty
  rows = Write(options);
  // With TotalSize 0, every category's size share reads 100 even though the file count is 8.
  for (size_t c = 1; c < rows.size(); ++c) EXPECT_EQ(rows[c][5], "100");
}

TEST_F(CsvReportTest, PrivacyMasksNamesPathsAndOwners) {
  TSettingsObject settings;
  // Settings points to this stack object only for the write and is reset before any assertion can
  // return early.
  Settings = &settings;
  settings.Database.PrivacyActive = true;
  auto rows = Write(FileListOptions());
  Settings = nullptr;
  ASSERT_EQ(rows.size(), 4u);
  // Each character of a name becomes x while slashes stay, so the 9 characters of plain.txt give
  // nine x's.
  EXPECT_EQ(rows[2][0], "xxxxxxxxx");
  EXPECT_EQ(rows[2][1], "/x/xxxxxxxxx");
  EXPECT_EQ(rows[2][13], "xxx");
  // Masking o,"dd" gives six x's, which no longer need quotes.
  EXPECT_EQ(rows[3][13], "xxxxxx");
}

}  // namespace
