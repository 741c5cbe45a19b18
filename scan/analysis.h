#pragma once
// The steps around a scan that turn its raw entries into statistics: the
// reset before the scan and the top lists after the two analysis passes
// (the passes themselves are TQuorvaneScan::Analyse and AnalyseData).
#include <string>
#include <vector>

#include "scan/empty_files.h"
#include "scan/scan_details.h"

// The top lists refer into ScanResult.Files without owning the records;
// NullFiles holds the empty files.
extern std::vector<const TFileObject*>* Top101Smallest;
extern std::vector<const TFileObject*>* Top101Largest;
extern TEmptyFiles* NullFiles;

// The copy of an entry kept in RootFiles: times of day and temp mark
// cleared, of the category given.
TFileObject RootCopy(const TFileObject& e, uint16_t category);
// The same, of the category the extension table gives its name now (an
// extension first met in this scan has its entry by then).
TFileObject RootCopy(const TFileObject& e);

// Empties every statistic, counter and list of the scan result, zeroes the
// extension table's figures and gives RootFolders its entry 0.
void ResetScanStatistics();
// Sorts ScanResult.Files by ascending size and fills the two top lists
// (at most 102 files each). With `threads` above 1 the sort uses two.
void BuildTopLists(int threads = 1);

