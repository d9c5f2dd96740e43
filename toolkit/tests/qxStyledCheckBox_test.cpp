// Styled check boxes and radio buttons in real windows: the box and gap at two densities, widths,
// what takes the mouse, the mirrored layout, the dimmed icons, and radio buttons checked at the
// press on their box.

#include "toolkit/qxStyledCheckBox.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// Both factories put controls into the open window and hand back raw pointers, valid only while
// that window's controls hold them. A check box handles its box itself, whereas a radio button's
// box is a separate child, Thumb, with its own bounds, state and image.
class StyledCheckTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
  TStyledCheckBox* Box(const std::u16string& text, int32_t x, int32_t y) {
    TRef<TFrameCheckBox> c = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"box");
    c->GetCaption()->SetText(text);
    c->SetOrigin(x, y);
    return static_cast<TStyledCheckBox*>(c.Get());
  }
  // Takes a parent because radio buttons in one group uncheck each other. The origin is relative
  // to that parent, always at its left edge.
  TStyledRadioButton* Radio(TFrameControl* parent, const std::u16string& text, int32_t y) {
    TRef<TFrameRadioButton> r = ALLOCFRAMERADIOBUTTON(parent->AddFrame(), u"radio");
    r->GetCaption()->SetText(text);
    r->SetOrigin(0, y);
    return static_cast<TStyledRadioButton*>(r.Get());
  }
  // Whether some pixel of R in the frame has the colour (within 2 per channel).
  static bool HasColour(TSysBitmap* frame, const TRect& r, const TFColorA& c) {
    // Right and bottom are exclusive, as in the rectangles passed in. Alpha is not compared, and
    // an empty rectangle gives false.
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      for (int32_t x = r.Left; x < r.Right; ++x) {
        const TFColorA p = test::PixelAt(frame, x, y);
        if (std::abs(p.R - c.R) <= 2 && std::abs(p.G - c.G) <= 2 && std::abs(p.B - c.B) <= 2) return true;
      }
    return false;
  }
};

TEST_F(StyledCheckTest, TheBoxAndItsGapScaleWithTheDensity) {
  struct TCase {
    double Scale;
    int32_t Box, Gap;
  };
  // The sizes at 1.5 follow from 13 x 1.5 = 19.5, rounded to 20, and 6 x 1.5 = 9.
  for (const TCase& c : {TCase{1.0, 13, 6}, TCase{1.5, 20, 9}}) {
    Open(300, 100, true, c.Scale);
    TStyledCheckBox* box = Box(u"Box", 0, 0);
    EXPECT_EQ(box->Style->ImageRect, (TRect{0, 0, c.Box, c.Box})) << c.Scale;
    EXPECT_EQ(box->Style->Gap, c.Gap);
    EXPECT_EQ(box->GetHeight(), c.Box) << "the box's height, whatever the text's";
    const int32_t text = box->GetCaption()->GetRequiredWidth();
    EXPECT_EQ(box->GetWidth(), c.Box + c.Gap + text);
    EXPECT_EQ(box->GetCaption()->GetBounds(), (TRect{c.Box + c.Gap, 0, c.Box + c.Gap + text, c.Box}));
    // The radio button has the same metrics, but its box is read from the bounds of the thumb and
    // not from the style.
    TStyledRadioButton* radio = Radio(Root(), u"Radio", 40);
    EXPECT_EQ(radio->Thumb->GetBounds(), (TRect{0, 0, c.Box, c.Box}));
    EXPECT_EQ(radio->GetCaption()->GetBounds().Left, c.Box + c.Gap);
    FWindow = nullptr;
  }
}

