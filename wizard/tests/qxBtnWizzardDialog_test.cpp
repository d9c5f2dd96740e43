// The button wizard's dialog in real windows with its modal run going (SDL's offscreen driver): its
// size, caption and starting description, OK and Cancel saving nothing, the preset pop-up below its
// button with the closing click not reopening it, the saved-presets sub list opening on hover and
// hiding after its delay (test clock), and adding, replacing and deleting user presets through the
// input box and the questions, each saved to the preset file at once.
#include "wizard/qxBtnWizzardDialog.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "dialogs/qxFrameInputBox.h"
#include "dialogs/qxFrameListBox.h"
#include "dialogs/qxFrameMessageBox.h"
#include "dialogs/qxPopupForm.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxUTF8.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxStdFrameControls.h"
#include "wizard/qxBtnWizzardPanel.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Later;
using test::TWatchdog;

std::string Preset(const std::string& name, const std::string& color1) {
  return "{\"Name\":\"" + name + "\",\"None\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"" + color1 +
         "\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF000000\"}}}";
}

std::string PresetFileText(const std::vector<std::string>& presets) {
  std::string text = "Version = 3\r\n";
  for (const std::string& p : presets) text += "object button:description\r\n  Value = " + p + "\r\nend\r\n";
  return text;
}

// The first control of type T on a visible window of the program.
template <class T>
T* Shown() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    if (!form || !form->Services || !form->Services->GetVisible()) continue;
    TFrameControl* root = form->Services->Root;
    for (int32_t i = 0; root && i < root->GetCount(); ++i)
      if (auto* c = dynamic_cast<T*>(root->GetControl(i))) return c;
  }
  return nullptr;
}

// Runs Step once a window holding a T is up; one that never comes fails.
template <class T>
void WhenShown(std::function<void(T*)> step, int32_t tries = 400) {
  Later([step = std::move(step), tries]() mutable {
    T* c = Shown<T>();
    if (!c) {
      if (tries > 0)
        WhenShown<T>(std::move(step), tries - 1);
      else
        ADD_FAILURE() << "the window did not come up";
      return;
    }
    step(c);
  });
}

TDrawFrameForm* FormOf(TFormServices* services) {
  auto* draw = dynamic_cast<TDrawFormServices*>(services);
  return draw ? draw->GetForm() : nullptr;
}

// The point of the control (X, Y) in its window's client coordinates.
TPoint InWindow(TFormServices* services, TFrameControl* control, int32_t x, int32_t y) {
  const TPoint a = control->ClientToAbsolute(x, y);
  const TPoint o = services->Root->ClientToAbsolute(0, 0);
  return TPoint{a.X - o.X, a.Y - o.Y};
}

void HoverOn(TFormServices* services, TFrameControl* control, int32_t dx = 0) {
  const TPoint p = InWindow(services, control, control->GetWidth() / 2 + dx, control->GetHeight() / 2);
  FormOf(services)->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
}

