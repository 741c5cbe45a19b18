#include "reports/csv_report.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <vector>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/utility.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "scan/scan_details.h"
#include "util/errors.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

class TCsvWriter {
 public:
  TCsvWriter(TReportFile& file, const TCSVReportOptions& options)
      : FFile(file), FOut(file.Buffer()), FOptions(options),
        FSep(options.CSVSeparator == 1 ? '\t' : ',') {}

  void CategorySummary() {
    const TScanDetails& scan = *ScanResult;
    if (FOptions.CSVTitles) {
      // One label per column: category, files, files %, size, bytes, size %.
      Field(LanguageText(lt::kCategory));
      Field(LanguageText(lt::kFiles));
      Field(LanguageText(lt::kFiles) + LanguageText(lt::kPercent));
      Field(LanguageText(lt::kSize));
      Field(LanguageText(lt::kSizeBytes));
      LastField(LanguageText(lt::kSize) + LanguageText(lt::kPercent));
    }
    for (int c = 1; c < kCategoryCount; ++c) {
      const TStatPair& stat = scan.ExtensionSpread[c];
      Field(CategoryNames[c]);
      NumberField(stat.Count);
      QuotedNumber(TConvert::WholePercent(stat.Count, scan.FileCount));
      QuotedField(TConvert::GetSizeString(FOptions.CSVUnits, stat.Bytes));
      QuotedNumber(stat.Bytes);
      Separator();
      FOut += '"';
      AppendNumber(FOut, scan.TotalSize == 0 ? 100 : TConvert::WholePercent(stat.Bytes, scan.TotalSize));
      FOut += '"';
      EndRow();
    }
  }

  void FileList() {
    const TScanDetails& scan = *ScanResult;
    if (FOptions.CSVTitles) {
      const std::string time = " (" + LanguageText(lt::kTime) + ")";
      for (int index : {lt::kCsvFileName, lt::kCsvFullPath, lt::kSize, lt::kSizeBytes,
                        lt::kSizeOnDisk, lt::kCreated, lt::kAccessed, lt::kModified})
        Field(LanguageText(index));
      for (int index : {lt::kCreated, lt::kAccessed, lt::kModified})
        Field(LanguageText(index) + time);
      Field(LanguageText(lt::kCategory));
      Field(LanguageText(lt::kCategory) + "ID");
      Field(LanguageText(lt::kOwner));
      for (int index : {lt::kAttrReadOnly, lt::kAttrHidden, lt::kAttrSystem, lt::kAttrArchive})
        Field(LanguageText(index));
      LastField(LanguageText(lt::kTemporaryFiles));
    }

    // Texts that repeat on every row are escaped once.
    const bool privacy = TQvFormatting::PrivacyActive();
    std::array<std::string, kCategoryCount> categories;
    for (int c = 0; c < kCategoryCount; ++c) categories[c] = Escaped(CategoryNames[c]);
    const std::string folder_word = Escaped(AsciiUpper(LanguageText(lt::kDataFolder)));
    std::vector<std::string> owners;
    owners.reserve(scan.Users.size());
    for (const TUserData& user : scan.Users) owners.push_back(Escaped(TQvFormatting::Privacy(user.Name)));
    const std::string unnamed;  // a category or owner index the tables lack
    // A folder path stands in many rows: whether it goes in as it is (valid
    // UTF-8 without quotes) is found once per folder.
    std::vector<uint8_t> plain_folder(scan.Folders.size());
    for (size_t k = 0; k < scan.Folders.size(); ++k)
      plain_folder[k] = IsValidUtf8(scan.Folders[k]) && scan.Folders[k].find('"') == std::string::npos;

    for (size_t i = 0; i < scan.Files.size(); ++i) {
      scan.PrefetchNameAfter(i);
      const TFileObject& entry = scan.Files[i];
      if (FOptions.Category != -1 && FOptions.Category != entry.FileCategory) continue;
      const bool folder = entry.IsFolder();
      const std::string& path = scan.Folders[entry.FilePathIndex];
      const std::string_view name = scan.NameOf(entry);

      Separator();
      FOut += '"';
      if (privacy) {
        AppendCsvQuotedText(FOut, TQvFormatting::Privacy(name));
        FOut += "\"" + std::string(1, FSep) + "\"";
        AppendCsvQuotedText(FOut, TQvFormatting::Privacy(path + std::string(name)));
      } else {
        // The name stands twice: escaped once.
        FName.clear();
        AppendCsvQuotedText(FName, name);
        FOut += FName;
        FOut += '"';
        FOut += FSep;
        FOut += '"';
        if (plain_folder[entry.FilePathIndex])
          FOut += path;
        else
          AppendCsvQuotedText(FOut, path);
        FOut += FName;
      }
      FOut += '"';
      if (folder) {
        Separator();
        FOut += folder_word;
        FOut += FSep;
        FOut += "-1";
        FOut += FSep;
        FOut += "-1";
      } else {
        QuotedField(TConvert::GetSizeString(FOptions.CSVUnits, entry.FileSize));
        TFields numbers(FSep);
        numbers.QuotedNumber(entry.FileSize);
        numbers.QuotedNumber(scan.SizeOnDisk(entry));
        numbers.AppendTo(FOut);
      }
      const TDateAndTime created = scan.DateAndTime(entry, TFileTime::Created);
      const TDateAndTime accessed = scan.DateAndTime(entry, TFileTime::Accessed);
      const TDateAndTime modified = scan.DateAndTime(entry, TFileTime::Modified);
      DateField(created.Date);
      DateField(accessed.Date);
      DateField(modified.Date);
      TFields times(FSep);
      for (uint16_t time : {created.Time, accessed.Time, modified.Time}) times.Number(time);
      times.Separator();
      times.AppendTo(FOut);
      if (folder) {
        FOut += folder_word;
        FOut += FSep;
        FOut += "99";
      } else {
        FOut += entry.FileCategory < kCategoryCount ? categories[entry.FileCategory] : unnamed;
        FOut += FSep;
        AppendNumber(FOut, entry.FileCategory);
      }
      FOut += FSep;
      const int32_t owner = scan.OwnerOf(entry);
      if (owner >= 0 && static_cast<size_t>(owner) < owners.size()) FOut += owners[owner];
      TFields flags(FSep);
      for (uint32_t bit : {kAttrReadOnly, kAttrHidden, kAttrSystem, kAttrArchive})
        flags.Flag((entry.Attributes & bit) != 0);
      flags.Flag(entry.Temp);
      flags.AppendTo(FOut);
      EndRow();
    }
  }

