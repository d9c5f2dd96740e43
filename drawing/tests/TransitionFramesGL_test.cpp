// Transition frames on the real GL path (SDL's offscreen driver, llvmpipe): each filter's mesh drawn
// through the effecter's buffer over the other slide at fixed phases, compared with what the
// transition must show there, and written as PNG beside the test output.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "drawing/qxDrawFilter.h"
#include "drawing/qxDrawFilter2.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::PhaseName;
using test::TPictureCompare;
using test::TQuadrants;
using test::TTransitionRig;

// Each test draws transition frames at fixed phases on the real GL path and compares the pixels
// read back with colours worked out on the CPU. A test builds its own rig and slides, calls
// Prepare once for a new filter, then Frame for each phase, and skips itself when the rig has no
// context. Frame leaves its phase set in the filter, so expectations that ask the filter itself,
// such as the shape wipes, have to come after it. The size splits evenly into quadrants and mosaic
// cells and gives whole-pixel shifts at quarter phases.
constexpr int32_t W = 128, H = 96;

// Clamps before narrowing to a byte, so a value out of range saturates instead of wrapping: 300
// becomes 255, not 44.
TFColorA Grey(int32_t v) {
  const uint8_t b = uint8_t(std::clamp(v, 0, 255));
  return FColorA(b, b, b, 255);
}

TEST(CrossFadeGL, BlackToWhiteShowsTheAlphaOfThePhaseAndHalfWayTheMean) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  auto f = New<TAlphaFilter>();
  rig.Prepare(f.Get());
  for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE(phase);
    // Black is the plain slide and only white goes through the filter's mesh, so each channel of
    // the frame equals the alpha the mesh was drawn with.
    TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, black.Get(), {white.Get()});
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), PhaseName("fade", phase));
    // The vertex alpha is trunc(255 p); half way 127 against the mean 127.5.
    const int32_t v = int32_t(std::trunc(255 * phase));
    // At 0.25 the product 63.75 truncates to 63, and at 0.75 191.25 gives 191; the end phases give
    // exactly 0 and 255.
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(), [v](int32_t, int32_t) { return Grey(v); }, PhaseName("fade", phase),
        TPictureCompare{1, 0, true}));
  }
  // Counted after all five frames while the rig is still alive, so a target kept by any one of
  // them shows up here.
  EXPECT_EQ(rig.G.Drawer->TargetPool->LentCount(), 0);
  EXPECT_EQ(rig.Effecter->OwnPool->LentCount(), 0) << "the buffer went back";
}

TEST(CrossFadeGL, HalfWayBetweenTwoPicturesIsTheirMean) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TQuadrants a{}, b{FColorA(0, 40, 200, 255), FColorA(250, 250, 10, 255), FColorA(128, 0, 64, 255),
                          FColorA(0, 0, 0, 255)};
  auto out = test::QuadrantSlide(W, H, a);
  auto in = test::QuadrantSlide(W, H, b);
  auto f = New<TAlphaFilter>();
  rig.Prepare(f.Get());
  // At this phase the alpha is 127 of 255, a little under half, so the outgoing picture weighs
  // slightly more: a red of 255 fading to 0 lands on 128 where the integer mean says 127.
  TRef<TSysBitmap> frame = rig.Frame(f.Get(), 0.5, out.Get(), {in.Get()});
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "mean");
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) {
        // The channels are added and halved before the cast to a byte. In the top right quadrant
        // green is 255 + 250 = 505, halved to 252; a sum cut to a byte first would be wrong.
        const TFColorA p = a.At(x, y, W, H), q = b.At(x, y, W, H);
        return FColorA(uint8_t((p.R + q.R) / 2), uint8_t((p.G + q.G) / 2), uint8_t((p.B + q.B) / 2), 255);
      },
      "mean", TPictureCompare{1, 0, true}));
}

// Any name without a branch of its own gets the last filter, which is how "middle-diagonal" is
// reached. A new shape therefore needs its branch above the final return, or it is tested as that
// diagonal.
TRef<TCommonFilter> Shape(const std::string& name) {
  if (name == "circle") return New<TCircleFilter>(0.45f, 0.55f, false);
  if (name == "rhomb") return New<TRhombFilter>(0.45f, 0.55f);
  if (name == "square") return New<TSquareFilter>(0.45f, 0.55f);
  if (name == "hbands") return New<THLines>(0.5f, 0.5f);
  if (name == "vbands") return New<TVLines>(0.5f, 0.5f);
  if (name == "corner-diagonal") return TDiagLines::CreateEx(10, 1);
  if (name == "corner-diagonal-flipped") return TDiagLines::CreateEx(10, 4);
  return TDiagLines::CreateEx(8, 2);
}

