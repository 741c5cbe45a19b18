/*
 * The text report is written section by section. WriteTextReport opens the file as plain text,
 * reads the Layout switches and calls TTextWriter::Section for each position set to '1'. The
 * writer reads the global scan result and tables and sends every line through TReportFile. It ends
 * with the folders-not-read line (after the banner, or at the end without it) and the footer. A
 * failure while writing is reported and the run goes on.
 */
#include "reports/text_report.h"

#include <exception>
#include <vector>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/analysis.h"
#include "scan/conversions.h"
#include "scan/creation_date.h"
#include "scan/display_tables.h"
#include "scan/file_extensions.h"
#include "scan/left_out.h"
#include "scan/scan_details.h"
#include "util/log.h"
#include "util/text.h"

namespace {

constexpr const char* kDashLine = "------------------------------------------------------------------";
constexpr const char* kBannerLine = "-- Tarvelo -------------------------------------------------------";
constexpr const char* kFooterStart = "================ Tarvelo Text Report = ";
constexpr const char* kAuthorship = "The Tarvelo developers";
// One label per size band, in the order of FScan.Magnitude.
constexpr const char* kSizeBandLabels[kMagnitudeBands] = {
    "<=1K",           "1K < x <=1MB",      "1MB < x <=10MB",    "10MB < x <=50MB",
    "50MB < x <=100MB", "100MB < x <=150MB", "150MB < x <=200MB", "200MB < x <=250MB",
    "250MB < x <=500MB", "500MB < x <=1GB",  "1GB < x <=2GB",     "2GB < x <=5GB",
    ">5GB"};

class TTextWriter {
 public:
  // FRule is looked up once, since every heading and table reuses it.
  TTextWriter(TReportFile& file, const TTextReportOptions& options)
      : FFile(file), FOptions(options), FScan(*ScanResult), FRule(LanguageText(lt::kTextRuleLine)) {}

  // Positions with no case, 8 among them, write nothing even when set.
  void Section(int position) {
    switch (position) {
      case 1: Banner(); break;
      case 2: Attributes(); break;
      case 3: Categories(); break;
      case 4: RootFolders(); break;
      case 5: SizeBands(); break;
      case 6: CategoryDetails(); break;
      case 7: EmptyFiles(); break;
      case 9: LargestAndSmallest(); break;
      case 10: Owners(); break;
      default: break;
    }
  }

  // "Folders not read: ..." and an empty line, when the scan missed some.
  void FoldersNotRead() {
    const std::string figure = FoldersNotReadFigure(FScan);
    if (figure.empty()) return;
    Line(std::string(kFoldersNotReadLabel) + ": " + figure);
    Line("");
  }

  void Footer() {
    Line("");
    Line(FRule);
    Line(std::string(kFooterStart) + kAuthorship + " " + TUtility::GetCurrentYear() + " ==");
  }

 private:
  // Names and installation texts alike, escaped as every report writes names.
  void Line(const std::string& text) { FFile.Line(EscapeName(text, true)); }

  void Head(int title) {
    Line(FRule);
    Line(LanguageText(title));
    Line(FRule);
  }
  void HeadWithColumns(int title, int columns) {
    Head(title);
    Line(LanguageText(columns));
    Line(FRule);
  }
  void RuleEnding() {
    Line(FRule);
    Line("");
  }

  void Row(const std::string& label, int64_t count, int64_t bytes) {
    // Columns of 25, 9, 7, 11 and 7 characters. Only the label is escaped, and the row goes to
    // FFile.Line directly so it is not escaped twice.
    std::string row = TQvFormatting::AddTrailing(" " + EscapeName(label, true), 25, ' ');
    row += TQvFormatting::AddLeading(std::to_string(count), 9, ' ');
    // Every caller checks FileCount first, so the count share never divides by zero; a zero total
    // size shows 100%.
    row += TQvFormatting::AddLeading(
        TConvert::RealToPercent(static_cast<double>(count) / static_cast<double>(FScan.FileCount)), 7,
        ' ');
    row += TQvFormatting::AddLeading(TConvert::ConvertToUsefulUnit(bytes), 11, ' ');
    row += TQvFormatting::AddLeading(
        FScan.TotalSize == 0
            ? std::string("100%")
            : TConvert::RealToPercent(static_cast<double>(bytes) / static_cast<double>(FScan.TotalSize)),
        7, ' ');
    FFile.Line(row);
  }

