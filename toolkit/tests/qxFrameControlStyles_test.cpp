/*
 * Checks the colours, scale and drawn states that styles take from the style sheet embedded in the
 * resources. Tests parse that text into a fresh store with the dark or the light palette and build
 * the styles on it, so nothing cached in one test's store reaches the next. Colour styles need a
 * store and a scale; control styles need a store and a device, and take their scale from the
 * device's pixel density.
 */
#include "toolkit/qxFrameControlStyles.h"

#include <string>

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "resources/qxControlStylesRes.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::Px;
using test::StraightPixels;
using test::TTestDevice;

TRef<TStylesStore> BuiltIn(bool dark) {
  // The resource is a run of bytes with a length, so the string is built from both ends and needs
  // no closing zero.
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  TRef<TStringStream> s = New<TStringStream>(std::string(b.begin(), b.end()));
  return New<TStylesStore>(s.Get(), dark ? u"darkcolors" : u"lightcolors");
}

// A device on the fake desktop whose first window has the given backing scale.
TRef<TTestDevice> DeviceAtScale(test::TFakeDisplayScope& desk, double scale) {
  desk.Fake->HasWindow = true;
  desk.Fake->ScaleX = scale;
  desk.Fake->ScaleY = scale;
  // The fake's scale has to be set before Screen() is asked again, and FreeScreen comes between
  // them so that the density is not read from a screen made under the earlier scale. A scale of
  // 1.5 gives 144 pixels per inch, 96 times 1.5.
  FreeScreen();
  const TSize ppi = Screen()->GetPPI();
  return New<TTestDevice>(float(ppi.cx), float(ppi.cy));
}

TEST(ControlStyles, ScaleFollowsThePixelDensity) {
  test::TFakeDisplayScope desk;
  TRef<TStylesStore> store = BuiltIn(true);
  TRef<TTestDevice> device = DeviceAtScale(desk, 1.5);
  EXPECT_FLOAT_EQ(device->fPPIX, 144);
  TRef<TControlStyles> styles = New<TControlStyles>(store.Get(), device.Get());
  EXPECT_DOUBLE_EQ(styles->ScaleX, 1.5);
  EXPECT_DOUBLE_EQ(styles->ScaleY, 1.5);
  ASSERT_NE(styles->DefState->Generator.Get(), nullptr);
  auto* box = static_cast<TBoxGenerator*>(styles->DefState->Generator.Get());
  EXPECT_FLOAT_EQ(box->Scale, 1.5f);
  // Frame and Round stay in unscaled units: at 1.5 the products 1.5 and 3.0 mean a frame of 1 and
  // a rounding of 2.
  EXPECT_FLOAT_EQ(box->Frame * box->Scale, 1.5f);
  EXPECT_FLOAT_EQ(box->Round * box->Scale, 3.0f);
  // The states made at scale 0 took the scale: none was made twice.
  EXPECT_EQ(store->States->Count(), 5);
  EXPECT_EQ(styles->GetState(u"default", u"def"), styles->DefState);
  TRef<TStageView> view = styles->DefState->GetView(60, 24);
  EXPECT_TRUE(test::MatchesReference(StraightPixels(view->NeedImage()).Get(), "state_dark_def_144ppi.png",
                                     test::TPictureCompare{2, 0, false}));

  TRef<TTestDevice> plain = DeviceAtScale(desk, 1.0);
  TRef<TControlStyles> at96 = New<TControlStyles>(store.Get(), plain.Get());
  EXPECT_DOUBLE_EQ(at96->ScaleX, 1.0);
  // Both styles share one store, yet their default states differ: the first one's generator
  // carries scale 1.5 and would draw too large at 96 pixels per inch.
  EXPECT_NE(at96->DefState, styles->DefState);
}

