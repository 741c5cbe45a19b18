#pragma once
// The command line checked whole before anything is scanned: a mistyped
// switch ("/sqllite") must end the run at once, not leave out silently what
// the nightly run was asked for; so must a configuration that cannot be
// read. The parameter test (/test) reports the same problems by the same
// rule.
#include <string>
#include <vector>

// True for an argument that names a switch of the table
// (driver/switch_table.h), whatever its value.
bool IsRecognisedArgument(const std::string& argument);

// What is wrong with one argument from 2 on: an unknown switch (with the
// switch that was likely meant), a second folder (only one is scanned), a
// value the switch does not take, or a report whose folder cannot be
// written. Empty when nothing.
std::string ArgumentProblem(const std::string& argument);

// Why the folder of report file `file_name` cannot take it (the system's
// words), empty when it can; `folder` is set to that folder. The run writes
// into it but makes only the default folders, once the run is accepted: a
// default folder (`default_name`) not made yet is no problem.
std::string ReportFolderCause(const std::string& file_name, bool default_name, std::string& folder);

// The problems of argument 2 onwards, in order.
std::vector<std::string> ArgumentProblems();

// "usage: tarvelo FOLDER [switches] ...", the line that follows a refused
// command line on standard error.
const std::string& UsageLine();

// Names every problem of the configuration (Settings->Problems) and of the
// command line on standard error, the latter with the usage line, and ends
// the run with exit status 2 when there is one: nothing is scanned.
void RefuseRunThatCannotStart();
