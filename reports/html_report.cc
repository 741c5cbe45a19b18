/*
 * Builds the HTML report page and the menu that links its sections. WriteHTMLReport opens the
 * report file and builds one THtmlContext from the options. When the layout asks for charts, it
 * draws them before any markup. It then writes the head, the header and summary block, every
 * section the layout string selects in position order, and the footer. The layout string is read
 * by position from 1, where a '1' selects that position; the menu is built from the same string,
 * so its links follow the same choice.
 */
#include "reports/html_report.h"

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/html_charts.h"
#include "reports/html_sections.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/scan_details.h"
#include "util/escape.h"

namespace {

// Every language text goes through HtmlEscape before it reaches the page or a menu link.
std::string T(int index) { return HtmlEscape(LanguageText(index)); }

// Positions count from 1, so position 0 and any position past the end of the string are
// unselected; a layout of "11" selects only positions 1 and 2.
bool Selected(const std::string& layout, size_t position) {
  return position >= 1 && position <= layout.size() && layout[position - 1] == '1';
}

// The colours are read from ctx.Colour at indices 1 to 11: links use 1, and 2 on hover, the text
// classes use 4 and 7, and the body takes 3 as background and 8 as text.
void WriteHead(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  const std::string font = "font-family: Geneva, Arial, Helvetica, san-serif; font-size:10pt; ";
  // The page is written in the output character set (UTF-8 unless the
  // locale or the Windows code page says otherwise). The declaration comes
  // first, so it lies within the bytes a browser examines before it decodes,
  // however long the scanned path in the title is.
  page.Line("<html><head><meta charset=\"" + platform::OutputCharsetName() + "\"><title>quorvane analysis \"" +
            HtmlEscape(ScanResult->ScanPath) + "\"</title>");
  page.Line("<meta name=\"generator\" content=\"Tarvelo " TARVELO_VERSION ", (c) kestrovia " +
            TUtility::GetCurrentYear() + "\">");
  page.Line("<meta name=\"debug\" content=\"" + std::to_string(ctx.Options.LayoutSize) + "\">");
  page.Line("<style type=\"text/css\">");
  page.Line("<!--");
  page.Line("A:link {color:#" + c[1] + "; text-decoration: none;}");
  page.Line("A:visited {color:#" + c[1] + "; text-decoration: none;}");
  page.Line("A:hover {color:#" + c[2] + "; text-decoration: underline;}");
  page.Line("A:active {color:#" + c[1] + "; text-decoration: none;}");
  page.Line(".C4G {" + font + "color:#" + c[4] + ";}");
  page.Line(".C4CB {" + font + "text-aligh:center; font-weight: bold; color:#" + c[4] + ";}");
  page.Line(".C4C {" + font + "text-align:center; color:#" + c[4] + ";}");
  page.Line(".C4L {" + font + "text-align:left; color:#" + c[4] + ";}");
  page.Line(".C4R {" + font + "text-align:right; color:#" + c[4] + ";}");
  page.Line(".C7G {" + font + "color:#" + c[7] + ";}");
  page.Line(".C7CB {" + font + "text-align:center; font-weight: bold; color:#" + c[7] + ";}");
  page.Line(".C7C {" + font + "text-align:center; color:#" + c[7] + ";}");
  page.Line(".XCB {text-align:center; font-weight: bold;}");
  page.Line("-->");
  page.Line("</style></head>");
  page.Line("<body leftmargin=\"5\" bgcolor=\"#" + c[3] + "\" text=\"#" + c[8] +
            "\" topmargin=\"5\">");
}

void WriteFooter(THtmlPage& page, const THtmlContext& ctx) {
  const auto& c = ctx.Colour;
  page.Line("<table align=\"center\" width=\"" + std::to_string(ctx.Widths.TableWidth) +
            "\" border=\"0\" cellpadding=\"1\" cellspacing=\"1\">");
  page.Line("<tr bgcolor=\"#" + c[6] + "\">");
  page.Line("<td align=\"center\" class=\"C7G\">");
  page.Line("Tarvelo " TARVELO_VERSION " &middot; quorvane 8</td>");
  page.Line("</tr>");
  page.Line("<tr bgcolor=\"#" + c[6] + "\" class=\"C7G\">");
  page.Line("<td align=\"center\">Report written by Tarvelo, &copy; kestrovia " +
            TUtility::GetCurrentYear() + "</td>");
  page.Line("</tr>");
  page.Line("</table></body></html>");
}

// Position 0 is not a layout position: it is the header and summary block. Position 1 (the charts)
// and any position above 10 fall to the default case and write nothing, since the charts are drawn
// before the page is written.
void WriteHTMLSection(size_t position, const std::string& menu, THtmlPage& page,
                      const THtmlContext& ctx) {
  switch (position) {
    case 0:
      WriteHeaderBlock(page, ctx, menu);
      WriteSummaryBlock(page, ctx);
      break;
    case 2: WriteAttributesSection(page, ctx); break;
    case 3: WriteCategoriesSection(page, ctx); break;
    case 4: WriteRootFoldersSection(page, ctx); break;
    case 5: WriteSizeBandsSection(page, ctx); break;
    case 6: WriteExtensionsSection(page, ctx); break;
    case 7: WriteNullFilesSection(page, ctx); break;
    case 8: WriteFileDatesSection(page, ctx); break;
    case 9:
      WriteLargestFilesSection(page, ctx);
      WriteSmallestFilesSection(page, ctx);
      break;
    case 10: WriteOwnersSection(page, ctx); break;
    default: break;
  }
}

}  // namespace