TEST_F(StyledCheckTest, WidthsAndWhatTakesTheMouse) {
  Open(300, 100, false);
  TRef<TFramePanel> under = AllocFramePanel(Root()->AddFrame(), u"");
  under->SetBoundsRect(TRect{0, 0, 300, 100});
  TStyledCheckBox* box = Box(u"Hi", 10, 10);
  // With AutoWidth on, the width would follow the caption and the 200 asked for next would be
  // lost. The height of 50 is ignored either way.
  box->SetAutoWidth(false);
  box->SetSize(200, 50);
  EXPECT_EQ(box->GetWidth(), 200) << "kept without AutoWidth";
  EXPECT_EQ(box->GetHeight(), 13);
  const TRect caption = box->GetCaption()->GetBounds();
  // 13 for the box and 6 for the gap. The caption keeps its text's width instead of stretching to
  // 200, which leaves x 150 empty for the checks below.
  EXPECT_EQ(caption.Left, 19);
  EXPECT_LT(caption.Right, 60);
  struct THit {
    int32_t X, Code;
  };
  // HitTest answers 2 on the box, 1 in the gap from 13 to 19, 3 on the caption and 0 on the empty
  // rest, where the control does not take the mouse.
  for (const THit& h : {THit{3, 2}, THit{15, 1}, THit{caption.Left + 2, 3}, THit{150, 0}})
    EXPECT_EQ(box->HitTest(h.X, 5), h.Code) << h.X;

  TRef<test::TEventLog> underLog = New<test::TEventLog>();
  underLog->Watch(under.Get(), {11});
  // The empty area right of the caption lets the press through.
  Hover(160, 15);
  Click(160, 15);
  EXPECT_EQ(box->State, cbs_Unchecked);
  // The panel gets the hover as well as the press and the release, which makes three.
  EXPECT_EQ(underLog->Count(11), 3);
  // The box, the gap and the caption each toggle it.
  for (int32_t x : {14, 25, 10 + caption.Left + 3}) {
    const TCheckBoxState before = box->State;
    Hover(x, 15);
    Click(x, 15);
    EXPECT_NE(box->State, before) << x;
  }
  // A press that leaves before the release does not toggle.
  const TCheckBoxState before = box->State;
  Hover(14, 15);
  Press(14, 15);
  Drag(160, 15);
  Release(160, 15);
  EXPECT_EQ(box->State, before);
  box->SetAutoWidth(true);
  EXPECT_EQ(box->GetWidth(), 19 + box->GetCaption()->GetRequiredWidth());
}

TEST_F(StyledCheckTest, AMirroredBoxStandsAtTheRightAndItsCaptionNeverLeftOfZero) {
  Open(300, 100, true);
  // DEFR2L is a global default that the control picks up when it is created. It is put back at
  // once so that controls made later are not mirrored too.
  DEFR2L = true;
  TStyledCheckBox* box = Box(u"A caption longer than the box", 10, 10);
  DEFR2L = false;
  ASSERT_TRUE(box->R2L);
  box->SetAutoWidth(false);
  box->SetSize(120, 13);
  // The box takes the last 13 of 120, from 107. The gap of 6 before it puts the caption's right
  // edge at 101.
  EXPECT_EQ(box->Style->GetCtrlImageRect(120, true), (TRect{107, 0, 120, 13}));
  const TRect caption = box->GetCaption()->GetBounds();
  EXPECT_EQ(caption.Right, 101) << "6 left of the box";
  EXPECT_EQ(caption.Left, 0) << "cut at the left edge";
  EXPECT_EQ(box->GetCaption()->DrawMode, 2) << "with an ellipsis";
  EXPECT_EQ(box->HitTest(110, 5), 2);
  // 104 lies in the gap between 101 and 107, which answers as it does in the unmirrored layout.
  EXPECT_EQ(box->HitTest(104, 5), 1);
  box->GetCaption()->SetText(u"Hi");
  EXPECT_EQ(box->GetCaption()->GetBounds().Right, 101);
  EXPECT_GT(box->GetCaption()->GetBounds().Left, 0);
  TRef<TSysBitmap> frame = PaintAndKeep("checkbox_r2l.png");
  // With the origin at (10, 10), the box from 107 to 120 stands at 117 to 130 in the window.
  EXPECT_TRUE(HasColour(frame.Get(), TRect{117, 10, 130, 23}, Styles()->Store->GetRangeColor(1)));
}

