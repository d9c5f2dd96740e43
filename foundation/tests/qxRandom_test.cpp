/*
 * Pins down the exact output of the random generators, so that a change in their arithmetic or in
 * their state text shows up as a changed number. The unit-wide quick generator is tested first,
 * then the base class through two stubs, then the two real generators and the factory. Seeding and
 * restoring state both make a sequence repeatable, and the tests use them to compare generators
 * draw by draw. The unit-wide state and the run time's generator are shared by the process, so
 * tests that depend on them set their seed first.
 */
#include "foundation/qxRandom.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/RtlRandom.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::Text;

// 8388608 is 2^23, so this is 8388607/8388608, the largest value that 23 mantissa bits can give.
constexpr float kLargestBelowOne = 1.0f - 1.0f / 8388608.0f;

TEST(UnitRandom, QuickGeneratorSequence) {
  Randomize32(0);
  const uint32_t expected[] = {1013904223u, 1196435762u, 3519870697u, 2868466484u, 1649599747u};
  for (uint32_t e : expected) EXPECT_EQ(Random32(), e);
}

TEST(UnitRandom, FloatIsTheLowMantissaBits) {
  Randomize32(634785765);  // the next step is 0
  EXPECT_EQ(RandomFloat(), 0.0f);
  Randomize32(2306193184u);  // the next step is 0x007FFFFF: the largest float below 1
  EXPECT_EQ(RandomFloat(), kLargestBelowOne);
  Randomize32(99);
  for (int i = 0; i < 10000; ++i) {
    const float f = RandomFloat();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
  }
  EXPECT_EQ(MantissaToFloat(0xFF800000u), 0.0f);  // higher bits play no part
  // Bit 22 is the top one of the 23 that count: 4194304/8388608 = 0.5.
  EXPECT_EQ(MantissaToFloat(0x00400000u), 0.5f);
}

// Generators that override only one of the two base forms, to check the other.
class TFloatOnly : public TRandomGenerator {
 public:
  float Value = 0;
  float RandomFloat() override { return Value; }
  void SetSeed(uint32_t) override {}
  TByteString GetState() override { return EmptyStr; }
  void SetState(const TByteString&) override {}
};

// Each base form is computed from the other, so a generator has to override at least one of them.
class TIntOnly : public TRandomGenerator {
 public:
  uint32_t Value = 0;
  uint32_t Random32() override { return Value; }
  void SetSeed(uint32_t) override {}
  TByteString GetState() override { return EmptyStr; }
  void SetState(const TByteString&) override {}
};

TEST(RandomGenerator, BaseFormsDeriveFromEachOther) {
  auto f = New<TFloatOnly>();
  f->Value = 0.5f;
  // The float is scaled by 2^32: 0.5 gives 2^31, and the largest float gives 2^32 - 512, because
  // its steps of 2^-23 are 512 apart after scaling.
  EXPECT_EQ(f->Random32(), 2147483648u);
  EXPECT_EQ(f->Random(3), 2);  // unsigned: 2147483648 mod 3
  f->Value = kLargestBelowOne;
  EXPECT_EQ(f->Random32(), 4294966784u);

  auto i = New<TIntOnly>();
  i->Value = 0xFFFFFFFFu;
  EXPECT_EQ(i->RandomFloat(), kLargestBelowOne);
  EXPECT_EQ(i->Random(10), 5);  // 4294967295 mod 10
  // Only bits at or above bit 23 are set here, and the float ignores those.
  i->Value = 0x12800000u;
  EXPECT_EQ(i->RandomFloat(), 0.0f);
}

TEST(RandomGenerator, RandomBelowOneIsZero) {
  auto k = New<TKhnutLewisRandom>();
  auto h = New<THashRandom>();
  for (TRandomGenerator* g :
       {static_cast<TRandomGenerator*>(k.Get()), static_cast<TRandomGenerator*>(h.Get())}) {
    SCOPED_TRACE(g->ClassName());
    g->SetSeed(5);
    // Limits of 0 and below must be caught before the modulus is taken, as a modulus of 0 is
    // undefined.
    EXPECT_EQ(g->Random(0), 0);
    EXPECT_EQ(g->Random(-5), 0);
    EXPECT_EQ(g->Random(1), 0);
    // Many draws are at or above 2^31; if they were read as signed, some remainders would be
    // negative.
    for (int n = 0; n < 200; ++n) {
      const int32_t v = g->Random(7);
      ASSERT_GE(v, 0);
      ASSERT_LT(v, 7);
    }
  }
}

TEST(KhnutLewisRandom, RunsTheQuickGeneratorOnItsOwnSeed) {
  auto g = New<TKhnutLewisRandom>();
  g->SetSeed(0);
  Randomize32(12345);  // the unit-wide state is a different one
  EXPECT_EQ(g->Random32(), 1013904223u);
  EXPECT_EQ(g->Random(1000), 762);  // 1196435762 mod 1000
  // Read as signed, the draw would be -775096599 and the remainder -9.
  EXPECT_EQ(g->Random(10), 7);      // 3519870697 mod 10, read unsigned
  // The three draws from g must not have moved the unit-wide state, so its next output is still
  // the first step from 12345.
  EXPECT_EQ(Random32(), KnuthLewisStep(12345));
}

