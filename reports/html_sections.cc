/*
 * Writes the sections of the HTML report from the global scan results into a THtmlPage. The page
 * passes each line to the report file or, without one, gathers the lines in its own buffer.
 * MakeHtmlContext fixes, once per report, the options, the clamped widths, the eleven page colours
 * and the chart flag that every writer reads. The statistics tables share one bar scheme: BarScale
 * finds the largest rounded share in a column, and BarLength stretches each share so that this
 * largest one fills the bar width. Each section writer closes the tables it opens before it
 * returns, and most end with a spacer.
 */
#include "reports/html_sections.h"

#include <algorithm>
#include <cmath>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/formatting.h"
#include "scan/analysis.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "scan/file_extensions.h"
#include "scan/left_out.h"
#include "scan/scan_details.h"
#include "util/colour.h"
#include "util/errors.h"
#include "util/escape.h"

namespace {

// Language text, escaped for the page.
std::string T(int index) { return HtmlEscape(LanguageText(index)); }
std::string Esc(std::string_view text) { return HtmlEscape(text); }
// Paths and the names of folders, files and owners pass through the program's privacy formatting
// before they are escaped.
std::string Masked(std::string_view text) { return HtmlEscape(TQvFormatting::Privacy(text)); }
std::string Num(int64_t v) { return std::to_string(v); }
// On a cell that shows a path or a name: a long one wraps inside the cell instead of
// pushing the table's other columns off the window.
constexpr const char* kWrapAnywhere = " style=\"overflow-wrap:anywhere\"";

// The share of v in total as the program's percent text ("<1%" and the like,
// escaped). A total of 0 gives the share 0.
std::string Share(int64_t v, int64_t total) {
  // A total of 0 or less gives 0 instead of a division; otherwise RealToPercent gets the plain
  // fraction, so 1 file of 400 is passed as 0.0025.
  double fraction = total > 0 ? static_cast<double>(v) / static_cast<double>(total) : 0.0;
  return Esc(TConvert::RealToPercent(fraction));
}

std::string SizeCell(const THtmlContext& ctx, int64_t bytes) {
  // HTMLUnits chooses the unit of every size column; MakeHtmlContext centres these cells for units
  // 0 and right-aligns them otherwise.
  return Esc(TConvert::GetSizeString(ctx.Options.HTMLUnits, bytes));
}
std::string Summary(int64_t bytes) { return Esc(TConvert::ConvertToUsefulUnit(bytes)); }

// Both totals must be positive. Without them the statistics tables write only their headings,
// which also keeps the share and bar sums away from empty totals.
bool ScanHasData() { return ScanResult->FileCount > 0 && ScanResult->TotalSize > 0; }

// A centred table of the page width; the chart tables name their spacing
// attributes in the other order.
std::string CentredTableOpen(const THtmlContext& ctx, const char* spacing) {
  return "<table align=\"center\" width=\"" + Num(ctx.Widths.TableWidth) + "\" border=\"0\" " + spacing + ">";
}
std::string TableOpen(const THtmlContext& ctx) {
  return CentredTableOpen(ctx, "cellpadding=\"1\" cellspacing=\"1\"");
}
std::string ChartTableOpen(const THtmlContext& ctx) {
  return CentredTableOpen(ctx, "cellspacing=\"1\" cellpadding=\"1\"");
}

std::string HeadingCells(const char* cls) {
  const std::string c = cls;
  // Six cells follow the label column: files, percent, a blank over the count bar, size, percent,
  // and a blank over the size bar. These match the columns that RowFormA and RowFormB write.
  return "<td width=\"64\" height=\"13\" class=\"" + c + "\">" + T(lt::kFiles) + "</td>" +
         "<td width=\"64\" height=\"13\" class=\"" + c + "\">" + T(lt::kPercent) + "</td>" +
         "<td width=\"160\" height=\"13\">&nbsp;</td>" + "<td width=\"85\" height=\"13\" class=\"" +
         c + "\">" + T(lt::kHtmlSizeHeading) + "</td>" + "<td width=\"67\" height=\"13\" class=\"" +
         c + "\">" + T(lt::kPercent) + "</td>" + "<td width=\"160\" height=\"20\">&nbsp;</td>";
}
std::string HeadingCellsA() { return HeadingCells("C7CB"); }
std::string HeadingCellsB() { return HeadingCells("XCB"); }
// The heading row of a statistics table: its anchor, its title, the columns.
std::string HeadingRowA(const THtmlContext& ctx, const char* anchor, const std::string& title) {
  return "<tr bgcolor=\"#" + ctx.Colour[6] + "\">" +
         "<td width=\"100\" height=\"13\" class=\"C7G\"><a name=\"" + anchor + "\" /><b>" +
         title + "</b></td>" + HeadingCellsA() + "</tr>";
}

std::string BarTable(int64_t width, const std::string& colour) {
  // The bar is an empty table whose width is the bar length in pixels and whose background is the
  // bar colour. A length of 0 still writes the table.
  return "<table width=\"" + Num(width) + "\" border=\"0\" bgcolor=\"#" + colour +
         "\" height=\"8\" cellpadding=\"0\" cellspacing=\"0\">";
}
// The empty row that gives a bar table its height.
constexpr char kBarFiller[] = "<tr><td></td></tr>";
// A bar in a cell of its own, on one line.
std::string BarCell(int64_t width, const std::string& colour) {
  return "<td width=\"160\">" + BarTable(width, colour) + kBarFiller + "</table>" + "</td>";
}
// The same cell over several lines: the cell, the bar, the filler and the
// closing tags, these on one line when `close_joined`, else one per line.
void BarCellLines(THtmlPage& page, const std::string& cell_open, int64_t width, const std::string& colour,
                  bool close_joined = false) {
  page.Line(cell_open);
  page.Line(BarTable(width, colour));
  if (close_joined) {
    page.Line(std::string(kBarFiller) + "</table></td>");
    return;
  }
  page.Line(kBarFiller);
  page.Line("</table>");
  page.Line("</td>");
}

std::string ImageSrc(const THtmlContext& ctx, const char* name) {
  // The image is looked for under data/, named by the chart name followed by the escaped stamp and
  // .png, so the stamp must be the one the charts were drawn with.
  return std::string("data/") + name + Esc(ctx.Stamp) + ".png";
}

std::string ChartHeadingCell(const THtmlContext& ctx, const std::string& markup) {
  return "<td bgcolor=\"#" + ctx.Colour[6] + "\">" + markup + "</td>";
}
std::string ChartImageCell(const THtmlContext& ctx, const char* name) {
  return "<td bgcolor=\"#" + ctx.Colour[10] + "\"><img src=\"" + ImageSrc(ctx, name) + "\"></td>";
}
// One chart under its heading.
std::string ChartLine(const THtmlContext& ctx, const std::string& heading, const char* name) {
  return ChartTableOpen(ctx) + "<tr class=\"C7CB\">" + ChartHeadingCell(ctx, heading) + "</tr>" + "<tr>" +
         ChartImageCell(ctx, name) + "</tr>" + "</table>";
}
// The files chart and the size chart side by side.
std::string ChartPairLine(const THtmlContext& ctx, const char* a, const char* b) {
  return ChartTableOpen(ctx) + "<tr class=\"C7CB\">" + ChartHeadingCell(ctx, T(lt::kHtmlChartFiles)) +
         ChartHeadingCell(ctx, T(lt::kSize)) + "</tr>" + "<tr>" + ChartImageCell(ctx, a) +
         ChartImageCell(ctx, b) + "</tr>" + "</table>";
}

// Alternating row colours: the first row written is row 1.
struct RowColours {
  const THtmlContext& ctx;
  // Counts the rows handed out so far; WriteExtensionsSection reads it after its loop to tell
  // whether any row was written.
  int row = 0;
  // Row 1 takes colour 10, row 2 colour 11, and so on.
  const std::string& Next() { return ++row % 2 == 1 ? ctx.Colour[10] : ctx.Colour[11]; }
};

// Scales of one set of statistics, counts against FileCount and bytes
// against TotalSize.
struct Scales {
  int64_t count;
  int64_t bytes;
};
Scales ScalesOf(const std::vector<int64_t>& counts, const std::vector<int64_t>& bytes,
                int bar_width) {
  // Each column is scaled on its own, so a row's file bar and size bar are each measured against
  // the largest share in their own column and can differ for the same share.
  return {BarScale(counts, ScanResult->FileCount, bar_width),
          BarScale(bytes, ScanResult->TotalSize, bar_width)};
}
// The scales of a run of statistics slots.
Scales ScalesOf(const TStatPair* first, const TStatPair* last, int bar_width) {
  std::vector<int64_t> counts, bytes;
  // The end pointer is one past the last slot; the slots are split into a count column and a byte
  // column before scaling.
  for (const TStatPair* slot = first; slot != last; ++slot) {
    counts.push_back(slot->Count);
    bytes.push_back(slot->Bytes);
  }
  return ScalesOf(counts, bytes, bar_width);
}

struct RowValues {
  std::string label;  // already escaped markup
  int64_t count;
  int64_t bytes;
};

// A statistics row in the form of the attribute, category and size tables.
void RowFormA(THtmlPage& page, const THtmlContext& ctx, const RowValues& v, const Scales& s,
              const std::string& row_colour, const std::string& bar_colour,
              bool join_last_cells = false) {
  // Shares are of the whole scan, not of the rows shown, so the shares in one table need not add
  // up to 100%.
  const int64_t files = ScanResult->FileCount, total = ScanResult->TotalSize;
  const int bw = ctx.Widths.BarWidth;
  page.Line("<tr bgcolor=\"#" + row_colour + "\">");
  page.Line("<td width=\"100\" class=\"C4L\">" + v.label + "</td>");
  page.Line("<td width=\"64\" class=\"C4C\">" + Num(v.count) + "</td>");
  page.Line("<td width=\"64\" class=\"C4C\">" + Share(v.count, files) + "</td>");
  page.Line(BarCell(BarLength(v.count, files, bw, s.count), bar_colour));
  page.Line("<td width=\"85\" class=\"C4G\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
            SizeCell(ctx, v.bytes) + "</div></td>");
  std::string share_cell = "<td width=\"67\" class=\"C4C\">" + Share(v.bytes, total) + "</td>";
  std::string bar_cell = BarCell(BarLength(v.bytes, total, bw, s.bytes), bar_colour);
  // Only the line breaks of the markup change with join_last_cells; the cells are the same.
  if (join_last_cells) {
    page.Line(share_cell + bar_cell);
  } else {
    page.Line(share_cell);
    page.Line(bar_cell);
  }
  page.Line("</tr>");
}

// A statistics row in the form of the extension and owner tables.
void RowFormB(THtmlPage& page, const THtmlContext& ctx, const RowValues& v, const Scales& s,
              const std::string& row_colour, const std::string& bar_colour) {
  const int64_t files = ScanResult->FileCount, total = ScanResult->TotalSize;
  const int bw = ctx.Widths.BarWidth;
  page.Line("<tr class=\"C4G\" bgcolor=\"#" + row_colour + "\">");
  page.Line("<td width=\"100\" height=\"13\">" + v.label + "</td>");
  page.Line("<td width=\"64\" height=\"13\"><div align=\"center\">" + Num(v.count) + "</div></td>");
  page.Line("<td width=\"64\" height=\"13\"><div align=\"center\">" + Share(v.count, files) +
            "</div></td>");
  page.Line(BarCell(BarLength(v.count, files, bw, s.count), bar_colour));
  page.Line("<td width=\"85\" height=\"13\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
            SizeCell(ctx, v.bytes) + "</div></td>");
  page.Line("<td width=\"67\" height=\"13\"><div align=\"center\">" + Share(v.bytes, total) +
            "</div></td>");
  page.Line(BarCell(BarLength(v.bytes, total, bw, s.bytes), bar_colour));
  page.Line("</tr>");
}

std::string SummaryRow(int label, const std::string& value) {
  return "<tr><td width=\"170\" class=\"C4R\">" + T(label) + " </td>" +
         "<td width=\"92\" class=\"C4L\"> - " + value + "</td>" + "</tr>";
}
const char kBlankSummaryRow[] =
    "<tr><td width=\"170\" class=\"C4G\">&nbsp;</td><td width=\"92\" class=\"C4G\">&nbsp;</td></tr>";

std::string OwnerName(const TFileObject& f) {
  const auto& users = ScanResult->Users;
  const int32_t owner = ScanResult->OwnerOf(f);
  // OwnerOf gives an index into Users; a negative or too large index leaves the cell empty.
  if (owner < 0 || static_cast<size_t>(owner) >= users.size()) return "";
  return Masked(users[owner].Name);
}

}  // namespace