class WizardDialog : public test::TDialogWindowTest {
 protected:
  void SetUp() override {
    TDialogWindowTest::SetUp();
    FEnv.Set("XDG_CACHE_HOME", FTemp.Path());
    FSavedReadOnly = STOREPATH_READONLY;
    FSavedUser = STOREPATH_USER;
    STOREPATH_READONLY = test::U(FTemp.File("readonly"));
    STOREPATH_USER = test::U(FTemp.File("user"));
  }
  void TearDown() override {
    FDialog = nullptr;
    STOREPATH_READONLY = FSavedReadOnly;
    STOREPATH_USER = FSavedUser;
    TDialogWindowTest::TearDown();
  }
  std::string FileOf(const std::u16string& folder) { return test::N(GetButtonThemeFileName(folder)); }
  void WritePresets(const std::u16string& folder, const std::vector<std::string>& presets) {
    const std::string path = FileOf(folder);
    fs::create_directories(fs::path(path).parent_path());
    test::MakeFile(path, PresetFileText(presets));
  }
  std::string ReadUserFile() {
    const std::string path = FileOf(STOREPATH_USER);
    return fs::exists(path) ? test::FileContent(path) : std::string("<none>");
  }
  // Shows the dialog; Step runs once its window is up.
  bool Show(std::function<void(TButtonGenerationDialog*)> step) {
    if (!FDialog) FDialog = New<TButtonGenerationDialog>(FWindow.Get());
    TButtonGenerationDialog* dialog = FDialog.Get();
    WhenUp(dialog, std::move(step), 400);
    TWatchdog dog(60, "the wizard dialog's modal run");
    return FDialog->ShowDialog();
  }
  static void WhenUp(TButtonGenerationDialog* d, std::function<void(TButtonGenerationDialog*)> step,
                     int32_t tries) {
    Later([d, step = std::move(step), tries]() mutable {
      if (d->Form->GetVisible()) {
        step(d);
        // A step that stopped early still ends the run.
        if (d->Form->GetVisible()) d->Form->CloseForm(false);
      } else if (tries > 0) {
        WhenUp(d, std::move(step), tries - 1);
      } else {
        ADD_FAILURE() << "the wizard dialog did not come up";
      }
    });
  }
  static TButtonPresetManager* Manager(TButtonGenerationDialog* d) {
    return d->ModalHelper->PresetManager.Get();
  }
  static void ClickOk(TButtonGenerationDialog* d) { test::ClickOn(d->Form.Get(), d->ModalHelper->fOkButton); }
  static void ClickCancel(TButtonGenerationDialog* d) {
    test::ClickOn(d->Form.Get(), d->ModalHelper->fCancelButton);
  }
  static void PulseAt(TFormServices* services, uint32_t now) {
    test::TTestClockScope::Now = now;
    TDrawFrameForm* form = FormOf(services);
    form->fLastPulse = now - 1000;
    form->OnPulseAniTimer(nullptr);
  }

  test::TTempDir FTemp;
  test::TEnvOverride FEnv;
  std::u16string FSavedReadOnly, FSavedUser;
  TRef<TButtonGenerationDialog> FDialog;
};

