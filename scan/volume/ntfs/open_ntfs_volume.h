#pragma once
// The entry point of the NTFS reader: a device or image opened read-only
// and its master file table read in place.
#include <memory>
#include <string>

#include "scan/volume/volume_source.h"

namespace volume {

// A reader of the NTFS volume on `device` (a device or an image file); null,
// with the reason, when it cannot be opened or holds no NTFS volume.
std::unique_ptr<VolumeReader> OpenNtfsVolume(const std::string& device, std::string& why);

}  // namespace volume
