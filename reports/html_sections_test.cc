/*
 * Checks the HTML report's section writers and helpers against exact markup, using the fixture's
 * synthetic scan of "/scan/". Each test fills the scan globals, renders one or more writers into a
 * THtmlPage and searches the buffered CRLF-separated output, either line by line or as text joined
 * with "\n". The cases cover bar scaling, menu and layout options, empty and all-zero scans,
 * escaping of hostile names, unit alignment, owner ordering and the chart flag.
 */
#include "reports/html_sections.h"

#include <gtest/gtest.h>

#include "config/system_global.h"
#include "reports/html_report.h"
#include "reports/html_test_fixture.h"
#include "scan/analysis.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "util/text.h"

namespace {

using HtmlSectionsTest = HtmlReportFixture;

// Spacer line that the tests expect to close each section at the default 770-pixel table width.
const char kSpacer[] = "<table align=\"center\" width=\"770\" border=\"0\"><tr><td>&nbsp;</td></tr></table>";

TEST(HtmlBarsTest, ScaleAndWidthFollowTheRoundedShares) {
  struct Case {
    std::vector<int64_t> values;
    int64_t total;
    int bar_width;
    int64_t scale;
    int64_t first_width;
  };
  // In the first case the shares 33.4, 33.3 and 33.3 all round to 33, so the scale is 33, and the
  // unrounded first share gives 33.4 * 150 / 33 = 151.8, which becomes 152.
  const Case cases[] = {
      {{334, 333, 333}, 1000, 150, 33, 152},  // a bar can exceed BarWidth a little
      {{1, 2}, 100000, 150, 150, 0},          // every share rounds to 0: scale BarWidth
      {{125, 875}, 1000, 150, 88, 21},        // 12.5 * 150 / 88 = 21.3
      {{125}, 1000, 230, 12, 240},            // 12.5 rounds to 12 (halves to even)
      {{135}, 1000, 230, 14, 222},            // 13.5 rounds to 14
      {{0}, 0, 150, 150, 0},                  // no total: no bar
  };
  for (const Case& c : cases) {
    // The first value goes into each failure message so that a failing case can be told apart.
    EXPECT_EQ(BarScale(c.values, c.total, c.bar_width), c.scale) << c.values[0];
    EXPECT_EQ(BarLength(c.values[0], c.total, c.bar_width, c.scale), c.first_width) << c.values[0];
  }
}

TEST_F(HtmlSectionsTest, MenuListsTheSelectedSectionsInOrder) {
  // Layout holds one flag per character, and position 0 gives no menu entry, so positions 1 to 9
  // give the anchors op2 to op10 in order; position 6 gives both op7 and op7a, joined by " / ".
  options_.Layout = "1111111111";
  EXPECT_EQ(BuildHTMLMenu(options_),
            "<a href=\"#op2\">T244</a> || <a href=\"#op3\">T104</a> || <a href=\"#op4\">T276</a> || "
            "<a href=\"#op5\">T377</a> || <a href=\"#op6\">T247</a> || <a href=\"#op7\">T409</a> / "
            "<a href=\"#op7a\">T206</a> || <a href=\"#op8\">T246</a> || <a href=\"#op9\">T619 "
            "(T365)</a> || <a href=\"#op10\">T652</a> || ");
  options_.Layout = "1000000000";
  EXPECT_EQ(BuildHTMLMenu(options_), "");
  // Among the first ten positions only position 8 is '1', so op9 is the only entry; the digits
  // after position 9 are ignored whatever their value.
  options_.Layout = "0000000010321";  // beyond position 10 nothing is selected
  EXPECT_EQ(BuildHTMLMenu(options_), "<a href=\"#op9\">T619 (T365)</a> || ");
}

TEST_F(HtmlSectionsTest, LayoutSizeOutsideTheSetsIsClamped) {
  // A size of 0 is expected to become size 1 with its 770-pixel table, and 9 is expected to take
  // the widest set, 1250 pixels with 240-pixel bars.
  options_.LayoutSize = 0;
  EXPECT_EQ(Ctx().Widths.TableWidth, 770);
  EXPECT_EQ(Ctx().Options.LayoutSize, 1);
  options_.LayoutSize = 9;
  EXPECT_EQ(Ctx().Widths.TableWidth, 1250);
  EXPECT_EQ(Ctx().Widths.BarWidth, 240);
}

TEST_F(HtmlSectionsTest, EmptyScanWritesHeadingsOnly) {
  const std::string open =
      "<table align=\"center\" width=\"770\" border=\"0\" cellpadding=\"1\" cellspacing=\"1\">";
  // With no files each writer still emits its frame; for attributes that is the opening tag, one
  // line, the closing tag and the spacer.
  auto attrs = Lines(WriteAttributesSection);
  ASSERT_EQ(attrs.size(), 4u);
  EXPECT_EQ(attrs[0], open);
  EXPECT_EQ(attrs[2], "</table>");
  EXPECT_EQ(attrs[3], kSpacer);

  // The extensions section writes nothing at all when no category has files.
  EXPECT_TRUE(Lines(WriteExtensionsSection).empty());

  // The null-files section keeps its heading row (text T401) even without entries.
  auto nulls = Lines(WriteNullFilesSection);
  ASSERT_EQ(nulls.size(), 5u);
  EXPECT_EQ(nulls[2],
            "<tr bgcolor=\"#DDDDDD\" class=\"C4G\"><td colspan=\"7\" height=\"13\">T401</td></tr>");

  for (auto writer : {WriteLargestFilesSection, WriteSmallestFilesSection}) {
    auto lines = Lines(writer);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "</table>");
  }
  // Tables without rows are still closed.
  for (auto writer : {WriteCategoriesSection, WriteSizeBandsSection, WriteOwnersSection,
                      WriteRootFoldersSection}) {
    auto lines = Lines(writer);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "</table>");
    EXPECT_EQ(lines.back(), kSpacer);
  }
  // Zero counts print as " - 0", and the summary image is named from the context's stamp.
  std::string summary = Text(WriteSummaryBlock);
  EXPECT_NE(summary.find("<td width=\"170\" class=\"C4R\">T410 </td>\n<td width=\"92\" class=\"C4L\"> - 0</td>"),
            std::string::npos);
  EXPECT_NE(summary.find("T411 </td><td width=\"92\" class=\"C4L\"> - 0</td>"), std::string::npos);
  EXPECT_NE(summary.find("<img src=\"data/dd20240101120000.png\">"), std::string::npos);
}

