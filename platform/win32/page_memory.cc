/*
 * Hands out and returns committed read-write pages with VirtualAlloc and VirtualFree.
 */
#include "platform/page_memory.h"

#include <windows.h>

namespace platform {

void* TakePages(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void GivePages(void* pages, size_t /*bytes*/) {
  if (pages) VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace platform
