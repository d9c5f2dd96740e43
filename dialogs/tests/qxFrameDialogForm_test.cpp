// The dialog layout in real dialog windows (SDL's offscreen driver): the buttons row's geometry, the
// form's container above it, and the standard buttons closing the window from inside its modal run.

#include "dialogs/qxFrameDialogForm.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxLocal.h"
#include "text/qxTextServices.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::TWatchdog;

// Checks a dialog form's layout and its modal result on a dialog window separate from the host
// window that the base fixture opens. The form sits on the dialog's root and holds a container
// with a row of buttons below it; layout tests size the row or the form directly and read back
// bounds. Modal tests queue their clicks first and then enter the dialog's loop, which runs the
// clicks and returns the result once a button closes the window.
class DialogForm : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(400, 300, false);
    FDialog = AllocFrameForm(ffs_Dialog, false);
    ASSERT_NE(FDialog, nullptr);
    // The closing test reads the window after it has closed and runs it a second time, so closing
    // must not free it.
    FDialog->FreeOnClose = false;
    Form = New<TFrameDialogForm>(FDialog->Root, false, true, true);
  }
  void TearDown() override {
    // Released in the reverse order of creation: the form before the window whose root it was
    // built on, and both before the base fixture's teardown.
    Form = nullptr;
    FDialog = nullptr;
    TControlWindowTest::TearDown();
  }
  // The window run modally over the test window while Body runs in its loop; the modal result.
  // The button at exactly that size.
  static void Size(TFrameButton* button, int32_t width, int32_t height) {
    // The modes are set before the size, so that the exact size given is the one the layout works
    // with.
    button->SetHSizeMode(CSM_USER);
    button->SetVSizeMode(CSM_USER);
    button->SetSize(width, height);
  }
  bool RunModal(std::function<void()> body) {
    // Queued before ShowModal, which does not return until the window closes. Body therefore has
    // to end by closing the dialog; its captures by reference stay valid because the caller waits
    // here.
    Later(std::move(body));
    TWatchdog dog(60, "the dialog's modal run");
    return FDialog->ShowModal(FWindow.Get());
  }

  TRef<TFormServices> FDialog;
  TRef<TFrameDialogForm> Form;
};

TEST_F(DialogForm, RowIsRightAlignedAndCentred) {
  TButtonsPanel* row = Form->GetButtons();
  EXPECT_EQ(row->Margins.Left, 10);
  EXPECT_EQ(row->Margins.Top, 13);
  EXPECT_EQ(row->Margins.Right, 10);
  EXPECT_EQ(row->Margins.Bottom, 13);
  EXPECT_EQ(row->Spacing, 8);
  TFrameButton* a = row->AddButton(u"A", u"a", nullptr);
  TFrameButton* b = row->AddButton(u"B", u"b", nullptr);
  TFrameButton* c = row->AddButton(u"C", u"c", nullptr);
  ASSERT_TRUE(a && b && c);
  Size(a, 60, 19);
  Size(b, 70, 25);
  Size(c, 80, 21);
  row->SetSize(300, 60);
  // Placed from the right: 300 - 10 = 290 is C's right edge, 210 its left; B ends 8 before that at
  // 202, and A ends at 132 - 8 = 124. Between the margins 34 pixels of height remain, so C starts
  // at 13 + (34 - 21) / 2 = 19, the half pixel dropped.
  EXPECT_EQ(c->GetBounds(), (TRect{210, 19, 290, 40}));
  EXPECT_EQ(b->GetBounds(), (TRect{132, 17, 202, 42}));
  EXPECT_EQ(a->GetBounds(), (TRect{64, 20, 124, 39}));
  EXPECT_EQ(row->GetRequiredWidth(), 10 + 60 + 8 + 70 + 8 + 80 + 10);
  // The tallest button, B with 25, plus the top and bottom margins of 13 each.
  EXPECT_EQ(row->GetRequiredHeight(300), 25 + 26);
}