void THtmlPage::Line(std::string_view text) {
  // With a file, each line goes to it; without one, the text is kept in FBuffer with a CRLF after
  // every line.
  if (FFile != nullptr) {
    FFile->Line(text);
  } else {
    FBuffer += text;
    FBuffer += "\r\n";
  }
}

void THtmlPage::Spacer() { WriteSpacerTable(FFile != nullptr ? FFile->Buffer() : FBuffer); }

THtmlContext MakeHtmlContext(const THTMLReportOptions& options, const std::string& stamp) {
  THtmlContext ctx;
  ctx.Options = options;
  ctx.Options.HTMLAlign = options.HTMLUnits == 0 ? "center" : "right";
  // Stored clamped, so a layout size of 0 is kept as 1 and 9 as 3. LayoutWidths clamps again by
  // itself, so the widths agree with the stored size.
  ctx.Options.LayoutSize = ClampLayoutSize(options.LayoutSize);
  ctx.Widths = LayoutWidths(options.LayoutSize);
  // Colour slots 1 to 11 take the eleven configured colours in order; slot 0 is not set here, and
  // no writer in this file reads it.
  for (int i = 1; i <= 11; ++i) ctx.Colour[i] = TConvert::WebColor(Settings->Report.HTMLColours[i - 1]);
  // Position 1 of the layout, its first character, selects the charts; an empty layout means no
  // charts.
  ctx.Charts = !options.Layout.empty() && options.Layout[0] == '1';
  ctx.Stamp = stamp;
  ctx.MonoBargraph = Settings->Report.HTMLMonoBargraph;
  return ctx;
}