TEST_F(StyledCheckTest, ADisabledBoxDrawsItsIconsAtHalfTheInk) {
  for (const bool dark : {false, true}) {
    Open(200, 60, dark, 1.0, dark ? Rgb(56, 56, 56) : Rgb(240, 240, 240));
    TStylesStore* store = Styles()->Store;
    TStyledCheckBox* on = Box(u"On", 10, 10);
    on->SetChecked(true);
    TStyledCheckBox* off = Box(u"Off", 10, 30);
    off->SetChecked(true);
    off->SetEnabled(false);
    EXPECT_EQ(off->GetCaption()->Font.Colors.Text, Styles()->Shadow3D.Color());
    TRef<TSysBitmap> frame =
        PaintAndKeep(dark ? "checkbox_disabled_dark.png" : "checkbox_disabled_light.png");
    ASSERT_NE(frame, nullptr);
    // Each box is 13 square from its control's origin.
    const TRect onBox{10, 10, 23, 23}, offBox{10, 30, 23, 43};
    EXPECT_TRUE(HasColour(frame.Get(), onBox, store->GetRangeColor(1)));
    EXPECT_TRUE(HasColour(frame.Get(), offBox, store->GetRangeColor(0.5f)));
    // Not one pixel may have the full ink, so the frame and the mark inside it both have to be
    // dimmed.
    EXPECT_FALSE(HasColour(frame.Get(), offBox, store->GetRangeColor(1)));
    EXPECT_EQ(on->Style->GetIcon(cbs_Checked, true), on->Style->GetIcon(cbs_Checked, true)) << "made once";
    // A state value with no icon yields null.
    EXPECT_EQ(on->Style->GetIcon(TCheckBoxState(5), true), nullptr);
    FWindow = nullptr;
  }
}

TEST_F(StyledCheckTest, ARadioButtonIsCheckedAtThePressOnItsBox) {
  Open(200, 100, true);
  TRef<TGroupControl> group = New<TGroupControl>(Root()->AddFrame());
  group->SetBoundsRect(TRect{10, 10, 190, 90});
  TStyledRadioButton* a = Radio(group.Get(), u"First", 0);
  TStyledRadioButton* b = Radio(group.Get(), u"Second", 30);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(a, {1, 13});
  // The group starts at (10, 10), so this is (6, 6) inside the first button's box.
  Press(16, 16);
  EXPECT_TRUE(a->GetChecked()) << "before the release";
  // The order matters as well as the count: 1 comes before 13, and both come from the press alone.
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 13}));
  EXPECT_EQ(a->Thumb->Image.Get(), a->Style->GetIcon(cbs_Checked, true));
  Release(16, 16);
  EXPECT_EQ(log->Count(13), 1);
  // The caption checks too, at the press.
  Press(10 + b->GetCaption()->GetBounds().Left + 3, 46);
  EXPECT_TRUE(b->GetChecked());
  EXPECT_FALSE(a->GetChecked());
  // Checking one button unchecks the other in the group, and that has to take the image off the
  // other's thumb too.
  EXPECT_EQ(a->Thumb->Image, nullptr) << "the dot went";
  Release(10 + b->GetCaption()->GetBounds().Left + 3, 46);
  // Disabled: neither box nor caption checks it.
  a->SetEnabled(false);
  Click(16, 16);
  Click(10 + a->GetCaption()->GetBounds().Left + 3, 16);
  EXPECT_FALSE(a->GetChecked());
  EXPECT_EQ(a->Thumb->State, a->Style->GetState(u"disabled"));
  // Disabled after it was checked, the dot is dimmed.
  b->SetEnabled(false);
  // The button stays checked while disabled and only changes to the icon made for the disabled
  // look, a different one from the icon compared above.
  EXPECT_EQ(b->Thumb->Image.Get(), b->Style->GetIcon(cbs_Checked, false));
  TRef<TSysBitmap> frame = PaintAndKeep("radio_disabled.png");
  EXPECT_TRUE(HasColour(frame.Get(), TRect{10, 40, 23, 53}, Styles()->Store->GetRangeColor(0.5f)));
  EXPECT_FALSE(HasColour(frame.Get(), TRect{10, 40, 23, 53}, Styles()->Store->GetRangeColor(1)));
  // Hover lights the box up.
  b->SetEnabled(true);
  Hover(16, 46);
  EXPECT_EQ(b->Thumb->State, b->Style->GetState(u"hot"));
  // The button's own HitTest gives the box up so that the thumb, its child, gets the mouse there.
  // The check box above answers 2 for the same spot.
  EXPECT_EQ(b->HitTest(3, 3), 0) << "the box belongs to the thumb";
}

}  // namespace
}  // namespace orv
