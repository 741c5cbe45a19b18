/*
 * Picks the `count` largest listed files, folders left out, in one pass over Files, keeping them
 * in a heap whose front is the smallest one kept.
 */
#include "scan/largest_files.h"

#include <algorithm>
#include <string>

std::vector<const TFileObject*> LargestFiles(const TScanDetails& scan, size_t count,
                                             const std::function<bool(size_t)>& listed) {
  auto bigger = [&](const TFileObject* a, const TFileObject* b) {
    // Size first, then size on disk, then path ascending for files equal in both.
    if (a->FileSize != b->FileSize) return a->FileSize > b->FileSize;
    const int64_t disk_a = scan.SizeOnDisk(*a), disk_b = scan.SizeOnDisk(*b);
    if (disk_a != disk_b) return disk_a > disk_b;
    return scan.FullPath(*a) < scan.FullPath(*b);
  };
  // A heap of the `count` largest so far: one pass, whatever the tree's size.
  std::vector<const TFileObject*> heap;
  if (count == 0) return heap;
  heap.reserve(std::min(count, scan.Files.size()));
  for (size_t i = 0; i < scan.Files.size(); ++i) {
    const TFileObject& entry = scan.Files[i];
    if (entry.IsFolder() || (listed && !listed(i))) continue;
    if (heap.size() < count) {
      heap.push_back(&entry);
      std::push_heap(heap.begin(), heap.end(), bigger);
    } else if (bigger(&entry, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), bigger);
      heap.back() = &entry;
      std::push_heap(heap.begin(), heap.end(), bigger);
    }
  }
  // Sorting the heap by `bigger` leaves the largest first.
  std::sort_heap(heap.begin(), heap.end(), bigger);
  return heap;
}
