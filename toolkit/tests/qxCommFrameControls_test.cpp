// Panels and image controls in real windows: fills, tiled brushes and captions in both palettes,
// mouse modes, caption placement, pictures set, scaled for the display's density, dimmed while
// disabled and hit only where opaque enough.

#include "toolkit/qxCommFrameControls.h"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "imaging/qxBitmap.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// A picture whose pixel (x, y) is Color(x, y).
template <class F>
TRef<TImage> Picture(int32_t w, int32_t h, F color) {
  // The pixel format has 32 bits a pixel, so one entry of Rows32 takes one whole colour. Rows are
  // picked first, so the function gets (x, y) but the store goes to [y][x].
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Rows32[size_t(y)][size_t(x)] = color(x, y);
  // The bitmap's reference moves into the image; b is empty afterwards and must not be used.
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

// The pattern repeats every 3 pixels in both directions, so the same function fills the 3 x 3 tile
// and predicts any pixel of the tiled area. Turned on its side it would differ: (1, 0) gives entry
// 1 but (0, 1) gives entry 2. The coordinates must not be negative, or the index would leave the
// array.
TFColorA BrushColor(int32_t x, int32_t y) {
  static const TFColorA c[3] = {Rgb(250, 40, 40), Rgb(40, 200, 40), Rgb(40, 40, 250)};
  return c[(x + 2 * y) % 3];
}

class PanelTest : public test::TControlWindowTest {};

// Paints four panels side by side, once for each palette, and checks the frame three ways: against
// a stored picture, against a formula for the plain fills, and at single points around the
// captions.
TEST_F(PanelTest, ColoursBrushesAndCaptionsPaintInBothPalettes) {
  test::UseTestFonts();
  for (const bool dark : {false, true}) {
    Open(160, 60, dark);
    TRef<TImage> brush = Picture(3, 3, BrushColor);
    TRef<TFramePanel> red = AllocFramePanel(Root()->AddFrame(), u"red");
    red->SetBoundsRect(TRect{0, 0, 40, 30});
    red->SetColor(Rgb(200, 30, 30));
    TRef<TFramePanel> tiled = AllocFramePanel(Root()->AddFrame(), u"tiled");
    tiled->SetBoundsRect(TRect{40, 0, 80, 30});
    tiled->SetBrush(brush.Get(), false);
    TRef<TFramePanel> plain = AllocFramePanel(Root()->AddFrame(), u"plain");
    plain->SetBoundsRect(TRect{80, 0, 160, 30});
    plain->SetCaption(u"Panel");
    TRef<TFramePanel> blue = AllocFramePanel(Root()->AddFrame(), u"blue");
    blue->SetBoundsRect(TRect{0, 30, 160, 60});
    blue->SetColor(Rgb(30, 60, 200));
    blue->SetCaption(u"Blue");
    blue->SetCaptionHAlign(ha_Left);
    EXPECT_EQ(red->GetName(), u"red");
    TRef<TSysBitmap> frame = PaintAndKeep(dark ? "panels_dark.png" : "panels_light.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::MatchesReference(frame.Get(), dark ? "panels_dark.png" : "panels_light.png",
                                       test::TPictureCompare{2, 0, true}));
    // The fills themselves, pixel for pixel.
    EXPECT_TRUE(test::MatchesFormula(
        frame.Get(),
        [&](int32_t x, int32_t y) -> TFColorA {
          // Only the red and the tiled panel are predicted. Elsewhere the formula returns the
          // frame's own pixel, which matches itself, so text is left to the stored picture.
          if (y < 30 && x < 40) return Rgb(200, 30, 30);
          // The tiles start at the panel's corner, not the window's: window x 40 must show entry 0
          // of the pattern, while tiles laid from the window's edge would show entry 1 there, as
          // 40 % 3 = 1.
          if (y < 30 && x < 80) return BrushColor(x - 40, y);
          return test::PixelAt(frame.Get(), x, y);
        },
        "panel_fills", test::TPictureCompare{1, 0, true}));
    // A caption lies on what is under it: the panel's colour, or without one the window's.
    EXPECT_EQ(test::PixelAt(frame.Get(), blue->TextX + 2, 30 + blue->TextY), Rgb(30, 60, 200))
        << "the top row of the text's line";
    // Both points lie in the panel that has a caption but neither colour nor brush, so the
    // window's magenta must show through, whichever palette is in use.
    EXPECT_EQ(test::PixelAt(frame.Get(), 120, 8), Rgb(255, 0, 255)) << "inside the text's line";
    EXPECT_EQ(test::PixelAt(frame.Get(), 120, 1), Rgb(255, 0, 255)) << "above it";
    EXPECT_EQ(red->GetRequiredWidth(), 40) << "no caption: the width it has";
    // With a caption the text alone decides: the panel is 160 wide, yet the width it asks for is
    // that of its text.
    EXPECT_EQ(blue->GetRequiredWidth(), blue->Text->GetTextWidth());
    EXPECT_EQ(blue->GetRequiredHeight(0), blue->Text->GetFontSize().Height);
    // Lets go of this pass's window before the next pass opens one in the other palette.
    FWindow = nullptr;
  }
}

