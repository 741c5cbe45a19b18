/*
 * Walks each target folder tree, or replays a direct volume read, through a visitor that turns
 * every entry into a TFileDetails. The visitor filters entries by the criteria's wildcard masks
 * and passes them to the finder's event callbacks. Execute snapshots the criteria into
 * ActiveCriteria, prepares the optional direct read from the first target, raises OnSearchBegin,
 * walks each target, and raises OnSearchFinish on both normal and exceptional exit. Tags returned
 * by OnFileMatch for sub-folders become those folders' tags. Target folders are normalised and
 * matched ignoring ASCII case, and criteria rebuild their target list lazily after the location
 * changes.
 */
#include "scan/find_file.h"

#include <algorithm>
#include <array>

#include "platform/directory_reader.h"
#include "scan/tree_walk.h"
#include "platform/platform.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Step 5 of the mask match and the steps before it, on the rest of text and
// mask; recursion only at a "*".
bool MatchFrom(std::string_view t, std::string_view m) {
  // Matches literal and "?" characters up to the first "*" of the mask.
  size_t ti = 0, mi = 0;
  while (ti < t.size() && mi < m.size() && m[mi] != '*') {
    if (m[mi] != '?' && Fold(m[mi]) != Fold(t[ti])) return false;
    ++ti;
    ++mi;
  }
  // Text is left while the mask has ended without a "*", so the text is too long.
  if (ti < t.size() && !(mi < m.size() && m[mi] == '*')) return false;
  while (mi < m.size() && (m[mi] == '*' || m[mi] == '?')) ++mi;
  // Text used up matches only if the mask is, too. A mask ending in stars (and "?") matches any
  // remaining text.
  if (ti >= t.size() || mi >= m.size()) return mi >= m.size();
  // The first literal after the star run anchors the search. Each place it occurs in the text is
  // tried in turn, recursing on the rest. Example: "a.txt" with "*.TXT" anchors on ".", finds it
  // at 1, then matches "txt" against "TXT" case-folded.
  const char c = Fold(m[mi++]);
  for (;;) {
    while (ti < t.size() && Fold(t[ti]) != c) ++ti;
    if (ti >= t.size()) return false;
    ++ti;
    if (MatchFrom(t.substr(ti), m.substr(mi))) return true;
  }
}

// Local calendar time of a file time. Files of one tree share few distinct
// times, so conversions are remembered (exactly, per second).
class LocalTimeCache {
 public:
  const TDateTime& Convert(int64_t seconds) {
    // Direct-mapped by seconds modulo 4096. A colliding time simply replaces the slot, so results
    // stay exact and only the hit rate suffers.
    Slot& slot = slots_[static_cast<uint64_t>(seconds) % kSlots];
    // The used flag keeps the all-zero initial slot from passing as a cached conversion of second
    // 0.
    if (!slot.used || slot.seconds != seconds) {
      slot.used = true;
      slot.seconds = seconds;
      slot.value = Compute(seconds);
    }
    return slot.value;
  }

 private:
  static TDateTime Compute(int64_t seconds) {
    TDateTime t;
    // When the platform cannot convert the time, a fixed fallback date is returned and an error is
    // logged for each conversion that fails.
    if (platform::LocalTimeOf(seconds, t)) return t;
    // The calendar fields stay 0, which is no valid date: the fallback date.
    LogError("Invalid date: 0 / 0 / 0");
    TDateTime fallback;
    fallback.Year = 1975;
    fallback.Month = 4;
    fallback.Day = 17;
    fallback.DayOfWeek = 4;
    return fallback;
  }
  static constexpr size_t kSlots = 4096;
  struct Slot {
    int64_t seconds = 0;
    bool used = false;
    TDateTime value;
  };
  std::array<Slot, kSlots> slots_{};
};

