/*
 * Checks the chart descriptions that BuildHTMLCharts makes from a prepared scan, and the images
 * they render to. The fixture supplies the global scan, the system details and options_, and each
 * test edits these before building. Find and Labels pick a chart by name and list its point
 * labels. Other tests render through RenderChartPng and read the PNG header, check the folder bar
 * palette, and exercise the stamps and clean-up of TChartImages.
 */
#include "reports/html_charts.h"
#include "reports/report_names.h"
#include "util/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "reports/html_layout.h"
#include "reports/html_test_fixture.h"
#include "tests/support/png_header.h"

namespace {

using HtmlChartsTest = HtmlReportFixture;

// On a missing name the failure is recorded and a reference to an empty static chart is returned,
// so the test carries on instead of having nothing to read.
const TChart& Find(const std::vector<TNamedChart>& charts, const std::string& name) {
  for (const auto& c : charts)
    if (c.Name == name) return c.Chart;
  ADD_FAILURE() << "no chart " << name;
  static TChart none;
  return none;
}

std::vector<std::string> Labels(const TChart& c) {
  std::vector<std::string> out;
  for (const auto& p : c.Points) out.push_back(p.Label);
  return out;
}

using test_support::PngHeader;
PngHeader ReadHeader(const std::string& png) { return test_support::ReadPngHeader(png); }

TEST_F(HtmlChartsTest, DriveSpacePieRoundsTheFreeShareHalvesToEven) {
  struct Case {
    int64_t free_bytes, total;
    std::vector<double> values;
  };
  // The expected free shares round halves to even, and the used slice is the rest of 100. A zero
  // drive size gives no slices at all.
  const Case cases[] = {
      {305, 1000, {30, 70}},  // 30.5 % free
      {315, 1000, {32, 68}},  // 31.5 % free
      {0, 1000, {0, 100}},
      {1000, 0, {}},          // no drive details: a title and no slices
  };
  for (const Case& c : cases) {
    SystemInfo->DriveSpaceFree = c.free_bytes;
    SystemInfo->DriveSpaceMax = c.total;
    const TChart dd = Find(BuildHTMLCharts(options_), "dd");
    std::vector<double> values;
    for (const auto& p : dd.Points) values.push_back(p.Value);
    EXPECT_EQ(values, c.values) << c.free_bytes << " of " << c.total;
    EXPECT_FALSE(dd.LegendVisible);
    EXPECT_EQ(dd.Title, "T185 \"/scan/\"");
    EXPECT_EQ(dd.Width, 310);
  }
  // Set back to 30.5 % free to check the slice labels and colours: free first, then used.
  SystemInfo->DriveSpaceFree = 305;
  SystemInfo->DriveSpaceMax = 1000;
  const TChart dd = Find(BuildHTMLCharts(options_), "dd");
  EXPECT_EQ(Labels(dd), (std::vector<std::string>{"T186", "T198"}));
  EXPECT_EQ(dd.Points[0].Rgb, 0x6BFF43u);
  EXPECT_EQ(dd.Points[1].Rgb, 0xFF5E43u);
}

TEST_F(HtmlChartsTest, PointsLeaveOutZeroValues) {
  // Each point is zero in only one of count or bytes, so every pair of charts shows what it drops.
  // Category 3, band 0 and the folder only-empty have files but no bytes, so they appear in the
  // count charts only. The 1999 folder must add no year to fd.
  ScanResult->RootFolders.push_back({"only-empty", 0, {}});
  ScanResult->RootFolders.push_back({"data", 0, {}});
  AddFile("e1", 0, 1);
  AddFile("d1", 5000, 2);
  TFileObject folder;
  folder.Attributes = kAttrDirectory;
  ScanResult->SetDateAndTime(folder, TFileTime::Modified, 19990101);
  ScanResult->Files.push_back(folder);
  ScanResult->Magnitude[0] = {1, 0};
  ScanResult->Magnitude[1] = {1, 5000};
  ScanResult->ExtensionSpread[3] = {1, 0};
  ScanResult->ExtensionSpread[9] = {1, 5000};
  SystemInfo->FileCategoryColors[3] = 0x0000FF;  // stored as 0x00BBGGRR: red

  const auto charts = BuildHTMLCharts(options_);
  ASSERT_EQ(charts.size(), 8u);
  const char* order[] = {"cm1", "cm2", "xm0", "xm1", "cd0", "cd1", "dd", "fd"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(charts[i].Name, order[i]);

  EXPECT_EQ(Labels(Find(charts, "cm1")), (std::vector<std::string>{"Cat3", "Cat9"}));
  EXPECT_EQ(Find(charts, "cm1").Points[0].Rgb, 0xFF0000u);
  EXPECT_EQ(Labels(Find(charts, "cm2")), (std::vector<std::string>{"Cat9"}));
  EXPECT_EQ(Labels(Find(charts, "xm0")), (std::vector<std::string>{"<=Band0", "<=Band1"}));
  EXPECT_EQ(Labels(Find(charts, "xm1")), (std::vector<std::string>{"<=Band1"}));
  EXPECT_EQ(Labels(Find(charts, "cd0")), (std::vector<std::string>{"only-empty", "data"}));
  EXPECT_EQ(Labels(Find(charts, "cd1")), (std::vector<std::string>{"data"}));
  // Bar colours of the top-level folders go by list position.
  EXPECT_EQ(Find(charts, "cd1").Points[0].Rgb, FolderBarColours[2]);
  EXPECT_EQ(Find(charts, "cd0").Height, 400);
  EXPECT_EQ(Find(charts, "cd0").LeftAxisTitle, "T463");
  // Files per year of last modification; folders do not count.
  const TChart& fd = Find(charts, "fd");
  EXPECT_EQ(Labels(fd), (std::vector<std::string>{"2024"}));
  EXPECT_EQ(fd.Points[0].Value, 2);
}

// Each colour is compared with the next one and the one after, wrapping round the end, so bars two
// apart also stay distinct. The distance is the largest of the three channel differences.
TEST(FolderBarColoursTest, NeighbouringBarsDifferClearly) {
  // The largest difference in one of red, green or blue; 0x22 told FF0000
  // from FF2200, which nobody sees.
  auto distance = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16})
      most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
  };
  const size_t n = FolderBarColours.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t step : {1, 2})
      EXPECT_GE(distance(FolderBarColours[i], FolderBarColours[(i + step) % n]), 0x80)
          << "bars " << i << " and " << i + step;
}

