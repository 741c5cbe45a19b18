#include "reports/ncdu_export.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <vector>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/utility.h"
#include "platform/platform.h"
#include "reports/formatting.h"
#include "reports/report_file.h"
#include "scan/scan_details.h"
#include "scan/scan_tree.h"
#include "util/errors.h"
#include "util/escape.h"
#include "util/text.h"

namespace {

constexpr uint32_t kTypeBits = 0170000;
constexpr uint32_t kRegularFile = 0100000;

class TNcduWriter {
 public:
  TNcduWriter(TReportFile& file, const TScanDetails& scan)
      : FFile(file), FOut(file.Buffer()), FScan(scan), FPrivacy(TQvFormatting::PrivacyActive()) {}

  void Document() {
    const TScanTree tree(FScan);
    GroupExcluded();
    FOut += "[1,2,{\"progname\":\"tarvelo\",\"progver\":\"" TARVELO_VERSION "\",\"timestamp\":";
    AppendNumber(FOut, std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count());
    FOut += "},\n[{\"name\":";
    Name(RootName());
    if (FScan.Folders.empty()) {
      FOut += "}]]\n";
      return;
    }
    const uint64_t root_device = RootDevice(tree);
    if (root_device != 0) Number(",\"dev\":", root_device);
    const TStartFolderDetails& self = FScan.StartFolder;
    if (self.Known) {
      Sizes(self.OwnSize, self.OwnSizeOnDisk);
      Owner(self.Mode, self.OwnerId, self.GroupId);
      ModifiedTime(self.ModifiedUnix);
    }
    // The start folder not read (its own entry is the walk's first event).
    const auto& unread = FScan.UnreadFolders;
    if (!unread.empty() && unread.front().Path == FScan.Folders[0]) FOut += ",\"read_error\":true";
    FOut += '}';

    struct TFrame {
      uint32_t folder;
      size_t next;
      uint64_t device;  // inherited by what the folder holds; 0 unknown
    };
    std::vector<TFrame> stack{{0, tree.First(0), root_device}};
    while (!stack.empty()) {
      TFrame& frame = stack.back();
      if (frame.next == tree.End(frame.folder)) {
        Excluded(frame.folder);
        FOut += ']';
        stack.pop_back();
        continue;
      }
      Prefetch(tree, frame.next, tree.End(frame.folder));
      const uint32_t item = tree.Item(frame.next++);
      const uint64_t device = frame.device;
      FOut += ",\n";
      if (item >= tree.Entries()) {
        // A walked folder no entry stands for: its name, then its items.
        const uint32_t folder = static_cast<uint32_t>(item - tree.Entries());
        FOut += "[{\"name\":";
        Name(LastComponent(FScan.Folders[folder]));
        FOut += '}';
        stack.push_back({folder, tree.First(folder), device});
      } else if (!FScan.Files[item].IsFolder() || FScan.WalkState(item) == TWalkState::Link) {
        FOut += '{';
        Info(item, device);
        FOut += '}';
      } else {
        FOut += "[{";
        const uint64_t own = Info(item, device);
        FOut += '}';
        const uint32_t folder = tree.FolderOfEntry(item);
        if (folder == TScanTree::kNone)
          FOut += ']';
        else
          stack.push_back({folder, tree.First(folder), own});
      }
      FFile.Checkpoint();
    }
    FOut += "]\n";
  }

 private:
  // After the analysis the entries of one folder lie scattered over the
  // list: fetch the records a few items ahead, and their names a few less.
  // Inlined always: GCC takes a call that only prefetches for one without
  // effect and drops it.
#if defined(__GNUC__) || defined(__clang__)
  [[gnu::always_inline]]
#endif
  void Prefetch(const TScanTree& tree, size_t at, size_t end) const {
#if defined(__GNUC__) || defined(__clang__)
    constexpr size_t kRecordsAhead = 16, kNamesAhead = 8;
    if (at + kRecordsAhead < end && tree.Item(at + kRecordsAhead) < tree.Entries())
      __builtin_prefetch(&FScan.Files[tree.Item(at + kRecordsAhead)]);
    if (at + kNamesAhead < end && tree.Item(at + kNamesAhead) < tree.Entries())
      __builtin_prefetch(FScan.NameOf(FScan.Files[tree.Item(at + kNamesAhead)]).data());
#else
    (void)tree, (void)at, (void)end;
#endif
  }

  std::string RootName() const {
    std::string root = FScan.Folders.empty() ? FScan.ScanPath : FScan.Folders[0];
    // "/srv/data/" is named "/srv/data"; "/" and a drive's root ("D:\") stay.
    if (root.size() > 1 && root.back() == platform::kPathDelim && root[root.size() - 2] != ':') root.pop_back();
    return root;
  }

  // The scanned folder's own device, else that of the files it holds (a
  // folder in it may be another file system's mount point).
  uint64_t RootDevice(const TScanTree& tree) const {
    if (FScan.StartFolder.Known && FScan.StartFolder.Device != 0) return FScan.StartFolder.Device;
    uint64_t any_folder = 0;
    for (size_t at = tree.First(0); at < tree.End(0); ++at) {
      const uint32_t item = tree.Item(at);
      if (item >= tree.Entries() || FScan.Device(item) == 0) continue;
      if (!FScan.Files[item].IsFolder()) return FScan.Device(item);
      if (any_folder == 0) any_folder = FScan.Device(item);
    }
    return any_folder;
  }

  static std::string_view LastComponent(std::string_view folder) {
    if (!folder.empty() && folder.back() == platform::kPathDelim) folder.remove_suffix(1);
    const size_t cut = folder.rfind(platform::kPathDelim);
    return cut == std::string_view::npos ? folder : folder.substr(cut + 1);
  }

