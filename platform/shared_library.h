#pragma once
// A shared library opened while the program runs rather than linked to it:
// a library that only some runs need (the PostgreSQL client with its TLS and
// Kerberos libraries, the drawing library with its fonts) then costs nothing
// in the runs that never use it.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class SharedLibrary {
 public:
  virtual ~SharedLibrary() = default;
  // The address of the function `name`, or nullptr when the library has none.
  virtual void* Symbol(const char* name) const = 0;
};

// Opens the library `file` ("libpq.so.5") the way the system finds libraries
// for a program. nullptr when it cannot; `error` then says why.
std::unique_ptr<SharedLibrary> OpenSharedLibrary(const std::string& file, std::string& error);

// Sets `function` to the library's function `name`; false when it has none.
template <class F>
bool TakeFunction(const SharedLibrary& library, const char* name, F& function) {
  function = reinterpret_cast<F>(library.Symbol(name));
  return function != nullptr;
}

// Opens `file`, kept open to the end, and lets `take` take its functions
// (naming in `missing` one it did not find). Returns "" when all went well,
// else why not, naming the library as `what` ("the drawing library").
std::string LoadLibraryFunctions(const std::string& file, const std::string& what,
                                 const std::function<void(const SharedLibrary&, std::string& missing)>& take);

}  // namespace platform
