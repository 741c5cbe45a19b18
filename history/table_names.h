#pragma once
// The names of the classic tables of a scan. Code that reads earlier scans
// back finds their tables with the same function.
#include <cstddef>
#include <functional>
#include <string>

// The file table: the path key of `scan_path`, the scan date (yyyymmddhhmmss)
// and the computer name. When the folder table's name (this name and "F")
// would be longer than `max_length` bytes (0: no limit), only the computer
// name is shortened: cut at a character boundary and followed by "_" and 8
// hexadecimal digits of its MD5, so the two tables of a scan stay distinct
// and so do the names of different computers. Names that fit are unchanged.
std::string ClassicFileTableName(const std::string& scan_path, const std::string& scan_date,
                                 const std::string& computer, size_t max_length);
// The folder table: the file table's name and "F".
std::string ClassicFolderTableName(const std::string& file_table);

// The scan date `date` (yyyymmddhhmmss) one second later, with the carry
// into minutes, hours, days, months and years.
std::string NextScanSecond(const std::string& date);

// The first of `date`, `date` + 1 s, ... that `taken` does not claim: a scan
// started in the same second as an earlier one of the same folder gets the
// next free second, so its tables and rows never join the earlier scan's.
std::string FreeScanDate(const std::string& date,
                         const std::function<bool(const std::string&)>& taken);
