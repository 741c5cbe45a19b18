/*
 * Opens the drawing library on the first call and fills a static table with each listed function,
 * noting only the first one missing; the error is computed once, so every call after a failed load
 * throws it again.
 */
#include "platform/posix/cairo_library.h"

#include <string>

#include "platform/shared_library.h"
#include "util/errors.h"

namespace platform {

const TCairoLibrary& CairoLibrary() {
  static TCairoLibrary functions{};
  static const std::string error =
      LoadLibraryFunctions("libcairo.so.2", "the drawing library", [](const SharedLibrary& library, std::string& missing) {
#define TARVELO_CAIRO_TAKE(name) \
  if (!TakeFunction(library, #name, functions.name) && missing.empty()) missing = #name;
        TARVELO_CAIRO_FUNCTIONS(TARVELO_CAIRO_TAKE)
#undef TARVELO_CAIRO_TAKE
      });
  if (!error.empty()) throw EInOutError(error);
  return functions;
}

}  // namespace platform
