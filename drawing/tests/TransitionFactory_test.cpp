// The transition factory: descriptions built as the effect reader builds them (kind, flags, integers
// and reals) become the filter of their kind, initialised for the rectangle; library transitions go
// through the playback engine's hook.

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/qxDrawFilter.h"
#include "drawing/qxDrawFilter2.h"
#include "drawing/qxDrawFilter3.h"
#include "foundation/qxGuards.h"
#include "show/loading/qxZylTypes2.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

constexpr int32_t W = 800, H = 600;
// Width and height differ so that a value taken from the wrong side shows: a quarter is 200 of the
// width but 150 of the height.
const TRect kRect{0, 0, W, H};

// A description of Kind with the flags given set (of Count), and the numbers given.
TRef<TZylEffect> Effect(int32_t kind, std::initializer_list<int32_t> flags, size_t count = 12,
                        std::initializer_list<int32_t> ints = {}, std::initializer_list<float> reals = {}) {
  TRef<TZylEffect> e = New<TZylEffect>(kind);
  // Indexing is unchecked, so each flag passed in must be below count. Tests give the count that
  // suits their kind, such as 11 for the hourhand.
  e->Flags.assign(count, false);
  for (const int32_t f : flags) e->Flags[size_t(f)] = true;
  e->IntParams = ints;
  e->FloatParams = reals;
  return e;
}

// Callers often pass Get() of a temporary description. That works because the temporary lives to
// the end of the full expression, past this call. Duration is 1000 and smoothing 0; tests needing
// others call GetFilter directly.
TRef<TDrawFilter> Make(TZylEffect* e, TRefObject* owner = nullptr) {
  return GetFilter(kRect, e, 1000, 0, owner);
}

// The filter as T (nil when it is none), held.
template <class T>
TRef<T> As(const TRef<TDrawFilter>& f) {
  // The new reference keeps the filter alive after the temporary it came from is gone, which is
  // what allows As<T>(Make(...))->Field. Subclasses of T match too, so shared fields can be read
  // through TCommonFilter.
  return TRef<T>(dynamic_cast<T*>(f.Get()));
}

TEST(TransitionFactory, NothingForNoDescriptionAndTheFilterInitialisedForTheRectangle) {
  EXPECT_FALSE(GetFilter(kRect, nullptr, 1000, 0.3, nullptr));
  // The rectangle starts at 10 and not 0, so a soft width taken from the right edge, 810, would
  // not come out as 200.
  TRef<TDrawFilter> f = GetFilter(TRect{10, 20, 810, 620}, Effect(1, {0}).Get(), 1500, 0.25, nullptr);
  ASSERT_TRUE(As<TAlphaFilter>(f));
  EXPECT_EQ(f->FilterRect, (TRect{10, 20, 810, 620}));
  EXPECT_EQ(f->PhaseLength, 1500);
  EXPECT_EQ(f->SoftWidth, 200) << "a quarter of the 800 pixels' width";
  EXPECT_EQ(f->PhaseOffs, 0);
  EXPECT_EQ(GetFilter(kRect, Effect(1, {0}).Get(), 1000, NAN, nullptr)->SoftWidth, 0)
      << "an unknown smoothing";
}

TEST(TransitionFactory, CrossFadeForTheDissolveAndEveryKindItDoesNotKnow) {
  // No flags are set, so unlike the hourhand, shapes or gates, the cross-fade needs none to be
  // made.
  for (const int32_t kind : {0, 1, 13, 40, -1})
    EXPECT_TRUE(As<TAlphaFilter>(Make(Effect(kind, {}).Get()))) << kind;
}