TEST(ShapeWipesGL, EveryShapeShowsTheSlideInsideItsSoftEdge) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  for (const std::string name : {"circle", "rhomb", "square", "hbands", "vbands", "corner-diagonal",
                                 "corner-diagonal-flipped", "middle-diagonal"}) {
    TRef<TCommonFilter> f = Shape(name);
    // The soft width of 30 gives the edge a ramp, so the comparison below covers partial alphas as
    // well as full and empty ones.
    rig.Prepare(f.Get(), 30);
    for (const double phase : {0.25, 0.5, 0.75}) {
      SCOPED_TRACE(PhaseName(name, phase));
      TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, black.Get(), {white.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), PhaseName(name, phase));
      // The frame is the recorded mesh as the tiles draw it.
      const std::vector<float> cover = test::DrawnCoverage(f.Get(), W, H);
      // The coverage was recorded by running GenPhase again at the phase Frame set, so moving it
      // above Frame would compare against the previous phase's mesh.
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(),
          [&](int32_t x, int32_t y) {
            // Coverage is row by row and holds -1 where no triangle lies; raising that to 0 gives
            // the black of the plain slide showing through.
            return Grey(int32_t(std::lround(std::max(cover[size_t(y) * W + x], 0.0f))));
          },
          PhaseName(name, phase), TPictureCompare{2, W * H / 200, true}));
      // Something of both slides shows half way.
      if (phase == 0.5) {
        // The expected picture comes from the filter's own mesh, so a filter that emitted nothing,
        // or covered everything, would still match it. Counting nearly white pixels rules out both
        // cases.
        int32_t shown = 0;
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x) shown += test::PixelAt(frame.Get(), x, y).R > 250;
        // Of 12288 pixels more than 614 and fewer than 11673 must be nearly white, roughly between
        // 5 and 95 percent.
        EXPECT_GT(shown, W * H / 20);
        EXPECT_LT(shown, W * H * 19 / 20);
      }
    }
  }
}

TEST(MosaicGL, CellsShowTheirOwnAlphaOfThePhase) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  // The 8 by 4 grid over 128 x 96 makes cells of 16 x 24 pixels, the divisors used in the lookup
  // below; changing the grid or the picture size means changing them too.
  auto f = New<TRandomFilter>(8, 4, 2024u);
  f->Appearance = 3;
  rig.Prepare(f.Get());
  for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE(phase);
    TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, black.Get(), {white.Get()});
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), PhaseName("mosaic", phase));
    // The level climbs from -256 at phase 0 through 22 half way to 300 at phase 1, and each cell
    // fades in as the level passes its own value.
    const int32_t level = int32_t(std::trunc((300.0 + 256) * phase - 256));
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(),
        [&](int32_t x, int32_t y) {
          // A cell holding 100 at half way gives k = 100 - 22 = 78 and so a grey of 177. It is
          // still black while k is 255 or more, and fully white once k is negative.
          const int32_t k = f->Cells[size_t(x / 16)][size_t(y / 24)] - level;
          return Grey(k >= 255 ? 0 : k < 0 ? 255 : 255 - k);
        },
        PhaseName("mosaic", phase), TPictureCompare{1, 0, true}));
  }
}

// Where a slide moved by (Dx, Dy) shows its pixels, else the other picture.
TFColorA Shifted(const TQuadrants& q, int32_t x, int32_t y, int32_t dx, int32_t dy, const TFColorA& other) {
  // Works backwards from the screen pixel to the slide pixel that lands on it. With dx = -96,
  // column 0 shows slide column 96, column 31 shows 127, and column 32 falls outside and takes the
  // other colour.
  const int32_t sx = x - dx, sy = y - dy;
  if (sx < 0 || sy < 0 || sx >= W || sy >= H) return other;
  return q.At(sx, sy, W, H);
}

