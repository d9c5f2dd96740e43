/*
 * Checks WideCharsInfo, a table indexed directly by 16-bit code that holds the case mappings,
 * class, combining class and decomposition of a character, and GetBaseWideChar, which reduces an
 * accented letter to its base. The first tests pick characters that each show one rule. A later
 * one hashes the table in 256 blocks of 256 entries against stored digests, so a changed entry is
 * noticed even where no picked row covers it. Releasing the table's arrays is tried in a child
 * process, because the other tests still need them.
 */
#include "foundation/qxUnicodeCharInfo.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/qxUnicodeInfoConst.h"
#include "foundation/qxUnits.h"
#include "foundation/tests/qxUnicodeCharInfo_expected.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// The code is used as an index without a check, so callers must stay within 0 to 0xFFFF.
const TWideCharInfo& Info(uint32_t c) {
  return WideCharsInfo[c];
}

TEST(UnicodeCharInfo, Letters) {
  struct TCase {
    uint32_t Code, Upper, Lower;
    bool IsUpper, IsTitle, IsCasePair;
  };
  // IsCasePair requires that the mapping to the other case leads back to the same letter. For
  // 0x00B5 the upper case is 0x039C, whose lower case is 0x03BC, so it fails. Title-case letters
  // are excluded even when the mapping does lead back, as with 0x1F88.
  const std::vector<TCase> cases = {
      {u'A', u'A', u'a', true, false, true},
      {u'a', u'A', u'a', false, false, true},
      {0x00B5, 0x039C, 0x00B5, false, false, false},  // micro sign: upper case does not map back
      {0x039C, 0x039C, 0x03BC, true, false, true},
      {0x00DF, 0x00DF, 0x00DF, false, false, false},  // no simple upper case
      {0x0130, 0x0130, u'i', true, false, false},     // i maps up to I, not back to U+0130
      {0x0131, u'I', 0x0131, false, false, false},
      {0x01C4, 0x01C4, 0x01C6, true, false, true},
      {0x01C5, 0x01C4, 0x01C6, false, true, false},
      {0x01C6, 0x01C4, 0x01C6, false, false, true},
      {0x03C2, 0x03A3, 0x03C2, false, false, false},  // final sigma
      {0x1F80, 0x1F88, 0x1F80, false, false, true},   // upper case is the title-case letter
      {0x1F88, 0x1F88, 0x1F80, false, true, false},
      {0x05D0, 0x05D0, 0x05D0, false, false, false},  // a letter without case
      {0x212A, 0x212A, u'k', true, false, false},     // Kelvin sign
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const TWideCharInfo& e = Info(c.Code);
    EXPECT_EQ(e.UpperCase, c.Upper);
    EXPECT_EQ(e.LowerCase, c.Lower);
    EXPECT_EQ(e.CharClass, cc_Letter);
    EXPECT_TRUE(e.IsDefined);
    EXPECT_EQ(e.IsUpper, c.IsUpper);
    EXPECT_EQ(e.IsTitle, c.IsTitle);
    EXPECT_EQ(e.IsCasePair, c.IsCasePair);
  }
}

