/*
 * Reports are built in FBuffer and written through an atomic file. Create opens the file.
 * KeepBytes, Markup, PlainText or SetFormat then choose how Flush encodes each chunk, and Close
 * flushes the rest and puts the file in place. WriteReportFile runs that sequence around a writer
 * callback and turns a failure into Discard plus the error lines.
 */
#include "reports/report_file.h"

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/settings.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/report_names.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

TReportFile::TReportFile() = default;
TReportFile::~TReportFile() = default;

TChartImages& TReportFile::ChartImages(const std::string& stamp, const std::vector<std::string>& stems) {
  // The earlier set goes first, its destructor removing its claims, so the new set can take the
  // same stamp again instead of a numbered one.
  FImages.reset();
  FImages = std::make_unique<TChartImages>(FName, stamp, stems);
  return *FImages;
}

bool TReportFile::Create(const std::string& file_name) {
  FName = file_name;
  FBuffer.clear();
  // Room for a full chunk plus one more line: Checkpoint flushes once kChunk bytes are buffered,
  // so the buffer seldom grows past this.
  FBuffer.reserve(kChunk + 4096);
  return FFile.Open(file_name, FCreateError);
}

void TReportFile::Flush() {
  if (FBuffer.empty()) return;
  // Valid UTF-8 for a UTF-8 locale, the common case, is written as it is.
  static const bool kUtf8Output = platform::ToOutputCharset("\xC3\xA9") == "\xC3\xA9";
  std::string converted;
  const std::string* out = &FBuffer;
  // A UTF-8 report only has invalid bytes repaired, and KeepBytes writes the buffer untouched.
  // Otherwise the text is converted unless the output set is UTF-8 and the text is already valid.
  if (FUtf8) {
    if (!IsValidUtf8(FBuffer)) {
      converted = ValidUtf8(FBuffer);
      out = &converted;
    }
  } else if (!FKeepBytes && (!kUtf8Output || !IsValidUtf8(FBuffer))) {
    size_t lost = 0;
    converted = platform::ToOutputCharset(ValidUtf8(FBuffer), FReferences, &lost);
    if (lost > 0 && FCountLosses) {
      // Rare: count the lines that lost a character, each a name.
      for (const std::string& line : SplitLines(FBuffer)) {
        // Each line is converted again on its own, and in_line > 0 adds one per line whatever its
        // losses: three lost characters on two lines add 2.
        size_t in_line = 0;
        platform::ToOutputCharset(ValidUtf8(line), false, &in_line);
        FLostLines += in_line > 0;
      }
    }
    out = &converted;
  }
  try {
    FFile.Write(out->data(), out->size());
  } catch (...) {
    // Cleared before rethrowing so that Close or a later Flush does not write the same bytes
    // again.
    FBuffer.clear();
    throw;
  }
  FBuffer.clear();
}

void TReportFile::PlainText(bool utf8) {
  if (utf8) {
    FUtf8 = true;
    // The mark goes in at the front of the buffer, which is the file's start only while no chunk
    // has been flushed yet.
    FBuffer.insert(0, "\xEF\xBB\xBF");
  } else {
    FCountLosses = true;
  }
}

void TReportFile::SetFormat(TReportFormat format) {
  if (format == TReportFormat::Html)
    Markup();
  else
    PlainText(Settings && Settings->Report.Utf8);
}

void TReportFile::Close() {
  Flush();
  // The warning and keeping the images come after Commit, so a commit that throws leaves the
  // images unkept, to be removed with the report.
  FFile.Commit();
  if (FLostLines > 0)
    ReportWarning(std::to_string(FLostLines) + " names in the report \"" + FName + "\" contain characters " +
                  platform::OutputCharsetDescription() + " cannot show");
  if (FImages) FImages->Keep();
  FImages.reset();
  WrittenReports().push_back(FName);
}

void TReportFile::Discard() {
  FBuffer.clear();
  FFile.Discard();
  FImages.reset();
}

std::vector<std::string>& WrittenReports() {
  static std::vector<std::string> names;
  return names;
}

void ReportCreateFailed(const std::string& file_name, const std::string& cause) {
  TUtility::WriteLnOut("");
  TUtility::WriteLnOut(LanguageText(lt::kCannotCreateFile) + " \"" + file_name + "\".");
  TUtility::WriteLnOut("");
  ReportError("cannot write \"" + file_name + "\": " + cause);
}

void WriteReportFile(const std::string& file_name, const std::string& kind,
                     const std::function<void(TReportFile&)>& write) {
  TReportFile file;
  if (!file.Create(file_name)) {
    ReportCreateFailed(file_name, file.CreateError());
    return;
  }
  TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (" + kind +
                       "): " + TUtility::TrimFileNameForOutput(file_name));
  TUtility::WriteLnOut("");
  try {
    write(file);
    file.Close();
  } catch (const std::exception& e) {
    // A part of a report is worth nothing: the previous report stays.
    file.Discard();
    ReportWriteFailed(file_name, e);
  }
}

void ReportWriteFailed(const std::string& file_name, const std::exception& error) {
  TUtility::WriteLnOut("Error writing: " + file_name);
  TUtility::WriteLnOut(std::string(ErrorTypeName(error)) + " / " + error.what());
  ReportError(FileErrorText("cannot write", file_name, error));
}
