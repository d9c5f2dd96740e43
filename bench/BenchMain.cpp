// The main of every benchmark: unit starts, the benchmarks, unit ends.
#include <benchmark/benchmark.h>

#include "foundation/qxUnits.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  orv::RunUnitFinalizations();
  return 0;
}