TEST(UnicodeCharInfo, Classes) {
  struct TCase {
    uint32_t Code;
    uint8_t Class;
  };
  // Large blocks such as 0x4E00 to 0x9FA5 have entries for their first and last code only; the
  // codes between them are cc_NotListed, so code that classifies text must not take that as
  // unassigned.
  const std::vector<TCase> cases = {
      {0x0000, cc_Other},     {u' ', cc_Separator},   {u'0', cc_Number},      {u'!', cc_Punctuation},
      {u'+', cc_Symbol},      {0x0301, cc_Mark},      {0x2160, cc_Number},    {0x24B6, cc_Symbol},
      {0x4E00, cc_Letter},    {0x4E01, cc_NotListed}, {0x9FA5, cc_Letter},    {0x9FA6, cc_NotListed},
      {0x3400, cc_Letter},    {0x4DB5, cc_Letter},    {0x3401, cc_NotListed}, {0xAC00, cc_Letter},
      {0xAC01, cc_NotListed}, {0xD7A3, cc_Letter},    {0xD800, cc_Other},     {0xD801, cc_NotListed},
      {0xDB7F, cc_Other},     {0xDFFF, cc_Other},     {0xE000, cc_Other},     {0xE001, cc_NotListed},
      {0xF8FF, cc_Other},     {0x0370, cc_NotListed}, {0x20AC, cc_Symbol},    {0x20B0, cc_NotListed},
      {0xFFFD, cc_Symbol},    {0xFFFF, cc_NotListed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(Info(c.Code).CharClass, c.Class);
    // IsDefined carries no information of its own here: it is false exactly when the class is
    // cc_NotListed.
    EXPECT_EQ(Info(c.Code).IsDefined, c.Class != cc_NotListed);
  }
  // Undefined code points and non-letters map to themselves (or to their case partner).
  EXPECT_EQ(Info(0x4E01).UpperCase, 0x4E01);
  EXPECT_EQ(Info(0x4E01).LowerCase, 0x4E01);
  EXPECT_EQ(Info(0x2160).LowerCase, 0x2170);  // Roman numerals have case, but are no case pair
  EXPECT_FALSE(Info(0x2160).IsUpper);
  EXPECT_FALSE(Info(0x2160).IsCasePair);
}

TEST(UnicodeCharInfo, MarksAndCompositions) {
  const TWideCharInfo& acute = Info(0x0301);
  EXPECT_EQ(acute.CharClass, cc_Mark);
  EXPECT_EQ(acute.CombiningClass, 230);
  EXPECT_TRUE(acute.IsComposingMark);
  EXPECT_EQ(acute.UpperCase, 0x0301);
  // The loop below indexes the first three entries, so a shorter list must end the test here.
  ASSERT_GE(acute.Compositions.size(), 3u);
  const std::vector<std::pair<char16_t, char16_t>> first = {{u'A', 0x00C1}, {u'E', 0x00C9}, {u'I', 0x00CD}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(acute.Compositions[i].Base, first[i].first);
    EXPECT_EQ(acute.Compositions[i].Composite, first[i].second);
  }
  // Compositions are in strictly rising order of Composite, not of Base, and so hold no composite
  // twice.
  for (size_t i = 1; i < acute.Compositions.size(); ++i)
    EXPECT_LT(acute.Compositions[i - 1].Composite, acute.Compositions[i].Composite);

  EXPECT_EQ(Info(0x20DD).CombiningClass, 255);  // enclosing mark
  EXPECT_EQ(Info(0x0316).CombiningClass, 220);
  EXPECT_EQ(Info(0x0903).CombiningClass, 0);  // spacing mark
  EXPECT_EQ(Info(u'A').CombiningClass, 0);
  // A composing mark keeps its own code point as its case mappings, even one with case data.
  EXPECT_TRUE(Info(0x0345).IsComposingMark);
  EXPECT_EQ(Info(0x0345).UpperCase, 0x0345);
}

// A decomposition is a single step, base first and mark second. 0x1EA4 gives 0x00C2 and 0x0301,
// and 0x00C2 has to be looked up again to reach the plain A.
TEST(UnicodeCharInfo, Decompositions) {
  struct TCase {
    uint32_t Code;
    std::vector<char16_t> Decomposition;
  };
  const std::vector<TCase> cases = {
      {0x00C1, {u'A', 0x0301}},
      {0x00E1, {u'a', 0x0301}},  // the lower-case form has a lower-case base
      {0x01D5, {0x00DC, 0x0304}},
      {0x01D6, {0x00FC, 0x0304}},
      {0x1EA4, {0x00C2, 0x0301}},
      {0x01F0, {u'j', 0x030C}},  // no upper-case partner
      {0x1E9B, {0x017F, 0x0307}},
      {0x1F88, {0x1F08, 0x0345}},  // title case keeps its upper-case base
      {0x1F80, {0x1F00, 0x0345}},
      {0x2260, {u'=', 0x0338}},
      {0x0344, {0x0308, 0x0301}},
      {0x212B, {}},  // a singleton decomposition is not kept
      {0xAC00, {}},  // nor a Hangul one
      {0x01C4, {}},  // nor a compatibility one
      {u'A', {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(Info(c.Code).Decomposition, c.Decomposition);
  }
}

TEST(UnicodeCharInfo, TitleCase) {
  // The list is filled for the upper and lower forms of such a digraph, and is empty for the title
  // form itself and for letters like A.
  EXPECT_EQ(Info(0x01C4).TitleCase, std::vector<char16_t>{0x01C5});
  EXPECT_EQ(Info(0x01C6).TitleCase, std::vector<char16_t>{0x01C5});
  EXPECT_EQ(Info(0x01C7).TitleCase, std::vector<char16_t>{0x01C8});
  EXPECT_TRUE(Info(0x01C5).TitleCase.empty());
  EXPECT_TRUE(Info(u'A').TitleCase.empty());
}

TEST(UnicodeCharInfo, GetBaseWideChar) {
  // Two steps are needed here, 0x1EA4 to 0x00C2 to A; a single lookup would stop at the
  // circumflexed letter.
  EXPECT_EQ(GetBaseWideChar(0x1EA4), u'A');  // A with circumflex and acute
  EXPECT_EQ(GetBaseWideChar(0x1EA5), u'a');
  EXPECT_EQ(GetBaseWideChar(u'a'), u'a');
  // This takes three steps: 0x1F02, then 0x1F00, then the plain alpha.
  EXPECT_EQ(GetBaseWideChar(0x1F82), 0x03B1);
  EXPECT_EQ(GetBaseWideChar(0x4E00), 0x4E00);
}

// The whole table, against the digests of the table its constants describe, block by block.
TEST(UnicodeCharInfo, TheBuiltTableMatchesItsDescription) {
  for (uint32_t block = 0; block < 256; ++block) {
    // The hash starts afresh for each block, so a mismatch points to 256 codes instead of the
    // whole table.
    uint64_t h = 0xCBF29CE484222325ULL;
    // Each step depends on the hash so far, so the order and width of the fields below are part of
    // the digest; changing either invalidates the stored values.
    auto put = [&h](uint32_t byte) {
      h ^= byte & 0xFF;
      h *= 0x100000001B3ULL;
    };
    // The low byte goes first, whatever the byte order of the machine.
    auto put16 = [&put](uint32_t v) {
      put(v);
      put(v >> 8);
    };
    for (uint32_t c = block * 256; c < block * 256 + 256; ++c) {
      const TWideCharInfo& e = WideCharsInfo[c];
      put16(e.UpperCase);
      put16(e.LowerCase);
      put(e.CharClass);
      // The five flags share one byte. For A, IsUpper, IsCasePair and IsDefined give 2 + 8 + 16 =
      // 26.
      put(uint32_t(e.IsComposingMark) | uint32_t(e.IsUpper) << 1 | uint32_t(e.IsTitle) << 2 |
          uint32_t(e.IsCasePair) << 3 | uint32_t(e.IsDefined) << 4);
      put(e.CombiningClass);
      // The length precedes the items so that a value moving from one list to the next changes the
      // digest. Only its low byte is hashed.
      put(uint32_t(e.Decomposition.size()));
      for (char16_t u : e.Decomposition) put16(u);
      put(uint32_t(e.TitleCase.size()));
      for (char16_t u : e.TitleCase) put16(u);
      put(uint32_t(e.Compositions.size()));
      for (const TCharMap& m : e.Compositions) {
        put16(m.Base);
        put16(m.Composite);
      }
    }
    // The block number is printed in hex, so block 1f means codes 0x1F00 to 0x1FFF.
    EXPECT_EQ(h, test::ExpectedCharInfoBlockDigests[block]) << "block " << std::hex << block;
  }
}

TEST(UnicodeCharInfo, UnitEndReleasesTheArrays) {
  const test::TChildResult r = test::RunInChild([] {
    RunUnitFinalizations();
    // Capacity is summed instead of size because a vector that is merely cleared keeps its memory.
    size_t held = 0;
    for (const TWideCharInfo& e : WideCharsInfo)
      held += e.Decomposition.capacity() + e.TitleCase.capacity() + e.Compositions.capacity();
    // The child's memory is not shared with the parent, so the total travels back as text.
    WriteStdOutLine("held " + std::to_string(held));
  });
  // A total other than zero never starts with the digit 0, so finding this text is enough.
  EXPECT_NE(r.Output.find("held 0"), std::string::npos) << r.Output;
}

TEST(UnicodeCharInfo, TheConstantsAreCompact) {
  // These sizes are tied to the packed data, so adding or merging entries means updating them too.
  EXPECT_EQ(TitleInfo.size(), 31u);
  EXPECT_EQ(UnpairedInfo.size(), 14u);
  EXPECT_EQ(Mapping.size(), 1269u);
  EXPECT_EQ(MarkInfo.size(), 178u);
}

}  // namespace
}  // namespace orv
