// The player window's keys, clicks, wheel and cursor: Enter in start-up mode, full screen by
// Alt+Enter and double click, the mouse's dead time and "-nomouse", clicks under a hidden cursor, the
// wheel as a time scrubber, and the cursor hidden after a rest. Keys arrive as SDL events.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/tests/NavPanelTestSupport.h"
#include "player/tests/MainWindowTest.h"

namespace orv {
namespace {

using test::MainWindowTest;
using test::U;

const TShiftState kMask{ssShift, ssAlt, ssCtrl};

// An object in the middle of the first slide (a fifth of its size) that goes to the next slide when
// clicked.
std::string ActionObject(const std::string& kind) {
  return "object C:" + kind + "\nGUID=c\nAction=nextslide\nSize=1920,1080\nobject K0:KeyPoint\nTime=0\n" +
         "ScaleX=20\nScaleY=20\nPosition=0,0\nend\nend\n";
}

// The colour show of three slides, objects put into the first slide's root container.
std::string ShowText(const std::string& mainKeys, const std::string& firstSlideObjects = "",
                     const std::string& extra = "") {
  std::string text = test::ColourShowText("minorversion=34\n" + mainKeys, {"255", "16711680", "65280"});
  const std::string root = "object Container:Root\n";
  text.insert(text.find(root) + root.size(), firstSlideObjects);
  return text + extra;
}

class KeysMouseCursor : public MainWindowTest {
 protected:
  void Open(const std::string& text) {
    const std::string file =
        test::WritePackedShow(Dir.File("s" + std::to_string(++FShows) + ".orvandel"), text);
    FServices->Show();
    ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
    ASSERT_NE(Drawn(), nullptr);
  }
  // The key pressed and released with the modifiers, and the events handled.
  void Key(SDL_Scancode sc, uint16_t mod = KMOD_NONE) {
    SDL_Window* window = test::SdlWindowOf(FServices.Get());
    ASSERT_NE(window, nullptr);
    test::PushKey(window, sc, mod);
    Pump();
  }
  // A click of the left button (or a double click) in the middle of the window.
  void Click(bool dbl = false) {
    TQxForm* form = dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm();
    const int32_t x = Form->GetWidth() / 2, y = Form->GetHeight() / 2;
    form->Mouse(TShiftState{}, x, y, 0, mMove);
    form->Mouse(TShiftState{ssLeft}, x, y, 1, dbl ? mDblClick : mDown);
    form->Mouse(TShiftState{}, x, y, 1, mUp);
  }
  // The desktop's word that the window got the keyboard, or lost it to a box or a menu over it.
  void Activate(bool active) {
    TFormUpdate u;
    u.Kind = active ? fneActivate : fneDeactivate;
    dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm()->UpdateForm(&u, 1);
  }
  void MoveMouse() {
    TQxForm* form = dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm();
    form->Mouse(TShiftState{}, Form->GetWidth() / 2, Form->GetHeight() / 2, 0, mMove);
    Pump();
  }
  // Frames drawn (the paused viewer repaints) until Done holds.
  bool Frames(const std::function<bool()>& done) {
    return Until([&] {
      if (done()) return true;
      Form->Viewer->Refresh();
      FServices->Update();
      return false;
    });
  }
  // Past the mouse's dead time after the window was made.
  void LetMouseIn() { test::TTestClockScope::Now = Form->CreateTime + 1000; }
  int32_t Position() { return Form->Viewer->GetPosition(); }
  bool Paused() { return Form->Viewer->GetPause(); }
  int32_t Cursor() { return Form->Viewer->Cursor; }