 private:
  // A row's short fields gathered in place and appended at once: a file
  // list has a million rows of a dozen numbers and flags each, and a string
  // append per character was most of its time.
  class TFields {
   public:
    explicit TFields(char separator) : FSeparator(separator) {}
    void Separator() { *FEnd++ = FSeparator; }
    void Number(int64_t value) {
      Separator();
      FEnd = std::to_chars(FEnd, FText + sizeof FText, value).ptr;
    }
    void QuotedNumber(int64_t value) {
      Separator();
      *FEnd++ = '"';
      FEnd = std::to_chars(FEnd, FText + sizeof FText, value).ptr;
      *FEnd++ = '"';
    }
    void Flag(bool set) {
      Separator();
      *FEnd++ = set ? '1' : '0';
    }
    void AppendTo(std::string& out) const { out.append(FText, static_cast<size_t>(FEnd - FText)); }

   private:
    char FText[96];  // room for two numbers of 20 digits, or a dozen short fields
    char* FEnd = FText;
    const char FSeparator;
  };

  std::string Escaped(const std::string& text) const {
    std::string out;
    AppendCsvField(out, text, FSep);
    return out;
  }
  // Writes the separator before every field but the first of a row.
  void Separator() {
    if (!FRowStart) FOut += FSep;
    FRowStart = false;
  }
  void EndRow() {
    FFile.EndLine();
    FRowStart = true;
  }
  void Field(const std::string& text) {
    Separator();
    AppendCsvField(FOut, text, FSep);
  }
  void LastField(const std::string& text) {
    Field(text);
    EndRow();
  }
  void NumberField(int64_t value) {
    Separator();
    AppendNumber(FOut, value);
  }
  void QuotedField(const std::string& text) {
    Separator();
    FOut += '"';
    AppendCsvQuotedText(FOut, text);
    FOut += '"';
  }
  void QuotedNumber(int64_t value) {
    Separator();
    FOut += '"';
    AppendNumber(FOut, value);
    FOut += '"';
  }
  // Dates repeat across rows and columns: their texts, each after the
  // separator, are kept in a small direct-mapped cache. Not the first field
  // of a row.
  void DateField(int32_t date) {
    size_t slot = (static_cast<uint32_t>(date) * 2654435761u) >> (32 - kDateCacheBits);
    if (FDateKey[slot] != date || FDateText[slot].empty()) {
      FDateKey[slot] = date;
      FDateText[slot] = FSep + Escaped(TConvert::IntDateToString(date));
    }
    FOut += FDateText[slot];
  }

  static constexpr int kDateCacheBits = 10;
  TReportFile& FFile;
  std::string& FOut;
  const TCSVReportOptions& FOptions;
  const char FSep;
  bool FRowStart = true;
  std::string FName;  // the escaped name of the row
  std::vector<int32_t> FDateKey = std::vector<int32_t>(1 << kDateCacheBits, 0);
  std::vector<std::string> FDateText = std::vector<std::string>(1 << kDateCacheBits);
};

}  // namespace

void WriteCSVReport(const std::string& file_name, const TCSVReportOptions& options) {
  TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (CSV): " +
                       TUtility::TrimFileNameForOutput(file_name));
  TUtility::WriteLnOut("");
  try {
    TReportFile file;
    if (!file.Create(file_name))
      throw EInOutError("cannot create \"" + file_name + "\": " + file.CreateError());
    file.PlainText(Settings && Settings->Report.Utf8);
    TCsvWriter writer(file, options);
    if (options.CSVData == 0)
      writer.CategorySummary();
    else if (options.CSVData == 1)
      writer.FileList();
    file.Close();
  } catch (const std::exception& e) {
    ReportWriteFailed(file_name, e);
  }
}
