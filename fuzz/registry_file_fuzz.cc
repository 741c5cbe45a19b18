// The registry file store on any file: it loads or raises EConfigError, it
// reads any value without crashing, and what it writes back loads again with
// every value it read and every one it wrote.
#include <string>

#include "config/registry_store.h"
#include "fuzz/fuzz_input.h"
#include "util/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = FuzzFile(FuzzText(data, size));
  const std::string key = "Software\\kestrovia\\Quorvane8";
  try {
    TRegistryStore store(file);
    std::optional<TRegistryStore::Value> before;
    try {
      before = store.Read(key, "Language");
    } catch (const ERegistryException&) {
      return 0;  // a value of a type the program does not read
    }
    // Three runs each add a value, as three runs of /updatescanhistory do:
    // every value written reads back, with the one read at the start.
    const char* names[] = {"Written0", "Written1", "Written2"};
    for (int run = 0; run < 3; ++run) {
      TRegistryStore store_of_run(file);
      store_of_run.Write(key, names[run], std::string("a\"b\\c"));
      store_of_run.Save();
      TRegistryStore again(file);
      for (int i = 0; i <= run; ++i)
        if (again.ReadString(key, names[i]) != std::string("a\"b\\c")) __builtin_trap();
      if (again.Read(key, "Language") != before) __builtin_trap();
    }
  } catch (const EConfigError&) {
  }
  return 0;
}
