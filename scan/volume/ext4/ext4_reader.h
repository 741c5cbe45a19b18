#pragma once
// Reads an ext2, ext3 or ext4 file system from its own tables through
// libext2fs, read-only and without replaying its journal: the inode tables
// in disk order, then every folder's blocks sorted by where they lie.
#include <memory>
#include <string>

#include "scan/volume/volume_source.h"

namespace volume {

// Null, with the cause in `why`, when `device` (a block device or an image
// file) cannot be opened or holds no ext2/3/4 file system.
std::unique_ptr<VolumeReader> OpenExt4Volume(const std::string& device, std::string& why);

}  // namespace volume