  int FShows = 0;
};

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(KeysMouseCursor, EnterInStartUpModeEndsWithStatusOne) {
  const std::string file = test::WritePackedShow(Dir.File("startup.orvandel"), ShowText(""));
  for (const bool startup : {true, false}) {
    SCOPED_TRACE(startup ? "-startup" : "plain");
    NewWindow();
    ExitCode = 0;
    test::TCommandLineScope line(startup ? std::vector<std::string>{"-startup"} : std::vector<std::string>{});
    FServices->Show();
    ASSERT_TRUE(Form->Init(U(file)));
    Form->Viewer->SetPause(true);
    // The show binds Enter itself.
    Form->InputMapping->RegKeyAction(tpa_SetPosition, 13, kDown, TShiftState{}, kMask)->Action.Index = 3000;
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ExitCode, startup ? 1 : 0);
    EXPECT_EQ(FEnds, startup ? 1 : 0);
    EXPECT_EQ(Position(), startup ? 0 : 3000);
  }
}

TEST_F(KeysMouseCursor, AltEnterTogglesFullScreenWhenTheShowLeavesItUnbound) {
  struct TCase {
    const char* What;
    uint16_t Mod;
    bool Bound;
    bool Toggles;
  };
  for (const TCase& c :
       {TCase{"Alt+Enter", KMOD_LALT, false, true}, TCase{"Ctrl+Enter", KMOD_LCTRL, false, false},
        TCase{"Enter", KMOD_NONE, false, false},
        TCase{"Alt+Enter bound by the show", KMOD_LALT, true, false}}) {
    SCOPED_TRACE(c.What);
    NewWindow();
    Open(ShowText(""));
    if (c.Bound)
      Form->InputMapping->RegKeyAction(tpa_SetPosition, 13, kDown, TShiftState{ssAlt}, kMask)->Action.Index =
          3000;
    ASSERT_FALSE(FServices->GetFullScreen());
    Key(SDL_SCANCODE_RETURN, c.Mod);
    EXPECT_EQ(FServices->GetFullScreen(), c.Toggles);
    EXPECT_EQ(Position(), c.Bound ? 3000 : 0);
    FServices->SetFullScreen(false);
  }
}

// The user's last word on pausing stands, whatever order the desktop's word of the window's activation
// and the keys come in: Right, then Space, holds the show when the word that the window lost the
// keyboard (a box or a menu came up over it) or got it back comes before, between or after the keys,
// as a loaded desktop delivers it; Space a second time plays it again.
TEST_F(KeysMouseCursor, TheUsersPauseStandsWhateverOrderActivationAndKeysComeIn) {
  // d: the window lost the keyboard, a: it got it back, R: Right, S: Space.
  struct TCase {
    const char* Steps;
    bool Paused;
  };
  const TCase cases[] = {{"daRS", true}, {"dRSa", true}, {"dRaS", true},   {"RdSa", true},
                         {"RSda", true}, {"RS", true},   {"dRSSa", false}, {"RSS", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Steps);
    NewWindow();
    Open(ShowText(""));
    Activate(true);
    Form->Viewer->SetPause(false);
    for (const char* step = c.Steps; *step; ++step) {
      if (*step == 'd' || *step == 'a') {
        Activate(*step == 'a');
        continue;
      }
      uint16_t key = *step == 'R' ? 39 : 32;
      Form->KeyPress(TShiftState{}, key, kDown);
    }
    // Once the next slide can be drawn, a jump of a show the user left playing plays on.
    TZylEngine* engine = Form->Viewer->GetEngine();
    int turns = 0;
    ASSERT_TRUE(PlayUntil([&] { return engine->IsReadyForDraw() && ++turns > 10; }));
    EXPECT_EQ(Paused(), c.Paused);
  }
}

TEST_F(KeysMouseCursor, WhileADialogSlideShowsEscClosesItAndOnlyF1ReachesTheTable) {
  Open(ShowText("", "", "[dialog_1_]\nhelp=1\nDialogPause=1\nobject Container:Root\nend\n"));
  TZylEngine* engine = Form->Viewer->GetEngine();
  Form->Viewer->SetPosition(500, true);
  // F1 of the show's table brings up the help dialog.
  Key(SDL_SCANCODE_F1);
  ASSERT_TRUE(Frames([&] { return engine->IsDialogMode(); }));
  // Keys of the table do nothing now: Right would go to the next slide, Esc would end the player.
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_SPACE);
  EXPECT_EQ(Position(), 500);
  EXPECT_TRUE(Paused());
  // F1 still reaches the table (here the show binds it to a position).
  Form->InputMapping->RegKeyAction(tpa_SetPosition, 112, kDown, TShiftState{}, kMask)->Action.Index = 3000;
  Key(SDL_SCANCODE_F1);
  EXPECT_EQ(Position(), 3000);
  EXPECT_TRUE(engine->IsDialogMode());
  // Esc closes the dialog and does not end the player.
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_TRUE(Frames([&] { return !engine->IsDialogMode(); }));
  EXPECT_EQ(FEnds, 0);
  // Without the dialog Esc is the table's again.
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(FEnds, 1);
}

