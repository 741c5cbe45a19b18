#include "reports/csv_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/utility.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/report_names.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "scan/folder_texts.h"
#include "scan/scan_details.h"
#include "util/errors.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

// The last column of the file list: 0 for a further name of a file with
// several names whose bytes the totals hold once (under the first name),
// so that the rows add up to the totals.
constexpr const char* kCountedColumn = "Counted in totals";

// A text that stands in many rows, padded to whole blocks so that copying it
// into a row takes a few fixed moves instead of a call.
class TPiece {
 public:
  static constexpr size_t kBlock = 32;
  TPiece() = default;
  explicit TPiece(std::string_view text) : FText(text), FSize(text.size()) {
    FText.resize((FSize + kBlock - 1) / kBlock * kBlock);
  }
  // The room a copy takes where it goes.
  size_t Room() const { return FText.size(); }
  char* CopyTo(char* out) const {
    for (size_t k = 0; k < FText.size(); k += kBlock) std::memcpy(out + k, FText.data() + k, kBlock);
    return out + FSize;
  }

 private:
  std::string FText;
  size_t FSize = 0;
};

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
      Field(LanguageText(lt::kTemporaryFiles));
      LastField(kCountedColumn);
    }

    // Texts that repeat on every row are escaped once, each with the
    // separator before it, and the row is built in one piece.
    const bool privacy = TQvFormatting::PrivacyActive();
    const std::string sep(1, FSep);
    const std::string folder_word = Escaped(AsciiUpper(LanguageText(lt::kDataFolder)));
    const TPiece folder_sizes(sep + folder_word + sep + "-1" + sep + "-1");
    const TPiece folder_kind(folder_word + sep + "99");
    std::array<TPiece, kCategoryCount> kinds;  // category name and number
    for (int c = 0; c < kCategoryCount; ++c) kinds[c] = TPiece(Escaped(CategoryNames[c]) + sep + std::to_string(c));
    TPiece odd_kind;  // a category the tables lack: its number alone
    std::vector<TPiece> owners;
    owners.reserve(scan.Users.size());
    for (const TUserData& user : scan.Users) owners.emplace_back(sep + Escaped(TQvFormatting::Privacy(user.Name)));
    const TPiece no_owner(sep);
    // The six flags (read-only, hidden, system, archive, temporary, counted
    // in the totals) by their bits, with the end of the row.
    std::array<TPiece, 64> flags;
    for (size_t bits = 0; bits < flags.size(); ++bits) {
      std::string text;
      for (int k = 0; k < 6; ++k) text += sep + ((bits >> k) & 1 ? "1" : "0");
      flags[bits] = TPiece(text + "\r\n");
    }
    FillTimes();
    // The most a row takes besides its name and path.
    size_t kind_room = std::max(folder_kind.Room(), TPiece::kBlock);
    for (const TPiece& kind : kinds) kind_room = std::max(kind_room, kind.Room());
    size_t owner_room = no_owner.Room();
    for (const TPiece& owner : owners) owner_room = std::max(owner_room, owner.Room());
    FFixedRoom = 5 + std::max(folder_sizes.Room(), kSlotText + kNumberRoom + 3) + 3 * kSlotText +
                 3 * (kNumberRoom + 1) + 1 + kind_room + owner_room + flags[0].Room();

    // A folder path stands in many rows: it goes in as it is (valid UTF-8
    // without quotes) or escaped, worked out once per folder. Under privacy
    // the path is kept as it is, since the name is masked with it.
    TFolderTexts folder_texts(scan.Folders, [privacy](const std::string& path, std::string& out) {
      if (privacy || CsvQuotedAsIs(path))
        out = path;
      else
        AppendCsvQuotedText(out, path);
    });

    for (size_t i = 0; i < scan.Files.size(); ++i) {
      scan.PrefetchNameAfter(i);
      const TFileObject& entry = scan.Files[i];
      if (FOptions.Category != -1 && FOptions.Category != entry.FileCategory) continue;
      const bool folder = entry.IsFolder();
      const auto folder_index = static_cast<size_t>(entry.FilePathIndex);
      const std::string_view path = folder_texts.Of(folder_index);
      const std::string_view name = scan.NameOf(entry);

      // The name stands twice, escaped once; the full path is the folder's
      // text and the name's.
      std::string_view name_text = name;
      std::string_view path_text = path;
      std::string_view path_end = name_text;
      if (privacy) {
        FName.clear();
        AppendCsvQuotedText(FName, TQvFormatting::Privacy(name));
        FPath.clear();
        AppendCsvQuotedText(FPath, TQvFormatting::Privacy(std::string(path).append(name)));
        name_text = FName;
        path_text = FPath;
        path_end = {};
      } else {
        if (!CsvQuotedAsIs(name)) {
          FName.clear();
          AppendCsvQuotedText(FName, name);
          name_text = path_end = FName;
        }
        if (!path.empty() && path.back() == '\\' && !EscapesApart(path, name)) {
          // "C:\" and "xFF.txt": the whole path is escaped at once.
          FPath.clear();
          AppendCsvQuotedText(FPath, scan.Folders.Path(folder_index) + std::string(name));
          path_text = FPath;
          path_end = {};
        }
      }
      const TDateAndTime created = scan.DateAndTime(entry, TFileTime::Created);
      const TDateAndTime accessed = scan.DateAndTime(entry, TFileTime::Accessed);
      const TDateAndTime modified = scan.DateAndTime(entry, TFileTime::Modified);

      char* out = Room(FRow.data(), 2 * name_text.size() + path_text.size() + path_end.size() + FFixedRoom);
      *out++ = '"';
      out = Copy(out, name_text);
      *out++ = '"';
      *out++ = FSep;
      *out++ = '"';
      out = Copy(out, path_text);
      out = Copy(out, path_end);
      *out++ = '"';
      if (folder) {
        out = folder_sizes.CopyTo(out);
      } else {
        out = SizeFields(out, entry.FileSize);
        out = QuotedNumber(out, scan.SizeOnDisk(entry));
      }
      out = DateField(out, created.Date);
      out = DateField(out, accessed.Date);
      out = DateField(out, modified.Date);
      out = TimeField(out, created.Time);
      out = TimeField(out, accessed.Time);
      out = TimeField(out, modified.Time);
      *out++ = FSep;
      const size_t category = entry.FileCategory;
      if (folder) {
        out = folder_kind.CopyTo(out);
      } else if (category < kinds.size()) {
        out = kinds[category].CopyTo(out);
      } else {
        odd_kind = TPiece(sep + std::to_string(category));
        out = odd_kind.CopyTo(out);
      }
      const int32_t owner = scan.OwnerOf(entry);
      out = (owner >= 0 && static_cast<size_t>(owner) < owners.size() ? owners[owner] : no_owner).CopyTo(out);
      const uint32_t attributes = entry.Attributes;
      const size_t bits = ((attributes & kAttrReadOnly) != 0) | ((attributes & kAttrHidden) != 0) << 1 |
                          ((attributes & kAttrSystem) != 0) << 2 | ((attributes & kAttrArchive) != 0) << 3 |
                          size_t{entry.Temp} << 4 | size_t{TScanDetails::CountsInTotals(entry)} << 5;
      out = flags[bits].CopyTo(out);
      FOut.append(FRow.data(), static_cast<size_t>(out - FRow.data()));
      FFile.Checkpoint();
    }
  }

 private:
  static constexpr size_t kNumberRoom = 24;  // the digits of any 64-bit number and more
  static constexpr size_t kSlotText = 55;    // a cache slot's text: 64 bytes a slot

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
  // The row is built in FRow: `out` is where it goes on, with room for
  // `room` bytes after it.
  char* Room(char* out, size_t room) {
    const auto used = static_cast<size_t>(out - FRow.data());
    if (FRow.size() < used + room) FRow.resize(std::max(used + room, 2 * FRow.size()));
    return FRow.data() + used;
  }
  static char* Copy(char* out, std::string_view text) {
    if (text.empty()) return out;  // an empty view may hold no address at all
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }
  char* QuotedNumber(char* out, int64_t value) const {
    *out++ = FSep;
    *out++ = '"';
    out = std::to_chars(out, out + kNumberRoom, value).ptr;
    *out++ = '"';
    return out;
  }
  // Dates repeat across rows and columns, and sizes in a list ordered by
  // size: their texts, each after the separator, are kept in small
  // direct-mapped caches. A text too long for a slot is written uncached.
  struct TSlot {
    int64_t Key = 0;
    uint8_t Size = 0;  // 0: empty
    char Text[kSlotText];
  };
  static char* CopySlot(char* out, const TSlot& slot) {
    std::memcpy(out, slot.Text, kSlotText);
    return out + slot.Size;
  }
  // The text made in FSlotText, kept in `slot` when it fits.
  char* Keep(char* out, TSlot& slot, int64_t key) {
    if (FSlotText.size() > kSlotText) return Copy(Room(out, FSlotText.size() + FFixedRoom), FSlotText);
    slot.Key = key;
    slot.Size = static_cast<uint8_t>(FSlotText.size());
    std::memcpy(slot.Text, FSlotText.data(), FSlotText.size());
    return CopySlot(out, slot);
  }
  char* DateField(char* out, int32_t date) {
    TSlot& slot = FDates[(static_cast<uint32_t>(date) * 2654435761u) >> (32 - kDateCacheBits)];
    return slot.Key == date && slot.Size != 0 ? CopySlot(out, slot) : NewDate(out, slot, date);
  }
  // The size as text and in bytes.
  char* SizeFields(char* out, int64_t size) {
    TSlot& slot = FSizes[(static_cast<uint64_t>(size) * 0x9E3779B97F4A7C15ull) >> (64 - kSizeCacheBits)];
    return slot.Key == size && slot.Size != 0 ? CopySlot(out, slot) : NewSize(out, slot, size);
  }
  // Kept apart, so the common case stays a few instructions inline.
  [[gnu::noinline]] char* NewDate(char* out, TSlot& slot, int32_t date) {
    FSlotText.assign(1, FSep);
    AppendCsvField(FSlotText, TConvert::IntDateToString(date), FSep);
    return Keep(out, slot, date);
  }
  [[gnu::noinline]] char* NewSize(char* out, TSlot& slot, int64_t size) {
    const std::string text = TConvert::GetSizeString(FOptions.CSVUnits, size);
    // A size text is short and plain: put in the slot as it is.
    if (text.size() + kNumberRoom + 7 <= kSlotText && CsvQuotedAsIs(text)) {
      char* end = slot.Text;
      *end++ = FSep;
      *end++ = '"';
      std::memcpy(end, text.data(), text.size());
      end += text.size();
      *end++ = '"';
      end = QuotedNumber(end, size);
      slot.Key = size;
      slot.Size = static_cast<uint8_t>(end - slot.Text);
      return CopySlot(out, slot);
    }
    FSlotText.assign(1, FSep);
    FSlotText += '"';
    AppendCsvQuotedText(FSlotText, text);
    FSlotText += '"';
    char number[kNumberRoom + 3];
    FSlotText.append(number, QuotedNumber(number, size));
    return Keep(out, slot, size);
  }
  // A time of day (hhmm, no leading zeros) after the separator, from a
  // table of the day's 2400 texts.
  struct TTimeText {
    char Text[7];
    uint8_t Size;
  };
  void FillTimes() {
    FTimes.resize(2400);
    for (uint16_t time = 0; time < FTimes.size(); ++time) {
      TTimeText& text = FTimes[time];
      text.Text[0] = FSep;
      const char* end = std::to_chars(text.Text + 1, text.Text + sizeof text.Text, time).ptr;
      text.Size = static_cast<uint8_t>(end - text.Text);
    }
  }
  char* TimeField(char* out, uint16_t time) const {
    if (time < FTimes.size()) {
      std::memcpy(out, &FTimes[time], sizeof(TTimeText));
      return out + FTimes[time].Size;
    }
    *out++ = FSep;
    return std::to_chars(out, out + kNumberRoom, time).ptr;
  }

  static constexpr int kDateCacheBits = 10;
  static constexpr int kSizeCacheBits = 12;
  TReportFile& FFile;
  std::string& FOut;
  const TCSVReportOptions& FOptions;
  const char FSep;
  bool FRowStart = true;
  std::string FName;  // the escaped name of the row
  std::string FPath;  // the escaped path of the row, with privacy
  std::string FRow;
  std::string FSlotText;  // a cache slot's text as it is made
  std::vector<TTimeText> FTimes;
  size_t FFixedRoom = 0;  // the most a row takes besides its name and path
  std::vector<TSlot> FDates = std::vector<TSlot>(1 << kDateCacheBits);
  std::vector<TSlot> FSizes = std::vector<TSlot>(1 << kSizeCacheBits);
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
    file.SetFormat(TReportFormat::Csv);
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