long double SharePercent(int64_t v, int64_t total) {
  // Percent as a long double: 3 of 12 gives 25, and a total of 0 gives 0.
  if (total == 0) return 0;
  return static_cast<long double>(v) / static_cast<long double>(total) * 100;
}

// Returns the largest rounded percent in values, the share that is to fill bar_width. Example: a
// bar width of 150 and shares of 40% and 20% give a scale of 40. When every share rounds below 1%,
// bar_width itself is returned, so BarLength's factor becomes 1 and each bar is as many pixels as
// its unrounded percent rounded, here 0.
int64_t BarScale(const std::vector<int64_t>& values, int64_t total, int bar_width) {
  long double largest = 0;
  for (int64_t v : values) largest = std::max(largest, std::rint(SharePercent(v, total)));
  return largest < 1 ? bar_width : static_cast<int64_t>(largest);
}

// Length is the percent times bar_width over scale, rounded. Continuing the example, 20% × 150 /
// 40 gives 75 pixels and 40% fills all 150. A share of 40.3% under that scale gives 151, just past
// the width. A scale of 0 or less, which BarScale gives only for a bar width of 0 or less, yields
// 0.
int64_t BarLength(int64_t v, int64_t total, int bar_width, int64_t scale) {
  if (scale <= 0) return 0;
  long double factor = static_cast<long double>(bar_width) / static_cast<long double>(scale);
  return static_cast<int64_t>(std::rint(SharePercent(v, total) * factor));
}

