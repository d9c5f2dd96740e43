// The clipped drawing routines on a bitmap surface: one-colour and four-colour frames with their
// corner rules, fills with a hole, the clipped fill's answer, and where a text element lands.

#include "editorkit/qxDrawSurfaceUtils.h"

#include <string>

#include <gtest/gtest.h>

#include "testsupport/GoldenPicture.h"
#include "text/qxTextElement.h"
#include "toolkit/qxImageTextElement.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

const TFColorA kClear = CLA_TRANSPARENT;
constexpr TFColorA kRed{0, 0, 255, 255};
constexpr TFColorA kGreen{0, 255, 0, 255};
constexpr TFColorA kBlue{255, 0, 0, 255};
constexpr TFColorA kYellow{0, 255, 255, 255};

bool Inside(const TRect& r, int32_t x, int32_t y) {
  return PtInRect(r, x, y);
}

// The one-pixel ring of R.
bool OnRing(const TRect& r, int32_t x, int32_t y) {
  return Inside(r, x, y) && (x == r.Left || x == r.Right - 1 || y == r.Top || y == r.Bottom - 1);
}

TEST(SurfaceFrame, OneColourRingAndItsClip) {
  const TRect rect{2, 3, 12, 10};
  test::TBitmapSurface whole(16, 14);
  DrawFrame(&whole, rect, TRect{0, 0, 16, 14}, kRed);
  EXPECT_TRUE(test::MatchesFormula(
      whole.Bitmap.Get(), [&](int32_t x, int32_t y) { return OnRing(rect, x, y) ? kRed : kClear; },
      "frame_whole"));

  // Clipped to the left half: the right column is not drawn.
  const TRect left{0, 0, 7, 14};
  test::TBitmapSurface half(16, 14);
  DrawFrame(&half, rect, left, kRed);
  EXPECT_TRUE(test::MatchesFormula(
      half.Bitmap.Get(),
      [&](int32_t x, int32_t y) { return OnRing(rect, x, y) && Inside(left, x, y) ? kRed : kClear; },
      "frame_half"));

  test::TBitmapSurface none(16, 14);
  DrawFrame(&none, rect, TRect{0, 0, 16, 14}, TFColorA{0, 0, 255, 0});
  EXPECT_TRUE(none.Fills.empty());
}