TEST_F(HtmlSectionsTest, AllEmptyFilesShowCountsButNoSizes) {
  // Folder "sub" becomes root index 1 beside the fixture's "/"; "a" lands in "/" and "b" and "c"
  // in "sub", all with zero bytes, so only counts can be drawn.
  ScanResult->RootFolders.push_back({"sub", 0, {}});
  AddFile("a", 0);
  AddFile("b", 0, 1);
  AddFile("c", 0, 1);
  // AddFile does not fill size band, attribute and category statistics, so they are set here to
  // three files and no bytes.
  ScanResult->Magnitude[0] = {3, 0};
  ScanResult->FileAttributes[4] = {3, 0};
  ScanResult->ExtensionSpread[9] = {3, 0};
  for (size_t i = 0; i < ScanResult->Files.size(); ++i) {
    Top101Largest->push_back(&ScanResult->Files[i]);
    NullFiles->push_back(ScanResult->FullPath(ScanResult->Files[i]));
  }

  std::string roots = Text(WriteRootFoldersSection);
  // Count table complete: both entries, shares and bars (2 of 3 files: 67 is the scale).
  EXPECT_NE(roots.find("<td width=\"83\" class=\"C4C\">2</td>\n<td width=\"65\" class=\"C4C\">67%</td>\n"
                       "<td width=\"160\"><table width=\"149\""),
            std::string::npos);
  // The 1-file entry: 33.33 * 150 / 67 = 74.6 gives the 75-pixel bar, as 66.67 * 150 / 67 = 149.3
  // gave 149 above.
  EXPECT_NE(roots.find("<td width=\"83\" class=\"C4C\">1</td>\n<td width=\"65\" class=\"C4C\">33%</td>\n"
                       "<td width=\"160\"><table width=\"75\""),
            std::string::npos);
  // Size table: its heading rows, then closed.
  size_t size_table = roots.find("T279");
  ASSERT_NE(size_table, std::string::npos);
  // After the size table's heading T545 no row follows because every byte total is zero, and no
  // size image "cd1" is written.
  EXPECT_EQ(roots.find("<tr bgcolor=", roots.find("T545", size_table)), std::string::npos);
  EXPECT_EQ(roots.find("cd1"), std::string::npos);

  EXPECT_NE(Text(WriteLargestFilesSection).find("<table width=\"140\" border=\"0\" bgcolor=\"#FF0000\""),
            std::string::npos);
  // With zero bytes in total, none of these sections shows a count cell for the three files.
  for (auto writer : {WriteAttributesSection, WriteCategoriesSection, WriteSizeBandsSection,
                      WriteOwnersSection, WriteExtensionsSection})
    EXPECT_EQ(Text(writer).find("class=\"C4C\">3</td>"), std::string::npos);
  EXPECT_EQ(Text(WriteOwnersSection).find("<div align=\"center\">3</div>"), std::string::npos);
}

