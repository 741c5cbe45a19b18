#pragma once
// The stored preferences of the current user: the registry itself on
// Windows, elsewhere the registry file that stands in for it
// (config/registry_store.h). Key paths are given below HKEY_CURRENT_USER.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TPreferenceStore {
 public:
  virtual ~TPreferenceStore() = default;
  // Nothing when the value is missing; ERegistryException when it has another type.
  virtual std::optional<std::string> ReadString(const std::string& key, const std::string& name) const = 0;
  virtual std::optional<uint32_t> ReadInteger(const std::string& key, const std::string& name) const = 0;
  virtual void WriteString(const std::string& key, const std::string& name, const std::string& value) = 0;
  // Makes the writes lasting (the registry keeps each write at once).
  virtual void Save() = 0;
};

// The store of this system: reading never creates it.
std::unique_ptr<TPreferenceStore> OpenUserPreferences();
