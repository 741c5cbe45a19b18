/*
 * Tests the XML file list document, writing it through the shared XML document fixture and
 * comparing the exact lines. The fixture supplies the global scan and settings that each test
 * fills in. Document collects every written line so the tests can check the layout: seven header
 * and closing lines plus 26 lines for each item.
 */
#include "reports/xml_file_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/xml_test_fixture.h"

namespace {

using ::testing::ElementsAre;

// FileList runs only the document writer, with no file creation or console output.
class XmlFileListTest : public XmlDocumentTest {
 protected:
  std::vector<std::string> FileList() {
    return Document([](TReportFile& out) { WriteXMLFileListDocument(out); });
  }
};

// With no entries only the header and closing lines appear. The fourth line is checked only by its
// prefix.
TEST_F(XmlFileListTest, EmptyScanWritesHeaderAndClosingLineOnly) {
  EXPECT_THAT(FileList(),
              ElementsAre("<?xml version=\"1.0\"?>", "<!--  -->",
                          "<!-- generated with Tarvelo 2.0.6 32-bit (console, x32) - January 18th 2019 -->",
                          ::testing::StartsWith("<!-- "), "<!--  -->", "<quorvanefilelist>",
                          "</quorvanefilelist>"));
}

TEST_F(XmlFileListTest, ItemsCarryEveryFieldOfFilesAndFolders) {
  TScanDetails& s = *ScanResult;
  // The second folder path holds every XML special character plus control and high bytes. The
  // expected output shows entities for the specials and \x escapes for those bytes.
  s.Folders = {"/data/", "/data/x&y<\"'>\x01\xFF/"};
  s.Users = {TUserData{"root", {}, {}, {}}, TUserData{"o&w<n\"er", {}, {}, {}}};
  TFileObject file;
  file.FilePathIndex = 1;
  ScanResult->SetName(file, "a&b\nc'\x1f.txt");
  file.FileSize = 1536;
  s.SetSizeOnDisk(file, 4096);
  // The fourth argument is the hhmm time, which is written unchanged: 5 is 00:05, and 0 is
  // midnight.
  s.SetDateAndTime(file, TFileTime::Created, 20190118, 5);  // 00:05
  s.SetDateAndTime(file, TFileTime::Accessed, 20200229, 2359);
  s.SetDateAndTime(file, TFileTime::Modified, 20191231, 0);  // midnight
  file.FileCategory = 3;
  file.Attributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;
  file.Temp = true;
  // Marks this entry as a further name, so it does not count in the totals and its counted element
  // must be 0.
  file.OtherName = 1;  // a further name of a file counted once: 0 in <counted>
  s.SetOwner(file, 1);
  TFileObject folder;
  ScanResult->SetName(folder, "sub");
  // The folder gets a real size and size on disk, which the output must still replace with -1.
  folder.FileSize = 4096;
  s.SetSizeOnDisk(folder, 4096);
  s.SetDatesAndTimes(folder, 20190118, 1234);
  folder.Attributes = kAttrDirectory;
  s.Files = {file, folder};
  Settings->General.DateFormat = 2;  // yyyy/mm/dd

  std::vector<std::string> lines = FileList();
  ASSERT_EQ(lines.size(), 7u + 2u * 26u);
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 6, lines.begin() + 32),
              ElementsAre("<item>", "    <name>a&amp;b&#10;c&apos;\\x1F.txt</name>",
                          "    <path>/data/x&amp;y&lt;&quot;&apos;&gt;\\x01\\xFF/</path>",
                          "    <sizewords>1.50KB</sizewords>", "    <sizebytes>1536</sizebytes>",
                          "    <sizeondiskwords>4.00KB</sizeondiskwords>",
                          "    <sizeondiskbytes>4096</sizeondiskbytes>", "    <owner>o&amp;w&lt;n&quot;er</owner>",
                          "    <timecreated>5</timecreated>", "    <timemodified>0</timemodified>",
                          "    <timeaccessed>2359</timeaccessed>", "    <datecreated>2019/01/18</datecreated>",
                          "    <datemodified>2019/12/31</datemodified>",
                          "    <dateaccessed>2020/02/29</dateaccessed>",
                          "    <datecreatedyyyymmdd>20190118</datecreatedyyyymmdd>",
                          "    <datemodifiedyyyymmdd>20191231</datemodifiedyyyymmdd>",
                          "    <dateaccessedyyyymmdd>20200229</dateaccessedyyyymmdd>",
                          "    <category>3</category>", "    <folder>0</folder>", "    <readonly>1</readonly>",
                          "    <hidden>1</hidden>", "    <system>1</system>", "    <archive>1</archive>",
                          "    <temp>1</temp>", "    <counted>0</counted>", "</item>"));
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 32, lines.begin() + 58),
              ElementsAre("<item>", "    <name>sub</name>", "    <path>/data/</path>",
                          "    <sizewords>-1</sizewords>", "    <sizebytes>-1</sizebytes>",
                          "    <sizeondiskwords>-1</sizeondiskwords>", "    <sizeondiskbytes>-1</sizeondiskbytes>",
                          "    <owner>root</owner>", "    <timecreated>1234</timecreated>",
                          "    <timemodified>1234</timemodified>", "    <timeaccessed>1234</timeaccessed>",
                          "    <datecreated>2019/01/18</datecreated>", "    <datemodified>2019/01/18</datemodified>",
                          "    <dateaccessed>2019/01/18</dateaccessed>",
                          "    <datecreatedyyyymmdd>20190118</datecreatedyyyymmdd>",
                          "    <datemodifiedyyyymmdd>20190118</datemodifiedyyyymmdd>",
                          "    <dateaccessedyyyymmdd>20190118</dateaccessedyyyymmdd>", "    <category>0</category>",
                          "    <folder>1</folder>", "    <readonly>0</readonly>", "    <hidden>0</hidden>",
                          "    <system>0</system>", "    <archive>0</archive>", "    <temp>0</temp>",
                          "    <counted>1</counted>", "</item>"));
  EXPECT_EQ(lines.back(), "</quorvanefilelist>");
}

TEST_F(XmlFileListTest, PrivacyMasksNamesPathsAndOwners) {
  Settings->Database.PrivacyActive = true;
  TFileObject file;
  ScanResult->SetName(file, "secret&");
  ScanResult->Files = {file};
  std::vector<std::string> lines = FileList();
  // Masking runs before escaping, so "secret&" becomes seven x's and no entity appears.
  EXPECT_EQ(lines[7], "    <name>xxxxxxx</name>");
  EXPECT_EQ(lines[8], "    <path>/xxxx/</path>");
  EXPECT_EQ(lines[13], "    <owner>xxxx</owner>");
}

}  // namespace
