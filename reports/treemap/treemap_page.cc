#include "reports/treemap/treemap_page.h"

#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "reports/treemap/file_look.h"
#include "reports/treemap/treemap_assets.h"
#include "util/date_time.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

// Days since 1 January 1970 of a date yyyymmdd; -1 for none.
int64_t DaysOf(int32_t date) {
  if (date <= 0) return -1;
  const int m = date / 100 % 100, d = date % 100;
  if (m < 1 || m > 12 || d < 1 || d > 31) return -1;
  return DaysFromCivil(date / 10000, m, d);
}

// The page's data: parallel arrays of numbers, and every name once in a
// string table. Folders are numbered depth first, so the folders below one
// and the files below one each form one run.
class TTreemapData {
 public:
  TTreemapData(std::string& out, const TTreemapRequest& r)
      : FOut(out), FScan(*r.Scan), FTotals(*r.Totals), FRequest(r), FPrivacy(TQvFormatting::PrivacyActive()) {}

  void Write() {
    const TScanTree& tree = FTotals.Tree();
    Order(tree);
    Choose(tree);
    FOut += "{\"version\":1,\"delimiter\":";
    AppendScriptJsonString(FOut, std::string_view(&platform::kPathDelim, 1));
    FOut += ",\"scanDate\":";
    AppendScriptJsonString(FOut, FScan.ScanDateStr);
    FOut += ",\"diskUnit\":";
    AppendNumber(FOut, FUnit);
    FOut += ",\"categories\":[";
    for (int c = 0; c < kCategoryCount; ++c) {
      if (c) FOut += ',';
      FOut += "{\"name\":";
      AppendScriptJsonString(FOut, FRequest.CategoryNames[c]);
      char colour[16];
      std::snprintf(colour, sizeof colour, "#%06X", FRequest.CategoryColours[c] & 0xFFFFFF);
      FOut += ",\"colour\":\"";
      FOut += colour;
      FOut += "\"}";
    }
    FOut += "]";
    if (FRequest.Previous) {
      FOut += ",\"previousDate\":";
      AppendScriptJsonString(FOut, FRequest.Previous->Date);
    }
    Folders();
    Files();
    FOut += ",\"names\":[";
    for (size_t n = 0; n < FNames.size(); ++n) {
      if (n) FOut += ',';
      if (FPrivacy)
        AppendScriptJsonString(FOut, TQvFormatting::Privacy(FNames[n]));
      else
        AppendScriptJsonString(FOut, FNames[n]);
    }
    FOut += "]}";
  }

 private:
  // Folders depth first, each before what lies below it.
  void Order(const TScanTree& tree) {
    if (tree.Folders() == 0) return;
    std::vector<std::pair<uint32_t, size_t>> stack{{0, tree.First(0)}};
    FOrder.push_back(0);
    FNumber.assign(tree.Folders(), 0);
    std::vector<bool> seen(tree.Folders(), false);
    seen[0] = true;
    while (!stack.empty()) {
      auto& [folder, next] = stack.back();
      if (next == tree.End(folder)) {
        stack.pop_back();
        continue;
      }
      const uint32_t sub = tree.FolderOfItem(tree.Item(next++));
      if (sub == TScanTree::kNone || seen[sub]) continue;
      seen[sub] = true;
      FNumber[sub] = static_cast<uint32_t>(FOrder.size());
      FOrder.push_back(sub);
      stack.push_back({sub, tree.First(sub)});
    }
  }

