#pragma once
// What every fuzz target shares: the libFuzzer initialiser that runs the unit starts once before the
// first input, and the check that turns a property that does not hold into a finding, and the input as a
// stream. Each target is one source file that includes this header once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "imaging/PixelBudget.h"

namespace orv::fuzz {

// A property that does not hold ends the run with a trap; libFuzzer reports it with the input.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The input bytes in a memory stream of their own, positioned at its start.
inline TRef<TMemoryStream> StreamOf(std::span<const uint8_t> bytes) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(bytes);
  stream->SetPosition(0);
  return stream;
}

// For targets whose inputs make the code under test report its internal checks by design: the
// reports would drown the fuzzer's own output.
inline void QuietAssert(std::string_view, const char*, int, const void*) {}

// An assertion of the code under test is a finding: its message goes out, then the run ends with a
// trap that libFuzzer reports with the input.
inline void TrapAssert(std::string_view message, const char* fileName, int lineNumber, const void*) {
  std::fprintf(stderr, "Assertion: %.*s at %s line:%d\n", int(message.size()), message.data(), fileName,
               lineNumber);
  __builtin_trap();
}

// TrapAssert, except for the designed reports of bad input data: code that reports such data through
// an assertion by design (and goes on, as in the player, which prints it) is named by its source file
// (a navigation bar skin's missing fields, say) or by the report's exact text. Those stay out of the
// fuzzer's output; every other assertion is a finding.
template <const char* const* Reports, int Count>
void TrapAssertExcept(std::string_view message, const char* fileName, int lineNumber, const void* address) {
  for (int i = 0; i < Count; ++i)
    if (std::string_view(fileName) == Reports[i] || message == Reports[i]) return;
  TrapAssert(message, fileName, lineNumber, address);
}

// Whether the run takes the player's own limits: ORV_FUZZ_REAL_LIMITS=1 in the environment. A target
// normally runs with a small picture budget (fast runs, many inputs) and, where its inputs make the
// code report its checks by design, quiet assertions; the second mode finds what only shows at the
// sizes the player allows, and what the code itself reports as broken.
inline bool RealLimits() {
  const char* value = std::getenv("ORV_FUZZ_REAL_LIMITS");
  return value && value[0] != 0 && value[0] != '0';
}

// The fuzzing budget FuzzPixels (0 keeps the player's) with assertions quiet or, with real limits, the
// player's budgets with every assertion a finding. Returns whether the limits are the real ones.
inline bool UseLimits(int64_t fuzzPixels, bool quietAssertions) {
  if (RealLimits()) {
    orv::AssertErrorProc = TrapAssert;
    return true;
  }
  if (fuzzPixels > 0) orv::MaxImagePixels = fuzzPixels;
  if (quietAssertions) orv::AssertErrorProc = QuietAssert;
  return false;
}

}  // namespace orv::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
// The target itself, which each target's file defines: one input, libFuzzer's or the standalone
// driver's (StandaloneFuzzMain.cpp).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A target with settings of its own (bounds, quiet assertions) defines this; it runs once after the
// unit starts.
extern "C" __attribute__((weak)) void FuzzTargetSetUp();

// The units start once and are never ended, so the object root's own leak report (made when the
// units end) is switched off in every target alike; libFuzzer's leak detection checks each input.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  orv::DISABLESHOWLEAKS = true;
  orv::RunUnitInitializations();
  if (FuzzTargetSetUp) FuzzTargetSetUp();
  return 0;
}
