#include "scan/scan_engine.h"

#include <algorithm>
#include <thread>

#include "config/language_handler.h"
#include "config/language_texts.h"
#include "config/qv_windows.h"
#include "config/settings.h"
#include "config/system_global.h"
#include "config/utility.h"
#include "platform/directory_reader.h"
#include "platform/platform.h"
#include "scan/conversions.h"
#include "scan/entry_analysis.h"
#include "scan/file_extensions.h"
#include "scan/scan_details.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/progress.h"
#include "util/text.h"

namespace {
const ErrorKind kUnreadFolderError{"folder could not be read", "folders could not be read"};
const ErrorKind kMovedFolderError{"folder moved during the scan", "folders moved during the scan"};
}  // namespace

TQuorvaneScan::TQuorvaneScan(bool aDebug) : FDebug(aDebug) {
  SetFileScanMode();
  SetThreads(DefaultThreads());
}

// One reading thread per processor beside the thread that raises the events:
// with only as many threads as processors, the one helper of a two-processor
// machine mostly reads the very folder the walk waits for next.
int TQuorvaneScan::DefaultThreads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : static_cast<int>(std::min(processors + 1, 16u));
}

TQuorvaneScan::~TQuorvaneScan() = default;

void TQuorvaneScan::SetFileScanMode() {
  const bool debug = FDebug;
  FFindFile.OnFolderChange = [this, debug](const std::string& folder, int64_t tag) {
    FolderChange(folder, tag, debug);
  };
  FFindFile.OnFileMatch = [this](const TFileDetails& info) { return FileMatch(info); };
  FFindFile.OnSearchBegin = [this](TFindFile&) { SearchBegin(); };
  FFindFile.OnFolderUnreadable = [this](const std::string& folder, const std::string& cause, bool whole) {
    FolderUnreadable(folder, cause, whole);
  };
  FFindFile.OnFolderMoved = [](const std::string& folder) {
    // The entries are kept (they were there), under the path they had.
    ReportGroupedError(kMovedFolderError, "the tree changed under the walk; its entries carry the path it had",
                       folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder);
  };
  FFindFile.OnSearchFinish = nullptr;
}

void TQuorvaneScan::SetScanFolder(const std::string& aFolder) {
  FFindFile.Criteria().Files().SetLocation(aFolder);
}

void TQuorvaneScan::AddExcludedFolder(const std::string& aFolder) {
  FFindFile.Criteria().Files().Filters().push_back(aFolder);
}

void TQuorvaneScan::AddExcludedFile(const std::string& aFile) {
  FFindFile.Criteria().Files().Filters().push_back(aFile);
}

void TQuorvaneScan::ClearFilters() { FFindFile.Criteria().Files().Filters().clear(); }

bool TQuorvaneScan::Scan() {
  FFileTotalSpace = 0;
  FFileOnDisk = 0;
  FFileCount = 0;
  FFolderCount = 0;
  TUtility::WriteLnOut(LanguageText(lt::kScanning) + ": " + FFindFile.Criteria().Files().Location());
  LogDebug("Scan started");

  FCurrentRootFolder = 0;
  FRootFoldersSeen = 0;
  FInStartFolder = false;
  FCollectOwners = Settings && Settings->Optimisations.GetUserDetails;
  FFallbackOwner = -1;
  FOwnerOfId.clear();
  FOwnerOfName.clear();
  FLastOwnerIndex = -1;
  FileUsername.clear();
  for (size_t i = 0; i < ScanResult->Users.size(); ++i)
    FOwnerOfName.emplace(ScanResult->Users[i].Name, static_cast<int32_t>(i));
  FCurrentFolderEntry = -1;
  FWalkBytes = 0;
  FLinkedFiles.clear();
  FCountEachName = ScanResult->HardLinks == THardLinkRule::Each;
  BeginWalkAnalysis();
  FFindFile.Execute();
  FLinkedFiles = {};
  ReportWalkProgress(static_cast<int64_t>(ScanResult->Files.size()), FWalkBytes, {});
  ReportStepEnded();
  // The folders not read, one line per cause, once the progress line is done.
  FlushGroupedErrors();

  // Folders alone (or files that vanished) would leave no owner for the
  // folder entries' owner index 0 to point at.
  if (FCollectOwners && ScanResult->Users.empty() && !ScanResult->Files.empty()) {
    TUserData fallback;
    fallback.Name = LanguageText(lt::kOwnerNotSpecified);
    ScanResult->Users.push_back(std::move(fallback));
  }
  return true;
}

