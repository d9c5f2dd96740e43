/*
 * Tests the measuring logic of TTextElement through a subclass with fixed character widths, so
 * that expected numbers can be worked out by hand. The subclass supplies widths, caret positions
 * and sizes, and the base class builds substring widths, line breaks, hit tests and rectangles on
 * them. Further tests cover font comparison, font ids with their style lists, and the font
 * thread's list with its reference counts.
 */
#include "text/qxTextElement.h"

#include <cmath>

#include <gtest/gtest.h>

#include "text/qxTextElementEx.h"

namespace orv {
namespace {

// A run whose characters have fixed widths; counts its measurements.
class TFixedElement : public TTextElement {
 public:
  TFixedElement(const TFontParams& f, std::vector<int32_t> widths, TTextSize size)
      : TTextElement(f, rdoNone), Widths(std::move(widths)), Size(size) {
    // The base class is given no text here, so the length has to be set by hand; the bounds in
    // GetCaretPos and Sum depend on it.
    Length = static_cast<int32_t>(Widths.size());
  }
  TFontSize GetFontSize() override { return TFontSize{10, 3, 13, {0, 0, 0}}; }
  // Indexes count from 1. With widths 10, 10, 10, index 2 gives 10 before and 20 after; index 0 or
  // one past the end gives 0 and 0.
  TCaretPos GetCaretPos(int32_t index) override {
    if (index <= 0 || index > Length) return TCaretPos{0, 0};
    return TCaretPos{Sum(1, index - 1), Sum(1, index)};
  }
  bool GetLigature(int32_t) override { return false; }
  int32_t GetUnderlineWidth() override { return 2; }
  int32_t GetUnderlinePos() override { return -4; }
  int32_t GetWidthEx(int32_t start, int32_t count) override {
    // Counts real measurements, which lets a test tell a cached answer from a measured one.
    ++Measured;
    return Sum(start, count);
  }
  TTextSize GetTextSize() override { return Size; }
  TRef<TTextElement> Copy(int32_t, int32_t) override { return nullptr; }

  // Adds count widths from the 1-based start and stops at the last character. A start below 1
  // would read before the vector, so callers must pass at least 1.
  int32_t Sum(int32_t start, int32_t count) const {
    int32_t s = 0;
    for (int32_t i = start; i < start + count && i <= Length; ++i) s += Widths[i - 1];
    return s;
  }