  void Name(std::string_view name) {
    if (FPrivacy)
      AppendJsonString(FOut, TQvFormatting::Privacy(name));
    else
      AppendJsonString(FOut, name);
  }

  void Number(const char* key, auto value) {
    FOut += key;
    AppendNumber(FOut, value);
  }

  // The entries exclude patterns left out, by folder, in walk order.
  void GroupExcluded() {
    const size_t folders = FScan.Folders.size();
    FExcludedStart.assign(folders + 1, 0);
    for (const TExcludedEntry& x : FScan.Excluded) ++FExcludedStart[TScanTree::FolderIndex(x.FolderIndex, folders) + 1];
    for (size_t k = 0; k < folders; ++k) FExcludedStart[k + 1] += FExcludedStart[k];
    FExcludedOrder.resize(FScan.Excluded.size());
    std::vector<size_t> fill(FExcludedStart.begin(), FExcludedStart.end() - 1);
    for (size_t k = 0; k < FScan.Excluded.size(); ++k)
      FExcludedOrder[fill[TScanTree::FolderIndex(FScan.Excluded[k].FolderIndex, folders)]++] = k;
  }

  // As ncdu writes what it leaves out: the name alone, never entered.
  void Excluded(uint32_t folder) {
    if (folder + 1 >= FExcludedStart.size()) return;
    for (size_t at = FExcludedStart[folder]; at < FExcludedStart[folder + 1]; ++at) {
      FOut += ",\n{\"name\":";
      Name(FScan.Excluded[FExcludedOrder[at]].Name);
      FOut += ",\"excluded\":\"pattern\"}";
    }
  }

  void Sizes(int64_t size, int64_t on_disk) {
    if (size > 0) Number(",\"asize\":", size);
    if (on_disk > 0) Number(",\"dsize\":", on_disk);
  }

  void Owner(uint32_t mode, uint32_t owner, uint32_t group) {
    if (mode == 0) return;
    Number(",\"uid\":", owner);
    Number(",\"gid\":", group);
    Number(",\"mode\":", mode);
  }

  // ncdu refuses negative numbers: a time before 1970 is left out.
  void ModifiedTime(int64_t seconds) {
    if (seconds >= 0) Number(",\"mtime\":", seconds);
  }

  // The fields of entry `i` inside its braces; returns the device its
  // contents inherit.
  uint64_t Info(size_t i, uint64_t parent_device) {
    const TFileObject& entry = FScan.Files[i];
    FOut += "\"name\":";
    Name(FScan.NameOf(entry));
    const bool folder = entry.IsFolder();
    const TWalkState walk = FScan.WalkState(i);
    // A folder's own sizes, as du and ncdu count them; none for one left
    // out (another file system, a loop, a pseudo file system).
    if (!folder)
      Sizes(entry.FileSize, FScan.SizeOnDisk(entry));
    else if (walk == TWalkState::Entered || walk == TWalkState::Unreadable)
      Sizes(FScan.FolderOwnSize(i), FScan.FolderOwnSizeOnDisk(i));
    uint64_t device = parent_device;
    if (folder && FScan.Device(i) != 0) {
      device = FScan.Device(i);
      if (device != parent_device) Number(",\"dev\":", device);
    }
    const uint32_t mode = FScan.Mode(i);
    Owner(mode, FScan.OwnerId(i), FScan.GroupId(i));
    ModifiedTime(FScan.ModifiedUnix(i));
    // Under /hardlinks:each every name counts its bytes: without the link
    // marks ncdu and gdu count them so too, and show the report's totals.
    if (!folder && FScan.LinkCount(i) > 1 && FScan.HardLinks == THardLinkRule::Once) {
      Number(",\"ino\":", FScan.Inode(i));
      FOut += ",\"hlnkc\":true";
      Number(",\"nlink\":", FScan.LinkCount(i));
    }
    const bool regular = mode != 0 ? (mode & kTypeBits) == kRegularFile : (entry.Attributes & kAttrSymlink) == 0;
    if (!folder && !regular) FOut += ",\"notreg\":true";
    if (folder) {
      switch (walk) {
        case TWalkState::Unreadable: FOut += ",\"read_error\":true"; break;
        case TWalkState::PseudoFileSystem: FOut += ",\"excluded\":\"kernfs\""; break;
        // A folder reached again through a bind mount: an alias of one above
        // it, which ncdu marks as it marks firmlinks.
        case TWalkState::Loop: FOut += ",\"excluded\":\"frmlnk\""; break;
        case TWalkState::OtherFileSystem: FOut += ",\"excluded\":\"othfs\""; break;
        case TWalkState::Excluded: FOut += ",\"excluded\":\"pattern\""; break;
        case TWalkState::Link: FOut += ",\"notreg\":true"; break;
        case TWalkState::Entered: break;
      }
    }
    return device;
  }

  TReportFile& FFile;
  std::string& FOut;
  const TScanDetails& FScan;
  const bool FPrivacy;
  std::vector<size_t> FExcludedStart;  // by folder, into FExcludedOrder
  std::vector<size_t> FExcludedOrder;  // indexes of Excluded
};

}  // namespace

void WriteNcduExportDocument(TReportFile& out) {
  out.KeepBytes();
  TNcduWriter(out, *ScanResult).Document();
}

void WriteNcduExport(const std::string& file_name) {
  TUtility::WriteLnOut(LanguageText(lt::kWritingReport) + " (ncdu): " + TUtility::TrimFileNameForOutput(file_name));
  TUtility::WriteLnOut("");
  try {
    TReportFile file;
    if (!file.Create(file_name)) {
      ReportCreateFailed(file_name, file.CreateError());
      return;
    }
    WriteNcduExportDocument(file);
    file.Close();
  } catch (const std::exception& e) {
    ReportWriteFailed(file_name, e);
  }
}
