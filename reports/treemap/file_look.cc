#include "reports/treemap/file_look.h"

#include "scan/scan_details.h"

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// ".so" followed by one or more ".N" version parts, at the end of the name.
bool IsVersionedLibrary(std::string_view name) {
  const size_t so = name.rfind(".so.");
  if (so == std::string_view::npos || so == 0) return false;
  std::string_view rest = name.substr(so + 4);
  while (true) {
    const size_t dot = rest.find('.');
    if (!AllDigits(rest.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    rest.remove_prefix(dot + 1);
  }
}

constexpr uint32_t kTypeMask = 0170000, kRegular = 0100000, kAnyExecute = 0111;

}  // namespace

TFileLook FileLookOf(std::string_view name, uint32_t mode, int category) {
  if (category != kCategoryOther) return TFileLook::AsCategory;
  if (IsVersionedLibrary(name)) return TFileLook::Library;
  if ((mode & kTypeMask) != kRegular || (mode & kAnyExecute) == 0) return TFileLook::AsCategory;
  // A name starting with its only dot (".profile") has no extension either.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || AllDigits(name.substr(dot + 1))) return TFileLook::Program;
  return TFileLook::AsCategory;
}
