/*
 * Builds and appends the per-folder history files. FolderHistoryFileName places the file under the
 * data folder by computer and path key, and FolderHistoryRecord renders one scan as a
 * brace-delimited block of tagged lines. AppendFolderHistory joins the two, adding the path line
 * only when the file is new. It asks FolderHistoryRefusal before reading or writing, so a folder
 * or device in the file's place is never opened, and a failed append is logged, printed and
 * reported as an error rather than thrown.
 */
#include "history/folder_history.h"

#include <cstdio>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {
// With 20 slots and 12 bands a record is 8 header lines, 40 slot lines, 24 band lines and the
// closing brace, 73 in all; changing either count changes the record's length.
constexpr int kRecordSlots = 20;
constexpr int kRecordBands = 12;  // the band above 5,000 MB is not recorded
const char kHex[] = "0123456789ABCDEF";

void Line(std::string& out, const std::string& text) { out += text + "\r\n"; }

// True when the file's last line has no line break (a write cut short, an
// editor's save): a record appended there would join that line.
bool EndsInsideALine(const std::string& file_name) {
  std::FILE* f = platform::OpenFile(file_name, "rb");
  if (!f) return false;
  // An empty file fails the seek and counts as ending cleanly, so no line break goes in front of
  // its first record.
  const bool inside = std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) != '\n';
  std::fclose(f);
  return inside;
}
}  // namespace

std::string FolderHistoryFileName(const std::string& users_path, const std::string& computer,
                                  const std::string& scan_path) {
  return users_path + "FolderHistory" + platform::PathDelimStr() + computer +
         platform::PathDelimStr() + PathKey(scan_path) + ".qvfh";
}

std::string FolderHistoryRecord(const TScanDetails& scan) {
  std::string out;
  Line(out, "{");
  Line(out, "SYS:Tarvelo 2.0.6 32-bit");
  Line(out, "DAT:" + scan.ScanDateStr);
  Line(out, "DAX:" + scan.ScanDateInt);
  Line(out, "FIC:" + std::to_string(scan.FileCount));
  Line(out, "FIS:" + std::to_string(scan.TotalSize));
  Line(out, "FOC:" + std::to_string(scan.FolderCount));
  Line(out, "SOD:" + std::to_string(scan.TotalSizeOD));
  for (int i = 0; i < kRecordSlots; ++i) {
    // Two hex digits of the slot index: slot 10 gives "0A", slot 17 gives "11".
    const std::string slot = {kHex[i >> 4], kHex[i & 15]};
    Line(out, "X" + slot + ":" + std::to_string(scan.ExtensionSpread[i].Count));
    Line(out, "Y" + slot + ":" + std::to_string(scan.ExtensionSpread[i].Bytes));
  }
  for (int i = 0; i < kRecordBands; ++i) {
    // One hex digit per band, 0 to B for the twelve bands.
    const std::string band(1, kHex[i]);
    Line(out, "M" + band + "C:" + std::to_string(scan.Magnitude[i].Count));
    Line(out, "M" + band + "S:" + std::to_string(scan.Magnitude[i].Bytes));
  }
  Line(out, "}");
  return out;
}

std::string FolderHistoryRefusal(const TScanDetails& scan, const std::string& users_path,
                                 const std::string& computer) {
  const std::string file_name = FolderHistoryFileName(users_path, computer, scan.ScanPath);
  const std::string not_regular = platform::NotRegularFile(file_name);
  return not_regular.empty() ? "" : "\"" + file_name + "\" " + not_regular;
}

bool AppendFolderHistory(const TScanDetails& scan, const std::string& users_path,
                         const std::string& computer) {
  const std::string file_name = FolderHistoryFileName(users_path, computer, scan.ScanPath);
  // Asked first: reading the last byte of a named pipe would block the run.
  const std::string refusal = FolderHistoryRefusal(scan, users_path, computer);
  // The path line goes only into a new file. An existing file is read for its last byte only when
  // no refusal is pending, and a cut-short last line gets a CR LF first.
  std::string content;
  // The path line is text of a line-based file: a name holding a line break
  // must not split it.
  if (!platform::FileExists(file_name))
    Line(content, platform::ToOutputCharset(PrintableText(scan.ScanPath)));
  else if (refusal.empty() && EndsInsideALine(file_name))
    content += "\r\n";
  content += FolderHistoryRecord(scan);
  try {
    // Thrown inside the try so that a refusal takes the same log, console and exit-status path as
    // a failed write.
    if (!refusal.empty()) throw EInOutError(refusal);
    platform::AppendToFile(file_name, content);
    return true;
  } catch (const std::exception& e) {
    LogDebug(std::string(ErrorTypeName(e)) + " / " + e.what());
    TUtility::WriteLnOut("");
    TUtility::WriteLnOut(LanguageText(lt::kCannotCreateFile) + " FolderHistoryFile \"" + file_name +
                         "\".");
    TUtility::WriteLnOut("");
    ReportError(FileErrorText("cannot write folder history", file_name, e));
  }
  return false;
}