TEST(TransitionFactory, HourhandIsTheClockFromTheCentreCellElseTheBroomOfItsSideOrCorner) {
  // Flag 1 stands for the reversed direction and chooses no cell by itself.
  EXPECT_FALSE(Make(Effect(2, {1}, 11).Get())) << "no cell of the grid";
  for (const bool reverse : {false, true}) {
    TRef<TDrawFilter> f = Make(
        Effect(2, reverse ? std::initializer_list<int32_t>{6, 3, 1} : std::initializer_list<int32_t>{6, 3},
               11)
            .Get());
    auto clock = As<TClockEffect>(f);
    ASSERT_TRUE(clock) << "the centre cell is tested first";
    EXPECT_EQ(clock->CenterX, 0.5f);
    EXPECT_EQ(clock->CenterY, 0.5f);
    EXPECT_EQ(clock->Mirror, reverse);
  }
  // The two arrays run in parallel: cell 2 gives direction 8, cell 3 direction 1, and so on. Cell
  // 6, the centre, is left out because it makes the clock.
  const int32_t cells[8] = {2, 3, 4, 5, 7, 8, 9, 10}, directions[8] = {8, 1, 5, 4, 2, 7, 3, 6};
  for (size_t i = 0; i < 8; ++i)
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(std::to_string(cells[i]) + (reverse ? " reversed" : ""));
      TRef<TZylEffect> e = Effect(2, {cells[i]}, 11, {}, {0.3f});
      if (reverse) e->Flags[1] = true;
      // A later cell set as well does not count.
      if (i + 1 < 8) e->Flags[size_t(cells[i + 1])] = true;
      auto broom = As<TBroomEffect>(Make(e.Get()));
      ASSERT_TRUE(broom);
      EXPECT_EQ(broom->Direction, directions[i]);
      EXPECT_EQ(broom->Reverse, reverse);
      // The distance is the offset times half the sum of the sides: (800 + 600) x 0.5 x 0.3 = 210.
      EXPECT_FLOAT_EQ(broom->Distance, (W + H) * 0.5f * 0.3f);
    }
  // A missing or unknown offset is the reader's default, 0.
  EXPECT_EQ(As<TBroomEffect>(Make(Effect(2, {3}, 11).Get()))->Distance, 0);
  // An infinite offset is handled like a missing one and does not reach the distance.
  EXPECT_EQ(As<TBroomEffect>(Make(Effect(2, {3}, 11, {}, {INFINITY}).Get()))->Distance, 0);
}

TEST(TransitionFactory, ShapesAreCircleRhombOrSquareAboutTheDescribedCentre) {
  struct TCase {
    int32_t Flag;
    const char* Class;
  } cases[] = {{2, "circle"}, {3, "rhomb"}, {4, "square"}};
  for (const TCase& c : cases)
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.Class) + (reverse ? " reversed" : ""));
      // The two integers are the centre in percent: 30 and 80 become 0.3 and 0.8. Flag 0 is the
      // reverse switch, flags 2 to 4 choose the shape.
      TRef<TZylEffect> e = Effect(3, {c.Flag}, 5, {30, 80});
      e->Flags[0] = reverse;
      TRef<TDrawFilter> f = Make(e.Get());
      auto shape = As<TCommonFilter>(f);
      ASSERT_TRUE(shape);
      EXPECT_EQ(bool(As<TCircleFilter>(f)), c.Flag == 2);
      EXPECT_EQ(bool(As<TRhombFilter>(f)), c.Flag == 3);
      EXPECT_EQ(bool(As<TSquareFilter>(f)), c.Flag == 4);
      EXPECT_FLOAT_EQ(shape->CenterX, 0.3f);
      EXPECT_FLOAT_EQ(shape->CenterY, 0.8f);
      EXPECT_EQ(shape->Reverse, reverse);
    }
  // Reverse alone names no shape, so nothing is made.
  EXPECT_FALSE(Make(Effect(3, {0}, 5).Get()));
  auto centred = As<TCommonFilter>(Make(Effect(3, {4}, 5).Get()));
  EXPECT_FLOAT_EQ(centred->CenterX, 0.5f) << "the reader's default centre";
}