TEST_F(WizardDialog, StartsFromTheDefaultThenTheFirstPresetAndOkGivesTheDescription) {
  if (IsSkipped()) GTEST_SKIP();
  // Both folders empty: the default description, blue three-part gradient.
  FDialog = New<TButtonGenerationDialog>(FWindow.Get());
  TRef<TJSONItem> json = FDialog->GetJSON();
  EXPECT_EQ(test::N(JSONItemToText(json.Get(), 0).ToString()),
            test::N(JSONItemToText(FDialog->WizardPanel->Generator->GetJSON().Get(), 0).ToString()));
  const TButtonDescription& none = FDialog->WizardPanel->Generator->Descriptions[bsNone];
  EXPECT_EQ(none.FillType, fctY3Gradient);
  EXPECT_EQ(ColorToHexText(none.Color1), u"FF0000FF");
  EXPECT_EQ(ColorToHexText(none.BorderColor), u"FF01BAFF");
  FDialog = nullptr;

  WritePresets(STOREPATH_READONLY, {Preset("Green", "FF00FF00"), Preset("Red", "FFFF0000")});
  WritePresets(STOREPATH_USER, {Preset("Mine", "FF123456")});
  const std::string userBefore = ReadUserFile();
  FDialog = New<TButtonGenerationDialog>(FWindow.Get());
  ASSERT_EQ(FDialog->PresetLists.size(), 2u);
  EXPECT_TRUE(FDialog->PresetLists[0]->ReadOnly);
  EXPECT_FALSE(FDialog->PresetLists[1]->ReadOnly);
  EXPECT_EQ(FDialog->WizardPanel->Generator->Name, u"Green");
  int32_t li = -1, ii = -1;
  EXPECT_TRUE(FDialog->FindPreset(u"mine", li, ii));
  EXPECT_EQ(li, 1);
  EXPECT_EQ(ii, 0);
  EXPECT_EQ(FDialog->GetUserPresets(), FDialog->PresetLists[1].Get());

  std::u16string caption;
  TSize client{};
  const bool ok = Show([&](TButtonGenerationDialog* d) {
    caption = d->Form->GetCaption();
    client = TSize{d->Form->Root->GetWidth(), d->Form->Root->GetHeight()};
    d->Form->Update();
    TRef<TSysBitmap> frame = test::ReadBackFrame(test::Drawer3D(FormOf(d->Form.Get())));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/wizard_dialog.png"));
    // The preview shows the first preset: green, left of its caption.
    TFrameControl* sample = d->WizardPanel->SampleImage;
    ASSERT_NE(sample, nullptr);
    const TPoint c = InWindow(d->Form.Get(), sample, sample->GetWidth() / 4, sample->GetHeight() / 2);
    const TFColorA px = test::PixelAt(frame.Get(), c.X, c.Y);
    EXPECT_GT(px.G, 200);
    EXPECT_LT(px.R, 60);
    EXPECT_LT(px.B, 60);
    // The whole preview as drawn.
    const TPoint from = InWindow(d->Form.Get(), sample, 0, 0);
    const TPoint to = InWindow(d->Form.Get(), sample, sample->GetWidth(), sample->GetHeight());
    EXPECT_TRUE(test::MatchesReference(
        test::CropBgra(frame.Get(), from.X, from.Y, to.X - from.X, to.Y - from.Y).Get(),
        "wizard_dialog_preview.png", {2, 0}));
    ClickOk(d);
  });
  EXPECT_TRUE(ok);
  const double sx = FDialog->Form->Root->GetControlStyles()->ScaleX;
  const double sy = FDialog->Form->Root->GetControlStyles()->ScaleY;
  EXPECT_EQ(caption, u"Button Wizard?");
  EXPECT_EQ(client.cx, int32_t(std::lround(560 * sx)));
  EXPECT_EQ(client.cy, int32_t(std::lround(280 * sy)));
  // The bottom row: the preset button left, the link right of it, OK and Cancel at the right.
  TBTNWizardModalHelper* helper = FDialog->ModalHelper.Get();
  ASSERT_NE(helper->PresetButton, nullptr);
  ASSERT_NE(helper->AddLink, nullptr);
  EXPECT_EQ(helper->PresetButton->GetCaption()->GetText(), u"Manage Preset?");
  EXPECT_EQ(helper->PresetButton->GetWidth(), int32_t(std::lround(CMAXBTNWIDTH * sx)));
  EXPECT_EQ(helper->AddLink->GetText(), u"BTNList_AddPreset");
  EXPECT_GT(helper->AddLink->GetBounds().Left, helper->PresetButton->GetBounds().Right);
  EXPECT_LT(helper->AddLink->GetBounds().Right, helper->fOkButton->GetBounds().Left);
  EXPECT_EQ(FDialog->BottomPanel->GetBounds().Bottom, client.cy);
  EXPECT_EQ(FDialog->TopPanel->GetBounds().Bottom, FDialog->BottomPanel->GetBounds().Top);

  TRef<TJSONItem> result = FDialog->GetJSON();
  for (const char16_t* key : {u"Name", u"None", u"Hot", u"Pressed"}) {
    SCOPED_TRACE(test::N(key));
    EXPECT_NE(TJSONItem::Find(result.Get(), key), nullptr);
  }
  EXPECT_NE(FDialog->GetData().find(u"\"Green\""), std::u16string::npos);
  ASSERT_NE(FDialog->GetButton(bsNone), nullptr);
  EXPECT_EQ(ReadUserFile(), userBefore);

  // Cancel answers false and saves nothing either.
  EXPECT_FALSE(Show([](TButtonGenerationDialog* d) { ClickCancel(d); }));
  EXPECT_EQ(ReadUserFile(), userBefore);
}

