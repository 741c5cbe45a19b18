#pragma once
// How many threads the walk uses: the switch /threads:N, else the key
// "Threads" in the Tarvelo section of custom.ini beside the program, else
// one per processor (at most 16).
#include <string>

struct TWalkThreads {
  int Count = 1;
  std::string Problem;  // why a given value was not taken; empty when none
};

TWalkThreads WalkThreads();
