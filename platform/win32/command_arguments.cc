// Arguments on Windows: the UTF-16 command line, converted once, here.
#include <windows.h>

#include "platform/command_arguments.h"
#include "platform/win32/wide.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) return std::vector<std::string>(argv, argv + argc);
  return SplitWindowsCommandLine(win32::Narrow(line, wcslen(line)));
}

}  // namespace platform
