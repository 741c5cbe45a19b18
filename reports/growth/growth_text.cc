// The text form of the growth report: fixed-width tables.
#include "config/language_handler.h"
#include "config/language_texts.h"
#include "reports/formatting.h"
#include "reports/growth/growth_format.h"
#include "scan/conversions.h"
#include "util/text.h"

namespace {

std::string T(int index) { return LanguageText(index); }
// Names of the scanned tree stay on their line: controls become "?".
std::string Name(const std::string& name) { return EscapeName(GroupLabel(name), true); }
// Pads with trailing blanks to `width`, so the next column starts at the same place on every line.
std::string Left(const std::string& text, int width) {
  return TQvFormatting::AddTrailing(text, width, ' ');
}
// Right-aligned in `width` + 1 characters; a longer text keeps one blank
// before it, so columns never run together.
std::string Right(const std::string& text, int width) {
  const std::string aligned = TQvFormatting::AddLeading(text, width, ' ');
  return aligned.size() > 0 && aligned[0] == ' ' ? aligned : " " + aligned;
}
std::string Size(int64_t bytes) { return TConvert::ConvertToUsefulUnit(bytes); }

// The underline length counts UTF-16 units rather than bytes, so a title with accented letters is
// not given extra dashes.
void Heading(TReportFile& f, const std::string& title) {
  f.Line(title);
  f.Line(std::string(Utf16Length(title), '-'));
}

// The column widths (22 for the date, 11 for files, 13 for each size) must match those of the rows
// below.
void WriteSeries(TReportFile& f, const TGrowthData& d) {
  Heading(f, T(lt::kGrowthSeries));
  f.Line(Left(T(lt::kGrowthDate), 22) + Right(T(lt::kGrowthFiles), 11) +
         Right(T(lt::kGrowthBytes), 13) + Right(T(lt::kGrowthSizeOnDisk), 13) +
         Right(T(lt::kGrowthChange), 13));
  // Newest first, as on the page.
  for (size_t k = 0; k < ShownScans(d); ++k) {
    // k = 0 takes the last element, the newest scan. ShownScans keeps k below Series.size().
    const TScanPoint& p = d.Series[d.Series.size() - 1 - k];
    // A negative size on disk prints as "-". A scan without the extra figures is marked files
    // only.
    f.Line(Left(GrowthDateText(p.Date), 22) + Right(std::to_string(p.Files), 11) +
           Right(Size(ShownBytes(p)), 13) + Right(ShownSizeOnDisk(p) < 0 ? "-" : Size(ShownSizeOnDisk(p)), 13) +
           Right(SignedSize(p.ChangeBytes), 13) + (HasDuFigures(p) ? "" : "  " + T(lt::kGrowthFilesOnly)));
  }
  if (!LatestScansText(d).empty()) f.Line(LatestScansText(d));
  f.Line("");
}

void WriteForecast(TReportFile& f, const TGrowthData& d) {
  // The labels are padded to 32 characters, as in the rates section, so the values of both blocks
  // line up.
  f.Line(Left(T(lt::kGrowthExpectedFull), 32) + FullDateText(d));
  f.Line(Left(T(lt::kGrowthDrive), 32) + PrintableText(DriveText(d)));
  f.Line(Left(T(lt::kGrowthRate), 32) + ForecastRateText(d.Forecast.Rate));
  f.Line(Left(T(lt::kGrowthForecastFrom), 32) + ForecastBasisText(d.Forecast.Rate));
  f.Line("");
}

void WriteRates(TReportFile& f, const TGrowthData& d) {
  Heading(f, T(lt::kGrowthRate));
  f.Line(Left(T(lt::kGrowthLast7Days), 32) + RateText(d.Week));
  f.Line(Left(T(lt::kGrowthLast30Days), 32) + RateText(d.Month));
  f.Line(Left(T(lt::kGrowthAllScans), 32) + RateText(d.All));
  // A negative FreeBytes stands for unknown free space.
  f.Line(Left(T(lt::kGrowthFreeSpace), 32) +
         (d.FreeBytes < 0 ? T(lt::kGrowthUnknown) : Size(d.FreeBytes)));
  f.Line(Left(T(lt::kGrowthDaysUntilFull), 32) + ForecastText(d.Forecast.Full));
  f.Line("");
}

// An empty table prints its heading, "none" and a blank line, then returns, so no column header is
// printed. Rows points into the report data, which must still be alive.
void WriteGroups(TReportFile& f, const TGrowthTable& table) {
  Heading(f, GrowthTableTitle(table));
  if (table.Rows->empty()) {
    f.Line(T(lt::kGrowthNone));
    f.Line("");
    return;
  }
  // The files and bytes words, each with a trailing blank, prefix the before and after headers, as
  // in "Files before".
  const std::string files = T(lt::kGrowthFiles) + " ", bytes = T(lt::kGrowthBytes) + " ";
  f.Line(Left(T(lt::kGrowthName), 30) + Right(files + T(lt::kGrowthBefore), 13) +
         Right(files + T(lt::kGrowthAfter), 13) + Right(T(lt::kGrowthFilesChange), 13) +
         Right("%", 10) + Right(bytes + T(lt::kGrowthBefore), 13) +
         Right(bytes + T(lt::kGrowthAfter), 13) + Right(T(lt::kGrowthBytesChange), 13) +
         Right("%", 10));
  // When ChangePercent gives no value, the percent cell reads "new" through PercentText.
  for (const TGroupChange& g : *table.Rows)
    f.Line(Left(Name(g.Name), 30) + Right(std::to_string(g.Before.Count), 13) +
           Right(std::to_string(g.After.Count), 13) +
           Right(SignedCount(g.After.Count - g.Before.Count), 13) +
           Right(PercentText(ChangePercent(g.Before.Count, g.After.Count)), 10) +
           Right(Size(g.Before.Bytes), 13) + Right(Size(g.After.Bytes), 13) +
           Right(SignedSize(g.After.Bytes - g.Before.Bytes), 13) +
           Right(PercentText(ChangePercent(g.Before.Bytes, g.After.Bytes)), 10));
  // The "more rows" line appears only when Total exceeds the rows listed.
  if (!MoreRowsText(table.Rows->size(), table.Total).empty())
    f.Line(MoreRowsText(table.Rows->size(), table.Total));
  f.Line("");
}

void WriteNames(TReportFile& f, int title, const std::vector<std::string>& names) {
  Heading(f, T(title));
  if (names.empty()) f.Line(T(lt::kGrowthNone));
  for (const std::string& n : names) f.Line(Name(n));
  f.Line("");
}

// A name given to a file that was there, or taken from one still there,
// says so where a new or gone file says "new" or "gone".
std::string BeforeText(const TFileMatcher::TGrown& g) {
  if (g.Name == TFileMatcher::TNameChange::Added) return T(lt::kGrowthNameAdded);
  return g.Before < 0 ? T(lt::kGrowthNew) : Size(g.Before);
}
std::string AfterText(const TFileMatcher::TGrown& g) {
  // A name taken from a file that is still there says so in place of "gone"; otherwise a negative
  // size means the file is gone.
  if (g.Name == TFileMatcher::TNameChange::Removed) return T(lt::kGrowthNameRemoved);
  return g.After < 0 ? T(lt::kGrowthGone) : Size(g.After);
}

void WriteFiles(TReportFile& f, int title, const std::vector<TFileMatcher::TGrown>& files,
                size_t total, int column = lt::kGrowthFile) {
  Heading(f, T(title));
  // The column header is printed only when there are rows. `column` names the last column: a file
  // by default, a folder for the deep folder lists.
  if (files.empty()) f.Line(T(lt::kGrowthNone));
  else
    f.Line(Right(T(lt::kGrowthBefore), 13) + Right(T(lt::kGrowthAfter), 13) +
           Right(T(lt::kGrowthBytesChange), 13) + "  " + T(column));
  for (const auto& g : files)
    f.Line(Right(BeforeText(g), 13) + Right(AfterText(g), 13) + Right(SignedSize(FileChange(g)), 13) + "  " +
           Name(g.Path));
  if (!MoreRowsText(files.size(), total).empty()) f.Line(MoreRowsText(files.size(), total));
  f.Line("");
}

}  // namespace

