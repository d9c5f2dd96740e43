// The OK/Cancel row in a real window: button places at three scales, the row's height, captions
// from the language table or a text source, clicks and Escape (with modifiers, without buttons,
// without a handler) reported once each as 1 or 2.

#include "editorkit/qxFrameModalPanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxLocal.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// A helper built on a panel creates the requested buttons there, places them from the right edge,
// and turns clicks and Escape into a result passed to its handler. The fixture opens a window with
// such a row along its bottom and collects the results in a vector, so a missing or doubled report
// shows as a wrong list. Placement is checked against the panel's size and the scaled spacing.
// Captions come from a handler if one is set, and are read anew by DoLocalization.
constexpr uint16_t vkEscape = 27;

// Receives the helper's events. The handlers are bound to this object's address, so it has to
// outlive the helper; as a fixture member it does.
struct TResults {
  std::vector<int32_t> Got;
  void OnResult(TModalFormHelper*, int32_t result) { Got.push_back(result); }
  // Hands back the default it was offered, which makes the helper's own captions visible to a
  // test.
  std::u16string Echo(const std::u16string&, const std::u16string& def) { return def; }
  // Only the OK id is told apart; any other id gets the Cancel word.
  std::u16string German(const std::u16string& id, const std::u16string&) {
    return id == u"BtnOK_nohotkey" ? u"Gut" : u"Abbrechen";
  }
};

class ModalPanelTest : public test::TControlWindowTest {
 protected:
  void OpenRow(double scale, TBtnSet buttons) {
    test::UseTestFonts();
    Open(400, 200, false, scale);
    Panel = AllocFramePanel(Root()->AddFrame(), u"row");
    // The row is 50 high and starts at y 150; the centring checks use the first number and the
    // click points the second.
    Panel->SetBoundsRect(TRect{0, 150, 400, 200});
    FHelper = New<TModalFormHelper>(Panel.Get(), buttons);
    FHelper->OnResult = TModalResultEvent::Of<&TResults::OnResult>(&FResults);
  }
  void TearDown() override {
    // The helper goes before the panel it was built on. TRANSLATE is global, so it is cleared to
    // keep one test's table out of the next.
    FHelper = nullptr;
    Panel = nullptr;
    TRANSLATE = nullptr;
    TControlWindowTest::TearDown();
  }
  std::u16string Text(TFrameButton* b) { return b->GetCaption()->GetText(); }
  TRef<TFramePanel> Panel;
  TRef<TModalFormHelper> FHelper;
  TResults FResults;
};

TEST_F(ModalPanelTest, ButtonsStandAtTheRightEdgeAtEachScale) {
  struct Case {
    double scale;
    int32_t s;
  };
  // The gap is 10 times the scale in whole pixels: 12.5 gives 12.
  for (const Case c : {Case{1.0, 10}, Case{1.25, 12}, Case{1.5, 15}}) {
    SCOPED_TRACE(c.scale);
    OpenRow(c.scale, TBtnSet{bsOk, bsCancel});
    if (IsSkipped()) return;
    EXPECT_EQ(FHelper->GetSpace(), c.s);
    Paint();
    TFrameButton* ok = FHelper->fOkButton;
    TFrameButton* cancel = FHelper->fCancelButton;
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(ok->GetDefaulted());
    EXPECT_TRUE(cancel->GetCancel());
    // The row is built from the right: at scale 1.0 Cancel ends at 390, and OK ends 10 before
    // Cancel begins.
    EXPECT_EQ(cancel->GetBounds().Right, 400 - c.s);
    EXPECT_EQ(ok->GetBounds().Right, cancel->GetBounds().Left - c.s);
    EXPECT_EQ(cancel->GetOrigin().Y, (50 - cancel->GetHeight()) / 2);
    EXPECT_EQ(ok->GetOrigin().Y, (50 - ok->GetHeight()) / 2);
    // The row follows the panel's width.
    Panel->SetSize(300, 50);
    EXPECT_EQ(cancel->GetBounds().Right, 300 - c.s);
    EXPECT_EQ(ok->GetBounds().Right, cancel->GetBounds().Left - c.s);
    FHelper = nullptr;
    Panel = nullptr;
  }
}

TEST_F(ModalPanelTest, CancelOnlyRowAndItsHeight) {
  OpenRow(1.0, TBtnSet{bsCancel});
  if (IsSkipped()) return;
  EXPECT_EQ(FHelper->fOkButton, nullptr);
  ASSERT_NE(FHelper->fCancelButton, nullptr);
  EXPECT_EQ(FHelper->fCancelButton->GetBounds().Right, 390);
  // The button's height plus one gap of 10 above and one below.
  EXPECT_EQ(FHelper->GetRequiredHeight(), FHelper->fCancelButton->GetHeight() + 20);
  EXPECT_GT(FHelper->fCancelButton->GetHeight(), 0);
  PaintAndKeep("modal_cancel_only.png");
}

