/*
 * Checks SplitWindowsCommandLine against a table of lines and the arguments each should give: a
 * quoted program name, UTF-8 bytes passed through unchanged, backslash runs before quotes, doubled
 * quotes, a final backslash inside quotes and an empty line.
 */
#include "platform/command_arguments.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Args = std::vector<std::string>;

TEST(WindowsCommandLineTest, SplitsAsWindowsProgramsDo) {
  const struct {
    const char* line;
    Args expected;
  } kCases[] = {
      {R"(tarvelo.exe Z:\data /sum)", {"tarvelo.exe", R"(Z:\data)", "/sum"}},
      {R"("C:\Program Files\t.exe"  "Z:\a b" /o)", {R"(C:\Program Files\t.exe)", R"(Z:\a b)", "/o"}},
      {"t.exe \"Z:\\caf\xC3\xA9\" /sum", {"t.exe", "Z:\\caf\xC3\xA9", "/sum"}},
      {R"(t.exe a\\\"b "c\\" d\e)", {"t.exe", R"(a\"b)", R"(c\)", R"(d\e)"}},
      {R"(t.exe "say ""hi""")", {"t.exe", R"(say "hi")"}},
      {R"(t.exe "/txt;Z:\out dir\r.txt")", {"t.exe", R"(/txt;Z:\out dir\r.txt)"}},
      // A folder typed with its final backslash inside quotes.
      {R"(t.exe "Z:\data\with space\" /sum /o)", {"t.exe", R"(Z:\data\with space\)", "/sum", "/o"}},
      {R"(t.exe "Z:\data\with space\")", {"t.exe", R"(Z:\data\with space\)"}},
      {R"(t.exe "\\server\share\" /sum)", {"t.exe", R"(\\server\share\)", "/sum"}},
      // The escaped form still means what it always did.
      {R"(t.exe "Z:\data\with space\\" /sum)", {"t.exe", R"(Z:\data\with space\)", "/sum"}},
      {"", {}},
  };
  // Each mismatch prints the line that gave it, so the failing row of the table can be found.
  for (const auto& c : kCases) EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace platform
