#include "foundation/qxCaseFolding.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxCaseFoldingRes.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

std::u16string Fold(std::u16string_view s) {
  return FoldCase(s, 1, int32_t(s.size()));
}
std::u16string FoldFull(std::u16string_view s) {
  return FoldCaseFull(s, 1, int32_t(s.size()));
}

TEST(CaseFolding, FoldsSimplyAndFully) {
  struct TCase {
    const char* Name;
    std::u16string Text, Simple, Full;
  };
  const std::vector<TCase> cases = {
      {"ascii", u"Hello, World", u"hello, world", u"hello, world"},
      {"title-case digraph", u"\x01C5", u"\x01C6", u"\x01C6"},
      {"capital sharp s", u"\x1E9E", u"\x00DF", u"ss"},
      {"sharp s", u"\x00DF", u"\x00DF", u"ss"},
      {"capital I with dot", u"\x0130", u"\x0130", u"i\x0307"},
      {"three units", u"\x0390", u"\x0390", u"\x03B9\x0308\x0301"},
      {"final sigma", u"\x03A3\x03C2", u"\x03C3\x03C3", u"\x03C3\x03C3"},
      {"kelvin sign", u"\x212A", u"k", u"k"},
      {"micro sign", u"\x00B5", u"\x03BC", u"\x03BC"},
      {"deseret pair", u"\xD801\xDC00", u"\xD801\xDC28", u"\xD801\xDC28"},
      {"lone high surrogate",
       u"\xD801"
       u"A",
       u"\xD801"
       u"a",
       u"\xD801"
       u"a"},
      {"lone low surrogate", u"\xDC00", u"\xDC00", u"\xDC00"},
      {"block without a page", u"\x4E00", u"\x4E00", u"\x4E00"},
      {"fullwidth", u"\xFF21", u"\xFF41", u"\xFF41"},
      {"ligature", u"\xFB00", u"\xFB00", u"ff"},
      {"cherokee is younger than 6.1", u"\x13A0\xAB70", u"\x13A0\xAB70", u"\x13A0\xAB70"},
      {"empty", u"", u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Fold(c.Text), c.Simple);
    EXPECT_EQ(FoldFull(c.Text), c.Full);
  }
}

TEST(CaseFolding, RangesAreCut) {
  EXPECT_EQ(FoldCase(u"ABCD", 2, 2), u"bc");
  EXPECT_EQ(FoldCase(u"ABCD", -1, 2), u"ab");
  EXPECT_EQ(FoldCase(u"ABCD", 3, 99), u"cd");
  EXPECT_EQ(FoldCase(u"ABCD", 5, 1), u"");
  EXPECT_EQ(FoldCaseFull(u"X\x00DFY", 2, 1), u"ss");
  // A range that ends between the halves of a pair leaves the high half on its own.
  EXPECT_EQ(FoldCase(u"\xD801\xDC00", 1, 1), u"\xD801");
}

TEST(CaseFolding, LongTextsFoldThroughTheFixedBuffer) {
  std::u16string text;
  std::u16string simple;
  std::u16string full;
  for (int i = 0; i < 700; ++i) {
    text += u"A\x00DF\xD801\xDC00";
    simple += u"a\x00DF\xD801\xDC28";
    full += u"ass\xD801\xDC28";
  }
  EXPECT_EQ(Fold(text), simple);
  EXPECT_EQ(FoldFull(text), full);
}

TEST(CaseFolding, BufferFoldingStopsBeforeACharacterThatDoesNotFit) {
  char16_t buf[4] = {u'-', u'-', u'-', u'-'};
  int32_t pos = 1;
  // "a", then the sharp s needs two units and only one remains before the limit.
  EXPECT_EQ(FoldCaseFull2Buf(u"A\x00DF"
                             u"B",
                             1, 3, buf, pos, 3),
            1);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(std::u16string(buf, 4), u"-a--");

  pos = 1;
  EXPECT_EQ(FoldCaseFull2Buf(u"\x0390", 1, 1, buf, pos, 99),
            1);  // three units fit; the limit is the buffer's end
  EXPECT_EQ(pos, 4);
  pos = 2;
  EXPECT_EQ(FoldCaseFull2Buf(u"\x0390", 1, 1, buf, pos, 99), 0);
  EXPECT_EQ(pos, 2);

  // A pair is written whole or not at all, and is consumed as two units.
  pos = 2;
  EXPECT_EQ(FoldCase2Buf(u"x\xD801\xDC00", 1, 3, buf, pos, 4), 1);
  EXPECT_EQ(pos, 3);
  pos = 1;
  EXPECT_EQ(FoldCase2Buf(u"x\xD801\xDC00", 1, 3, buf, pos, 4), 3);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(std::u16string(buf + 1, 3), u"x\xD801\xDC28");

  pos = -1;
  EXPECT_EQ(FoldCase2Buf(u"A", 1, 1, buf, pos, 4), 0);
}

