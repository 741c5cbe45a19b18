// Whole-file replacement shared by every platform: the system calls are in
// each platform's AtomicFile.
#include "platform/atomic_file.h"

#include "platform/platform.h"
#include "util/errors.h"

namespace platform {

NameClaim& NameClaim::operator=(NameClaim&& other) noexcept {
  if (this != &other) {
    Release();
    FPath = std::move(other.FPath);
    FVolume = other.FVolume;
    FIndex = other.FIndex;
    FCleanup = std::move(other.FCleanup);
    other.FPath.clear();
  }
  return *this;
}

std::string TemporaryNameBeside(const std::string& target, unsigned long process, unsigned counter) {
  constexpr size_t kNameMax = 255;
  const std::string suffix = ".tmp" + std::to_string(process) + "_" + std::to_string(counter);
  size_t start = target.find_last_of(kPathDelim == '/' ? "/" : "\\/");
  start = start == std::string::npos ? 0 : start + 1;
  size_t keep = target.size() - start;
  if (keep + suffix.size() > kNameMax) {
    keep = kNameMax - suffix.size();
    // Never cut a UTF-8 sequence: its continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(target[start + keep]) & 0xC0) == 0x80) --keep;
  }
  return target.substr(0, start + keep) + suffix;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
  AtomicFile file;
  std::string error;
  if (!file.Open(path, error)) throw EInOutError("Cannot create \"" + path + "\": " + error);
  file.Write(content.data(), content.size());
  file.Commit();
}

}  // namespace platform
