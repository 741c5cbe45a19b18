// Built only where the client library's header is (not the Windows build).
#ifdef TARVELO_HAVE_LIBPQ

#include "history/libpq_library.h"

#include <string>

#include "platform/shared_library.h"
#include "util/errors.h"

const TLibPq& LibPq() {
  static TLibPq functions{};
  // The loader runs once, on the first call, because both statics are initialized only then; its
  // error text is kept, so every later call sees the same result.
  static const std::string error = platform::LoadLibraryFunctions(
      "libpq.so.5", "the PostgreSQL client library", [](const platform::SharedLibrary& library, std::string& missing) {
// Only the first function that cannot be taken is named, since `missing` is set only while it is
// still empty.
#define TARVELO_LIBPQ_TAKE(name) \
  if (!platform::TakeFunction(library, #name, functions.name) && missing.empty()) missing = #name;
        TARVELO_LIBPQ_FUNCTIONS(TARVELO_LIBPQ_TAKE)
#undef TARVELO_LIBPQ_TAKE
      });
  // An open that failed throws again on every call, not just the first.
  if (!error.empty()) throw EDatabaseError(error);
  return functions;
}

#endif  // TARVELO_HAVE_LIBPQ
