/*
 * Checks every command-line argument from index 2 on before anything is scanned, and ends the run
 * when an argument is wrong or the configuration has problems. ArgumentProblem looks each argument
 * up in the switch table. An unknown argument is reported either as a second folder or as a
 * mistyped switch, with the nearest name. A known switch has its value checked and then, if it
 * writes a report file, its target folder. RefuseRunThatCannotStart gathers these problems
 * together with Settings->Problems.
 */
#include "driver/argument_check.h"

#include "config/command_line.h"
#include "config/settings.h"
#include "config/utility.h"
#include "driver/param_object.h"
#include "driver/switch_table.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// An unknown argument that looks like a path rather than a switch: it does
// not start with "/" or "-" (a relative or a drive path), or it names an
// existing folder, or it holds a path delimiter after its first character.
bool LooksLikeFolder(const std::string& argument) {
  // An empty argument counts as a folder, so it is reported as a second folder rather than as an
  // unknown switch.
  if (argument.empty()) return true;
  if (argument[0] != '/' && argument[0] != '-') return true;
  // The search starts at position 1, so "/a/b" counts as a path while "/sqllite" does not.
  if (argument.find(platform::kPathDelim, 1) != std::string::npos) return true;
  return platform::DirectoryExists(argument);
}

// The folder a report file goes to must be there and take a new file.
std::string ReportFolderProblem(const std::string& argument) {
  const TParamObject p = ParseParameter(argument);
  // A list report writes a file only when it is given a value; report-file codes and the fleet
  // report always write one.
  const bool writes_file = IsReportFileCode(p.ParamType) || p.ParamType == kParamFleet ||
                           (IsListReportCode(p.ParamType) && !p.ParamValue.empty());
  if (!writes_file) return "";
  std::string folder;
  const std::string cause = ReportFolderCause(TUtility::ProcessFilename(p.ParamValue), p.DefaultName, folder);
  if (cause.empty()) return "";
  return "\"" + PrintableText(argument) + "\": cannot write in the folder \"" + PrintableText(folder) +
         "\": " + cause;
}

}  // namespace

std::string ReportFolderCause(const std::string& file_name, bool default_name, std::string& folder) {
  const size_t slash = file_name.rfind(platform::kPathDelim);
  // A name with no delimiter goes to the current folder "."; otherwise the folder keeps its
  // trailing delimiter, so "out/r.csv" gives "out/".
  folder = slash == std::string::npos ? "." : file_name.substr(0, slash + 1);
  // A default folder that is missing passes, because it is made once the run is accepted; a named
  // folder is always checked by FolderProblem.
  if (default_name && !platform::DirectoryExists(folder)) return "";
  return platform::FolderProblem(folder, true);
}

bool IsRecognisedArgument(const std::string& argument) { return FindSwitch(argument) != nullptr; }

std::string ArgumentProblem(const std::string& argument) {
  const TSwitchEntry* entry = FindSwitch(argument);
  if (!entry) {
    if (LooksLikeFolder(argument))
      return "a second folder argument: \"" + argument + "\" (one folder is scanned per run)";
    const std::string nearest = NearestSwitchName(argument);
    return "unknown switch: " + argument + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
  }
  std::string problem = SwitchArgumentProblem(*entry, argument);
  if (problem.empty()) problem = ReportFolderProblem(argument);
  return problem;
}

std::vector<std::string> ArgumentProblems() {
  std::vector<std::string> problems;
  for (size_t i = 2; i < CommandLine.size(); ++i)
    if (std::string problem = ArgumentProblem(CommandLine[i]); !problem.empty())
      problems.push_back(std::move(problem));
  return problems;
}

const std::string& UsageLine() {
  static const std::string kLine =
      "usage: tarvelo FOLDER [switches]; \"tarvelo /?\" lists the switches";
  return kLine;
}

void RefuseRunThatCannotStart() {
  const std::vector<std::string> problems = ArgumentProblems();
  const std::vector<std::string>& configuration = Settings->Problems;
  if (problems.empty() && configuration.empty()) return;
  // Configuration problems are named before command-line ones. The usage line follows only when
  // the command line itself was refused.
  for (const std::string& problem : configuration) ReportError(problem, kExitNotStarted);
  for (const std::string& problem : problems) ReportError(problem, kExitNotStarted);
  if (!problems.empty()) ReportWarning(UsageLine());
  LogInfo(problems.empty() ? "Nothing was scanned: the configuration cannot be read."
                           : "Nothing was scanned: the command line was refused.");
  ExitProgram(kExitNotStarted);
}
