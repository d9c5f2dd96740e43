#pragma once
// The bounded wait of the media tests: a test that waits for another thread fails instead of hanging.

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace orv::test {

// Polls until the condition holds; false when it did not within the limit (the test then fails
// instead of hanging).
inline bool WaitUntil(const std::function<bool()>& condition, int32_t limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace orv::test