// Two rules of SetColor are checked: a colour given while a brush is set is dropped, not stored
// for later, and children hear of a font change only when the panel goes from no colour to some
// colour.
TEST_F(PanelTest, AColourSetWhileABrushIsSetIsNotKept) {
  Open(60, 40, false);
  TRef<TFramePanel> p = AllocFramePanel(Root()->AddFrame(), u"");
  p->SetBoundsRect(TRect{0, 0, 60, 40});
  p->SetColor(Rgb(10, 20, 30));
  TRef<TImage> brush = Picture(2, 2, [](int32_t, int32_t) { return Rgb(0, 255, 0); });
  p->SetBrush(brush.Get(), false);
  p->SetColor(Rgb(200, 0, 0));
  EXPECT_EQ(p->Color, Rgb(10, 20, 30));
  p->SetBrush(nullptr, false);
  EXPECT_EQ(p->Color, Rgb(10, 20, 30)) << "also after the brush went";
  TRef<TSysBitmap> frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 30, 20), Rgb(10, 20, 30));
  // A panel becoming coloured tells its children the font changed: the background of a text that
  // has one follows.
  TRef<TFramePanel> outer = AllocFramePanel(Root()->AddFrame(), u"");
  // The default font draws ink only. This copy asks for a background behind its text, and the
  // panels inside outer inherit it, so the colour of q has somewhere to appear.
  TFontParams boxed = Styles()->DefFont;
  boxed.Colors.Transparent = false;
  outer->SetFont(boxed);
  TRef<TFramePanel> q = AllocFramePanel(outer->AddFrame(), u"");
  int32_t fontChanges = 0;
  struct TFontProbe : TFramePanel {
    using TFramePanel::TFramePanel;
    // Counts the notice and then passes it on, so the probe still behaves as an ordinary panel.
    void DoParentFontChange(bool& goOn) override {
      ++*Count;
      TFramePanel::DoParentFontChange(goOn);
    }
    // Must be set before a font change reaches the probe, because the override writes through it
    // without a check.
    int32_t* Count = nullptr;
  };
  TRef<TFontProbe> probe = New<TFontProbe>(q->AddFrame());
  probe->Count = &fontChanges;
  q->SetColor(Rgb(1, 2, 3));
  EXPECT_EQ(fontChanges, 1);
  q->SetColor(Rgb(4, 5, 6));
  EXPECT_EQ(fontChanges, 1) << "visible to visible: the background was already a colour";
  // No notice was sent for the second colour, yet the child's font already has it as its
  // background. The parts are stored blue first, so Rgb(4, 5, 6) reads {6, 5, 4}.
  EXPECT_EQ(probe->GetControlFont().Colors.Back, (TFColor{6, 5, 4}));
  EXPECT_FALSE(probe->GetControlFont().Colors.Transparent);
  // A text of the ink alone is given no background.
  TRef<TFramePanel> plain = AllocFramePanel(Root()->AddFrame(), u"");
  // Here the inherited font is the default one, so the parent's colour must not turn into a text
  // background.
  plain->SetColor(Rgb(4, 5, 6));
  TRef<TFramePanel> inPlain = AllocFramePanel(plain->AddFrame(), u"");
  EXPECT_TRUE(inPlain->GetControlFont().Colors.Transparent);
}

