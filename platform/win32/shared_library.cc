#include "platform/shared_library.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

class Win32Library : public SharedLibrary {
 public:
  explicit Win32Library(HMODULE module) : module_(module) {}
  // Never freed: functions of the library may be in use until the end.
  void* Symbol(const char* name) const override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::unique_ptr<SharedLibrary> OpenSharedLibrary(const std::string& file, std::string& error) {
  HMODULE module = LoadLibraryW(win32::Widen(file).c_str());
  if (!module) {
    error = file + ": " + win32::ErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32Library>(module);
}

}  // namespace platform
