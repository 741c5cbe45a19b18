/*
 * Decides how many threads the tree walk uses. WalkThreads gathers the raw values, namely the last
 * /threads switch, the two keys of custom.ini and the folder's file system, and hands them to
 * ChooseWalkThreads, which holds the rule alone so tests can drive it. A valid switch sets both
 * counts; otherwise each custom.ini key replaces its built-in default, and a value that is no
 * count is named in Problem while the default stays.
 */
#include "driver/walk_threads.h"

#include <algorithm>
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
  // from_chars takes no leading '+' or spaces, rest != end rejects trailing text such as "5x", and
  // an overflowing number fails; "0" and "-4" give 0, and "200" gives 64.
  auto [rest, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || rest != end || value < 1) return 0;
  return value > kMostThreads ? kMostThreads : value;
}

std::string Threads(int count) { return std::to_string(count) + (count == 1 ? " thread" : " threads"); }

}  // namespace

TWalkThreads ChooseWalkThreads(const platform::FileSystemKind& fs, const TWalkThreadSources& given,
                               int processors_default) {
  TWalkThreads result;
  result.Network = fs.Network;
  const std::string type = fs.Type.empty() ? "" : " (" + PrintableText(fs.Type) + ")";
  auto bad = [&](const std::string& where, int using_count) {
    if (!result.Problem.empty()) result.Problem += " ";
    result.Problem += "Not a number of threads (1 or more): " + PrintableText(where) + "; using " +
                      std::to_string(using_count) + ".";
  };

  // A count from custom.ini replaces the default; a bad one keeps it.
  auto from_ini = [&](const char* key, const std::string& value, int& count, std::string& why) {
    if (value.empty()) return;
    if (int parsed = ParseCount(value)) {
      count = parsed;
      why = std::string(key) + " in custom.ini";
    } else {
      // count still holds the default here, so "NetworkThreads=-4" reports "using 32."
      bad(given.IniFile + ": " + key + "=" + value, count);
    }
  };
  int local = processors_default;
  std::string local_why = "one per processor and one more";
  from_ini("Threads", given.Threads, local, local_why);
  int network = kDefaultNetworkThreads;
  std::string network_why = "the default there";
  from_ini("NetworkThreads", given.NetworkThreads, network, network_why);

  if (!given.Switch.empty()) {
    // The switch stands for custom.ini: a bad one falls back to the
    // built-in defaults.
    if (int count = ParseCount(SwitchValue(given.Switch))) {
      result.Count = result.NetworkCount = count;
      result.Why = Threads(count) + ", as " + PrintableText(given.Switch) + " says.";
      return result;
    }
    // A bad switch also discards custom.ini: with "/threads:x", Threads=5 and NetworkThreads=48 on
    // a share, the walk uses 32.
    result.Problem.clear();
    local = processors_default;
    local_why = "one per processor and one more";
    network = kDefaultNetworkThreads;
    network_why = "the default there";
    bad(given.Switch, fs.Network ? network : local);
  }
  result.Count = fs.Network ? network : local;
  // The larger count goes to any network mount met inside the tree: local 5 and network 40 give
  // 40.
  result.NetworkCount = std::max(local, network);
  if (fs.Network) {
    result.Why = Threads(network) + " (" + network_why + "): the folder is on a network or FUSE file system" +
                 type + ", where each call waits for the server.";
  } else {
    result.Why = Threads(local) + " (" + local_why + "): the folder is on a local file system" + type +
                 "; a network or FUSE file system mounted inside it gets " + Threads(network) + ".";
  }
  return result;
}

TWalkThreads WalkThreads(const std::string& folder) {
  TWalkThreadSources given;
  // Matched without regard to case from index 2 on; a later /threads replaces an earlier one.
  for (size_t i = 2; i < CommandLine.size(); ++i) {
    if (StartsWith(AsciiUpper(CommandLine[i]), "/THREADS")) given.Switch = CommandLine[i];
  }
  // Without SystemInfo no file is read and IniFile stays empty.
  if (SystemInfo) {
    given.IniFile = SystemInfo->AppPath + "custom.ini";
    if (platform::FileExists(given.IniFile)) {
      const TIniFile ini(given.IniFile);
      given.Threads = ini.Value("Tarvelo", "Threads").value_or("");
      given.NetworkThreads = ini.Value("Tarvelo", "NetworkThreads").value_or("");
    }
  }
  const platform::FileSystemKind fs =
      folder.empty() ? platform::FileSystemKind{} : platform::FileSystemOf(folder);
  return ChooseWalkThreads(fs, given, TQuorvaneScan::DefaultThreads());
}