void WriteHeaderBlock(THtmlPage& page, const THtmlContext& ctx, const std::string& menu) {
  const auto& c = ctx.Colour;
  // The path is masked once and then serves both as the link target and as the link text.
  const std::string path = TQvFormatting::Privacy(ScanResult->ScanPath);
  const std::string open = "<table align=\"center\" width=\"" + Num(ctx.Widths.TableWidth) +
                           "\" border=\"0\" cellpadding=\"1\" cellspacing=\"1\" bgcolor=\"#" + c[10] +
                           "\">";
  page.Line(open);
  page.Line("<tr class=\"C4G\">");
  page.Line("<td class=\"C4C\"><b>quorvane 8</b> " + T(lt::kHtmlAnalysisOf) + " <b><a href=\"" +
            Esc(MakeFileLink(path)) + "\">" + Esc(path) + "</a></b></td>");
  page.Line("</tr>");
  page.Line("<tr class=\"C4C\">");
  page.Line("<td>" + T(lt::kHtmlGeneratedAt) + " <b>" + Esc(TUtility::GetTime(0)) + "</b>, <b>" +
            Esc(TUtility::GetDate(0)) + "</b>.</td>");
  page.Line("</tr>");
  // The hard-link rule comes first, then one row for each left-out line; a second table that
  // follows holds the menu built from the layout.
  page.Line("<tr class=\"C4C\"><td>" + Esc(HardLinkRuleText(ScanResult->HardLinks)) + "</td></tr>");
  for (const std::string& line : LeftOutLines(*ScanResult))
    page.Line("<tr class=\"C4C\"><td>" + Esc(line) + "</td></tr>");
  page.Line("</table>");
  page.Spacer();
  page.Line(open + "<tr bgcolor=\"#" + c[6] + "\"><td class=\"C7G\"><strong>Menu</strong></td></tr>" +
            "<tr class=\"C4C\"><td>" + menu + "</td></tr></table>");
  page.Spacer();
}

void WriteSummaryBlock(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const TScanDetails& s = *ScanResult;
  page.Line("<table align=\"center\" width=\"" + Num(ctx.Widths.TableWidth) +
            "\" height=\"180\" border=\"0\" cellspacing=\"1\" cellpadding=\"1\" bgcolor=\"#" + c[10] +
            "\">");
  page.Line("<tr><td width=\"100%\" bgcolor=\"#" + c[6] + "\" class=\"C7G\"><strong>" +
            T(lt::kHtmlSummary) + "</strong></td></tr>");
  page.Line("<tr>");
  page.Line("<td>");
  page.Line("<table width=\"100%\" border=\"0\" cellpadding=\"1\" cellspacing=\"1\">");
  page.Line("<tr>");
  // This cell spans the rows of figures and holds the drive chart only when charts are on;
  // otherwise it stays empty but keeps its width.
  page.Line("<td width=\"310\" rowspan=\"11\">");
  if (ctx.Charts) page.Line("<img src=\"" + ImageSrc(ctx, "dd") + "\">");
  page.Line("</td>");
  page.Line("<td width=\"170\" class=\"C4R\">" + T(lt::kHtmlFiles) + " </td>");
  page.Line("<td width=\"92\" class=\"C4L\"> - " + Num(s.FileCount) + "</td>");
  page.Line("</tr>");
  page.Line(SummaryRow(lt::kHtmlFolders, Num(s.FolderCount)));
  const std::string not_read = FoldersNotReadFigure(s);
  // The folders-not-read row appears only when FoldersNotReadFigure has a figure to show.
  if (!not_read.empty())
    page.Line("<tr><td width=\"170\" class=\"C4R\">" + std::string(kFoldersNotReadLabel) +
              " </td><td width=\"92\" class=\"C4L\"> - " + HtmlEscape(not_read) + "</td></tr>");
  page.Line(SummaryRow(lt::kHtmlTotalSize, Summary(s.TotalSize)));
  page.Line(kBlankSummaryRow);
  page.Line("<tr>");
  page.Line("<td width=\"170\" class=\"C4R\">" + T(lt::kHtmlSizeOnDisk) + " </td>");
  // A size on disk of 0 or less is shown as unknown rather than as a size.
  page.Line("<td width=\"92\" class=\"C4L\"> - " +
            (s.TotalSizeOD > 0 ? Summary(s.TotalSizeOD) : T(lt::kUnknownName)) + "</td>");
  page.Line("</tr>");
  page.Line("<tr>");
  page.Line("<td width=\"170\" class=\"C4R\">" + T(lt::kHtmlWastedSpace) + " </td>");
  // Wasted space is the size on disk minus the total size: 5,000 bytes on disk for 4,200 bytes of
  // data gives 800. When the disk figure is the smaller, unknown is shown instead of a negative
  // size.
  page.Line("<td width=\"92\" class=\"C4L\"> - " +
            (s.TotalSizeOD >= s.TotalSize ? Summary(s.TotalSizeOD - s.TotalSize)
                                          : T(lt::kUnknownName)) +
            "</td>");
  page.Line("</tr>");
  page.Line(kBlankSummaryRow);
  const int64_t free_bytes = SystemInfo->DriveSpaceFree;
  // A negative free-space figure is shown as "?".
  page.Line(SummaryRow(lt::kHtmlFreeSpace, free_bytes >= 0 ? Summary(free_bytes) : "?"));
  page.Line(kBlankSummaryRow);
  page.Line(kBlankSummaryRow);
  page.Line("</table>");
  page.Line("</td>");
  page.Line("</tr>");
  page.Line("</table>");
  page.Spacer();
}

void WriteAttributesSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const auto& attrs = ScanResult->FileAttributes;
  page.Line(TableOpen(ctx));
  page.Line(HeadingRowA(ctx, "op2", T(lt::kHtmlMenuAttributes)));
  if (ScanHasData()) {
    // Slot 0 is left out of both the scales and the rows. Slots 1 to kAttributeSlots are shown,
    // empty ones too, each labelled by the AttributeLabels entry one place back.
    Scales s = ScalesOf(&attrs[1], &attrs[kAttributeSlots] + 1, ctx.Widths.BarWidth);
    RowColours rows{ctx};
    for (int i = 1; i <= kAttributeSlots; ++i)
      RowFormA(page, ctx, {Esc(AttributeLabels[i - 1]), attrs[i].Count, attrs[i].Bytes}, s,
               rows.Next(), c[5], true);
  }
  page.Line("</table>");
  page.Spacer();
}

void WriteCategoriesSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const auto& spread = ScanResult->ExtensionSpread;
  page.Line(TableOpen(ctx) + HeadingRowA(ctx, "op3", T(lt::kCategory)));
  if (!ScanHasData()) {
    // Closed like every other table, so the page stays well-formed.
    page.Line("</table>");
    page.Spacer();
    return;
  }
  // The scales take in every slot, slot 0 (the temporary files) too, so a large temporary share
  // shortens the bars of the other categories.
  Scales s = ScalesOf(spread.data(), spread.data() + spread.size(), ctx.Widths.BarWidth);
  RowColours rows{ctx};
  for (int j = 1; j < kCategoryCount; ++j) {
    // Categories with no files get no row and take no colour from the alternation.
    if (spread[j].Count == 0) continue;
    RowFormA(page, ctx, {Esc(CategoryNames[j]), spread[j].Count, spread[j].Bytes}, s, rows.Next(),
             TConvert::WebColor(SystemInfo->FileCategoryColors[j]));
  }
  // An empty separator row sets the temporary-files row apart from the categories above it.
  page.Line("<tr bgcolor=\"#" + c[10] + "\">" + "<td width=\"100\">&nbsp;</td>" +
            "<td width=\"64\">&nbsp;</td>" + "<td width=\"64\">&nbsp;</td>" +
            "<td width=\"160\">&nbsp;</td>" + "<td width=\"85\">&nbsp;</td>" +
            "<td width=\"67\">&nbsp;</td>" + "<td width=\"160\">&nbsp;</td>" + "</tr>");
  // The temporary-files row keeps colour 10 and a black bar, outside the alternation of the rows
  // above.
  RowFormA(page, ctx, {T(lt::kTemporaryFiles), spread[0].Count, spread[0].Bytes}, s, c[10],
           "000000");
  page.Line("</table>");
  page.Spacer();
  if (ctx.Charts) {
    page.Line(ChartPairLine(ctx, "cm1", "cm2"));
    page.Spacer();
  }
}

