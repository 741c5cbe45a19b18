// Linux has no registry; config/ keeps the stand-in file.
#include "platform/user_registry.h"

#include "util/errors.h"

namespace platform {

bool HasUserRegistry() { return false; }

std::optional<RegistryValue> ReadUserRegistryValue(const std::string&, const std::string&) {
  return std::nullopt;
}

void WriteUserRegistryText(const std::string& key, const std::string& name, const std::string&) {
  throw EInOutError("no registry to write \"" + name + "\" of \"" + key + "\" to");
}

}  // namespace platform