TEST(ControlStyles, TintInkMovesTheSelectionTowardTheInk) {
  struct TCase {
    bool Dark;
    TFColor Ink;
  };
  const TCase cases[] = {{true, FColor(90, 165, 224)}, {false, FColor(16, 86, 126)}};
  for (const TCase& c : cases) {
    TRef<TStylesStore> store = BuiltIn(c.Dark);
    TRef<TColorStyles> styles = New<TColorStyles>(store.Get(), 1.0f);
    EXPECT_EQ(TintInk(styles.Get()), c.Ink) << (c.Dark ? "dark" : "light");
    EXPECT_EQ(styles->TintFont.Colors.Text, c.Ink);
    EXPECT_EQ(styles->DlgTintFont.Colors.Text, c.Ink);
    EXPECT_EQ(styles->DlgTintFont.Colors.Back, styles->DlgFone.Color());
    EXPECT_FALSE(styles->DlgTintFont.Colors.Transparent);
    EXPECT_EQ(styles->DefFont.Colors.Text, styles->DefColor.Color());
  }
}

TEST(ControlStyles, ColoursOfBothPalettes) {
  TRef<TStylesStore> dark = BuiltIn(true);
  TRef<TColorStyles> d = New<TColorStyles>(dark.Get(), 1.0f);
  EXPECT_EQ(d->DefFone, dark->Min);
  EXPECT_EQ(d->DefColor, dark->Max);
  EXPECT_EQ(d->Light3D, dark->GetRangeColor(0.8f));
  EXPECT_EQ(d->DkShadow3D, dark->GetRangeColor(0.3f));
  EXPECT_EQ(d->SelFone, FColorA(0, 0x78, 0xD7, 255));
  EXPECT_EQ(d->SelColor, FColorA(0xF0, 0xF0, 0xF0, 255));
  EXPECT_EQ(d->InfoFone, FColorA(0xFF, 0xFF, 0xE0, 255));
  EXPECT_EQ(d->DlgFone, FColorA(47, 47, 47, 255));
  // Shade1 lies at a negative position of the range for dark and a positive one for light. Shade2
  // even changes its rule: a range position for dark, a mix of SelFone and DefFone for light.
  EXPECT_EQ(d->Shade1, dark->GetRangeColor(-0.2f));
  EXPECT_EQ(d->Shade2, dark->GetRangeColor(0.5f));

  TRef<TStylesStore> light = BuiltIn(false);
  TRef<TColorStyles> l = New<TColorStyles>(light.Get(), 1.0f);
  EXPECT_EQ(l->DlgFone, FColorA(251, 251, 251, 255));
  EXPECT_EQ(l->TxtFone, FColorA(255, 255, 255, 255));
  EXPECT_EQ(l->Shade1, light->GetRangeColor(0.2f));
  EXPECT_EQ(l->Shade2, MixFColorsExA(l->SelFone, l->DefFone, 96));
}

TEST(ControlStyles, FocusBrushIsACheckerboardOfInkDots) {
  TRef<TStylesStore> store = BuiltIn(false);
  TRef<TTestDevice> device = New<TTestDevice>();
  TRef<TControlStyles> styles = New<TControlStyles>(store.Get(), device.Get());
  TImage* brush = styles->FocusBrush();
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(styles->FocusBrush(), brush);
  const TFColorA ink = store->GetRangeColor(1);
  // Pixel (0,0) has an even sum and gets ink, (1,0) is transparent, (1,1) is ink again.
  EXPECT_TRUE(test::MatchesFormula(
      StraightPixels(brush).Get(),
      [&](int32_t x, int32_t y) { return (x + y) % 2 == 0 ? ink : CLA_TRANSPARENT; }, "focus_brush"));
}

TEST(ControlStyles, DarkFollowsTheStoreNotTheMode) {
  // DarkMode is global, so the value found here is put back once the dark styles have answered.
  const bool saved = DarkMode;
  DarkMode = false;
  TRef<TStylesStore> store = BuiltIn(true);
  TRef<TTestDevice> device = New<TTestDevice>();
  TRef<TControlStyles> styles = New<TControlStyles>(store.Get(), device.Get());
  EXPECT_TRUE(styles->GetDark());
  DarkMode = saved;
  TRef<TStylesStore> light = BuiltIn(false);
  EXPECT_FALSE(New<TControlStyles>(light.Get(), device.Get())->GetDark());
  // The item and icon doors lead to the store.
  EXPECT_EQ(styles->GetItem(u"btn"), store->GetStyle(u"btn"));
  TRef<TImage> icon = styles->LoadIcon(u"Check", 13, 13, CLA_RED, 0);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Params.Size, (TSize{13, 13}));
}

}  // namespace
}  // namespace orv
