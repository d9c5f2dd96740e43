// The wizard panel in a real window: the preview of the chosen state in its 3:1 box with its caption
// drawn on the button with the ink alone, the rows of the normal and the hover state (values taken
// from the normal state and greyed until their own-value box is ticked), the fill colour buttons of
// each fill type, edits reaching only the chosen state, and values shown by a check box never
// written back.
#include "wizard/qxBtnWizzardPanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colours/qxFrameColorHelper.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameOptionsList.h"
#include "editorkit/qxTabOptionsList.h"
#include "editorkit/qxZylDialogTheme.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr TFColorA kGreen{0x20, 0xC0, 0x10, 0xFF};  // B, G, R, A
constexpr TFColorA kBorder{0x56, 0x34, 0x12, 0xFF};

class WizardPanel : public test::TControlWindowTest {
 protected:
  void TearDown() override {
    Panel = nullptr;
    TControlWindowTest::TearDown();
  }
  bool Make(int32_t width, int32_t height) {
    if (IsSkipped()) return false;
    test::UseTestFonts();
    Open(width, height, false, 1.0, test::Rgb(255, 255, 255));
    Panel = New<TBtnWizardPanel>(Root()->AddFrame());
    Panel->SetBoundsRect(TRect{0, 0, width, height});
    return true;
  }
  // A normal state with a single green fill, as the dialog sets one.
  void SetNormal(double radius, double width) {
    TButtonDescription& d = Panel->Generator->Descriptions[bsNone];
    d.FillType = fctSingle;
    d.Color1 = kGreen;
    d.Radius = radius;
    d.Width = width;
    d.BorderColor = kBorder;
    Panel->Generator->Descriptions[bsHot] = TButtonDescription{};
    Panel->DoAllocProps(Panel->BtnData());
    Panel->DoAfterChangeSettings(nullptr);
  }
  TFrameControl* Ctrl(const char16_t* name) {
    return FindCtrlByID(Panel.Get(), StringToByteString(name), false);
  }
  TOptionsProp* PropOf(const char16_t* name) {
    for (TFrameControl* c = Ctrl(name); c; c = c->fParent)
      if (auto* p = dynamic_cast<TOptionsProp*>(c)) return p;
    return nullptr;
  }
  std::u16string EditText(const char16_t* name) {
    auto* edit = dynamic_cast<TFrameEdit*>(Ctrl(name));
    return edit ? edit->GetText() : u"<none>";
  }
  void SelectState(TBTNState state) { Panel->StateTabs->SetActiveChild(Panel->StateTabs->GetTabs(state)); }
  void Tick(const char16_t* name) {
    auto* box = dynamic_cast<TFrameCheckBox*>(Ctrl(name));
    ASSERT_NE(box, nullptr);
    // A real click on the box through the window's mouse handling.
    const bool was = box->GetChecked();
    Paint();
    const TPoint a = box->ClientToAbsolute(box->GetHeight() / 2, box->GetHeight() / 2);
    const TPoint o = Root()->ClientToAbsolute(0, 0);
    Hover(a.X - o.X, a.Y - o.Y);
    Click(a.X - o.X, a.Y - o.Y);
    ASSERT_NE(box->GetChecked(), was);
  }
  std::vector<std::u16string> FillColorButtons() {
    std::vector<std::u16string> names;
    auto* line = dynamic_cast<TOptionsLine*>(Ctrl(u"LineID_FillColor"));
    if (!line) return names;
    for (int32_t i = 0; i < line->PropCount; ++i) {
      TFrameControl* c = line->GetProp(i)->GetCtrl();
      if (c && !c->GetName().empty()) names.push_back(c->GetName());
    }
    return names;
  }

  TRef<TBtnWizardPanel> Panel;
};

TEST(WizardTexts, ColoursAreWrittenAlphaRedGreenBlue) {
  EXPECT_EQ(ColorToARGBText(kBorder), u"FF123456");
  EXPECT_EQ(ColorToARGBText(TFColorA{0x01, 0x02, 0x03, 0x04}), u"04030201");
}

