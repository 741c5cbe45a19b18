#pragma once
// The name a computer is known by in folder names, table names and the scan
// catalogue: "ComputerName" in [Main] of custom.ini (on Windows else the
// value beside the other preferences in the registry), else the system's
// short host name. Two hosts whose short names are alike (web01.dc1 and
// web01.dc2) are told apart by giving each a name of its own.
#include <string>

// The registry key of the preferences (Windows).
inline constexpr char kPreferencesRegistryKey[] = "Software\\kestrovia\\Quorvane8";

// The configured name; empty when none is set. A name that could not name a
// folder or a table (anything but letters, digits, '-', '_' and '.', or
// longer than 63 characters) is not used: `problem` then says why.
std::string ConfiguredComputerName(std::string* problem = nullptr);
// True for a name ConfiguredComputerName accepts.
bool UsableComputerName(const std::string& name);