TEST(CaseFolding, CompareFold) {
  struct TCase {
    std::u16string A, B;
    bool Equal;
  };
  const std::vector<TCase> cases = {
      {u"\x03A3\x0391\x03A3", u"\x03C3\x03B1\x03C2", true},
      {u"\x212A", u"k", true},
      {u"STRASSE",
       u"stra\x00DF"
       u"e",
       false},  // simple folding keeps the sharp s
      {u"\xD801\xDC00x", u"\xD801\xDC28X", true},
      {u"abc", u"abd", false},
      {u"", u"", true},
      {u"a", u"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.A));
    EXPECT_EQ(CompareFold(c.A, c.B), c.Equal);
    EXPECT_EQ(CompareFold(c.B, c.A), c.Equal);
  }
}

TEST(CaseFolding, CompareFoldExOrdersFoldedCodePoints) {
  struct TCase {
    std::u16string A, B;
    int32_t Start1, Start2, Count1, Count2;
    int32_t Sign;   // of the result
    int32_t Exact;  // the exact result where it is defined, else 0
  };
  const std::vector<TCase> cases = {
      {u"abc", u"ABD", 1, 1, 3, 3, -1, int32_t(u'c') - int32_t(u'd')},
      {u"ab", u"ABC", 1, 1, 2, 3, -1, -1},
      {u"ABC", u"ab", 1, 1, 3, 2, 1, 1},
      {u"xxABC", u"abc", 3, 1, 3, 3, 0, 0},
      {u"ab", u"AB", 1, 1, 99, 99, 0, 0},                           // counts cut to the strings
      {u"[", u"a", 1, 1, 1, 1, -1, int32_t(u'[') - int32_t(u'a')},  // folded, "A" sorts after "["
      // A code point above the BMP sorts after every BMP character, although its high surrogate
      // is below U+E000.
      {u"\xD801\xDC00", u"\xE000\xE000", 1, 1, 2, 2, 1, 0},
      // Over the smaller count of unequal ranges, a pair may be cut: its high half stands alone.
      {u"\xD801\xDC00", u"\xE000", 1, 1, 2, 1, -1, 0xD801 - 0xE000},
      // Leading identical units are skipped, stepping back to the high half of a pair.
      {u"\xD801\xDC00", u"\xD801\xDC28", 1, 1, 2, 2, 0, 0},
      {u"\xD801\xDC01", u"\xD801\xDC28", 1, 1, 2, 2, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.A) + " / " + WideStringToUTF8(c.B));
    const int32_t r = CompareFoldEx(c.A, c.B, c.Start1, c.Start2, c.Count1, c.Count2);
    EXPECT_EQ((r > 0) - (r < 0), c.Sign);
    if (c.Exact != 0) {
      EXPECT_EQ(r, c.Exact);
    }
  }
}

TEST(CaseFolding, PagesExistForTheSeventeenBlocksThatFold) {
  std::vector<uint32_t> blocks;
  for (uint32_t i = 0; i < CaseFoldingTables.size(); ++i)
    if (const TCharPage* page = CaseFoldingTables[i]) {
      blocks.push_back(i);
      EXPECT_EQ(page->PageIndex, i);
      EXPECT_EQ(page->PlaneBase, (i << 8) & 0xFF0000);
    }
  EXPECT_EQ(blocks, (std::vector<uint32_t>{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x1E, 0x1F, 0x21, 0x24,
                                           0x2C, 0xA6, 0xA7, 0xFB, 0xFF, 0x104}));
  // The chain from the most recent page (the one no other page points to) reaches every page once.
  const TCharPage* head = nullptr;
  for (const TCharPage* page : CaseFoldingTables) {
    if (!page) continue;
    bool isNext = false;
    for (const TCharPage* other : CaseFoldingTables) isNext |= other && other->Next == page;
    if (!isNext) {
      EXPECT_EQ(head, nullptr);
      head = page;
    }
  }
  ASSERT_NE(head, nullptr);
  int n = 0;
  for (const TCharPage* page = head; page; page = page->Next) ++n;
  EXPECT_EQ(n, 17);
}

