// Styled controls in real windows: the look of every kind in both palettes, custom styles shared per
// item and scale, the styled thumb's drag and clicks, and the focus frame.

#include "toolkit/qxStyledControls.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// The painted text is compared with reference pictures, so the test fonts have to be in place
// before a window is painted.
class StyledLookTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
};

// One window of every kind of control in its usual states.
TEST_F(StyledLookTest, EveryKindOfControlInBothPalettes) {
  for (const bool dark : {false, true}) {
    Open(340, 150, dark, 1.0, dark ? Rgb(56, 56, 56) : Rgb(240, 240, 240));
    // Holds references to controls made in loops and in the lambda below. It is declared before
    // the window is dropped at the end of the pass, so these controls outlive the window.
    std::vector<TRef<TFrameControl>> keep;
    // Places a button and returns it so that the caller can change its state before painting.
    // Captures by reference, so it is usable only within this pass.
    auto button = [&](const std::u16string& text, int32_t x, int32_t y) {
      TRef<TFrameButton> b = ALLOCFRAMEBUTTON(Root()->AddFrame(), u"");
      b->GetCaption()->SetText(text);
      b->SetOrigin(x, y);
      keep.push_back(TRef<TFrameControl>(b.Get()));
      return b;
    };
    TRef<TFrameButton> plain = button(u"&Plain", 8, 8);
    TRef<TFrameButton> def = button(u"Default", 100, 8);
    def->SetDefaulted(true);
    TRef<TFrameButton> off = button(u"Off", 192, 8);
    off->SetEnabled(false);
    int32_t y = 44;
    // Rows 20 apart from 44: the three states stand at 44, 64 and 84, which leaves y at 104 for
    // the disabled box after the loop.
    for (TCheckBoxState s : {cbs_Unchecked, cbs_Checked, cbs_Neutral}) {
      TRef<TFrameCheckBox> c = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
      c->GetCaption()->SetText(u"Check");
      c->SetState(s);
      c->SetOrigin(8, y);
      keep.push_back(TRef<TFrameControl>(c.Get()));
      y += 20;
    }
    TRef<TFrameCheckBox> offBox = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
    offBox->GetCaption()->SetText(u"Off");
    offBox->SetChecked(true);
    offBox->SetEnabled(false);
    offBox->SetOrigin(8, y);
    TRef<TGroupControl> group = New<TGroupControl>(Root()->AddFrame());
    group->SetBoundsRect(TRect{100, 44, 200, 104});
    // The radio buttons sit in a group of their own, at 0 and 20 from its top. Only the first is
    // checked, so both looks are in the picture.
    for (int32_t i = 0; i < 2; ++i) {
      TRef<TFrameRadioButton> r = ALLOCFRAMERADIOBUTTON(group->AddFrame(), u"");
      r->GetCaption()->SetText(i == 0 ? u"One" : u"Two");
      r->SetOrigin(0, i * 20);
      if (i == 0) r->SetChecked(true);
    }
    TRef<TFrameScrollBar> h = AllocFrameHScrollBar(Root()->AddFrame(), u"");
    h->SetBoundsRect(TRect{8, 126, 208, 142});
    // The first number is the position and the second the page, both as fractions. The vertical
    // bar below stands at its very end with a page of one half.
    h->SetParams(0.3f, 0.25f, false);
    TRef<TFrameScrollBar> v = AllocFrameVScrollBar(Root()->AddFrame(), u"");
    v->SetBoundsRect(TRect{318, 8, 334, 142});
    v->SetParams(1, 0.5f, false);
    int32_t x = 200;
    // The three are a plain button, a flat checked one and a flat one with a drop-down.
    for (int32_t i = 0; i < 3; ++i) {
      TRef<TFrameSpeedButton> s = ALLOCFRAMESPEEDBUTTON(Root()->AddFrame(), u"");
      s->GetCaption()->SetText(u"S");
      s->SetChecked(i == 1);
      s->SetDropDown(i == 2);
      s->SetFlatMode(i != 0 ? true : false);
      s->SetOrigin(x, 50);
      // The width depends on the caption and on the drop-down part, so the next place is taken
      // from the finished button and not from a fixed step.
      x += s->GetWidth() + 4;
      keep.push_back(TRef<TFrameControl>(s.Get()));
    }
    const std::string name = dark ? "styled_controls_dark.png" : "styled_controls_light.png";
    TRef<TSysBitmap> frame = PaintAndKeep(name);
    ASSERT_NE(frame, nullptr);
    // The same name is used for the kept picture and for its reference, so each palette is
    // compared with its own.
    EXPECT_TRUE(test::MatchesReference(frame.Get(), name, test::TPictureCompare{2, 0, true}));
    FWindow = nullptr;
  }
}

