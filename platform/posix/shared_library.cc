#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

class DlLibrary : public SharedLibrary {
 public:
  explicit DlLibrary(void* handle) : handle_(handle) {}
  // Never closed: functions of the library may be in use until the end.
  void* Symbol(const char* name) const override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<SharedLibrary> OpenSharedLibrary(const std::string& file, std::string& error) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : file + ": cannot be opened";
    return nullptr;
  }
  return std::make_unique<DlLibrary>(handle);
}

}  // namespace platform