TEST_F(WizardDialog, ThePopupOpensBelowItsButtonAndTheClosingClickDoesNotReopenIt) {
  if (IsSkipped()) GTEST_SKIP();
  WritePresets(STOREPATH_READONLY, {Preset("Green", "FF00FF00"), Preset("Red", "FFFF0000")});
  WritePresets(STOREPATH_USER, {Preset("Mine", "FF123456"), Preset("Other", "FF654321")});
  Show([&](TButtonGenerationDialog* d) {
    TButtonPresetManager* m = Manager(d);
    TFrameButton* button = d->ModalHelper->PresetButton;
    test::TTestClockScope::Now = 10000;
    test::ClickOn(d->Form.Get(), button);
    ASSERT_NE(m->Popup, nullptr);
    TFormServices* pop = m->Popup->Window.Get();
    ASSERT_TRUE(pop->GetVisible());
    // The saved-presets row on top, then the read-only presets; the sub list hidden.
    TFrameList* list = m->MainList->List.Get();
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItem(0), m->SubListItem);
    EXPECT_EQ(m->SubListItem->Caption->GetText(), u"Saved presets?");
    EXPECT_FALSE(m->SubList->GetVisible());
    // Below the button, left edges aligned, as wide as the button.
    const TRect pb = pop->GetBounds();
    const TPoint below = button->ClientToAbsolute(0, button->GetHeight());
    EXPECT_EQ(m->Popup->GetWidth(), button->GetWidth());
    EXPECT_EQ(m->MainList->GetWidth(), button->GetWidth());
    EXPECT_NEAR(pb.Left, below.X, 1);
    EXPECT_NEAR(pb.Top, below.Y, 1);

    // Hovering "Saved presets?" for its delay opens the sub list beside the main list.
    PulseAt(pop, 20000);
    pop->Update();
    HoverOn(pop, m->SubListItem);
    HoverOn(pop, m->SubListItem, 1);
    EXPECT_TRUE(m->SubListItem->HoverPending);
    PulseAt(pop, 20500);
    ASSERT_TRUE(m->SubList->GetVisible());
    EXPECT_EQ(m->SubList->List->GetCount(), 2);
    EXPECT_EQ(m->Popup->GetWidth(), 2 * button->GetWidth());
    EXPECT_EQ(m->SubList->GetBounds().Left, button->GetWidth());
    // Leaving the sub list: still shown at 500 ms, hidden after more than that.
    TFrameListItem* mine = m->SubList->List->GetItem(0);
    HoverOn(pop, mine);
    HoverOn(pop, m->MainList->List->GetItem(1));
    ASSERT_TRUE(m->HidePending);
    const uint32_t left = m->LeaveTime;
    PulseAt(pop, left + 500);
    EXPECT_TRUE(m->SubList->GetVisible());
    PulseAt(pop, left + 501);
    EXPECT_FALSE(m->SubList->GetVisible());
    EXPECT_FALSE(m->HidePending);
    EXPECT_EQ(m->Popup->GetWidth(), button->GetWidth());

    // Closing it; a click on the button within 500 ms does not reopen it, a later one does.
    test::TTestClockScope::Now = 30000;
    m->Popup->Close();
    EXPECT_FALSE(pop->GetVisible());
    test::TTestClockScope::Now = 30499;
    test::ClickOn(d->Form.Get(), button);
    EXPECT_FALSE(pop->GetVisible());
    test::TTestClockScope::Now = 30500;
    test::ClickOn(d->Form.Get(), button);
    EXPECT_TRUE(pop->GetVisible());
    // Clicking a preset loads it and closes the pop-up.
    auto* red = dynamic_cast<TButtonListItem*>(m->MainList->List->GetItem(2));
    ASSERT_NE(red, nullptr);
    test::ClickOn(pop, red);
    EXPECT_EQ(d->WizardPanel->Generator->Name, u"Red");
    EXPECT_FALSE(pop->GetVisible());
    ClickCancel(d);
  });
}

