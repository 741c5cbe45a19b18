#include "driver/scan_folder.h"

#include "platform/platform.h"

std::string ScanFolderOf(const std::string& argument) {
  std::string folder = argument.empty() ? argument : platform::ExpandFullPath(argument);
  if (folder.empty() || folder.back() != platform::kPathDelim) folder += platform::kPathDelim;
  return folder;
}