TEST_F(KeysMouseCursor, BarrierKeysReleaseAShowThatPermitsNoControl) {
  struct TCase {
    const char* Keys;
    SDL_Scancode Key;
    bool Released;
  };
  // Without control the table has no Space or Right; with it, Space is the table's pause.
  for (const TCase& c : {TCase{"opt_synchpermitcontrol=0\n", SDL_SCANCODE_SPACE, true},
                         TCase{"opt_synchpermitcontrol=0\n", SDL_SCANCODE_RIGHT, true},
                         TCase{"opt_synchpermitcontrol=0\n", SDL_SCANCODE_A, false},
                         TCase{"", SDL_SCANCODE_SPACE, true}, TCase{"", SDL_SCANCODE_A, false}}) {
    SCOPED_TRACE(std::string(c.Keys) + SDL_GetScancodeName(c.Key));
    NewWindow();
    // The first slide stops the show at its end.
    std::string text = ShowText(c.Keys + std::string("opt_repeat=stop\n"));
    text.insert(text.find("[Slide1]\n") + 9, "Pers_EndAction=pause\n");
    Open(text);
    TZylEngine* engine = Form->Viewer->GetEngine();
    Form->Viewer->SetPosition(1800, false);
    ASSERT_TRUE(PlayUntil([&] { return engine->GetStoppedAtBarrier(); }));
    Key(c.Key);
    EXPECT_EQ(engine->GetStoppedAtBarrier(), !c.Released);
    Form->Viewer->SetPause(true);
  }
}