TEST_F(WizardPanel, ThePreviewFillsA3To1BoxCentredBelowTheTabs) {
  struct Case {
    const char* name;
    int32_t width, height;
  };
  const Case cases[] = {{"tall: width-bound", 600, 300}, {"flat: three times the free height", 800, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Make(c.width, c.height)) GTEST_SKIP();
    SetNormal(0.3, 0.1);
    TRef<TSysBitmap> frame = PaintAndKeep(std::string("wizard_preview_") + std::to_string(c.width) + ".png");
    ASSERT_NE(frame, nullptr);
    const int32_t lw = std::max(CSAMPLEPANEL_SIZE.cx, c.width / 2);
    EXPECT_EQ(Panel->LeftPanel->GetWidth(), lw);
    EXPECT_EQ(Panel->RightPanel->GetBounds().Left, lw);
    const int32_t ph = std::min(c.height, 240);
    EXPECT_EQ(Panel->PreviewPanel->GetHeight(), ph);
    EXPECT_EQ(Panel->BottomPanel->GetBounds(), (TRect{0, ph, lw, c.height}));
    const int32_t top = Panel->StateTabs->GetBounds().Bottom;
    const int32_t l = lw - 2 * CCTRLSPACE, m = ph - top - 2 * CCTRLSPACE;
    const int32_t w = l < 3 * m ? l : 3 * m, h = l < 3 * m ? l / 3 : m;
    const TRect b = Panel->SampleImage->GetBounds();
    EXPECT_EQ(b.Right - b.Left, w);
    EXPECT_EQ(b.Bottom - b.Top, h);
    EXPECT_EQ(b.Left, (lw - w) / 2);
    EXPECT_EQ(b.Top, top + (ph - top - h) / 2);
    // The button's green left of the caption in the middle; white beside the box.
    const TFColorA mid = test::PixelAt(frame.Get(), b.Left + w / 8, (b.Top + b.Bottom) / 2);
    EXPECT_NEAR(mid.G, kGreen.G, 8);
    EXPECT_NEAR(mid.R, kGreen.R, 8);
    EXPECT_NEAR(mid.B, kGreen.B, 8);
    const TFColorA beside = test::PixelAt(frame.Get(), b.Left - 3, (b.Top + b.Bottom) / 2);
    EXPECT_GT(beside.R, 240);
    // The whole preview picture as drawn, with its caption.
    EXPECT_TRUE(test::MatchesReference(test::CropBgra(frame.Get(), b.Left, b.Top, w, h).Get(),
                                       "wizard_preview_" + std::to_string(c.width) + ".png", {2, 0}));
    // The caption sits in the middle of the picture.
    const TRect cap = Panel->SampleCaption->GetBounds();
    EXPECT_EQ(cap.Left, (w - (cap.Right - cap.Left)) / 2);
    EXPECT_EQ(Panel->SampleCaption->GetText(), u"Caption");
    Panel = nullptr;
  }
}

// Between the letters of the sample caption lies the button's own green.
TEST_F(WizardPanel, TheCaptionShowsTheButtonBetweenItsLetters) {
  if (!Make(600, 300)) GTEST_SKIP();
  SetNormal(0.3, 0.1);
  TRef<TSysBitmap> frame = Paint();
  ASSERT_NE(frame, nullptr);
  TFrameCaption* caption = Panel->SampleCaption;
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  const TPoint at = caption->ClientToAbsolute(0, 0);
  const int32_t x = at.X - o.X, y = at.Y - o.Y;
  // The button's face just left of the caption.
  const TFColorA face = test::PixelAt(frame.Get(), x - 3, y + caption->GetHeight() / 2);
  EXPECT_NEAR(face.G, kGreen.G, 8);
  EXPECT_NEAR(face.R, kGreen.R, 8);
  EXPECT_TRUE(test::TextInkOnlyOver(frame.Get(), x, y, caption->GetWidth(), caption->GetHeight(), face,
                                    FColorToFColorA(caption->Font.Colors.Text, 255), 4));
}

