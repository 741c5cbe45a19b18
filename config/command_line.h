#pragma once
// The command line of the run and the switch test every subsystem asks at the
// moment it needs to know: there is no central parser.
#include <string>
#include <vector>

// Argument 0 is the program, 1 the folder to scan, the rest are switches.
extern std::vector<std::string> CommandLine;

// True when an argument from 1 on equals the switch, ignoring ASCII case.
bool SwitchPresent(const std::string& switch_text);
// Position of the last argument that contains the switch (ASCII case
// ignored); 0 when none does.
int SwitchArgumentIndex(const std::string& switch_text);
// Text after the first ":" of the argument, else after its first ";".
std::string SwitchValue(const std::string& argument);
