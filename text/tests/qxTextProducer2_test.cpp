/*
 * Checks how text is measured, laid out and drawn, using box-shaped glyphs whose every pixel can
 * be computed by hand. A fake text supplies metrics, glyph boxes and outlines; a helper wraps it
 * in a producer with alignment and spacing, and another renders it and keeps the image with its
 * bitmap. The tests then compare ink rows and columns, line rectangles or whole pictures with
 * arithmetic on the box sizes. One last test uses a real font, so it checks mostly relations
 * rather than exact pixels.
 */
#include "text/qxTextProducer2.h"

#include <cmath>

#include <gtest/gtest.h>

#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"
#include "text/tests/FontTestSetup.h"

namespace orv {
namespace {

// Each character a box glyph: ink x 1 .. 7 and y -8 .. 0 (y down), advance 8; a space has no ink.
class TBoxText : public TVectorText {
 public:
  explicit TBoxText(std::vector<std::u16string> lines) : Lines(std::move(lines)) {
    LineCount = int32_t(Lines.size());
    // Ascent 10 plus descent 4 gives the line height of 14 on which the size checks build. The
    // remaining values put the underline 2 below the baseline, 1 thick, and the strike-out 4 above
    // it, 2 thick.
    Metrics = TFontMetrics{10, 4, -2, 1, 4, 2};
  }
  int32_t GetGlyphsCount(int32_t line) override { return int32_t(Lines[line].size()); }
  TSmallGlyphInfo GetGlyphInfo(int32_t, int32_t index) override {
    // Left 1, width 6 and right 1 add up to the advance of 8, so the pen of glyph n stands at n *
    // 8. The box reaches 8 above the baseline and 0 below.
    return TSmallGlyphInfo{{1, 6, 1, 8}, {8, 0, 8, {0, 0, 0}}, index * 8};
  }
  TPath GetGlyphData(int32_t line, int32_t index) override {
    TPath p;
    // A space still returns a path, but one that encloses no area, so it moves the pen without
    // leaving ink.
    if (Lines[line][index] == u' ') {
      AddPathItem(p, 0, 0, pc_MoveTo);
      AddPathItem(p, 72, 0, pc_Close);
    } else {
      AddRect(p, 1, -8, 6, 8);
    }
    return p;
  }
  std::vector<std::u16string> Lines;
};

constexpr TFColorA WHITE{255, 255, 255, 255};
// Differs from WHITE in alpha alone, so a pixel's alpha is enough to tell ink from background.
constexpr TFColorA CLEAR_WHITE{255, 255, 255, 0};

// B is a plain pointer into Image, so the two must stay together: B is valid only while Image is
// held.
struct TShot {
  TRef<TImage> Image;
  TBitmap* B = nullptr;
  int32_t A(int32_t x, int32_t y) const {
    TFColorA p[1];
    B->GetPixels32(p, 0, x, y, 1);
    return p[0].A;
  }
  // Columns (or rows) with any ink in the given range of rows.
  std::vector<int32_t> InkColumns(int32_t y0, int32_t y1) const {
    // The break after the first hit keeps each column once and in ascending order, so front() and
    // back() are the outer ink edges. Row y1 itself is not looked at.
    std::vector<int32_t> r;
    for (int32_t x = 0; x < B->Width; ++x)
      for (int32_t y = y0; y < y1; ++y)
        if (A(x, y) > 0) {
          r.push_back(x);
          break;
        }
    return r;
  }
  std::vector<int32_t> InkRows() const {
    std::vector<int32_t> r;
    for (int32_t y = 0; y < B->Height; ++y)
      for (int32_t x = 0; x < B->Width; ++x)
        if (A(x, y) > 0) {
          r.push_back(y);
          break;
        }
    return r;
  }
};

TShot Render(TTextProducer* p, double scale, bool underline = false, bool strike = false) {
  TShot s;
  s.Image = p->GetBitmap(WHITE, CLEAR_WHITE, underline, strike, u"name", scale, TFloatPoint{0, 0});
  // B stays null when no image was made, which lets tests assert on B before they use it.
  if (s.Image) s.B = s.Image->GetOriginalBitmap();
  return s;
}

TRef<TTextProducer> Producer(std::vector<std::u16string> lines, TTextAlign align = ta_Left,
                             float spacing = 0) {
  TRef<TTextProducer> p = New<TTextProducer>();
  // Nobody else holds this new text, so it is passed with true; the real font test passes false
  // because it goes on using its own reference.
  p->SetText(New<TBoxText>(std::move(lines)), true);
  p->Align = align;
  p->LineSpacing = spacing;
  return p;
}

TEST(TextProducer, OneEmptyLine) {
  for (double scale : {1.0, 1.5, 0.3}) {
    TRef<TTextProducer> p = Producer({u""});
    const TShot s = Render(p.Get(), scale);
    ASSERT_TRUE(s.B);
    EXPECT_EQ(s.B->Width, 2);
    // The 2 is a margin of one pixel on each side, added after scaling and rounding: scale 1.5
    // gives 21 + 2 = 23, and 0.3 gives 4.2, rounded to 4, + 2 = 6. The width is the margin alone.
    EXPECT_EQ(s.B->Height, int32_t(std::nearbyint(14 * scale)) + 2);
    ASSERT_EQ(p->Rects.Count, 1);
    EXPECT_EQ(p->Rects.Rects[0].Right - p->Rects.Rects[0].Left, 0);
    EXPECT_TRUE(s.InkRows().empty());
  }
}

TEST(TextProducer, SizesAreAtLeastOnePixel) {
  TBoxText none({});
  EXPECT_EQ(none.GetBmpSize(1, 0).CX, 2);
  TBoxText t({u"ab"});
  // A negative scale must still yield a size from which a bitmap can be made.
  const TFloatSize neg = t.GetBmpSize(-3, 0);
  EXPECT_GE(neg.CX, 1);
  EXPECT_GE(neg.CY, 1);
  const TFloatSize s = t.GetBmpSize(2, 0);
  // Two advances of 8 at scale 2 make 32, the line height of 14 makes 28, and the margin adds 2 to
  // both.
  EXPECT_EQ(s.CX, 32 + 2);
  EXPECT_EQ(s.CY, 28 + 2);
  const TTextItemSize is = t.GetItemSize(0);
  // The line's extent spans the pen positions as well as the ink.
  EXPECT_EQ(is.TextSize.Left, 0);
  // Ink alone would span 1 to 15; counting the pens at 0 and 16 gives 16 with no bearing left on
  // either side.
  EXPECT_EQ(is.TextSize.Width, 16);
  EXPECT_EQ(is.TextSize.Right, 0);
  EXPECT_EQ(is.TextSize.Advance, 16);
  EXPECT_EQ(is.FontSize.Height, 8);
  // The black box leaves the margin out and the around rectangle includes it, hence 32 against 34.
  const TFloatRect bb = t.GetBlackBox(2, 0);
  EXPECT_EQ(bb.Right - bb.Left, 32);
  const TFloatRect ar = t.GetAroundRect(2, 0);
  EXPECT_EQ(ar.Right - ar.Left, 34);
  EXPECT_EQ(t.GetFontHeight(2), 28);
  EXPECT_EQ(t.GetGlyphInfoEx(0, 2), nullptr);
  EXPECT_EQ(t.GetGlyphInfoEx(1, 0), nullptr);
}

TEST(TextProducer, GlyphBoxesAreCorrectedFromTheOutline) {
  // Only the outline is replaced. The stored box still says 1, 6, 1, so the values checked below
  // can come only from measuring the path.
  class TOff : public TBoxText {
   public:
    TOff() : TBoxText({u"x"}) {}
    TPath GetGlyphData(int32_t, int32_t) override {
      TPath p;
      AddRect(p, -2.5f, -12, 20, 15);  // wider, higher and deeper than the stored box
      return p;
    }
  } t;
  const TGlyphInfoEx* g = t.GetGlyphInfoEx(0, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Info.TextSize.Left, -2);
  EXPECT_EQ(g->Info.TextSize.Width, 20);
  // The outline ends at -2.5 + 20 = 17.5, counted as 18 from the rounded left of -2. Left, width
  // and right still sum to the advance: -2 + 20 - 10 = 8.
  EXPECT_EQ(g->Info.TextSize.Right, 8 - 18);
  EXPECT_EQ(g->Info.FontSize.Ascent, 12);
  EXPECT_EQ(g->Info.FontSize.Descent, 3);
  EXPECT_EQ(g->Info.FontSize.Height, 15);
  EXPECT_EQ(t.GetGlyphInfoEx(0, 0), g);  // made once
}

TEST(TextProducer, LineSpacingAndAlignment) {
  {
    TRef<TTextProducer> p = Producer({u"a", u"a"}, ta_Left, 100);
    const TShot s = Render(p.Get(), 2);
    const std::vector<int32_t> rows = s.InkRows();
    // This must hold before rows[16] is read, which is the top ink row of the second glyph.
    ASSERT_EQ(rows.size(), 32u);        // two glyphs of 16 rows
    EXPECT_EQ(rows[16] - rows[0], 42);  // 1.5 font heights of 28
    EXPECT_EQ(p->Rects.Rects[1].Top - p->Rects.Rects[0].Top, 42);
  }
  struct TCase {
    TTextAlign Align;
    bool SameLeft, SameRight;
  } cases[] = {{ta_Left, true, false}, {ta_Right, false, true}, {ta_Center, false, false}};
  for (const TCase& c : cases) {
    TRef<TTextProducer> p = Producer({u"aaaa", u"a"}, c.Align);
    const TShot s = Render(p.Get(), 1);
    // With the margin of 1 and a line height of 14, the first line fills rows 1 to 14 and the
    // second begins at row 15.
    const std::vector<int32_t> l1 = s.InkColumns(0, 15), l2 = s.InkColumns(15, s.B->Height);
    ASSERT_FALSE(l1.empty());
    ASSERT_FALSE(l2.empty());
    EXPECT_EQ(l1.front() == l2.front(), c.SameLeft) << c.Align;
    EXPECT_EQ(l1.back() == l2.back(), c.SameRight) << c.Align;
    if (c.Align == ta_Center) {
      // Equal sums mean equal centres without halving: the long line has ink from 2 to 31, the
      // short one, moved by 12, from 14 to 19, and both add up to 33.
      EXPECT_EQ(l1.front() + l1.back(), l2.front() + l2.back());
    }
    // The line rectangles follow the alignment.
    const TRect r1 = p->Rects.Rects[0], r2 = p->Rects.Rects[1];
    if (c.Align == ta_Right) {
      EXPECT_EQ(r1.Right, r2.Right);
    }
    if (c.Align == ta_Left) {
      EXPECT_EQ(r1.Left, r2.Left);
    }
  }
}

TEST(TextProducer, UnderlineAndStrikeOutBands) {
  TRef<TTextProducer> p = Producer({u"a"});
  const TShot plain = Render(p.Get(), 1);
  const TShot lines = Render(p.Get(), 1, true, true);
  ASSERT_TRUE(plain.B && lines.B);
  // Baseline at row 1 + ascent 10; the pen starts at column 1, the glyph's ink one further: columns
  // 2 .. 7, rows 3 .. 10. The strike-out runs from -4 down by 2, the underline from 2 down by 1,
  // both along the glyph's advance from the pen.
  const int32_t base = 11;
  auto picture = [&](bool withLines) {
    // The inner function outlives the call that makes it, so it has to copy withLines instead of
    // referring to it.
    return [=](int32_t x, int32_t y) {
      const bool glyph = x >= 2 && x < 8 && y >= base - 8 && y < base;
      // The strike-out covers rows 7 and 8, inside the glyph, and so shows only at columns 1 and
      // 8; the underline is row 13, clear of the glyph.
      const bool band = (y == base - 4 || y == base - 3 || y == base + 2) && x >= 1 && x < 9;
      return glyph || (withLines && band) ? WHITE : CLEAR_WHITE;
    };
  };
  EXPECT_TRUE(test::MatchesFormula(plain.B, picture(false), "plain"));
  EXPECT_TRUE(test::MatchesFormula(lines.B, picture(true), "lines"));
}

TEST(TextProducer, AbortStopsAfterTheLine) {
  struct TStopper {
    int32_t Calls = 0;
    // Asks for a stop at the very first call. As one line is still drawn, the check must come
    // after a line, not before it.
    void Check(TRefObject*, bool& stop) { stop = ++Calls >= 1; }
  } stopper;
  TRef<TTextProducer> p = Producer({u"a", u"a"});
  p->OnCheckAbort = TCheckAbortEvent::Of<&TStopper::Check>(&stopper);
  const TShot s = Render(p.Get(), 1);
  EXPECT_EQ(s.InkRows().size(), 8u);  // the second line was never drawn
  // The height is 2 * 14 + 2, so the bitmap is sized for both lines even though drawing ends
  // early.
  EXPECT_EQ(s.B->Height, 30);
  // Only the first line's glyph: columns 2 .. 7, rows 3 .. 10.
  EXPECT_TRUE(test::MatchesFormula(
      s.B, [](int32_t x, int32_t y) { return x >= 2 && x < 8 && y >= 3 && y < 11 ? WHITE : CLEAR_WHITE; },
      "first_line_only"));
}

TEST(TextProducer, CorrectFone) {
  TRef<TTextProducer> p = New<TTextProducer>();
  const TFColorA text{10, 20, 30, 255};
  TRef<TDirectBitmap> b = New<TDirectBitmap>(3, 1, PF_BGRA8);
  b->Rows32[0] = {TFColorA{10, 20, 30, 255}, TFColorA{10, 20, 30, 0}, TFColorA{10, 20, 30, 128}};
  // Kept because the bitmap is changed in place, and the blend expected below needs the pixel as
  // it was.
  const TFColorALine before = b->Rows32[0];
  // A background with alpha 0 has nothing to put behind the text: the call returns false and
  // leaves the row as it is.
  EXPECT_FALSE(p->CorrectFone(b.Get(), text, TFColorA{10, 20, 30, 0}));
  EXPECT_EQ(b->Rows32[0], before);
  const TFColorA back{200, 200, 200, 255};
  EXPECT_TRUE(p->CorrectFone(b.Get(), text, back));
  EXPECT_EQ(b->Rows32[0][0], before[0]);
  EXPECT_EQ(b->Rows32[0][1], back);
  TFColorA mixed = back;
  // The half-covered pixel is laid over the background, while the opaque one stays and the empty
  // one becomes plain background.
  DrawFColorAToFColorA(mixed, before[2]);
  EXPECT_EQ(b->Rows32[0][2], mixed);
}

TEST(TextProducer, GlyphListWithWordIndices) {
  TRef<TTextProducer> p = Producer({u"ab c"});
  TTxtBmpList list;
  p->GetBitmapList(WHITE, CLEAR_WHITE, false, false, list, 1, TFloatPoint{0, 0});
  ASSERT_EQ(list.GetCount(), 3);
  // The space yields no item but still counts as a glyph and starts a new word, so c is glyph 3 of
  // word 1.
  const int32_t words[] = {0, 0, 1}, glyphs[] = {0, 1, 3};
  for (int32_t i = 0; i < 3; ++i) {
    TTxtBmpItem* it = list.GetItem(i);
    ASSERT_TRUE(it);
    EXPECT_EQ(it->Word, words[i]);
    EXPECT_EQ(it->Glyph, glyphs[i]);
    EXPECT_EQ(it->Line, 0);
    ASSERT_TRUE(it->Image);
    // The cut covers the glyph's advance cell: 8 wide, ascent to descent high.
    EXPECT_EQ(it->TopLeft.X, 1 + glyphs[i] * 8);
    EXPECT_EQ(it->BottomRight.X - it->TopLeft.X, 8);
    EXPECT_EQ(it->GetAroundBox().Left, it->Pos.X);
    EXPECT_EQ(it->Bitmap->Width, 8);
    // The height is the glyph's own 8 + 0, not the font's 14.
    EXPECT_EQ(it->Bitmap->Height, 8);
    // Only the glyph's own ink, fully covered inside its box (x 1 .. 6 of the cell, every row).
    EXPECT_TRUE(test::MatchesFormula(
        it->Bitmap.Get(), [](int32_t x, int32_t) { return x >= 1 && x < 7 ? WHITE : CLEAR_WHITE; },
        "glyph_" + std::to_string(i)));
  }
  EXPECT_EQ(list.GetItem(3), nullptr);
  list.FreeItems();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetItem(0), nullptr);
}

class TextProducerFonts : public testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }
};

