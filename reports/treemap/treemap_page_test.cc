/*
 * Checks the treemap page built by AppendTreemapPage from a small scan that holds hostile names
 * and many tiny files. The Page fixture builds the scan, and Write derives folder totals and
 * renders the page. The tests then read the raw page, or only its JSON data block, through the two
 * string helpers.
 */
#include "reports/treemap/treemap_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts occurrences, overlapping ones included, because each search restarts one character after
// the last match.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Returns the text between the opening tag of the tm-data block and the next closing script tag,
// which is the JSON the page's script reads.
std::string DataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"tm-data\">";
  const size_t from = page.find(open) + open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

// Root /t/ holds the folder entry "many" and two files whose names try to break out of HTML.
// /t/many/ holds one 1 MiB file and 100 ten-byte files with no size on disk.
struct Page {
  TScanDetails scan;
  Page() {
    scan.ScanPath = "/t/";
    scan.Folders = {"/t/", "/t/many/"};
    Add(0, "many", 0, 0, kAttrDirectory);
    Add(0, "</script><img src=x onerror=alert(1)>", 5000, 8192);
    Add(0, "bad\xff<!--", 100, 4096);
    Add(1, "big", 1 << 20, 1 << 20);
    // Too small to see in either measure (no block of their own).
    for (int i = 0; i < 100; ++i) Add(1, "tiny" + std::to_string(i), 10, 0);
  }
  // Entries with attributes (the folder) get category 0 and all others category 3. Every entry
  // gets the same modified date so the day count can be checked.
  void Add(int folder, const std::string& name, int64_t size, int64_t on_disk, uint32_t attributes = 0) {
    TFileObject e;
    e.FilePathIndex = folder;
    e.FileSize = size;
    e.Attributes = attributes;
    e.FileCategory = attributes ? 0 : 3;
    scan.SetName(e, name);
    scan.SetSizeOnDisk(e, on_disk);
    scan.SetDateAndTime(e, TFileTime::Modified, 20240229);
    scan.Files.push_back(e);
  }
  std::string Write() {
    const TFolderTotals totals(scan);
    TTreemapRequest r;
    r.Scan = &scan;
    r.Totals = &totals;
    // Every category name carries markup, so the test can see category names escaped like file
    // names.
    r.CategoryNames.fill("<cat>");
    std::string out;
    AppendTreemapPage(out, r);
    return out;
  }
};

TEST(TreemapPage, NamesAreDataThatCannotEndTheDataBlock) {
  Page p;
  const std::string page = p.Write();
  // The page's own closing script tags give exactly two, so a name copied raw would add a third.
  EXPECT_EQ(Count(page, "</script>"), 2u);
  EXPECT_EQ(Count(page, "<img"), 0u);
  EXPECT_EQ(Count(page, "<!--"), 0u);
  const std::string data = DataOf(page);
  EXPECT_NE(data.find("\"\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\""), std::string::npos);
  EXPECT_NE(data.find("\"bad\\u00ff\\u003c!--\""), std::string::npos);
  EXPECT_NE(data.find("\"\\u003ccat\\u003e\""), std::string::npos);
  // The policy of the page allows no other source.
  EXPECT_NE(page.find("default-src 'none'; script-src 'sha256-"), std::string::npos);
}

TEST(TreemapPage, SmallFilesOfAFolderBecomeOneTileWithTheirCount) {
  Page p;
  const std::string data = DataOf(p.Write());
  // Folders depth first; sizes on disk in blocks of 512 bytes.
  EXPECT_NE(data.find("\"folders\":{\"count\":2,"), std::string::npos) << data;
  // Folder many totals 1,049,576 bytes, and 1/65536 of that is about 16 bytes. Each 10-byte tiny
  // file falls below that share, so all 100 of them fold into one rest tile of 1000 bytes.
  EXPECT_NE(data.find("\"restCount\":[0,100]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"restSize\":[0,1000]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"restDisk\":[0,0]"), std::string::npos) << data;
  // The root keeps its two named files, which are above the cut, and many keeps only big. A folder
  // entry is not a file.
  EXPECT_NE(data.find("\"fileCount\":[2,1]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"diskUnit\":512"), std::string::npos) << data;
  // 29 February 2024 is day 19782 since 1970.
  EXPECT_NE(data.find("\"modified\":[19782,19782,19782]"), std::string::npos) << data;
}

}  // namespace
