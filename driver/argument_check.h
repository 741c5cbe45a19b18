#pragma once
// The command line checked whole before anything is scanned: a mistyped
// switch ("/sqllite") must end the run at once, not leave out silently what
// the nightly run was asked for; so must a configuration that cannot be
// read. The parameter test (/test) reports the same problems by the same
// rule.
#include <string>
#include <vector>

// True for an argument the program knows: a switch of the prefix table, or
// one of the help and extra-command switches (tested whole).
bool IsRecognisedArgument(const std::string& argument);

// What is wrong with argument 2 onwards, one text per argument it does not
// know: an unknown switch, or a second folder (only one is scanned).
std::vector<std::string> ArgumentProblems();

// "usage: tarvelo FOLDER [switches] ...", the line that follows a refused
// command line on standard error.
const std::string& UsageLine();

// Names every problem of the configuration (Settings->Problems) and of the
// command line on standard error, the latter with the usage line, and ends
// the run with exit status 2 when there is one: nothing is scanned.
void RefuseRunThatCannotStart();
