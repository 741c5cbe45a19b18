#pragma once
// Runs one task per index on a few threads of its own, each with its own read
// buffer; tasks are taken in index order, so the caller puts first what
// should be read first. The first exception a task throws is thrown again
// once every thread has stopped.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "scan/duplicates/content_hash.h"

template <class Task>
void ReadInParallel(size_t count, int threads, const Task& task) {
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    TReadBuffer buffer;
    try {
      for (size_t i; (i = next.fetch_add(1)) < count;) task(i, buffer);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failure_lock);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  const size_t helpers = std::min<size_t>(count, static_cast<size_t>(std::max(threads, 1))) - (count > 0);
  std::vector<std::thread> pool;
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
