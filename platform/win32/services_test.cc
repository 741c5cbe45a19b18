// The Win32 services, run under Wine in CI. Where Wine answers differently
// from Windows the test says so and asserts what both give.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/preference_store.h"
#include "platform/directory_reader.h"
#include "platform/list_folder.h"
#include "platform/md5.h"
#include "platform/platform.h"
#include "platform/user_registry.h"
#include "platform/win32/wide.h"
#include "scan/tree_walk.h"
#include "util/errors.h"

namespace {

using platform::win32::LongPath;
using platform::win32::Widen;

// Wine's ntdll exports wine_get_version and real Windows does not, so finding that export tells
// the two apart.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// A fresh folder in the user's temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    // The process id and the tick count keep parallel runs, and folders made at different ticks,
    // from sharing a name. The trailing separator lets callers append names directly.
    path_ = platform::win32::Narrow(base, wcslen(base)) + "tarvelo-win-" + std::to_string(GetCurrentProcessId()) +
            "-" + std::to_string(GetTickCount64()) + "\\";
    EXPECT_TRUE(platform::CreateDirectories(path_));
  }
  ~TempFolder() { Remove(path_); }
  const std::string& path() const { return path_; }

 private:
  // Removes depth first, contents before the folder, because RemoveDirectoryW removes only empty
  // folders. Real folders are recursed into, a folder link is removed without following it so its
  // target stays, and every other name is deleted as a file. Failures are ignored.
  static void Remove(const std::string& folder) {
    std::vector<platform::FolderListEntry> entries;
    platform::ListFolder(folder, entries);
    for (const auto& e : entries) {
      const std::string p = folder + e.Name;
      // INVALID_FILE_ATTRIBUTES has every bit set, so a name whose attributes cannot be read fails
      // the first test and falls to the RemoveDirectoryW branch.
      DWORD a = GetFileAttributesW(LongPath(p).c_str());
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        Remove(p + "\\");
      else if (a & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(LongPath(p).c_str());
      else
        DeleteFileW(LongPath(p).c_str());
    }
    RemoveDirectoryW(LongPath(folder).c_str());
  }
  std::string path_;
};

// The content is `size` copies of 'x', so the file ends up exactly `size` bytes long.
void WriteFileOf(const std::string& path, size_t size) { platform::WriteFileAtomically(path, std::string(size, 'x')); }

// Records what a walk reports: folders in the order they are entered, each entry keyed by its
// folder plus its name, and each folder that could not be read.
struct Recorder : TTreeVisitor {
  std::vector<std::string> folders;
  std::map<std::string, platform::DirectoryEntry> entries;  // by path; Name cleared
  std::vector<std::string> unreadable;
  void FolderEntered(const std::string& folder, int64_t) override { folders.push_back(folder); }
  int64_t Entry(const std::string& folder, const platform::DirectoryEntry& e, TWalkState) override {
    platform::DirectoryEntry copy = e;
    copy.Name = {};
    entries[folder + std::string(e.Name)] = copy;
    return 0;
  }
  void FolderUnreadable(const std::string& folder, const std::string&, bool) override {
    unreadable.push_back(folder);
  }
};

}  // namespace

