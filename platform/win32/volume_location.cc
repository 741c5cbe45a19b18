// A folder's volume on Windows: the \\.\X: device of its drive letter.
#include "platform/volume_location.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

bool LocateVolumeOfFolder(const std::string& folder, VolumeLocation& out, std::string& why) {
  out = VolumeLocation();
  if (folder.size() < 3 || folder[1] != ':' || (folder[2] != '\\' && folder[2] != '/')) {
    why = "it is on no drive letter (a share or a device path)";
    return false;
  }
  const std::string root = folder.substr(0, 2) + "\\";
  if (GetDriveTypeW(win32::Widen(root).c_str()) != DRIVE_FIXED && GetDriveTypeW(win32::Widen(root).c_str()) != DRIVE_REMOVABLE) {
    why = "the drive " + folder.substr(0, 2) + " is no local disk";
    return false;
  }
  wchar_t type[MAX_PATH + 1] = {};
  DWORD serial = 0;
  if (GetVolumeInformationW(win32::Widen(root).c_str(), nullptr, 0, &serial, nullptr, nullptr, type, MAX_PATH))
    out.Type = win32::Narrow(type);
  out.Device = "\\\\.\\" + folder.substr(0, 2);
  out.MountPoint = root;
  out.DeviceNumber = serial;
  out.Inside = "/" + folder.substr(3);
  for (char& c : out.Inside)
    if (c == '\\') c = '/';
  return true;
}

bool LocateVolume(const std::string& device, const std::string& inside, VolumeLocation& out, std::string& why) {
  out = VolumeLocation();
  out.Device = device;
  out.Inside = inside;
  // A path inside the volume made full with the current drive ("\" became
  // "Z:\") names no drive of the volume's own.
  if (out.Inside.size() >= 2 && out.Inside[1] == ':') out.Inside.erase(0, 2);
  for (char& c : out.Inside)
    if (c == '\\') c = '/';
  if (out.Inside.empty() || out.Inside[0] != '/') out.Inside = "/" + out.Inside;
  // \\.\D: is the volume of a drive letter, mounted there.
  if (device.size() == 6 && device.compare(0, 4, "\\\\.\\") == 0 && device[5] == ':') {
    out.MountPoint = device.substr(4, 2) + "\\";
    wchar_t type[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (GetVolumeInformationW(win32::Widen(out.MountPoint).c_str(), nullptr, 0, &serial, nullptr, nullptr, type, MAX_PATH))
      out.Type = win32::Narrow(type);
    out.DeviceNumber = serial;
    return true;
  }
  if (GetFileAttributesW(win32::Widen(device).c_str()) == INVALID_FILE_ATTRIBUTES) {
    why = device + ": no such file or device";
    return false;
  }
  out.DeviceNumber = 0xFFF00000u;
  return true;
}

}  // namespace platform
