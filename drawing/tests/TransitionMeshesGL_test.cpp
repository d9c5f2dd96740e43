// The clock, broom and roll transitions on the real GL path (SDL's offscreen driver, llvmpipe): the
// buffered slide drawn through each mesh over the other slide at fixed phases, checked where the
// transition must show one slide or the other, and written as PNG beside the test output.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "drawing/qxDrawFilter3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

constexpr int32_t W = 128, H = 96;

int32_t Level(TBitmap* frame, int32_t x, int32_t y) {
  const TFColorA c = test::PixelAt(frame, x, y);
  return (c.R + c.G + c.B) / 3;
}

TEST(ClockGL, AtAQuarterTheHandHasSweptFromTwelveToThree) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  for (const bool mirror : {false, true}) {
    auto f = New<TClockEffect>(0.5f, 0.5f, mirror);
    rig.Prepare(f.Get(), 4);
    for (const double phase : {0.25, 0.5, 0.75}) {
      SCOPED_TRACE(test::PhaseName(mirror ? "mirrored" : "clock", phase));
      TRef<TSysBitmap> frame = rig.Frame(f.Get(), phase, black.Get(), {white.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), test::PhaseName(mirror ? "mirrored" : "clock", phase));
      if (phase != 0.25) continue;
      // Clear of the soft edges: the quadrant from twelve to three shows the slide, the opposite one
      // does not (mirrored, the other way round).
      int32_t wrong = 0;
      for (int32_t y = 0; y < H / 2 - 4; ++y)
        for (int32_t x = 0; x < W / 2 - 4; ++x) {
          const int32_t right = Level(frame.Get(), W - 1 - x, y), left = Level(frame.Get(), x, y);
          const int32_t belowLeft = Level(frame.Get(), x, H - 1 - y);
          if ((mirror ? left : right) < 250 || (mirror ? right : left) > 5 || belowLeft > 5) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(BroomGL, TheFrameIsTheRecordedFanAsTheTilesDrawIt) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  for (const int32_t direction : {1, 3, 6, 12}) {
    auto f = New<TBroomEffect>(direction, (W + H) * 0.5f * 0.2f);
    rig.Prepare(f.Get(), 20);
    for (const double phase : {0.25, 0.5, 0.75}) {
      const std::string name = test::PhaseName("broom" + std::to_string(direction), phase);
      SCOPED_TRACE(name);
      TRef<TSysBitmap> frame = f->Reverse ? rig.Frame(f.Get(), phase, white.Get(), {black.Get()})
                                          : rig.Frame(f.Get(), phase, black.Get(), {white.Get()});
      ASSERT_TRUE(frame);
      test::SaveFrame(frame.Get(), name);
      const std::vector<float> cover = test::DrawnCoverage(f.Get(), W, H);
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(),
          [&](int32_t x, int32_t y) {
            int32_t v = int32_t(std::lround(std::max(cover[size_t(y) * W + x], 0.0f)));
            if (f->Reverse) v = 255 - v;
            const uint8_t b = uint8_t(std::clamp(v, 0, 255));
            return FColorA(b, b, b, 255);
          },
          name, test::TPictureCompare{2, W * H / 200, true}));
    }
  }
}

// Half way through each roll (both slides quadrants of their own colours): near the start the sheet
// lies flat in place, beyond the roll the other slide shows. Along the travel t runs from the start
// side (0) to the far one (L); the roll line moves from -R k (k = 1, or pi / 2 in depth) to L, and
// past half a turn the sheet lies turned over on the flat part back to 2 t + pi R - L.
TEST(RollGL, HalfWayTheFlatPaperShowsTheSheetInPlaceAndBeyondTheRollTheOtherSlide) {
  test::TTransitionRig rig(W, H);
  if (!rig.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  const test::TQuadrants inColours{}, outColours{FColorA(0, 200, 200, 255), FColorA(200, 200, 0, 255),
                                                 FColorA(200, 0, 200, 255), FColorA(90, 90, 90, 255)};
  auto outgoing = test::QuadrantSlide(W, H, outColours);
  auto incoming = test::QuadrantSlide(W, H, inColours);
  constexpr double kS = 0.70710677, kR = 12;
  for (const int32_t mode : {14, 15})
    for (int32_t code = 1; code <= 8; ++code)
      for (const bool depth : {false, true}) {
        const std::string name =
            "roll" + std::to_string(mode) + "-" + std::to_string(code) + (depth ? "-depth" : "");
        SCOPED_TRACE(name);
        auto f = New<TRollEffect2>(mode, code);
        f->Radius = int32_t(kR);
        f->UseVolume = depth;
        f->Volume = 0.5f;
        rig.Prepare(f.Get());
        TRef<TSysBitmap> frame = f->Reverse ? rig.Frame(f.Get(), 0.5, incoming.Get(), {outgoing.Get()})
                                            : rig.Frame(f.Get(), 0.5, outgoing.Get(), {incoming.Get()});
        ASSERT_TRUE(frame);
        test::SaveFrame(frame.Get(), name);
        const TRoller3& r = *f->Roller;
        const double length = r.IsDiagonal() ? (W + H) * kS : r.DirY == 0 ? W : H;
        const double k = depth ? std::numbers::pi / 2 : 1;
        const double line = (length - kR * k) / 2;
        const double sheetFrom = 2 * line + std::numbers::pi * kR - length;
        const double margin = depth ? 12 : 2;
        const test::TQuadrants& sheet = f->Reverse ? outColours : inColours;
        const test::TQuadrants& plain = f->Reverse ? inColours : outColours;
        int32_t inSheet = 0, inPlain = 0, wrong = 0;
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x) {
            const double t = (x + 0.5 - r.StartX) * r.DirX + (y + 0.5 - r.StartY) * r.DirY;
            // Skip the borders between quadrants, where the sampling blends them.
            if (std::abs(x - W / 2) < 2 || std::abs(y - H / 2) < 2) continue;
            const TFColorA* expected = nullptr;
            TFColorA c;
            if (t < sheetFrom - margin) {
              c = sheet.At(x, y, W, H);
              expected = &c;
              ++inSheet;
            } else if (t > line + kR + margin) {
              c = plain.At(x, y, W, H);
              expected = &c;
              ++inPlain;
            }
            if (!expected) continue;
            const TFColorA a = test::PixelAt(frame.Get(), x, y);
            if (std::abs(a.R - expected->R) > 3 || std::abs(a.G - expected->G) > 3 ||
                std::abs(a.B - expected->B) > 3)
              ++wrong;
          }
        EXPECT_GT(inSheet, 20);
        EXPECT_GT(inPlain, 20);
        EXPECT_EQ(wrong, 0);
      }
}

}  // namespace
}  // namespace orv
