/*
 * Turns style sheet states into pictures and checks their pixels, hit areas and lifetime. A store
 * built from sheet text gives a state for a section, name and scale; the state hands out a view
 * for a size, and the view gives its picture through NeedImage or paints it with DrawTo. Views are
 * counted references shared by size, while states and images come back as bare pointers, so a test
 * holds the store and the view as long as it reads through them. The last test checks band drawing
 * on a surface without any view.
 */
#include "toolkit/qxControlStylesUtils.h"

#include <string>

#include <gtest/gtest.h>

#include "resources/qxControlStylesRes.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::StraightPixels;
using test::TBitmapSurface;

// The flag only picks which palette section the store reads; the same text serves both, so a sheet
// with one palette must be opened with the matching flag.
TRef<TStylesStore> SheetStore(const std::string& text, bool dark) {
  TRef<TStringStream> s = New<TStringStream>(text);
  return New<TStylesStore>(s.Get(), dark ? u"darkcolors" : u"lightcolors");
}

TRef<TStylesStore> BuiltIn(bool dark) {
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  return SheetStore(std::string(b.begin(), b.end()), dark);
}

// Has a dark palette alone, so callers pass true to SheetStore. The objects land in section
// "test", and each needs its own "end" line.
std::string StateSheet(const std::string& objects) {
  return "[darkcolors]\r\nmin=#000000\r\nmax=#FFFFFF\r\n[test]\r\n" + objects;
}

TEST(StateViews, ControlsOfOneSizeShareOneView) {
  TRef<TStylesStore> s = BuiltIn(true);
  TStyleState* def = s->GetState(u"default", u"def", 1);
  TRef<TStageView> a = def->GetView(75, 23);
  TRef<TStageView> b = def->GetView(75, 23);
  EXPECT_EQ(a.Get(), b.Get());
  // The two counts are a and b. The chain itself holds none, which is what lets a view die with
  // its last user.
  EXPECT_EQ(a->RefCount(), 2);
  // (W, H) and (H, W) share a chain and are told apart.
  TRef<TStageView> turned = def->GetView(23, 75);
  EXPECT_NE(turned.Get(), a.Get());
  EXPECT_EQ(turned->Size, (TSize{23, 75}));
  EXPECT_EQ(a->Size, (TSize{75, 23}));
  // A view leaves its chain when its last user lets go; the next one is new.
  TStageView* old = a.Get();
  a = nullptr;
  b = nullptr;
  TRef<TStageView> again = def->GetView(75, 23);
  EXPECT_EQ(again->RefCount(), 1);
  // 75 + 23 = 98, and 98 mod 64 = 34, the same chain for both orientations. A new view goes in at
  // the head, so the one still held by turned comes second.
  EXPECT_EQ(def->Generator->Views[(75 + 23) % 64], again.Get());
  EXPECT_EQ(again->Next, turned.Get());
  (void)old;
}

TEST(StateViews, ASquareBoxWithAWholePixelFrameIsFilledDirectly) {
  TRef<TStylesStore> light = BuiltIn(false);
  TStyleState* def = light->GetState(u"btn", u"def", 1);
  TRef<TStageView> v = def->GetView(75, 23);
  EXPECT_TRUE(v->Simple);
  TImage* image = v->NeedImage();
  ASSERT_NE(image, nullptr);
  // Fill and frame are both opaque here, so the picture carries no alpha channel.
  EXPECT_EQ(image->GetOriginalBitmap()->PixelFormat, PF_BGR8);
  TRef<TDirectBitmap> px = StraightPixels(image);
  EXPECT_EQ(Px(px.Get(), 0, 0), FColorA(0xAD, 0xAD, 0xAD, 255));
  EXPECT_EQ(Px(px.Get(), 1, 1), FColorA(0xE1, 0xE1, 0xE1, 255));
  EXPECT_TRUE(test::MatchesFormula(
      px.Get(),
      [](int32_t x, int32_t y) {
        const bool edge = x == 0 || y == 0 || x == 74 || y == 22;
        return edge ? FColorA(0xAD, 0xAD, 0xAD, 255) : FColorA(0xE1, 0xE1, 0xE1, 255);
      },
      "light_btn_def"));
  // A square box is hit anywhere inside and nowhere outside.
  EXPECT_TRUE(TStageView::HitTest(v.Get(), 0, 0));
  EXPECT_TRUE(TStageView::HitTest(v.Get(), 74, 22));
  // The width is exclusive: 74 is the last column of a box 75 wide.
  EXPECT_FALSE(TStageView::HitTest(v.Get(), 75, 0));
  EXPECT_FALSE(TStageView::HitTest(v.Get(), -1, 5));
  // HitTest is static, so it can be asked about a view that was never made; the answer is a miss.
  EXPECT_FALSE(TStageView::HitTest(nullptr, 1, 1));
}

