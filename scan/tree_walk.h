#pragma once
// Walks a folder tree depth first: a folder's entries all come before any of
// its sub-folders is entered, sub-folders in the order of the listing. With
// more than one thread, helper threads read folders (entries and metadata)
// ahead of the walk; the events still come on the calling thread in exactly
// the order of the one-thread walk, so the result does not depend on the
// number of threads.
//
// Links are reported and never followed; a folder where a file system
// without stored data is mounted, and a folder that is one of the folders
// above it (same device and file number: a bind-mount loop, at any depth),
// are reported but not entered; a folder that cannot be read is reported and
// yields nothing. Under the walk's rules, a folder on another device than
// the start folder's is reported but not entered, and an entry an exclude
// pattern matches is reported as Excluded and, a folder, not entered. Open handles stay bounded (one per
// thread), so any depth and any path length work.
#include <cstdint>
#include <string>

#include "platform/directory_reader.h"
#include "scan/exclude_patterns.h"
#include "scan/scan_details.h"

struct TWalkRules {
  bool OneFileSystem = false;  // enter no folder on another device than the start folder's
  TExcludePatterns Excludes;
  // Threads in all once the walk enters a folder where a network or FUSE
  // file system is mounted (0: no more than the walk's own count).
  int NetworkThreads = 0;
  // The start folder is on a network or FUSE file system.
  bool Network = false;
};

class TTreeVisitor {
 public:
  virtual ~TTreeVisitor() = default;
  // A folder is entered (raised also when it then cannot be read); `folder`
  // ends in the path delimiter. `tag` is what Entry returned for its folder
  // entry (0 for the start folder).
  virtual void FolderEntered(const std::string& folder, int64_t tag) = 0;
  // One entry of the folder entered last, with how the walk treats it. For a
  // folder entry the value returned comes back with FolderEntered.
  virtual int64_t Entry(const std::string& folder, const platform::DirectoryEntry& entry,
                        TWalkState state) = 0;
  // The folder entered last could not be read, at most once per folder:
  // wholly, when `whole`; else in part (the listing broke off, or some
  // entries could not be read; what was read was reported).
  virtual void FolderUnreadable(const std::string& /*folder*/, const std::string& /*cause*/,
                                bool /*whole*/) {}
  // An entry was listed but its metadata could not be read; it is left out
  // (and its folder then counts as read in part).
  virtual void EntryUnreadable(const std::string& /*path*/, const std::string& /*cause*/) {}
  // A folder walked whole is no longer where the walk found it: it was
  // moved or removed while its sub-folders were read (reached from the
  // folder held open), so its entries carry a path that has gone.
  virtual void FolderMoved(const std::string& /*folder*/) {}
};

// How the folders of a walk were read.
struct TWalkCounts {
  size_t Folders = 0;    // entered
  size_t ReadAhead = 0;  // read before the walk reached them (mostly by a helper thread)
  int Threads = 1;       // threads that took part, the walk's own included
  // Steps taken up the tree to order the folders read ahead and to build
  // their paths: a few per folder, whatever the depth.
  uint64_t Steps = 0;
};

// Walks `start_folder` (ending in the delimiter; links in it are followed)
// with `threads` threads in all at most (1: the calling thread alone); a
// helper thread starts only when there is a folder to read or a chunk of a
// large folder's entries to describe that no thread waits for. What more
// threads cost is fixed: a stack and a 64 KB listing buffer each, and one
// open folder while it reads; what is read ahead is bounded by entries,
// whatever the number of threads. An error
// raised by the visitor ends the walk, stops the helpers and reaches the
// caller.
TWalkCounts WalkTree(const std::string& start_folder, TTreeVisitor& visitor, int threads,
                     const TWalkRules& rules = {});