class FinderVisitor : public TTreeVisitor {
 public:
  FinderVisitor(TFindFile& finder, bool filtered,
                const std::function<bool(std::string_view, std::string_view)>& accept)
      : finder_(finder), filtered_(filtered), accept_(accept) {}

  void FolderEntered(const std::string& folder, int64_t tag) override {
    // Remembered so that every entry of this folder, and any filtered-out sub-folder, carries the
    // tag.
    folder_tag_ = tag;
    if (finder_.OnFolderChange) finder_.OnFolderChange(folder, tag);
  }

  int64_t Entry(const std::string& folder, const platform::DirectoryEntry& entry,
                TWalkState state) override {
    // A folder left out of the report is still entered; it keeps the tag of
    // the folder that holds it.
    if (filtered_ && !accept_(folder, entry.Name)) return folder_tag_;
    TFileDetails d;
    d.Location = folder;
    d.Name = entry.Name;
    d.Attributes = entry.Attributes;
    d.Size = entry.Size;
    // The three times usually share few distinct seconds, so the cache saves most platform
    // conversions.
    d.CreatedTime = times_->Convert(entry.CreatedTime);
    d.ModifiedTime = times_->Convert(entry.ModifiedTime);
    d.AccessedTime = times_->Convert(entry.AccessedTime);
    d.SizeOnDisk = entry.AllocatedSize;
    d.OwnerId = entry.OwnerId;
    d.GroupId = entry.GroupId;
    d.Mode = entry.Mode;
    d.LinkCount = entry.LinkCount;
    d.Device = entry.Id.Device;
    d.Inode = entry.Id.Inode;
    d.ModifiedUnix = entry.ModifiedTime;
    d.ChangedNs = entry.ChangedNs;
    d.WalkState = state;
    d.FolderTag = folder_tag_;
    // Without a handler, a sub-folder inherits the parent's tag, as filtered entries do.
    if (!finder_.OnFileMatch) return folder_tag_;
    return finder_.OnFileMatch(d);
  }

  void FolderUnreadable(const std::string& folder, const std::string& cause, bool whole) override {
    if (finder_.OnFolderUnreadable) finder_.OnFolderUnreadable(folder, cause, whole);
  }

  void FolderMoved(const std::string& folder) override {
    if (finder_.OnFolderMoved) finder_.OnFolderMoved(folder);
  }

  void EntryUnreadable(const std::string& path, const std::string& cause) override {
    // An unreadable single entry reaches no event, only the debug log.
    LogDebug("Cannot read " + PrintableText(path) + ": " + cause);
  }

 private:
  TFindFile& finder_;
  bool filtered_;
  const std::function<bool(std::string_view, std::string_view)>& accept_;
  int64_t folder_tag_ = 0;
  // Holds the 4096-slot cache on the heap rather than inside the visitor, which Walk creates on
  // its stack.
  std::unique_ptr<LocalTimeCache> times_ = std::make_unique<LocalTimeCache>();
};

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) { return MatchFrom(text, mask); }

// --- target paths ---

std::string TTargetPaths::NormaliseFolder(const std::string& text) {
  // Example: "<  /data " is not an existing folder, so the text up to "<" is dropped, the blanks
  // trimmed, and the result made absolute with a delimiter appended.
  std::string s = text;
  // "<", ">", blanks and control characters are legal in Linux names: a text
  // that names an existing folder as given is that folder, never a mask
  // prefix to cut away.
  if (platform::DirectoryExists(s)) {
    s = platform::ExpandFullPath(s);
    if (s.back() != platform::kPathDelim) s += platform::kPathDelim;
    return s;
  }
  size_t gt = s.find('>');
  if (gt != std::string::npos) {
    s.erase(0, gt + 1);
  } else {
    size_t lt = s.find('<');
    if (lt != std::string::npos) s.erase(0, lt + 1);
  }
  size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  s = s.substr(first, last - first);
  s = platform::ExpandFullPath(s);
  if (s.empty() || s.back() != platform::kPathDelim) s += platform::kPathDelim;
  return s;
}