TEST(CustomStyles, OneStylePerItemClassAndScale) {
  TStylesStore* store = GetStyles(true);
  ASSERT_NE(store, nullptr);
  TStyleItem* item = store->GetStyle(u"checkbox");
  ASSERT_NE(item, nullptr);
  // The last argument registers the style in the item's tags, which is where FindCustomStyle finds
  // it. The windows in these tests open at 1 or 1.5, so their styles cannot be mistaken for those
  // made here at 1.25 and 3.
  TRef<TCheckBoxStyle> a = TCustomStyle::Create<TCheckBoxStyle>(item, 1.25f, true);
  EXPECT_EQ(FindCustomStyle(item, 1.25f, StyleClassOf<TCheckBoxStyle>()), a.Get());
  EXPECT_EQ(FindCustomStyle(item, 1.25f, StyleClassOf<TCustomStyle>()), a.Get()) << "an ancestor class";
  EXPECT_EQ(FindCustomStyle(item, 1.75f, StyleClassOf<TCheckBoxStyle>()), nullptr);
  // The search accepts a style whose class is the one asked for or derives from it. A check box
  // style therefore answers for TCustomStyle but not for the more derived radio button style.
  EXPECT_EQ(FindCustomStyle(item, 1.25f, StyleClassOf<TRadioButtonStyle>()), nullptr)
      << "a descendant is not found";
  EXPECT_EQ(a->Store, store);
  EXPECT_EQ(a->ImageRect, (TRect{0, 0, 16, 16}));  // 16.25
  EXPECT_EQ(a->Gap, 8);                            // 7.5 rounds to even
  {
    // A class that is no custom style at all is refused with null and a message on standard
    // output. The capture lives only in this block, so the output of later checks is not
    // swallowed.
    test::TStdOutCapture out;
    EXPECT_EQ(FindCustomStyle(item, 1.25f, StyleClassOf<TStylesStore>()), nullptr);
    EXPECT_TRUE(out.Contains("Invalid CustomStyle Class")) << out.Text();
  }
  // An unregistered style is its creator's alone.
  const int32_t tags = item->GetTags()->Count();
  // With false the style works but leaves no trace in the tags: their count is unchanged and the
  // search at scale 3 finds nothing.
  TRef<TCheckBoxStyle> own = TCustomStyle::Create<TCheckBoxStyle>(item, 3, false);
  EXPECT_EQ(item->GetTags()->Count(), tags);
  EXPECT_EQ(FindCustomStyle(item, 3, StyleClassOf<TCheckBoxStyle>()), nullptr);
}

TEST_F(StyledLookTest, ControlsOfOneKindShareTheirStyleAtOneScale) {
  Open(100, 60, true);
  TRef<TFrameCheckBox> a = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
  TRef<TFrameCheckBox> b = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
  TCheckBoxStyle* shared = static_cast<TStyledCheckBox*>(a.Get())->Style.Get();
  EXPECT_EQ(static_cast<TStyledCheckBox*>(b.Get())->Style.Get(), shared);
  // A second reference to the window, so that clearing FWindow does not end it. Both densities are
  // then in use at once, and the raw pointer to the first style is still good in the checks below.
  TRef<TDrawFormServices> first = FWindow;
  FWindow = nullptr;
  Open(100, 60, true, 1.5);
  TRef<TFrameCheckBox> c = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"");
  TCheckBoxStyle* dense = static_cast<TStyledCheckBox*>(c.Get())->Style.Get();
  EXPECT_NE(dense, shared);
  EXPECT_FLOAT_EQ(dense->Scale, 1.5f);
  TStyleItem* item = shared->Item;
  // The style sheet item is common to both densities; only the style built from it differs. The
  // lookup by scale therefore has to tell the two apart within one item's tags.
  EXPECT_EQ(item, dense->Item);
  EXPECT_EQ(FindCustomStyle(item, 1.0f, StyleClassOf<TCheckBoxStyle>()), shared) << "both stay in the tags";
  EXPECT_EQ(FindCustomStyle(item, 1.5f, StyleClassOf<TCheckBoxStyle>()), dense);
}

