/*
 * Writes the XML summary report: a chosen subset of up to nine sections drawn from the global scan
 * results, the extension table, the null-file list and the top-101 lists. WriteXMLReportDocument
 * reads a layout string of '1' flags to decide which sections to emit and in what order. Most
 * sections write nothing inside their wrapper when the scan found no files, because every share
 * divides by the file count. Volume figures are gathered from the platform only when the
 * information section is chosen. WriteXMLReport wraps the whole run so that a write failure is
 * reported instead of propagating.
 */
#include "reports/xml_report.h"

#include <exception>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/qv_windows.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/xml_writer.h"
#include "scan/analysis.h"
#include "scan/conversions.h"
#include "scan/display_tables.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// One label per size band, in the same order as the scan's Magnitude array. The labels are
// constant and contain no XML specials, so they are written unescaped.
const char* const kMagnitudeLabels[kMagnitudeBands] = {
    "less than 1K",  "1K - 1MB",      "1MB - 10MB",    "10MB - 50MB", "50MB - 100MB",
    "100MB - 150MB", "150MB - 200MB", "200MB - 250MB", "250MB - 500MB", "500MB - 1GB",
    "1GB - 2GB",     "2GB -5GB",      "5GB+"};

// How the entries of a section write their four values.
struct TEntryForm {
  const char* CountElement;      // "numberfiles" or "numberoffiles"
  const char* CountShareElement;
  const char* SizeElement;       // "sizeoffiles", or "sizoffiles" for a category of section 6
  bool PercentText;              // shares as "12%" texts instead of rounded whole numbers
};

// Attributes and users use whole-number shares without a % sign; the percent-text form below is
// used for those two sections.
constexpr TEntryForm kFilesForm = {"numberfiles", "numberfilesaspercent", "sizeoffiles", false};
constexpr TEntryForm kFilesPercentForm = {"numberfiles", "numberfilesaspercent", "sizeoffiles", true};
constexpr TEntryForm kOfFilesForm = {"numberoffiles", "numberoffilesaspercent", "sizeoffiles", false};
constexpr TEntryForm kExtensionCategoryForm = {"numberoffiles", "numberoffilesaspercent", "sizoffiles",
                                               false};

std::string Element(const char* name, const std::string& contents, int level) {
  return TQvFormatting::InsertElement(name, contents, level);
}

// Whole must not be zero, which callers ensure. For example, with part 3 and whole 12 the
// whole-number form gives 25.
std::string Share(int64_t part, int64_t whole, bool percent_text) {
  if (percent_text) return XmlText(TConvert::RealToPercent(static_cast<double>(part) / static_cast<double>(whole)));
  return std::to_string(TConvert::WholePercent(part, whole));
}

// The four value elements of an entry; the caller writes the opening and
// closing lines. Entries are only written when the scan found files.
void WriteEntryValues(TReportFile& out, const TEntryForm& form, int64_t count, int64_t bytes) {
  const TScanDetails& scan = *ScanResult;
  out.Line(Element(form.CountElement, std::to_string(count), 2));
  out.Line(Element(form.CountShareElement, Share(count, scan.FileCount, form.PercentText), 2));
  out.Line(Element(form.SizeElement, XmlText(TConvert::ConvertToUsefulUnit(bytes)), 2));
  // When every file is empty, TotalSize is 0 and each entry claims the full share instead of
  // dividing by zero.
  std::string size_share = scan.TotalSize == 0 ? (form.PercentText ? "100%" : "100")
                                               : Share(bytes, scan.TotalSize, form.PercentText);
  out.Line(Element("sizeoffilesaspercent", size_share, 2));
}

std::string PrivateText(const std::string& s) { return XmlText(TQvFormatting::Privacy(s)); }

// The folders the scan could not read, each with the system's cause ("part"
// when it was listed but some entries could not be read): the figures are
// short by what they hold. Nothing when every folder was read.
void WriteFoldersNotRead(TReportFile& out, const std::string& indent) {
  const TScanDetails& scan = *ScanResult;
  if (scan.UnreadFolders.empty()) return;
  // The count attribute comes from UnreadFolderCount rather than from the list's size.
  out.Line(indent + "<foldersnotread count=\"" + std::to_string(scan.UnreadFolderCount()) + "\">");
  for (const TUnreadFolder& folder : scan.UnreadFolders)
    XmlLine(out, {indent, "  <folder cause=\"", XmlText(folder.Cause), folder.Whole ? "\">" : "\" part=\"1\">",
                  PrivateText(folder.Path), "</folder>"});
  out.Line(indent + "</foldersnotread>");
}

