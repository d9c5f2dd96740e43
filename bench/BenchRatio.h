// A ratio of two ways of doing the same work, measured in one process: every benchmark iteration
// runs both sides once, in alternating order, so a neighbour's load falls on both alike. The
// counters give each side's median and the median ratio (ours / reference: below 1 is faster), by the
// wall clock and by the processor time of the whole process (the cpu_ counters: on a machine shared
// with other loads the time a side waits for a processor does not count).
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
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
  std::vector<double> a, b, r, ca, cb, cr;
  bool oursFirst = true;
  // Wall and processor milliseconds of one call.
  auto time = [](auto& fn, double& cpu) {
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    fn();
    cpu = double(std::clock() - c0) * 1000.0 / CLOCKS_PER_SEC;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    double ta, tb, cpuA, cpuB;
    if (oursFirst) {
      ta = time(ours, cpuA);
      tb = time(reference, cpuB);
    } else {
      tb = time(reference, cpuB);
      ta = time(ours, cpuA);
    }
    oursFirst = !oursFirst;
    a.push_back(ta);
    b.push_back(tb);
    r.push_back(tb > 0 ? ta / tb : 0);
    ca.push_back(cpuA);
    cb.push_back(cpuB);
    cr.push_back(cpuB > 0 ? cpuA / cpuB : 0);
  }
  state.counters["ours_ms"] = MedianOf(a);
  state.counters["ref_ms"] = MedianOf(b);
  state.counters["ratio"] = MedianOf(r);
  state.counters["ours_cpu_ms"] = MedianOf(ca);
  state.counters["ref_cpu_ms"] = MedianOf(cb);
  state.counters["cpu_ratio"] = MedianOf(cr);
}

}  // namespace orv
