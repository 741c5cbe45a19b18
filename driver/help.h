#pragma once
// The banners, the full help and the usage document. Everything here goes
// straight to standard output: not indented, not silenced by /o, not logged.
#include <string>

// One line on standard output; names are made printable (invalid UTF-8 and
// control characters cannot reach the terminal). Throws EInOutError when the
// console cannot be written.
void WritePlainLine(const std::string& text);

// "Tarvelo (64-bit) 2.0.6 64-bit" (the build's own bitness).
const std::string& VersionLine();

void WriteShortBanner();
void WriteUsageBanner();
void WriteFullHelp();

// A help form (/?, /h, --help, -h) anywhere on the command line: the run
// then prints help and nothing else, whatever the other switches ask.
bool HelpRequested();

// The banner or help the command line asks for (no argument; /?, /h, --help,
// -h, with a switch's help when another switch is given; --version; /u);
// ends the run when it printed one. Called before any command acts.
void ProcessHelp();
