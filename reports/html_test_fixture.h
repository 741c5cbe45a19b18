/*
 * SetUp points HOME at a fresh temporary directory, creates the run's globals and installs
 * placeholder texts, labels and colours. It then seeds the scan with one top-level entry "/" and
 * one owner "root". Tests call AddFile to add files with their folder and owner statistics, Ctx to
 * build a context from options_ and a stamp, and Lines or Text to render a writer and split its
 * CRLF-terminated output.
 */
#pragma once
// Test fixture of the HTML report tests: the globals of a run with a
// synthetic scan of "/scan/", built by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/language_handler.h"
#include "config/number_format.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "reports/html_sections.h"
#include "scan/display_tables.h"
#include "scan/scan_details.h"
#include "tests/support/global_objects.h"
#include "util/text.h"

// Globals of a run with a synthetic scan: the language text i reads "T<i>",
// so every line can be checked for the text it names.
class HtmlReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace test_support;
    // The order is directory, then HOME, then globals; TearDown resets them in reverse, so the
    // globals go before HOME is restored and the directory is removed.
    home_dir_.emplace("tarvelo-html-");
    home_ = home_dir_->path();
    home_env_.emplace("HOME", home_.string());
    globals_.emplace(kSystemInfo | kSettings | kScanResult | kScanTables);
    SetPlaceholderTexts("T", 703, {"B", "KB", "MB", "GB", "TB"});
    // A fixed '.' separator keeps expected sizes such as "1.50KB" the same in every locale.
    AppFormatSettings.DecimalSeparator = '.';
    for (int i = 0; i < kCategoryCount; ++i) CategoryNames[i] = "Cat" + std::to_string(i);
    for (int i = 0; i < 14; ++i) AttributeLabels[i] = "Attr" + std::to_string(i);
    // The labels start with "<=" so that the escaping test can detect a label written raw.
    for (int i = 0; i < kMagnitudeBands; ++i) MagnitudeBandLabels[i] = "<=Band" + std::to_string(i);

    const int32_t colours[11] = {0x990000, 0x000000, 0xFFFFFF, 0x990000, 0x0000FF, 0xFF9900,
                                 0xFFFFFF, 0x000000, 0xFFFFFF, 0xDDDDDD, 0xCCCCCC};
    for (int i = 0; i < 11; ++i) Settings->Report.HTMLColours[i] = colours[i];
    for (int i = 0; i < kCategoryCount; ++i) SystemInfo->FileCategoryColors[i] = 0x123456;
    SystemInfo->DriveSpaceFree = 1000;
    SystemInfo->DriveSpaceMax = 4000;
    ScanResult->ScanPath = "/scan/";
    ScanResult->Folders.push_back("/scan/");
    // These fill index 0 of RootFolders and Users, which AddFile uses by default; tests append
    // further entries after them.
    ScanResult->RootFolders.push_back({"/", 0, {}});
    ScanResult->Users.push_back({"root", {}, {}, {}});

    // All ten layout positions are on, including position 0, which the chart test turns off.
    options_.Layout = "1111111111";
    options_.LayoutSize = 1;
    options_.HTMLUnits = 1;
    options_.CategoryList = std::string(19, '1');
  }

  void TearDown() override {
    globals_.reset();
    home_env_.reset();
    home_dir_.reset();
  }

  // A file directly in the scanned folder or under top-level folder `root`;
  // the statistics the analysis would make are added as well.
  void AddFile(const std::string& name, int64_t size, int root = 0, int owner = 0) {
    // Only the counts and totals below are updated; size bands, attributes and extension spreads
    // stay as the test sets them. The `root` and `owner` indices must already exist.
    TFileObject f;
    ScanResult->SetName(f, name);
    f.FileSize = size;
    ScanResult->SetOwner(f, owner);
    // Every file gets the same modification date.
    ScanResult->SetDateAndTime(f, TFileTime::Modified, 20240101);
    ScanResult->Files.push_back(f);
    ScanResult->FileCount += 1;
    ScanResult->TotalSize += size;
    ScanResult->TotalSizeOD += size;
    ScanResult->RootFolders[root].Data[0] += 1;
    ScanResult->RootFolders[root].Data[1] += size;
    ScanResult->Users[owner].Data[0] += 1;
    ScanResult->Users[owner].Data[1] += size;
  }

  // The default stamp is the one that tests expect inside image names such as
  // "dd20240101120000.png".
  THtmlContext Ctx(const std::string& stamp = "20240101120000") {
    return MakeHtmlContext(options_, stamp);
  }

  template <typename Writer>
  std::vector<std::string> Lines(Writer writer) {
    THtmlPage page;
    THtmlContext ctx = Ctx();
    writer(page, ctx);
    std::string all = page.Buffered();
    // The loop splits only on CRLF, and a trailing fragment without one would be dropped, so the
    // output must be empty or end in CRLF.
    EXPECT_TRUE(all.empty() || EndsWith(all, "\r\n"));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = all.find("\r\n", start)) != std::string::npos; start = at + 2)
      lines.push_back(all.substr(start, at - start));
    return lines;
  }
  // Joins the lines with "\n" so that tests can search across line ends using plain newlines.
  std::string Text(void (*writer)(THtmlPage&, const THtmlContext&)) {
    std::string all;
    for (const auto& l : Lines(writer)) all += l + "\n";
    return all;
  }

  std::filesystem::path home_;
  // Each is held in an optional so that SetUp and TearDown decide when it is built and destroyed.
  std::optional<test_support::ScopedTempDir> home_dir_;
  std::optional<test_support::ScopedEnv> home_env_;
  std::optional<test_support::ScopedGlobals> globals_;
  THTMLReportOptions options_;
};
