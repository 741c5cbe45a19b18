// Process set-up on Windows.
#include "platform/platform.h"

namespace platform {

// Nothing to do: a closed standard handle stays closed (files opened later
// never take its place), and writes beyond a size limit simply fail.
void PrepareProcess() {}

}  // namespace platform
