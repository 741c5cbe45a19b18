#pragma once
// The file finder: walks one folder tree depth first and reports every entry
// (files and sub-folders) through events, folder by folder; a folder's
// entries all come before any of its sub-folders is entered. Optional
// wildcard masks leave entries out of the report (folders are still entered).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_details.h"
#include "scan/tree_walk.h"
#include "scan/volume/direct_read.h"

// One reported entry. The texts are valid only while the event runs.
struct TFileDetails {
  std::string_view Location;  // the folder being walked, ending in the delimiter
  std::string_view Name;
  uint32_t Attributes = 0;
  int64_t Size = 0;
  TDateTime CreatedTime;  // local time
  TDateTime ModifiedTime;
  TDateTime AccessedTime;
  int64_t SizeOnDisk = -1;  // bytes allocated, -1 when the file system does not say
  uint32_t OwnerId = 0;
  uint32_t GroupId = 0;
  uint32_t Mode = 0;       // POSIX st_mode bits; 0 when unknown
  uint32_t LinkCount = 0;  // 0 when unknown
  uint64_t Device = 0;     // device and file number of the entry; 0 when unknown
  uint64_t Inode = 0;
  int64_t ModifiedUnix = 0;  // seconds since the epoch
  int64_t ChangedNs = -1;   // as a content stamp gives it; -1 when unknown
  TWalkState WalkState = TWalkState::Entered;
  int64_t FolderTag = 0;  // the tag of the folder being walked (see TFindFile)
};

// ASCII letters compare without regard to case; "?" is any one character,
// "*" any run of characters.
bool MatchesMask(std::string_view text, std::string_view mask);

struct TTargetPath {
  std::string fFolder;  // normalised, ending in the delimiter
};

class TTargetPaths {
 public:
  // Normalises the folder text and returns its entry, appending a new one
  // when the folder is not there yet.
  TTargetPath& AddFolderAndMasks(const std::string& FolderInfo);
  // The same for the folder part of a path.
  TTargetPath& AddPath(const std::string& PathInfo);
  // The first entry whose folder equals `Folder` ignoring ASCII case.
  TTargetPath* Find(const std::string& Folder);
  size_t Count() const { return FItems.size(); }
  TTargetPath& Items(size_t i) { return FItems[i]; }
  // The normalisation: text up to a first ">" (else "<") dropped, blanks and
  // control characters trimmed, made absolute, delimiter appended.
  static std::string NormaliseFolder(const std::string& text);

 private:
  std::vector<TTargetPath> FItems;
};

class TFileCriteria {
 public:
  const std::string& Location() const { return fLocation; }
  void SetLocation(const std::string& value);
  const std::vector<std::string>& Filters() const { return fFilters; }
  std::vector<std::string>& Filters() { return fFilters; }
  void SetFilters(const std::vector<std::string>& value) { fFilters = value; }
  TTargetPaths& TargetPaths();
  void Assign(const TFileCriteria& source);
  void Clear();
  // The filter test: true when the entry is reported. Exception masks
  // (">" first) accept, other masks (an optional "<" first) reject; the first
  // mask that matches decides.
  bool Matches(std::string_view Folder, std::string_view FileName) const;

 private:
  std::string fLocation;
  std::vector<std::string> fFilters;
  std::unique_ptr<TTargetPaths> fTargetPaths;
};

class TSearchCriteria {
 public:
  TFileCriteria& Files() { return fFiles; }
  const TFileCriteria& Files() const { return fFiles; }
  void Assign(const TSearchCriteria& source) { fFiles.Assign(source.fFiles); }
  void Clear() { fFiles.Clear(); }
  bool Matches(std::string_view Folder, std::string_view Name) const {
    return fFiles.Matches(Folder, Name);
  }

 private:
  TFileCriteria fFiles;
};

class TFindFile {
 public:
  // An entry was found. For a sub-folder, the value returned becomes that
  // folder's tag: its folder-change event and its entries carry it, so a
  // client can tell which branch of the tree an entry lies in.
  using TFileMatchEvent = std::function<int64_t(const TFileDetails& FileInfo)>;
  // A folder is entered (also when it then cannot be listed); the tag is 0
  // for a start folder.
  using TFolderChangeEvent = std::function<void(const std::string& Folder, int64_t Tag)>;
  // The folder entered last could not be read, for `Cause` (the system's
  // message): wholly (nothing of it is reported) or in part.
  using TFolderUnreadableEvent =
      std::function<void(const std::string& Folder, const std::string& Cause, bool Whole)>;
  // A folder walked whole was moved or removed meanwhile (its entries carry
  // the path it had).
  using TFolderMovedEvent = std::function<void(const std::string& Folder)>;
  using TNotifyEvent = std::function<void(TFindFile& Sender)>;

  TFindFile();

  TSearchCriteria& Criteria() { return fCriteria; }
  void SetCriteria(const TSearchCriteria& value) { fCriteria.Assign(value); }

  TFileMatchEvent OnFileMatch;
  TFolderChangeEvent OnFolderChange;
  TFolderUnreadableEvent OnFolderUnreadable;
  TFolderMovedEvent OnFolderMoved;
  TNotifyEvent OnSearchBegin;
  TNotifyEvent OnSearchFinish;

  // Runs one search; the events are raised before it returns. An error of an
  // event handler ends the walk (OnSearchFinish is still raised) and reaches
  // the caller.
  void Execute();

  const TTargetPath* ActiveTarget() const { return FActiveTarget; }

  // Threads of the walk in all (1: the calling thread alone). The events
  // come in the same order whatever the number.
  int Threads = 1;
  // Which folders the walk leaves out (/x, exclude patterns).
  TWalkRules Rules;
  // Read the volume's own tables instead of walking (/direct): the events
  // are the walk's, under the same rules.
  volume::DirectRequest Direct;
  // The facts of the folder searched as its parent lists it (from the volume
  // when it is read directly). False when they cannot be read.
  bool StartFolderEntry(const std::string& folder, platform::DirectoryEntry& out) const;
  // The name of the owner id of an entry found: the volume's own where the
  // volume read keeps its owners (NTFS), else the system's.
  std::string OwnerNameOf(uint32_t owner_id) const;

 protected:
  virtual void DoSearchBegin();
  virtual void DoSearchFinish();
  virtual bool AcceptFile(std::string_view Folder, std::string_view Name);

 private:
  TSearchCriteria fCriteria;
  std::unique_ptr<TSearchCriteria> ActiveCriteria;
  const TTargetPath* FActiveTarget = nullptr;
  TTargetPath FActiveTargetCopy;
  void Walk(const std::string& folder, bool filtered);
  void PrepareDirect(const std::string& folder);
  std::unique_ptr<volume::DirectRead> FDirect;  // the volume read, until it is replayed
  bool FDirectFailed = false;  // a named volume could not be read: there is nothing to walk
};