TEST_F(TextProducerFonts, RealTextWholeAndGlyphByGlyph) {
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(u"ab c");
  lines->Add(u"");
  TRef<TVectorText> text = AllocVectorText(DEFFONTPARAMS, lines.Get());
  ASSERT_EQ(text->LineCount, 2);
  // 0.905 * 72 is 65.16, which rounds to 65.
  EXPECT_EQ(text->Metrics.Ascent, int32_t(std::nearbyint(0.905 * 72)));
  TRef<TTextProducer> p = New<TTextProducer>();
  p->SetText(text, false);
  EXPECT_EQ(p->Text.Get(), text.Get());  // shared with the caller, who keeps its reference
  const double scale = 0.5;
  TRef<TImage> img = p->GetBitmap(WHITE, CLEAR_WHITE, scale);
  ASSERT_TRUE(img);
  TBitmap* b = img->GetOriginalBitmap();
  const TFloatSize size = text->GetBmpSize(scale, 0);
  EXPECT_EQ(b->Width, int32_t(size.CX));
  EXPECT_EQ(b->Height, int32_t(size.CY));
  int32_t inked = 0;
  std::vector<TFColorA> row(b->Width);
  for (int32_t y = 0; y < b->Height; ++y) {
    b->GetPixels32(row, 0, 0, y, b->Width);
    // Only fully opaque pixels count, so partly covered edges do not help to reach the threshold.
    for (const TFColorA& px : row) inked += px.A == 255;
  }
  EXPECT_GT(inked, 50);
  TTxtBmpList list;
  p->GetBitmapList(WHITE, CLEAR_WHITE, false, false, list, scale, TFloatPoint{0, 0});
  // The empty second line adds no item, and the space in the first adds none either.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetItem(0)->Word, 0);
  EXPECT_EQ(list.GetItem(1)->Word, 0);
  EXPECT_EQ(list.GetItem(2)->Word, 1);
  // Advances depend on the font, so only the order of the positions is checked.
  EXPECT_GT(list.GetItem(1)->Pos.X, list.GetItem(0)->Pos.X);
}

}  // namespace
}  // namespace orv
