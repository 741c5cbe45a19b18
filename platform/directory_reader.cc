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
  Handle.reset();
  Outcome.clear();
}

}  // namespace platform
