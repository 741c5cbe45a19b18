#pragma once
// The folder a run scans, in the one form every result of the run is keyed
// by: absolute, "." and ".." resolved (symbolic links kept as given), ending
// in the path delimiter. `tarvelo .`, `tarvelo tree` and `tarvelo $PWD/tree`
// therefore share the path key, the tables and the history of that folder.
#include <string>

// An empty argument names no folder and stays empty (with the delimiter).
std::string ScanFolderOf(const std::string& argument);

// The error line for a folder to scan that is not there: the folder as the
// console line shows it, and the system's cause ("No such file or
// directory", "Not a directory").
std::string ScanFolderProblem(const std::string& shown);