TEST_F(DialogForm, EmptyRowSitsAtTheBottomWithNoHeight) {
  TButtonsPanel* row = Form->GetButtons();
  // With no buttons the margins do not count either; otherwise this would be 20 and the height 26.
  EXPECT_EQ(row->GetRequiredWidth(), 0);
  EXPECT_EQ(row->GetRequiredHeight(100), 0);
  Form->SetSize(200, 150);
  EXPECT_EQ(row->GetBounds(), (TRect{0, 150, 200, 150}));
  EXPECT_EQ(Form->GetContainer()->GetBounds(), (TRect{0, 0, 200, 150}));
}

TEST_F(DialogForm, ContainerSizeAddsTheRowsHeight) {
  // Without a row the container fills the form.
  Form->SetContainerSize(300, 120);
  EXPECT_EQ(Form->GetHeight(), 120);
  TFrameButton* ok = Form->AddOkBtn(u"");
  ASSERT_NE(ok, nullptr);
  Size(ok, 75, 19);
  Form->SetContainerSize(300, 120);
  EXPECT_EQ(Form->GetWidth(), 300);
  // 120 for the container plus the row's 19 + 13 + 13 = 45.
  EXPECT_EQ(Form->GetHeight(), 165);
  EXPECT_EQ(Form->GetContainer()->GetBounds(), (TRect{0, 0, 300, 120}));
  EXPECT_EQ(Form->GetButtons()->GetBounds(), (TRect{0, 120, 300, 165}));
  EXPECT_EQ(ok->GetBounds(), (TRect{215, 13, 290, 32}));
}

TEST_F(DialogForm, NineButtonsKeepTheirOrder) {
  TButtonsPanel* row = Form->GetButtons();
  std::vector<TFrameButton*> added;
  // The captions are all the same; the names n0 to n8 tell the buttons apart.
  for (int i = 0; i < 9; ++i)
    added.push_back(row->AddButton(u"B", u"n" + std::u16string(1, char16_t(u'0' + i)), nullptr));
  ASSERT_EQ(row->GetCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(row->GetItem(i), added[size_t(i)]);
  EXPECT_EQ(row->GetItem(9), nullptr);
  EXPECT_EQ(row->GetItem(-1), nullptr);
  row->SetSize(2000, 50);
  for (int i = 1; i < 9; ++i) EXPECT_LT(added[size_t(i - 1)]->GetOrigin().X, added[size_t(i)]->GetOrigin().X);
}

TEST_F(DialogForm, StandardCaptionsAreLocalised) {
  EXPECT_EQ(Form->AddOkBtn(u"")->GetCaption()->GetText(), Lang(u"Common", u"BtnOk", u"Ok"));
  EXPECT_EQ(Form->AddCancelBtn(u"")->GetCaption()->GetText(), Lang(u"Common", u"BtnCancel", u"Cancel"));
  TFrameButton* given = Form->AddOkBtn(u"Fine");
  EXPECT_EQ(given->GetCaption()->GetText(), u"Fine");
  EXPECT_TRUE(given->GetDefaulted());
  // Index 1 is the Cancel button, added second; the OK button captioned Fine came after it.
  EXPECT_TRUE(Form->GetButtons()->GetItem(1)->GetCancel());
}

TEST_F(DialogForm, StandardButtonsCloseWithTheirResult) {
  TFrameButton* ok = Form->AddOkBtn(u"");
  TFrameButton* cancel = Form->AddCancelBtn(u"");
  TFrameButton* other = Form->GetButtons()->AddButton(u"Other", u"other", Form.Get());
  Form->SetContainerSize(300, 100);
  EXPECT_TRUE(RunModal([&] { ok->Click(); }));
  EXPECT_FALSE(FDialog->GetVisible());
  // The same window is run again, so the first result must not carry over into this one.
  EXPECT_FALSE(RunModal([&] {
    other->Click();
    // Another button leaves the window open.
    EXPECT_TRUE(FDialog->GetVisible());
    cancel->Click();
  }));
}

}  // namespace
}  // namespace orv