TEST_F(ModalPanelTest, CaptionsFromTheTableOrTheTextSource) {
  OpenRow(1.0, TBtnSet{bsOk, bsCancel});
  if (IsSkipped()) return;
  EXPECT_EQ(Text(FHelper->fOkButton), u"Ok");
  EXPECT_EQ(Text(FHelper->fCancelButton), u"Cancel");
  FHelper->OnGetText = TModalTextEvent::Of<&TResults::German>(&FResults);
  FHelper->DoLocalization();
  EXPECT_EQ(Text(FHelper->fOkButton), u"Gut");
  EXPECT_EQ(Text(FHelper->fCancelButton), u"Abbrechen");
  FHelper->OnGetText = TModalTextEvent::Of<&TResults::Echo>(&FResults);
  // Echo returns what it is given, so getting "Ok" and "Cancel" back shows that the defaults
  // offered are the original captions and not the German ones now on the buttons.
  FHelper->DoLocalization();
  EXPECT_EQ(Text(FHelper->fOkButton), u"Ok");
  EXPECT_EQ(Text(FHelper->fCancelButton), u"Cancel");
  PaintAndKeep("modal_row.png");
}

TEST_F(ModalPanelTest, ClicksAndEscapeReportOnce) {
  OpenRow(1.0, TBtnSet{bsOk, bsCancel});
  if (IsSkipped()) return;
  Paint();
  auto centre = [](TFrameButton* b) {
    const TRect r = b->GetBounds();
    // Button bounds are relative to the panel, so its top, 150, is added to get a window point;
    // its left is 0.
    return TPoint{(r.Left + r.Right) / 2, 150 + (r.Top + r.Bottom) / 2};
  };
  const TPoint ok = centre(FHelper->fOkButton), cancel = centre(FHelper->fCancelButton);
  Hover(ok.X, ok.Y);
  Click(ok.X, ok.Y);
  EXPECT_EQ(FResults.Got, (std::vector<int32_t>{1}));
  Hover(cancel.X, cancel.Y);
  Click(cancel.X, cancel.Y);
  EXPECT_EQ(FResults.Got, (std::vector<int32_t>{1, 2}));
  for (const TShiftState shift : {TShiftState{}, TShiftState{ssShift}, TShiftState{ssCtrl, ssAlt}}) {
    // Emptied on each pass, so exactly one 2 per key press is required.
    FResults.Got.clear();
    EXPECT_TRUE(Key(vkEscape, kDown, shift));
    EXPECT_EQ(FResults.Got, (std::vector<int32_t>{2}));
  }
  // Other keys are left alone.
  FResults.Got.clear();
  EXPECT_FALSE(Key('A', kDown));
  EXPECT_TRUE(FResults.Got.empty());
}

TEST_F(ModalPanelTest, EscapeWithoutButtonsOrHandler) {
  OpenRow(1.0, TBtnSet{});
  if (IsSkipped()) return;
  EXPECT_EQ(FHelper->fOkButton, nullptr);
  EXPECT_EQ(FHelper->fCancelButton, nullptr);
  // An empty set adds no controls at all, yet the helper still answers Escape, so the key does not
  // depend on a Cancel button.
  EXPECT_EQ(Panel->GetCount(), 0);
  EXPECT_TRUE(Key(vkEscape, kDown, TShiftState{ssShift}));
  EXPECT_EQ(FResults.Got, (std::vector<int32_t>{2}));
  // With no button height to add, only the two gaps of 10 are left.
  EXPECT_EQ(FHelper->GetRequiredHeight(), 20);

  FHelper->OnResult = nullptr;
  FResults.Got.clear();
  // The key still counts as handled when nobody is there to take the result.
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_TRUE(FResults.Got.empty());
  // Escape going up is nobody's business.
  EXPECT_FALSE(Key(vkEscape, kUp));
}

TEST_F(ModalPanelTest, DisabledCancelStillReportsEscape) {
  OpenRow(1.0, TBtnSet{bsOk, bsCancel});
  if (IsSkipped()) return;
  // Escape is reported by the helper itself and not as a click on Cancel, so disabling the button
  // does not block it.
  FHelper->fCancelButton->SetEnabled(false);
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_EQ(FResults.Got, (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace orv
