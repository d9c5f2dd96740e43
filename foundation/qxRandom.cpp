/*
 * Draws pseudo-random numbers either from one process-wide word or from generator objects that
 * keep their own state. In the base class the integer and float draws are written in terms of each
 * other, so a concrete generator supplies one and inherits the other; both generators here supply
 * the integer draw. Random seeding goes through the virtual SetSeed, so it works for each of them.
 * AllocRandomGenerator is null until the unit's start installs the maker of hash generators.
 */
#include "foundation/qxRandom.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>

#include "foundation/RtlRandom.h"
#include "foundation/qxMD5.h"
#include "foundation/qxUnits.h"

namespace orv {

TAllocRandomGeneratorProc AllocRandomGenerator = nullptr;

namespace {

std::atomic<uint32_t> UnitState{0};

std::once_flag RtlSeeded;

TRef<TRandomGenerator> NewHashRandom(bool randomize) {
  TRef<TRandomGenerator> g = New<THashRandom>();
  if (randomize) g->Randomize();
  return g;
}

void InitQxRandom() {
  AllocRandomGenerator = NewHashRandom;
}

TUnitRegistration QxRandomUnit(uo_qxRandom, "qxRandom", InitQxRandom, nullptr);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Unit-wide generator

void Randomize32(uint32_t seed) {
  UnitState.store(seed, std::memory_order_relaxed);
}

uint32_t Random32() {
  uint32_t state = UnitState.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads state with the current value, so next is computed afresh and no two
  // callers take the same step.
  do {
    next = KnuthLewisStep(state);
  } while (!UnitState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return next;
}

float RandomFloat() {
  return MantissaToFloat(Random32());
}

float MantissaToFloat(uint32_t bits) {
  // The fixed exponent puts the number in [1, 2): bits 0x00400000 give 0x3FC00000, which is 1.5,
  // so the result is 0.5.
  return std::bit_cast<float>(0x3F800000u | (bits & 0x007FFFFFu)) - 1.0f;
}

// ---------------------------------------------------------------------------------------------
// TRandomGenerator

int32_t TRandomGenerator::Random(int32_t n) {
  if (n < 1) return 0;
  return int32_t(Random32() % uint32_t(n));
}

uint32_t TRandomGenerator::Random32() {
  return uint32_t(uint64_t(std::llround(double(RandomFloat()) * 4294967296.0)));
}

float TRandomGenerator::RandomFloat() {
  return MantissaToFloat(Random32());
}

void TRandomGenerator::Randomize() {
  std::call_once(RtlSeeded, [] { orv::Randomize(); });
  const uint32_t r1 = uint32_t(orv::Random(2147483647));
  const uint32_t r2 = uint32_t(orv::Random(2147483647));
  // Both draws fit in 31 bits; shifting the first lets it reach the top bit of the seed.
  SetSeed((r1 << 1) ^ r2);
}

std::u16string TRandomGenerator::GetStateStr() {
  return GetState().ToString();
}

void TRandomGenerator::SetStateStr(std::u16string_view s) {
  SetState(StringToByteString(s));
}

// ---------------------------------------------------------------------------------------------
// TKhnutLewisRandom

uint32_t TKhnutLewisRandom::Random32() {
  FSeed = KnuthLewisStep(FSeed);
  return FSeed;
}

void TKhnutLewisRandom::SetSeed(uint32_t seed) {
  FSeed = seed;
}

TByteString TKhnutLewisRandom::GetState() {
  return Int64ToByteString(FSeed);
}

void TKhnutLewisRandom::SetState(const TByteString& state) {
  FSeed = uint32_t(state.ToInt64Def(0));
}

// ---------------------------------------------------------------------------------------------
// THashRandom

uint32_t THashRandom::Random32() {
  const TMD5Hash digest = MD5HashBytes(FState, 0, sizeof(FState));
  uint32_t result = 0;
  for (int i = 0; i < 16; i += 4) result ^= BytesToCardinal(digest.data(), i);
  // Stepped after hashing, so the first draw after SetSeed uses counter 0, and a saved state
  // resumes with the very next draw.
  CardinalToBytes(BytesToCardinal(FState, 4) + 1, FState, 4);
  return result;
}

void THashRandom::SetSeed(uint32_t seed) {
  CardinalToBytes(seed, FState, 0);
  CardinalToBytes(0, FState, 4);
}

TByteString THashRandom::GetState() {
  // Trailing zero bytes are dropped because SetState fills them in again: seed 256 with counter 0
  // is stored as 00 01 and then zeros, and gives "0001".
  int32_t last = int32_t(sizeof(FState)) - 1;
  while (last >= 0 && FState[last] == 0) --last;
  TByteStringBuilder b;
  for (int32_t i = 0; i <= last; ++i) b.InsertHex(-1, FState[i], 2);
  return b.Close();
}

void THashRandom::SetState(const TByteString& state) {
  for (int32_t i = 0; i < int32_t(sizeof(FState)); ++i)
    FState[i] = 2 * i < state.GetLen() ? uint8_t(state.HexToIntDef(0, 2 * i, 2)) : 0;
}

}  // namespace orv