TEST_F(HtmlSectionsTest, HiddenTopLevelFolderInItalicsAndRootEntryLinksToTheScan) {
  // The folder carries the hidden and directory attribute bits, which the test expects to be shown
  // as an italic name.
  ScanResult->RootFolders.push_back({".hidden", kAttrHidden | kAttrDirectory, {}});
  AddFile("a", 10);
  AddFile("b", 30, 1);
  std::string roots = Text(WriteRootFoldersSection);
  // The entry "/" links to the scan path itself, and other top-level folders link to the scan path
  // followed by their name.
  EXPECT_NE(roots.find("<a href=\"file:///scan/\" target=\"_blank\">/</a>"), std::string::npos);
  EXPECT_NE(roots.find("<a href=\"file:///scan/.hidden\" target=\"_blank\"><i>.hidden</i></a>"),
            std::string::npos);
  // The chart cells follow each table.
  EXPECT_NE(roots.find("<img src=\"data/cd020240101120000.png\">"), std::string::npos);
  EXPECT_NE(roots.find("<img src=\"data/cd120240101120000.png\">"), std::string::npos);
}

TEST_F(HtmlSectionsTest, MissingDriveDetailsShowAQuestionMark) {
  // A negative free space counts as unknown and shows as "?"; 1536 bytes is 1536 / 1024 = 1.50KB
  // with the fixture's '.' separator.
  SystemInfo->DriveSpaceFree = -1;
  EXPECT_NE(Text(WriteSummaryBlock).find("T176 </td><td width=\"92\" class=\"C4L\"> - ?</td></tr>"),
            std::string::npos);
  SystemInfo->DriveSpaceFree = 1536;
  EXPECT_NE(Text(WriteSummaryBlock).find("T176 </td><td width=\"92\" class=\"C4L\"> - 1.50KB</td></tr>"),
            std::string::npos);
}

