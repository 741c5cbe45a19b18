/*
 * Takes zero-filled read-write pages from the kernel through anonymous private mappings, null on
 * failure, and unmaps them.
 */
#include "platform/page_memory.h"

#include <sys/mman.h>

namespace platform {

void* TakePages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void GivePages(void* pages, size_t bytes) {
  if (pages) munmap(pages, bytes);
}

}  // namespace platform
