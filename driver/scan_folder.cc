/*
 * Turns a folder argument into the one form the run keys results by, and words the error line for
 * a folder to scan that is missing.
 */
#include "driver/scan_folder.h"

#include "platform/platform.h"

std::string ScanFolderOf(const std::string& argument) {
  // An empty argument skips expansion, so it ends as the delimiter alone.
  std::string folder = argument.empty() ? argument : platform::ExpandFullPath(argument);
  if (folder.empty() || folder.back() != platform::kPathDelim) folder += platform::kPathDelim;
  return folder;
}

std::string ScanFolderProblem(const std::string& shown) {
  if (shown.empty()) return "folder not found: no folder given (an empty argument)";
  std::string cause = platform::FolderProblem(shown, false);
  if (cause.empty()) cause = "not found";
  return "folder not found: \"" + shown + "\": " + cause;
}