// The order is header, notices, forecast, rates, then the scan series. Without a previous scan the
// report ends there with NoPreviousText. Otherwise come the change tables, new and gone folders,
// the deep folder lists when present, and the largest grown and shrunk files.
void WriteGrowthText(TReportFile& f, const TGrowthData& d) {
  Heading(f, T(lt::kGrowthTitle));
  f.Line(Left(T(lt::kGrowthFolder), 20) + Name(d.ScanPath));
  f.Line(Left(T(lt::kGrowthScan), 20) + GrowthDateText(d.ScanDate));
  f.Line(Left(T(lt::kGrowthHistoryFrom), 20) + PrintableText(d.Source));
  f.Line("");
  for (const std::string& notice : NoticeTexts(d)) f.Line(PrintableText(notice));
  // The blank line after the notices appears only when there was at least one notice.
  if (!NoticeTexts(d).empty()) f.Line("");
  WriteForecast(f, d);
  WriteRates(f, d);
  WriteSeries(f, d);
  if (!d.HasPrevious) {
    f.Line(NoPreviousText(d));
    f.Line("");
    return;
  }
  Heading(f, T(lt::kGrowthSincePrevious) + " (" + GrowthDateText(d.PreviousDate) + ")");
  f.Line("");
  for (const TGrowthTable& table : GrowthTables(d)) WriteGroups(f, table);
  WriteNames(f, lt::kGrowthNewFolders, d.NewFolders);
  WriteNames(f, lt::kGrowthGoneFolders, d.GoneFolders);
  if (d.HasDeep) {
    WriteFiles(f, lt::kGrowthDeepGrew, d.Deep.Grew, d.Deep.GrewTotal, lt::kGrowthFolder);
    WriteFiles(f, lt::kGrowthDeepShrank, d.Deep.Shrank, d.Deep.ShrankTotal, lt::kGrowthFolder);
  }
  WriteFiles(f, lt::kGrowthLargestFiles, d.Files, d.FilesTotal);
  WriteFiles(f, lt::kGrowthFilesShrank, d.ShrunkFiles, d.ShrunkFilesTotal);
}
