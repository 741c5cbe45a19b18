#pragma once
// Where a folder's file system lies as a volume that a reader of its own
// tables can open: the block device (Linux) or the volume's device path
// (\\.\D: on Windows), and the folder's path inside it.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct VolumeLocation {
  std::string Device;      // what a volume reader opens
  std::string Type;        // the file system's type as the system names it; empty when unknown
  std::string MountPoint;  // where the volume is mounted, ending in the delimiter; empty when it is not
  std::string Inside;      // the folder's path inside the volume, "/" first and between names
  // The device number the walk gives the volume's files (st_dev); for a
  // volume not mounted, one of its own.
  uint64_t DeviceNumber = 0;
  // Folders below the folder where another file system is mounted,
  // relative to the folder and ending in the delimiter.
  std::vector<std::string> MountsBelow;
};

// The volume that holds `folder` (a path ending in the delimiter). False,
// with the cause in `why`, when the folder's file system has no volume to
// open (tmpfs, a share, a folder not found).
bool LocateVolumeOfFolder(const std::string& folder, VolumeLocation& out, std::string& why);

// The volume `device` (a device or an image file) with the folder `inside`
// ("/" for its root): where it is mounted when it is, for the device number
// and the mounts below. False, with the cause, when `device` is not there.
bool LocateVolume(const std::string& device, const std::string& inside, VolumeLocation& out, std::string& why);

}  // namespace platform
