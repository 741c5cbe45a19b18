/*
 * Answers the switch questions against the global CommandLine, always skipping argument 0.
 * Matching folds ASCII case only, so bytes outside ASCII must match exactly.
 */
#include "config/command_line.h"

#include "util/text.h"

bool SwitchPresent(const std::string& switch_text) {
  const std::string wanted = AsciiUpper(switch_text);
  for (size_t i = 1; i < CommandLine.size(); ++i)
    if (AsciiUpper(CommandLine[i]) == wanted) return true;
  return false;
}

int SwitchArgumentIndex(const std::string& switch_text) {
  const std::string wanted = AsciiUpper(switch_text);
  int found = 0;
  for (size_t i = 1; i < CommandLine.size(); ++i)
    if (Contains(AsciiUpper(CommandLine[i]), wanted)) found = static_cast<int>(i);
  return found;
}

std::string SwitchValue(const std::string& argument) {
  size_t pos = argument.find(':');
  if (pos == std::string::npos) pos = argument.find(';');
  // With no separator, or with the separator as the last character, the value is empty: "/a:"
  // gives "".
  if (pos == std::string::npos || pos + 1 >= argument.size()) return "";
  return argument.substr(pos + 1);
}
