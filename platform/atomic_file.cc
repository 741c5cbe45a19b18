// Whole-file replacement shared by every platform: the system calls are in
// each platform's AtomicFile.
#include "platform/atomic_file.h"

#include "platform/platform.h"
#include "util/errors.h"

namespace platform {

void WriteFileAtomically(const std::string& path, const std::string& content) {
  AtomicFile file;
  std::string error;
  if (!file.Open(path, error)) throw EInOutError("Cannot create \"" + path + "\": " + error);
  file.Write(content.data(), content.size());
  file.Commit();
}

}  // namespace platform