TEST(StateViews, RoundedCornersAreNotHit) {
  TRef<TStylesStore> dark = BuiltIn(true);
  TStyleState* def = dark->GetState(u"btn", u"hittest", 1);
  TRef<TStageView> v = def->GetView(75, 23);
  EXPECT_FALSE(v->Simple);
  EXPECT_FALSE(TStageView::HitTest(v.Get(), 0, 0));
  EXPECT_FALSE(TStageView::HitTest(v.Get(), 74, 22));
  EXPECT_TRUE(TStageView::HitTest(v.Get(), 1, 1));
  EXPECT_TRUE(TStageView::HitTest(v.Get(), 37, 11));
  EXPECT_TRUE(TStageView::HitTest(v.Get(), 37, 0));  // the frame's outer edge touches the picture's edge
  TRef<TDirectBitmap> px = StraightPixels(v->NeedImage());
  EXPECT_EQ(px->Width, 75);
  EXPECT_EQ(px->Height, 23);
  // Smoothing may leave the outermost row slightly translucent, so alpha gets a lower bound while
  // the colour must match exactly.
  EXPECT_GT(Px(px.Get(), 37, 0).A, 200);
  EXPECT_EQ(Px(px.Get(), 37, 0).Color(), dark->DefColor.Color());
  EXPECT_EQ(Px(px.Get(), 37, 11), dark->DefFone);
  EXPECT_TRUE(test::MatchesReference(px.Get(), "state_dark_def.png", test::TPictureCompare{2, 0, false}));
}

TEST(StateViews, StatePicturesLookRight) {
  struct TCase {
    bool Dark;
    const char16_t* Section;
    const char16_t* State;
    float Scale;
    int32_t W, H;
    const char* Reference;
  };
  const TCase cases[] = {
      {true, u"btn", u"hot", 1, 75, 23, "state_dark_hot.png"},
      {true, u"radiobtn", u"hot", 1, 14, 14, "state_dark_radio_hot.png"},
      {true, u"scroll", u"def", 1.5f, 24, 40, "state_dark_scroll_150.png"},
      {false, u"btn", u"focused", 1, 40, 20, "state_light_focused.png"},
  };
  for (const TCase& c : cases) {
    TRef<TStylesStore> s = BuiltIn(c.Dark);
    TRef<TStageView> v = s->GetState(c.Section, c.State, c.Scale)->GetView(c.W, c.H);
    // Two pixels of opaque magenta stay free on each side of the view, so paint that strays
    // outside it, or a wrongly blended corner, shows in the comparison.
    TRef<TBitmapSurface> surface = New<TBitmapSurface>(c.W + 4, c.H + 4, FColorA(255, 0, 255, 255));
    v->DrawTo(surface.Get(), 2, 2, TRect{0, 0, c.W + 4, c.H + 4});
    EXPECT_TRUE(
        test::MatchesReference(surface->Bitmap.Get(), c.Reference, test::TPictureCompare{2, 0, false}));
  }
}

TEST(StateViews, AStateWithTransparentFillAndFrameHasNoPicture) {
  TRef<TStylesStore> s = SheetStore(
      StateSheet("object def\r\n  fone=#000000,0\r\n  color=#FFFFFF,0\r\n  frame=1\r\n  round=2\r\nend\r\n"),
      true);
  TRef<TStageView> v = s->GetState(u"test", u"def", 1)->GetView(20, 10);
  // A view is still handed out when there is nothing to paint; it is the picture that is null, and
  // callers of NeedImage must expect that.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->NeedImage(), nullptr);
  EXPECT_FALSE(TStageView::HitTest(v.Get(), 10, 5));
  TRef<TBitmapSurface> surface = New<TBitmapSurface>(20, 10);
  v->DrawTo(surface.Get(), 0, 0, TRect{0, 0, 20, 10});
  EXPECT_EQ(surface->Images, 0);
}

TEST(StateViews, HugeFramesAndRadiiStayInsideTheControl) {
  TRef<TStylesStore> s = SheetStore(
      StateSheet(
          "object round\r\n  fone=#FF0000\r\n  color=#0000FF\r\n  frame=1000000\r\n  round=1000000\r\nend\r\n"
          "object square\r\n  fone=#FF0000\r\n  color=#0000FF\r\n  frame=1000000\r\n  round=0\r\nend\r\n"
          "object radius\r\n  fone=#FF0000\r\n  color=#0000FF\r\n  frame=1\r\n  round=1000000\r\nend\r\n"),
      true);
  // At scale 1.5 a frame of 1000000 would grow to 1500000 pixels, yet the picture must keep the
  // size of the box.
  for (const char16_t* name : {u"round", u"square", u"radius"}) {
    TRef<TStageView> v = s->GetState(u"test", name, 1.5f)->GetView(40, 20);
    TImage* image = v->NeedImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Params.Size, (TSize{40, 20}));
  }
  // The whole-pixel frame wider than the box covers all of it.
  TRef<TDirectBitmap> square =
      StraightPixels(s->GetState(u"test", u"square", 1)->GetView(40, 20)->NeedImage());
  EXPECT_EQ(Px(square.Get(), 20, 10), CLA_BLUE);
  // A radius larger than the box becomes half its height: a pill.
  TRef<TDirectBitmap> pill = StraightPixels(s->GetState(u"test", u"radius", 1)->GetView(40, 20)->NeedImage());
  // The radius becomes 10, with the arc centred at (10, 10). The centre of pixel (1, 1) lies 8.5
  // away on both axes, about 12 in all, so it falls outside the curve.
  EXPECT_LT(Px(pill.Get(), 1, 1).A, 128);
  EXPECT_EQ(Px(pill.Get(), 20, 10), CLA_RED);
}

