#pragma once
// The program's arguments as UTF-8 text, taken where the system keeps them
// whole: on Linux the argument vector as the shell passed it; on Windows the
// UTF-16 command line, split by the rules Windows programs follow (the ANSI
// argument vector has already lost every character its code page lacks).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv);

// Splits a Windows command line (UTF-8) into arguments as the C runtime
// does: blanks separate arguments outside quotes, 2n backslashes before a
// quote give n backslashes and the quote opens or closes a quoted part,
// 2n+1 give n backslashes and a literal quote, "" inside quotes is one
// quote. One exception keeps what the user meant: inside quotes, a quote
// after an odd run of backslashes that ends the argument (a blank or the
// end of the line follows) closes the quotes and the backslashes stay as
// typed, so "C:\with space\" /sum is the folder C:\with space\ and a switch
// (what command-line completion types; no Windows name holds a quote).
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

}  // namespace platform
