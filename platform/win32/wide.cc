#include "platform/win32/wide.h"

#include <windows.h>

namespace platform::win32 {

std::wstring Widen(const std::string& utf8) {
  // Empty input returns at once. Both conversion calls get an explicit length, so the result
  // carries no terminating null.
  if (utf8.empty()) return {};
  // A failed conversion gives 0 here, and the result is then an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* utf16, size_t length) {
  if (length == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

std::wstring LongPath(const std::string& utf8) {
  std::wstring path = Widen(utf8);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  // A drive path looks like "C:\x" and a UNC path starts with two backslashes, as in
  // "\\server\share".
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
  if (!drive && !unc) return path;
  // The prefix passes the path on unparsed: "." and ".." must be gone first.
  size_t start = 0;
  // Checks each backslash-separated part. Because start may equal size, an empty part after a
  // final backslash is checked as well. Any "." or ".." part returns the path without a prefix, so
  // "C:\a\..\b" stays as it is.
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L"." || part == L"..") return path;
    start = end + 1;
  }
  // For "\\server\share\x", the two leading backslashes give way to \\?\UNC\, giving
  // "\\?\UNC\server\share\x". "C:\x" simply gains the prefix and becomes "\\?\C:\x".
  return unc ? L"\\\\?\\UNC\\" + path.substr(2) : L"\\\\?\\" + path;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
  // through &buffer, which is why the address is cast. The buffer is released with LocalFree
  // below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? Narrow(buffer, n) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A code with no system text still gets a message, such as "error 1234".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace platform::win32
