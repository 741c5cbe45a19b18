// Standard output on Linux: the locale's character set, one write per text.
#include <cstdio>

#include "platform/platform.h"

namespace platform {

namespace {
bool WriteTo(std::FILE* stream, const std::string& utf8) {
  const std::string text = ToOutputCharset(utf8);
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}
}  // namespace

bool WriteStandardOutput(const std::string& utf8) { return WriteTo(stdout, utf8); }
bool WriteStandardError(const std::string& utf8) { return WriteTo(stderr, utf8); }

}  // namespace platform