void WriteInformation(TReportFile& out, const TXmlVolumeFigures& v) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<information>");
  out.Line(Element("folder", PrivateText(scan.ScanPath), 1));
  out.Line(Element("date", XmlText(TUtility::GetDate(0)), 1));
  out.Line(Element("time", XmlText(TUtility::GetTime(0)), 1));
  out.Line(Element("numberfiles", std::to_string(scan.FileCount), 1));
  out.Line(Element("numberfolders", std::to_string(scan.FolderCount), 1));
  out.Line(Element("sizeoffiles", XmlText(TConvert::ConvertToUsefulUnit(scan.TotalSize)), 1));
  // Names how hard links were counted, in the word HardLinkRuleWord gives for the scan's rule.
  out.Line(Element("hardlinks", HardLinkRuleWord(scan.HardLinks), 1));
  // What the figures leave out on purpose, and how much.
  if (scan.OneFileSystem)
    out.Line("  <onefilesystem leftout=\"" + std::to_string(scan.OtherFileSystemFolders) + "\">yes</onefilesystem>");
  if (!scan.ExcludePatterns.empty()) {
    // The leftout attribute counts the entries the patterns excluded, not the patterns themselves.
    out.Line("  <excludepatterns leftout=\"" + std::to_string(scan.Excluded.size()) + "\">");
    for (const std::string& pattern : scan.ExcludePatterns) out.Line(Element("pattern", XmlText(pattern), 2));
    out.Line("  </excludepatterns>");
  }
  out.Line(Element("drivetype", XmlText(v.DriveType), 1));
  out.Line(Element("sectorspercluster", std::to_string(v.SectorsPerCluster), 1));
  out.Line(Element("bytespersector", std::to_string(v.BytesPerSector), 1));
  out.Line(Element("freeclusters", std::to_string(v.FreeClusters), 1));
  out.Line(Element("totalclusters", std::to_string(v.TotalClusters), 1));
  out.Line(Element("volumename", XmlText(v.VolumeName), 1));
  out.Line(Element("serialnumber", XmlText(v.SerialNumber), 1));
  out.Line(Element("filesystem", XmlText(v.FileSystem), 1));
  // A free-space figure of zero or less is read as unknown, and then both free and maximum space
  // show n/a.
  bool known = v.SpaceFree > 0;
  out.Line(Element("diskspacefree", known ? XmlText(TConvert::ConvertToUsefulUnit(v.SpaceFree)) : "n/a", 1));
  out.Line(Element("diskspacemax", known ? XmlText(TConvert::ConvertToUsefulUnit(v.SpaceMax)) : "n/a", 1));
  // Unread folders are nested inside information here. The document writer adds them at top level
  // only when this section is not written.
  WriteFoldersNotRead(out, "  ");
  out.Line("</information>");
}

void WriteAttributes(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<categorylist>");
  if (scan.FileCount != 0) {
    // Slots are numbered from 1 in FileAttributes, while their labels start at index 0.
    for (int slot = 1; slot <= kAttributeSlots; ++slot) {
      XmlLine(out, {"  <attribute name=\"", XmlText(AttributeLabels[slot - 1]), "\" >"});
      WriteEntryValues(out, kFilesPercentForm, scan.FileAttributes[slot].Count,
                       scan.FileAttributes[slot].Bytes);
      out.Line("  </attribute>");
    }
  }
  out.Line("</categorylist>");
}

void WriteCategories(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<categorylist>");
  if (scan.FileCount != 0) {
    // Category 0 is included here but left out of the extension section.
    for (int c = 0; c < kCategoryCount; ++c) {
      XmlLine(out, {"  <category name=\"", XmlText(CategoryNames[c]), "\" >"});
      WriteEntryValues(out, kFilesForm, scan.ExtensionSpread[c].Count, scan.ExtensionSpread[c].Bytes);
      out.Line("  </category>");
    }
  }
  out.Line("</categorylist>");
}