TEST(TransitionFactory, GatesAndPagesMakeTheirBandsAndDiagonalsByTheFirstFlagSet) {
  enum TShape { hlines, vlines, diag };
  struct TCase {
    int32_t Kind, Flag;
    TShape Shape;
    // Compared only for the line filters; the zeros in the diagonal rows are fillers.
    float Cx, Cy;
    bool Reverse;
    TStartPos Start = sp_Left;  // diagonals
    bool Flip = false;
  } cases[] = {
      {4, 0, hlines, 0.5f, 0.5f, true},
      {4, 1, vlines, 0.5f, 0.5f, true},
      {4, 2, diag, 0, 0, true, sp_Center, false},
      {4, 3, diag, 0, 0, true, sp_Center, true},
      {4, 4, hlines, 0.5f, 0.5f, false},
      {4, 5, vlines, 0.5f, 0.5f, false},
      {4, 6, diag, 0, 0, false, sp_Center, false},
      {4, 7, diag, 0, 0, false, sp_Center, true},
      {5, 0, diag, 0, 0, false, sp_Right, false},
      {5, 1, vlines, 0, 1, false},
      {5, 2, diag, 0, 0, false, sp_Left, true},
      {5, 3, hlines, 1, 0, false},
      {5, 4, hlines, 0, 0, false},
      {5, 5, diag, 0, 0, false, sp_Right, true},
      {5, 6, vlines, 0, 0, false},
      {5, 7, diag, 0, 0, false, sp_Left, false},
  };
  // In kind 4, flags 0 to 3 make the same filters as 4 to 7, but reversed. Kind 5 never reverses:
  // its opposite directions differ by the centre, 0 or 1, or by the start position and flip of the
  // diagonal.
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Flag));
    TRef<TDrawFilter> f = Make(Effect(c.Kind, {c.Flag}, 8).Get());
    auto shape = As<TCommonFilter>(f);
    ASSERT_TRUE(shape);
    EXPECT_EQ(bool(As<THLines>(f)), c.Shape == hlines);
    EXPECT_EQ(bool(As<TVLines>(f)), c.Shape == vlines);
    EXPECT_EQ(f->Reverse, c.Reverse);
    if (auto d = As<TDiagLines>(f)) {
      EXPECT_EQ(d->StartPos, c.Start);
      EXPECT_EQ(d->Flip, c.Flip);
    } else {
      EXPECT_EQ(shape->CenterX, c.Cx);
      EXPECT_EQ(shape->CenterY, c.Cy);
    }
  }
  // If flag 4 won, this would be horizontal lines without reverse, so both checks below tell the
  // two flags apart.
  TRef<TDrawFilter> both = Make(Effect(4, {1, 4}, 8).Get());
  ASSERT_TRUE(As<TVLines>(both)) << "flag 1 is tested before flag 4";
  EXPECT_TRUE(both->Reverse);
  EXPECT_FALSE(Make(Effect(4, {}, 8).Get()));
  EXPECT_FALSE(Make(Effect(5, {}, 8).Get()));
}

TEST(TransitionFactory, TheMosaicTakesItsGridAppearanceAndSeed) {
  struct TCase {
    int32_t Appearence;
    float Appearance;
  } cases[] = {{0, 0}, {99, 99}, {100, 1000}, {5000, 1000}, {-3, -3}};
  for (const TCase& c : cases) {
    // The integers are columns, rows, appearance and seed, in that order. Appearance passes
    // through up to 99, negatives included; from 100 on it becomes 1000.
    auto m = As<TRandomFilter>(Make(Effect(6, {0}, 1, {12, 7, c.Appearence, 4242}).Get()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Appearance, c.Appearance) << c.Appearence;
    EXPECT_EQ(m->Cols, 12);
    EXPECT_EQ(m->Rows, 7);
    EXPECT_EQ(m->Seed, 4242u);
  }
  // Never nil: without its numbers the mosaic is one cell.
  auto bare = As<TRandomFilter>(Make(Effect(6, {}, 0).Get()));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->Cols, 1);
  EXPECT_EQ(bare->Rows, 1);
}

