#include "driver/walk_threads.h"

#include <charconv>

#include "config/ini_file.h"
#include "driver/globals.h"
#include "driver/switches.h"
#include "platform/platform.h"
#include "scan/scan_engine.h"
#include "util/text.h"

namespace {

constexpr int kMostThreads = 64;

// A whole number from 1 on (more than kMostThreads gives kMostThreads); 0
// when the text is none.
int ParseCount(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || rest != end || value < 1) return 0;
  return value > kMostThreads ? kMostThreads : value;
}

}  // namespace

TWalkThreads WalkThreads() {
  TWalkThreads result;
  result.Count = TQuorvaneScan::DefaultThreads();
  std::string given, where;
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    if (StartsWith(AsciiUpper(CommandLine[i]), "/THREADS")) {
      given = SwitchValue(CommandLine[i]);
      where = CommandLine[i];
    }
  }
  if (where.empty() && SystemInfo) {
    const std::string ini = SystemInfo->AppPath + "custom.ini";
    if (platform::FileExists(ini)) {
      if (auto value = TIniFile(ini).Value("Tarvelo", "Threads")) {
        given = *value;
        where = ini + ": Threads=" + *value;
      }
    }
  }
  if (where.empty()) return result;
  if (int count = ParseCount(given)) {
    result.Count = count;
  } else {
    result.Problem = "Not a number of threads (1 or more): " + PrintableText(where) + "; using " +
                     std::to_string(result.Count) + ".";
  }
  return result;
}
