#pragma once
// The process-wide pseudo-random generator behind Random and Randomize: one 32-bit seed, stepped as
// seed · 134775813 + 1 modulo 2^32; a draw below Range is the high half of the 64-bit product of the
// new seed and Range. Quick colours and the seeds of the system's own generators come from here; it
// is not meant for anything that must be hard to guess.
//
// The seed is 0 at program start, so the draws repeat from run to run until Randomize is called.
// Steps are atomic: threads drawing at once each get a step of their own.

#include <cstdint>

namespace orv {

// A number from 0 to Range - 1; 0 when Range is below 1.
int32_t Random(int32_t range);
// Seeds the generator from the clock.
void Randomize();

uint32_t GetRandSeed();
void SetRandSeed(uint32_t seed);

}  // namespace orv