  std::vector<int32_t> Widths;
  TTextSize Size;
  int32_t Measured = 0;
};

TFontParams Font(bool transparent, TFontStyleSet style = {}) {
  return FontParams(u"Arial", 12, style, TFColor{0, 0, 0}, TFColor{255, 255, 255}, transparent);
}

TRef<TFixedElement> Element(std::vector<int32_t> widths, TFontParams f = Font(false)) {
  int32_t sum = 0;
  for (int32_t w : widths) sum += w;
  // The ink starts 1 to the right of the origin and is 2 narrower than the advance: widths 10 and
  // 10 give (1, 18, 1, 20).
  return New<TFixedElement>(f, widths, TTextSize{1, sum - 2, 1, sum});
}

// Break positions after each space of "ab cd ef" style runs: counts 3 and 6.
int32_t WordBreaks(TTextElement*, int32_t index, bool) {
  // The larger break comes first, so the result is the nearest one below index: 8 gives 6, 6 gives
  // 3, and 3 gives 0, meaning no break is left.
  for (int32_t b : {6, 3})
    if (b < index) return b;
  return 0;
}
int32_t NoBreak(TTextElement*, int32_t, bool) {
  return 0;
}
int32_t Stuck(TTextElement*, int32_t index, bool) {
  return index;  // never moves back
}

TNextPos Proc(int32_t (*fn)(TTextElement*, int32_t, bool)) {
  return TNextPos::FromProc(
      [](void* data, TTextElement* e, int32_t i, bool g) {
        // The function pointer travels through the void* data argument, since the lambda must stay
        // without captures to convert to a plain function. It has to be cast back to exactly the
        // type it had.
        return reinterpret_cast<int32_t (*)(TTextElement*, int32_t, bool)>(data)(e, i, g);
      },
      reinterpret_cast<void*>(fn));
}

TEST(TextElement, SubstringWidthsAndTheirCaches) {
  TRef<TFixedElement> e = Element({5, 6, 7, 8});
  // The full range is answered from the stored text width, so nothing is measured and no cache is
  // made.
  EXPECT_EQ(e->GetSubStringWidth(1, 4), e->GetTextWidth());
  EXPECT_TRUE(e->StartWidths.empty());
  EXPECT_EQ(e->Measured, 0);
  EXPECT_EQ(e->GetSubStringWidth(1, 0), 0);
  EXPECT_EQ(e->GetSubStringWidth(5, 2), 0);  // past the end
  EXPECT_TRUE(e->StartWidths.empty());

  EXPECT_EQ(e->GetSubStringWidth(1, 2), 11);
  EXPECT_EQ(e->GetSubStringWidth(1, 2), 11);
  EXPECT_EQ(e->Measured, 1);  // the second answer came from the prefix cache
  // The prefix cache has one slot per character, and a prefix of n characters uses slot n - 1.
  // Unfilled slots hold -1.
  EXPECT_EQ(e->StartWidths, (std::vector<int32_t>{-1, 11, -1, -1}));
  // Only two characters remain from index 3, so the 9 becomes 2 and the width is 7 + 8 = 15. The
  // next call, with a count of 2, therefore finds the same cache slot.
  EXPECT_EQ(e->GetSubStringWidth(3, 9), 15);  // count cut to the end
  EXPECT_EQ(e->EndWidths, (std::vector<int32_t>{-1, 15, -1, -1}));
  EXPECT_EQ(e->GetSubStringWidth(3, 2), 15);
  EXPECT_EQ(e->Measured, 2);
  EXPECT_EQ(e->GetSubStringWidth(2, 2), 13);  // neither prefix nor suffix: measured every time
  EXPECT_EQ(e->GetSubStringWidth(2, 2), 13);
  EXPECT_EQ(e->Measured, 4);

  TRef<TFixedElement> empty = Element({});
  EXPECT_EQ(empty->GetSubStringWidth(1, 5), 0);
  EXPECT_TRUE(empty->StartWidths.empty());
  EXPECT_EQ(empty->GetLineBreakCount(1, 100, Proc(WordBreaks)), 0);
}

TEST(TextElement, ZeroWidthsAreMeasuredAgain) {
  TRef<TFixedElement> e = Element({0, 0, 4});
  EXPECT_EQ(e->GetSubStringWidth(1, 2), 0);
  EXPECT_EQ(e->GetSubStringWidth(1, 2), 0);
  // A stored 0 does not count as a cached answer, so the second call measures again.
  EXPECT_EQ(e->Measured, 2);
}

TEST(TextElement, LineBreakCount) {
  // "ab cd ef": 8 characters of width 10.
  TRef<TFixedElement> e = Element(std::vector<int32_t>(8, 10));
  // With width 79 the full 80 does not fit, and the break at 6 gives 60, which does. Counts are
  // relative to Start: from 4, the break at 6 leaves characters 4 to 6, so 3. A Start of 0 behaves
  // like 1, and one past the end like the last character.
  struct TCase {
    int32_t Start, MaxWidth;
    int32_t (*Next)(TTextElement*, int32_t, bool);
    int32_t Want;
  } cases[] = {
      {1, 80, WordBreaks, 8},  {1, 79, WordBreaks, 6}, {1, 59, WordBreaks, 3}, {1, 29, WordBreaks, 0},
      {1, 25, NoBreak, 0},     {0, 1000, NoBreak, 8},  {4, 50, WordBreaks, 5}, {4, 49, WordBreaks, 3},
      {20, 10, WordBreaks, 1}, {1, 10, Stuck, 0},  // a break that never moves back ends the search
  };
  for (const TCase& c : cases)
    EXPECT_EQ(e->GetLineBreakCount(c.Start, c.MaxWidth, Proc(c.Next)), c.Want)
        << c.Start << "," << c.MaxWidth;
}

TEST(TextElement, HitTestsKeepTheEarlierCandidateOnTies) {
  TRef<TFixedElement> e = Element({10, 10, 10});
  struct TCase {
    int32_t X;
    TCaretPos Caret;
    // The boundaries are 0, 10, 20 and 30, and the nearest one wins. X 15 lies halfway between 10
    // and 20 and stays with index 1, while 16 moves on to 2.
    int32_t Index;
  } cases[] = {
      {-50, {0, 0}, 0}, {4, {0, 0}, 0},   {5, {0, 0}, 0},  // 5 is exactly between 0 and 10
      {6, {0, 10}, 1},  {15, {0, 10}, 1}, {16, {10, 20}, 2}, {29, {20, 30}, 3}, {500, {20, 30}, 3},
  };
  for (const TCase& c : cases) {
    const TCaretPos p = e->GetCaretAtPos(c.X);
    EXPECT_EQ(p.Before, c.Caret.Before) << c.X;
    EXPECT_EQ(p.After, c.Caret.After) << c.X;
    // Starts at a value that no case expects, so a call that leaves index unset fails the check.
    int32_t index = -1;
    EXPECT_TRUE(e->GetCharAtPos(c.X, index));
    EXPECT_EQ(index, c.Index) << c.X;
  }
}

TEST(TextElement, InvalidateAndBackgroundRectangles) {
  const TPoint p{100, 50};
  TRef<TFixedElement> opaque = Element({10, 10}, Font(false));  // size (1, 18, 1, 20)
  TRect r = opaque->GetInvalidateRect(p);
  // The right edge is 100 + advance 20 + 1, and the bottom is 50 + font height 13.
  EXPECT_EQ(r, (TRect{100, 50, 121, 63}));
  TRef<TFixedElement> ink = Element({10, 10}, Font(true));
  // A transparent run without lines needs just its ink: from 100 + 1 to 101 + 18 + 1.
  EXPECT_EQ(ink->GetInvalidateRect(p), (TRect{101, 50, 120, 63}));
  TRef<TFixedElement> under = Element({10, 10}, Font(true, {fs_Underline}));
  // Bottom: 50 + ascent 10 - position (-4) + width 2.
  EXPECT_EQ(under->GetInvalidateRect(p), (TRect{100, 50, 121, 66}));
  TRef<TFixedElement> strike = Element({10, 10}, Font(true, {fs_StrikeOut}));
  // A strikeout line covers the full advance, so the sides match the opaque case, but it lies
  // inside the font height and leaves the bottom at 63.
  EXPECT_EQ(strike->GetInvalidateRect(p), (TRect{100, 50, 121, 63}));
  TRef<TFixedElement> overhang =
      New<TFixedElement>(Font(false), std::vector<int32_t>{10}, TTextSize{-3, 16, -3, 10});
  // Here the ink passes the advance on both sides: left is 100 - 3, right is 97 + 16 + 1 = 114
  // instead of 100 + 10 + 1.
  EXPECT_EQ(overhang->GetInvalidateRect(p), (TRect{97, 50, 114, 63}));
  // The background covers exactly the advance, without the extra pixel of the invalidate
  // rectangle.
  EXPECT_EQ(opaque->GetBackgroundRect(p), (TRect{100, 50, 120, 63}));
}

TEST(TextElement, IsFontEqual) {
  const TFontParams a = Font(false);
  struct TCase {
    const char* Name;
    void (*Change)(TFontParams&);
    bool Equal;
  } cases[] = {
      {"same", [](TFontParams&) {}, true},
      {"transparency", [](TFontParams& f) { f.Colors.Transparent = true; }, true},
      {"name case", [](TFontParams& f) { f.Name = u"arial"; }, false},
      {"size", [](TFontParams& f) { f.Size = 12.5f; }, false},
      {"style", [](TFontParams& f) { f.Style.Include(fs_Italic); }, false},
      {"text colour", [](TFontParams& f) { f.Colors.Text.R = 1; }, false},
      {"background", [](TFontParams& f) { f.Colors.Back.G = 1; }, false},
  };
  for (const TCase& c : cases) {
    TFontParams b = a;
    c.Change(b);
    EXPECT_EQ(IsFontEqual(a, b), c.Equal) << c.Name;
  }
  TFontParams n = a;
  n.Size = std::nanf("");
  // NaN is unequal to itself, so even one and the same object does not compare equal.
  EXPECT_FALSE(IsFontEqual(n, n));
}

TEST(FontIdentity, MakeAndSplit) {
  EXPECT_EQ(MakeFontID(u"Arial", {}), u"Arial:");
  // Style names come out in a fixed order, whatever order the set was filled in.
  EXPECT_EQ(MakeFontID(u"Arial", {fs_Italic, fs_Bold}), u"Arial:Bold,Italic");
  EXPECT_EQ(MakeFontID(u"X", {fs_StrikeOut, fs_Underline}), u"X:Underline,StrikeOut");
  struct TCase {
    const char16_t* ID;
    const char16_t* Name;
    // Bold is 1, Italic 2 and StrikeOut 8, so "Bold,Italic" gives 3. Blanks before a word are
    // skipped but case matters: ": \tItalic, bold" gives 2.
    uint8_t Bits;
  } cases[] = {
      {u"Arial:Bold,Italic", u"Arial", 3}, {u"Arial", u"Arial", 0}, {u"Arial: \tItalic, bold", u"Arial", 2},
      {u"A:x,y,z,Bold", u"A", 1},  // only four words count
      {u"A:x,y,z,w,Bold", u"A", 0},        {u"A:B:Bold", u"A", 0},  {u"Times:StrikeOut", u"Times", 8},
  };
  for (const TCase& c : cases) {
    std::u16string name;
    TFontStyleSet style;
    SplitFontID(c.ID, name, style);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(style.Bits(), c.Bits);
  }
}

TEST(FontThread, ListCopyFilterAndAbort) {
  TRef<TFontThread> t = New<TFontThread>();
  TRef<TStringList> src = New<TStringList>();
  TRef<TFontInfo> a = New<TFontInfo>(), b = New<TFontInfo>();
  a->FlagA = true;
  b->FlagB = true;
  src->Add(u"Plain");
  src->AddEx(u"A", a.Get());
  src->AddEx(u"B", b.Get());
  t->SetFontList(src.Get());
  EXPECT_EQ(a->RefCount(), 2);  // the thread's list holds its own reference
  ASSERT_TRUE(t->GetFontList());
  EXPECT_EQ(t->GetFontList()->GetCount(), 3);
  struct TCase {
    // B is listed only when OnlyA is false and WithB is true. An entry without an info object
    // passes in all four combinations.
    bool OnlyA, WithB;
    std::vector<std::u16string> Want;
  } cases[] = {{false, true, {u"Plain", u"A", u"B"}},
               {false, false, {u"Plain", u"A"}},
               {true, true, {u"Plain", u"A"}},
               {true, false, {u"Plain", u"A"}}};
  for (const TCase& c : cases) {
    TRef<TStringList> dest = New<TStringList>();
    EXPECT_EQ(t->GetFontListEx(dest.Get(), c.OnlyA, c.WithB), int32_t(c.Want.size()));
    std::vector<std::u16string> got;
    for (int32_t i = 0; i < dest->GetCount(); ++i) got.push_back(dest->GetString(i));
    EXPECT_EQ(got, c.Want);
  }
  t->SetFontList(src.Get());  // replacing releases the old objects
  EXPECT_EQ(a->RefCount(), 2);
  t->Close();
  t = nullptr;
  // The source list still names this object but holds no counted reference, so the count falls to
  // that of the local variable.
  EXPECT_EQ(a->RefCount(), 1);
  // The locals a and b are destroyed before src, so src is emptied while its objects still exist.
  src->ClearEx(false);

  TRef<TFontThread> aborted = New<TFontThread>();
  aborted->Abort();
  EXPECT_EQ(aborted->GetFontList(), nullptr);  // no list, no wait
}

}  // namespace
}  // namespace orv
