/*
 * Resets a folder listing for reuse and maps a POSIX mode and name to attribute bits.
 */
#include "platform/directory_reader.h"

namespace platform {

void FolderListing::Clear() {
  Id = {};
  Opened = false;
  Error.clear();
  Entries.clear();
  Names.clear();
  Problems.clear();
  OutOfHandles = false;
  // Releases only this listing's share of the folder; it closes once no other holder keeps it.
  Handle.reset();
  Outcome.clear();
}

uint32_t PosixAttributes(uint32_t mode, std::string_view name) {
  constexpr uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10, kSymlink = 0x400;
  constexpr uint32_t kType = 0170000, kFolder = 0040000, kLink = 0120000, kRegular = 0100000, kOwnerWrite = 0200;
  uint32_t attributes = 0;
  const uint32_t type = mode & kType;
  if (type == kFolder)
    attributes |= kDirectory;
  else if (type == kLink)
    attributes |= kSymlink;
  else if (type != kRegular)
    attributes |= kSystem;  // devices, FIFOs, sockets
  // Example: mode 0100444 for .bashrc is a regular file without the owner's write bit, giving
  // read-only and hidden, 0x03.
  if (!(mode & kOwnerWrite)) attributes |= kReadOnly;
  if (!name.empty() && name[0] == '.') attributes |= kHidden;
  return attributes;
}

}  // namespace platform
