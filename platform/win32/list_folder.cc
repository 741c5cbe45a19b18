/*
 * Lists the entries of one folder by enumerating "folder\*" with FindFirstFileExW and
 * FindNextFileW, skipping the dot names and appending each name with a folder flag to the caller's
 * vector. It returns true when the folder was read to its end, including when nothing matched.
 */
#include "platform/list_folder.h"

#include <windows.h>

#include <utility>

#include "platform/win32/wide.h"

namespace platform {

bool ListFolder(const std::string& folder, std::vector<FolderListEntry>& entries) {
  std::string pattern = folder;
  // A separator is added only when one is missing, so "C:\x" and "C:\x\" both become "C:\x\*".
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(win32::LongPath(pattern).c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // With no handle, only "nothing matched" counts as success; any other error returns false and
  // leaves the vector as it was.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  bool ok = true;
  for (;;) {
    const wchar_t* name = data.cFileName;
    if (!win32::IsDotName(name)) {
      FolderListEntry item;
      item.Name = win32::Narrow(name, wcslen(name));
      // A junction or a link to a folder is not a real folder.
      item.IsFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      entries.push_back(std::move(item));
    }
    if (!FindNextFileW(find, &data)) {
      // Running out of names is the normal end; any other error returns false but keeps the
      // entries already appended.
      ok = GetLastError() == ERROR_NO_MORE_FILES;
      break;
    }
  }
  FindClose(find);
  return ok;
}

}  // namespace platform
