// The temporary-file matcher against each pattern tested alone, for any
// pattern list and any paths: the input is pattern lines, a zero byte, then
// path lines (each split into folder and name at its last "/").
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "scan/temp_patterns.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = FuzzText(data, size);
  const size_t zero = text.find('\0');
  if (zero == std::string::npos) return 0;
  std::vector<TTempPattern> patterns;
  for (const std::string& line : SplitLines(text.substr(0, zero)))
    if (std::optional<TTempPattern> p = ParseTempPattern(AsciiUpper(line))) patterns.push_back(*p);
  TTempMatcher matcher(patterns);
  int32_t folder_index = 0;
  std::string last_folder;
  for (const std::string& path : SplitLines(text.substr(zero + 1))) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (folder != last_folder) ++folder_index;
    last_folder = folder;
    bool expected = false;
    const std::string upper = AsciiUpper(path);
    for (const TTempPattern& p : patterns) expected = expected || p.Matches(upper);
    if (matcher.Matches(folder_index, folder, name) != expected) __builtin_trap();
  }
  return 0;
}
