#pragma once
// The system's own pseudo-random numbers. The unit-wide generator (Randomize32, Random32,
// RandomFloat) is one 32-bit state stepped by the quick linear congruential generator of Numerical
// Recipes; the drawing filters seed it and draw from it, so a seed always gives the same picture.
// TRandomGenerator is the family of generators whose state is saved as text and restored:
// TKhnutLewisRandom runs the same step on a seed of its own, THashRandom runs a counter through MD5.
// AllocRandomGenerator makes new generators for the rest of the system.
//
// Nothing here locks: a generator object belongs to one thread at a time, and the unit-wide state is
// shared by all its callers (each step is atomic, so concurrent callers still get distinct steps).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"

namespace orv {

// One step of the quick generator: state · 1664525 + 1013904223 modulo 2^32.
constexpr uint32_t KnuthLewisStep(uint32_t state) {
  return state * 1664525u + 1013904223u;
}

// The unit-wide generator; its state is 0 at program start.
void Randomize32(uint32_t seed);
// Steps the state and returns the new one.
uint32_t Random32();
// A number in [0, 1): the low 23 bits of Random32 as the mantissa of a number in [1, 2), less 1.
float RandomFloat();

// The low 23 bits of a step as a number in [0, 1).
float MantissaToFloat(uint32_t bits);

class TRandomGenerator : public TRefObject {
 public:
  // 0 when N is below 1, else Random32 mod N.
  virtual int32_t Random(int32_t n);
  // Base form: RandomFloat · 2^32 rounded. Every generator overrides this or RandomFloat (the base
  // forms call each other).
  virtual uint32_t Random32();
  // Base form: MantissaToFloat of this generator's Random32.
  virtual float RandomFloat();
  // Seeds from two draws of the run time's generator, which the first call in the process seeds
  // from the clock.
  virtual void Randomize();
  virtual void SetSeed(uint32_t seed) = 0;
  // The state as text; SetState of it restores an equal generator.
  virtual TByteString GetState() = 0;
  virtual void SetState(const TByteString& state) = 0;

  std::u16string GetStateStr();
  void SetStateStr(std::u16string_view s);
};

class TKhnutLewisRandom : public TRandomGenerator {
 public:
  uint32_t Random32() override;
  void SetSeed(uint32_t seed) override;
  // The seed in decimal digits.
  TByteString GetState() override;
  // A decimal number, of which the low 32 bits are kept; 0 for text that is no number.
  void SetState(const TByteString& state) override;

 private:
  uint32_t FSeed = 0;
};

class THashRandom : public TRandomGenerator {
 public:
  // The MD5 digest of the 12 state bytes folded into 32 bits by exclusive or of its four
  // little-endian words; then the counter grows by one.
  uint32_t Random32() override;
  // Seed := the value, counter := 0; the further state bytes stay.
  void SetSeed(uint32_t seed) override;
  // The state bytes up to the last non-zero one as upper-case hexadecimal pairs; empty when all are 0.
  TByteString GetState() override;
  // Each state byte from the next two characters as hexadecimal; a byte without characters left, or
  // whose characters are no hexadecimal number, becomes 0.
  void SetState(const TByteString& state) override;

 private:
  // Bytes 0-3 the seed and 4-7 the counter, both little-endian; 8-11 further state bytes.
  uint8_t FState[12] = {};
};

// Makes a new generator, randomized when asked. Set at the unit's start to a maker of THashRandom;
// a unit that replaces it keeps the previous value for the requests it does not handle.
using TAllocRandomGeneratorProc = TRef<TRandomGenerator> (*)(bool randomize);
extern TAllocRandomGeneratorProc AllocRandomGenerator;

}  // namespace orv
