// The colour dialog in real dialog windows with its modal run going (SDL's offscreen driver, drawn
// through OpenGL): its layout and texts, OK recording the colour among the recent ones, Cancel,
// Escape and the window's close changing nothing, the colour carried between tabs, the
// colour-management check box, and the colour button that opens it.

#include <functional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "colours/qxFrameColorEditors.h"
#include "colours/qxFrameColorHelper.h"
#include "colours/qxFrameColorPage.h"
#include "colours/qxFrameColorSwatches.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "imaging/qxColorProfile.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStdTabControl.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::PushClose;
using test::PushKey;
using test::TWatchdog;

// The colour dialog whose window is up now.
TFrameColorDlgPanel* ShownDialog() {
  // Goes through the open forms and skips each one without visible services, so a dialog that is
  // made but not yet shown does not count. The panel is looked for only among the direct children
  // of the form's root.
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    if (!form || !form->Services || !form->Services->GetVisible()) continue;
    TFrameControl* root = form->Services->Root;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* panel = dynamic_cast<TFrameColorDlgPanel*>(root->GetControl(i))) return panel;
  }
  // Null means no dialog is up yet. WhenShown takes it as the sign to try again, and some tests
  // expect it as proof that nothing opened.
  return nullptr;
}

TFormServices* ServicesOf(TFrameControl* control) {
  return FindFormServices(control);
}

using TStep = std::function<void(TFrameColorDlgPanel*, SDL_Window*)>;

// Runs Step on a later turn of the loop once the dialog is up; a dialog that never comes fails.
void WhenShown(TStep step, int32_t tries = 400) {
  // Each try looks once and, if there is no dialog, queues itself again with one try fewer, so the
  // loop keeps turning between tries. The lambda is mutable because the step is moved on to the
  // next try; a const capture would be copied instead.
  Later([step = std::move(step), tries]() mutable {
    TFrameColorDlgPanel* panel = ShownDialog();
    if (!panel) {
      if (tries > 0)
        WhenShown(std::move(step), tries - 1);
      else
        ADD_FAILURE() << "the colour dialog did not show";
      return;
    }
    // An ASSERT in here leaves only this lambda, not the test that queued it.
    SDL_Window* window = test::SdlWindowOf(ServicesOf(panel));
    ASSERT_NE(window, nullptr);
    step(panel, window);
  });
}

// Ends the modal run with acceptance. A step has to finish with this or another way out, since
// ShowColorDlg does not return while the dialog is up.
void ClickOk(TFrameColorDlgPanel* panel) {
  test::ClickOn(ServicesOf(panel), panel->fModal->fOkButton);
}

void ClickCancel(TFrameColorDlgPanel* panel) {
  test::ClickOn(ServicesOf(panel), panel->fModal->fCancelButton);
}

// A dialog window test with a cache of its own and the default profile and switches put back.
class ColorDialogTest : public test::TDialogWindowTest {
 protected:
  // The empty cache gives every test a known start: a count of 1 later on means exactly the one
  // colour that this test recorded. The old values are held here until TearDown puts them back.
  void SetUp() override {
    TDialogWindowTest::SetUp();
    FSavedCache = TRef<TColorCache>(ColorCache());
    SetColorCache(New<TColorCache>());
    FSavedProfile = TRef<TColorProfile>(DefColorProfile());
    FSavedDisable = DisableColorManagement;
    FSavedCorrect = DEFCOLORCORRECT;
  }
  void TearDown() override {
    // The panels and buttons go first, while the window and the test's own cache and profile are
    // still in place; the base class takes the window down last.
    FreeControls();
    SetColorCache(FSavedCache);
    SetDefColorProfile(FSavedProfile.Get());
    DisableColorManagement = FSavedDisable;
    DEFCOLORCORRECT = FSavedCorrect;
    TDialogWindowTest::TearDown();
  }
  bool Show(TFColorA& color, bool showAlpha, TStep step, TNotifyEvent onChange = nullptr) {
    // The step must be queued before ShowColorDlg, which blocks until the dialog closes; queued
    // after it, nothing would ever press a button. Because of that blocking, steps may capture the
    // test's locals by reference. The watchdog covers a run that does not end.
    WhenShown(std::move(step));
    TWatchdog dog(60, "the colour dialog's modal run");
    return ShowColorDlg(FWindow.Get(), color, showAlpha, onChange);
  }
  // A dialog panel laid out on the test's own window, without a modal run.
  TFrameColorDlgPanel* MakePanel() {
    TRef<TFrameColorDlgPanel> panel = New<TFrameColorDlgPanel>(Root()->AddFrame());
    panel->SetSize(0, 0);
    // The list holds a reference, which keeps the raw pointer returned here valid until
    // FreeControls.
    FControls.push_back(TRef<TFrameControl>(panel.Get()));
    return panel.Get();
  }
  // The controls made here leave the window.
  void FreeControls() {
    // A control without a parent is already out of the window and is passed over. The index is
    // read afresh for each control, since deleting one may move the others.
    for (TRef<TFrameControl>& c : FControls)
      if (c->fParent) Free(c->fParent->Delete(c->fIndex));
    FControls.clear();
  }

