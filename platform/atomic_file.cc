// Whole-file replacement shared by every platform: the system calls are in
// each platform's AtomicFile.
#include "platform/atomic_file.h"

#include <vector>

#include "platform/file_ops.h"
#include "platform/list_folder.h"
#include "platform/platform.h"
#include "util/errors.h"

namespace platform {

// Releases this claim first, then takes the other's fields and clears the other's path so that it
// no longer names the file.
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

// Produces target + ".tmp<process>_<counter>", keeping the last path component within 255 bytes; a
// backslash also counts as a separator when the delimiter is not "/". For example, a 250-byte name
// with the 10-byte suffix ".tmp1234_5" keeps 245 bytes.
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

// An Open failure throws EInOutError; otherwise the content is written and then committed.
void WriteFileAtomically(const std::string& path, const std::string& content, NameRule rule) {
  AtomicFile file;
  std::string error;
  if (!file.Open(path, error, rule)) throw EInOutError("Cannot create \"" + path + "\": " + error);
  file.Write(content.data(), content.size());
  file.Commit();
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
  WriteFileAtomically(path, content, NameRule::kFollowLinks);
}

// Removes the temporaries of `target` that TemporaryNameBeside would name and whose process is
// gone; with no folder in `target`, the current folder is listed.
void RemoveStrayTemporaries(const std::string& target) {
  const size_t slash = target.find_last_of(kPathDelim == '/' ? "/" : "\\/");
  const std::string folder = slash == std::string::npos ? std::string(".") + kPathDelim : target.substr(0, slash + 1);
  const std::string stem = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp";
  std::vector<FolderListEntry> entries;
  ListFolder(folder, entries);
  for (const FolderListEntry& e : entries) {
    // stem, the process number, "_", the counter.
    if (e.IsFolder || e.Name.compare(0, stem.size(), stem) != 0) continue;
    const std::string rest = e.Name.substr(stem.size());
    const size_t cut = rest.find('_');
    // Skipped: an empty process or counter, any character other than digits and "_", a second "_",
    // or a process number of more than 9 digits, which keeps stoul in range. For example,
    // "file.tmp12_3" gives rest "12_3" and process 12.
    if (cut == 0 || cut == std::string::npos || cut + 1 == rest.size() ||
        rest.find_first_not_of("0123456789_") != std::string::npos || rest.find('_', cut + 1) != std::string::npos ||
        cut > 9)
      continue;
    // A running process's temporaries are left alone.
    if (!ProcessRunning(std::stoul(rest.substr(0, cut)))) RemoveFile(folder + e.Name);
  }
}

}  // namespace platform