TEST_F(WizardPanel, TheNormalStateShowsItsValuesInEditors) {
  if (!Make(640, 300)) GTEST_SKIP();
  SetNormal(0.12345, 0.05);
  PaintAndKeep("wizard_normal_rows.png");
  EXPECT_EQ(Panel->GetBtnState(), bsNone);
  EXPECT_EQ(Ctrl(u"CheckBox_FillType"), nullptr);
  auto* label =
      dynamic_cast<TFrameCaption*>(PropOf(u"BTNSettings_BorderRadius")->Line->GetProp(0)->GetCtrl());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), u"Border radius?");
  EXPECT_EQ(EditText(u"BTNSettings_BorderRadius"), u"12.35");  // radius x 100, two decimals
  EXPECT_EQ(EditText(u"BTNSettings_BorderSize"), u"5.00");
  TColorDlgHelper* border = GetBtnColorHelper(Ctrl(u"BTNSettings_ColorBorder"));
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->GetColor(), kBorder);
  EXPECT_TRUE(border->ShowAlpha);
  EXPECT_TRUE(PropOf(u"BTNSettings_BorderRadius")->GetEnabled());
  EXPECT_EQ(FillColorButtons(), (std::vector<std::u16string>{u"BTNSettings_Color1"}));
  // Building the rows wrote nothing back: the radius keeps all its digits.
  EXPECT_DOUBLE_EQ(Panel->Generator->Descriptions[bsNone].Radius, 0.12345);
}

TEST_F(WizardPanel, HotWithoutOwnValuesShowsTheNormalValuesGreyed) {
  if (!Make(640, 300)) GTEST_SKIP();
  SetNormal(0.12345, 0.05);
  SelectState(bsHot);
  PaintAndKeep("wizard_hot_rows.png");
  EXPECT_EQ(Panel->GetBtnState(), bsHot);
  for (const char16_t* box :
       {u"CheckBox_FillType", u"CheckBox_Radius", u"CheckBox_BorderWidth", u"CheckBox_BorderColor"}) {
    auto* b = dynamic_cast<TFrameCheckBox*>(Ctrl(box));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->GetChecked());
  }
  EXPECT_EQ(EditText(u"BTNSettings_BorderRadius"), u"12.35");
  EXPECT_FALSE(PropOf(u"BTNSettings_BorderRadius")->GetEnabled());
  EXPECT_FALSE(PropOf(u"BTNSettings_BorderSize")->GetEnabled());
  EXPECT_FALSE(PropOf(u"BTNSettings_ColorBorder")->GetEnabled());
  EXPECT_EQ(GetBtnColorHelper(Ctrl(u"BTNSettings_ColorBorder"))->GetColor(), kBorder);
  EXPECT_FALSE(Ctrl(u"LineID_FillType")->GetEnabled());
  EXPECT_FALSE(Ctrl(u"LineID_FillColor")->GetEnabled());
  // The state now holds the normal values, untouched by what the editors show.
  const TButtonDescription& hot = Panel->Generator->Descriptions[bsHot];
  EXPECT_DOUBLE_EQ(hot.Radius, 0.12345);
  EXPECT_EQ(hot.Color1, kGreen);
}

