// Every kind of transition end to end on the real GL path (SDL's offscreen driver, llvmpipe): a
// transition record built as the effect reader builds it, drawn by the drawer's transition entry from
// a black to a white slide at fixed phases, written as PNG beside the test output.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "foundation/qxGuards.h"
#include "show/loading/qxZylTypes2.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::TPictureCompare;

constexpr int32_t W = 128, H = 96;

// Flags lists the positions to switch on, and FlagCount is the length of the whole flag list. Each
// position has to be below FlagCount, because Describe indexes without a range check.
struct TKindCase {
  std::string Name;
  int32_t Kind;
  std::vector<int32_t> Flags;
  size_t FlagCount;
  std::vector<int32_t> Ints;
  std::vector<float> Reals;
  double Smooth;
};

TRef<TZylEffect> Describe(const TKindCase& c) {
  TRef<TZylEffect> e = New<TZylEffect>(c.Kind);
  e->Flags.assign(c.FlagCount, false);
  // For the clock case this gives 11 flags with numbers 0 and 6 set and the others false.
  for (const int32_t f : c.Flags) e->Flags[size_t(f)] = true;
  e->IntParams = c.Ints;
  e->FloatParams = c.Reals;
  return e;
}

// A slide-made transition of the tests: its slide shows buffer 0 and over it buffer 1 faded in by
// the phase.
class TFadeSlideFilter : public TSlideEffFilter {
 public:
  TFadeSlideFilter() {
    TRef<test::TTestItem> slide = New<test::TTestItem>();
    // The content captures the filter itself and reads FEffecter and FPhase when it is drawn, so
    // it follows the latest SetPhase. The filter holds the slide in EffectItem.
    slide->Content = [this](T3DDrawer* d) {
      // Outside the span between pushing and removing the buffers there is nothing to show, so the
      // slide draws nothing.
      if (!FEffecter) return;
      const TFloatRect whole{0, 0, float(W), float(H)};
      for (int32_t i = 0; i < 2; ++i) {
        TCustomTexture* textures[1] = {FEffecter->GetBuffer(i)};
        // Buffer 0 is drawn opaque and buffer 1 over it with an alpha that grows with the phase.
        // At 0.5 the alpha is 127.5 cut to 127, and at 1 it is 255, which hides buffer 0.
        const uint8_t a = i == 0 ? 255 : uint8_t(std::trunc(255 * FPhase));
        const TFColorA c{255, 255, 255, a};
        d->Screen->DrawColoredQuad(textures, 1, std::span<const TFloatRect>(&whole, 1), T3DPoint{0, 0, 0},
                                   TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, c, c, c, c);
      }
    };
    EffectItem = slide;
  }
  void PushBuffersIntoImageTags(TCustomD3DEffecter* effecter) override { FEffecter = effecter; }
  void RemoveBuffersFromImageTags() override { FEffecter = nullptr; }
  void Preload(T3DDrawer*) override {}
  void SetPhase(float phase) override { FPhase = phase; }
  void SetBGParams(TDrawItem*, TDrawItem*) override {}

 private:
  TCustomD3DEffecter* FEffecter = nullptr;
  float FPhase = 0;
};

TRef<TDrawFilter> FadeSlideFilter(TRefObject*, TIniList*) {
  return New<TFadeSlideFilter>();
}

int32_t Level(TBitmap* frame, int32_t x, int32_t y) {
  const TFColorA c = test::PixelAt(frame, x, y);
  return (c.R + c.G + c.B) / 3;
}

class TransitionEntryGL : public ::testing::TestWithParam<TKindCase> {};

