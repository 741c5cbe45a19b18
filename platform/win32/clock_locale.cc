// Local time, the user's number format and the ANSI code page on Windows.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {
TDateTime FromSystemTime(const SYSTEMTIME& t) {
  TDateTime out;
  out.Year = t.wYear;
  out.Month = t.wMonth;
  out.Day = t.wDay;
  out.Hour = t.wHour;
  out.Minute = t.wMinute;
  out.Second = t.wSecond;
  out.DayOfWeek = t.wDayOfWeek;
  return out;
}
}  // namespace

TDateTime Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return FromSystemTime(t);
}

bool LocalTimeOf(int64_t unix_seconds, TDateTime& out) {
  // Seconds since 1970 to 100-nanosecond ticks since 1601, within FILETIME's range.
  constexpr int64_t kEpochSeconds = 11644473600LL;
  if (unix_seconds < -kEpochSeconds || unix_seconds > 900000000000LL) return false;
  const uint64_t ticks = static_cast<uint64_t>(unix_seconds + kEpochSeconds) * 10000000ULL;
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return false;
  if (t.wYear < 1 || t.wYear > 9999) return false;
  out = FromSystemTime(t);
  return true;
}

char LocaleDecimalSeparator() {
  static const char separator = [] {
    wchar_t buffer[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) == 2 && buffer[0] < 128)
      return static_cast<char>(buffer[0]);
    return '.';
  }();
  return separator;
}

std::string OutputCharsetName() {
  const UINT code_page = GetACP();
  if (code_page == CP_UTF8) return "utf-8";
  if (code_page == 932) return "shift_jis";
  if (code_page == 936) return "gbk";
  if (code_page == 949) return "euc-kr";
  if (code_page == 950) return "big5";
  return "windows-" + std::to_string(code_page);
}

std::string OutputCharsetDescription() { return "the ANSI code page"; }

std::string ToOutputCharset(const std::string& utf8) { return ToOutputCharset(utf8, false, nullptr); }

std::string FromSystemCharset(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  const int length = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (n <= 0) return bytes;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), n);
  return win32::Narrow(wide);
}

std::string NameUpperCase(const std::string& utf8) {
  std::wstring wide = win32::Widen(utf8);
  if (wide.empty()) return utf8;
  // One unit for one unit, as the file system's own table maps them.
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                              wide.data(), static_cast<int>(wide.size()), nullptr, nullptr, 0);
  return n == static_cast<int>(wide.size()) ? win32::Narrow(wide) : utf8;
}

namespace {
// Converts UTF-16 to the ANSI code page, "?" for what it cannot hold (never
// a best-fit look-alike); `lossy` says whether that happened.
std::string ToAnsi(const wchar_t* text, int length, bool& lossy) {
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, "?", &used_default);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, out.data(), n, "?", &used_default);
  lossy = used_default != FALSE;
  return out;
}
}  // namespace

std::string ToOutputCharset(const std::string& utf8, bool references, size_t* lost) {
  const std::wstring wide = win32::Widen(utf8);
  if (wide.empty()) return {};
  if (GetACP() == CP_UTF8) return win32::Narrow(wide);  // a system set to UTF-8 holds everything
  bool lossy = false;
  std::string whole = ToAnsi(wide.data(), static_cast<int>(wide.size()), lossy);
  if (!lossy) return whole;
  // Rare: some character is not in the code page. Character by character
  // (a surrogate pair is one character), to count it or write its reference.
  std::string out;
  for (size_t i = 0; i < wide.size();) {
    const bool pair = i + 1 < wide.size() && wide[i] >= 0xD800 && wide[i] < 0xDC00 &&
                      wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000;
    const int units = pair ? 2 : 1;
    std::string one = ToAnsi(wide.data() + i, units, lossy);
    if (lossy) {
      const uint32_t code = pair ? 0x10000 + ((wide[i] - 0xD800) << 10) + (wide[i + 1] - 0xDC00) : wide[i];
      one = references ? "&#" + std::to_string(code) + ";" : "?";
      if (lost) ++*lost;
    }
    out += one;
    i += units;
  }
  return out;
}

}  // namespace platform