TEST(SlideAndPushGL, TheSlideMovesInOverTheOutgoingPicture) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  // This grey matches none of the quadrant colours, so a pixel showing the wrong slide cannot pass
  // as the right one.
  const TFColorA grey = Grey(60);
  auto out = test::SolidSlide(W, H, grey);
  const TQuadrants q{};
  auto in = test::QuadrantSlide(W, H, q);
  for (int32_t direction = 1; direction <= 4; ++direction) {
    auto f = New<TSlideFilter>(direction);
    rig.Prepare(f.Get());
    for (const double phase : {0.25, 0.5, 0.75}) {
      const std::string name = PhaseName("slide" + std::to_string(direction), phase);
      SCOPED_TRACE(name);
      TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, out.Get(), {in.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), name);
      // The distance still to travel: at phase 0.25 it is 96 columns or 72 rows. Directions 1 and
      // 2 bring the slide in from the left and right, 3 and 4 from the top and bottom.
      const int32_t rx = int32_t(W * (1 - phase)), ry = int32_t(H * (1 - phase));
      const int32_t dx = direction == 1 ? -rx : direction == 2 ? rx : 0;
      const int32_t dy = direction == 3 ? -ry : direction == 4 ? ry : 0;
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(), [&](int32_t x, int32_t y) { return Shifted(q, x, y, dx, dy, grey); }, name,
          TPictureCompare{1, 0, true}));
    }
  }
}

TEST(SlideAndPushGL, ThePushMovesTheOutgoingPictureOutAsTheIncomingOneComesIn) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TQuadrants qo{FColorA(90, 0, 0, 255), FColorA(0, 90, 0, 255), FColorA(0, 0, 90, 255),
                      FColorA(90, 90, 90, 255)};
  const TQuadrants qi{};
  auto out = test::QuadrantSlide(W, H, qo);
  auto in = test::QuadrantSlide(W, H, qi);
  for (int32_t direction = 1; direction <= 4; ++direction) {
    auto f = New<TPushFilter>(direction);
    rig.Prepare(f.Get());
    for (const double phase : {0.25, 0.5, 0.75}) {
      const std::string name = PhaseName("push" + std::to_string(direction), phase);
      SCOPED_TRACE(name);
      // The rig calls this before and after each buffered slide. Ignoring the flag makes
      // RevDirOffs run twice around slide 0, the outgoing one, so the incoming slide is drawn with
      // the direction turned back.
      TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, nullptr, {out.Get(), in.Get()}, [&](size_t i, bool) {
        if (i == 0) f->RevDirOffs();
      });
      ASSERT_TRUE(frame);
      EXPECT_EQ(f->Direction, direction) << "restored";
      test::SaveFrame(frame.Get(), name);
      const int32_t rx = int32_t(W * (1 - phase)), ry = int32_t(H * (1 - phase));
      const int32_t sign = direction == 1 || direction == 3 ? -1 : 1;
      const int32_t dx = direction <= 2 ? sign * rx : 0, dy = direction >= 3 ? sign * ry : 0;
      // The outgoing picture is a whole viewport behind the incoming one.
      const int32_t ox = direction <= 2 ? dx - sign * W : 0, oy = direction >= 3 ? dy - sign * H : 0;
      // For direction 1 at phase 0.25, dx is -96 and ox is -96 + 128 = 32: the incoming slide
      // fills columns 0 to 31 and the outgoing one 32 to 127.
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(),
          [&](int32_t x, int32_t y) {
            // The incoming slide is looked up first, then the outgoing one. The two meet without a
            // gap, so the black fallback is expected at no pixel and a seam would count as a
            // difference.
            return Shifted(qi, x, y, dx, dy, Shifted(qo, x, y, ox, oy, CLA_BLACK));
          },
          name, TPictureCompare{1, 0, true}));
    }
  }
}

TEST(OverturnGL, TheCardShowsTheOutgoingSlideAtTheStartAndTheIncomingOneUnmirroredAtTheEnd) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TQuadrants qo{FColorA(200, 0, 0, 255), FColorA(0, 200, 0, 255), FColorA(0, 0, 200, 255),
                      FColorA(200, 200, 0, 255)};
  const TQuadrants qi{};
  auto out = test::QuadrantSlide(W, H, qo);
  auto in = test::QuadrantSlide(W, H, qi);
  for (int32_t direction = 1; direction <= 8; ++direction) {
    // Codes 5 to 8 repeat directions 1 to 4 with the third argument true, and even codes set the
    // fourth: code 6 is direction 2 with both true.
    auto f = New<TOverturnEffect>(direction > 4 ? direction - 4 : direction, 0.5f, direction > 4,
                                  direction % 2 == 0);
    rig.Prepare(f.Get());
    for (const double phase : {0.0, 0.25, 0.75, 1.0}) {
      const std::string name = PhaseName("overturn" + std::to_string(direction), phase);
      SCOPED_TRACE(name);
      // The drawer draws the outgoing slide before half way, the incoming one from then on.
      TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, nullptr, {phase < 0.5 ? out.Get() : in.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), name);
      // Only the end phases have a flat picture to compare with; for the phases between, the test
      // asks just that a frame was drawn, and saves it.
      if (phase == 0 || phase == 1) {
        const TQuadrants& q = phase == 0 ? qo : qi;
        EXPECT_TRUE(test::MatchesFormula(
            frame.Get(), [&](int32_t x, int32_t y) { return q.At(x, y, W, H); }, name,
            TPictureCompare{1, 0, true}));
      }
    }
  }
}