// The smaller panel lies on top of one that fills the window, so a press at (20, 20) is inside
// both and the logs show which of them got it. In the logs 13 is a click and 11 a mouse event.
TEST_F(PanelTest, MouseModesClickOnThePressOrLetItThrough) {
  Open(100, 60, true);
  TRef<TFramePanel> under = AllocFramePanel(Root()->AddFrame(), u"under");
  under->SetBoundsRect(TRect{0, 0, 100, 60});
  TRef<TFramePanel> over = AllocFramePanel(Root()->AddFrame(), u"over");
  over->SetBoundsRect(TRect{10, 10, 60, 40});
  over->SetColor(Rgb(0, 200, 0));
  TRef<test::TEventLog> overLogRef = New<test::TEventLog>(), underLogRef = New<test::TEventLog>();
  test::TEventLog& overLog = *overLogRef;
  test::TEventLog& underLog = *underLogRef;
  overLog.Watch(over.Get(), {11, 13});
  underLog.Watch(under.Get(), {11, 13});

  over->SetMouseMode(cmm_Click);
  Press(20, 20);
  EXPECT_EQ(overLog.Ids, (std::vector<int32_t>{13, 11})) << "the click comes before the mouse event";
  Release(20, 20);
  EXPECT_EQ(overLog.Ids, (std::vector<int32_t>{13, 11, 11})) << "no click at the release";
  overLog.Clear();
  // The right button is sent straight to the form. The state names the button held during the
  // press and is empty at the release.
  Form()->Mouse(TShiftState{ssRight}, 20, 20, 4, mDown);
  Form()->Mouse(TShiftState{}, 20, 20, 4, mUp);
  EXPECT_EQ(overLog.Count(13), 0) << "only the left button clicks";

  over->SetMouseMode(cmm_Custom);
  overLog.Clear();
  Click(20, 20);
  EXPECT_EQ(overLog.Count(13), 0);
  // One mouse event for the press and one for the release: this mode still receives the mouse but
  // makes no click of its own.
  EXPECT_EQ(overLog.Count(11), 2);

  over->SetMouseMode(cmm_Transparent);
  EXPECT_TRUE(over->GetTransClick());
  overLog.Clear();
  underLog.Clear();
  Click(20, 20);
  EXPECT_TRUE(overLog.Ids.empty());
  EXPECT_EQ(underLog.Count(11), 2) << "the press fell to the panel below";
  TRef<TSysBitmap> frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 20, 20), Rgb(0, 200, 0)) << "a transparent panel still paints";
}

// Checks where a caption is put for each alignment, in a panel wider than the text and in one half
// as wide, then which font and colour the text takes.
TEST_F(PanelTest, CaptionsAlignAndNeverStartLeftOfThePanel) {
  test::UseTestFonts();
  Open(200, 40, false);
  TRef<TFramePanel> p = AllocFramePanel(Root()->AddFrame(), u"");
  p->SetBoundsRect(TRect{0, 0, 120, 30});
  p->SetCaption(u"Caption");
  ASSERT_NE(p->Text, nullptr);
  const int32_t w = p->Text->GetTextSize().Advance;
  const TFontSize f = p->Text->GetFontSize();
  struct TCase {
    THAlign Align;
    int32_t Width;
    int32_t X;
  };
  // The last three rows make the panel half as wide as the text. With w = 60 and a width of 30,
  // centring would give (30 - 60) / 2 = -15 and right alignment -30; both are held at 0, so the
  // start of the text stays visible.
  const TCase cases[] = {
      {ha_Left, 120, 0},   {ha_Center, 120, (120 - w) / 2}, {ha_Right, 120, 120 - w},
      {ha_Left, w / 2, 0}, {ha_Center, w / 2, 0},           {ha_Right, w / 2, 0},
  };
  for (const TCase& c : cases) {
    p->SetCaptionHAlign(c.Align);
    // The size changes after the alignment, so the position must be worked out again on a resize
    // too.
    p->SetSize(c.Width, 30);
    EXPECT_EQ(p->TextX, c.X) << int(c.Align) << " in " << c.Width;
    EXPECT_EQ(p->TextY, (30 - f.Height) / 2);
    EXPECT_EQ(p->fBaseline, p->TextY + f.Ascent);
  }
  // A disabled panel's caption takes the palette's shadow colour.
  p->SetEnabled(false);
  // The colour is read from the caption's own font: disabling and enabling must both reach a text
  // that already exists.
  EXPECT_EQ(p->Text->Font.Colors.Text, Styles()->Shadow3D.Color());
  p->SetEnabled(true);
  EXPECT_EQ(p->Text->Font.Colors.Text, Styles()->DefFont.Colors.Text);
  // Its own font replaces the parent's.
  TFontParams own = Styles()->DefFont;
  // A copy of the default font with another size, so the size alone shows which font the caption
  // uses.
  own.Size = 20;
  p->SetFont(own);
  EXPECT_TRUE(p->HasOwnFont);
  EXPECT_EQ(p->Text->Font.Size, 20);
}