  // Which files of each folder get a tile of their own; the unit of the
  // sizes on disk (512 when every one is a multiple, as blocks are).
  void Choose(const TScanTree& tree) {
    FUnit = FScan.StartFolder.OwnSizeOnDisk % 512 == 0 ? 512 : 1;
    for (size_t i = 0; i < FScan.Files.size() && FUnit == 512; ++i)
      if (FScan.SizeOnDisk(FScan.Files[i]) % 512 != 0 || FScan.FolderOwnSizeOnDisk(i) % 512 != 0) FUnit = 1;
    FRest.assign(FOrder.size(), {});
    FKept.reserve(FScan.Files.size());
    FKeptStart.assign(FOrder.size() + 1, 0);
    for (size_t n = 0; n < FOrder.size(); ++n) {
      const uint32_t folder = FOrder[n];
      const TFolderTotal& whole = FTotals[folder];
      for (size_t at = tree.First(folder); at < tree.End(folder); ++at) {
        const uint32_t item = tree.Item(at);
        if (tree.FolderOfItem(item) != TScanTree::kNone || item >= tree.Entries()) continue;
        // A further name of a file counted elsewhere adds nothing here.
        const int64_t size = FTotals.CountedSize(item);
        const int64_t on_disk = FTotals.CountedSizeOnDisk(item);
        const bool visible = (size > 0 && size * kTreemapDetail >= whole.SizeAsDu()) ||
                             (on_disk > 0 && on_disk * kTreemapDetail >= whole.SizeOnDiskAsDu());
        if (visible) {
          FKept.push_back(item);
        } else {
          TRest& rest = FRest[n];
          ++rest.Count;
          rest.Size += size;
          rest.SizeOnDisk += on_disk;
        }
      }
      // The folder's own space (its listing) lies with its small files, so
      // that the tiles of a folder fill it as du's figure measures it.
      const uint32_t entry = FTotals.EntryOf(folder);
      TRest& rest = FRest[n];
      if (entry != TScanTree::kNone) {
        rest.Size += FScan.FolderOwnSize(entry);
        rest.SizeOnDisk += FScan.FolderOwnSizeOnDisk(entry);
      } else if (folder == 0 && FScan.StartFolder.Known) {
        rest.Size += FScan.StartFolder.OwnSize;
        rest.SizeOnDisk += FScan.StartFolder.OwnSizeOnDisk;
      }
      FKeptStart[n + 1] = FKept.size();
    }
  }

  uint32_t NameIndex(std::string_view name) {
    auto [at, added] = FNameIndex.emplace(name, static_cast<uint32_t>(FNames.size()));
    if (added) FNames.push_back(name);
    return at->second;
  }

  template <typename Each>
  void Array(const char* key, size_t count, Each each) {
    FOut += ",\"";
    FOut += key;
    FOut += "\":[";
    for (size_t i = 0; i < count; ++i) {
      if (i) FOut += ',';
      AppendNumber(FOut, each(i));
    }
    FOut += ']';
  }

  void Folders() {
    const size_t n = FOrder.size();
    // The scanned folder is named by its path, as du names it.
    std::string root = FScan.Folders.empty() ? FScan.ScanPath : FScan.Folders[0];
    if (root.size() > 1 && root.back() == platform::kPathDelim && root[root.size() - 2] != ':') root.pop_back();
    FRootName = root;
    FOut += ",\"folders\":{\"count\":";
    AppendNumber(FOut, n);
    Array("name", n, [&](size_t k) {
      if (k == 0) return NameIndex(FRootName);
      const uint32_t entry = FTotals.EntryOf(FOrder[k]);
      if (entry != TScanTree::kNone) return NameIndex(FScan.NameOf(FScan.Files[entry]));
      // A walked folder no entry stands for: the name its record keeps, or
      // the last part of the whole path it was kept with.
      const size_t folder = FOrder[k];
      if (FScan.Folders.Parent(folder) != TFolderList::kNoParent) return NameIndex(FScan.Folders.Name(folder));
      std::string_view own = FWholePaths.emplace_back(FScan.Folders.Name(folder));
      if (!own.empty()) own.remove_suffix(1);
      return NameIndex(own.substr(own.rfind(platform::kPathDelim) + 1));
    });
    Array("parent", n, [&](size_t k) -> int64_t {
      return k == 0 ? -1 : static_cast<int64_t>(FNumber[FTotals.Parent(FOrder[k])]);
    });
    Array("size", n, [&](size_t k) { return FTotals[FOrder[k]].SizeAsDu(); });
    Array("disk", n, [&](size_t k) { return FTotals[FOrder[k]].SizeOnDiskAsDu() / FUnit; });
    Array("files", n, [&](size_t k) { return FTotals[FOrder[k]].Files; });
    Array("modified", n, [&](size_t k) {
      const uint32_t entry = FTotals.EntryOf(FOrder[k]);
      return entry == TScanTree::kNone ? int64_t{-1} : DaysOf(FScan.DateModified(FScan.Files[entry]));
    });
    Array("unread", n, [&](size_t k) {
      const uint32_t entry = FTotals.EntryOf(FOrder[k]);
      return entry != TScanTree::kNone && FScan.WalkState(entry) == TWalkState::Unreadable ? 1 : 0;
    });
    Array("fileCount", n, [&](size_t k) { return FKeptStart[k + 1] - FKeptStart[k]; });
    Array("restCount", n, [&](size_t k) { return FRest[k].Count; });
    Array("restSize", n, [&](size_t k) { return FRest[k].Size; });
    Array("restDisk", n, [&](size_t k) { return FRest[k].SizeOnDisk / FUnit; });
    if (FRequest.Previous) Array("before", n, [&](size_t k) { return FRequest.Previous->Folder(FOrder[k]); });
    FOut += '}';
  }

