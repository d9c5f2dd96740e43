// Typing and picking colours in a real window: the hexadecimal edit and what the other editors show,
// a text that is no colour put back on leaving, greys without a hue, sliders and edits of one
// component, hue, saturation and brightness given at once, the alpha edit, the column's layout, and
// the pipette picking under the press point (through the window layer's screen sample) with the
// rings and arrows hidden until the release.

#include "colours/qxFrameColorEditors.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "colours/qxColorUtils.h"
#include "colours/qxFrameColorPage.h"
#include "editorkit/qxFrameSpinEditHelper.h"
#include "testsupport/VirtualX.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class ColourEditorsTest : public test::TControlWindowTest {
 protected:
  TFrameColorPanel_Edits* Make(double scale = 1.0) {
    test::UseTestFonts();
    Open(420, 420, false, scale);
    TRef<TFrameColorPanel_Edits> panel = New<TFrameColorPanel_Edits>(Root()->AddFrame());
    panel->SetBoundsRect(TRect{10, 10, 218, 340});
    Log = New<test::TEventLog>();
    Log->Watch(panel.Get(), {1});
    return panel.Get();
  }
  void TearDown() override {
    Log = nullptr;
    SetDefColorProfile(nullptr);
    TControlWindowTest::TearDown();
  }
  static std::u16string Text(TColorComponentEdit* e) { return e->GetEdit()->GetText(); }
  TRef<test::TEventLog> Log;
};

TEST_F(ColourEditorsTest, HexadecimalTextSetsEveryEditor) {
  TFrameColorPanel_Edits* panel = Make();
  EXPECT_EQ(panel->GetHexEdit()->GetText(), u"000000");
  panel->GetHexEdit()->SetText(u"80FF00");
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{0, 255, 128}));
  EXPECT_EQ(Text(panel->GetEditor(0)), u"128");
  EXPECT_EQ(Text(panel->GetEditor(1)), u"255");
  EXPECT_EQ(Text(panel->GetEditor(2)), u"0");
  // The hue is 89.88: shown rounded, kept exact.
  EXPECT_EQ(Text(panel->GetEditor(3)), u"90");
  EXPECT_NEAR(panel->GetEditor(3)->GetValue(), 89.88, 0.01);
  EXPECT_EQ(Text(panel->GetEditor(4)), u"100");
  EXPECT_EQ(Text(panel->GetEditor(5)), u"100");
  EXPECT_EQ(Log->Count(1), 1);
  // Lower case is read as well.
  panel->GetHexEdit()->SetText(u"0000ff");
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{255, 0, 0}));
  EXPECT_EQ(Text(panel->GetEditor(3)), u"240");
}

TEST_F(ColourEditorsTest, TextThatIsNoColourIsPutBackOnLeaving) {
  TFrameColorPanel_Edits* panel = Make();
  panel->SetRGBColor(TFColor{0x33, 0x22, 0x11});
  TFrameEdit* hex = panel->GetHexEdit();
  hex->fEdit->SetFocus();
  ASSERT_TRUE(hex->fFocused);
  hex->SetText(u"12G");
  const TFColor current = panel->GetRGBColor();
  panel->GetEditor(0)->GetEdit()->fEdit->SetFocus();
  EXPECT_FALSE(hex->fFocused);
  EXPECT_EQ(hex->GetText(), current.ToHex());
  EXPECT_EQ(hex->GetText().size(), 6u);
  // A proper colour in lower case stays as typed.
  panel->SetShowAlpha(true);
  hex->fEdit->SetFocus();
  hex->SetText(u"a0b0c0");
  panel->GetAlphaEdit()->fEdit->SetFocus();
  EXPECT_EQ(hex->GetText(), u"a0b0c0");
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{0xC0, 0xB0, 0xA0}));
}

TEST_F(ColourEditorsTest, GreyShowsNoHueAndLeavesItsSlider) {
  TFrameColorPanel_Edits* panel = Make();
  panel->GetHexEdit()->SetText(u"00FFFF");  // hue 180
  TColorComponentEdit* hue = panel->GetEditor(3);
  const float pos = hue->GetTrack()->Pos;
  EXPECT_FLOAT_EQ(pos, 0.5f);
  panel->SetRGBColor(TFColor{128, 128, 128});
  EXPECT_EQ(Text(hue), u"-1");
  EXPECT_FLOAT_EQ(hue->GetTrack()->Pos, pos);
  EXPECT_EQ(Text(panel->GetEditor(4)), u"0");
  EXPECT_EQ(Text(panel->GetEditor(5)), u"50");
}

