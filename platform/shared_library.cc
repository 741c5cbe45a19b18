#include "platform/shared_library.h"

#include <mutex>
#include <vector>

namespace platform {

std::string LoadLibraryFunctions(const std::string& file, const std::string& what,
                                 const std::function<void(const SharedLibrary&, std::string& missing)>& take) {
  // Never closed: the functions taken from a library stay in use.
  static std::mutex lock;
  static std::vector<std::unique_ptr<SharedLibrary>> opened;
  std::string error;
  std::unique_ptr<SharedLibrary> library = OpenSharedLibrary(file, error);
  if (!library) return what + " could not be opened: " + error;
  std::string missing;
  take(*library, missing);
  if (!missing.empty()) return what + " (" + file + ") has no function " + missing;
  std::lock_guard<std::mutex> hold(lock);
  opened.push_back(std::move(library));
  return "";
}

}  // namespace platform
