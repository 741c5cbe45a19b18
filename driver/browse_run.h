#pragma once
// /browse: the interactive browser of the run's scan, or of a scan stored
// in the history (/browse:last, /browse:YYYYMMDDhhmmss).
#include <string>

#include "scan/folder_totals.h"
#include "scan/previous_sizes.h"

// The /browse argument of the command line; empty without one.
std::string BrowseArgumentOfRun();
// What a /browse value asks: nothing, readonly, a stored scan (last or a
// date); empty problem when the value is one of these.
std::string BrowseArgumentProblem(const std::string& argument);
// Without a terminal the browser cannot be shown: the run is refused before
// anything is scanned (exit 2), so a scheduled run never waits for a user.
void RefuseBrowseWithoutTerminal();
// Shows the run's scan in the browser, once its reports are written.
void BrowseScanOfRun(const TFolderTotals& totals, const TPreviousSizes* previous);
// /browse:last or /browse:YYYYMMDDhhmmss: a stored scan is browsed, and
// nothing is scanned.
bool BrowseStoredScanAsked();
// Reads the stored scan of the run's folder (ScanResult names it) from the
// store the run uses, with the scan stored before it, and browses it.
void BrowseStoredScanOfRun();