class ImageControlTest : public test::TControlWindowTest {};

// The two pictures differ in width, 12 and 5, so the control's width tells whether it took the new
// picture's size or kept its own. The reference counts show who holds each picture.
TEST_F(ImageControlTest, SetImageSizesOrKeepsThePlacement) {
  Open(80, 60, true);
  TRef<TImage> a = Picture(12, 8, [](int32_t, int32_t) { return Rgb(255, 0, 0); });
  TRef<TImage> b = Picture(5, 6, [](int32_t, int32_t) { return Rgb(0, 0, 255); });
  TRef<TFrameImage> c = AllocFrameImage(Root()->AddFrame(), u"pic");
  EXPECT_EQ(c->GetName(), u"pic");
  c->SetImage(a.Get(), false, ism_ResetTransformAndAutoSize);
  EXPECT_EQ(c->GetWidth(), 12);
  EXPECT_EQ(c->GetHeight(), 8);
  EXPECT_EQ(a->RefCount(), 2) << "a lent picture: the control holds a reference of its own";
  c->SetSize(24, 16);
  // Doubled, the 12 x 8 picture fills the 24 x 16 control exactly, so its left edge is at 0.
  c->ScaleImage(2, 0.5f, 0.5f);
  EXPECT_EQ(c->Transform.Mode, tm_Scale);
  // The narrower picture is not centred again: that would put its edge at (24 - 2 x 5) / 2 = 7,
  // while the check below expects 0.
  c->SetImage(b.Get(), false, ism_NoReset);
  EXPECT_EQ(c->GetWidth(), 24) << "the size stays";
  EXPECT_FLOAT_EQ(c->Transform.VX.X, 2);
  EXPECT_FLOAT_EQ(c->Transform.Offset.X, 0) << "the placement stays: the old centre at the old point";
  c->SetImage(b.Get(), false, ism_ResetTransformOnly);
  EXPECT_EQ(c->GetWidth(), 24);
  EXPECT_EQ(c->Transform.Mode, tm_Shift);
  EXPECT_FALSE(c->Transformed);
  c->SetImage(nullptr, false, ism_ResetTransformAndAutoSize);
  EXPECT_EQ(c->GetWidth(), 0);
  EXPECT_EQ(c->GetAroundBox(), (TRect{0, 0, 0, 0}));
  // An owned picture goes with the control; a lent one is kept alive while shown.
  TImage* given = a.Get();
  // Clearing the picture above left a as the last holder. Detach gives that reference up without
  // releasing it, so the count stays 1 and a is empty; this is why the plain pointer is taken
  // first.
  c->SetImage(a.Detach(), true, ism_ResetTransformAndAutoSize);
  EXPECT_EQ(given->RefCount(), 1) << "an owned picture: the caller's reference went to the control";
  TImage* lent = b.Get();
  c->SetImage(lent, false, ism_NoReset);
  // Drops the test's own reference, leaving the control's to keep the picture alive for the read
  // below.
  b = nullptr;
  EXPECT_EQ(c->Image->Params.Size.cx, 5) << "still valid";
}