TEST(OverturnGL, AQuarterOfTheWayTheCardIsNarrowerDimmerAndKeepsItsNearEdgeOnTheScreen) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TQuadrants q{};
  auto out = test::QuadrantSlide(W, H, q);
  auto in = test::QuadrantSlide(W, H, q);
  auto f = New<TOverturnEffect>(2, 0.5f, false, false);
  rig.Prepare(f.Get());
  // A quarter turn past the start the slide's right edge stays in the screen plane at 0.854 W;
  // three quarters on, the incoming slide's left edge is there at 0.146 W.
  const int32_t light = int32_t(std::nearbyint(100 + 155 * std::cos(std::numbers::pi / 4)));
  // The expected brightness is 100 + 155 * 0.7071, rounded to 210.
  TRef<TSysBitmap> early = rig.Frame(f.Get(), 0.25, nullptr, {out.Get()});
  TRef<TSysBitmap> late = rig.Frame(f.Get(), 0.75, nullptr, {in.Get()});
  ASSERT_TRUE(early && late);
  // This comes to column 109. The probes stay three pixels or so off the edge: 112 and 106 here,
  // 15 and 22 on the mirrored side, all on row 24 in the upper quadrants.
  const int32_t right = int32_t(W * (0.5 + 0.5 * std::cos(std::numbers::pi / 4)));
  EXPECT_EQ(test::PixelAt(early.Get(), right + 3, H / 4), CLA_BLACK);
  EXPECT_NEAR(test::PixelAt(early.Get(), right - 3, H / 4).G, light, 2) << "the top-right quadrant, dimmed";
  // Green without red tells the top right quadrant from the red and white ones.
  EXPECT_EQ(test::PixelAt(early.Get(), right - 3, H / 4).R, 0);
  EXPECT_EQ(test::PixelAt(late.Get(), W - right - 4, H / 4), CLA_BLACK);
  EXPECT_NEAR(test::PixelAt(late.Get(), W - right + 3, H / 4).R, light, 2)
      << "the top-left quadrant, not mirrored";
  // A mirrored slide would have its green quadrant at this edge, so red without green proves the
  // orientation.
  EXPECT_EQ(test::PixelAt(late.Get(), W - right + 3, H / 4).G, 0);
}

TEST(TwoSlidesGL, TheOutgoingCardFillsTheStartAndTheIncomingOneTheEnd) {
  TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const TQuadrants qo{FColorA(200, 0, 0, 255), FColorA(0, 200, 0, 255), FColorA(0, 0, 200, 255),
                      FColorA(200, 200, 0, 255)};
  const TQuadrants qi{};
  auto out = test::QuadrantSlide(W, H, qo);
  auto in = test::QuadrantSlide(W, H, qi);
  for (int32_t direction = 1; direction <= 4; ++direction) {
    auto f = New<TTwoSlidesEffect>(direction, 4, 1, 60);
    rig.Prepare(f.Get());
    for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      const std::string name = PhaseName("twoslides" + std::to_string(direction), phase);
      SCOPED_TRACE(name);
      // Below half the incoming card goes first, from half on the outgoing one.
      TRef<TSysBitmap> frame = phase < 0.5 ? rig.Frame(f.Get(), phase, nullptr, {in.Get(), out.Get()})
                                           : rig.Frame(f.Get(), phase, nullptr, {out.Get(), in.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), name);
      if (phase == 0 || phase == 1) {
        const TQuadrants& q = phase == 0 ? qo : qi;
        EXPECT_TRUE(test::MatchesFormula(
            frame.Get(), [&](int32_t x, int32_t y) { return q.At(x, y, W, H); }, name,
            TPictureCompare{1, 0, true}));
      } else {
        // Neither slide has a black quadrant and no plain slide is drawn, so exact black stands
        // for the cleared background.
        int32_t black = 0;
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x) black += test::PixelAt(frame.Get(), x, y) == CLA_BLACK;
        EXPECT_GT(black, 0) << "the background shows between the cards";
        EXPECT_LT(black, W * H) << "and the cards show";
      }
    }
  }
}

}  // namespace
}  // namespace orv
