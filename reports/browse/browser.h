#pragma once
// The interactive browser of a finished scan in the terminal: the entry
// point of the browser's room. It reads the scan result and what was found
// of it (the scan before, the duplicates) and never walks; the one thing it
// changes on disk is what the user deletes with `d` and confirms.
#include <cstdint>
#include <string>

#include "scan/duplicates/duplicate_finder.h"
#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"
#include "scan/scan_details.h"

struct TBrowseRequest {
  const TScanDetails* Scan = nullptr;
  const TFolderTotals* Totals = nullptr;
  // The scan before, read in detail; null for none.
  const TPreviousSizes* Previous = nullptr;
  // Days until the drive is full at the growth report's rate, as that
  // report words it; empty when there is no forecast.
  std::string Forecast;
  int64_t FreeBytes = -1;   // of the scanned drive; -1 unknown
  int64_t DriveBytes = -1;
  // The duplicates of the run (/dupes); null without.
  const TDuplicateFigures* Duplicates = nullptr;
  // `d` is off: /browse:readonly, BrowseReadOnly=1, or a stored scan (the
  // disk is no longer what it shows). ReadOnlyWhy says which.
  bool ReadOnly = false;
  std::string ReadOnlyWhy;
  // A stored scan, not the one just made: the header says so.
  bool Stored = false;
};

// Runs the browser until the user quits. False when the terminal could not
// be taken over; `problem` then says why.
bool RunBrowser(const TBrowseRequest& request, std::string& problem);

namespace platform {
class TerminalScreen;
}
// The same on a screen already open (the benchmark's, in memory).
void RunBrowserOn(const TBrowseRequest& request, platform::TerminalScreen& screen);
