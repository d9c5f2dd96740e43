// A ratio of two ways of doing the same work, measured in one process: every benchmark iteration
// runs both sides once, in alternating order, so a neighbour's load falls on both alike. The
// counters give each side's median and the median ratio (ours / reference: below 1 is faster).
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace orv {

inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class Ours, class Reference>
void RunInterleaved(benchmark::State& state, Ours ours, Reference reference) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> a, b, r;
  bool oursFirst = true;
  auto time = [](auto& fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    double ta, tb;
    if (oursFirst) {
      ta = time(ours);
      tb = time(reference);
    } else {
      tb = time(reference);
      ta = time(ours);
    }
    oursFirst = !oursFirst;
    a.push_back(ta);
    b.push_back(tb);
    r.push_back(tb > 0 ? ta / tb : 0);
  }
  state.counters["ours_ms"] = MedianOf(a);
  state.counters["ref_ms"] = MedianOf(b);
  state.counters["ratio"] = MedianOf(r);
}

}  // namespace orv