TEST(CaseFolding, TheBuiltTableHoldsTheFoldingData) {
  auto mappings = [](std::span<const TPackedCasePair> list) {
    int32_t n = 0;
    for (const TPackedCasePair& p : list) n += std::abs(int32_t(p.Count));
    return n;
  };
  EXPECT_EQ(CommonCaseFolding.size(), 218u);
  EXPECT_EQ(SimpleCaseFolding.size(), 10u);
  EXPECT_EQ(mappings(CommonCaseFolding), 1027);
  EXPECT_EQ(mappings(SimpleCaseFolding), 28);
  EXPECT_EQ(FullCaseFolding.size(), 104u);

  int32_t simple = 0;
  int32_t full = 0;
  for (uint32_t code = 0; code <= 0x10FFFF; ++code)
    if (TCharPage::GetFold(CaseFoldingPage(code), code) != code) ++simple;
  for (const TCharPage* page : CaseFoldingTables)
    if (page)
      for (const std::u16string& fold : page->FullFolds) full += fold.empty() ? 0 : 1;
  EXPECT_EQ(simple, 1027 + 28);
  EXPECT_EQ(full, 104);
}

TEST(CaseFolding, GetFoldFullOnAnAbsentPage) {
  char16_t buf[2] = {0, 0};
  EXPECT_EQ(TCharPage::GetFold(nullptr, 0x4E00), 0x4E00u);
  EXPECT_EQ(TCharPage::GetFoldFull(nullptr, 0x1F600, buf, 0, 2), 2);
  EXPECT_EQ(std::u16string(buf, 2), u"\xD83D\xDE00");
  EXPECT_EQ(TCharPage::GetFoldFull(nullptr, 0x1F600, buf, 1, 2), 0);
  test::TStdOutCapture out;
  EXPECT_EQ(TCharPage::GetFoldFull(nullptr, 0x110000, buf, 0, 2), 1);
  EXPECT_TRUE(out.Contains("Assertion: Illegal char range for surrogates")) << out.Text();
}

TEST(CaseFolding, UnitEndFreesThePagesAndTheFoldingStrings) {
  const test::TChildResult r = test::RunInChild([] {
    RunUnitFinalizations();
    int pages = 0;
    for (const TCharPage* page : CaseFoldingTables) pages += page ? 1 : 0;
    bool strings = false;
    for (const TFullCasePair& pair : FullCaseFolding) strings |= !pair.Fold.empty();
    WriteStdOutLine("pages " + std::to_string(pages) + (strings ? " strings" : " no strings"));
  });
  EXPECT_NE(r.Output.find("pages 0 no strings"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("TCharPage"), std::string::npos) << r.Output;  // not in a leak report
}

// The page operations on a page of a test's own, outside the shared table.
TEST(CaseFolding, PageInitAndAddFill) {
  test::TStdOutCapture out;
  TRef<TCharPage> page = New<TCharPage>();
  page->AddFill(0x1230, u"");  // ignored
  EXPECT_TRUE(page->FullFolds.empty());
  page->AddFill(0x1230, u"xy");
  EXPECT_EQ(page->FirstFull, 0x1230);
  EXPECT_EQ(page->FullFolds.size(), 256u - 0x30);
  EXPECT_EQ(page->FullCount, 1);
  page->AddFill(0x1240, u"z");
  EXPECT_EQ(page->FullCount, 0x11);
  EXPECT_TRUE(out.Lines().empty());
  page->AddFill(0x122F, u"w");  // before the first slot
  EXPECT_EQ(out.Lines().size(), 1u);

  out.Clear();
  TRef<TCharPage> refused = New<TCharPage>();
  refused->Init(0x110000);
  EXPECT_EQ(out.Lines().size(), 1u);
  EXPECT_EQ(out.Lines()[0].rfind("Assertion:  at qxCaseFolding.cpp line:", 0), 0u) << out.Text();
}

}  // namespace
}  // namespace orv