TEST_F(HtmlSectionsTest, ExtensionTablesNameTheirExtensions) {
  AddFile("x.txt", 600);
  AddFile("y", 300);
  AddFile("z.qqq", 100);
  // These entries place "txt" in category 1 and the other two in category 9, matching the spreads
  // set below.
  ExtensionTable->AddExtension({"txt", 1, 1, 600});
  ExtensionTable->AddExtension({"", 9, 1, 300});
  ExtensionTable->AddExtension({"qqq", 9, 1, 100});
  ScanResult->ExtensionSpread[1] = {1, 600};
  ScanResult->ExtensionSpread[9] = {2, 400};
  std::string text = Text(WriteExtensionsSection);
  // The expected cells differ per name: ".txt" gets a leading dot, the empty name shows as italic
  // "none" and "qqq" appears without a dot.
  EXPECT_NE(text.find("<td width=\"100\" height=\"13\">.txt</td>"), std::string::npos);
  EXPECT_NE(text.find("<td width=\"100\" height=\"13\"><i>none</i></td>"), std::string::npos);
  EXPECT_NE(text.find("<td width=\"100\" height=\"13\">qqq</td>"), std::string::npos);
  // Category 9 holds 2 of 3 files, 67%, and 400 of 1000 bytes, 40%.
  EXPECT_NE(text.find("<b>Cat9 [ 2 files (67%) / 400 (40%) ]</b>"), std::string::npos);
  // Category 9 scales its own bars: its largest byte share (30 %) gets the
  // full width, while the overall scale (60 %) halves the bar elsewhere.
  EXPECT_NE(text.find("<table width=\"150\" border=\"0\" bgcolor=\"#FF0000\" height=\"8\" cellpadding=\"0\" "
                      "cellspacing=\"0\">\n<tr><td></td></tr>\n</table>"),
            std::string::npos);
  // Category 2 has no files, so no block is written for it.
  EXPECT_EQ(Text(WriteExtensionsSection).find("Cat2"), std::string::npos);
}

TEST_F(HtmlSectionsTest, HostileNamesAreEscapedEverywhere) {
  // The name mixes a tag, quotes, an ampersand and characters that must be percent-encoded in
  // links.
  const std::string evil = "<img src=x onerror=\"alert(1)\">&#%?";
  ScanResult->ScanPath = "/scan/" + evil + "/";
  ScanResult->Folders = {ScanResult->ScanPath};
  ScanResult->RootFolders.push_back({evil, 0, {}});
  ScanResult->Users[0].Name = evil;
  AddFile(evil, 1, 1);
  AddFile("big", 100000);
  ExtensionTable->AddExtension({evil, 9, 1, 1});
  ExtensionTable->AddExtension({evil, 1, 1, 100000});
  ScanResult->ExtensionSpread[9] = {1, 1};
  ScanResult->ExtensionSpread[1] = {1, 100000};
  Top101Largest->push_back(&ScanResult->Files[0]);
  Top101Smallest->push_back(&ScanResult->Files[0]);
  NullFiles->push_back(ScanResult->FullPath(ScanResult->Files[0]));

  std::string all;
  THtmlPage page;
  THtmlContext ctx = Ctx();
  // Every writer renders into one page, so a single search covers the header, the menu and all
  // sections.
  WriteHeaderBlock(page, ctx, BuildHTMLMenu(options_));
  for (auto writer : {WriteSummaryBlock, WriteAttributesSection, WriteCategoriesSection,
                      WriteRootFoldersSection, WriteSizeBandsSection, WriteExtensionsSection,
                      WriteNullFilesSection, WriteFileDatesSection, WriteLargestFilesSection,
                      WriteSmallestFilesSection, WriteOwnersSection})
    writer(page, ctx);
  all = page.Buffered();
  EXPECT_EQ(all.find(evil), std::string::npos);
  EXPECT_EQ(all.find("onerror=\""), std::string::npos);
  // The fixture's band labels start with "<=", so finding "<=Band" would mean that a label was
  // written without escaping.
  EXPECT_EQ(all.find("<=Band"), std::string::npos);
  EXPECT_NE(all.find("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;#%?"), std::string::npos);
  EXPECT_NE(all.find("&lt;=Band0"), std::string::npos);
  // 1 byte out of 100001 is below 0.1%, which is expected as the escaped "&lt;0.1%".
  EXPECT_NE(all.find("&lt;0.1%"), std::string::npos);  // the share of the 1-byte file
  // In links the name is percent-encoded, not entity-escaped, and the slashes of the path stay as
  // they are.
  EXPECT_NE(all.find("href=\"file:///scan/%3Cimg%20src%3Dx%20onerror%3D%22alert%281%29%22%3E%26%23%25%3F/\""),
            std::string::npos);
  // Control characters and bytes that are not UTF-8 do not reach the page raw.
  ScanResult->Users[0].Name = "a\x01\xFF";
  EXPECT_NE(Text(WriteOwnersSection).find("a\\x01\\xFF"), std::string::npos);
}

