#pragma once
// /dupes[:MINSIZE][:verify][;file]: the duplicate files of the scan, found
// once per run (and per set of options) after the walk and shared by the
// report, the console summary and the monitoring outputs.
#include <optional>
#include <string>

#include "scan/duplicates/duplicate_finder.h"

// The options of a /dupes argument: a smallest size in bytes (a K, M, G or
// T after the number multiplies by 1024 so often) and "verify", in any
// order after colons. Nothing when the argument is malformed.
std::optional<TDuplicateOptions> DuplicateOptionsOf(const std::string& argument);
// Finds the duplicates of the run's scan with twice the walk's threads and
// the folder's hash cache; files not read and a cache that could not be
// used are reported. Found once for each set of options.
const TDuplicateFigures& DuplicatesOfRun(const TDuplicateOptions& options);
// The duplicates of the first well-formed /dupes of the command line, found
// now when its report comes later (the monitoring outputs show them
// wherever /dupes stands); null without one.
const TDuplicateFigures* DuplicatesAskedThisRun();
// The smallest size of the files the /dupes of the command line compare,
// whose stamps the walk then keeps for the hash cache; -1 without /dupes.
int64_t DuplicateStampsFrom();
// Starts reading the hash cache of the scanned folder when the command line
// has a /dupes, so that it is read while the walk runs.
void StartDuplicateCacheReading();
// Writes the report of a /dupes argument to `file_name`, or its summary to
// standard output when the name is empty. A malformed argument is an error.
void WriteDuplicates(const std::string& argument, const std::string& file_name);