TEST(SurfaceFrame, FourColourCorners) {
  const TRect rect{1, 1, 9, 7};  // l 1, t 1, r 9, b 7
  struct Case {
    const char* name;
    TFColorA a, b, c, d;  // top-left, top-right, bottom-left, bottom-right
    TFColorA topRightCorner, bottomLeftCorner;
  };
  const Case cases[] = {
      {"four equal", kRed, kRed, kRed, kRed, kRed, kRed},
      // Distinct colours: each outer corner keeps its own.
      {"four distinct", kRed, kGreen, kBlue, kYellow, kGreen, kBlue},
      // The top-right colour equal to the bottom-right: the right column takes the corner.
      {"top-right as bottom-right", kRed, kYellow, kBlue, kYellow, kYellow, kBlue},
      // The bottom-left colour equal to the top-left: the left column runs down through the corner.
      {"bottom-left as top-left", kRed, kGreen, kRed, kYellow, kGreen, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TBitmapSurface s(10, 8);
    DrawFrame3D(&s, rect, TRect{0, 0, 10, 8}, c.a, c.b, c.c, c.d);
    auto expected = [&](int32_t x, int32_t y) -> TFColorA {
      if (!OnRing(rect, x, y)) return kClear;
      if (x == 8 && y == 1) return c.topRightCorner;
      if (x == 1 && y == 6) return c.bottomLeftCorner;
      if (y == 1 || x == 1) return c.a;
      return c.d;
    };
    EXPECT_TRUE(test::MatchesFormula(s.Bitmap.Get(), expected, std::string("frame3d_") + c.name));
  }
}

TEST(SurfaceFill, ClippedFillAnswersWhatItFilled) {
  test::TBitmapSurface s(20, 20);
  const TRect got = FillRectClip(&s, TRect{2, 2, 10, 10}, TRect{5, 0, 20, 6}, kRed);
  EXPECT_TRUE(IsEqualRects(got, (TRect{5, 2, 10, 6})));
  const TRect none = FillRectClip(&s, TRect{0, 0, 4, 4}, TRect{10, 10, 20, 20}, kRed);
  EXPECT_EQ(none.Left, 2147483647);
  EXPECT_EQ(none.Top, 2147483647);
  EXPECT_EQ(none.Right, -2147483647 - 1);
  EXPECT_EQ(none.Bottom, -2147483647 - 1);
  EXPECT_EQ(s.Fills.size(), 1u);
}

TEST(SurfaceFill, ExcludedRectangleLeavesAHole) {
  const TRect rect{1, 1, 15, 11}, hole{5, 4, 9, 7}, clip{0, 0, 16, 12};
  test::TBitmapSurface s(16, 12);
  FillRectExlude(&s, rect, hole, clip, kGreen);
  EXPECT_TRUE(test::MatchesFormula(
      s.Bitmap.Get(),
      [&](int32_t x, int32_t y) { return Inside(rect, x, y) && !Inside(hole, x, y) ? kGreen : kClear; },
      "exclude_hole"));

  // A hole across the right edge: only the part inside Rect is left out.
  const TRect edge{10, 3, 30, 5};
  test::TBitmapSurface e(16, 12);
  FillRectExlude(&e, rect, edge, clip, kGreen);
  EXPECT_TRUE(test::MatchesFormula(
      e.Bitmap.Get(),
      [&](int32_t x, int32_t y) { return Inside(rect, x, y) && !Inside(edge, x, y) ? kGreen : kClear; },
      "exclude_edge"));

  test::TBitmapSurface all(16, 12);
  FillRectExlude(&all, rect, TRect{20, 20, 30, 30}, clip, kGreen);
  EXPECT_TRUE(test::MatchesFormula(
      all.Bitmap.Get(), [&](int32_t x, int32_t y) { return Inside(rect, x, y) ? kGreen : kClear; },
      "exclude_none"));
}

class SurfaceText : public ::testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }
  TRef<TTextElement> Element(const std::u16string& text) {
    TFontParams font;
    font.Name = u"DejaVu Sans";
    font.Size = 12;
    return qxImageTextElement::AllocImageTextElement(text, 1, int32_t(text.size()), font, rdoNone);
  }
};

TEST_F(SurfaceText, AlignmentIndentAndVerticalCentre) {
  TRef<TTextElement> word = Element(u"Word");
  ASSERT_NE(word, nullptr);
  const int32_t tw = word->GetTextWidth(), lh = word->GetFontSize().Height;
  ASSERT_GT(tw, 10);
  const TRect rect{10, 20, 110, 60};
  struct Case {
    TTextHAlign align;
    int32_t expectedX;
  };
  const Case cases[] = {
      {tha_Left, 14},
      {tha_Right, 110 - tw - 4},
      {tha_Center, 10 + (100 - tw) / 2},
  };
  for (const Case& c : cases) {
    test::TBitmapSurface s(200, 100);
    DrawTextElementRect(&s, word.Get(), rect, TRect{0, 0, 200, 100}, c.align, 4);
    ASSERT_EQ(s.TextPositions.size(), 1u);
    EXPECT_EQ(s.TextPositions[0].X, c.expectedX) << int(c.align);
    EXPECT_EQ(s.TextPositions[0].Y, 20 + (40 - lh) / 2);
  }

  // Wider than the rectangle: right alignment still starts at Left + Indent.
  TRef<TTextElement> wide = Element(u"A rather long caption that cannot fit");
  test::TBitmapSurface s(200, 100);
  DrawTextElementRect(&s, wide.Get(), TRect{10, 0, 40, 20}, TRect{0, 0, 200, 100}, tha_Right, 4);
  ASSERT_EQ(s.TextPositions.size(), 1u);
  EXPECT_EQ(s.TextPositions[0].X, 14);

  test::TBitmapSurface empty(20, 20);
  DrawTextElementRect(&empty, word.Get(), TRect{5, 5, 5, 15}, TRect{0, 0, 20, 20}, tha_Left, 0);
  DrawTextElementRect(&empty, nullptr, TRect{0, 0, 20, 20}, TRect{0, 0, 20, 20}, tha_Left, 0);
  EXPECT_TRUE(empty.TextPositions.empty());
}

}  // namespace
}  // namespace orv