void TQuorvaneScan::CountTotals() {
  FFileTotalSpace = 0;
  FFileOnDisk = 0;
  FFileCount = 0;
  FFolderCount = 0;
  for (const TFileObject& e : ScanResult->Files) {
    if (e.IsFolder()) {
      ++FFolderCount;
      continue;
    }
    ++FFileCount;
    FFileTotalSpace += TScanDetails::CountedSize(e);
    FFileOnDisk += ScanResult->CountedSizeOnDisk(e);
  }
}

void TQuorvaneScan::SearchBegin() {
  const std::string& start = FFindFile.Criteria().Files().Location();
  if (SystemInfo) SystemInfo->DriveSectorSize = TQvWindows::GetDriveSectorSize(start);
  TStartFolderDetails& self = ScanResult->StartFolder;
  self = {};
  platform::DirectoryEntry info;
  if (FFindFile.StartFolderEntry(start, info)) {
    self.Known = true;
    self.OwnSize = info.Size;
    self.OwnSizeOnDisk = std::max<int64_t>(info.AllocatedSize, 0);
    self.ModifiedUnix = info.ModifiedTime;
    self.Device = info.Id.Device;
    self.Mode = info.Mode;
    self.OwnerId = info.OwnerId;
    self.GroupId = info.GroupId;
    FWalkBytes += self.OwnSize;
  }
  FInStartFolder = false;
  FAwaitStartFolder = true;
  FRootFoldersSeen = 0;
}

void TQuorvaneScan::FolderChange(const std::string& Folder, int64_t tag, bool debug) {
  if (FSizeOfCurrentScanFolder == 0 && OnFoundNull) OnFoundNull(FMainCurrentFolder);
  FSizeOfCurrentScanFolder = 0;
  FMainCurrentFolder = Folder;
  // The start folder is the first folder of the walk; every other folder
  // carries the number of the top-level folder it lies under.
  FInStartFolder = FAwaitStartFolder;
  FAwaitStartFolder = false;
  // A folder's tag: the position of its entry in Files (plus one) above 32
  // bits, the top-level folder it lies under below.
  FCurrentRootFolder = FInStartFolder ? 0 : static_cast<int32_t>(tag & 0xFFFFFFFF);
  FCurrentFolderEntry = FInStartFolder ? -1 : (tag >> 32) - 1;
  FMainCurrentFolderIndex = static_cast<int32_t>(AddFolder(Folder));
  ScanResult->SetFolderRoot(static_cast<size_t>(FMainCurrentFolderIndex), FCurrentRootFolder);
  if (debug) LogDebug("Folder: " + PrintableText(Folder));
  ReportWalkProgress(static_cast<int64_t>(ScanResult->Files.size()), FWalkBytes, Folder);
}

// The folder's record: its name and the folder it lies in, both taken from
// its entry when the entry stands for it (a folder left out by a filter
// carries the tag of the folder holding it: then the path decides).
size_t TQuorvaneScan::AddFolder(const std::string& Folder) {
  TFolderList& folders = ScanResult->Folders;
  if (FCurrentFolderEntry >= 0 && static_cast<size_t>(FCurrentFolderEntry) < ScanResult->Files.size()) {
    const TFileObject& entry = ScanResult->Files[static_cast<size_t>(FCurrentFolderEntry)];
    if (entry.IsFolder() && entry.FilePathIndex >= 0)
      return folders.AddChildAt(static_cast<size_t>(entry.FilePathIndex), ScanResult->NameOf(entry), Folder);
  }
  return folders.push_back(Folder);
}

