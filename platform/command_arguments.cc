/*
 * Splits the line in two passes: the program's name first, where a quote only opens or closes a
 * quoted part and every backslash is kept, then each further argument, where a run of backslashes
 * is counted and settled by the character after it.
 */
#include "platform/command_arguments.h"

namespace platform {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  size_t i = 0;
  // The program's name: up to the first blank, or quoted; no escapes.
  while (i < line.size() && IsBlank(line[i])) ++i;
  // An empty or all-blank line gives no arguments at all, not even a program name.
  if (i >= line.size()) return arguments;
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else
      program += line[i];
  }
  arguments.push_back(program);

  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string argument;
    quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t run = 0;
        while (i < line.size() && line[i] == '\\') ++run, ++i;
        if (i >= line.size() || line[i] != '"') {
          argument.append(run, '\\');
          continue;
        }
        const bool ends_argument = i + 1 >= line.size() || IsBlank(line[i + 1]);
        // Example: in "Z:\with space\" /sum the run is 1, the quotes are open and a blank follows
        // the quote, so the backslash stays and the quotes close, giving Z:\with space\.
        if (run % 2 == 1 && quoted && ends_argument) {
          argument.append(run, '\\');  // a folder typed with its final backslash
          quoted = false;
          ++i;
          continue;
        }
        // Example: a\\\"b has a run of 3, giving one backslash and then a literal quote, so a\"b.
        argument.append(run / 2, '\\');
        if (run % 2 == 1) {
          argument += '"';
          ++i;
          continue;
        }
        // An even run: the quote below opens or closes.
      }
      if (line[i] == '"') {
        // Inside quotes a doubled quote adds one quote and keeps the quotes open: "say ""hi"""
        // yields say "hi".
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument += line[i++];
    }
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace platform