TEST(TransitionFactory, PushSlideFlipAndSwapTakeTheirDirectionFromTheFirstOfFourFlags) {
  // Indexed by flag: flag 0 gives direction 2, flag 1 gives 4, flag 2 gives 1 and flag 3 gives 3.
  // The four kinds share this table.
  const int32_t directions[4] = {2, 4, 1, 3};
  for (int32_t flag = 0; flag < 4; ++flag) {
    SCOPED_TRACE(flag);
    // Flag 3 is set alongside, so for flags 0 to 2 the result also proves that the lowest flag
    // wins.
    EXPECT_EQ(As<TPushFilter>(Make(Effect(7, {flag, 3}, 4).Get()))->Direction, directions[flag]);
    EXPECT_EQ(As<TSlideFilter>(Make(Effect(8, {flag, 3}, 4).Get()))->Direction, directions[flag]);
    auto flip = As<TOverturnEffect>(Make(Effect(10, {flag}, 6, {}, {0.7f}).Get()));
    ASSERT_TRUE(flip);
    EXPECT_EQ(flip->Direction, directions[flag]);
    EXPECT_FLOAT_EQ(flip->Depth, 0.7f);
    EXPECT_FALSE(flip->Smooth);
    auto swap = As<TTwoSlidesEffect>(Make(Effect(11, {flag}, 4, {}, {3, 0.5f, 45}).Get()));
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->Direction, directions[flag]);
    EXPECT_FLOAT_EQ(swap->Recede, 3);
    EXPECT_FLOAT_EQ(swap->Travel, 0.5f);
    // The description holds degrees and the filter radians: 45 becomes about 0.785.
    EXPECT_NEAR(swap->Tilt, 45 * std::numbers::pi / 180, 1e-6);
  }
  auto spun = As<TOverturnEffect>(Make(Effect(10, {2, 4, 5}, 6).Get()));
  // Flag 2 alone would give direction 1; flag 4 overrides it with 5.
  EXPECT_EQ(spun->Direction, 5) << "spin_center turns about the centre";
  EXPECT_TRUE(spun->Smooth) << "nonlinear_speed";
  EXPECT_FLOAT_EQ(spun->Depth, 0.5f) << "the reader's default volume";
  // The first two numbers are unusable and the third is absent, so both ways of falling back are
  // covered: 4, 1 and 60 degrees, which is pi / 3.
  auto swapDefaults = As<TTwoSlidesEffect>(Make(Effect(11, {0}, 4, {}, {NAN, INFINITY}).Get()));
  EXPECT_EQ(swapDefaults->Recede, 4);
  EXPECT_EQ(swapDefaults->Travel, 1);
  EXPECT_NEAR(swapDefaults->Tilt, std::numbers::pi / 3, 1e-6);
  // Flags 4 and 5 lie outside the four directions. Even for kind 10, where they have a meaning,
  // they make no filter on their own.
  for (const int32_t kind : {7, 8, 10, 11}) EXPECT_FALSE(Make(Effect(kind, {4, 5}, 6).Get())) << kind;
}