// Writes two tables, folders by file count and then by size, each with its own row alternation.
// Folders with no files are skipped in both, so the two tables list the same folders. With no
// files at all, only the first table's headings are written. With files but a total size of 0, the
// size table keeps its headings and gets no rows.
void WriteRootFoldersSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const TScanDetails& scan = *ScanResult;
  const auto& roots = scan.RootFolders;
  auto bar_colour = [&](size_t i) {
    // Unless the mono setting is on, folder i takes colour i of FolderBarColours, starting over
    // after the 29th, so a folder has the same colour in both tables.
    return ctx.MonoBargraph ? c[5] : RgbToHex(FolderBarColours[i % FolderBarColours.size()]);
  };
  auto first_cell = [&](size_t i) {
    const TRootFoldersData& r = roots[i];
    // Entry 0 links to the scan path itself; the others link to the scan path with their name
    // appended directly.
    std::string target = i == 0 ? scan.ScanPath : scan.ScanPath + r.Name;
    page.Line(std::string("<td width=\"387\" class=\"C4L\"") + kWrapAnywhere + ">");
    // Hidden folders are shown in italics; the link target is masked before it is escaped.
    page.Line("<a href=\"" + Esc(MakeFileLink(TQvFormatting::Privacy(target))) +
              "\" target=\"_blank\">" +
              TQvFormatting::MakeItalic(Masked(r.Name), (r.Attributes & kAttrHidden) != 0) + "</a>");
    page.Line("</td>");
  };
  auto heading = [&](int value_text) {
    return "<td width=\"387\" height=\"20\"><b>" + T(lt::kDataFolder) + "</b></td>" +
           "<td width=\"83\" height=\"20\" class=\"XCB\">" + T(value_text) + "</td>" +
           "<td width=\"65\" height=\"20\" class=\"XCB\">" + T(lt::kPercent) + "</td>" +
           "<td width=\"155\" height=\"20\">&nbsp;</td>" + "</tr>";
  };
  const int bw = ctx.Widths.BarWidth;

  page.Line(TableOpen(ctx) + "<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" +
            "<td width=\"387\" height=\"20\"><a name=\"op4\" /><b>" + T(lt::kHtmlRootByFiles) +
            "</b></td>" + "</tr>");
  page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" + heading(lt::kHtmlRootFileCount));
  if (scan.FileCount == 0) {
    page.Line("</table>");
    page.Spacer();
    return;
  }
  std::vector<int64_t> counts, bytes;
  for (const auto& r : roots) {
    counts.push_back(r.Data[0]);
    bytes.push_back(r.Data[1]);
  }
  // Only the count scale is needed for the first table; the byte scale is found when the size
  // table is reached.
  const int64_t count_scale = BarScale(counts, scan.FileCount, bw);
  RowColours rows{ctx};
  for (size_t i = 0; i < roots.size(); ++i) {
    if (roots[i].Data[0] == 0) continue;
    page.Line("<tr bgcolor=\"#" + rows.Next() + "\">");
    first_cell(i);
    page.Line("<td width=\"83\" class=\"C4C\">" + Num(roots[i].Data[0]) + "</td>");
    page.Line("<td width=\"65\" class=\"C4C\">" + Share(roots[i].Data[0], scan.FileCount) + "</td>");
    page.Line(BarCell(BarLength(roots[i].Data[0], scan.FileCount, bw, count_scale), bar_colour(i)));
    page.Line("</tr>");
  }
  page.Line("</table>");
  if (ctx.Charts)
    page.Line(ChartLine(ctx, T(lt::kHtmlChartFiles), "cd0"));
  page.Spacer();
  page.Line(TableOpen(ctx) + "<tr bgcolor=\"#" + c[6] + "\" class=\"C7G\">" +
            "<td width=\"387\" height=\"20\"><b>" + T(lt::kHtmlRootBySize) + "</b></td>" + "</tr>");
  page.Line("<tr bgcolor=\"#" + c[6] + "\" class=\"C7G\">" + heading(lt::kHtmlSizeHeading));
  if (scan.TotalSize != 0) {
    const int64_t byte_scale = BarScale(bytes, scan.TotalSize, bw);
    RowColours byte_rows{ctx};
    for (size_t i = 0; i < roots.size(); ++i) {
      if (roots[i].Data[0] == 0) continue;
      page.Line("<tr bgcolor=\"#" + byte_rows.Next() + "\">");
      first_cell(i);
      page.Line("<td width=\"83\" class=\"C4G\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
                SizeCell(ctx, roots[i].Data[1]) + "</div></td>");
      page.Line("<td width=\"65\" class=\"C4C\">" + Share(roots[i].Data[1], scan.TotalSize) +
                "</td>");
      page.Line(BarCell(BarLength(roots[i].Data[1], scan.TotalSize, bw, byte_scale), bar_colour(i)));
      page.Line("</tr>");
    }
    page.Line("</table>");
    if (ctx.Charts)
      page.Line(ChartLine(ctx, T(lt::kSize), "cd1"));
  } else {
    page.Line("</table>");
  }
  page.Spacer();
}

void WriteSizeBandsSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const auto& bands = ScanResult->Magnitude;
  page.Line(TableOpen(ctx) + HeadingRowA(ctx, "op5", T(lt::kHtmlMenuSizeBands)));
  if (!ScanHasData()) {
    page.Line("</table>");
    page.Spacer();
    return;
  }
  Scales s = ScalesOf(bands.data(), bands.data() + bands.size(), ctx.Widths.BarWidth);
  // Every band gets a row, empty ones too. Rows alternate by band index starting with colour 10,
  // and band b's bar takes colour b of SizeBandColours.
  for (int b = 0; b < kMagnitudeBands; ++b)
    RowFormA(page, ctx, {Esc(MagnitudeBandLabels[b]), bands[b].Count, bands[b].Bytes}, s,
             b % 2 == 0 ? c[10] : c[11], RgbToHex(SizeBandColours[b]));
  page.Line("</table>");
  if (ctx.Charts) page.Line(ChartPairLine(ctx, "xm0", "xm1"));
  page.Spacer();
}

