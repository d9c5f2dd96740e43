// The About box in a real dialog window (SDL's offscreen driver, drawn through OpenGL): made once and
// shown again, its texts and buttons, its picture, and what its buttons do, with the desktop's
// opener pointed at a stub that writes its arguments.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialogs/qxFrameMessageBox.h"
#include "foundation/posix/posixProcess.h"
#include "player/RunAppProc.h"
#include "player/qxViewerUtils.h"
#include "player/qxZylViewerActions.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::TWatchdog;

// The About box while its window is up: the visible dialog whose caption is the product name.
TFrameMessageBox* VisibleAboutBox() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    TFormServices* services = form ? form->Services : nullptr;
    if (!services || !services->GetVisible() || services->GetCaption() != qxViewerUtils::GetProductName())
      continue;
    for (int32_t i = 0; services->Root && i < services->Root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TFrameMessageBox*>(services->Root->GetControl(i))) return box;
  }
  return nullptr;
}

// A click in the middle of a control through the box window's mouse routing.
void ClickOn(TFrameMessageBox* box, TFrameControl* control) {
  auto* services = dynamic_cast<TDrawFormServices*>(box->Window.Get());
  ASSERT_NE(services, nullptr);
  const TPoint a = control->ClientToAbsolute(control->GetWidth() / 2, control->GetHeight() / 2);
  const TPoint o = services->Root->ClientToAbsolute(0, 0);
  for (const TMouseAction action : {mMove, mDown, mUp})
    services->GetForm()->Mouse(action == mDown ? TShiftState{ssLeft} : TShiftState{}, a.X - o.X, a.Y - o.Y,
                               action == mMove ? 0 : 1, action);
}

void PressKey(TFrameMessageBox* box, uint16_t code) {
  auto* services = dynamic_cast<TDrawFormServices*>(box->Window.Get());
  ASSERT_NE(services, nullptr);
  for (const TKeyAction action : {kDown, kUp}) {
    uint16_t key = code;
    services->GetForm()->KeyPress(TShiftState{}, key, action);
  }
}

class AboutBox : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(600, 400, false);
    App->ProcessMessages();
    FStub = Dir.File("opener.sh");
    Output = Dir.File("args");
    test::MakeFile(FStub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + Output + "'\n");
    chmod(FStub.c_str(), 0755);
    FEnv.Set(ORV_OPEN_PROGRAM_VARIABLE, FStub);
  }
  // What the opener received once every child ended; empty when it did not run.
  std::string Opened() {
    EXPECT_TRUE(WaitDetachedProcesses(20000));
    const std::string text = test::Exists(Output) ? test::FileContent(Output) : std::string();
    std::remove(Output.c_str());
    return text;
  }
  // ShowAboutMessage over the test window while Input acts on the box once its modal run began.
  void Show(std::function<void(TFrameMessageBox*)> input) {
    Pending = std::move(input);
    WhenShown(200);
    TWatchdog dog(60, "the About box's modal run");
    qxViewerUtils::ShowAboutMessage(FWindow.Get());
  }
  void WhenShown(int32_t tries) {
    Later([this, tries] {
      TFrameMessageBox* box = VisibleAboutBox();
      if (!box) {
        if (tries > 0)
          WhenShown(tries - 1);
        else
          ADD_FAILURE() << "no About box came up";
        return;
      }
      Pending(box);
    });
  }

  test::TTempDir Dir;
  std::string FStub;
  std::string Output;
  test::TEnvOverride FEnv;
  std::function<void(TFrameMessageBox*)> Pending;
};

TEST(ProductName, VersionWithDotAndBeta) {
  EXPECT_EQ(qxViewerUtils::GetProductName(), u"Orvandel Player 12.0 Beta 1");
}

// The box is kept for the whole run and remembers the mouse of its last showing: the picture is
// taken at the first one, before any other test of the box clicks in it.
TEST_F(AboutBox, ThePicture) {
  Show([](TFrameMessageBox* box) {
    auto* services = dynamic_cast<TDrawFormServices*>(box->Window.Get());
    ASSERT_NE(services, nullptr);
    services->Update();
    TRef<TSysBitmap> frame = test::ReadBackFrame(test::Drawer3D(services->GetForm()));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/about_box.png"));
    EXPECT_TRUE(test::MatchesReference(frame.Get(), "about_box.png", test::TPictureCompare{8, 40, true}));
    box->Window->CloseForm(false);
  });
}

TEST_F(AboutBox, MadeOnceShownAgainAndItsButtons) {
  TFrameMessageBox* first = nullptr;
  Show([&](TFrameMessageBox* box) {
    first = box;
    EXPECT_EQ(box->ModalResult, -1);
    ASSERT_EQ(box->GetBtnCount(), 2);
    EXPECT_EQ(box->GetBtn(0)->GetCaption()->GetText(), u"Visit Website");
    EXPECT_TRUE(box->GetBtn(0)->GetDefaulted());
    EXPECT_EQ(box->GetBtn(1)->GetCaption()->GetText(), u"OK");
    EXPECT_TRUE(box->GetBtn(1)->GetCancel());
    ASSERT_GE(box->GetLines().size(), 3u);
    EXPECT_EQ(box->GetLines().front()->GetText().rfind(u"Orvandel Player application plays shows", 0), 0u);
    bool emptyLine = false;
    for (TFrameCaption* line : box->GetLines()) {
      emptyLine = emptyLine || line->GetText().empty();
      EXPECT_LE(line->GetWidth(), 420);
    }
    EXPECT_TRUE(emptyLine);
    EXPECT_GT(box->GetIcon()->GetWidth(), 0);
    ClickOn(box, box->GetBtn(1));
  });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Opened(), "");

  // The same box again; Escape only closes it.
  TFrameMessageBox* second = nullptr;
  Show([&](TFrameMessageBox* box) {
    second = box;
    EXPECT_EQ(box->ModalResult, -1);
    PressKey(box, 27);
  });
  EXPECT_EQ(second, first);
  EXPECT_EQ(Opened(), "");

  // The first button sends the site to the opener.
  Show([](TFrameMessageBox* box) { ClickOn(box, box->GetBtn(0)); });
  EXPECT_EQ(Opened(), std::string(test::N(ABOUTSITEADDRESS)) + '\0');
}

TEST_F(AboutBox, TheWindowsMenuHoldsThePlayerEntry) {
  TRef<TActionsSet> actions = qxZylViewerActions::InitActions();
  TRef<TMainMenuActionsHelper> bar =
      qxZylViewerActions::CreateZylViewerMainMenu(actions.Get(), FWindow.Get());
  TMenuServices* menu = FWindow->GetMenu();
  if (!menu) GTEST_SKIP() << "the window has no menu services";
  ASSERT_EQ(menu->MainCount, 1);
  ASSERT_NE(menu->GetMainItem(0)->Popup, nullptr);
  EXPECT_EQ(menu->GetMainItem(0)->Popup->GetCount(), 3);
  EXPECT_TRUE(menu->GetMainItem(0)->Popup->Item(1).IsDivider());
}

}  // namespace
}  // namespace orv