  std::vector<TRef<TFrameControl>> FControls;
  TRef<TColorCache> FSavedCache;
  TRef<TColorProfile> FSavedProfile;
  // Both starting values are overwritten by SetUp before anything reads them.
  bool FSavedDisable = false;
  bool FSavedCorrect = true;
};

// With a null owner the call returns false at once, without a modal run, so no step and no
// watchdog are needed.
TEST_F(ColorDialogTest, WithoutAnOwnerNothingShows) {
  TFColorA color = CLA_BLUE;
  EXPECT_FALSE(ShowColorDlg(nullptr, color, false, nullptr));
  EXPECT_EQ(color, CLA_BLUE);
  EXPECT_EQ(ShownDialog(), nullptr);
}

TEST_F(ColorDialogTest, LayoutTextsAndPicture) {
  TFColorA color = FColorA(0, 128, 255, 255);
  // Declared outside the step so that the picture outlives the dialog and can be written to a file
  // after it has closed.
  TRef<TSysBitmap> drawn;
  bool checked = false;
  const bool ok = Show(color, false, [&](TFrameColorDlgPanel* panel, SDL_Window*) {
    TFormServices* window = ServicesOf(panel);
    EXPECT_EQ(window->GetCaption(), u"Color Dialog");
    EXPECT_EQ(panel->fCheck, nullptr);
    EXPECT_EQ(panel->GetRequiredWidth(), 569);
    EXPECT_EQ(panel->GetRequiredHeight(0), 366);
    EXPECT_GE(panel->fTabs->GetWidth(), 305);
    EXPECT_GE(panel->fTabs->GetHeight(), 281);
    const char16_t* names[] = {u"colorid_rgb", u"colorid_hsl", u"colorid_preset"};
    const char16_t* captions[] = {u"RGB", u"HSL", u"Presets"};
    // The count is asserted first because the loop below asks for pages 0 to 2 by index.
    ASSERT_EQ(panel->fTabs->GetPagesCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(panel->fTabs->GetPage(i)->GetName(), names[i]);
      EXPECT_EQ(panel->fTabs->GetPage(i)->GetCaption()->GetText(), captions[i]);
    }
    EXPECT_EQ(panel->fTabs->GetSelected(), panel->fTabs->GetPage(0));
    EXPECT_EQ(panel->fPage1->GetName(), u"style1");
    EXPECT_EQ(panel->fPage2->GetName(), u"style2");
    EXPECT_EQ(panel->fGrid->GetName(), u"style3");
    EXPECT_EQ(panel->fSample->GetName(), u"colorsample");
    // The colour is both the old and the new one; the preset grid holds the presets.
    EXPECT_EQ(panel->GetColor(), color);
    EXPECT_EQ(panel->fSample->GetColor(), color);
    EXPECT_EQ(panel->fSample->GetBaseColor(), color);
    EXPECT_EQ(panel->fGrid->GetColors(0, 0), FColor(255, 128, 128));
    EXPECT_EQ(panel->fGrid->GetColors(7, 5), FColor(255, 255, 255));
    // The bottom row: pipette, recent colours up to the tab control's right edge, OK and Cancel.
    const TRect tabs = panel->fTabs->GetBounds(), list = panel->fList->GetBounds();
    const TRect pipette = panel->fPipette->GetBounds();
    EXPECT_EQ(pipette.Left, 10);
    // The pipette is square, whatever height the row has.
    EXPECT_EQ(pipette.Right - pipette.Left, pipette.Bottom - pipette.Top);
    EXPECT_EQ(list.Left, pipette.Right + 10);
    EXPECT_EQ(list.Right, tabs.Right);
    EXPECT_EQ(list.Top, pipette.Top);
    EXPECT_GT(panel->fModal->fCancelButton->GetBounds().Left, panel->fModal->fOkButton->GetBounds().Left);
    // Set after the last ASSERT of the step, so the test can tell a step that ran through from one
    // that never ran or broke off.
    checked = true;
    auto* services = dynamic_cast<TDrawFormServices*>(window);
    // The frame has to be drawn and read back before OK is clicked, because the window goes away
    // with the dialog.
    services->Update();
    drawn = test::ReadBackFrame(test::Drawer3D(services->GetForm()));
    ClickOk(panel);
  });
  EXPECT_TRUE(checked);
  EXPECT_TRUE(ok);
  // OK without any edit hands back the colour that was passed in.
  EXPECT_EQ(color, FColorA(0, 128, 255, 255));
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(test::WritePngFile(drawn.Get(), test::TestOutputDir() + "/colour_dialog.png"));
}

