#include "platform/shared_library.h"

namespace platform {

std::string LoadLibraryFunctions(const std::string& file, const std::string& what,
                                 const std::function<void(const SharedLibrary&, std::string& missing)>& take) {
  std::string error;
  std::unique_ptr<SharedLibrary> library = OpenSharedLibrary(file, error);
  if (!library) return what + " could not be opened: " + error;
  std::string missing;
  take(*library, missing);
  if (!missing.empty()) return what + " (" + file + ") has no function " + missing;
  // Never let go: the functions taken from it stay in use to the end.
  static_cast<void>(library.release());
  return "";
}

}  // namespace platform