TEST_F(WizardPanel, OwnFillColoursChangeOnlyTheHotState) {
  if (!Make(640, 300)) GTEST_SKIP();
  SetNormal(0.2, 0.05);
  SelectState(bsHot);
  Tick(u"CheckBox_FillType");
  EXPECT_TRUE(Ctrl(u"LineID_FillType")->GetEnabled());
  EXPECT_TRUE(Ctrl(u"LineID_FillColor")->GetEnabled());
  EXPECT_TRUE(Panel->Generator->Descriptions[bsHot].Enables[bdf_FillType]);
  EXPECT_TRUE(Panel->Generator->Descriptions[bsHot].Enables[bdf_Color3]);

  // The combo writes the chosen item into the button and raises its change.
  auto* button = dynamic_cast<TFrameButton*>(Ctrl(u"BTNSettings_ColorFillType"));
  ASSERT_NE(button, nullptr);
  button->GetCaption()->SetText(u"Vertiacal 3 part gradient?");
  button->PerformEvent(1, nullptr);
  PaintAndKeep("wizard_hot_gradient.png");
  EXPECT_EQ(Panel->Generator->Descriptions[bsHot].FillType, fctY3Gradient);
  EXPECT_EQ(Panel->Generator->Descriptions[bsNone].FillType, fctSingle);
  EXPECT_EQ(FillColorButtons(), (std::vector<std::u16string>{u"BTNSettings_Color1", u"BTNSettings_Color3",
                                                             u"BTNSettings_Color2"}));
  // The colour buttons stand left to right in that order.
  EXPECT_LT(Ctrl(u"BTNSettings_Color1")->ClientToAbsolute(0, 0).X,
            Ctrl(u"BTNSettings_Color3")->ClientToAbsolute(0, 0).X);
  EXPECT_LT(Ctrl(u"BTNSettings_Color3")->ClientToAbsolute(0, 0).X,
            Ctrl(u"BTNSettings_Color2")->ClientToAbsolute(0, 0).X);

  // A colour set through its helper reaches the hot state only.
  TColorDlgHelper* c2 = GetBtnColorHelper(Ctrl(u"BTNSettings_Color2"));
  ASSERT_NE(c2, nullptr);
  c2->SetColorProp(kBorder);
  c2->PerformEvent(1, nullptr);
  EXPECT_EQ(Panel->Generator->Descriptions[bsHot].Color2, kBorder);
  EXPECT_NE(Panel->Generator->Descriptions[bsNone].Color2, kBorder);
}

TEST_F(WizardPanel, ValuesAppliedByACheckBoxAreNotWrittenBack) {
  if (!Make(640, 300)) GTEST_SKIP();
  SetNormal(0.12345, 0.05);
  SelectState(bsHot);
  Tick(u"CheckBox_Radius");
  EXPECT_TRUE(PropOf(u"BTNSettings_BorderRadius")->GetEnabled());
  EXPECT_EQ(EditText(u"BTNSettings_BorderRadius"), u"12.35");
  EXPECT_TRUE(Panel->Generator->Descriptions[bsHot].Enables[bdf_Radius]);
  EXPECT_DOUBLE_EQ(Panel->Generator->Descriptions[bsHot].Radius, 0.12345);
  Tick(u"CheckBox_FillType");
  EXPECT_EQ(Panel->Generator->Descriptions[bsHot].FillType, fctSingle);

  // An edit by the user does reach the state.
  auto* edit = dynamic_cast<TFrameEdit*>(Ctrl(u"BTNSettings_BorderRadius"));
  ASSERT_NE(edit, nullptr);
  edit->SetText(u"40");
  edit->PerformEvent(1, nullptr);
  EXPECT_DOUBLE_EQ(Panel->Generator->Descriptions[bsHot].Radius, 0.4);
  EXPECT_DOUBLE_EQ(Panel->Generator->Descriptions[bsNone].Radius, 0.12345);
}

TEST_F(WizardPanel, DisablingTheBorderZeroesTheWidthAndEnablingTakesTheEditor) {
  if (!Make(640, 300)) GTEST_SKIP();
  SetNormal(0.2, 0.07);
  Panel->DoAfterBorderEnable(false);
  EXPECT_EQ(Panel->Generator->Descriptions[bsNone].Width, 0);
  EXPECT_FALSE(Ctrl(u"LineID_Radius")->GetEnabled());
  EXPECT_FALSE(Ctrl(u"LineID_BorderColor")->GetEnabled());
  EXPECT_TRUE(Ctrl(u"LineID_FillType")->GetEnabled());
  Panel->DoAfterBorderEnable(true);
  EXPECT_NEAR(Panel->Generator->Descriptions[bsNone].Width, 0.07, 1e-12);
  EXPECT_TRUE(Ctrl(u"LineID_BorderWidth")->GetEnabled());
}

}  // namespace
}  // namespace orv
