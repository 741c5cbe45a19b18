#pragma once
// Drives one scan of one folder tree: turns every entry the finder reports
// into a TFileObject of ScanResult.Files, records every folder visited in
// ScanResult.Folders and every owner in ScanResult.Users. The two analysis
// passes that follow are members too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scan/analysis.h"
#include "scan/find_file.h"
#include "scan/scan_details.h"

struct TSizeOfFolder {
  int64_t Data[2] = {0, 0};  // bytes, bytes on disk
};

class TQuorvaneScan {
 public:
  using TFoundNull = std::function<void(const std::string& aFileName)>;
  using TFoundTemp = std::function<void(const std::string& aFileName, const std::string& aSizeWords,
                                        const std::string& aSize)>;

  explicit TQuorvaneScan(bool aDebug);
  ~TQuorvaneScan();

  // Binds the finder's events to the engine's handlers.
  void SetFileScanMode();
  void SetScanFolder(const std::string& aFolder);
  void AddExcludedFolder(const std::string& aFolder);
  void AddExcludedFile(const std::string& aFile);
  void ClearFilters();

  // Walks the folder set by SetScanFolder; errors of the walk reach the caller.
  bool Scan();
  // First pass: categories, extensions, attribute and date slots, size bands,
  // empty and temporary files, owner totals and the engine's four totals.
  // False when some entry could not be processed.
  bool Analyse();
  // The engine's four totals alone, as the first pass counts them: what a
  // walk without the analysis (/noprocess) reports.
  void CountTotals();
  // Second pass: the totals of the top-level folders, and the single owner
  // when owners are not collected.
  bool AnalyseData(bool cleardata);

  // The first pass runs during the walk, each entry as soon as the walk has
  // made it, while the reading threads list the folders ahead; Analyse then
  // only completes it. The figures are the same either way.
  void SetAnalyseDuringWalk(bool on) { FAnalyseDuringWalk = on; }

  // Threads of the walk in all (1: one thread); the result is the same.
  void SetThreads(int threads) { FFindFile.Threads = threads < 1 ? 1 : threads; }
  int Threads() const { return FFindFile.Threads; }
  // What the walk leaves out: folders on other devices (/x), entries an
  // exclude pattern matches.
  void SetWalkRules(const TWalkRules& rules) { FFindFile.Rules = rules; }
  // Read the volume's own tables instead of walking (/direct).
  void SetDirect(const volume::DirectRequest& request) { FFindFile.Direct = request; }
  // The default: one per processor, at most 16.
  static int DefaultThreads();

  TSizeOfFolder SizeOfFolder(const std::string& aFolderName) const;
  int BuildRootListFromQuorvaneFiles();

  int64_t FileTotalSpace() const { return FFileTotalSpace; }
  int64_t FileOnDisk() const { return FFileOnDisk; }
  int32_t FileCount() const { return FFileCount; }
  int32_t FolderCount() const { return FFolderCount; }
  int64_t SizeOfCurrentScanFolder() const { return FSizeOfCurrentScanFolder; }
  int32_t Tag = 0;

  TFoundNull OnFoundNull;
  TFoundTemp OnFoundTemp;

 private:
  void FolderChange(const std::string& Folder, int64_t Tag, bool debug);
  size_t AddFolder(const std::string& Folder);
  int64_t FileMatch(const TFileDetails& FileInfo);
  void SearchBegin();
  int32_t OwnerIndex(uint32_t owner_id);
  void FolderUnreadable(const std::string& Folder, const std::string& cause, bool whole);
  class TEntryAnalysis;
  void BeginWalkAnalysis();
  void AnalyseDuringWalk(TFileObject& entry, size_t position);

  bool FDebug;
  TFindFile FFindFile;
  int64_t FSizeOfCurrentScanFolder = 0;
  std::string FileUsername;
  std::string FMainCurrentFolder;
  int32_t FMainCurrentFolderIndex = 0;
  int64_t FFileTotalSpace = 0;
  int64_t FFileOnDisk = 0;
  int32_t FFileCount = 0;
  int32_t FFolderCount = 0;

  // State of the walk in progress.
  int32_t FCurrentRootFolder = 0;  // top-level folder of the folder being listed
  int32_t FRootFoldersSeen = 0;    // top-level folders reported so far
  bool FInStartFolder = false;
  bool FAwaitStartFolder = false;
  bool FCollectOwners = false;
  int32_t FFallbackOwner = -1;
  uint32_t FLastOwnerId = 0;  // the files of a folder mostly share their owner
  int32_t FLastOwnerIndex = -1;
  std::unordered_map<uint32_t, int32_t> FOwnerOfId;      // owner id -> Users index
  std::unordered_map<std::string, int32_t> FOwnerOfName;  // name -> Users index
  // Files with more than one name met so far (device, file number): a name
  // of one of them met again is another name, whose bytes count no more.
  struct TFileKey {
    uint64_t Device, Inode;
    bool operator==(const TFileKey& o) const { return Device == o.Device && Inode == o.Inode; }
  };
  struct TFileKeyHash {
    size_t operator()(const TFileKey& k) const { return std::hash<uint64_t>{}(k.Inode * 0x9E3779B97F4A7C15ull ^ k.Device); }
  };
  std::unordered_set<TFileKey, TFileKeyHash> FLinkedFiles;
  bool FCountEachName = false;
  int64_t FCurrentFolderEntry = -1;  // position in Files of the current folder's entry
  int64_t FWalkBytes = 0;            // bytes of the files so far, for the progress

  bool FAnalyseDuringWalk = false;
  std::unique_ptr<TEntryAnalysis> FWalkAnalysis;  // the first pass while the walk runs
  bool FWalkAnalysisOk = true;
  size_t FWalkRootEntries = 0;  // the entries of the scanned folder come first: how many
};

// The engine of the run's scan.
extern TQuorvaneScan* ScanEngine;