TEST_F(ColourEditorsTest, ComponentSliderAndEditGiveTheValue) {
  TFrameColorPanel_Edits* panel = Make();
  TColorComponentEdit* hue = panel->GetEditor(3);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(hue, {1});
  hue->GetTrack()->SetPos(0.5f, true);
  EXPECT_DOUBLE_EQ(hue->GetTrackValue(), 180);
  EXPECT_DOUBLE_EQ(hue->GetValue(), 180);
  EXPECT_EQ(Text(hue), u"180");
  // The slider reports its move and the notification alike.
  EXPECT_GE(log->Count(1), 1);
  // The colour followed: hue 180 at the saturation and brightness shown (black: 0 and 0).
  panel->GetEditor(4)->GetEdit()->SetText(u"100");
  panel->GetEditor(5)->GetEdit()->SetText(u"100");
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{255, 255, 0}));
  EXPECT_EQ(panel->GetHexEdit()->GetText(), u"00FFFF");
  // A red typed in: the others follow.
  panel->GetEditor(0)->GetEdit()->SetText(u"255");
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{255, 255, 255}));
  EXPECT_EQ(Text(hue), u"-1");
  // Ranges in either order; a one-value range puts the slider at the end.
  TColorComponentEdit* e = panel->GetEditor(4);
  e->SetRange(50, 10);
  EXPECT_DOUBLE_EQ(e->GetSpinHelper()->Min, 10);
  EXPECT_DOUBLE_EQ(e->GetSpinHelper()->Max, 50);
  e->SetValue(30);
  EXPECT_FLOAT_EQ(e->GetTrack()->Pos, 0.5f);
  e->SetRange(7, 7);
  e->SetValue(7);
  EXPECT_FLOAT_EQ(e->GetTrack()->Pos, 1.0f);
}

TEST_F(ColourEditorsTest, HsbGivenAtOnceAndAlpha) {
  TFrameColorPanel_Edits* panel = Make();
  Log->Clear();
  panel->SetHSBColor(120, 1, 0.5);
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{0, 128, 0}));
  EXPECT_EQ(panel->GetHexEdit()->GetText(), u"008000");
  double h, s, b;
  panel->GetHSBColor(h, s, b);
  EXPECT_DOUBLE_EQ(h, 120);
  EXPECT_DOUBLE_EQ(s, 1);
  EXPECT_DOUBLE_EQ(b, 0.5);
  EXPECT_EQ(Log->Count(1), 1);

  EXPECT_FALSE(panel->GetShowAlpha());
  EXPECT_EQ(panel->GetAlpha(), 255);
  panel->SetAlpha(128);
  EXPECT_EQ(panel->GetAlpha(), 128);
  panel->SetShowAlpha(true);
  EXPECT_TRUE(panel->GetShowAlpha());
  Log->Clear();
  panel->GetAlphaEdit()->SetText(u"64");
  EXPECT_EQ(panel->GetAlpha(), 64);
  EXPECT_EQ(Log->Count(1), 1);
  // The colour keeps its components.
  EXPECT_EQ(panel->GetRGBColor(), (TFColor{0, 128, 0}));
}

TEST_F(ColourEditorsTest, ColumnLayout) {
  TFrameColorPanel_Edits* panel = Make();
  panel->SetShowAlpha(true);
  panel->SetCtrlSpace(7);
  const TSize req = panel->DoRealign();
  EXPECT_EQ(req.cx, panel->GetRequiredWidth());
  EXPECT_EQ(req.cy, panel->GetRequiredHeight(0));
  panel->SetOrigin(0, 0);
  // Six editors down the left at the spacing, a wider gap after blue, the edits in one column.
  int32_t y = 7 / 2;
  int32_t a = 0;
  for (int32_t i = 0; i < 6; ++i) a = std::max(a, panel->GetEditor(i)->GetCaption()->GetWidth());
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    TColorComponentEdit* e = panel->GetEditor(i);
    EXPECT_EQ(e->GetOrigin().X, 7);
    EXPECT_EQ(e->GetOrigin().Y, y);
    EXPECT_EQ(e->GetWidth(), 198);
    EXPECT_EQ(e->GetEdit()->GetOrigin().X, a);
    EXPECT_GT(e->GetTrack()->GetOrigin().X, e->GetEdit()->GetBounds().Right);
    y = e->GetBounds().Bottom + 7 + (i == 2 || i == 5 ? 7 : 0);
  }
  EXPECT_EQ(panel->GetHexEdit()->GetOrigin().X, a + 7);
  EXPECT_EQ(panel->GetHexEdit()->GetOrigin().Y, y);
  EXPECT_GE(panel->GetHexEdit()->GetWidth(), 75);
  EXPECT_GT(panel->GetAlphaEdit()->GetOrigin().X, panel->GetHexEdit()->GetBounds().Right + 20);
  EXPECT_EQ(req.cx, panel->GetAlphaEdit()->GetBounds().Right);
  EXPECT_EQ(req.cy, panel->GetAlphaEdit()->GetBounds().Bottom);
  panel->SetRGBColor(TFColor{40, 160, 220});
  panel->SetOrigin(10, 10);
  PaintAndKeep("colour_editors.png");
  // Dragging over the alpha caption changes the alpha.
  const TPoint cap = panel->GetAlphaEdit()->GetOrigin();
  Press(10 + cap.X - 10, 10 + cap.Y + 8);
  Drag(10 + cap.X - 10 - 40, 10 + cap.Y + 8);
  Release(10 + cap.X - 10 - 40, 10 + cap.Y + 8);
  EXPECT_LT(panel->GetAlpha(), 255);
}