  void Banner() {
    Line(FRule);
    Line(kDashLine);
    Line(kBannerLine);
    Line(kDashLine);
    Line(FRule);
    Line(HardLinkRuleText(FScan.HardLinks));
    for (const std::string& line : LeftOutLines(FScan)) Line(line);
    Line("");
  }

  void Attributes() {
    HeadWithColumns(lt::kTextTitleAttributes, lt::kTextHeaderAttributes);
    // Slots count from 1, their labels from 0.
    if (FScan.FileCount != 0)
      for (int slot = 1; slot <= kAttributeSlots; ++slot)
        Row(AttributeLabels[slot - 1], FScan.FileAttributes[slot].Count, FScan.FileAttributes[slot].Bytes);
    RuleEnding();
  }

  void Categories() {
    HeadWithColumns(lt::kTextTitleCategories, lt::kTextHeaderCategories);
    if (FScan.FileCount != 0) {
      // Category 0 holds temporary files, which are listed last, after a blank line.
      for (int c = 1; c < kCategoryCount; ++c)
        Row(CategoryNames[c], FScan.ExtensionSpread[c].Count, FScan.ExtensionSpread[c].Bytes);
      Line("");
      Row(LanguageText(lt::kTemporaryFiles), FScan.ExtensionSpread[0].Count, FScan.ExtensionSpread[0].Bytes);
    }
    RuleEnding();
  }

  void RootFolders() {
    HeadWithColumns(lt::kTextTitleFolders, lt::kTextHeaderFolders);
    if (FScan.FileCount != 0)
      for (const TRootFoldersData& folder : FScan.RootFolders)
        Row(TQvFormatting::Privacy(folder.Name), folder.Data[0], folder.Data[1]);
    RuleEnding();
  }

  void SizeBands() {
    HeadWithColumns(lt::kTextTitleSizeBands, lt::kTextHeaderCategories);
    if (FScan.FileCount != 0)
      for (int band = 0; band < kMagnitudeBands; ++band)
        Row(kSizeBandLabels[band], FScan.Magnitude[band].Count, FScan.Magnitude[band].Bytes);
    // Unlike the other tables, this one ends with a note instead of a closing rule.
    Line(LanguageText(lt::kTextSizeBandsNote));
    Line("");
  }

  void CategoryDetails() {
    Head(lt::kTextTitleCategoryDetails);
    // An empty scan gets only the heading.
    if (FScan.FileCount == 0) return;
    for (int c = 1; c < kCategoryCount; ++c) {
      // Character c-1 of CategoryList switches category c: "01" details only category 2, and a
      // list shorter than c leaves it out.
      if (static_cast<size_t>(c) > FOptions.CategoryList.size() || FOptions.CategoryList[c - 1] != '1')
        continue;
      Line(LanguageText(lt::kTextHeaderCategories));
      Row(CategoryNames[c], FScan.ExtensionSpread[c].Count, FScan.ExtensionSpread[c].Bytes);
      Line(kDashLine);
      for (const TFileExtension& ext : ExtensionTable->CategoryExtensions) {
        // "Other" collects the extensions found in no list: all of them are shown.
        bool match = ext.Category == c && (c == kCategoryOther || ext.Quantity > 0);
        if (match) Row(ext.Name, ext.Quantity, ext.Size);
      }
      Line("");
    }
  }

