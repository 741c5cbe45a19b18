// The Windows build has no full-screen terminal display yet: the browser
// says so before anything is scanned.
#include "platform/terminal_screen.h"

namespace platform {

int DisplayWidth(std::string_view text) { return static_cast<int>(text.size()); }

std::string TerminalScreenProblem() { return "the interactive browser is not available in the Windows build"; }

std::unique_ptr<TerminalScreen> OpenTerminalScreen(std::string& why) {
  why = TerminalScreenProblem();
  return nullptr;
}

}  // namespace platform