TEST(KhnutLewisRandom, StateIsTheSeedInDecimal) {
  auto g = New<TKhnutLewisRandom>();
  g->SetSeed(12345);
  EXPECT_EQ(Text(g->GetState()), "12345");
  g->SetSeed(0xFFFFFFFFu);
  EXPECT_EQ(Text(g->GetState()), "4294967295");
  EXPECT_EQ(g->GetStateStr(), u"4294967295");

  const struct {
    const char* Text;
    uint32_t Seed;
  } cases[] = {{"4294967295", 0xFFFFFFFFu},
               {"4294967296", 0},
               {"4294967297", 1},
               {"-1", 0xFFFFFFFFu},
               {"  77", 77},
               {"abc", 0},
               {"", 0},
               {"12x", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // The seed 999 shows whether SetState really replaced the old value: text that is no number
    // has to give 0, not leave 999. Numbers wrap at 2^32, leading blanks are skipped, and one bad
    // character, as in "12x", spoils the whole text.
    g->SetSeed(999);
    g->SetState(TByteString(c.Text));
    EXPECT_EQ(Text(g->GetState()), std::to_string(c.Seed));
  }
}

TEST(HashRandom, DigestOfSeedAndCounter) {
  auto g = New<THashRandom>();
  g->SetSeed(1);
  EXPECT_EQ(Text(g->GetState()), "01");
  EXPECT_EQ(g->Random32(), 4134762334u);
  // The text is the state bytes in hexadecimal with trailing zero bytes dropped: the seed takes
  // four bytes, lowest first, then the counter follows. One draw raises the counter to 1, which
  // makes the seed's inner zeros visible.
  EXPECT_EQ(Text(g->GetState()), "0100000001");
  EXPECT_EQ(g->Random32(), 1609446353u);
  g->SetSeed(0);
  EXPECT_EQ(Text(g->GetState()), "");
  EXPECT_EQ(g->Random32(), 3431745953u);
}

TEST(HashRandom, StateText) {
  auto g = New<THashRandom>();
  const struct {
    const char* Set;
    const char* Get;
  } cases[] = {
      {"", ""},
      {"0102", "0102"},
      {"ab00cd", "AB00CD"},
      {"zz01", "0001"},  // no hexadecimal number: 0
      {"0A1", "0A01"},   // a last single digit still counts
      {"000000000000000000000001", "000000000000000000000001"},
      {"0102030405060708090A0B0C0D0E", "0102030405060708090A0B0C"},  // only twelve bytes
      {"-1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Set);
    // All twelve bytes are filled first, so a short text passes only if SetState also clears the
    // bytes it does not name.
    g->SetState(TByteString("FFFFFFFFFFFFFFFFFFFFFFFF"));
    g->SetState(TByteString(c.Set));
    EXPECT_EQ(Text(g->GetState()), c.Get);
  }
  // A new seed resets seed and counter and keeps the further state bytes.
  g->SetState(TByteString("AABBCCDD0500000011223344"));
  g->SetSeed(1);
  EXPECT_EQ(Text(g->GetState()), "010000000000000011223344");
}

TEST(RandomGenerator, RestoredGeneratorRepeatsTheSequence) {
  const std::vector<TRef<TRandomGenerator> (*)()> makers = {
      [] { return TRef<TRandomGenerator>(New<TKhnutLewisRandom>()); },
      [] { return TRef<TRandomGenerator>(New<THashRandom>()); }};
  for (auto make : makers) {
    TRef<TRandomGenerator> a = make();
    SCOPED_TRACE(a->ClassName());
    a->SetSeed(0xDEADBEEF);
    // The draws move the state away from its seed, so a copy that carried over only the seed would
    // fail.
    for (int i = 0; i < 5; ++i) a->Random32();
    TRef<TRandomGenerator> b = make();
    b->SetStateStr(a->GetStateStr());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(a->Random32(), b->Random32());
  }
}

TEST(RandomGenerator, RandomizeSeedsFromTwoRunTimeDraws) {
  auto g = New<TKhnutLewisRandom>();
  g->Randomize();  // the run time's generator is seeded from the clock once, here or earlier
  SetRandSeed(5);
  // The two draws are separate statements because their order matters: the first is shifted left
  // by one, which lets it reach the top bit that a draw below 2^31 cannot.
  const uint32_t r1 = uint32_t(Random(2147483647));
  const uint32_t r2 = uint32_t(Random(2147483647));
  SetRandSeed(5);
  g->Randomize();  // no new clock seed: the draws follow from seed 5
  EXPECT_EQ(Text(g->GetState()), std::to_string((r1 << 1) ^ r2));
}

TEST(RandomGenerator, FactoryMakesHashGenerators) {
  ASSERT_NE(AllocRandomGenerator, nullptr);
  TRef<TRandomGenerator> plain = AllocRandomGenerator(false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ClassName(), "THashRandom");
  EXPECT_EQ(Text(plain->GetState()), "");

  New<THashRandom>()->Randomize();  // past the one clock seed of the process
  SetRandSeed(77);
  TRef<TRandomGenerator> seeded = AllocRandomGenerator(true);
  auto expected = New<THashRandom>();
  // Making the seeded generator used up draws, so the run time's generator goes back to 77 before
  // the expected one is seeded.
  SetRandSeed(77);
  expected->Randomize();
  EXPECT_EQ(Text(seeded->GetState()), Text(expected->GetState()));
  EXPECT_NE(Text(seeded->GetState()), "");
}

}  // namespace
}  // namespace orv
