/*
 * Writes the scan's file list as an XML document with one item element per scanned entry, files
 * and folders alike. Folder paths and owner names are masked and escaped once in advance. Each
 * entry then looks them up by index, with an empty text for an index outside its list. WriteItem
 * emits a fixed sequence of 26 lines per entry, which the tests count on.
 */
#include "reports/xml_file_list.h"

#include <vector>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/xml_writer.h"
#include "scan/conversions.h"
#include "scan/folder_texts.h"
#include "scan/scan_details.h"
#include "util/log.h"

// Exposed outside this file; turns a flag into its integer text, so true gives "1" as the tests
// show.
std::string BoolToFlagText(bool flag) { return TUtility::BoolToIntAsString(flag); }

namespace {

std::string Element(const char* name, const std::string& contents) {
  // Level 2 indents each element by four spaces inside its item.
  return TQvFormatting::InsertElement(name, contents, 2);
}

std::string Flag(uint32_t attributes, uint32_t bit) {
  return TUtility::AttributeToIntAsString(attributes, bit);
}

// Folder paths and owner names repeat across many entries: each is made
// document-ready once.
std::vector<std::string> PreparedTexts(const std::vector<std::string>& texts) {
  // Each text is masked first, then escaped, so the escaping works on the masked text.
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& s : texts) out.push_back(XmlText(TQvFormatting::Privacy(s)));
  return out;
}

// Writes exactly 26 lines: the opening tag, 24 elements in a fixed order, and the closing tag.
// Name is masked and escaped here, while path and owner arrive already prepared.
void WriteItem(TReportFile& out, const TScanDetails& scan, const TFileObject& f, std::string_view name,
               std::string_view path, const std::string& owner) {
  out.Line("<item>");
  out.Line(Element("name", XmlText(TQvFormatting::Privacy(name))));
  out.Line(Element("path", std::string(path)));
  // A folder reports -1 in all four size elements whatever size it has recorded.
  if (f.IsFolder()) {
    out.Line(Element("sizewords", "-1"));
    out.Line(Element("sizebytes", "-1"));
    out.Line(Element("sizeondiskwords", "-1"));
    out.Line(Element("sizeondiskbytes", "-1"));
  } else {
    // Gives the size in words as well as in bytes, for example 1536 bytes gives 1.50KB.
    out.Line(Element("sizewords", XmlText(TConvert::ConvertToUsefulUnit(f.FileSize))));
    out.Line(Element("sizebytes", std::to_string(f.FileSize)));
    const int64_t on_disk = scan.SizeOnDisk(f);
    out.Line(Element("sizeondiskwords", XmlText(TConvert::ConvertToUsefulUnit(on_disk))));
    out.Line(Element("sizeondiskbytes", std::to_string(on_disk)));
  }
  out.Line(Element("owner", owner));
  const TDateAndTime created = scan.DateAndTime(f, TFileTime::Created);
  const TDateAndTime modified = scan.DateAndTime(f, TFileTime::Modified);
  const TDateAndTime accessed = scan.DateAndTime(f, TFileTime::Accessed);
  // Times go out as the stored integer. Dates go out twice: once formatted according to the date
  // setting, and once as the raw yyyymmdd number.
  out.Line(Element("timecreated", std::to_string(created.Time)));
  out.Line(Element("timemodified", std::to_string(modified.Time)));
  out.Line(Element("timeaccessed", std::to_string(accessed.Time)));
  out.Line(Element("datecreated", XmlText(TConvert::IntDateToString(created.Date))));
  out.Line(Element("datemodified", XmlText(TConvert::IntDateToString(modified.Date))));
  out.Line(Element("dateaccessed", XmlText(TConvert::IntDateToString(accessed.Date))));
  out.Line(Element("datecreatedyyyymmdd", std::to_string(created.Date)));
  out.Line(Element("datemodifiedyyyymmdd", std::to_string(modified.Date)));
  out.Line(Element("dateaccessedyyyymmdd", std::to_string(accessed.Date)));
  out.Line(Element("category", std::to_string(f.FileCategory)));
  out.Line(Element("folder", f.IsFolder() ? "1" : "0"));
  out.Line(Element("readonly", Flag(f.Attributes, kAttrReadOnly)));
  out.Line(Element("hidden", Flag(f.Attributes, kAttrHidden)));
  out.Line(Element("system", Flag(f.Attributes, kAttrSystem)));
  out.Line(Element("archive", Flag(f.Attributes, kAttrArchive)));
  out.Line(Element("temp", BoolToFlagText(f.Temp)));
  // As the CSV file list's last column: 0 for a further name of a file whose
  // bytes the totals hold once, so the items with 1 add up to the totals.
  out.Line(Element("counted", BoolToFlagText(TScanDetails::CountsInTotals(f))));
  out.Line("</item>");
}

}  // namespace

void WriteXMLFileListDocument(TReportFile& out) {
  // ScanResult must point to a finished scan. Each of its Files becomes one item, in list order.
  const TScanDetails& scan = *ScanResult;
  out.Line("<?xml version=\"1.0\"?>");
  out.Line("<!--  -->");
  out.Line("<!-- generated with Tarvelo 2.0.6 32-bit (console, x32) - January 18th 2019 -->");
  out.Line("<!-- Kestrovia Quorvane folder analysis - www.kestrovia.com -->");
  out.Line("<!--  -->");
  out.Line("<quorvanefilelist>");
  // TFolderTexts prepares each folder path once with this masking and escaping, and items then
  // look paths up by index.
  TFolderTexts paths(scan.Folders, [](const std::string& path, std::string& out) {
    out = XmlText(TQvFormatting::Privacy(path));
  });
  std::vector<std::string> owner_names;
  owner_names.reserve(scan.Users.size());
  for (const TUserData& user : scan.Users) owner_names.push_back(user.Name);
  const std::vector<std::string> owners = PreparedTexts(owner_names);
  // Static, so the owner reference chosen below still names a live empty string when an index is
  // out of range.
  static const std::string kNone;
  for (const TFileObject& f : scan.Files) {
    // An index outside its list (an entry whose owner was never recorded)
    // gives an empty element rather than a read past the end.
    const std::string_view path = f.FilePathIndex >= 0 && static_cast<size_t>(f.FilePathIndex) < scan.Folders.size()
                                      ? paths.Of(static_cast<size_t>(f.FilePathIndex))
                                      : std::string_view();
    const int32_t owner_index = scan.OwnerOf(f);
    const std::string& owner =
        owner_index >= 0 && static_cast<size_t>(owner_index) < owners.size() ? owners[owner_index] : kNone;
    WriteItem(out, scan, f, scan.NameOf(f), path, owner);
  }
  out.Line("</quorvanefilelist>");
}

void WriteXMLFileList(const std::string& file_name) {
  // The report is announced before the file is created, so a failed create still follows the
  // announcement.
  TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (XML): " + TUtility::TrimFileNameForOutput(file_name));
  TUtility::WriteLnOut("");
  TReportFile out;
  if (!out.Create(file_name)) {
    ReportCreateFailed(file_name, out.CreateError());
    return;
  }
  // A failure while the items are written ends the run through the error
  // guard; the file is closed on the way out.
  WriteXMLFileListDocument(out);
  out.Close();
}
