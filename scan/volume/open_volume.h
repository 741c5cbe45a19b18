#pragma once
// The readers of volumes' own tables, tried in turn on a device or image.
#include <memory>
#include <string>

#include "scan/volume/volume_source.h"

namespace volume {

// The reader of the first kind of volume that opens `device`; null, with
// the cause in `why` (no right to open it, no file system a reader knows),
// when none does.
std::unique_ptr<VolumeReader> OpenVolume(const std::string& device, std::string& why);

// The kinds of volume a reader is built for ("ext2/3/4"), for messages.
std::string ReadableKinds();

}  // namespace volume
