#include "platform/remove_tree.h"

namespace platform {

// The Windows build has no browser to delete from.
std::string RemoveTree(const std::string& path) {
  return "\"" + path + "\": deleting is not available in the Windows build";
}

}  // namespace platform
