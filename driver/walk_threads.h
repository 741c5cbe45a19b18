#pragma once
// How many threads the walk uses: the switch /threads:N, else a default
// that depends on where the folder lies. On a local disk: the key "Threads"
// in the Tarvelo section of custom.ini beside the program, else one per
// processor and one more (at most 16). On a network or FUSE file system,
// where every call is a round trip to a server and the processors mostly
// wait: the key "NetworkThreads", else 32. A walk that enters such a file
// system mounted inside the tree takes the network count from there on.
#include <string>

#include "platform/directory_reader.h"

struct TWalkThreads {
  int Count = 1;         // threads of the walk where it starts
  int NetworkCount = 1;  // threads once it enters a network or FUSE file system
  bool Network = false;  // the folder is on a network or FUSE file system
  std::string Why;       // which count was chosen and why, for the log and /test
  std::string Problem;   // why a given value was not taken; empty when none
};

constexpr int kDefaultNetworkThreads = 32;

// The values given, as the run found them (empty: not given).
struct TWalkThreadSources {
  std::string Switch;          // the switch as given, "/threads:N"
  std::string Threads;         // "Threads" of custom.ini
  std::string NetworkThreads;  // "NetworkThreads" of custom.ini
  std::string IniFile;         // where the keys came from
};

// The rule alone: the count for a walk of a folder on `fs`, given `given`,
// with `processors_default` threads by default on a local disk.
TWalkThreads ChooseWalkThreads(const platform::FileSystemKind& fs, const TWalkThreadSources& given,
                               int processors_default);

// The walk's threads for `folder`, from this run's switches and custom.ini.
TWalkThreads WalkThreads(const std::string& folder);