TEST_F(HtmlChartsTest, ImagesAre24BitPngsOfTheLayoutSizes) {
  AddFile("a", 100);
  ScanResult->Magnitude[0] = {1, 100};
  ScanResult->ExtensionSpread[9] = {1, 100};
  // Each layout size is checked against its own entry of HTMLLayoutSizes. fd is not in the list,
  // so its size goes unchecked here.
  for (int size = 1; size <= 3; ++size) {
    options_.LayoutSize = size;
    const THTMLLayoutSize& w = HTMLLayoutSizes[size - 1];
    const std::pair<const char*, std::pair<int, int>> expected[] = {
        {"cm1", {w.CategoryPieWidth, 220}}, {"cm2", {w.CategoryPieWidth, 220}},
        {"xm0", {w.SizeBandChartWidth, 220}}, {"xm1", {w.SizeBandChartWidth, 220}},
        {"cd0", {w.FolderChartWidth, 400}}, {"cd1", {w.FolderChartWidth, 400}},
        {"dd", {w.DrivePieWidth, 200}}};
    const auto charts = BuildHTMLCharts(options_);
    for (const auto& [name, dims] : expected) {
      PngHeader h = ReadHeader(RenderChartPng(Find(charts, name)));
      EXPECT_EQ(h.width, static_cast<uint32_t>(dims.first)) << name << " size " << size;
      EXPECT_EQ(h.height, static_cast<uint32_t>(dims.second)) << name << " size " << size;
      EXPECT_EQ(h.depth, 8);
      EXPECT_EQ(h.colour_type, 2) << "24-bit RGB";
    }
  }
}

TEST_F(HtmlChartsTest, ChartsWithoutPointsAndHostileLabelsStillRender) {
  // Built by hand without NewChart, so these charts carry the header's default settings.
  TChart pie;
  pie.Width = 380;
  pie.Height = 220;
  EXPECT_EQ(ReadHeader(RenderChartPng(pie)).width, 380u);
  TChart bar = pie;
  bar.Kind = TChartKind::Bar;
  bar.AxisFormat = TAxisFormat::Bytes;
  EXPECT_EQ(ReadHeader(RenderChartPng(bar)).height, 220u);
  // Bytes that are not UTF-8 and control characters would stop the drawing.
  bar.Title = "bad \xFF\xFE title\n";
  // 200 bars with values up to 1.99e17 bytes. Their labels are a control character followed by a
  // UTF-8 lead byte with nothing after it.
  for (int i = 0; i < 200; ++i) bar.Points.push_back({"\x01\xC3", 1e15 * i, 0x123456});
  EXPECT_EQ(ReadHeader(RenderChartPng(bar)).width, 380u);
}

// Two image sets made with the same stamp must not collide, so the second one gets _2. Only the
// set that is kept leaves its files behind; the other's are gone once it is destroyed at the
// closing brace.
TEST_F(HtmlChartsTest, ImagesOfReportsOfOneSecondNeverShareANameAndGoWithAFailedReport) {
  TChart pie;
  pie.Width = 10;
  pie.Height = 10;
  const std::string report = (home_ / "r.htm").string();
  const auto data = home_ / "data";
  {
    TChartImages first(report, "20260101120000", {"cd1", "dd"});
    TChartImages second(report, "20260101120000", {"cd1", "dd"});
    EXPECT_EQ(first.Stamp(), "20260101120000");
    EXPECT_EQ(second.Stamp(), "20260101120000_2");
    EXPECT_EQ(second.Link("dd"), "data/dd20260101120000_2.png");
    first.Save("cd1", pie);
    first.Save("dd", pie);
    first.Keep();
    second.Save("cd1", pie);  // not kept: its report failed
  }
  EXPECT_TRUE(std::filesystem::file_size(data / "cd120260101120000.png") > 0);
  EXPECT_TRUE(std::filesystem::exists(data / "dd20260101120000.png"));
  EXPECT_FALSE(std::filesystem::exists(data / "cd120260101120000_2.png"));
  EXPECT_FALSE(std::filesystem::exists(data / "dd20260101120000_2.png"));
  // A name of an earlier report of that second is never taken over.
  TChartImages third(report, "20260101120000", {"dd"});
  EXPECT_EQ(third.Stamp(), "20260101120000_2");
  // A report folder that does not exist makes the constructor throw.
  EXPECT_THROW(TChartImages((home_ / "no-such" / "r.htm").string(), "1", {"dd"}), EInOutError);
}

}  // namespace