TEST(TransitionFactory, CurlingMakesTheRollOfItsDirectionWithItsPipeRadiusColourAndVolume) {
  struct TCase {
    // Flag 1 adds 4 to the direction: {3} gives 4 and {1, 3} gives 8, while no flag gives 1 and
    // {1} gives 5. In {3, 4} the mode is 15, that of flag 4, so flag 4 takes precedence over flag
    // 3.
    std::initializer_list<int32_t> Flags;
    int32_t Mode, Direction;
  } cases[] = {
      {{2}, 15, 3}, {{3}, 14, 4}, {{4}, 15, 4}, {{5}, 14, 3},    {{6}, 14, 1}, {{7}, 15, 2},
      {{8}, 14, 2}, {{9}, 15, 1}, {{}, 14, 1},  {{1, 3}, 14, 8}, {{1}, 14, 5}, {{3, 4}, 15, 4},
  };
  for (const TCase& c : cases) {
    TRef<TZylEffect> e = Effect(9, c.Flags, 12, {1, 0x0000FF}, {0.05f, 0.3f});
    auto roll = As<TRollEffect2>(Make(e.Get()));
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->Mode, c.Mode);
    EXPECT_EQ(roll->Direction, c.Direction);
    // Directions above 4 are the reversed ones, so Reverse must agree with the number.
    EXPECT_EQ(roll->Reverse, c.Direction > 4);
  }
  TRef<TZylEffect> e = Effect(9, {5, 10, 11}, 12, {1, 0x0080FF}, {0.0999f, 0.3f});
  auto roll = As<TRollEffect2>(Make(e.Get()));
  EXPECT_TRUE(roll->Pipe);
  // 800 x 0.0999 is 79.92; rounding would give 80, so the value separates the two.
  EXPECT_EQ(roll->Radius, 79) << "trunc(800 x 0.0999)";
  EXPECT_TRUE(roll->UseColor);
  // The lowest byte, 0xFF, is red, then 0x80 green and 0 blue, while the initialiser lists them
  // starting from blue.
  EXPECT_EQ(roll->Color, (TFColor{0, 0x80, 0xFF})) << "red lowest";
  EXPECT_TRUE(roll->UseVolume);
  EXPECT_FLOAT_EQ(roll->Volume, 0.3f);
  auto plain = As<TRollEffect2>(Make(Effect(9, {5}, 12, {2}, {NAN}).Get()));
  // The first integer is 2 here and 1 above; only 1 gives a pipe.
  EXPECT_FALSE(plain->Pipe);
  EXPECT_EQ(plain->Radius, 0);
  EXPECT_FALSE(plain->UseColor);
  EXPECT_FALSE(plain->UseVolume);
  EXPECT_FLOAT_EQ(plain->Volume, 0.125f) << "the reader's default depth";
  // 800 x 1e9 is far above 2147483647, and converting such a float to an integer unchecked is
  // undefined in C++, so the limit has to be applied before the conversion.
  EXPECT_EQ(As<TRollEffect2>(Make(Effect(9, {5}, 12, {1}, {1e9f}).Get()))->Radius, INT32_MAX)
      << "a radius beyond the integers is held to them";
}

// The engine's hook as the tests install it.
TRefObject* gHookOwner = nullptr;
// Kept as a bare pointer for comparison only; the test owns the node.
TIniList* gHookNode = nullptr;
int32_t gHookCalls = 0;

TRef<TDrawFilter> TestSlideFilter(TRefObject* owner, TIniList* node) {
  gHookOwner = owner;
  gHookNode = node;
  ++gHookCalls;
  // A slide filter, so that the result cannot be mistaken for the cross-fade used when no hook is
  // installed.
  return New<TSlideFilter>(3);
}

TEST(TransitionFactory, LibraryTransitionsGoThroughTheEnginesHookOrFallBackToTheCrossFade) {
  // Has to come before the hook is set. It fails if another test left its hook behind, and the
  // fallback check below would mean nothing in that case.
  ASSERT_EQ(GetSlideFilter, nullptr) << "nothing installs the hook below the engine";
  TRef<TZylEffect> e = Effect(12, {0}, 1);
  e->Section = New<TIniList>();
  EXPECT_TRUE(As<TAlphaFilter>(Make(e.Get())));
  GetSlideFilter = &TestSlideFilter;
  const auto restore = MakeScopeGuard([] { GetSlideFilter = nullptr; });
  TRef<TDrawFilter> owner = New<TAlphaFilter>();
  gHookCalls = 0;
  // Calls GetFilter directly because Make fixes the duration at 1000; 700 shows that the duration
  // given reaches the hook's filter.
  TRef<TDrawFilter> f = GetFilter(kRect, e.Get(), 700, 0, owner.Get());
  ASSERT_TRUE(As<TSlideFilter>(f));
  EXPECT_EQ(gHookCalls, 1);
  EXPECT_EQ(gHookOwner, owner.Get());
  // The hook gets the description's own section, the same object and not a copy.
  EXPECT_EQ(gHookNode, e->Section.Get());
  EXPECT_EQ(f->PhaseLength, 700) << "the hook's filter is initialised like the others";
  EXPECT_TRUE(As<TAlphaFilter>(Make(Effect(1, {0}).Get())));
  EXPECT_EQ(gHookCalls, 1) << "only library transitions ask the hook";
}

}  // namespace
}  // namespace orv