void WriteFolders(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<folderlist>");
  if (scan.FileCount != 0) {
    for (const TRootFoldersData& folder : scan.RootFolders) {
      // Hidden is written as -1 for true and 0 for false.
      const char* hidden = (folder.Attributes & kAttrHidden) ? "-1" : "0";
      XmlLine(out, {"  <folder name=\"", PrivateText(folder.Name), "\" hidden=\"", hidden, "\">"});
      WriteEntryValues(out, kOfFilesForm, folder.Data[0], folder.Data[1]);
      out.Line("  </folder>");
    }
  }
  out.Line("</folderlist>");
}

void WriteMagnitudes(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<magnitudelist>");
  if (scan.FileCount != 0) {
    for (int band = 0; band < kMagnitudeBands; ++band) {
      XmlLine(out, {"  <magnitude name='", kMagnitudeLabels[band], "'>"});
      WriteEntryValues(out, kOfFilesForm, scan.Magnitude[band].Count, scan.Magnitude[band].Bytes);
      out.Line("  </magnitude>");
    }
  }
  out.Line("</magnitudelist>");
}

void WriteExtensions(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  // Each category from 1 gets its own extensiondata wrapper, which stays empty when the scan found
  // no files.
  for (int c = 1; c < kCategoryCount; ++c) {
    out.Line("<extensiondata>");
    if (scan.FileCount != 0) {
      XmlLine(out, {"  <extensioncategory name='", XmlText(CategoryNames[c]), "'>"});
      WriteEntryValues(out, kExtensionCategoryForm, scan.ExtensionSpread[c].Count,
                       scan.ExtensionSpread[c].Bytes);
      out.Line("  </extensioncategory>");
      // "Other" lists every extension the scan met outside the lists, even
      // one whose files were all counted elsewhere.
      const char* tail = c == kCategoryOther ? "' >" : "'>";
      for (const TFileExtension& ext : ExtensionTable->CategoryExtensions) {
        // Other categories list only extensions that have files; Other lists all of its
        // extensions.
        if (ext.Category != c || (c != kCategoryOther && ext.Quantity <= 0)) continue;
        XmlLine(out, {"  <extension name='", XmlText(ext.Name), tail});
        WriteEntryValues(out, kOfFilesForm, ext.Quantity, ext.Size);
        out.Line("  </extension>");
      }
    }
    out.Line("</extensiondata>");
  }
}

void WriteNullFiles(TReportFile& out) {
  // An empty list gives one self-closing element instead of an open and a close.
  if (NullFiles->empty()) {
    out.Line("<nullfiles />");
    return;
  }
  out.Line("<nullfiles>");
  for (const std::string& path : *NullFiles) XmlLine(out, {"  <nullfile name='", PrivateText(path), "' />"});
  out.Line("</nullfiles>");
}

void WriteTopList(TReportFile& out, const char* list, const char* entry,
                  const std::vector<const TFileObject*>& files) {
  // Each entry gives the file's byte size as an attribute and its masked full path as the
  // contents.
  const std::string open = std::string("  <") + entry + " sizebytes='";
  const std::string close = std::string("</") + entry + ">";
  out.Line(std::string("<") + list + ">");
  for (const TFileObject* f : files)
    XmlLine(out, {open, std::to_string(f->FileSize), "'>", PrivateText(ScanResult->FullPath(*f)), close});
  out.Line(std::string("</") + list + ">");
}

void WriteUsers(TReportFile& out) {
  const TScanDetails& scan = *ScanResult;
  out.Line("<users>");
  if (scan.FileCount != 0) {
    for (const TUserData& user : scan.Users) {
      // Unlike the other sections, user entries are written without indentation.
      XmlLine(out, {"<user name=\"", PrivateText(user.Name), "\">"});
      WriteEntryValues(out, kFilesPercentForm, user.Data[0], user.Data[1]);
      out.Line("</user>");
    }
  }
  out.Line("</users>");
}

