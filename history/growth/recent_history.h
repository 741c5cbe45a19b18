#pragma once
// The end of a folder-history file: the records of the recent scans only,
// read backwards a block at a time. The file only ever grows (one record a
// scan), so a check every five minutes for a year would otherwise read and
// hold a year of records to show the rates of its last weeks.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "history/growth/scan_series.h"

// Told the date (yyyymmddhhmmss, as the record holds it; empty when it has
// none) of each record met reading back from the end, the newest first; true
// once that record reaches back far enough.
using TFarEnough = std::function<bool(std::string_view date)>;

struct TRecentHistory {
  TFolderHistory History;  // from the record that was far enough on, in file order
  bool Whole = false;      // the file was read from its start
};

// Reads the records from the end of the file back to the first that
// `far_enough` accepts, or the whole file when none does. The records and
// the problems among them are what ReadFolderHistory gives for that part of
// the file, with the same record and line numbers; a missing file gives
// none, and the errors are ReadFolderHistory's. `first_block`: the bytes
// read first (then twice as many each time, up to a megabyte).
TRecentHistory ReadRecentFolderHistory(const std::string& file_name, const TFarEnough& far_enough,
                                       size_t first_block = 64 * 1024);

// The whole file, read a block at a time and held thinned (`thinning`): a
// long history is never in memory whole, as its text or as its records.
// Records, problems and errors are ReadFolderHistory's.
TFolderHistory ReadThinnedFolderHistory(const std::string& file_name, const TSeriesThinning& thinning);
