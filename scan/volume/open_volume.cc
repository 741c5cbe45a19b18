#include "scan/volume/open_volume.h"

#include "scan/volume/ntfs/open_ntfs_volume.h"

#ifdef TARVELO_HAVE_EXT2FS
#include "scan/volume/ext4/ext4_reader.h"
#endif

namespace volume {

namespace {

struct Opener {
  const char* Kind;
  std::unique_ptr<VolumeReader> (*Open)(const std::string& device, std::string& why);
};

// One line per reader. An opener that finds no volume of its kind on the
// device says so with a cause starting "no " (the cause of another reader
// that could not open the device at all is then the one told).
const Opener kOpeners[] = {
    {"NTFS", OpenNtfsVolume},
#ifdef TARVELO_HAVE_EXT2FS
    {"ext2/3/4", OpenExt4Volume},
#endif
    {nullptr, nullptr},
};

}  // namespace

std::unique_ptr<VolumeReader> OpenVolume(const std::string& device, std::string& why) {
  std::string first;
  for (const Opener& opener : kOpeners) {
    if (!opener.Open) continue;
    std::string cause;
    if (auto reader = opener.Open(device, cause)) return reader;
    // A reader that found the device but not its kind of volume says less
    // than one that could not open it at all.
    if (first.empty() || cause.rfind("no ", 0) != 0) first = cause;
  }
  why = first.empty() || first.rfind("no ", 0) == 0 ? "no file system that /direct reads (" + ReadableKinds() +
                                                          ") on " + device
                                                    : first;
  return nullptr;
}

std::string ReadableKinds() {
  std::string kinds;
  for (const Opener& opener : kOpeners) {
    if (!opener.Kind) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds += opener.Kind;
  }
  return kinds.empty() ? "none in this build" : kinds;
}

}  // namespace volume