std::string BuildHTMLMenu(const THTMLReportOptions& options) {
  // Indexed by layout position. The zeros are positions with no plain entry: 0 and 1 are not
  // sections, and 7 and 9 get links of their own below.
  static const int kMenuText[11] = {0,
                                    0,
                                    lt::kHtmlMenuAttributes,
                                    lt::kHtmlMenuCategories,
                                    lt::kHtmlMenuRootFolders,
                                    lt::kHtmlMenuSizeBands,
                                    lt::kHtmlMenuExtensions,
                                    0,
                                    lt::kHtmlMenuFileDates,
                                    0,
                                    lt::kHtmlMenuOwners};
  std::string menu;
  // Example: a layout of "0110000001" selects positions 2, 3 and 10, giving three links, each
  // followed by " || ", the last one too.
  for (size_t i = 2; i <= 10; ++i) {
    if (!Selected(options.Layout, i)) continue;
    if (i == 7)
      menu += "<a href=\"#op7\">" + T(lt::kHtmlMenuEmptyFiles) + "</a> / <a href=\"#op7a\">" +
              T(lt::kHtmlMenuTempFiles) + "</a> || ";
    else if (i == 9)
      menu += "<a href=\"#op9\">" + T(lt::kHtmlMenuLargest) + " (" + T(lt::kHtmlMenuSmallest) +
              ")</a> || ";
    else
      menu += "<a href=\"#op" + std::to_string(i) + "\">" + T(kMenuText[i]) + "</a> || ";
  }
  return menu;
}

void WriteHTMLReport(const std::string& file_name, const THTMLReportOptions& options) {
  // The stamp names the chart images. When charts are drawn, MakeHTMLCharts returns the stamp that
  // then replaces it in the context, so the image links use the stamp the charts were made with.
  const std::string stamp = TUtility::GetDate(2) + TUtility::GetTime(1);
  WriteReportFile(file_name, "HTML", [&](TReportFile& file) {
    file.SetFormat(TReportFormat::Html);
    THtmlContext ctx = MakeHtmlContext(options, stamp);
    if (ctx.Charts) ctx.Stamp = MakeHTMLCharts(file, stamp, ctx.Options);
    // Built from the context's copy of the options, the same copy the section loop below reads.
    const std::string menu = BuildHTMLMenu(ctx.Options);
    THtmlPage page(&file);
    WriteHead(page, ctx);
    WriteHTMLSection(0, menu, page, ctx);
    // Sections follow in position order; position 0 always comes first.
    for (size_t i = 1; i <= ctx.Options.Layout.size(); ++i)
      if (Selected(ctx.Options.Layout, i)) WriteHTMLSection(i, menu, page, ctx);
    WriteFooter(page, ctx);
  });
}
