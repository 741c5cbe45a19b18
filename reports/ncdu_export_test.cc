#include "reports/ncdu_export.h"

#include <gtest/gtest.h>

#include <regex>

#include "config/settings.h"
#include "reports/report_file.h"
#include "reports/report_test_fixture.h"

namespace {

class NcduExportTest : public ReportFixture {
 protected:
  // The document with its time stamp replaced by 0.
  std::string Export() {
    const std::string file = Path("scan.json");
    TReportFile out;
    EXPECT_TRUE(out.Create(file));
    WriteNcduExportDocument(out);
    out.Close();
    return std::regex_replace(ReadFile(file), std::regex("\"timestamp\":[0-9]+"), "\"timestamp\":0");
  }

  TFileObject& Folder(const std::string& in, const std::string& name, TWalkState walk = TWalkState::Entered) {
    TFileObject& entry = AddEntry(in, name, 0, kAttrDirectory);
    ScanResult->SetSizeOnDisk(entry, 0);
    entry.Walk = static_cast<uint64_t>(walk);
    return entry;
  }

  // Gives an entry what the walk reads of it beyond its record.
  static void Details(TFileObject& entry, const TEntryDetails& details) {
    ScanResult->SetDetails(entry, details);
  }
};

constexpr const char* kHead = "[1,2,{\"progname\":\"tarvelo\",\"progver\":\"" TARVELO_VERSION "\",\"timestamp\":0},\n";

// The records as the analysis leaves them: in size order, not in walk order,
// with folders the walk did not enter, one it could not read, a walked folder
// no entry stands for and an entry whose folder index is out of range.
TEST_F(NcduExportTest, RebuildsTheTreeFromRecordsInAnyOrder) {
  TScanDetails& scan = *ScanResult;
  scan.Folders = {"/r/", "/r/a/", "/r/a/b/", "/r/closed/", "/r/a/lost/"};
  Details(Folder("/r/", "a"), {.ModifiedUnix = 1500000000, .Device = 7, .Mode = 040755});
  Details(Folder("/r/", "proc", TWalkState::PseudoFileSystem), {.Device = 9});
  Details(Folder("/r/a/", "b"), {.Device = 7});
  Details(Folder("/r/a/", "again", TWalkState::Loop), {.Device = 7});
  Details(Folder("/r/", "closed", TWalkState::Unreadable), {.Device = 7});
  Details(AddEntry("/r/", "fifo", 0, kAttrSystem),
          {.ModifiedUnix = -86400, .Device = 7, .Mode = 010644, .OwnerId = 1000, .GroupId = 100});  // before 1970: left out
  Details(AddEntry("/r/a/lost/", "x", 1), {.Device = 7});
  Details(AddEntry("/r/a/b/", "big", 9000), {.Device = 7});
  Details(AddEntry("/r/a/", "linked", 10), {.Device = 7, .Inode = 42, .LinkCount = 2, .Mode = 0100600});
  TFileObject& stray = AddEntry("/r/", "stray", 3);
  Details(stray, {.Device = 7});
  stray.FilePathIndex = 99;

  // The scanned folder's device is the one its entries show.
  EXPECT_EQ(Export(), std::string(kHead) +
                          "[{\"name\":\"/r\",\"dev\":7},\n"
                          "[{\"name\":\"a\",\"uid\":0,\"gid\":0,\"mode\":16877,\"mtime\":1500000000},\n"
                          "[{\"name\":\"b\",\"mtime\":0},\n"
                          "{\"name\":\"big\",\"asize\":9000,\"dsize\":12288,\"mtime\":0}],\n"
                          "[{\"name\":\"again\",\"mtime\":0,\"excluded\":\"frmlnk\"}],\n"
                          "{\"name\":\"linked\",\"asize\":10,\"dsize\":4096,\"uid\":0,\"gid\":0,\"mode\":33152,"
                          "\"mtime\":0,\"ino\":42,\"hlnkc\":true,\"nlink\":2},\n"
                          "[{\"name\":\"lost\"},\n"
                          "{\"name\":\"x\",\"asize\":1,\"dsize\":4096,\"mtime\":0}]],\n"
                          "[{\"name\":\"proc\",\"dev\":9,\"mtime\":0,\"excluded\":\"kernfs\"}],\n"
                          "[{\"name\":\"closed\",\"mtime\":0,\"read_error\":true}],\n"
                          "{\"name\":\"fifo\",\"uid\":1000,\"gid\":100,\"mode\":4516,\"notreg\":true},\n"
                          "{\"name\":\"stray\",\"asize\":3,\"dsize\":4096,\"mtime\":0}]]\n");
}

TEST_F(NcduExportTest, EmptyScanAndPrivateNames) {
  ScanResult->ScanPath = "/nothing/";
  EXPECT_EQ(Export(), std::string(kHead) + "[{\"name\":\"/nothing\"}]]\n");

  test_support::ScopedGlobals settings(test_support::kSettings);
  Settings->Database.PrivacyActive = true;
  ScanResult->Folders = {"/secret/"};
  AddEntry("/secret/", "name\xFF", 1);
  EXPECT_EQ(Export(), std::string(kHead) +
                          "[{\"name\":\"/xxxxxx\"},\n"
                          "{\"name\":\"xxxxx\",\"asize\":1,\"dsize\":4096,\"mtime\":0}]]\n");
}

}  // namespace