TTargetPath& TTargetPaths::AddFolderAndMasks(const std::string& FolderInfo) {
  const std::string folder = NormaliseFolder(FolderInfo);
  // An existing entry takes the spelling of the latest call.
  if (TTargetPath* existing = Find(folder)) {
    existing->fFolder = folder;
    return *existing;
  }
  FItems.push_back(TTargetPath{folder});
  return FItems.back();
}

TTargetPath& TTargetPaths::AddPath(const std::string& PathInfo) {
  // The folder part keeps its trailing delimiter. A path without one yields an empty folder text
  // for NormaliseFolder.
  size_t cut = PathInfo.rfind(platform::kPathDelim);
  return AddFolderAndMasks(cut == std::string::npos ? std::string() : PathInfo.substr(0, cut + 1));
}

TTargetPath* TTargetPaths::Find(const std::string& Folder) {
  for (TTargetPath& t : FItems)
    if (AsciiEqualNoCase(t.fFolder, Folder)) return &t;
  return nullptr;
}

// --- criteria ---

void TFileCriteria::SetLocation(const std::string& value) {
  if (value == fLocation) return;
  fLocation = value;
  // Dropping the target list makes TargetPaths rebuild it from the new location on next use.
  fTargetPaths.reset();
}

TTargetPaths& TFileCriteria::TargetPaths() {
  if (!fTargetPaths) {
    fTargetPaths = std::make_unique<TTargetPaths>();
    fTargetPaths->AddFolderAndMasks(fLocation);
  }
  return *fTargetPaths;
}

// Target paths are not copied; the destination rebuilds them from the location.
void TFileCriteria::Assign(const TFileCriteria& source) {
  SetLocation(source.fLocation);
  fFilters = source.fFilters;
}

void TFileCriteria::Clear() {
  SetLocation("");
  fFilters.clear();
}

bool TFileCriteria::Matches(std::string_view Folder, std::string_view FileName) const {
  if (fFilters.empty()) return true;
  std::string p;
  p.reserve(Folder.size() + FileName.size() + 1);
  p.append(Folder).append(FileName);
  // A name without a dot gets one, so a mask like "*.*" also covers "README", tested as "README.".
  if (FileName.find('.') == std::string_view::npos) p += '.';
  for (const std::string& line : fFilters) {
    std::string_view mask(line);
    // An exception mask accepts at its first match and ends the scan. Otherwise, the next mask is
    // tried.
    if (!mask.empty() && mask[0] == '>') {
      if (MatchesMask(p, mask.substr(1))) return true;
      continue;
    }
    if (!mask.empty() && mask[0] == '<') mask.remove_prefix(1);
    // A match of any other mask rejects the entry. An entry no mask matches is reported.
    if (MatchesMask(p, mask)) return false;
  }
  return true;
}

// --- finder ---

TFindFile::TFindFile() = default;

void TFindFile::DoSearchBegin() {
  if (OnSearchBegin) OnSearchBegin(*this);
}

void TFindFile::DoSearchFinish() {
  if (OnSearchFinish) OnSearchFinish(*this);
}

bool TFindFile::AcceptFile(std::string_view Folder, std::string_view Name) {
  // Outside Execute, ActiveCriteria is null and every entry is accepted.
  return ActiveCriteria ? ActiveCriteria->Matches(Folder, Name) : true;
}

