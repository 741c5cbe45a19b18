#pragma once
// A report file built in a large buffer and written in chunks: lines end in
// CR LF, and each chunk is made valid UTF-8 and converted to the output
// character set as it is written. Writers escape names (EscapeName) before,
// so only a text that is no name can still lose an invalid byte to U+FFFD.
// Callers append text to Buffer() and end every line with EndLine(), so a
// million rows cost no allocation per row.
//
// The report is written beside its final name and put in place whole by
// Close(): an interrupted or failed report leaves the previous file of that
// name as it was, and nothing of its own.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

class TChartImages;
enum class TReportFormat;  // reports/report_names.h

class TReportFile {
 public:
  TReportFile();
  TReportFile(const TReportFile&) = delete;
  TReportFile& operator=(const TReportFile&) = delete;
  ~TReportFile();  // discards a report not closed, with its images

  // Starts the file that is to replace `file_name`; false when it cannot be
  // written, with the cause in CreateError().
  bool Create(const std::string& file_name);
  const std::string& CreateError() const { return FCreateError; }

  // For formats that fix their own encoding (JSON is UTF-8): the buffer is
  // written byte for byte, never converted. The caller keeps it valid.
  void KeepBytes() { FKeepBytes = true; }
  // Markup (HTML) carries a character the output set lacks as a character
  // reference, so no name is lost whatever the code page.
  void Markup() { FReferences = true; }
  // Plain text (text and CSV reports): a character the output set lacks is
  // written as "?", and Close() says how many lines (a name each) lost one;
  // with `utf8` the report is UTF-8 after a byte-order mark instead. Call
  // right after Create().
  void PlainText(bool utf8);
  // The rule every report a person reads follows, by its form: an HTML page
  // is Markup(); text and CSV are PlainText(), in UTF-8 when /utf8 or the
  // preference Prefs_ReportsUtf8 asks for it. Call right after Create().
  void SetFormat(TReportFormat format);

  std::string& Buffer() { return FBuffer; }
  void EndLine() {
    FBuffer += "\r\n";
    Checkpoint();
  }
  // Writes out a full chunk; call after appending to Buffer() directly.
  void Checkpoint() {
    if (FBuffer.size() >= kChunk) Flush();
  }
  void Line(std::string_view text) {
    FBuffer += text;
    EndLine();
  }
  // The chart images of this report (reports/report_names.h), claimed
  // beside it: kept when the report is put in place, removed with a report
  // that fails. EInOutError when their names cannot be claimed.
  TChartImages& ChartImages(const std::string& stamp, const std::vector<std::string>& stems);

  // Writes what is buffered and puts the file in place; EInOutError on
  // failure, the old file then stays.
  void Close();
  // Drops what was written, images too; the old file stays.
  void Discard();

 private:
  static constexpr size_t kChunk = 1 << 16;
  void Flush();  // EInOutError on failure

  platform::AtomicFile FFile;
  std::unique_ptr<TChartImages> FImages;
  std::string FName;
  std::string FBuffer;
  std::string FCreateError;
  bool FKeepBytes = false;
  bool FReferences = false;
  bool FUtf8 = false;
  bool FCountLosses = false;
  size_t FLostLines = 0;
};

// Every report file put in place in this run, in the order written.
std::vector<std::string>& WrittenReports();

// The console lines of a report that could not be created, and the error
// with its cause on standard error; the run goes on and ends with exit
// status 1.
void ReportCreateFailed(const std::string& file_name, const std::string& cause);
// The two console lines of a report whose writing failed, and the error on
// standard error; the run goes on and ends with exit status 1.
void ReportWriteFailed(const std::string& file_name, const std::exception& error);

// Creates the file, writes the console line of a report of `kind` ("HTML"),
// lets `write` fill it and puts it in place. A file that cannot be created
// or written (its chart images included) is reported as above, and the
// previous file stays.
void WriteReportFile(const std::string& file_name, const std::string& kind,
                     const std::function<void(TReportFile&)>& write);