TEST_P(TransitionEntryGL, FromTheOutgoingSlideToTheIncomingOneWithoutGoingBack) {
  const TKindCase& c = GetParam();
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  if (c.Kind == 12) GetSlideFilter = &FadeSlideFilter;
  // GetSlideFilter is global, so the guard clears it on every way out, a failed ASSERT included.
  // Otherwise the hook would leak into later tests.
  const auto restore = MakeScopeGuard([] { GetSlideFilter = nullptr; });
  auto black = test::SolidSlide(W, H, CLA_BLACK);
  auto white = test::SolidSlide(W, H, CLA_WHITE);
  TRef<TZylFilter> record = New<TZylFilter>();
  record->Effect = Describe(c);
  record->Time = 1000;
  record->Smooth = float(c.Smooth);
  const TScreenState state = g.Full();
  // Lies below any possible count, so the first phase passes the comparison.
  int32_t previousShare = -1;
  for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE(phase);
    // The record's phase counts in the same unit as Time, so 0.25 becomes 250 of 1000.
    record->Phase = phase * 1000;
    TRef<test::TTestItem> root = New<test::TTestItem>();
    root->Content = [&](T3DDrawer* d) {
      d->Clear(CLA_BLACK, false);
      d->DrawItemsFiltered(black.Get(), white.Get(), record.Get(), state, TFloatSize{float(W), float(H)});
    };
    ASSERT_TRUE(g.Drawer->DrawItem(root.Get(), state));
    TRef<TSysBitmap> frame = g.Frame();
    ASSERT_TRUE(frame);
    const std::string name = c.Name + "-" + std::to_string(int(std::lround(phase * 100)));
    if (phase > 0 && phase < 1) test::SaveFrame(frame.Get(), name);
    if (phase == 0 || phase == 1) {
      const uint8_t v = phase == 0 ? 0 : 255;
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(), [v](int32_t, int32_t) { return FColorA(v, v, v, 255); }, name,
          TPictureCompare{2, 0, true}));
    }
    // Counts the pixels nearer to white than to black, out of 128 * 96 = 12288. For the dissolve
    // the count jumps at once, because the whole picture has one grey: at half time 128 is
    // expected, which is just above 127.
    int32_t share = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        if (Level(frame.Get(), x, y) > 127) ++share;
    // Only the number of light pixels is compared, not which ones they are, so a moving slide may
    // uncover some places while it covers others.
    EXPECT_GE(share, previousShare) << "the incoming slide never recedes";
    previousShare = share;
    if (c.Kind == 1 && phase == 0.5) {
      EXPECT_TRUE(test::MatchesFormula(
          frame.Get(), [](int32_t, int32_t) { return FColorA(128, 128, 128, 255); }, name,
          TPictureCompare{1, 0, true}))
          << "the mean of both";
    }
  }
  // After five phases both pools have to have their targets back; one kept by any phase would
  // leave the count above 0.
  EXPECT_EQ(g.Drawer->TargetPool->LentCount(), 0);
  EXPECT_EQ(g.Drawer->Effecter->OwnPool->LentCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TransitionEntryGL,
    ::testing::Values(
        TKindCase{"dissolve", 1, {0}, 1, {}, {}, 0}, TKindCase{"clock", 2, {0, 6}, 11, {}, {0}, 0.1},
        TKindCase{"broom", 2, {0, 3}, 11, {}, {0.2f}, 0.1},
        TKindCase{"broom-reversed", 2, {1, 10}, 11, {}, {0.2f}, 0.1},
        TKindCase{"shapes", 3, {1, 2}, 5, {50, 50}, {}, 0.1}, TKindCase{"gates", 4, {4}, 8, {}, {}, 0.1},
        TKindCase{"page", 5, {1}, 8, {}, {}, 0.1}, TKindCase{"mosaic", 6, {0}, 1, {8, 6, 20, 7}, {}, 0},
        TKindCase{"push", 7, {0}, 4, {}, {}, 0}, TKindCase{"slide", 8, {2}, 4, {}, {}, 0},
        TKindCase{"curling", 9, {0, 6}, 12, {0, 0}, {0.05f, 0.125f}, 0},
        TKindCase{"curling-diagonal-depth", 9, {0, 2, 11}, 12, {0, 0}, {0.05f, 0.125f}, 0},
        TKindCase{"curling-reversed-colour", 9, {1, 3, 10}, 12, {1, 0x3080FF}, {0.08f, 0.125f}, 0},
        TKindCase{"flip", 10, {0}, 6, {}, {0.5f}, 0}, TKindCase{"swap", 11, {2}, 4, {}, {4, 1, 60}, 0},
        TKindCase{"library", 12, {0}, 1, {}, {}, 0}),
    [](const ::testing::TestParamInfo<TKindCase>& info) {
      // Test names may not contain a hyphen, so broom-reversed becomes broom_reversed. Names must
      // also stay unique after this change. The saved pictures use the name as written.
      std::string n = info.param.Name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

}  // namespace
}  // namespace orv
