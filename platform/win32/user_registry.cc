// HKEY_CURRENT_USER on Windows.
#include "platform/user_registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32/wide.h"
#include "util/errors.h"

namespace platform {

// The registry always exists on Windows.
bool HasUserRegistry() { return true; }

std::optional<RegistryValue> ReadUserRegistryValue(const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  // A key that cannot be opened gives nullopt, the same answer as a missing value.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  const std::wstring value_name = win32::Widen(name);
  DWORD type = 0, size = 0;
  // This first query only learns the type and the size in bytes.
  LONG status = RegQueryValueExW(handle, value_name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<unsigned char> data;
  // The value may grow between the two calls: ask again while it does.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // Room for one extra wide character past the reported size, zero-filled by the resize.
    data.resize(size + sizeof(wchar_t));
    DWORD got = size;
    status = RegQueryValueExW(handle, value_name.c_str(), nullptr, &type, data.data(), &got);
    if (status == ERROR_SUCCESS) {
      size = got;
      break;
    }
    // On ERROR_MORE_DATA, `got` holds the new size needed and the loop tries again; any other
    // status leaves the loop and ends in nullopt.
    if (status == ERROR_MORE_DATA) size = got;
  }
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return std::nullopt;
  RegistryValue value;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    value.Type = RegistryValue::Kind::Text;
    // The byte size is halved into wide characters and trailing zeros are dropped, so stored
    // "abc\0" becomes "abc".
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    value.Text = win32::Narrow(text);
  } else if (type == REG_DWORD && size == sizeof(DWORD)) {
    value.Type = RegistryValue::Kind::Number;
    DWORD number = 0;
    memcpy(&number, data.data(), sizeof number);
    value.Number = number;
  }
  return value;
}

void WriteUserRegistryText(const std::string& key, const std::string& name, const std::string& text) {
  HKEY handle = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &handle, nullptr);
  if (status == ERROR_SUCCESS) {
    const std::wstring wide = win32::Widen(text);
    status = RegSetValueExW(handle, win32::Widen(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide.c_str()),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  // A failure to create the key or to set the value throws, naming both the value and the key.
  if (status != ERROR_SUCCESS)
    throw EInOutError("Cannot write the registry value \"" + name + "\" of HKEY_CURRENT_USER\\" + key + ": " +
                      win32::ErrorText(static_cast<unsigned long>(status)));
}

}  // namespace platform