TEST_F(ImageControlTest, PlacedByItsCentreAndOffsetAndTurnedAboutThem) {
  // Left half red, right half blue: 8 x 4.
  TRef<TImage> pic =
      Picture(8, 4, [](int32_t x, int32_t) { return x < 4 ? Rgb(255, 0, 0) : Rgb(0, 0, 255); });
  // The last two arguments are the display's scale and the window's background, black here, so
  // everything outside the picture must read as black.
  Open(40, 40, true, 1.0, Rgb(0, 0, 0));
  TRef<TFrameImage> c = AllocFrameImage(Root()->AddFrame(), u"");
  c->SetImage(pic.Get(), false, ism_ResetTransformAndAutoSize);
  c->SetSize(40, 40);
  // Colours of neighbouring pixels are not mixed, so the border between red and blue stays sharp
  // as the formulas expect.
  c->SetNearest(true);
  // Shifted: the picture's centre lands on the offset.
  c->SetCenter(TFloatPoint{4, 2});
  // Picture point (4, 2) lands on control point (20, 10), so the 8 x 4 picture starts at (20 - 4,
  // 10 - 2) = (16, 8). Control point (17, 9) is then picture point (1, 1).
  c->SetOffset(TFloatPoint{20, 10});
  EXPECT_TRUE(c->Transformed);
  EXPECT_EQ(c->GetAroundBox(), (TRect{16, 8, 24, 12}));
  EXPECT_FLOAT_EQ(c->ClientToImagePos(17, 9).X, 1);
  EXPECT_FLOAT_EQ(c->ClientToImagePos(17, 9).Y, 1);
  const auto shifted = [](int32_t x, int32_t y) -> TFColorA {
    if (x < 16 || x >= 24 || y < 8 || y >= 12) return Rgb(0, 0, 0);
    return x < 20 ? Rgb(255, 0, 0) : Rgb(0, 0, 255);
  };
  TRef<TSysBitmap> frame = PaintAndKeep("image_shifted.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(frame.Get(), shifted, "image_shifted", test::TPictureCompare{2, 0, true}));

  // A quarter turn about the centre: the picture's x axis points down, its y axis to the left.
  c->SetTransformation(TFloatPoint{20, 20}, TFloatPoint{4, 2}, TFlatVector{0, 1}, TFlatVector{-1, 0});
  EXPECT_TRUE(c->BasisValid);
  EXPECT_EQ(c->Transform.Mode, tm_Affine);
  // Measured from the offset, (19, 17) is (-1, -3). Along the x axis (0, 1) that is -3 and along
  // the y axis (-1, 0) it is 1, so the picture point is (4 - 3, 2 + 1) = (1, 3).
  const TFloatPoint p = c->ClientToImagePos(19, 17);
  EXPECT_NEAR(p.X, 1, 0.01);
  EXPECT_NEAR(p.Y, 3, 0.01);
  // Turned, the 8 x 4 picture is 4 wide and 8 high about (20, 20): x from 18 to 22, y from 16 to
  // 24, with the red half on top. Only the left edge varies, because the later move is sideways.
  const auto turned = [](int32_t left) {
    return [left](int32_t x, int32_t y) -> TFColorA {
      if (x < left || x >= left + 4 || y < 16 || y >= 24) return Rgb(0, 0, 0);
      return y < 20 ? Rgb(255, 0, 0) : Rgb(0, 0, 255);
    };
  };
  frame = PaintAndKeep("image_turned.png");
  ASSERT_NE(frame, nullptr);
  // The rasterised edges of the turned picture may fall a pixel either way.
  EXPECT_TRUE(
      test::MatchesFormula(frame.Get(), turned(18), "image_turned", test::TPictureCompare{2, 16, true}));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20, 17), Rgb(255, 0, 0));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20, 22), Rgb(0, 0, 255));
  // A new offset moves the turned picture and keeps its axes.
  c->SetOffset(TFloatPoint{10, 20});
  EXPECT_FLOAT_EQ(c->Transform.VX.Y, 1);
  frame = Paint();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(
      test::MatchesFormula(frame.Get(), turned(8), "image_turned_moved", test::TPictureCompare{2, 16, true}));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20, 17), Rgb(0, 0, 0)) << "gone from the old place";
}