TEST(FocusFrame, ABoxFrameFillsARectangleTooNarrowForItsBands) {
  TStylesStore* store = GetStyles(false);
  // Unregistered, so this test leaves nothing in the shared store's tags.
  TRef<TCheckBoxStyle> style = TCustomStyle::Create<TCheckBoxStyle>(store->GetStyle(u"checkbox"), 1, false);
  TImage* brush = style->FocusBrush();
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush, style->FocusBrush()) << "made once";
  TRef<TDirectBitmap> pixels = test::StraightPixels(brush);
  // These three pixels show a checker: ink at (0, 0) and (1, 1), full transparency at (1, 0).
  EXPECT_EQ(test::Px(pixels.Get(), 0, 0), store->GetRangeColor(1));
  EXPECT_EQ(test::Px(pixels.Get(), 1, 0).A, 0);
  EXPECT_EQ(test::Px(pixels.Get(), 1, 1), store->GetRangeColor(1));

  // A solid brush shows what is covered.
  TRef<TDirectBitmap> solidBits = New<TDirectBitmap>(4, 4, PF_BGRA8);
  solidBits->FillRect(TRect{0, 0, 4, 4}, Rgb(255, 0, 0));
  TRef<TImage> solid = AllocImageFromBitmap(TRef<TBitmap>(solidBits), u"");
  TRef<test::TBitmapSurface> s = New<test::TBitmapSurface>(20, 30);
  // The rectangle is 5 wide and two bands of 3 need 6, so there is no room for a hole and all of
  // it is filled.
  TCustomStyle::DrawBox(s.Get(), TRect{2, 3, 7, 23}, 3, solid.Get());
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) {
        return x >= 2 && x < 7 && y >= 3 && y < 23 ? Rgb(255, 0, 0) : TFColorA{0, 0, 0, 0};
      },
      "drawbox_whole"));
  // A fresh surface, since the filled pixels of the first drawing would hide the hole.
  s = New<test::TBitmapSurface>(20, 30);
  TCustomStyle::DrawBox(s.Get(), TRect{2, 3, 12, 23}, 3, solid.Get());
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) {
        const bool inside = x >= 2 && x < 12 && y >= 3 && y < 23;
        // Each side moves in by the band of 3: x from 2 + 3 = 5 to 12 - 3 = 9, y from 3 + 3 = 6 to
        // 23 - 3 = 20. The right and bottom limits are exclusive.
        const bool hole = x >= 5 && x < 9 && y >= 6 && y < 20;
        return inside && !hole ? Rgb(255, 0, 0) : TFColorA{0, 0, 0, 0};
      },
      "drawbox_frame"));
  // The dotted frame of the check box style: one pixel wide, the pattern anchored at the corner.
  s = New<test::TBitmapSurface>(20, 20);
  style->DrawFocus(s.Get(), TRect{3, 3, 13, 13});
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 3, 3), store->GetRangeColor(1));
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 4, 3).A, 0);
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 5, 3), store->GetRangeColor(1));
  // (8, 8) is five pixels from the corner both ways, where a continued checker would have ink. Its
  // being clear shows that the inside is not painted.
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 8, 8).A, 0) << "inside the frame";
}

// These tests look at positions, states and clicks and at a picture without text, so the base
// SetUp is enough.
class ThumbTest : public test::TControlWindowTest {};