  void EmptyFiles() {
    Head(lt::kTextTitleEmptyFiles);
    // Written whether or not the scan found files, with a none-found line when the list is empty.
    if (NullFiles->empty())
      Line(LanguageText(lt::kNoneFound));
    else
      for (const std::string& path : *NullFiles) Line(TQvFormatting::Privacy(path));
    Line("");
  }

  void TopList(int title, const std::vector<const TFileObject*>& list) {
    Head(title);
    // Where the file system keeps no creation time (most of them outside
    // Windows) the walk takes the modification time for it, and a creation
    // time it gives as 0 is shown as the modification time too: the heading
    // says so.
    bool any_modified = false;
    // Dates are worked out before the heading, since the heading's mark depends on whether any of
    // them is a modification time.
    std::vector<int32_t> dates;
    for (const TFileObject* entry : list) {
      bool modified = false;
      dates.push_back(ShownCreationDate(FScan, *entry, modified).Date);
      any_modified = any_modified || modified;
    }
    // Without a backslash delimiter the mark is always shown; with one, only when some date is a
    // modification time.
    const bool marked = platform::kPathDelim != '\\' || any_modified;
    Line(TQvFormatting::AddTrailing(marked ? "Created*" : "Created", 10, ' ') + ' ' +
         TQvFormatting::AddTrailing("Size", 14, ' ') + ' ' + "File");
    for (size_t i = 0; i < list.size(); ++i) {
      const TFileObject* entry = list[i];
      std::string line = TQvFormatting::AddLeading(TConvert::IntDateToString(dates[i]), 9, ' ');
      line += ' ';
      line += TQvFormatting::AddTrailing(TConvert::ConvertToUsefulUnit(entry->FileSize), 14, ' ');
      line += ' ';
      line += TQvFormatting::Privacy(FScan.FullPath(*entry));
      Line(line);
    }
    if (marked) Line("* created, or last modified where the file system keeps no creation time");
    Line("");
  }

  void LargestAndSmallest() {
    TopList(lt::kTextTitleLargest, *Top101Largest);
    TopList(lt::kTextTitleSmallest, *Top101Smallest);
  }

  void Owners() {
    HeadWithColumns(lt::kTextTitleOwners, lt::kTextHeaderOwners);
    if (FScan.FileCount != 0)
      for (const TUserData& user : FScan.Users)
        Row(TQvFormatting::Privacy(user.Name), user.Data[0], user.Data[1]);
    RuleEnding();
  }

  TReportFile& FFile;
  const TTextReportOptions& FOptions;
  const TScanDetails& FScan;
  const std::string FRule;
};

}  // namespace

void WriteTextReport(const std::string& file_name, const TTextReportOptions& options) {
  TReportFile file;
  if (!file.Create(file_name)) {
    ReportCreateFailed(file_name, file.CreateError());
    return;
  }
  file.SetFormat(TReportFormat::Text);
  try {
    // The console line is written inside the try, so a failure there is reported as a write
    // failure too.
    TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (Text): " +
                         TUtility::TrimFileNameForOutput(file_name));
    TUtility::WriteLnOut("");
    TTextWriter writer(file, options);
    // Decides where the folders-not-read line goes: right after the banner when section 1 is on,
    // otherwise just before the footer.
    const bool banner = !options.Layout.empty() && options.Layout[0] == '1';
    // Only the first ten positions count: "0110" writes sections 2 and 3, then the
    // folders-not-read line and the footer.
    for (size_t i = 1; i <= options.Layout.size() && i <= 10; ++i)
      if (options.Layout[i - 1] == '1') {
        writer.Section(static_cast<int>(i));
        if (i == 1) writer.FoldersNotRead();
      }
    // Without the banner, the line closes the report instead.
    if (!banner) writer.FoldersNotRead();
    writer.Footer();
    // Close writes the last chunk and puts the file in place; a failure here is caught below like
    // any other.
    file.Close();
  } catch (const std::exception& e) {
    ReportWriteFailed(file_name, e);
  }
}