TEST(StateViews, TranslucentFillsArePremultipliedAndFramesBlend) {
  TRef<TStylesStore> s =
      SheetStore(StateSheet("object glass\r\n  fone=#FF0000,128\r\n  color=#0000FF\r\n  frame=2\r\nend\r\n"
                            "object veil\r\n  fone=#FFFFFF\r\n  color=#000000,128\r\n  frame=1\r\nend\r\n"
                            "object hole\r\n  fone=#FFFFFF,0\r\n  color=#00FF00,64\r\n  frame=1\r\nend\r\n"),
                 true);
  TRef<TStageView> glass = s->GetState(u"test", u"glass", 1)->GetView(10, 10);
  EXPECT_EQ(glass->NeedImage()->GetOriginalBitmap()->PixelFormat, PF_PREMULBGRA8);
  TRef<TDirectBitmap> g = StraightPixels(glass->NeedImage());
  EXPECT_EQ(Px(g.Get(), 5, 5).A, 128);
  // Premultiplying loses precision: a red stored as 127 at alpha 128 comes back as 127 × 255 / 128
  // = 253.
  EXPECT_GE(Px(g.Get(), 5, 5).R, 253);
  EXPECT_EQ(Px(g.Get(), 5, 5).B, 0);
  EXPECT_EQ(Px(g.Get(), 1, 5), CLA_BLUE);
  // The unnamed view lives until the end of the full expression, long enough for StraightPixels to
  // read its image. The frame blends over the opaque fill, so the result is opaque, and the shift
  // makes it 126 where an exact blend gives 127.
  TRef<TDirectBitmap> v = StraightPixels(s->GetState(u"test", u"veil", 1)->GetView(10, 10)->NeedImage());
  // 255 × (255 − 128) shr 8 + 0.
  EXPECT_EQ(Px(v.Get(), 0, 5), FColorA(126, 126, 126, 255));
  EXPECT_EQ(Px(v.Get(), 5, 5), CLA_WHITE);
  TRef<TDirectBitmap> h = StraightPixels(s->GetState(u"test", u"hole", 1)->GetView(10, 10)->NeedImage());
  EXPECT_EQ(Px(h.Get(), 5, 5).A, 0);
  EXPECT_EQ(Px(h.Get(), 0, 5).A, 64);
  // At alpha 64 one lost unit costs about four steps, 63 × 255 / 64 = 251, hence the wider margin
  // than for the glass fill.
  EXPECT_GE(Px(h.Get(), 0, 5).G, 250);
}

TEST(StateViews, AViewOutlivingItsGeneratorIsLeftHarmless) {
  TRef<TBoxGenerator> gen = New<TBoxGenerator>(1);
  gen->Fone = CLA_RED;
  TRef<TStageView> view = gen->GetView(4, 4);
  TRef<TStageView> removed = gen->GetView(5, 5);
  ASSERT_TRUE(gen->RemoveView(removed.Get()));
  // The view is already out of its chain, so a second removal finds nothing. The same failed
  // search is reported when the view itself goes away below.
  EXPECT_FALSE(gen->RemoveView(removed.Get()));
  {
    test::TStdOutCapture out;
    removed = nullptr;
    EXPECT_TRUE(out.Contains("Assertion: No View in ImageGenerator")) << out.Text();
  }
  // Views do not keep their generator alive. As it goes, it clears the back pointer of those still
  // in its chains, so they neither draw from it nor try to leave it later.
  gen = nullptr;
  EXPECT_EQ(view->Generator, nullptr);
  EXPECT_EQ(view->NeedImage(), nullptr);
  test::TStdOutCapture out;
  view = nullptr;
  EXPECT_TRUE(out.Lines().empty()) << out.Text();
}

TEST(SurfaceBox, FourBandsClippedToTheClip) {
  TRef<TBitmapSurface> s = New<TBitmapSurface>(12, 10);
  // The side bands are 2 wide and the top and bottom bands 1 high. The right band would fill
  // columns 9 and 10, but the clip ends before column 8.
  SurfaceDrawBox(s.Get(), TRect{1, 1, 11, 9}, TRect{0, 0, 8, 10}, 2, 1, CLA_RED);
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) {
        if (x < 1 || x >= 8 || y < 1 || y >= 9) return CLA_TRANSPARENT;
        const bool band = y == 1 || y == 8 || x < 3;  // the right band lies beyond the clip
        return band ? CLA_RED : CLA_TRANSPARENT;
      },
      "surface_box"));
  // Forgets the fills of the first call, so the check below sees only those of the second.
  s->Fills.clear();
  SurfaceDrawBox(s.Get(), TRect{1, 1, 11, 9}, TRect{20, 20, 30, 30}, 2, 1, CLA_RED);
  EXPECT_TRUE(s->Fills.empty());
}

}  // namespace
}  // namespace orv