// Every folder not read is kept with its cause, logged at Error and told on
// standard error at the end of the scan (one line per cause); the run then
// ends with status 1.
void TQuorvaneScan::FolderUnreadable(const std::string& Folder, const std::string& cause, bool whole) {
  ScanResult->UnreadFolders.push_back({Folder, cause, whole});
  // Shown as a folder is usually written: without the closing delimiter.
  const bool root = Folder.size() <= 1 || (Folder.size() == 3 && Folder[1] == ':');
  ReportGroupedError(kUnreadFolderError, cause, root ? Folder : Folder.substr(0, Folder.size() - 1));
  if (FCurrentFolderEntry < 0 || static_cast<size_t>(FCurrentFolderEntry) >= ScanResult->Files.size())
    return;
  // The entry is the folder's own unless a filter left that out.
  TFileObject& entry = ScanResult->Files[static_cast<size_t>(FCurrentFolderEntry)];
  const std::string_view name = ScanResult->NameOf(entry);
  if (Folder.size() > name.size() &&
      std::string_view(Folder).substr(Folder.size() - 1 - name.size(), name.size()) == name)
    entry.Walk = static_cast<uint8_t>(TWalkState::Unreadable);
}

void TQuorvaneScan::BeginWalkAnalysis() {
  FWalkAnalysis = FAnalyseDuringWalk ? std::make_unique<TEntryAnalysis>(*this) : nullptr;
  FWalkAnalysisOk = true;
  FWalkRootEntries = 0;
}

void TQuorvaneScan::AnalyseDuringWalk(TFileObject& entry, size_t position) {
  bool root = FWalkAnalysis->Add(entry, FWalkAnalysisOk);
  if (root) FWalkRootEntries = position + 1;
}

int32_t TQuorvaneScan::OwnerIndex(uint32_t owner_id) {
  if (owner_id == FLastOwnerId && FLastOwnerIndex >= 0) return FLastOwnerIndex;
  FLastOwnerId = owner_id;
  auto known = FOwnerOfId.find(owner_id);
  if (known != FOwnerOfId.end()) return FLastOwnerIndex = known->second;
  std::string name = FFindFile.OwnerNameOf(owner_id);
  if (name.empty()) name = LanguageText(lt::kOwnerNotSpecified);
  int32_t index;
  auto by_name = FOwnerOfName.find(name);
  if (by_name != FOwnerOfName.end()) {
    index = by_name->second;
  } else {
    TUserData user;
    user.Name = name;
    ScanResult->Users.push_back(std::move(user));
    index = static_cast<int32_t>(ScanResult->Users.size() - 1);
    FOwnerOfName.emplace(name, index);
  }
  FOwnerOfId.emplace(owner_id, index);
  return FLastOwnerIndex = index;
}

