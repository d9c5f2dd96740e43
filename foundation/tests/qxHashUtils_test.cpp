/*
 * Checks the PJW string hashes, the table of prime hash sizes and a string-to-integer hash table.
 * The wide hash is compared with the byte hash of the same text in UTF-8, so both forms of a key
 * agree; the table relies on this when it takes wide keys. The table keeps its entries in a slot
 * array with a chain of freed slots, and the tests follow Size, Used and FreeHead as keys come and
 * go. A table that is only zeroed, or has been freed, must still answer look-ups as an empty one.
 */
#include "foundation/qxHashUtils.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/ziZevod.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TEST(HashUtils, PJWHashes) {
  EXPECT_EQ(HashPJWAnsi(""), 0u);
  EXPECT_EQ(HashPJWAnsi("A"), 65u);
  // The UTF-8 bytes are 0xC3 and 0xA9, and each step shifts the hash left by four bits and adds
  // the next byte: 195 * 16 + 169 = 3289.
  EXPECT_EQ(HashPJW(u"é"), 3289u);
  EXPECT_EQ(HashPJWAnsi("\xC3\xA9"), 3289u);
  // The second argument is a modulus, so 65 mod 65 is 0, and a modulus of 0 raises instead of
  // returning a value.
  EXPECT_EQ(HashPJWEx(u"A", 65), 0u);
  EXPECT_EQ(HashPJWEx(u"A", 251), 65u);
  EXPECT_THROW(HashPJWEx(u"A", 0), EDivByZero);

  // The UTF-16 hash equals the byte hash of the UTF-8 text, for 1-, 2- and 3-byte units and for
  // surrogates written as three bytes each.
  struct TCase {
    std::u16string Wide;
    std::string Utf8;
  };
  // Byte strings are split after a hex escape where the next letter is itself a hex digit;
  // "\xBCbe" would otherwise be read as one long escape. The 300-character case makes 600 bytes,
  // enough to show that these two hashes do not stop at 255 bytes.
  const TCase cases[] = {
      {u"Hello, world", "Hello, world"},
      {u"\u00FCber\u20AC",
       "\xC3\xBC"
       "ber\xE2\x82\xAC"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
      {std::u16string(300, u'\u0416'),
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\xD0\x96";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Utf8);
    EXPECT_EQ(HashPJW(c.Wide), HashPJWAnsi(c.Utf8));
    // The hash stays within 28 bits, however long the text is.
    EXPECT_LT(HashPJWAnsi(c.Utf8), 0x10000000u);
  }

  const std::string longText(400, 'x');
  // The short form reads at most the first 255 bytes, so the other 145 of these 400 do not count.
  // Shorter text hashes as usual.
  EXPECT_EQ(HashPJWShort(longText), HashPJWAnsi(longText.substr(0, 255)));
  EXPECT_EQ(HashPJWShort("abc"), HashPJWAnsi("abc"));
}

TEST(HashUtils, PrimeHashSizes) {
  struct TCase {
    int32_t N;
    int32_t Expected;
  };
  // N is first lowered to a power of two, then to the prime belonging to it: 1000 goes to 512 and
  // gives 509, while 255 goes to 128 and gives 127. Zero and negative sizes give 0.
  const TCase cases[] = {{1000, 509}, {1024, 1021}, {0, 0},     {-5, 0},    {1, 1},
                         {2, 2},      {3, 2},       {255, 127}, {256, 251}, {2147483647, 1073741789}};
  for (const auto& c : cases) EXPECT_EQ(GetPrimeHashSize(c.N), c.Expected) << c.N;
  // Every entry is a prime not above its power of two, with no larger prime below that power.
  auto isPrime = [](uint64_t n) {
    if (n < 2) return false;
    for (uint64_t d = 2; d * d <= n; ++d)
      if (n % d == 0) return false;
    return true;
  };
  // Entry 0 belongs to the power 1, below which there is no prime, so it is checked apart and the
  // loop starts at 1.
  EXPECT_EQ(PRIMESNEAR2POWER[0], 1u);
  for (int i = 1; i < 32; ++i) {
    const uint64_t p = PRIMESNEAR2POWER[i];
    ASSERT_TRUE(isPrime(p)) << i;
    ASSERT_LE(p, uint64_t(1) << i);
    // Tests the numbers between the entry and its power of two, at most 199 of them, to keep trial
    // division short. The 64-bit type holds 1 << 31 and the products d * d without overflow.
    for (uint64_t q = p + 1; q <= (uint64_t(1) << i) && q < p + 200; ++q) ASSERT_FALSE(isPrime(q)) << q;
  }
}

std::string Key(int i) {
  return "key" + std::to_string(i);
}

// Without a call to IntHashList_Init the size is 0, so look-up and removal must return before they
// reduce a hash by the size.
TEST(IntHashList, ZeroedRecordReadsAsEmpty) {
  TIntHashList list;
  EXPECT_EQ(IntHashList_GetValue(list, "a", -7), -7);
  EXPECT_FALSE(IntHashList_IsAssigned(list, "a"));
  EXPECT_FALSE(IntHashList_Remove(list, "a"));
  EXPECT_EQ(list.Size, 0);
}

TEST(IntHashList, SetGetReplaceRemove) {
  TIntHashList list;
  IntHashList_Init(list);
  IntHashList_SetValue(list, "alpha", 1);
  IntHashList_SetValue(list, "", 2);  // the empty key is a key like any other
  EXPECT_EQ(list.Size, 16);
  EXPECT_EQ(IntHashList_GetValue(list, "alpha", -1), 1);
  EXPECT_EQ(IntHashList_GetValue(list, "", -1), 2);
  EXPECT_EQ(IntHashList_GetValue(list, "Alpha", -1), -1);  // exact bytes
  EXPECT_EQ(IntHashList_ReplaceValue(list, "alpha", 10, -1), 1);
  // The fourth argument is returned when the key had no earlier value, and the new value is stored
  // all the same, which the later read of 20 confirms.
  EXPECT_EQ(IntHashList_ReplaceValue(list, "beta", 20, -1), -1);
  IntHashList_SetValue(list, "alpha", 11);
  EXPECT_EQ(IntHashList_GetValue(list, "alpha", -1), 11);
  // Three keys exist: "alpha", the empty key and "beta". Writing to an existing key changes its
  // value without taking another slot.
  EXPECT_EQ(list.Used, 3);

  EXPECT_TRUE(IntHashList_Remove(list, "alpha"));
  EXPECT_FALSE(IntHashList_Remove(list, "alpha"));
  EXPECT_FALSE(IntHashList_IsAssigned(list, "alpha"));
  EXPECT_EQ(IntHashList_GetValue(list, "", -1), 2);
  EXPECT_EQ(IntHashList_GetValue(list, "beta", -1), 20);

  // A wide key is stored as UTF-8, so the same text can be found through either form.
  IntHashList_SetValueW(list, u"Stra\u00DFe", 5);
  EXPECT_EQ(IntHashList_GetValue(list,
                                 "Stra\xC3\x9F"
                                 "e",
                                 -1),
            5);
  EXPECT_EQ(IntHashList_GetValueW(list, u"Stra\u00DFe", -1), 5);

  IntHashList_Free(list);
  EXPECT_EQ(list.Size, 0);
  EXPECT_EQ(list.Used, 0);
  EXPECT_EQ(list.FreeHead, 0);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(IntHashList_GetValue(list, "beta", -1), -1);
}

TEST(IntHashList, GrowsByDoublingAndReusesFreedSlots) {
  TIntHashList list;
  IntHashList_Init(list);
  for (int i = 0; i < 16; ++i) IntHashList_SetValue(list, Key(i), i);
  EXPECT_EQ(list.Size, 16);

  // A removed slot is taken again before the table grows.
  ASSERT_TRUE(IntHashList_Remove(list, Key(3)));
  // FreeHead holds the slot index plus one, so that 0 can mean no free slot: slot 3 is recorded as
  // 4.
  EXPECT_EQ(list.FreeHead, 4);
  IntHashList_SetValue(list, Key(100), 100);
  EXPECT_EQ(list.Size, 16);
  EXPECT_EQ(list.FreeHead, 0);
  EXPECT_EQ(list.Items[3].Key, Key(100));

  // Fifteen of the first sixteen keys and Key(100) fill all 16 slots, so this key forces the size
  // to double.
  IntHashList_SetValue(list, Key(16), 16);  // the 17th key
  EXPECT_EQ(list.Size, 32);
  // Growing changes the modulus and so the bucket of many keys; reading them all back shows that
  // the entries were linked anew.
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(IntHashList_GetValue(list, Key(i), -1), i == 3 ? -1 : i) << i;
  EXPECT_EQ(IntHashList_GetValue(list, Key(100), -1), 100);
  IntHashList_Free(list);
}

TEST(IntHashList, ManyKeysWithRemovalsStayConsistent) {
  test::TStdOutCapture capture;
  TIntHashList list;
  IntHashList_Init(list);
  for (int i = 0; i < 3000; ++i) IntHashList_SetValue(list, Key(i), i * 7);
  for (int i = 0; i < 3000; i += 3) ASSERT_TRUE(IntHashList_Remove(list, Key(i)));
  for (int i = 3000; i < 4000; ++i) IntHashList_SetValue(list, Key(i), i * 7);
  // Doubling from 16 passes 2048, which is too small for 3000 keys, and stops at 4096.
  EXPECT_EQ(list.Size, 4096);
  for (int i = 0; i < 4000; ++i)
    ASSERT_EQ(IntHashList_GetValue(list, Key(i), -1), (i < 3000 && i % 3 == 0) ? -1 : i * 7) << i;
  // Removed slots are reused first: 1000 removed, 1000 added, the high-water mark stays.
  EXPECT_EQ(list.Used, 3000);
  EXPECT_EQ(capture.Text(), "");
  IntHashList_Free(list);
}

}  // namespace
}  // namespace orv