class PipetteTest : public test::TControlWindowTest {
 protected:
  void TearDown() override {
    SetDefColorProfile(nullptr);
    TControlWindowTest::TearDown();
  }
};

TEST_F(PipetteTest, PicksUnderThePressAndHidesCaretsMeanwhile) {
  Open(200, 120, false);
  TRef<TFramePipette> pipette = New<TFramePipette>(Root()->AddFrame());
  pipette->SetBoundsRect(TRect{10, 10, 38, 38});
  ASSERT_NE(pipette->GetImage(), nullptr);
  ASSERT_NE(pipette->GetBevel(), nullptr);
  EXPECT_EQ(pipette->GetBevel()->GetWidth(), 28);
  TRef<TFramePanel> ring = AllocFramePanel(Root()->AddFrame(), u"ring");
  TRef<TFramePanel> arrows = AllocFramePanel(Root()->AddFrame(), u"arrows");
  pipette->AddCaret(ring.Get());
  pipette->AddCaret(arrows.Get());
  pipette->AddCaret(ring.Get());
  EXPECT_EQ(pipette->GetCarets().size(), 2u);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(pipette.Get(), {1});

  // The window layer's screen sample answers one colour wherever it is asked.
  FDisplay.Fake->HasWindow = true;
  FDisplay.Fake->SampleResult = TFColor{30, 140, 250};
  FDisplay.Fake->Samples.clear();
  Press(20, 25);
  EXPECT_FALSE(ring->GetVisible());
  EXPECT_FALSE(arrows->GetVisible());
  EXPECT_EQ(pipette->GetColor(), (TFColor{30, 140, 250}));
  EXPECT_EQ(log->Count(1), 1);
  ASSERT_EQ(FDisplay.Fake->Samples.size(), 1u);
  const TPoint screen = pipette->ClientToAbsolute(10, 15);
  EXPECT_DOUBLE_EQ(FDisplay.Fake->Samples[0].X, screen.X);
  EXPECT_DOUBLE_EQ(FDisplay.Fake->Samples[0].Y, screen.Y);
  // Dragging picks again wherever the mouse goes; releasing picks nothing and shows the carets.
  FDisplay.Fake->SampleResult = TFColor{1, 2, 3};
  Drag(150, 100);
  EXPECT_EQ(pipette->GetColor(), (TFColor{1, 2, 3}));
  EXPECT_EQ(log->Count(1), 2);
  Release(150, 100);
  EXPECT_EQ(log->Count(1), 2);
  EXPECT_TRUE(ring->GetVisible());
  EXPECT_TRUE(arrows->GetVisible());

  // No screen to read: black.
  FDisplay.Fake->HasWindow = false;
  Click(20, 25);
  EXPECT_EQ(pipette->GetColor(), (TFColor{0, 0, 0}));
  EXPECT_EQ(log->Count(1), 3);

  // A caret that goes leaves the list.
  TFramePanel* gone = ring.Get();
  ring = nullptr;
  Free(Root()->Delete(Root()->fItems.IndexOf(gone)));
  EXPECT_EQ(pipette->GetCarets().size(), 1u);
  pipette->RemoveCaret(arrows.Get());
  EXPECT_TRUE(pipette->GetCarets().empty());
}

