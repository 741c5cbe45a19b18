#pragma once
// Standard output held back in memory. A monitoring plugin's first line must
// be its status, yet reports that go to the console are written before the
// status is known: while held, what the run writes to standard output is
// kept, in order, and released after the status line.
#include <string>

namespace platform {

// From now on standard output is kept, not written.
void HoldStandardOutput();
// Ends the hold and hands over what was kept (empty when nothing was held).
std::string ReleaseStandardOutput();
// Keeps `utf8` when standard output is held; false when it is not.
bool KeepHeldOutput(const std::string& utf8);

// Lets go of standard output and error (what is written later is lost), so
// a reader sees their end though the process has not ended yet (a thread
// held in a system call on a share that hangs can keep it from ending).
void DetachStandardStreams();

}  // namespace platform