int64_t TQuorvaneScan::FileMatch(const TFileDetails& FileInfo) {
  if (FileInfo.WalkState == TWalkState::Excluded) {
    const bool folder = (FileInfo.Attributes & kAttrDirectory) && !(FileInfo.Attributes & kAttrSymlink);
    ScanResult->Excluded.push_back({FMainCurrentFolderIndex, std::string(FileInfo.Name), folder});
    return FCurrentRootFolder;
  }
  if (FileInfo.WalkState == TWalkState::OtherFileSystem) ++ScanResult->OtherFileSystemFolders;
  const int64_t position = static_cast<int64_t>(ScanResult->Files.size());
  TFileObject& entry = ScanResult->Files.emplace_back();
  ScanResult->SetName(entry, FileInfo.Name);
  entry.Walk = static_cast<uint8_t>(FileInfo.WalkState);
  entry.FilePathIndex = FMainCurrentFolderIndex;
  entry.FileSize = FileInfo.Size;
  ScanResult->SetDateAndTime(entry, TFileTime::Created, FileInfo.CreatedTime);
  ScanResult->SetDateAndTime(entry, TFileTime::Accessed, FileInfo.AccessedTime);
  ScanResult->SetDateAndTime(entry, TFileTime::Modified, FileInfo.ModifiedTime);
  entry.Attributes = FileInfo.Attributes;
  ++FSizeOfCurrentScanFolder;
  TEntryDetails details;
  details.ModifiedUnix = FileInfo.ModifiedUnix;
  details.Device = FileInfo.Device;
  details.Inode = FileInfo.Inode;
  details.LinkCount = FileInfo.LinkCount;
  details.Mode = FileInfo.Mode;
  details.OwnerId = FileInfo.OwnerId;
  details.GroupId = FileInfo.GroupId;
  if (entry.IsFolder()) {
    details.OwnSize = FileInfo.Size;
    details.OwnSizeOnDisk = std::max<int64_t>(FileInfo.SizeOnDisk, 0);
  } else if (FCollectOwners) {
    const int32_t previous = FLastOwnerIndex;
    details.Owner = OwnerIndex(FileInfo.OwnerId);
    if (details.Owner != previous || FileUsername.empty()) FileUsername = ScanResult->Users[details.Owner].Name;
  }
  ScanResult->SetDetails(entry, details);
  // Regular files only; where the system gives no mode, the attributes tell.
  const bool regular = FileInfo.Mode != 0 ? (FileInfo.Mode & 0170000) == 0100000
                                          : !entry.IsFolder() && !(FileInfo.Attributes & kAttrSymlink);
  if (ScanResult->FileStamps.Wanted(FileInfo.Size) && regular && FileInfo.Inode != 0 && FileInfo.ChangedNs >= 0)
    ScanResult->FileStamps.Keep(entry.NameOffset, FileInfo.Inode, FileInfo.ChangedNs);

  if (entry.IsFolder()) {
    entry.FileSize = 0;
    // The progress ends on the scan's figure as du counts it: the folders
    // entered take their own space.
    if (FileInfo.WalkState == TWalkState::Entered || FileInfo.WalkState == TWalkState::Unreadable)
      FWalkBytes += details.OwnSize;
    // A folder of the start folder opens a new top-level folder, numbered as
    // the analysis will number its RootFolders entry.
    const int64_t root = FInStartFolder ? ++FRootFoldersSeen : FCurrentRootFolder;
    if (FWalkAnalysis) AnalyseDuringWalk(entry, static_cast<size_t>(position));
    return ((position + 1) << 32) | root;
  }
  // The walk's order is the same with any number of threads, so the name
  // that counts is too.
  if (FileInfo.LinkCount > 1 && !FCountEachName && (FileInfo.Device != 0 || FileInfo.Inode != 0) &&
      !FLinkedFiles.insert({FileInfo.Device, FileInfo.Inode}).second)
    entry.OtherName = 1;
  FWalkBytes += TScanDetails::CountedSize(entry);
  ScanResult->SetSizeOnDisk(
      entry, FileInfo.SizeOnDisk >= 0 ? FileInfo.SizeOnDisk : TConvert::GetSizeOnDisk(entry.FileSize));
  if (FWalkAnalysis) AnalyseDuringWalk(entry, static_cast<size_t>(position));
  return FCurrentRootFolder;
}

TSizeOfFolder TQuorvaneScan::SizeOfFolder(const std::string& aFolderName) const {
  TSizeOfFolder result;
  const std::string needle = aFolderName + platform::kPathDelim;
  TFolderPathBuilder paths(ScanResult->Folders);
  for (const TFileObject& e : ScanResult->Files) {
    if (e.FileCategory == 0) continue;
    if (e.FilePathIndex < 0 || static_cast<size_t>(e.FilePathIndex) >= ScanResult->Folders.size()) continue;
    if (!Contains(paths.Path(static_cast<size_t>(e.FilePathIndex)), needle)) continue;
    result.Data[0] += e.FileSize;
    result.Data[1] += ScanResult->SizeOnDisk(e);
  }
  return result;
}

int TQuorvaneScan::BuildRootListFromQuorvaneFiles() {
  ScanResult->RootFiles.clear();
  int invalid = 0;
  for (TFileObject& e : ScanResult->Files) {
    if (e.FilePathIndex < 0 || static_cast<size_t>(e.FilePathIndex) >= ScanResult->Folders.size()) {
      ++invalid;
      LogError("FolderIndex invalid: " + std::to_string(e.FilePathIndex) + " " +
               PrintableText(ScanResult->NameOf(e)));
      e.FilePathIndex = 0;
    } else if (e.FilePathIndex == 0) {
      ScanResult->RootFiles.push_back(RootCopy(e));
    }
  }
  return invalid;
}
