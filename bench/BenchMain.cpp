// The main of every benchmark: unit starts, the benchmarks, unit ends.
//
// Every benchmark runs a warm-up before its timed iterations (a quarter of a second, or its fixed
// iteration count once), unless the command line sets --benchmark_min_warmup_time itself: the first
// benchmark of a process would otherwise pay for growing the heap, and a pair of benchmarks compared
// as a ratio would compare a cold side with a warm one.
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/qxUnits.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  static char warmUp[] = "--benchmark_min_warmup_time=0.25";
  std::vector<char*> args(argv, argv + argc);
  bool warmUpGiven = false;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with("--benchmark_min_warmup_time")) warmUpGiven = true;
  if (!warmUpGiven) args.insert(args.begin() + (argc > 0 ? 1 : 0), warmUp);
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orv::RunUnitFinalizations();
  return 0;
}