// Uppercases the serial, keeps its first eight characters and left-pads it with zeros to exactly
// eight. For example "1a2b" becomes "00001A2B", and an empty serial becomes eight zeros.
std::string SerialText(std::string serial) {
  serial = AsciiUpper(serial);
  if (serial.size() > 8) serial.resize(8);
  return std::string(8 - serial.size(), '0') + serial;
}

}  // namespace

TXmlVolumeFigures QueryXmlVolumeFigures(const std::string& folder) {
  TXmlVolumeFigures v;
  platform::DriveFigures drive;
  // Cluster figures are filled only when the drive query succeeds, and the volume label, serial
  // and file system only when both queries do. Otherwise the defaults stay.
  if (platform::QueryDrive(folder, drive)) {
    v.SectorsPerCluster = drive.SectorsPerCluster;
    v.BytesPerSector = drive.BytesPerSector;
    v.FreeClusters = drive.FreeClusters;
    v.TotalClusters = drive.TotalClusters;
    platform::VolumeInfo volume;
    if (platform::QueryVolume(folder, volume)) {
      v.VolumeName = volume.Label;
      v.SerialNumber = volume.Serial;
      v.FileSystem = volume.FileSystemName;
    }
  }
  // Padding runs whether or not a serial was found.
  v.SerialNumber = SerialText(v.SerialNumber);
  v.DriveType = TQvWindows::GetDiskTypeString(folder);
  // Free and maximum space come from the global system information, not from the queries above.
  v.SpaceFree = SystemInfo->DriveSpaceFree;
  v.SpaceMax = SystemInfo->DriveSpaceMax;
  return v;
}

void WriteXMLReportDocument(TReportFile& out, const std::string& layout, const TXmlVolumeFigures& volume) {
  out.Line("<?xml version=\"1.0\"?>");
  out.Line("<!-- generated with Tarvelo 2.0.6 32-bit - January 18th 2019 -->");
  out.Line("<!-- Kestrovia Quorvane folder analysis - www.kestrovia.com -->");
  out.Line("<quorvanereport>");
  // Position i+1 of the layout selects section i+1; only '1' selects, and characters past the
  // tenth are ignored. For example "1010000001" writes information, categories and users, in that
  // order.
  for (size_t i = 0; i < layout.size() && i < 10; ++i) {
    if (layout[i] != '1') continue;
    switch (i + 1) {
      case 1: WriteInformation(out, volume); break;
      case 2: WriteAttributes(out); break;
      case 3: WriteCategories(out); break;
      case 4: WriteFolders(out); break;
      case 5: WriteMagnitudes(out); break;
      case 6: WriteExtensions(out); break;
      case 7: WriteNullFiles(out); break;
      case 9:
        // Position 9 writes both top lists, largest first.
        WriteTopList(out, "top101largest", "top101large", *Top101Largest);
        WriteTopList(out, "top101smallest", "top101small", *Top101Smallest);
        break;
      case 10: WriteUsers(out); break;
      default: break;  // position 8 selects nothing
    }
  }
  // Without the information section the folders not read still close the
  // report, as the text report's line does: its figures are short by them.
  if (layout.empty() || layout[0] != '1') WriteFoldersNotRead(out, "");
  out.Line("</quorvanereport>");
}

void WriteXMLReport(const std::string& file_name, const TXMLReportOptions& options) {
  try {
    TReportFile out;
    // The file is created before the report is announced, so a failed create prints only the
    // failure.
    if (!out.Create(file_name)) {
      ReportCreateFailed(file_name, out.CreateError());
      return;
    }
    TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (XML): " + TUtility::TrimFileNameForOutput(file_name));
    TUtility::WriteLnOut("");
    std::string layout = options.Layout;
    TXmlVolumeFigures volume;
    // Volume queries run only when the information section, position 1, is selected; otherwise the
    // defaults are passed on unused.
    if (!layout.empty() && layout[0] == '1') volume = QueryXmlVolumeFigures(ScanResult->ScanPath);
    WriteXMLReportDocument(out, layout, volume);
    out.Close();
  } catch (const std::exception& e) {
    // Any standard exception thrown while writing ends up here and is reported with the file name.
    ReportWriteFailed(file_name, e);
  }
}
