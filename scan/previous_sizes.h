#pragma once
// What each folder and file of the current scan held in the scan before,
// matched by path: the growth colouring of the treemap. Fed the earlier
// scan's entries one at a time, wherever they are read from.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/folder_totals.h"
#include "scan/scan_tally.h"

class TPreviousSizes {
 public:
  // `ignore_case`: paths that differ only in the case of ASCII letters are
  // one, as on a file system that ignores case.
  TPreviousSizes(const TScanDetails& scan, const TFolderTotals& totals, bool ignore_case = false);

  // Asks Add to keep the entries that are gone, by the folder that held
  // them (the browser lists them); call before the first Add.
  void KeepGone() { FKeepGone = true; }
  // One entry of the earlier scan.
  void Add(const TTallyEntry& earlier);
  // Sums the folders up, each into the one above; call once after the last Add.
  void Finish();

  std::string Date;  // yyyymmddhhmmss of the earlier scan
  // The folder's size in the earlier scan as du counts it (see Finish);
  // -1 when it did not exist.
  int64_t Folder(size_t folder) const { return FExisted[folder] ? FBytes[folder] : -1; }
  // The earlier size of file entry `i` of Files; -1 when it is new.
  int64_t Entry(size_t i) const { return FMatcher.Before(i); }

  // An entry of a folder that is still there which is gone since: a file,
  // or a folder with the bytes of the files that were below it.
  struct TGone {
    uint32_t Folder = 0;  // the current folder that held it
    std::string Name;     // as the history keeps it
    int64_t Bytes = 0;
    int64_t Files = 0;
    bool Directory = false;
  };
  // Under KeepGone, in the order met.
  const std::vector<TGone>& Gone() const { return FGone; }

 private:
  // The current folder an earlier folder path lies in: itself, or its
  // nearest ancestor that still exists.
  uint32_t FolderOf(std::string_view path);

  // A folder path as it is looked up: upper-cased where case is ignored.
  std::string_view Key(std::string_view path);

  static uint64_t Hash(std::string_view key);

  // Keeps what Add met of an entry that is gone.
  void NoteGone(const TTallyEntry& earlier, uint32_t folder, bool matched);
  TGone& GoneEntry(uint32_t folder, std::string_view name, bool directory);

  const TScanDetails& FScan;
  const TFolderTotals& FTotals;
  bool FIgnoreCase;
  TFileMatcher FMatcher;
  std::string FKey;
  std::unordered_map<uint64_t, uint32_t> FIndexOfPath;  // by hash of the key of the path
  std::vector<int64_t> FBytes;
  std::vector<bool> FExisted;
  std::string FLastPath;
  uint32_t FLastFolder = 0;
  bool FLastExact = false;  // FLastFolder is the folder at FLastPath itself
  bool FKeepGone = false;
  std::vector<TGone> FGone;
  std::unordered_map<std::string, size_t> FGoneAt;  // by folder index and name
};
