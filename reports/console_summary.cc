/*
 * Writes a plain-text summary of the global ScanResult through TUtility::WriteLnOut: the scanned
 * path (passed through TQvFormatting::Privacy), the current date and time, file and folder counts,
 * any folders-not-read and left-out lines, the total size, then the average file size and files
 * per folder.
 */
#include "reports/console_summary.h"

#include <string>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "reports/formatting.h"
#include "scan/conversions.h"
#include "scan/left_out.h"
#include "scan/scan_details.h"
#include "util/text.h"

void WriteConsoleSummary() {
  const TScanDetails& s = *ScanResult;
  const std::string& scan_of = LanguageText(lt::kSummaryScanOf);
  TUtility::WriteLnOut("");
  TUtility::WriteLnOut("");
  TUtility::WriteLnOut(scan_of + " \"" + TQvFormatting::Privacy(s.ScanPath) + "\"");
  // The indent is the label's UTF-16 length plus one space, so the date lines up under the opening
  // quote of the path above.
  TUtility::WriteLnOut(std::string(Utf16Length(scan_of) + 1, ' ') + TUtility::GetDate(0) + ", " +
                       TUtility::GetTime(0));
  TUtility::WriteLnOut("");
  TUtility::WriteLnOut(LanguageText(lt::kSummaryFiles) + " " + std::to_string(s.FileCount));
  TUtility::WriteLnOut(LanguageText(lt::kSummaryFolders) + " " + std::to_string(s.FolderCount));
  // Only when the figures are short: the usual summary stays as it was.
  const std::string not_read = FoldersNotReadFigure(s);
  if (!not_read.empty()) TUtility::WriteLnOut(std::string(kFoldersNotReadLabel) + ": " + PrintableText(not_read));
  for (const std::string& line : LeftOutLines(s)) TUtility::WriteLnOut(PrintableText(line));
  TUtility::WriteLnOut(LanguageText(lt::kSummaryTotalSize) + " " +
                       TConvert::ConvertToUsefulUnit(s.TotalSize));
  TUtility::WriteLnOut("");
  // Skipped with no files, so the division never sees zero; the same holds for folders below.
  if (s.FileCount != 0)
    TUtility::WriteLnOut(LanguageText(lt::kSummaryAverageSize) + " " +
                         TConvert::ConvertToUsefulUnit(TConvert::RoundedQuotient(s.TotalSize, s.FileCount)));
  if (s.FolderCount != 0)
    TUtility::WriteLnOut(LanguageText(lt::kSummaryFilesPerFolder) + " " +
                         TConvert::FixedPoint(static_cast<double>(s.FileCount) / s.FolderCount));
  TUtility::WriteLnOut("");
}
