#include "driver/argument_check.h"

#include "config/command_line.h"
#include "config/settings.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Switches acted on before the prefix table is consulted: help, the version
// and the extra commands. Matched whole, as the code that acts on them does.
constexpr const char* kWholeSwitches[] = {"/?", "/H", "-H", "--HELP", "--VERSION", "/U", "/LISTROOT"};

// An unknown argument that looks like a path rather than a switch: it does
// not start with "/" or "-" (a relative or a drive path), or it names an
// existing folder, or it holds a path delimiter after its first character.
bool LooksLikeFolder(const std::string& argument) {
  if (argument.empty()) return true;
  if (argument[0] != '/' && argument[0] != '-') return true;
  if (argument.find(platform::kPathDelim, 1) != std::string::npos) return true;
  return platform::DirectoryExists(argument);
}

}  // namespace

bool IsRecognisedArgument(const std::string& argument) {
  const std::string upper = AsciiUpper(argument);
  if (ClassifyParameter(upper) != kParamUnknown) return true;
  for (const char* whole : kWholeSwitches)
    if (upper == whole) return true;
  return false;
}

std::vector<std::string> ArgumentProblems() {
  std::vector<std::string> problems;
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    const std::string& argument = CommandLine[i];
    if (IsRecognisedArgument(argument)) continue;
    if (LooksLikeFolder(argument))
      problems.push_back("a second folder argument: \"" + argument + "\" (one folder is scanned per run)");
    else
      problems.push_back("unknown switch: " + argument);
  }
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
  for (const std::string& problem : configuration) ReportError(problem, kExitNotStarted);
  for (const std::string& problem : problems) ReportError(problem, kExitNotStarted);
  if (!problems.empty()) ReportWarning(UsageLine());
  LogInfo(problems.empty() ? "Nothing was scanned: the configuration cannot be read."
                           : "Nothing was scanned: the command line was refused.");
  ExitProgram(kExitNotStarted);
}
