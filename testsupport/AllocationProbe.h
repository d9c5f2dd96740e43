#pragma once
// Watches what a test program allocates through operator new: the most bytes live at once, and
// allocations made to fail as when memory runs out. The replacement allocation functions live in
// AllocationProbe.cpp, which a test program that wants them adds to its sources (they replace the
// program's global operator new and delete); only one probe watches at a time.

#include <cstdint>

namespace orv::test {

class TAllocationProbe {
 public:
  // Starts watching: live and peak bytes count from 0, no allocation fails.
  TAllocationProbe();
  ~TAllocationProbe();
  TAllocationProbe(const TAllocationProbe&) = delete;
  TAllocationProbe& operator=(const TAllocationProbe&) = delete;

  // The most bytes allocated and not yet freed at one time since the start (bytes freed that were
  // allocated before the start count against it).
  int64_t PeakBytes() const;
  // From now on every allocation of at least Bytes fails with std::bad_alloc; 0 lets all through.
  void FailFrom(int64_t bytes);
  // How many allocations were made to fail.
  int64_t Failures() const;
};

}  // namespace orv::test
