#pragma once
// The scan as an ncdu export: JSON in ncdu's export format, version 1.2, which
// the ncdu and gdu browsers open with -f. Every folder is an array of its own
// info object followed by its entries (sub-folders as arrays, everything else
// as objects); the scanned folder comes first, named by its absolute path.
#include <string>

class TReportFile;

void WriteNcduExport(const std::string& file_name);

// The document itself, from the scan result (exposed for tests).
void WriteNcduExportDocument(TReportFile& out);
