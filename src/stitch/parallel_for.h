#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace rollagram::stitch {

// Runs job(i) for every i < count on at most maxThreads threads (0: one per core), the calling
// thread included, and returns when all are done.
template <typename Job>
void parallelFor(std::size_t count, unsigned maxThreads, const Job& job) {
  unsigned threads = maxThreads ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  if (threads > 0) worker();
  for (auto& thread : pool) thread.join();
}

}  // namespace rollagram::stitch
