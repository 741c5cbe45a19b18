#pragma once
// The fleet report: every computer and scanned folder of the scan catalogue
// on one page. The file name's extension picks the form as for the growth
// report: an HTML page with two chart images, CSV, or text.
#include <string>

#include "history/fleet/fleet_figures.h"

// Writes the report; failures are reported like those of the other reports.
void WriteFleetReport(const std::string& file_name, const TFleetData& data);
