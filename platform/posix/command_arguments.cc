// Arguments on Linux: the bytes the caller passed, as they are.
#include "platform/command_arguments.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
