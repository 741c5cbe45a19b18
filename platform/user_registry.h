#pragma once
// The registry of the current user (HKEY_CURRENT_USER), where the system has
// one. Key paths are given below HKEY_CURRENT_USER, e.g. "software\\x\\y".
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True on Windows; elsewhere there is no registry and the functions below
// find nothing and write nothing.
bool HasUserRegistry();

struct RegistryValue {
  enum class Kind { Text, Number, Other } Type = Kind::Other;
  std::string Text;     // a text value (REG_SZ, REG_EXPAND_SZ), UTF-8
  uint32_t Number = 0;  // a REG_DWORD
};

// The value, or nothing when the key or the value does not exist.
std::optional<RegistryValue> ReadUserRegistryValue(const std::string& key, const std::string& name);
// Writes a text value, creating the key when missing. Throws EInOutError
// naming the key, the value and the cause.
void WriteUserRegistryText(const std::string& key, const std::string& name, const std::string& text);

}  // namespace platform
