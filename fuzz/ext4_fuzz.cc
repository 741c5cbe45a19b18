// The ext4 reader and the assembly of its tree on any image: the input is the
// volume (the seeds are small mkfs.ext4 images, one with inline data, made
// with mke2fs -d; libFuzzer damages them). A damaged volume is read, or
// refused with a cause, and never crashes or hangs the run.
#include <string>

#include "fuzz/fuzz_input.h"
#include "scan/tree_walk.h"

#ifdef TARVELO_HAVE_EXT2FS
#include "scan/volume/ext4/ext4_reader.h"
#include "scan/volume/volume_tree.h"

namespace {

class Counting : public TTreeVisitor {
 public:
  void FolderEntered(const std::string&, int64_t) override { ++folders; }
  int64_t Entry(const std::string& folder, const platform::DirectoryEntry& entry, TWalkState) override {
    if (folder.empty() || entry.Name.empty()) __builtin_trap();
    return ++entries;
  }
  int64_t folders = 0, entries = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& image = FuzzFile(FuzzText(data, size));
  std::string why;
  auto reader = volume::OpenExt4Volume(image, why);
  if (!reader) return 0;
  volume::VolumeTree tree;
  std::string error;
  if (!reader->Read(tree, error) || !tree.Complete(reader->RootId(), error)) return 0;
  volume::ReplayPlace place;
  place.Inside = "/";
  place.DotNamesHidden = reader->DotNamesHidden();
  if (!tree.FindStart(reader->RootId(), place, error)) return 0;
  Counting visitor;
  tree.Replay("/fuzz/", place, visitor, TWalkRules());
  if (visitor.entries > static_cast<int64_t>(tree.Names())) __builtin_trap();
  return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
#endif
