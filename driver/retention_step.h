#pragma once
// The retention of the run: the keep rules of custom.ini or /keep, applied
// after a scan is stored and by the extra command /prune.
#include <string>

#include "history/retention/keep_rules.h"

// custom.ini's Keep* keys, replaced as a whole by /keep:RULES when given.
// A rule that cannot be read ends the run before anything is scanned
// (exit 2), naming the key and the value.
TKeepRules KeepRulesOfRun();

// Applies `rules` to the stored scans of the folder just scanned, on this
// computer, in the store the scan went to. Failures are reported (exit
// status 1); the run goes on.
void PruneAfterStore(const TKeepRules& rules, const std::string& scan_id, bool odbc);

// Applies `rules` to every folder of this computer in the ODBC data source
// after /flush sent spooled scans there: a sent scan is stored like any
// other. False when a removal failed (reported).
bool PruneAfterFlush(const TKeepRules& rules);

// /prune [FOLDER] [/test] [/vacuum] [/odbc]: applies the rules to every
// folder of the store (or the one given), lists instead with /test, and
// rewrites the history database with /vacuum. True when nothing failed.
bool PruneCommand();
