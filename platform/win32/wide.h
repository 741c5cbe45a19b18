#pragma once
// Conversions between the program's UTF-8 and the UTF-16 of the Win32 API,
// and the path forms the API needs.
#include <string>

namespace platform::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, size_t length);

// The path in the form that lifts the 260-character limit: "\\?\C:\..." or
// "\\?\UNC\server\share\...", for absolute drive and UNC paths; other paths
// are returned as they are. "/" becomes "\" (the prefix turns off that
// translation).
std::wstring LongPath(const std::string& utf8);

// "." or "..", which listings give and walks leave out.
inline bool IsDotName(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The text of a Win32 error code, without the trailing line break.
std::string ErrorText(unsigned long code);

}  // namespace platform::win32