TEST_F(ImageControlTest, OnlyPixelsOpaqueEnoughAreHit) {
  Open(80, 60, true);
  // Alpha 200 on the left half, 0 on the right.
  TRef<TImage> pic = Picture(8, 8, [](int32_t x, int32_t) {
    return TFColorA{0, 0, 255, uint8_t(x < 4 ? 200 : 0)};
  });
  TRef<TFramePanel> under = AllocFramePanel(Root()->AddFrame(), u"");
  under->SetBoundsRect(TRect{0, 0, 80, 60});
  TRef<TFrameImage> c = AllocFrameImage(Root()->AddFrame(), u"");
  c->SetImage(pic.Get(), false, ism_ResetTransformAndAutoSize);
  c->SetOrigin(10, 10);
  struct TCase {
    int32_t HitAlpha;
    float Opacity;
    TFColorA Back;
    int32_t X;
    int32_t Hit;
  };
  // Each row gives the threshold, the opacity, the background, the x tested and the expected hit.
  // A pixel's alpha ends at 255, so no pixel can reach the default of 256.
  const TCase cases[] = {
      {256, 1, {}, 1, 0},              // the default: never hit
      {128, 0.5f, {}, 1, 0},           // 200 x 0.5 = 100 < 128
      {100, 0.5f, {}, 1, 1},           // 100 reaches 100
      {128, 1, {}, 1, 1},              //
      {128, 1, {}, 6, 0},              // a transparent pixel
      {128, 1, {0, 0, 0, 200}, 6, 1},  // a background opaque enough
      {128, 1, {0, 0, 0, 100}, 6, 0},  // one too faint
      {0, 1, {}, 6, 1},                // below 1: the rectangle
      {0, 1, {}, 9, 0},                //
      {128, 1, {}, 20, 0},             // outside the picture
  };
  for (const TCase& k : cases) {
    c->SetHitAlpha(k.HitAlpha);
    c->SetOpacity(k.Opacity);
    c->SetBkColor(k.Back);
    EXPECT_EQ(c->HitTest(k.X, 2), k.Hit) << k.HitAlpha << " " << k.Opacity << " x " << k.X;
  }
  // Through the window: a press on the faint part reaches the panel below.
  TRef<test::TEventLog> imageLogRef = New<test::TEventLog>(), underLogRef = New<test::TEventLog>();
  test::TEventLog& imageLog = *imageLogRef;
  test::TEventLog& underLog = *underLogRef;
  imageLog.Watch(c.Get(), {11});
  underLog.Watch(under.Get(), {11});
  // The table leaves its last settings behind, so background, opacity and threshold are set
  // afresh.
  c->SetBkColor(CLA_TRANSPARENT);
  c->SetOpacity(0.5f);
  c->SetHitAlpha(128);
  // Window point (11, 12) is (1, 2) in the control, in the half with alpha 200. At half opacity
  // that counts as 100 and misses 128; at full opacity, below, it hits.
  Click(11, 12);
  EXPECT_EQ(imageLog.Count(11), 0);
  EXPECT_EQ(underLog.Count(11), 2);
  c->SetOpacity(1);
  Click(11, 12);
  EXPECT_EQ(imageLog.Count(11), 2);
  // A scaled picture is tested in its own pixels.
  c->SetSize(16, 16);
  c->ScaleImage(2, 0, 0);
  EXPECT_EQ(c->HitTest(6, 3), 1) << "picture pixel (3, 1.5)";
  EXPECT_EQ(c->HitTest(10, 3), 0) << "picture pixel (5, 1.5)";
}

