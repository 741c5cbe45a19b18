#pragma once
// What a scan left out on purpose, as every report states it, so that a
// report read later says its figures lack the folders on other file systems
// (/x) and the entries the exclude patterns matched, and how many.
#include <string>
#include <vector>

#include "scan/scan_details.h"

// One plain line for each rule the scan followed (none without /x and
// patterns); the writers escape them as their format needs.
std::vector<std::string> LeftOutLines(const TScanDetails& scan);