void TFindFile::Execute() {
  // The search runs on a snapshot, so AcceptFile is not affected by changes to fCriteria made by
  // event handlers mid-search.
  ActiveCriteria = std::make_unique<TSearchCriteria>();
  ActiveCriteria->Assign(fCriteria);
  try {
    TTargetPaths& targets = ActiveCriteria->Files().TargetPaths();
    FDirect.reset();
    FDirectFailed = false;
    // Only the first target is considered for the direct read. Walk releases it after one replay,
    // so any later target is walked.
    if (Direct.On && targets.Count() > 0) PrepareDirect(targets.Items(0).fFolder);
    DoSearchBegin();
    const bool filtered = !fCriteria.Files().Filters().empty();
    for (size_t i = 0; i < targets.Count(); ++i) {
      // ActiveTarget points at this member copy, so it stays valid after ActiveCriteria and its
      // target list are released.
      FActiveTargetCopy = targets.Items(i);
      FActiveTarget = &FActiveTargetCopy;
      Walk(FActiveTargetCopy.fFolder, filtered);
    }
  } catch (...) {
    ActiveCriteria.reset();
    DoSearchFinish();
    throw;
  }
  ActiveCriteria.reset();
  DoSearchFinish();
}

// Reads the volume before the search begins, so that the search's start
// facts come from it; where it cannot be read, the folder is walked (a
// named volume that is not mounted has nothing to walk).
void TFindFile::PrepareDirect(const std::string& folder) {
  platform::VolumeLocation where;
  std::string why;
  auto direct = std::make_unique<volume::DirectRead>();
  if (volume::LocateDirect(Direct, folder, where, why) && direct->Read(where, why)) {
    LogInfo("Direct read of " + PrintableText(folder) + ": " + direct->Described());
    FDirect = std::move(direct);
    return;
  }
  // A named volume has no folder to fall back on, so the failure blocks the walk: Walk and
  // StartFolderEntry see FDirectFailed.
  if (!Direct.Volume.empty()) {
    FDirectFailed = true;
    ReportError("/direct cannot read \"" + PrintableText(Direct.Volume) + "\": " + why);
    return;
  }
  const std::string message = "/direct cannot read \"" + PrintableText(folder) + "\" directly (" + why +
                              "): the folder is walked instead";
  // Only a direct read the user asked for warns when it is replaced by the walk. Otherwise the
  // fallback is only logged.
  if (Direct.Asked)
    ReportWarning(message);
  else
    LogInfo(message);
}

std::string TFindFile::OwnerNameOf(uint32_t owner_id) const {
  // Volume owner names are available only while FDirect is held, that is, during the replay's
  // events.
  if (FDirect)
    if (const std::string* name = FDirect->OwnerNameOf(owner_id)) return *name;
  return platform::OwnerNameOfId(owner_id);
}

bool TFindFile::StartFolderEntry(const std::string& folder, platform::DirectoryEntry& out) const {
  if (FDirect) {
    out = FDirect->StartFacts();
    return true;
  }
  // After a named volume failed, no start facts are reported.
  if (FDirectFailed) return false;
  return platform::ReadFolderEntry(folder, out);
}

void TFindFile::Walk(const std::string& folder, bool filtered) {
  const std::function<bool(std::string_view, std::string_view)> accept =
      [this](std::string_view f, std::string_view n) { return AcceptFile(f, n); };
  FinderVisitor visitor(*this, filtered, accept);
  if (FDirectFailed) return;
  if (FDirect) {
    const TWalkCounts counts = FDirect->Replay(folder, visitor, Rules);
    // Releasing the read after one replay frees its tables and makes later calls fall back to the
    // system.
    FDirect.reset();
    LogInfo("The volume's tree of the folder was replayed: " + std::to_string(counts.Folders) + " folders");
    return;
  }
  const TWalkCounts counts = WalkTree(folder, visitor, Threads, Rules);
  if (counts.Threads > 1)
    LogDebug("Folders read ahead by the reading threads: " + std::to_string(counts.ReadAhead) + " of " +
             std::to_string(counts.Folders));
  // The allowed count is the larger of Threads and the network thread limit from Rules.
  LogInfo("The walk took " + std::to_string(counts.Threads) + (counts.Threads == 1 ? " thread" : " threads") +
          " of " + std::to_string(std::max(Threads, Rules.NetworkThreads)) + " allowed");
}
