#pragma once
// The first analysis pass, one entry at a time: categories and extensions,
// attribute and date slots, size bands, empty and temporary files, owner
// totals and the engine's totals. It runs over Files after the walk, or
// during it, each entry as soon as the walk has made it; the entries come in
// the same order either way, and so do the figures.
#include "scan/extension_lookup.h"
#include "scan/scan_details.h"
#include "scan/scan_engine.h"
#include "scan/temp_patterns.h"

class TQuorvaneScan::TEntryAnalysis {
 public:
  explicit TEntryAnalysis(TQuorvaneScan& engine);

  // Everything of one entry but its copy in RootFiles; true when it gets
  // one (see AddRoot). Sets `ok` false when the entry could not be
  // processed (the rest of it is skipped).
  bool Add(TFileObject& e, bool& ok);

  // The copy of an entry of the scanned folder itself in RootFiles, and a
  // top-level folder's entry in RootFolders. Made once the entry is final:
  // the walk marks a folder it then cannot read.
  static void AddRoot(const TFileObject& e);

 private:
  TQuorvaneScan& engine_;
  const bool owners_;
  const bool temps_;
  const TScanDetails::TDayTest today_;
  TTempMatcher temp_patterns_;
  TExtensionLookup extensions_;
  // The path of the folder of the entry before, for the temporary-file
  // patterns: built again only when the folder changes.
  TFolderPathBuilder paths_;
};
