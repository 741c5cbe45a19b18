#pragma once
// What the run's scan counts: how the bytes of a file with several names
// count (/hardlinks:each), whether the walk stays on the scanned folder's
// file system (/x, OneFileSystem=1), and which entries it leaves out
// (/exclude:PATTERN, /exclude-from:FILE, Exclude= lines). The switches come
// first, then the Tarvelo section of custom.ini beside the program.
#include <string>
#include <vector>

#include "scan/scan_details.h"

struct TScanRules {
  THardLinkRule HardLinks = THardLinkRule::Once;
  bool OneFileSystem = false;
  std::vector<std::string> Excludes;
  // Values that could not be taken (the run cannot start as asked), each
  // naming the switch or file and the cause.
  std::vector<std::string> Problems;
};

TScanRules ScanRulesOfRun();

// The lines /test shows for the rules.
std::vector<std::string> DescribeScanRules(const TScanRules& rules);
