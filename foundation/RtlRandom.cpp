#include "foundation/RtlRandom.h"

#include <atomic>
#include <chrono>

namespace orv {

namespace {

std::atomic<uint32_t> RandSeed{0};

constexpr uint32_t kMultiplier = 134775813u;

}  // namespace

int32_t Random(int32_t range) {
  uint32_t seed = RandSeed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = seed * kMultiplier + 1u;
  } while (!RandSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
  if (range < 1) return 0;
  return int32_t((uint64_t(next) * uint64_t(range)) >> 32);
}

void Randomize() {
  // The wall clock in nanoseconds, folded into 32 bits so that both fast and slow changing digits
  // reach the seed.
  const auto ns = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t t = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count());
  RandSeed.store(uint32_t(t) ^ uint32_t(t >> 32), std::memory_order_relaxed);
}

uint32_t GetRandSeed() {
  return RandSeed.load(std::memory_order_relaxed);
}

void SetRandSeed(uint32_t seed) {
  RandSeed.store(seed, std::memory_order_relaxed);
}

}  // namespace orv
