// Folders on Windows: one listing per folder gives names and metadata
// together, through the long-path prefix so any depth works. The listing is
// read through a handle on the folder (FileIdBothDirectoryInfo), which gives
// each entry's file ID beside its times: with the volume's serial number a
// file is known as a content stamp knows it, without opening it. Where a
// file system gives no such listing, FindFirstFileExW (basic information,
// large fetches) lists the folder instead, without IDs. Reparse points (junctions, symbolic links, mount points) are
// reported with their attributes and never entered, so a junction that
// points above itself cannot loop the walk.
#include "platform/directory_reader.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/content_reader.h"
#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochOffset = 116444736000000000LL;

int64_t UnixSeconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const int64_t since = ticks - kEpochOffset;
  // Floor division: a time before 1970 stays in its own second.
  return since >= 0 ? since / 10000000 : -((-since + 9999999) / 10000000);
}

// The modification time as platform/content_reader's stamps give it:
// nanoseconds since 1970; -1 before (the stamps of such files are not kept).
int64_t StampNanoseconds(const FILETIME& t) {
  const int64_t ticks = (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return ticks >= kEpochOffset ? StampNs(ticks - kEpochOffset, 100) : -1;
}

FILETIME FileTimeOf(const LARGE_INTEGER& t) {
  FILETIME f;
  f.dwLowDateTime = t.LowPart;
  f.dwHighDateTime = static_cast<DWORD>(t.HighPart);
  return f;
}

// One entry of a folder listing.
struct ListedEntry {
  std::string Name;
  DWORD Attributes = 0;
  int64_t Size = 0;
  FILETIME Created{}, Modified{}, Accessed{};
  FILETIME Changed{};  // the change time, given with the file ID only
  bool HasId = false;  // Volume and FileId known
  uint64_t Volume = 0, FileId = 0;
};

enum class TListed { Complete, Broken, NotThisWay };

// Reads every entry of one folder through a handle on it, with file IDs.
// NotThisWay when the folder cannot be opened so or its file system gives
// no such listing (nothing was read then); Broken, with the Win32 error,
// when the listing breaks off (the entries read before are kept).
TListed ReadFolderWithIds(const std::string& folder, std::vector<ListedEntry>& entries, DWORD& error) {
  HANDLE dir = CreateFileW(win32::LongPath(folder).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return TListed::NotThisWay;
  BY_HANDLE_FILE_INFORMATION self;
  if (!GetFileInformationByHandle(dir, &self)) {
    CloseHandle(dir);
    return TListed::NotThisWay;
  }
  // Entries are aligned to 8 bytes in the buffer the system fills.
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  TListed result = TListed::Complete;
  for (bool first = true;; first = false) {
    if (!GetFileInformationByHandleEx(dir, FileIdBothDirectoryInfo, buffer.data(), bytes)) {
      error = GetLastError();
      if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) break;
      result = first ? TListed::NotThisWay : TListed::Broken;
      break;
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const size_t length = info->FileNameLength / sizeof(wchar_t);
      const std::wstring name(info->FileName, length);
      if (!win32::IsDotName(name.c_str())) {
        ListedEntry e;
        e.Name = win32::Narrow(name);
        e.Attributes = info->FileAttributes;
        e.Size = info->EndOfFile.QuadPart;
        e.Created = FileTimeOf(info->CreationTime);
        e.Modified = FileTimeOf(info->LastWriteTime);
        e.Accessed = FileTimeOf(info->LastAccessTime);
        e.Changed = FileTimeOf(info->ChangeTime);
        e.Volume = self.dwVolumeSerialNumber;
        e.FileId = static_cast<uint64_t>(info->FileId.QuadPart);
        e.HasId = e.FileId != 0;
        entries.push_back(std::move(e));
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  CloseHandle(dir);
  return result;
}

// Reads every entry of one folder. False, with the Win32 error, when the
// folder cannot be listed or the listing breaks off; the entries read before
// a break are kept.
bool ReadFolder(const std::string& folder, std::vector<ListedEntry>& entries, DWORD& error) {
  switch (ReadFolderWithIds(folder, entries, error)) {
    case TListed::Complete: return true;
    case TListed::Broken: return false;
    case TListed::NotThisWay: break;
  }
  const std::wstring pattern = win32::LongPath(folder + "*");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    // An empty drive root lists nothing at all: that is no failure.
    return error == ERROR_FILE_NOT_FOUND;
  }
  bool ok = true;
  for (;;) {
    if (!win32::IsDotName(data.cFileName)) {
      ListedEntry e;
      e.Name = win32::Narrow(data.cFileName, wcslen(data.cFileName));
      e.Attributes = data.dwFileAttributes;
      e.Size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      e.Created = data.ftCreationTime;
      e.Modified = data.ftLastWriteTime;
      e.Accessed = data.ftLastAccessTime;
      entries.push_back(std::move(e));
    }
    if (!FindNextFileW(find, &data)) {
      error = GetLastError();
      ok = error == ERROR_NO_MORE_FILES;
      break;
    }
  }
  FindClose(find);
  return ok;
}

}  // namespace

// --- one folder at a time ---

// Nothing stays open between reads: each listing is opened and closed whole,
// by path (a folder in use cannot be renamed on Windows), and no handle is
// given out.
struct FolderReader::State {
  std::vector<ListedEntry> listed;
  std::vector<size_t> name_offsets;
};

FolderReader::FolderReader() : state_(std::make_unique<State>()) {}
FolderReader::~FolderReader() = default;
FolderHandle::~FolderHandle() = default;

std::shared_ptr<FolderHandle> ParentOf(const FolderHandle&, const FolderId&) { return nullptr; }

void FolderReader::Read(const std::string& folder, const FolderRoute& route, const FolderId& expected,
                        bool keep, FolderListing& out) {
  List(folder, route, expected, out);
  DescribeEntries(folder, out, 0, out.Entries.size());
  CompleteListing(out, keep);
}

void FolderReader::Read(const std::string& folder, const FolderId& expected, FolderListing& out) {
  Read(folder, FolderRoute{}, expected, false, out);
}

// The listing gives names, attributes, sizes and times; owners and link
// counts need each entry opened, which DescribeEntries does.
void FolderReader::List(const std::string& folder, const FolderRoute& /*route*/, const FolderId& /*expected*/,
                        FolderListing& out) {
  out.Clear();
  std::vector<ListedEntry>& listed = state_->listed;
  listed.clear();
  DWORD error = 0;
  const bool complete = ReadFolder(folder, listed, error);
  out.Opened = complete || !listed.empty() || error == ERROR_NO_MORE_FILES;
  if (!complete) out.Error = win32::ErrorText(error);
  if (!complete && listed.empty()) out.Opened = false;
  out.OutOfHandles =
      !out.Opened && (error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES);
  std::vector<size_t>& offsets = state_->name_offsets;
  offsets.clear();
  for (const ListedEntry& l : listed) {
    offsets.push_back(out.Names.size());
    out.Names += l.Name;
    DirectoryEntry& e = out.Entries.emplace_back();
    e.Attributes = l.Attributes;
    const bool directory = (l.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool reparse = (l.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Reparse points (junctions, links, mount points) are never entered, so
    // no loop can arise and no identity is needed.
    e.IsFolder = directory && !reparse;
    e.Size = directory ? 0 : l.Size;
    e.CreatedTime = UnixSeconds(l.Created);
    e.ModifiedTime = UnixSeconds(l.Modified);
    e.AccessedTime = UnixSeconds(l.Accessed);
    if (l.HasId) {
      e.Id = {l.Volume, l.FileId};
      e.ChangedNs = ChangedStamp(StampNanoseconds(l.Modified), StampNanoseconds(l.Changed));
    }
  }
  for (size_t i = 0; i < out.Entries.size(); ++i)
    out.Entries[i].Name = std::string_view(out.Names).substr(offsets[i], listed[i].Name.size());
  out.Outcome.assign(out.Entries.size(), 0);
}

void DescribeEntries(const std::string& folder, FolderListing& listing, size_t begin, size_t end) {
  std::string path;
  for (size_t i = begin; i < end; ++i) {
    DirectoryEntry& e = listing.Entries[i];
    path.assign(folder).append(e.Name);
    if (e.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
      e.OwnerId = win32::OwnerIdOfFile(win32::LongPath(path));
    } else {
      // The owner needs the file opened; the link count and file index come
      // from the same handle, so counting a file with several names once
      // costs one query more per file.
      const win32::FileOwnerAndLinks more = win32::OwnerAndLinksOfFile(win32::LongPath(path));
      e.OwnerId = more.OwnerId;
      e.LinkCount = more.LinkCount;
      if (more.LinkCount > 1) e.Id = {more.Volume, more.Index};
    }
  }
}

void CompleteListing(FolderListing& listing, bool /*keep*/) {
  listing.Outcome.clear();
  listing.Handle.reset();
}

// No folder is held open here, so none is reached from one.
bool FolderMovedAway(const FolderHandle&, std::string_view, const FolderId&) { return false; }

// Only the times: a folder's size, owner and mode mean nothing here.
bool ReadFolderEntry(const std::string& folder, DirectoryEntry& out) {
  out = DirectoryEntry();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(win32::LongPath(folder).c_str(), GetFileExInfoStandard, &data)) return false;
  out.Attributes = data.dwFileAttributes;
  out.IsFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.CreatedTime = UnixSeconds(data.ftCreationTime);
  out.ModifiedTime = UnixSeconds(data.ftLastWriteTime);
  out.AccessedTime = UnixSeconds(data.ftLastAccessTime);
  return true;
}

}  // namespace platform
