#pragma once
// Memory taken from the system in whole pages and given back to it at once
// when let go, whatever the heap's state: for large blocks that are let go
// one by one while other allocations go on (the heap would keep them).
#include <cstddef>

namespace platform {

// `bytes` of zeroed memory; null when the system has none.
void* TakePages(size_t bytes);
// Gives back what TakePages gave for `bytes`.
void GivePages(void* pages, size_t bytes);

}  // namespace platform