TEST_F(ThumbTest, ADragFollowsThePointerAsItsMoveRoutineCorrectsIt) {
  Open(200, 60, true);
  TRef<TScrollStyle> style = GetCustomStyle<TScrollStyle>(Root(), u"scroll");
  TRef<TStyledThumb> thumb = New<TStyledThumb>(Root()->AddFrame(), style.Get());
  thumb->SetBoundsRect(TRect{10, 10, 30, 26});
  EXPECT_EQ(thumb->State, style->GetState(u"def"));
  // Positions right of 50 are held at 50.
  struct TClamp {
    // Receives the origin the drag asks for and corrects it in place; the thumb then moves to the
    // corrected point. It keeps no state, which is why it is bound with a null context.
    static void Move(void*, int32_t& x, int32_t& y) {
      x = std::min(x, 50);
      y = 10;
    }
  };
  thumb->OnMove = TThumbMoveProc::FromProc(&TClamp::Move, nullptr);
  thumb->Cursor = 7;
  Hover(15, 15);
  EXPECT_TRUE(thumb->Flags.Contains(tf_Hot));
  EXPECT_EQ(thumb->State, style->GetState(u"hot"));
  Press(15, 15);
  EXPECT_EQ(thumb->State, style->GetState(u"down"));
  // The press was 5 in from the thumb's corner, so x 25 and 45 ask for 20 and 40, while 80 and 150
  // ask for 75 and 145 and are cut to 50. The y of 40 would ask for 35 and is set back to 10.
  for (int32_t x : {25, 45, 80, 150}) Drag(x, 40);
  EXPECT_EQ(thumb->GetOrigin(), (TPoint{50, 10})) << "clamped while the pointer went on";
  EXPECT_EQ(thumb->State, style->GetState(u"press")) << "pressed, the pointer off it";
  // 55 - 5 is again 50: the grab point is still 5 in, so the overshoot beyond the limit has not
  // shifted it.
  Drag(55, 15);
  EXPECT_EQ(thumb->GetOrigin(), (TPoint{50, 10}));
  // Released off the thumb, which is therefore neither hot nor pressed and returns to "def".
  Release(150, 40);
  EXPECT_FALSE(thumb->Flags.Contains(tf_Pressed));
  EXPECT_EQ(thumb->State, style->GetState(u"def"));
  EXPECT_EQ(thumb->GetOrigin(), (TPoint{50, 10}));
  // A disabled thumb is shown so and is not dragged.
  thumb->SetEnabled(false);
  EXPECT_EQ(thumb->State, style->GetState(u"disabled"));
  // The point is on the thumb, now at 50 to 70. Had the press taken hold, the drag to 20 would
  // have moved it to 15.
  Press(55, 15);
  Drag(20, 15);
  EXPECT_EQ(thumb->GetOrigin(), (TPoint{50, 10}));
  Release(20, 15);
}

TEST_F(ThumbTest, ClicksComeAtThePressOrAtAReleaseOverTheThumb) {
  Open(200, 60, true);
  TRef<TScrollStyle> style = GetCustomStyle<TScrollStyle>(Root(), u"scroll");
  TRef<TStyledThumb> thumb = New<TStyledThumb>(Root()->AddFrame(), style.Get());
  thumb->SetBoundsRect(TRect{10, 10, 40, 30});
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(thumb.Get(), {13});
  thumb->ClickMode = qxStyledControls::cm_MouseUp;
  Press(20, 20);
  EXPECT_EQ(log->Count(13), 0);
  // The thumb ends at (40, 30), so the release that follows comes outside it.
  Drag(100, 50);
  Release(100, 50);
  EXPECT_EQ(log->Count(13), 0) << "released outside";
  Press(20, 20);
  Release(20, 20);
  EXPECT_EQ(log->Count(13), 1);
  thumb->ClickMode = qxStyledControls::cm_MouseDown;
  Press(20, 20);
  EXPECT_EQ(log->Count(13), 2) << "at the press";
  // The click was given at the press; the release must not add a second one.
  Release(20, 20);
  EXPECT_EQ(log->Count(13), 2);
  // A thumb of no size has no hit picture: it cannot be pressed.
  thumb->SetSize(0, 0);
  EXPECT_EQ(thumb->HitTest(0, 0), 0);
  // Its own picture is drawn over the state.
  TRef<TDirectBitmap> bits = New<TDirectBitmap>(4, 4, PF_BGRA8);
  bits->FillRect(TRect{0, 0, 4, 4}, Rgb(0, 255, 0));
  TRef<TImage> dot = AllocImageFromBitmap(TRef<TBitmap>(bits), u"");
  // The thumb was shrunk to nothing above and needs a size again before its picture can be
  // painted.
  thumb->SetBoundsRect(TRect{10, 10, 40, 30});
  thumb->SetImage(dot.Get());
  TRef<TSysBitmap> frame = Paint();
  EXPECT_EQ(test::PixelAt(frame.Get(), 11, 11), Rgb(0, 255, 0));
  thumb->SetImage(nullptr);
  frame = Paint();
  // Taking the picture off has to bring a repaint without it, not leave the old green.
  EXPECT_NE(test::PixelAt(frame.Get(), 11, 11), Rgb(0, 255, 0));
}

}  // namespace
}  // namespace orv
