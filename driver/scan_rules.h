#pragma once
// What the run's scan counts: how the bytes of a file with several names
// count (/hardlinks:each), whether the walk stays on the scanned folder's
// file system (/x, OneFileSystem=1), and which entries it leaves out
// (/exclude:PATTERN, /exclude-from:FILE, Exclude= lines), and whether it reads
// the volume's own tables instead (/direct). The switches come
// first, then the Tarvelo section of custom.ini beside the program.
#include <string>
#include <vector>

#include "scan/scan_details.h"
#include "scan/volume/direct_read.h"

struct TScanRules {
  THardLinkRule HardLinks = THardLinkRule::Once;
  bool OneFileSystem = false;
  std::vector<std::string> Excludes;
  // Read the volume's own tables instead of walking (/direct[:VOLUME]; on
  // Windows DirectRead=1 makes it the default).
  volume::DirectRequest Direct;
  // Values that could not be taken (the run cannot start as asked), each
  // naming the switch or file and the cause.
  std::vector<std::string> Problems;
};

TScanRules ScanRulesOfRun();

// The lines /test shows for the rules; `folder` is the scanned folder (for
// whether /direct would read its volume).
std::vector<std::string> DescribeScanRules(const TScanRules& rules, const std::string& folder = "");

// With /direct:VOLUME the folder argument is a path inside the volume: the
// folder to scan is then that path below where the volume is mounted (the
// request then reads the volume of that folder), or, the volume not
// mounted, the path itself, read from the volume alone (`unmounted`). The
// folder as ScanFolderOf gives it otherwise.
std::string ScanFolderOfRun(volume::DirectRequest& request, const std::string& argument, bool& unmounted);