void WriteExtensionsSection(THtmlPage& page, const THtmlContext& ctx) {
  // Writes nothing at all, not even a heading, when the scan has no data. Otherwise it writes one
  // table for each category j that CategoryList selects with a '1' at position j and that holds
  // files.
  if (!ScanHasData()) return;
  const auto& c = ctx.Colour;
  const TScanDetails& scan = *ScanResult;
  const auto& table = ExtensionTable->CategoryExtensions;
  const int bw = ctx.Widths.BarWidth;

  std::vector<int64_t> counts, bytes, other_counts, other_bytes;
  for (const auto& e : table) {
    counts.push_back(e.Quantity);
    bytes.push_back(e.Size);
    if (e.Category == kCategoryOther) {
      other_counts.push_back(e.Quantity);
      other_bytes.push_back(e.Size);
    }
  }
  // Bars of the ordinary categories are measured against the largest extension of any category.
  // Bars of the other category are measured only against other extensions, so its largest entry
  // fills the bar even when bigger extensions exist elsewhere.
  const Scales overall = ScalesOf(counts, bytes, bw);
  const Scales other = ScalesOf(other_counts, other_bytes, bw);

  for (int j = 1; j < kCategoryCount; ++j) {
    const TStatPair& slot = scan.ExtensionSpread[j];
    const std::string& list = ctx.Options.CategoryList;
    if (static_cast<size_t>(j) > list.size() || list[j - 1] != '1' || slot.Count == 0) continue;
    page.Line(TableOpen(ctx));
    page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" +
              "<td colspan=\"7\" height=\"13\"><a name=\"op6\" /><b>" + Esc(CategoryNames[j]) +
              " [ " + Num(slot.Count) + " files (" + Share(slot.Count, scan.FileCount) + ") / " +
              SizeCell(ctx, slot.Bytes) + " (" + Share(slot.Bytes, scan.TotalSize) + ") ]" +
              "</b></td>" + "</tr>");
    page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" +
              "<td width=\"100\" height=\"13\"><b>" + T(lt::kHtmlExtension) + "</b></td>" +
              HeadingCellsB() + "</tr>");
    RowColours rows{ctx};
    for (const auto& e : table) {
      if (e.Category != j || e.Quantity <= 0) continue;
      if (j != kCategoryOther) {
        RowFormB(page, ctx, {"." + Esc(e.Name), int64_t{e.Quantity}, e.Size}, overall, rows.Next(), c[5]);
        continue;
      }
      // The size bar of an other extension rounds the percent before scaling, unlike BarLength: a
      // bar width of 150, a scale of 30 and a share of 9.6% give 150 / 30 × 10 = 50.
      const int64_t byte_width = static_cast<int64_t>(
          std::rint(static_cast<long double>(bw) / other.bytes *
                    std::rint(SharePercent(e.Size, scan.TotalSize))));
      page.Line("<tr class=\"C4G\" bgcolor=\"#" + rows.Next() + "\">");
      // An extension with an empty name is shown as an italic none.
      page.Line("<td width=\"100\" height=\"13\">" + (e.Name.empty() ? "<i>none</i>" : Esc(e.Name)) +
                "</td>");
      page.Line("<td width=\"64\" height=\"13\"><div align=\"center\">" + Num(e.Quantity) +
                "</div></td>");
      page.Line("<td width=\"64\" height=\"13\"><div align=\"center\">" +
                Share(e.Quantity, scan.FileCount) + "</div></td>");
      BarCellLines(page, "<td width=\"160\">", BarLength(e.Quantity, scan.FileCount, bw, other.count), c[5],
                   true);
      page.Line("<td width=\"85\" height=\"13\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
                SizeCell(ctx, e.Size) + "</div></td>");
      page.Line("<td width=\"67\" height=\"13\"><div align=\"center\">" +
                Share(e.Size, scan.TotalSize) + "</div></td>");
      BarCellLines(page, "<td width=\"160\">", byte_width, c[5]);
      page.Line("</tr>");
    }
    // No row was handed out, so the table gets a none-found line in place of rows.
    if (rows.row == 0)
      page.Line("<tr bgcolor=\"#" + c[10] + "\"><td colspan=\"7\" height=\"13\" class=\"C4G\">" +
                T(lt::kNoneFound) + ".</td></tr>");
    page.Line("</table>");
    page.Spacer();
  }
}

void WriteNullFilesSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  page.Line(TableOpen(ctx));
  page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\"><td height=\"13\"><a name=\"op7\" /><b>" +
            T(lt::kHtmlMenuEmptyFiles) + "</b></td></tr>");
  // An empty list gives a single none-found row; otherwise each path is listed masked, with
  // colours alternating from colour 10.
  if (NullFiles->empty()) {
    page.Line("<tr bgcolor=\"#" + c[10] + "\" class=\"C4G\"><td colspan=\"7\" height=\"13\">" +
              T(lt::kNoneFound) + "</td></tr>");
  } else {
    for (size_t n = 0; n < NullFiles->size(); ++n) {
      page.Line("<tr class=\"C4G\" bgcolor=\"#" + (n % 2 == 0 ? c[10] : c[11]) + "\">");
      page.Line(std::string("<td height=\"13\"") + kWrapAnywhere + ">" + Masked((*NullFiles)[n]) +
                "</td>");
      page.Line("</tr>");
    }
  }
  page.Line("</table>");
  page.Spacer();
}

void WriteFileDatesSection(THtmlPage& page, const THtmlContext& ctx) {
  // This section is only a chart, so without charts nothing is written, not even its anchor.
  if (!ctx.Charts) return;
  page.Line(ChartLine(ctx, "<a name=\"op8\" />" + T(lt::kHtmlMenuFileDates), "fd"));
  page.Spacer();
}

void WriteLargestFilesSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const TScanDetails& scan = *ScanResult;
  page.Line(TableOpen(ctx) + "<tr class=\"C7G\" bgcolor=\"#" + c[6] +
            "\"><td colspan=\"4\" height=\"13\"><a name=\"op9\" /><b>" + T(lt::kHtmlTopFiles) +
            "</b></td></tr>" + "<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" +
            "<td height=\"13\" width=\"440\"><b>" + T(lt::kHtmlLargestFiles) + "</b></td>" +
            "<td height=\"13\" width=\"160\" class\"XCB\">" + T(lt::kHtmlRelativeSize) + "</td>" +
            "<td height=\"13\" width=\"85\" class\"XCB\">" + T(lt::kHtmlFileSize) + "</td>" +
            "<td height=\"13\" width=\"85\" class\"XCB\">" + T(lt::kOwner) + "</td>" + "</tr>");
  const int bw = ctx.Widths.BarWidth;
  for (size_t n = 0; n < Top101Largest->size(); ++n) {
    const TFileObject& f = *(*Top101Largest)[n];
    // Rows start with colour 11, the other way round from the statistics tables.
    page.Line("<tr class=\"C4G\" bgcolor=\"#" + (n % 2 == 0 ? c[11] : c[10]) + "\">");
    page.Line(std::string("<td height=\"13\" width=\"440\"") + kWrapAnywhere + ">" +
              Masked(scan.FullPath(f)) + "</td>");
    // The bar is the file's fraction of the total size times the bar width, not a share scaled to
    // the largest entry: with a width of 150, a file holding 30% of the total gets 45 pixels. A
    // total of 0 or less gives a fixed 140.
    const int64_t width =
        scan.TotalSize > 0
            ? static_cast<int64_t>(std::rint(static_cast<long double>(f.FileSize) / scan.TotalSize * bw))
            : 140;
    BarCellLines(page, "<td height=\"13\" width=\"160\">", width, c[5]);
    page.Line("<td height=\"13\" width=\"85\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
              SizeCell(ctx, f.FileSize) + "</div></td>");
    page.Line("<td height=\"13\" width=\"85\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
              OwnerName(f) + "</div></td>");
    page.Line("</tr>");
  }
  page.Line("</table>");
  page.Spacer();
}

void WriteSmallestFilesSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const TScanDetails& scan = *ScanResult;
  page.Line(TableOpen(ctx) + "<tr class=\"C7G\" bgcolor=\"#" + c[6] +
            "\"><td colspan=\"2\" height=\"13\"><a name=\"op14\" /><b>" + T(lt::kHtmlTopFiles) +
            "</b></td></tr>" + "<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" +
            "<td height=\"13\" width=\"685\"><b>" + T(lt::kHtmlSmallestFiles) + "</b></td>" +
            "<td height=\"13\" width=\"85\"><b>" + T(lt::kSize) + "</b></td>" + "</tr>");
  for (size_t n = 0; n < Top101Smallest->size(); ++n) {
    const TFileObject& f = *(*Top101Smallest)[n];
    // Same layout as the largest files but without the bar and owner columns; rows again start
    // with colour 11.
    page.Line("<tr class=\"C4G\" bgcolor=\"#" + (n % 2 == 0 ? c[11] : c[10]) + "\">");
    page.Line(std::string("<td height=\"13\" width=\"685\"") + kWrapAnywhere + ">" +
              Masked(scan.FullPath(f)) + "</td>");
    page.Line("<td height=\"13\" width=\"85\"><div align=\"" + ctx.Options.HTMLAlign + "\">" +
              SizeCell(ctx, f.FileSize) + "</div></td>");
    page.Line("</tr>");
  }
  page.Line("</table>");
  page.Spacer();
}

void WriteOwnersSection(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const auto& users = ScanResult->Users;
  page.Line(TableOpen(ctx));
  page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] +
            "\"><td colspan=\"7\" height=\"13\"><a name=\"op10\" /><b>" + T(lt::kHtmlOwners) +
            "</b></td></tr>");
  page.Line("<tr class=\"C7G\" bgcolor=\"#" + c[6] + "\">" + "<td width=\"100\" height=\"13\"><b>" +
            T(lt::kOwner) + "</b></td>" + HeadingCellsB() + "</tr>");
  if (ScanHasData()) {
    std::vector<int64_t> counts, bytes;
    std::vector<const TUserData*> order;
    for (const auto& u : users) {
      counts.push_back(u.Data[0]);
      bytes.push_back(u.Data[1]);
      order.push_back(&u);
    }
    // The scales are taken before sorting; they depend only on the values, not on their order.
    const Scales s = ScalesOf(counts, bytes, ctx.Widths.BarWidth);
    // A sorted copy: file entries refer to owners by their place in the list.
    std::stable_sort(order.begin(), order.end(), [](const TUserData* a, const TUserData* b) {
      return OwnerBytesOrder(*a, *b) < 0;
    });
    RowColours rows{ctx};
    for (const TUserData* u : order)
      RowFormB(page, ctx, {Masked(u->Name), u->Data[0], u->Data[1]}, s, rows.Next(), c[5]);
  }
  page.Line("</table>");
  page.Spacer();
}
