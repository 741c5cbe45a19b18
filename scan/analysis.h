#pragma once
// The steps around a scan that turn its raw entries into statistics: the
// reset before the scan and the top lists after the two analysis passes
// (the passes themselves are TQuorvaneScan::Analyse and AnalyseData).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_details.h"

// The top lists refer into ScanResult.Files without owning the records;
// NullFiles holds the full paths of the empty files.
extern std::vector<const TFileObject*>* Top101Smallest;
extern std::vector<const TFileObject*>* Top101Largest;
extern std::vector<std::string>* NullFiles;

// Empties every statistic, counter and list of the scan result, zeroes the
// extension table's figures and gives RootFolders its entry 0.
void ResetScanStatistics();
// Sorts ScanResult.Files by ascending size and fills the two top lists
// (at most 102 files each).
void BuildTopLists();

// One upper-cased pattern of the temporary-file list in the form it is
// matched in: "x*" (a star not first) asks for a path beginning with x; "*x*",
// "*x" and a pattern without a star ask for x anywhere in the path.
struct TTempPattern {
  bool Prefix = false;
  std::string Text;
  bool Matches(std::string_view upper_path) const {
    return Prefix ? upper_path.substr(0, Text.size()) == Text : upper_path.find(Text) != std::string_view::npos;
  }
};
// The form of a pattern; nothing for one that matches no path ("*", "**").
std::optional<TTempPattern> ParseTempPattern(const std::string& upper_pattern);
// The temporary-file test of one upper-cased full path against one
// upper-cased pattern of the temporary-file list.
bool MatchesTempPattern(const std::string& upper_path, const std::string& upper_pattern);