TEST_F(PipetteTest, DisplayProfileColoursComeBackInSrgb) {
  Open(200, 120, false);
  TRef<TFramePipette> pipette = New<TFramePipette>(Root()->AddFrame());
  pipette->SetBoundsRect(TRect{10, 10, 38, 38});
  FDisplay.Fake->HasWindow = true;
  FDisplay.Fake->SampleResult = TFColor{0, 160, 0};
  SetDefColorProfile(AdobeRGB.Get());
  Click(20, 20);
  EXPECT_EQ(pipette->GetColor(), (TFColor{0, 160, 0}));  // switch off: as sampled
  pipette->SetUseColorManagement(true);
  Click(20, 20);
  // An AdobeRGB green is more saturated than sRGB can show: the red and blue parts fall away
  // while the green is at least as strong.
  const TFColor c = pipette->GetColor();
  EXPECT_NE(c, (TFColor{0, 160, 0}));
  EXPECT_GE(c.G, 160);
  SetDefColorProfile(nullptr);
  Click(20, 20);
  EXPECT_EQ(pipette->GetColor(), (TFColor{0, 160, 0}));
}

TEST_F(PipetteTest, PaintsTheEyedropperCentred) {
  Open(100, 80, false);
  TRef<TFramePipette> pipette = New<TFramePipette>(Root()->AddFrame());
  pipette->SetBoundsRect(TRect{10, 10, 50, 40});
  TRef<TSysBitmap> frame = PaintAndKeep("colour_pipette.png");
  ASSERT_NE(frame, nullptr);
  // The 20 x 20 picture sits at (20, 15): the bulb is black at its top right, the tip at the bottom
  // left is blue, its corners are clear.
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 10 + 16, 10 + 5 + 4), CLA_BLACK);
  const TFColorA tube = test::PixelAt(frame.Get(), 10 + 10 + 6, 10 + 5 + 14);
  EXPECT_GT(tube.B, tube.R);
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 10 + 1, 10 + 5 + 1), (TFColorA{255, 0, 255, 255}));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A control filled with one colour.
class TFill : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override {
    surface->FillRect(TRect{0, 0, GetWidth(), GetHeight()}, Colour);
  }
  TFColorA Colour{0x40, 0xA0, 0x20, 255};  // red 32, green 160, blue 64
};

// The X11 half of the test below, run only in a process of its own that the test starts.
TEST(PipetteOnX11Child, PickFromAWindow) {
  if (!std::getenv("ORV_PIPETTE_X11_CHILD")) GTEST_SKIP() << "runs only as the child of the X11 pipette test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (!test::StartWindows()) {
    std::printf("no video\n");
    std::fflush(stdout);
    return;
  }
  TRef<TFormServices> made = AllocFrameForm(ffs_Popup, false);
  auto* s = static_cast<TDrawFormServices*>(made.Get());
  s->FreeOnClose = false;
  s->SetBoundsRect(TRect{0, 0, 120, 60});
  TRef<TFill> fill = New<TFill>(s->Root->AddFrame());
  fill->SetBoundsRect(TRect{40, 0, 120, 60});
  TRef<TFramePipette> pipette = New<TFramePipette>(s->Root->AddFrame());
  pipette->SetBoundsRect(TRect{5, 5, 35, 35});
  s->Show();
  TFColor picked{0, 0, 0};
  // Frames until the server shows the first one (bounded: a picture that never shows fails).
  for (int frame = 0; frame < 300; ++frame) {
    s->GetForm()->DoRefresh(TRect{0, 0, 120, 60});
    App->ProcessMessages();
    s->GetForm()->Mouse(TShiftState{ssLeft}, 20, 20, 1, mDown);
    s->GetForm()->Mouse(TShiftState{ssLeft}, 80, 30, 0, mMove);
    s->GetForm()->Mouse(TShiftState{}, 80, 30, 1, mUp);
    picked = pipette->GetColor();
    if (picked == fill->Colour.Color()) break;
  }
  std::printf("picked=%d,%d,%d\n", picked.R, picked.G, picked.B);
  std::fflush(stdout);
  pipette = nullptr;
  fill = nullptr;
  made = nullptr;
}

TEST(PipetteOnX11, PicksTheColourOfAWindow) {
  std::string output, skip;
  const bool ran = test::RunSelfOnTestDisplay("PipetteOnX11Child.PickFromAWindow",
                                              {"ORV_PIPETTE_X11_CHILD=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("picked=32,160,64\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