// Keys that reach the window past every control go through the same table.
TEST_F(KeysMouseCursor, KeysNoControlTookGoToTheTable) {
  Open(ShowText(""));
  struct TCase {
    uint16_t Key;
    TKeyAction Action;
    bool Handled;
    int32_t Position;
  };
  for (const TCase& c :
       {TCase{39, kDown, true, 2001}, TCase{39, kUp, false, 500}, TCase{65, kDown, false, 500}}) {
    SCOPED_TRACE(std::to_string(c.Key) + " " + std::to_string(c.Action));
    Form->Viewer->SetPosition(500, true);
    TRef<TKeyboardData> data = New<TKeyboardData>();
    data->Key = c.Key;
    data->Action = c.Action;
    Form->DoKeyboardAfter(data.Get());
    EXPECT_EQ(data->Handled, c.Handled);
    EXPECT_EQ(Position(), c.Position);
  }
  // A key a control already took is left alone.
  Form->Viewer->SetPosition(500, true);
  TRef<TKeyboardData> taken = New<TKeyboardData>();
  taken->Key = 39;
  taken->Action = kDown;
  taken->Handled = true;
  Form->DoKeyboardAfter(taken.Get());
  EXPECT_EQ(Position(), 500);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TEST_F(KeysMouseCursor, TheMouseWaitsASecondAndNoMouseIgnoresIt) {
  // A hidden cursor makes the table's click act at once, without the engine.
  Open(ShowText("opt_hidecursor=1\nopt_leftmouse=Next slide\n"));
  Form->Viewer->SetPosition(500, true);
  test::TTestClockScope::Now = Form->CreateTime + 999;
  Click();
  EXPECT_EQ(Position(), 500);
  LetMouseIn();
  Click();
  EXPECT_EQ(Position(), 2001);

  test::TCommandLineScope line({"-nomouse"});
  NewWindow();
  ASSERT_TRUE(Form->MouseMonitor->NoMouse);
  Open(ShowText("opt_hidecursor=1\nopt_leftmouse=Next slide\n"));
  Form->Viewer->SetPosition(500, true);
  LetMouseIn();
  Click();
  EXPECT_EQ(Position(), 500);
}

TEST_F(KeysMouseCursor, AHiddenCursorClicksNoObjectButTheTableActs) {
  struct TCase {
    const char* What;
    const char* Keys;
    int32_t Cursor;
    bool Paused;
    int32_t Position;
  };
  // Hidden: the table's Pause acts, the object under the cursor is not clicked. Shown: the object's
  // next slide wins over the table.
  for (const TCase& c : {TCase{"hidden", "opt_hidecursor=1\nopt_leftmouse=Pause\n", -1, false, 500},
                         TCase{"shown", "opt_leftmouse=Pause\n", 4, true, 2001}}) {
    SCOPED_TRACE(c.What);
    NewWindow();
    Open(ShowText(c.Keys, ActionObject("Box")));
    Form->Viewer->SetPosition(500, true);
    ASSERT_NE(Drawn(), nullptr);
    LetMouseIn();
    MoveMouse();
    MoveMouse();
    EXPECT_EQ(Cursor(), c.Cursor);
    Click();
    EXPECT_TRUE(PlayUntil([&] { return Position() != 500 || !Paused(); }, false));
    EXPECT_EQ(Paused(), c.Paused);
    EXPECT_EQ(Position(), c.Position);
    Form->Viewer->SetPause(true);
  }
}

TEST_F(KeysMouseCursor, DoubleClickTogglesFullScreenOnlyWhenTheShowAllowsIt) {
  struct TCase {
    const char* Keys;
    bool Toggles;
  };
  for (const TCase& c :
       {TCase{"opt_fcp=1\n", true}, TCase{"", false}, TCase{"opt_fcp=1\nopt_hidecursor=1\n", false}}) {
    SCOPED_TRACE(c.Keys);
    NewWindow();
    Open(ShowText(c.Keys));
    LetMouseIn();
    ASSERT_FALSE(FServices->GetFullScreen());
    Click(true);
    EXPECT_EQ(FServices->GetFullScreen(), c.Toggles);
    FServices->SetFullScreen(false);
    Form->Viewer->SetPause(true);
  }
}

TEST_F(KeysMouseCursor, TheHandShowsOverObjectsWithActionsButNotOverButtons) {
  struct TCase {
    const char* What;
    std::string Objects;
    int32_t Cursor;
    const char* Under;
  };
  for (const TCase& c : {TCase{"box with an action", ActionObject("Box"), 4, "TZylBox"},
                         TCase{"button with an action", ActionObject("Button"), 0, "TZylButton"},
                         TCase{"nothing", "", 0, ""}}) {
    SCOPED_TRACE(c.What);
    NewWindow();
    Open(ShowText("", c.Objects));
    Form->Viewer->SetPosition(500, true);
    ASSERT_NE(Drawn(), nullptr);
    LetMouseIn();
    MoveMouse();
    MoveMouse();
    EXPECT_EQ(Form->Viewer->GetEngine()->GetMouseOverName(), c.Under);
    EXPECT_EQ(Cursor(), c.Cursor);
    // The mouse leaves the window: the object's hover state ends, and the next move finds it again.
    if (c.Cursor == 4) {
      FDisplay.Fake->HasRecordedMouse = true;
      TQxForm* form = dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm();
      for (const TPoint at : {form->ClientToScreen(TPoint{10, 10}), TPoint{-10000, -10000}}) {
        FDisplay.Fake->MouseX = at.X;
        FDisplay.Fake->MouseY = at.Y;
        form->GetEvents()->Perform(21, nullptr);
        EXPECT_EQ(Form->MouseMonitor->MouseInside, at.X != -10000);
      }
      EXPECT_EQ(Form->Viewer->GetEngine()->GetMouseOverName(), "");
      Form->CheckMouseCursor(nullptr);
      EXPECT_EQ(Cursor(), 0);
      MoveMouse();
      MoveMouse();
      EXPECT_EQ(Cursor(), 4);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Wheel

TEST_F(KeysMouseCursor, TheWheelScrubsTime) {
  Open(ShowText(""));
  struct TCase {
    TShiftState Shift;
    int32_t Delta;
    bool Paused;
    int32_t From, To;
  };
  const TCase cases[] = {
      {{}, 2, true, 5000, 3600},
      {{}, -1, true, 5000, 5700},
      {{}, 2, false, 5000, 3600},
      {{ssCtrl}, -1, true, 3000, 4001},  // the next slide's beginning
      {{ssCtrl}, -1, false, 3000, 4001},
      {{ssCtrl}, 1, true, 5000, 2000},  // the previous slide
      {{ssCtrl, ssShift}, -1, true, 5000, 5700},
      {{}, std::numeric_limits<int32_t>::max(), true, 5000, 5000},  // far before the start: ignored
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Delta) + " from " + std::to_string(c.From));
    Form->Viewer->SetPosition(c.From, c.Paused);
    Form->Wheel(c.Shift, 10, 10, c.Delta);
    EXPECT_EQ(Position(), c.To);
    EXPECT_EQ(Paused(), c.Paused);
  }
  // Far past the end: clamped, not wrapped.
  Form->Viewer->SetPosition(5000, true);
  Form->Wheel({}, 10, 10, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Position(), std::numeric_limits<int32_t>::max());
  Form->Viewer->SetPause(true);

  NewWindow();
  Open(ShowText("opt_lockwheel=1\n"));
  Form->Viewer->SetPosition(5000, true);
  Form->Wheel({}, 10, 10, 2);
  EXPECT_EQ(Position(), 5000);
}

// ---------------------------------------------------------------------------------------------
// The cursor hidden after a rest

// The cursor never hides over the navigation panel: when the mouse rests there, the monitor is woken
// again.
TEST_F(KeysMouseCursor, TheCursorNeverHidesOverTheNavigationPanel) {
  test::TFakeNavBarKinds kinds;
  test::MakeFile(Dir.File("nav.ini"), "[Fake]\nBarW=200\nBarH=20\n");
  const std::string file = test::WriteProject(
      Dir.File("nav.zyl"), ShowText("opt_hidecursor=2\nopt_hc2_hideinterval=3\nopt_fcp=1\nopt_cp=Bottom\n"
                                    "opt_nav_inifile=" +
                                    Dir.File("nav.ini") + "\n"));
  FDisplay.Fake->HasRecordedMouse = true;
  TQxForm* form = dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm();
  // The mouse at a place of the window, for the monitor and for the show.
  auto moveTo = [&](int32_t x, int32_t y) {
    const TPoint p = form->ClientToScreen(TPoint{x, y});
    FDisplay.Fake->MouseX = p.X;
    FDisplay.Fake->MouseY = p.Y;
    form->GetEvents()->Perform(21, nullptr);
    form->Mouse(TShiftState{}, x, y, 0, mMove);
  };
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(file), false, 0, false, true));
  ASSERT_NE(Drawn(), nullptr);
  LetMouseIn();
  TZylEngine* engine = Form->Viewer->GetEngine();
  ASSERT_TRUE(engine->GetOverlay()->NavPanel);
  struct TCase {
    const char* Where;
    int32_t Y;
    const char* Under;
    int32_t Cursor;
  };
  for (const TCase& c : {TCase{"on the panel", Form->GetHeight() - 4, "NavPanel", 0},
                         TCase{"on the slide", Form->GetHeight() / 3, "", -1}}) {
    SCOPED_TRACE(c.Where);
    // A move wakes the cursor; the mouse then rests longer than the interval.
    moveTo(Form->GetWidth() / 2 - 40, c.Y);
    moveTo(Form->GetWidth() / 2, c.Y);
    moveTo(Form->GetWidth() / 2, c.Y);
    EXPECT_EQ(engine->GetMouseOverName(), c.Under);
    EXPECT_EQ(Cursor(), 0);
    test::TTestClockScope::Now += 3001;
    moveTo(Form->GetWidth() / 2, c.Y);
    EXPECT_EQ(Form->MouseMonitor->Freezed, c.Cursor == -1);
    EXPECT_EQ(Cursor(), c.Cursor);
  }
}