TEST_F(ColorDialogTest, OkRecordsTheColourCancelEscapeAndCloseDoNot) {
  TFColorA color = CLA_BLUE;
  EXPECT_TRUE(Show(color, false, [](TFrameColorDlgPanel* panel, SDL_Window*) {
    panel->SetRGB(nullptr, CLA_GREEN, true);
    ClickOk(panel);
  }));
  EXPECT_EQ(color, CLA_GREEN);
  ASSERT_EQ(ColorCache()->Count(), 1);
  EXPECT_EQ(ColorCache()->GetColor(0), CLA_GREEN);

  // The next dialog lists it first.
  TFColorA listed = CLA_TRANSPARENT;
  // Three ways out that must all count as refusal. Each gets the panel and the SDL window, because
  // Cancel is a button in the panel while Escape and close are events sent to the window.
  const std::pair<const char*, std::function<void(TFrameColorDlgPanel*, SDL_Window*)>> ways[] = {
      {"cancel", [](TFrameColorDlgPanel* p, SDL_Window*) { ClickCancel(p); }},
      {"escape", [](TFrameColorDlgPanel*, SDL_Window* w) { PushKey(w, SDL_SCANCODE_ESCAPE); }},
      {"close", [](TFrameColorDlgPanel*, SDL_Window* w) { PushClose(w); }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    // Show takes the colour by reference, so it is set afresh for each way out; a change left by
    // one round would otherwise reach the next.
    color = CLA_BLUE;
    // A structured binding cannot be captured by a lambda before C++20, so the step is copied into
    // a plain variable first.
    const auto step = way;
    EXPECT_FALSE(Show(color, false, [&, step](TFrameColorDlgPanel* panel, SDL_Window* w) {
      ASSERT_GE(panel->fList->GetCount(), 1);
      listed = panel->fList->GetItem(0)->GetColor();
      // Yellow is set but never accepted. It must reach neither the caller's colour, which stays
      // blue, nor the cache, which still holds green alone.
      panel->SetRGB(nullptr, CLA_YELLOW, true);
      step(panel, w);
    }));
    EXPECT_EQ(listed, CLA_GREEN);
    EXPECT_EQ(color, CLA_BLUE);
    ASSERT_EQ(ColorCache()->Count(), 1);
    EXPECT_EQ(ColorCache()->GetColor(0), CLA_GREEN);
  }
}

TEST_F(ColorDialogTest, RecentColoursLeaveTranslucentOnesOutUnlessAlphaIsEdited) {
  // The list shows the latest colour first: added as red, translucent blue, green, it reads green,
  // blue, red. With alpha off the blue one, alpha 100, drops out and red moves up from place 2 to
  // place 1.
  ColorCache()->AddColor(CLA_RED, 16);
  ColorCache()->AddColor(FColorA(0, 0, 255, 100), 16);
  ColorCache()->AddColor(CLA_GREEN, 16);
  TFrameColorDlgPanel* panel = MakePanel();
  panel->SetShowAlpha(false);
  ASSERT_EQ(panel->fList->GetCount(), 2);
  EXPECT_EQ(panel->fList->GetItem(0)->GetColor(), CLA_GREEN);
  EXPECT_EQ(panel->fList->GetItem(1)->GetColor(), CLA_RED);
  panel->SetShowAlpha(true);
  ASSERT_EQ(panel->fList->GetCount(), 3);
  EXPECT_EQ(panel->fList->GetItem(1)->GetColor(), FColorA(0, 0, 255, 100));
  // A recent colour chosen becomes the colour, alpha and all.
  test::ClickOn(FWindow.Get(), panel->fList->GetItem(1));
  EXPECT_EQ(panel->GetColor(), FColorA(0, 0, 255, 100));
  EXPECT_EQ(panel->fSample->GetColor(), FColorA(0, 0, 255, 100));
}

TEST_F(ColorDialogTest, ColourManagementCheckBox) {
  struct Case {
    const char* name;
    TColorProfile* profile;
    bool disable;
    bool box;
  };
  // The box appears only when the default profile is something other than sRGB and colour
  // management is not switched off altogether.
  const Case cases[] = {{"srgb", sRGB.Get(), false, false},
                        {"adobe", AdobeRGB.Get(), false, true},
                        {"adobe_switched_off", AdobeRGB.Get(), true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Profile and switch are set before the panel is made, since the check box is already there,
    // or missing, when MakePanel returns.
    SetDefColorProfile(c.profile);
    DisableColorManagement = c.disable;
    TFrameColorDlgPanel* panel = MakePanel();
    EXPECT_EQ(panel->fCheck != nullptr, c.box);
    if (!panel->fCheck) {
      EXPECT_EQ(panel->GetRequiredHeight(0), 366);
      FreeControls();
      continue;
    }
    EXPECT_EQ(panel->fCheck->GetCaption()->GetText(), u"Enable Color Management");
    panel->SetColor(CLA_RED);
    PaintAndKeep("colour_dialog_check_box.png");
    // The box adds its own height and a gap of 10 to the 366 of a dialog without it.
    EXPECT_EQ(panel->GetRequiredHeight(0), 366 + panel->fCheck->GetHeight() + 10);
    // Checked as the last dialog left it, and every colour control follows it.
    EXPECT_TRUE(panel->fCheck->GetChecked());
    EXPECT_TRUE(panel->fList->GetUseCM());
    EXPECT_TRUE(panel->fReg->UseColorManagement);
    EXPECT_TRUE(panel->fGrid->fUseColorManagement);
    // One click on the box has to reach the list, the colour region, the preset grid and the
    // pipette; one left behind would show or pick colours differently from the rest.
    panel->fCheck->SetChecked(false);
    EXPECT_FALSE(panel->fList->GetUseCM());
    EXPECT_FALSE(panel->fReg->UseColorManagement);
    EXPECT_FALSE(panel->fGrid->fUseColorManagement);
    EXPECT_FALSE(panel->fPipette->GetUseColorManagement());
    // The state outlives the dialog.
    FreeControls();
    EXPECT_FALSE(DEFCOLORCORRECT);
    TFrameColorDlgPanel* next = MakePanel();
    ASSERT_NE(next->fCheck, nullptr);
    EXPECT_FALSE(next->fCheck->GetChecked());
    FreeControls();
    // Correction is switched on again because a case that has the box expects to find it checked
    // at the start.
    DEFCOLORCORRECT = true;
  }
}

TEST_F(ColorDialogTest, PresetThenTabsCarryThePagesColour) {
  TFrameColorDlgPanel* panel = MakePanel();
  panel->SetColor(CLA_RED);
  TFramePage* rgb = panel->fTabs->GetPage(0);
  TFramePage* hsl = panel->fTabs->GetPage(1);
  TFramePage* presets = panel->fTabs->GetPage(2);
  // Read back from the page instead of being taken as red, so the checks below compare with the
  // colour the page itself gives.
  const TFColorA underRing = panel->fPage1->GetRGB();
  panel->fTabs->SetSelected(presets);
  TRef<TSysBitmap> frame = PaintAndKeep("colour_dialog_presets.png");
  test::ClickOn(FWindow.Get(), panel->fGrid->GetSwatch(9));
  const TFColorA yellow = FColorA(255, 255, 0, 255);
  EXPECT_EQ(panel->GetColor(), yellow);
  EXPECT_EQ(panel->fSample->GetColor(), yellow);
  EXPECT_EQ(panel->fEdits->GetRGBColor(), yellow.Color());
  // The picker pages stay where they were; leaving the presets changes nothing.
  EXPECT_EQ(panel->fPage1->GetRGB(), underRing);
  // The dialog's colour and the page's colour now differ: yellow here, the old one under the ring.
  // Entering the RGB tab must not copy either over the other; only leaving it, as the next switch
  // does, replaces yellow with the colour under the ring.
  panel->fTabs->SetSelected(rgb);
  EXPECT_EQ(panel->GetColor(), yellow);
  // Leaving the RGB tab makes the colour under its ring the colour, alpha kept.
  panel->fTabs->SetSelected(hsl);
  EXPECT_EQ(panel->GetColor().Color(), underRing.Color());
  EXPECT_EQ(panel->fSample->GetColor().Color(), underRing.Color());
  EXPECT_EQ(panel->fEdits->GetRGBColor(), underRing.Color());

  // On the presets tab the editors give their colour as it is, with their alpha.
  panel->SetShowAlpha(true);
  panel->fTabs->SetSelected(presets);
  // Alpha and colour are given separately, and setting the colour afterwards must not reset the
  // alpha: 90 and (10, 20, 30) join to (10, 20, 30, 90).
  panel->fEdits->SetAlpha(90);
  panel->fEdits->SetRGBColor(FColor(10, 20, 30));
  EXPECT_EQ(panel->GetColor(), FColorA(10, 20, 30, 90));
  EXPECT_EQ(panel->fSample->GetColor(), FColorA(10, 20, 30, 90));

  // The pipette picks black where no screen can be read; the alpha stays.
  test::ClickOn(FWindow.Get(), panel->fPipette);
  EXPECT_EQ(panel->GetColor(), FColorA(0, 0, 0, 90));
}

TEST_F(ColorDialogTest, EditorsSpacingFollowsTheScale) {
  // The spacing is 7 times the scale with the fraction cut off: 1.25 gives 8.75 and so 8, 1.5
  // gives 10.5 and so 10.
  const std::pair<double, int32_t> cases[] = {{1.0, 7}, {1.25, 8}, {1.5, 10}, {2.0, 14}};
  for (const auto& [scale, space] : cases) {
    SCOPED_TRACE(scale);
    FreeControls();
    Open(900, 800, false, scale);
    TFrameColorDlgPanel* panel = MakePanel();
    EXPECT_EQ(panel->fEdits->GetCtrlSpace(), space);
  }
}

// ---------------------------------------------------------------------------------------------
// The colour button

class ColorButtonTest : public ColorDialogTest {
 protected:
  // A clickable panel standing for the button.
  TFramePanel* MakeButton(const TRect& bounds) {
    TRef<TFramePanel> button = AllocFramePanel(Root()->AddFrame(), u"button");
    button->SetMouseMode(cmm_Click);
    button->SetColor(test::Rgb(0, 0, 255));
    button->SetBoundsRect(bounds);
    FControls.push_back(TRef<TFrameControl>(button.Get()));
    return button.Get();
  }
};

TEST_F(ColorButtonTest, SwatchSizeFollowsTheButton) {
  struct Case {
    double scale;
    TRect button;
    TRect swatch;
  };
  // The swatch is inset by 5 times the scale. At 1.5 that is 7.5: left and top become 7, while
  // right and bottom are 92.5 and 22.5 cut to 92 and 22, so the margin there is 8 pixels.
  const Case cases[] = {{1.0, {0, 0, 30, 20}, {5, 5, 25, 15}}, {1.5, {0, 0, 100, 30}, {7, 7, 92, 22}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    FreeControls();
    Open(200, 100, false, c.scale);
    TFramePanel* button = MakeButton(c.button);
    TColorDlgHelper* helper = GetBtnColorHelper(button);
    ASSERT_NE(helper, nullptr);
    // Asking again gives the helper already on the button, not a second one.
    EXPECT_EQ(GetBtnColorHelper(button), helper);
    EXPECT_EQ(helper->GetBounds(), c.swatch);
    // The point lies inside the swatch, yet the helper reports no hit, so a click on the swatch
    // goes to the button beneath.
    EXPECT_EQ(helper->HitTest(2, 2), 0);
  }
  // The helper follows the button's size; a button too small leaves no picture.
  FreeControls();
  Open(200, 100, false);
  TFramePanel* button = MakeButton(TRect{0, 0, 30, 20});
  TColorDlgHelper* helper = GetBtnColorHelper(button);
  button->SetSize(50, 40);
  EXPECT_EQ(helper->GetBounds(), (TRect{5, 5, 45, 35}));
  // A width of 10 less 5 on each side leaves 0. That alone is enough to drop the picture, although
  // the height of 30 would still leave 20.
  button->SetSize(10, 30);
  EXPECT_EQ(helper->GetWidth(), 0);
  EXPECT_EQ(helper->fImage, nullptr);
}

TEST_F(ColorButtonTest, PicturesOfTheSwatch) {
  // The magenta background sets the window apart from the blue faces of the buttons, so a swatch
  // drawn outside its button would show.
  Open(200, 60, false, 1.0, test::Rgb(255, 0, 255));
  const TFColorA face = test::Rgb(0, 0, 255);
  TColorDlgHelper* opaque = GetBtnColorHelper(MakeButton(TRect{0, 0, 50, 40}));
  TColorDlgHelper* half = GetBtnColorHelper(MakeButton(TRect{60, 0, 110, 40}));
  TColorDlgHelper* undefined = GetBtnColorHelper(MakeButton(TRect{120, 0, 170, 40}));
  const TFColorA halfRed = FColorA(255, 0, 0, 128);
  // Without ShowAlpha the alpha is dropped and half red becomes opaque red.
  opaque->SetColorProp(halfRed);
  EXPECT_EQ(opaque->GetColor(), CLA_RED);
  half->ShowAlpha = true;
  half->SetColorProp(halfRed);
  EXPECT_EQ(half->GetColor(), halfRed);
  undefined->SetColorProp(CLA_GREEN);
  undefined->SetNotDefine(true);
  // While undefined, the helper answers white whatever colour was set, here green.
  EXPECT_EQ(undefined->GetColor(), CLA_WHITE);

  TRef<TSysBitmap> frame = PaintAndKeep("colour_buttons.png");
  ASSERT_NE(frame, nullptr);
  // The frame is black at a quarter over the button's face.
  const TFColorA rim = test::Rgb(0, 0, uint8_t(255 * 191 / 255));
  auto expected = [&](int32_t x, int32_t y) -> TFColorA {
    // The buttons are 50 wide and start every 60 pixels, so a remainder of 50 or more is a gap.
    // The test for 170 is needed as well: at x = 180 the remainder is 0 again, but no fourth
    // button stands there.
    if (y >= 40 || x % 60 >= 50 || x >= 170) return test::Rgb(255, 0, 255);
    const int32_t lx = x % 60 - 5, ly = y - 5;
    if (lx < 0 || ly < 0 || lx >= 40 || ly >= 30) return face;
    if (lx == 0 || ly == 0 || lx == 39 || ly == 29) return rim;
    if (x < 60) return CLA_RED;
    // An undefined swatch draws its rim only, and the button's face shows through inside it.
    if (x >= 120) return face;
    // The chequers are 6 pixels wide, and a cell is white when its column and row are both even or
    // both odd. At lx 7, ly 3 the cell is column 1, row 0, hence grey. Half red is then blended
    // over it.
    TFColorA cell = ((lx / 6) & 1) == ((ly / 6) & 1) ? CLA_WHITE : FColorA(204, 204, 204, 255);
    DrawFColorAToFColorA(cell, halfRed);
    return cell;
  };
  EXPECT_TRUE(
      test::MatchesFormula(frame.Get(), expected, "colour_buttons", test::TPictureCompare{2, 0, true}));
}

TEST_F(ColorButtonTest, ClickOpensTheDialog) {
  TFramePanel* button = MakeButton(TRect{20, 20, 80, 50});
  TColorDlgHelper* helper = GetBtnColorHelper(button);
  helper->SetColorProp(CLA_RED);
  TRef<test::TEventLog> buttonLogRef = New<test::TEventLog>(), helperLogRef = New<test::TEventLog>();
  test::TEventLog& buttonLog = *buttonLogRef;
  test::TEventLog& helperLog = *helperLogRef;
  buttonLog.Watch(button, {1});
  helperLog.Watch(helper, {1});

  // OK: the colour chosen, both change events.
  TColorDlgState during = csNone;
  TFColorA offered = CLA_TRANSPARENT;
  // Queued before the click, because the click itself runs the dialog and returns only once it has
  // closed. That is also why the checks can follow directly after it.
  WhenShown([&](TFrameColorDlgPanel* panel, SDL_Window*) {
    during = helper->fState;
    offered = panel->GetColor();
    panel->SetRGB(nullptr, CLA_BLUE, true);
    ClickOk(panel);
  });
  {
    TWatchdog dog(60, "the colour button's dialog");
    // The middle of the button, which lies over the swatch too; the press must still reach the
    // button.
    Click(50, 35);
  }
  EXPECT_EQ(during, csShowing);
  EXPECT_EQ(offered, CLA_RED);
  EXPECT_EQ(helper->GetColor(), CLA_BLUE);
  EXPECT_EQ(helper->fState, csNone);
  ASSERT_EQ(buttonLog.Count(1), 1);
  // The total is checked as well, so that no event other than the change was logged for the
  // button.
  EXPECT_EQ(buttonLog.Ids.size(), 1u);
  EXPECT_EQ(helperLog.Count(1), 1);
  EXPECT_EQ(ColorCache()->GetColor(0), CLA_BLUE);

  // Cancel without live tracking: nothing changes, nothing is raised.
  WhenShown([](TFrameColorDlgPanel* panel, SDL_Window*) {
    panel->SetRGB(nullptr, CLA_GREEN, true);
    ClickCancel(panel);
  });
  {
    TWatchdog dog(60, "the colour button's dialog");
    Click(50, 35);
  }
  EXPECT_EQ(helper->GetColor(), CLA_BLUE);
  EXPECT_EQ(buttonLog.Count(1), 1);
  EXPECT_EQ(helperLog.Count(1), 1);

  // Live tracking follows the dialog and goes back on Cancel, undefined as before.
  helper->LiveTracking = true;
  // The helper starts undefined, with blue still stored, so Cancel has to bring back the undefined
  // state and not just a colour.
  helper->SetNotDefine(true);
  TFColorA traced = CLA_TRANSPARENT;
  WhenShown([&](TFrameColorDlgPanel* panel, SDL_Window*) {
    panel->SetRGB(nullptr, CLA_YELLOW, true);
    // Read while the dialog is still open: with live tracking, yellow must already have reached
    // the helper before anything is accepted.
    traced = helper->GetColor();
    ClickCancel(panel);
  });
  {
    TWatchdog dog(60, "the colour button's dialog");
    Click(50, 35);
  }
  EXPECT_EQ(traced, CLA_YELLOW);
  EXPECT_TRUE(helper->fNotDefine);
  EXPECT_EQ(helper->GetColor(), CLA_WHITE);
  // Since the previous Cancel the button has raised one more event, whereas the helper has raised
  // at least two.
  EXPECT_EQ(buttonLog.Count(1), 2);
  EXPECT_GE(helperLog.Count(1), 3);
}

TEST_F(ColorButtonTest, NoWindowNoDialog) {
  TFramePanel* button = MakeButton(TRect{20, 20, 80, 50});
  TColorDlgHelper* helper = GetBtnColorHelper(button);
  // An owner callback that answers something other than a window keeps the dialog shut.
  helper->OnGetFormServices = TGetFormServicesEvent::FromProc(
      [](void* data, TColorDlgHelper*) -> TRefObject* { return static_cast<TRefObject*>(data); }, button);
  // No step is queued to close a dialog, so one that opened by mistake would keep the click from
  // returning; the watchdog is there for that.
  TWatchdog dog(60, "a colour button without a window");
  Click(50, 35);
  EXPECT_EQ(helper->fState, csNone);
  EXPECT_EQ(ShownDialog(), nullptr);
}

}  // namespace
}  // namespace orv
