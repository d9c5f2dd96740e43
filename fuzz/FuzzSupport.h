#pragma once
// What every fuzz target shares: the libFuzzer initialiser that runs the unit starts once before the
// first input, and the check that turns a property that does not hold into a finding. Each target
// is one source file that includes this header once.

#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"

namespace orv::fuzz {

// A property that does not hold ends the run with a trap; libFuzzer reports it with the input.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace orv::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// The units start once and are never ended, so the object root's own leak report (made when the
// units end) is switched off in every target alike; libFuzzer's leak detection checks each input.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  orv::DISABLESHOWLEAKS = true;
  orv::RunUnitInitializations();
  return 0;
}
