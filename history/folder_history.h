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

// Why the folder's history file cannot take the scan's record (a folder
// or a device in its place), "" when it looks as if it can: asked before the
// scan is stored, so that neither goes in.
std::string FolderHistoryRefusal(const TScanDetails& scan, const std::string& users_path,
                                 const std::string& computer);

// Appends the scan's record (with the first line when the file is new) in one
// write, so concurrent runs never interleave their records. A failure is
// reported on the console and makes the exit status 1; false then.
bool AppendFolderHistory(const TScanDetails& scan, const std::string& users_path,
                         const std::string& computer);
