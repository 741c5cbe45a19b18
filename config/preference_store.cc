/*
 * Chooses how the current user's preferences are kept. OpenUserPreferences returns the system
 * registry when platform::HasUserRegistry() reports one, and otherwise a store built on the
 * registry file. The file store loads that file when it is constructed, serves reads and writes
 * from memory, and writes everything back in Save. The system store makes one platform call per
 * value, and Save has nothing to do there.
 */
#include "config/preference_store.h"

#include "config/registry_store.h"
#include "platform/user_registry.h"

namespace {
// The registry file, read whole and written back whole on Save.
class TFilePreferences : public TPreferenceStore {
 public:
  TFilePreferences() : FStore(TRegistryStore::DefaultFileName()) {}
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const override {
    return FStore.ReadString(key, name);
  }
  std::optional<uint32_t> ReadInteger(const std::string& key, const std::string& name) const override {
    return FStore.ReadInteger(key, name);
  }
  void WriteString(const std::string& key, const std::string& name, const std::string& value) override {
    FStore.Write(key, name, value);
  }
  // Until this runs, writes made through FStore.Write are only in memory.
  void Save() override { FStore.Save(); }

 private:
  TRegistryStore FStore;
};

// The system's own registry, one call per value.
class TSystemPreferences : public TPreferenceStore {
 public:
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const override {
    auto v = platform::ReadUserRegistryValue(key, name);
    if (!v) return std::nullopt;
    // A value that exists with another kind is not treated as missing: it goes to
    // ThrowRegistryTypeError, so the caller's default is never used silently.
    if (v->Type != platform::RegistryValue::Kind::Text) ThrowRegistryTypeError(key, name, kRegistryText, "");
    return v->Text;
  }
  std::optional<uint32_t> ReadInteger(const std::string& key, const std::string& name) const override {
    auto v = platform::ReadUserRegistryValue(key, name);
    if (!v) return std::nullopt;
    if (v->Type != platform::RegistryValue::Kind::Number) ThrowRegistryTypeError(key, name, kRegistryNumber, "");
    return v->Number;
  }
  void WriteString(const std::string& key, const std::string& name, const std::string& value) override {
    platform::WriteUserRegistryText(key, name, value);
  }
  // Each WriteString has already reached the registry, so there is nothing to flush.
  void Save() override {}

};
}  // namespace

std::unique_ptr<TPreferenceStore> OpenUserPreferences() {
  if (platform::HasUserRegistry()) return std::make_unique<TSystemPreferences>();
  return std::make_unique<TFilePreferences>();
}