TEST_F(HtmlSectionsTest, SizeCellsAlignByUnitCode) {
  // The size-band row is set by hand, since AddFile does not fill it.
  AddFile("a", 2048);
  ScanResult->Magnitude[1] = {1, 2048};
  // Unit code 0 is expected to give formatted sizes, centred (2048 bytes as 2.00KB); code 1 gives
  // plain byte counts, aligned right.
  options_.HTMLUnits = 0;
  std::string centred = Text(WriteSizeBandsSection);
  EXPECT_NE(centred.find("<div align=\"center\">2.00KB</div>"), std::string::npos);
  EXPECT_EQ(centred.find("<div align=\"right\">"), std::string::npos);
  options_.HTMLUnits = 1;
  std::string right = Text(WriteSizeBandsSection);
  EXPECT_NE(right.find("<div align=\"right\">2048</div>"), std::string::npos);
  EXPECT_EQ(right.find("<div align=\"center\">"), std::string::npos);
}

TEST_F(HtmlSectionsTest, OwnersAreListedByBytesWithoutReorderingTheScan) {
  // The owners 1 to 3 sit beside the fixture's "root" at index 0; the files give root 10 bytes,
  // small 5, large 50 and idle none.
  ScanResult->Users.push_back({"small", {}, {}, {}});
  ScanResult->Users.push_back({"large", {}, {}, {}});
  ScanResult->Users.push_back({"idle", {}, {}, {}});
  AddFile("a", 10, 0, 0);
  AddFile("b", 5, 0, 1);
  AddFile("c", 50, 0, 2);
  std::string text = Text(WriteOwnersSection);
  size_t large = text.find(">large<"), root = text.find(">root<"), small = text.find(">small<"),
         idle = text.find(">idle<");
  ASSERT_NE(idle, std::string::npos);  // an owner without files gets a row too
  // Rows follow bytes in descending order (50, 10, 5, 0), while the scan's Users vector is checked
  // below to keep its original order.
  EXPECT_LT(large, root);
  EXPECT_LT(root, small);
  EXPECT_LT(small, idle);
  EXPECT_EQ(ScanResult->Users[1].Name, "small");
  EXPECT_EQ(ScanResult->Users[2].Name, "large");
}

TEST_F(HtmlSectionsTest, ChartFlagOffWritesNoImage) {
  AddFile("a", 10);
  ScanResult->ExtensionSpread[9] = {1, 10};
  ScanResult->Magnitude[0] = {1, 10};
  // Position 0 of Layout is off here, and none of these writers is expected to write an image.
  options_.Layout = "0111111111";
  THtmlPage page;
  THtmlContext ctx = Ctx();
  WriteHeaderBlock(page, ctx, BuildHTMLMenu(options_));
  for (auto writer : {WriteSummaryBlock, WriteCategoriesSection, WriteRootFoldersSection,
                      WriteSizeBandsSection, WriteFileDatesSection})
    writer(page, ctx);
  EXPECT_EQ(page.Buffered().find("<img"), std::string::npos);
  // None of the writers called here is expected to write the op8 anchor.
  EXPECT_EQ(page.Buffered().find("name=\"op8\""), std::string::npos);
}

}  // namespace
