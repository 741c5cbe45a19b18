#pragma once
// The folder-history file: one per scanned folder and computer, a first line
// with the folder's path, then one 73-line record of headline numbers per scan.
#include <cstdint>
#include <string>

#include "scan/scan_details.h"

// "<data folder>FolderHistory/<computer>/<path key>.qvfh".
std::string FolderHistoryFileName(const std::string& users_path, const std::string& computer,
                                  const std::string& scan_path);

// The record of one scan, lines ended by CR LF.
std::string FolderHistoryRecord(const TScanDetails& scan);

// Where an appended record lies, so that it can be taken back; Offset is -1
// when nothing was appended.
struct TAppendedRecord {
  std::string File;
  int64_t Offset = -1;
  size_t Length = 0;
};

// Appends the scan's record (with the first line when the file is new) in one
// write, so concurrent runs never interleave their records. A failure is
// reported on the console and makes the exit status 1.
TAppendedRecord AppendFolderHistory(const TScanDetails& scan, const std::string& users_path,
                                    const std::string& computer);
// Takes the record back (its scan's rows were not stored), while no later
// record follows it.
void TakeBackFolderHistory(const TAppendedRecord& record);
