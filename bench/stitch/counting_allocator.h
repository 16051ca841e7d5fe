#pragma once

#include <cstddef>

// Counts the heap bytes in use by the whole process (every malloc family call goes through the
// counting definitions in counting_allocator.cpp), so a benchmark can report the peak of one step.
namespace rollagram::bench {

std::size_t heapBytesInUse();
// Starts a new peak at the current use and returns that use.
std::size_t resetHeapPeak();
std::size_t heapPeak();

}  // namespace rollagram::bench
