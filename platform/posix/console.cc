// Standard output on Linux: the locale's character set, one write per text.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/output_hold.h"
#include "platform/platform.h"

namespace platform {

namespace {
bool WriteTo(std::FILE* stream, const std::string& utf8) {
  const std::string text = ToOutputCharset(utf8);
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}
}  // namespace

bool WriteStandardOutput(const std::string& utf8) { return KeepHeldOutput(utf8) || WriteTo(stdout, utf8); }
bool WriteStandardError(const std::string& utf8) { return WriteTo(stderr, utf8); }

void DetachStandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  // /dev/null in their place: a thread still writing is harmless.
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0) return;
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

}  // namespace platform