TEST_F(KeysMouseCursor, TheCursorHidesAfterARestAndWakesOnAMove) {
  FDisplay.Fake->HasRecordedMouse = true;
  auto moveTo = [&](int32_t x) {
    FDisplay.Fake->MouseX = x;
    FDisplay.Fake->MouseY = 100;
    dynamic_cast<TDrawFormServices*>(FServices.Get())->GetForm()->GetEvents()->Perform(21, nullptr);
  };
  moveTo(100);
  Open(ShowText("opt_hidecursor=2\nopt_hc2_hideinterval=3\n"));
  EXPECT_EQ(Form->MouseMonitor->FreezeInterval, 3000);
  EXPECT_EQ(Cursor(), -1);
  moveTo(104);
  EXPECT_EQ(Cursor(), -1);
  moveTo(105);
  EXPECT_EQ(Cursor(), 0);
  test::TTestClockScope::Now += 3000;
  moveTo(106);
  EXPECT_EQ(Cursor(), 0);
  test::TTestClockScope::Now += 1;
  moveTo(106);
  EXPECT_EQ(Cursor(), -1);

  // Without an interval it stays hidden; intervals out of range are brought into it.
  struct TCase {
    const char* Keys;
    int32_t Interval;
    int32_t AfterMove;
  };
  for (const TCase& c : {TCase{"opt_hc2_hideinterval=0\n", 0, -1}, TCase{"opt_hc2_hideinterval=-5\n", 0, -1},
                         TCase{"opt_hc2_hideinterval=99999999\n", 2147483000, 0}, TCase{"", 0, -1}}) {
    SCOPED_TRACE(c.Keys);
    NewWindow();
    moveTo(100);
    Open(ShowText(std::string("opt_hidecursor=2\n") + c.Keys));
    EXPECT_EQ(Form->MouseMonitor->FreezeInterval, c.Interval);
    EXPECT_EQ(Cursor(), -1);
    moveTo(200);
    EXPECT_EQ(Cursor(), c.AfterMove);
  }
  // A show that does not hide the cursor shows it again.
  Open(ShowText(""));
  EXPECT_EQ(Cursor(), 0);
}

}  // namespace
}  // namespace orv
