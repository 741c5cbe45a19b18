#pragma once
// A file replaced whole or not at all: the new content goes into a file of its
// own beside the final name and is renamed over that name by Commit(), so a
// reader (or the next run) sees the old file or the complete new one, never a
// part. A file not committed (a write error, an exception, the destructor)
// is removed and the old one stays as it was.
//
// A name that is a symbolic link has its target replaced, the link stays. A
// name that is a device or a pipe (/dev/null, a FIFO) is written directly,
// since nothing may be renamed over it.
//
// In a folder that every user may write to and that keeps its entries to
// their owners (sticky, as /tmp), the rules the kernel applies there when
// fs.protected_symlinks and fs.protected_regular are set hold whatever the
// machine's setting: a link on the way is followed only when its owner is
// the folder's owner or the user writing, and an existing file (or pipe)
// there that another user owns is not written. Either is refused with the
// cause, so another user cannot lead a run to replace a file elsewhere or
// keep the report theirs to edit. The new file belongs to the user writing.
//
// A program's own file (NameRule::kReplaceName, as the hash cache) is never
// followed or written in place: whatever holds the name (a link, a pipe, a
// device) is replaced by the new file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/interrupt_cleanup.h"

namespace platform {

enum class NameRule { kFollowLinks, kReplaceName };

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // discards what is not committed

  // Starts the new file for `path`; false with the cause in `error` when it
  // cannot be written there (missing folder, no permission, a folder of
  // that name, an existing file that is read-only).
  bool Open(const std::string& path, std::string& error, NameRule rule = NameRule::kFollowLinks);
  // EInOutError naming the file on failure; the new file is then discarded.
  void Write(const char* data, size_t size);
  // Flushes the new file to disk and puts it in place of the old one;
  // EInOutError naming the file on failure, the new file discarded.
  void Commit();
  // Removes the new file; the old one stays. Nothing happens when none is open.
  void Discard();
  bool IsOpen() const { return FHandle != kNoHandle; }

 private:
  static constexpr intptr_t kNoHandle = -1;
  [[noreturn]] void Fail(const std::string& what, int error_number);

  intptr_t FHandle = kNoHandle;
  std::string FPath;      // the name the caller gave
  std::string FTarget;    // the file replaced (the link's target for a link)
  std::string FTempName;  // the new file's own name, empty while it has none
  InterruptCleanup FTempCleanup;  // removes FTempName when the run is interrupted
  bool FDirect = false;   // written in place: a device or a pipe
};

// A name taken for a file yet to be written: created empty and exclusively,
// so no other process (or other report of this one) takes the same name.
// The file is then written over it (AtomicFile). A placeholder still empty
// and unreplaced when the claim ends is removed again, so a report that
// failed leaves no name behind; a file put in its place stays.
class NameClaim {
 public:
  enum Result { kClaimed, kTaken, kFailed };
  NameClaim() = default;
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;
  NameClaim(NameClaim&& other) noexcept { *this = std::move(other); }
  NameClaim& operator=(NameClaim&& other) noexcept;
  ~NameClaim() { Release(); }

  // kTaken when anything of that name exists; kFailed with the system's
  // cause in `error` when the name cannot be created at all.
  Result Claim(const std::string& path, std::string& error);
  const std::string& Path() const { return FPath; }
  // Removes the placeholder when it is still the one claimed; forgets the name.
  void Release();
  // Removes whatever file the name holds now (the claim's own work undone).
  void Remove();
  // Forgets the name; what it holds stays.
  void Keep() {
    FPath.clear();
    FCleanup.Forget();
  }

 private:
  std::string FPath;
  InterruptCleanup FCleanup;  // removes the placeholder when the run is interrupted
  uint64_t FVolume = 0;  // identity of the placeholder
  uint64_t FIndex = 0;
};

// A name for a file beside `target` that is to be renamed over it:
// target + ".tmp<process>_<counter>", unique to the process and the counter.
// A target name too long for that (the file systems' limit is 255 bytes, or
// UTF-16 units on Windows) is cut, at a character, before the suffix.
std::string TemporaryNameBeside(const std::string& target, unsigned long process, unsigned counter);

// Removes the temporary files beside `target` that runs ended before they
// were renamed (killed, the machine stopped) left behind: those whose
// process no longer runs.
void RemoveStrayTemporaries(const std::string& target);
// Whether a process of this number runs (one of another user counts).
bool ProcessRunning(unsigned long process);

// WriteFileAtomically (platform.h) with the rule for the name.
void WriteFileAtomically(const std::string& path, const std::string& content, NameRule rule);

}  // namespace platform
