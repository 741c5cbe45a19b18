#pragma once
// A shared library opened while the program runs rather than linked to it:
// a library that only some runs need (the PostgreSQL client with its TLS and
// Kerberos libraries, the drawing library with its fonts) then costs nothing
// in the runs that never use it.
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

}  // namespace platform