TEST_F(WizardDialog, AddingReplacingAndDeletingSaveTheUserPresets) {
  if (IsSkipped()) GTEST_SKIP();
  fs::create_directories(test::N(STOREPATH_USER));
  std::vector<std::u16string> proposed;
  Show([&](TButtonGenerationDialog* d) {
    TButtonPresetManager* m = Manager(d);
    TButtonPresetList* user = d->GetUserPresets();
    ASSERT_NE(user, nullptr);
    // Adding through the link: the proposed name taken as it is.
    WhenShown<TInputBoxFrame>([&](TInputBoxFrame* box) {
      proposed.push_back(box->GetText());
      EXPECT_EQ(box->Window->GetCaption(), u"Save preset?");
      test::ClickOn(box->Window.Get(), box->OkButton);
    });
    test::ClickOn(d->Form.Get(), d->ModalHelper->AddLink);
    ASSERT_EQ(user->GetCount(), 1);
    EXPECT_EQ(GetPresetName(user->GetItems(0)), u"My button?");
    const std::string saved = ReadUserFile();
    EXPECT_NE(saved.find("My button?"), std::string::npos);

    // Again: "My button?1" is proposed; typing the existing name asks; its second button keeps all.
    d->SetData(u"{\"None\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"FF00FF00\"}}}");
    WhenShown<TInputBoxFrame>([&](TInputBoxFrame* box) {
      proposed.push_back(box->GetText());
      box->SetText(u"my button?");
      WhenShown<TFrameMessageBox>([&](TFrameMessageBox* q) {
        EXPECT_EQ(q->Window->GetCaption(), u"my button?");
        test::ClickOn(q->Window.Get(), q->GetBtn(1));
      });
      test::ClickOn(box->Window.Get(), box->OkButton);
    });
    m->DoAddPreset();
    ASSERT_EQ(user->GetCount(), 1);
    EXPECT_EQ(ReadUserFile(), saved);
    // The first button replaces it in place and saves.
    WhenShown<TInputBoxFrame>([&](TInputBoxFrame* box) {
      box->SetText(u"my button?");
      WhenShown<TFrameMessageBox>([&](TFrameMessageBox* q) { test::ClickOn(q->Window.Get(), q->GetBtn(0)); });
      test::ClickOn(box->Window.Get(), box->OkButton);
    });
    m->DoAddPreset();
    ASSERT_EQ(user->GetCount(), 1);
    EXPECT_NE(ReadUserFile(), saved);
    EXPECT_NE(ReadUserFile().find("FF00FF00"), std::string::npos);
    EXPECT_EQ(LoadButtonPresetList(STOREPATH_USER, false)->GetCount(), 1);

    // Deleting from the sub list asks first: Cancel keeps it, OK removes it and saves.
    test::TTestClockScope::Now = 50000;
    test::ClickOn(d->Form.Get(), d->ModalHelper->PresetButton);
    ASSERT_NE(m->SubListItem, nullptr);
    m->DoShowSubList(m->SubListItem);
    auto* row = dynamic_cast<TButtonListItem*>(m->SubList->List->GetItem(0));
    ASSERT_NE(row, nullptr);
    const std::string before = ReadUserFile();
    WhenShown<TFrameMessageBox>([](TFrameMessageBox* q) { test::ClickOn(q->Window.Get(), q->GetBtn(1)); });
    row->PerformEvent(101, nullptr);
    EXPECT_EQ(user->GetCount(), 1);
    EXPECT_EQ(ReadUserFile(), before);
    WhenShown<TFrameMessageBox>([](TFrameMessageBox* q) {
      EXPECT_EQ(q->Window->GetCaption(), u"Delete preset?");
      test::ClickOn(q->Window.Get(), q->GetBtn(0));
    });
    row = dynamic_cast<TButtonListItem*>(m->SubList->List->GetItem(0));
    row->PerformEvent(101, nullptr);
    EXPECT_EQ(user->GetCount(), 0);
    EXPECT_EQ(LoadButtonPresetList(STOREPATH_USER, false)->GetCount(), 0);
    if (m->Popup) m->Popup->Close();
    ClickOk(d);
  });
  ASSERT_GE(proposed.size(), 2u);
  EXPECT_EQ(proposed[0], u"My button?");
  EXPECT_EQ(proposed[1], u"My button?1");
}

TEST_F(WizardDialog, WithBothFoldersEmptyThePopupListsNothingAndAddingDoesNothing) {
  if (IsSkipped()) GTEST_SKIP();
  STOREPATH_READONLY = u"";
  STOREPATH_USER = u"";
  Show([&](TButtonGenerationDialog* d) {
    TButtonPresetManager* m = Manager(d);
    EXPECT_TRUE(d->PresetLists.empty());
    test::TTestClockScope::Now = 10000;
    test::ClickOn(d->Form.Get(), d->ModalHelper->PresetButton);
    ASSERT_NE(m->MainList, nullptr);
    EXPECT_EQ(m->MainList->List->GetCount(), 0);
    if (m->Popup) m->Popup->Close();
    // No input box comes up: the call returns at once.
    m->DoAddPreset();
    EXPECT_EQ(Shown<TInputBoxFrame>(), nullptr);
    ClickOk(d);
  });
  EXPECT_EQ(FDialog->WizardPanel->Generator->Name, u"");
  EXPECT_FALSE(fs::exists(FTemp.File("user")));
}

}  // namespace
}  // namespace orv