TEST(Win32TextTest, LongPathFormsAndAnsiOutput) {
  EXPECT_EQ(LongPath("C:\\a\\b"), L"\\\\?\\C:\\a\\b");
  EXPECT_EQ(LongPath("C:/a/b"), L"\\\\?\\C:\\a\\b");
  EXPECT_EQ(LongPath("\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
  EXPECT_EQ(LongPath("C:\\a\\.hidden"), L"\\\\?\\C:\\a\\.hidden");
  EXPECT_EQ(LongPath("C:\\a\\..\\b"), L"C:\\a\\..\\b");  // the prefix would keep ".." literally
  EXPECT_EQ(LongPath("relative\\x"), L"relative\\x");
  // Every character the ANSI code page lacks becomes "?"; invalid UTF-8 too.
  const std::string converted = platform::ToOutputCharset("a\xE4\xB8\xAD" "b\xFF" "c");
  // The replacements are checked only when the ANSI code page is not UTF-8, because there the
  // multi-byte character and the stray byte have no mapping.
  if (GetACP() != CP_UTF8) {
    EXPECT_EQ(converted, "a?b?c");
  }
  // Markup characters pass through unchanged: the conversion does no escaping.
  EXPECT_EQ(platform::ToOutputCharset("plain <text> & \"quotes\""), "plain <text> & \"quotes\"");
  EXPECT_EQ(platform::kPathDelim, '\\');
}

TEST(Win32TextTest, Md5MatchesTheReferenceDigests) {
  // Each digest byte becomes two lowercase hex digits, high nibble first, so byte 0x9e gives "9e".
  auto hex = [](std::string_view s) {
    std::string out;
    for (uint8_t b : platform::Md5Digest(s)) {
      out += "0123456789abcdef"[b >> 4];
      out += "0123456789abcdef"[b & 15];
    }
    return out;
  };
  // The empty input takes the path where the hashing loop never runs.
  EXPECT_EQ(hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Win32FilesTest, CreateWriteAppendReadAndReplace) {
  TempFolder temp;
  // The two deepest levels have non-ASCII UTF-8 names, which must survive the conversion to wide
  // paths and back.
  const std::string deep = temp.path() + "a\\b \xC3\xA9\\\xE4\xB8\xAD";
  ASSERT_TRUE(platform::CreateDirectories(deep));
  EXPECT_TRUE(platform::DirectoryExists(deep));
  const std::string file = deep + "\\h.dat";
  // The second atomic write replaces the first in full, and the append adds to it, giving
  // "new\r\nmore\r\n"; the bytes come back with no line-end translation.
  platform::WriteFileAtomically(file, "old\r\n");
  platform::WriteFileAtomically(file, "new\r\n");
  platform::AppendToFile(file, "more\r\n");
  std::string content;
  ASSERT_TRUE(platform::ReadWholeFile(file, content));
  EXPECT_EQ(content, "new\r\nmore\r\n");
  EXPECT_TRUE(platform::FileExists(file));
  // FileExists is false for a folder.
  EXPECT_FALSE(platform::FileExists(deep));
  std::vector<platform::FolderListEntry> listed;
  ASSERT_TRUE(platform::ListFolder(deep, listed));
  ASSERT_EQ(listed.size(), 1u);  // no temporary file left beside it
  EXPECT_EQ(listed[0].Name, "h.dat");
  // A folder cannot be created under a path that names a file.
  EXPECT_FALSE(platform::CreateDirectories(file + "\\sub"));
  // Writing into a missing folder throws EInOutError instead of creating the folder, while reading
  // a missing file only returns false.
  EXPECT_THROW(platform::WriteFileAtomically(temp.path() + "none\\x", "x"), EInOutError);
  EXPECT_THROW(platform::AppendToFile(temp.path() + "none\\x", "x"), EInOutError);
  EXPECT_FALSE(platform::ReadWholeFile(temp.path() + "none", content));
  std::FILE* f = platform::OpenFile(deep + "\\\xC3\xA9.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(platform::FileExists(deep + "\\\xC3\xA9.txt"));
  // "." and ".." are resolved and the trailing separator is kept.
  EXPECT_EQ(platform::ExpandFullPath("C:\\x\\.\\y\\..\\z\\"), "C:\\x\\z\\");
}

TEST(Win32WalkTest, ListsEveryFolderBeforeItsSubFoldersAndNeverEntersALink) {
  TempFolder temp;
  const std::string root = temp.path();
  ASSERT_TRUE(platform::CreateDirectories(root + "a\\deep"));
  ASSERT_TRUE(platform::CreateDirectories(root + "b"));
  WriteFileOf(root + "top.txt", 10);
  WriteFileOf(root + "a\\one.bin", 1000);
  WriteFileOf(root + "a\\deep\\\xC3\xA9\xE4\xB8\xAD.txt", 3);
  // A link back to the root: followed, it would loop for ever.
  const bool linked = CreateSymbolicLinkW(Widen(root + "b\\loop").c_str(), Widen(root).c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  Recorder r;
  WalkTree(root, r, 1);
  // Depth first: a folder's own sub-folders before its next sibling.
  ASSERT_EQ(r.folders.size(), 4u);
  EXPECT_EQ(r.folders[0], root);
  // The entry right after a must be a\deep, which shows a folder's sub-folders come before its
  // next sibling.
  auto a = std::find(r.folders.begin(), r.folders.end(), root + "a\\");
  ASSERT_NE(a, r.folders.end());
  ASSERT_NE(a + 1, r.folders.end());
  EXPECT_EQ(a[1], root + "a\\deep\\");
  EXPECT_NE(std::find(r.folders.begin(), r.folders.end(), root + "b\\"), r.folders.end());
  EXPECT_TRUE(r.unreadable.empty());
  const auto& one = r.entries.at(root + "a\\one.bin");
  EXPECT_EQ(one.Size, 1000);
  EXPECT_FALSE(one.IsFolder);
  EXPECT_EQ(one.Attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_GT(one.ModifiedTime, 1600000000);
  // Entry keys name a folder without a trailing separator, while FolderEntered paths carry one.
  EXPECT_TRUE(r.entries.at(root + "a").IsFolder);
  EXPECT_EQ(r.entries.at(root + "a\\deep\\\xC3\xA9\xE4\xB8\xAD.txt").Size, 3);
  // Wine leaves out a link it cannot resolve; the black-box tests make one
  // from the host side.
  auto loop = r.entries.find(root + "b\\loop");
  // The link checks run only when the link could be made, and then either the walk reported it or
  // this is real Windows; under Wine a missing entry is accepted.
  if (linked && (loop != r.entries.end() || !UnderWine())) {
    ASSERT_NE(loop, r.entries.end());
    // A folder link is reported as not a folder but keeps its reparse attribute, the same rule
    // ListFolder applies.
    EXPECT_FALSE(loop->second.IsFolder);
    EXPECT_NE(loop->second.Attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  }
  // A folder that cannot be listed is reported and the walk goes on.
  Recorder missing;
  WalkTree(root + "gone\\", missing, 1);
  // The missing start folder is reported exactly once, as passed in, trailing separator included.
  EXPECT_EQ(missing.unreadable, std::vector<std::string>{root + "gone\\"});
}

TEST(Win32WalkTest, PathsBeyondTheOldLimitAreWalked) {
  // Real Windows refuses these without the long-path prefix; Wine never does.
  TempFolder temp;
  std::string deep = temp.path();
  // Each level adds 24 or 25 characters, so thirty levels add at least 720, far beyond the old
  // 260-character limit.
  for (int i = 0; i < 30; ++i) deep += "folder-of-some-length-" + std::to_string(i) + "\\";
  ASSERT_TRUE(platform::CreateDirectories(deep));
  WriteFileOf(deep + "leaf.txt", 7);
  ASSERT_GT(deep.size(), 600u);
  Recorder r;
  WalkTree(temp.path(), r, 1);
  EXPECT_EQ(r.entries.at(deep + "leaf.txt").Size, 7);
}

TEST(Win32NamesTest, UserComputerOwnerAndVolume) {
  EXPECT_FALSE(platform::UserName().empty());
  EXPECT_FALSE(platform::ComputerName().empty());
  EXPECT_FALSE(platform::ProfileFolder().empty());
  EXPECT_EQ(platform::GetEnvVar("TARVELO_SURELY_UNSET"), "");
  TempFolder temp;
  WriteFileOf(temp.path() + "mine.txt", 1);
  // The running user owns what it made (Wine maps the Unix owner to that user).
  EXPECT_EQ(platform::FileOwner(temp.path() + "mine.txt"), platform::UserName());
  // A missing file gives owner number 0, whose reserved slot in the owner table holds the empty
  // name.
  EXPECT_EQ(platform::FileOwner(temp.path() + "none.txt"), "");
  platform::DriveFigures figures;
  ASSERT_TRUE(platform::QueryDrive(temp.path(), figures));
  EXPECT_GT(figures.TotalBytes, 0);
  EXPECT_GE(figures.FreeBytes, 0);
  EXPECT_GT(figures.AllocationUnit, 0);
  EXPECT_EQ(platform::DriveKindOf(temp.path()), platform::DriveKind::Fixed);
  EXPECT_EQ(platform::DriveKindOf("\\\\server\\share\\x"), platform::DriveKind::Remote);
  platform::VolumeInfo volume;
  ASSERT_TRUE(platform::QueryVolume(temp.path(), volume));
  EXPECT_EQ(volume.Serial.size(), 8u);
  EXPECT_FALSE(volume.FileSystemName.empty());
  if (UnderWine()) {
    EXPECT_EQ(volume.FileSystemName, "NTFS");  // Wine names every drive so
  }
}

TEST(Win32RegistryTest, ValuesReadWithTheirTypeAndTextWritten) {
  // The process id keeps parallel runs from sharing values; the key is deleted at the end.
  const std::string key = "software\\kestrovia\\TarveloTest" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(platform::HasUserRegistry());
  platform::WriteUserRegistryText(key, "Text", "caf\xC3\xA9 \xE4\xB8\xAD");
  HKEY handle;
  // Number and Binary are written with the raw API because WriteUserRegistryText writes only
  // REG_SZ text.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, KEY_SET_VALUE, &handle), ERROR_SUCCESS);
  DWORD number = 42;
  RegSetValueExW(handle, L"Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), sizeof number);
  RegSetValueExW(handle, L"Binary", 0, REG_BINARY, reinterpret_cast<BYTE*>(&number), sizeof number);
  RegCloseKey(handle);

  auto store = OpenUserPreferences();
  EXPECT_EQ(store->ReadString(key, "Text"), "caf\xC3\xA9 \xE4\xB8\xAD");
  EXPECT_EQ(store->ReadInteger(key, "number"), 42u);  // names ignore case, as Windows does
  // A missing value and a missing key both give nullopt, while a value of the wrong type throws.
  EXPECT_EQ(store->ReadString(key, "Missing"), std::nullopt);
  EXPECT_EQ(store->ReadString("software\\no\\such\\key", "Text"), std::nullopt);
  EXPECT_THROW(store->ReadInteger(key, "Text"), ERegistryException);
  EXPECT_THROW(store->ReadString(key, "Number"), ERegistryException);
  EXPECT_THROW(store->ReadString(key, "Binary"), ERegistryException);
  // RegDeleteKeyW removes only the leaf key with its values; the parent keys created above it
  // stay.
  RegDeleteKeyW(HKEY_CURRENT_USER, Widen(key).c_str());
}