TEST_F(ImageControlTest, ScaledForTheDisplayDensityAboutItsCentre) {
  // Left half red, right half blue.
  TRef<TImage> pic =
      Picture(10, 10, [](int32_t x, int32_t) { return x < 5 ? Rgb(255, 0, 0) : Rgb(0, 0, 255); });
  Open(60, 40, true);
  TRef<TFrameImage> c = AllocFrameImage(Root()->AddFrame(), u"");
  c->SetImage(pic.Get(), false, ism_ResetTransformAndAutoSize);
  // A density a hair away from 96 changes nothing unless forced.
  const double saved = Styles()->ScaleX;
  // Puts the changed scale back should the test leave this part early.
  auto restore = MakeScopeGuard([&] { Styles()->ScaleX = saved; });
  Styles()->ScaleX = 1.00005;
  c->ScaleByDPI(false);
  EXPECT_EQ(c->GetWidth(), 10);
  EXPECT_FALSE(c->Transformed);
  c->ScaleByDPI(true);
  // 10 x 1.00005 is a little over 10 and is rounded up to a whole pixel.
  EXPECT_EQ(c->GetWidth(), 11);
  // The guard would otherwise run at the end of the test and overwrite the scale of the second
  // window, so the value is put back by hand before that window opens.
  restore.Dismiss();
  Styles()->ScaleX = saved;
  FWindow = nullptr;

  Open(60, 40, true, 1.5);
  ASSERT_DOUBLE_EQ(Styles()->ScaleX, 1.5);
  c = AllocFrameImage(Root()->AddFrame(), u"");
  c->SetImage(pic.Get(), false, ism_ResetTransformAndAutoSize);
  c->SetOrigin(5, 5);
  c->SetNearest(true);
  c->ScaleByDPI(false);
  EXPECT_EQ(c->GetWidth(), 15);
  EXPECT_EQ(c->GetHeight(), 15);
  EXPECT_TRUE(c->Transformed);
  EXPECT_FLOAT_EQ(c->Transform.VX.X, 1.5f);
  EXPECT_EQ(c->GetAroundBox(), (TRect{0, 0, 15, 15}));
  // The control's middle is 7.5 and the picture's is 5, so (7 - 7.5) / 1.5 + 5 = 4.667.
  const TFloatPoint mid = c->ClientToImagePos(7, 7);
  EXPECT_NEAR(mid.X, 4.667, 0.01) << "the control's centre shows the picture's centre";
  TRef<TSysBitmap> frame = PaintAndKeep("image_dpi_150.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) -> TFColorA {
        if (x < 5 || y < 5 || x >= 20 || y >= 20) return Rgb(255, 0, 255);
        // Half of 15 is 7.5, so one colour gets the odd column. The middle of column 7 is 7.5,
        // which maps to 7.5 / 1.5 = 5, the first blue pixel; red therefore has 7 columns and blue
        // 8.
        return x - 5 < 7 ? Rgb(255, 0, 0) : Rgb(0, 0, 255);
      },
      "image_dpi_150", test::TPictureCompare{2, 15, true}));
  // Without a picture the control shrinks to nothing.
  c->SetImage(nullptr, false, ism_NoReset);
  c->ScaleByDPI(true);
  EXPECT_EQ(c->GetWidth(), 0);
}

TEST_F(ImageControlTest, ADisabledPictureShowsEveryAlphaHalved) {
  TRef<TImage> pic = Picture(8, 4, [](int32_t x, int32_t) {
    return TFColorA{0, 255, 0, uint8_t(x < 4 ? 255 : 128)};
  });
  // Over black, a painted pixel is simply its colour times its alpha, so the halving can be read
  // from the green value.
  Open(40, 20, true, 1.0, Rgb(0, 0, 0));
  TRef<TFrameImage> c = AllocFrameImage(Root()->AddFrame(), u"");
  c->SetImage(pic.Get(), false, ism_ResetTransformAndAutoSize);
  c->SetOrigin(2, 2);
  c->SetEnabled(false);
  TRef<TSysBitmap> frame = PaintAndKeep("image_disabled.png");
  ASSERT_NE(frame, nullptr);
  // Green over black at half the alpha: 127 and 64.
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [](int32_t x, int32_t y) -> TFColorA {
        if (x < 2 || y < 2 || x >= 10 || y >= 6) return Rgb(0, 0, 0);
        return Rgb(0, x - 2 < 4 ? 127 : 64, 0);
      },
      "image_disabled", test::TPictureCompare{2, 0, true}));
  // The dimmed picture is kept apart from the one that was set, which can therefore still be shown
  // at full strength.
  ASSERT_NE(c->DisabledImage, nullptr);
  // With dim_None the picture stays as it is.
  c->SetDisableMode(dim_None);
  // The control is still disabled here; only the mode has changed.
  frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 3, 3), Rgb(0, 255, 0));
  // Axes that form no basis hide the picture until the transformation is reset.
  c->SetDisableMode(dim_Semitransparent);
  c->SetEnabled(true);
  // The axes (1, 1) and (2, 2) are parallel: 1 x 2 - 1 x 2 = 0, so there is no way back from a
  // control point to a picture point.
  c->SetTransformation(TFloatPoint{4, 2}, TFloatPoint{4, 2}, TFlatVector{1, 1}, TFlatVector{2, 2});
  EXPECT_FALSE(c->BasisValid);
  EXPECT_FALSE(c->CanImageDraw());
  EXPECT_EQ(c->GetAroundBox(), (TRect{0, 0, 0, 0}));
  frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 3, 3), Rgb(0, 0, 0));
  // The picture returns to the control's corner at (2, 2), so window point (3, 3) shows its opaque
  // pixel (1, 1) again.
  c->ResetTransformation();
  frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 3, 3), Rgb(0, 255, 0));
}

}  // namespace
}  // namespace orv