  void Files() {
    const size_t n = FKept.size();
    FOut += ",\"files\":{\"count\":";
    AppendNumber(FOut, n);
    Array("name", n, [&](size_t i) { return NameIndex(FScan.NameOf(FScan.Files[FKept[i]])); });
    Array("size", n, [&](size_t i) { return FTotals.CountedSize(FKept[i]); });
    Array("disk", n, [&](size_t i) { return FTotals.CountedSizeOnDisk(FKept[i]) / FUnit; });
    Array("modified", n, [&](size_t i) { return DaysOf(FScan.DateModified(FScan.Files[FKept[i]])); });
    Array("category", n, [&](size_t i) { return static_cast<int>(FScan.Files[FKept[i]].FileCategory); });
    Looks();
    if (FRequest.Previous) Array("before", n, [&](size_t i) { return FRequest.Previous->Entry(FKept[i]); });
    if (FRequest.Duplicates) {
      // 1: the copy of a group that is kept, 2: a copy that wastes space
      // (every name of a file alike); 0 for the others.
      std::unordered_map<size_t, int> copies;
      for (const TDuplicateGroup& g : FRequest.Duplicates->Groups)
        for (const TDuplicateName& name : g.Names) copies[name.Entry] = name.File == 0 ? 1 : 2;
      Array("dupe", n, [&](size_t i) {
        const auto it = copies.find(FKept[i]);
        return it == copies.end() ? 0 : it->second;
      });
    }
    FOut += '}';
  }

  // The files of no known type that are coloured as libraries or programs,
  // by their numbers on the page (few, so listed rather than one per file).
  void Looks() {
    std::vector<size_t> library, program;
    for (size_t i = 0; i < FKept.size(); ++i) {
      const TFileObject& e = FScan.Files[FKept[i]];
      switch (FileLookOf(FScan.NameOf(e), FScan.Mode(FKept[i]), static_cast<int>(e.FileCategory))) {
        case TFileLook::Library:
          if (FRequest.LibraryCategory != kCategoryOther) library.push_back(i);
          break;
        case TFileLook::Program:
          if (FRequest.ProgramCategory != kCategoryOther) program.push_back(i);
          break;
        case TFileLook::AsCategory:
          break;
      }
    }
    FOut += ",\"look\":{\"libraryCategory\":";
    AppendNumber(FOut, FRequest.LibraryCategory);
    FOut += ",\"programCategory\":";
    AppendNumber(FOut, FRequest.ProgramCategory);
    Array("library", library.size(), [&](size_t k) { return library[k]; });
    Array("program", program.size(), [&](size_t k) { return program[k]; });
    FOut += '}';
  }

  struct TRest {
    int64_t Count = 0, Size = 0, SizeOnDisk = 0;
  };

  std::string& FOut;
  const TScanDetails& FScan;
  const TFolderTotals& FTotals;
  const TTreemapRequest& FRequest;
  const bool FPrivacy;
  int64_t FUnit = 1;
  std::vector<uint32_t> FOrder;   // page number -> Folders index
  std::vector<uint32_t> FNumber;  // Folders index -> page number
  std::vector<uint32_t> FKept;    // entries with a tile, folder by folder
  std::vector<size_t> FKeptStart;
  std::vector<TRest> FRest;
  std::string FRootName;
  std::vector<std::string_view> FNames;
  std::deque<std::string> FWholePaths;  // what names of FNames point into, beside the scan
  std::unordered_map<std::string_view, uint32_t> FNameIndex;
};

}  // namespace

void AppendTreemapPage(std::string& out, const TTreemapRequest& request) {
  out += kTreemapPageHead;
  TTreemapData(out, request).Write();
  out += kTreemapPageTail;
}

void WriteTreemapPage(const std::string& file_name, const TTreemapRequest& request) {
  WriteReportFile(file_name, "treemap", [&](TReportFile& file) {
    file.KeepBytes();  // the page is UTF-8, whatever the system's code page
    AppendTreemapPage(file.Buffer(), request);
    file.Checkpoint();
  });
}
