// Windows made through the window facade on the desktop's own controller (SDL windows on the
// offscreen driver, drawn through OpenGL): window kinds, pop-ups and their keys and presses, nested
// modal runs, the minimum size, full screen, palettes, text-input batches, closing and painting.

#include "toolkit/qxDrawFormServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "app/tests/InputClientSupport.h"
#include "imaging/qxBitmap.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::Later;
using test::TWatchdog;

// Builds an opaque colour; the bytes go in as B, G, R, A, so red and blue change places on the
// way.
TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

// A control that paints one colour, counts its paints and keeps the presses and keys it received.
class TProbeCtrl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoPaint(TDrawSurface* surface) override {
    ++Paints;
    // Coordinates are the control's own, so the fill starts at (0, 0) wherever the control sits in
    // its window.
    surface->FillRect(TRect{0, 0, GetWidth(), GetHeight()}, Color);
    if (Text) surface->TextElementOut(Text.Get(), TPoint{4, 4}, TRect{0, 0, GetWidth(), GetHeight()});
  }
  void DoMouse(qxDrawFrameUtils::TMouseData* m) override {
    // The base class handles the event first, then the action is recorded, and OnMouse comes last;
    // a callback therefore finds its own event already at the end of Mouse.
    TFrameControl::DoMouse(m);
    Mouse.push_back(m->Action);
    if (OnMouse) OnMouse(m);
  }
  void DoKeyboard(TKeyboardData* key) override {
    Keys.push_back(key->Key);
    // Marking the key as handled is what makes KeyPress clear it, so the fixture's Key returns 0
    // for a key that arrived here.
    key->Handled = true;
  }
  TFColorA Color = Rgb(0, 0, 0);
  TRef<TTextElement> Text;
  int Paints = 0;
  std::vector<TMouseAction> Mouse;
  std::vector<uint16_t> Keys;
  std::function<void(qxDrawFrameUtils::TMouseData*)> OnMouse;
};

// A close query that records the window's name and lets it close.
struct TNamedQuery {
  // Borrowed, not owned: the list must outlive each window that may still run this query.
  std::vector<std::string>* Closed;
  std::string Name;
  bool Query(TFormServices*) {
    Closed->push_back(Name);
    return true;
  }
};

class DrawFormServicesTest : public test::TWindowTest {
 protected:
  TRef<TDrawFormServices> Window(TFrameFormStyle style = ffs_Standard,
                                 TRect bounds = TRect{50, 40, 250, 190}) {
    return TestWindow(style, bounds);
  }
  // A probe control covering the window's root, focused.
  TProbeCtrl* Probe(TDrawFormServices* s, TFColorA color = Rgb(0, 0, 0)) {
    // The caller gets a plain pointer with no reference of its own, so it must not be used once
    // the window has gone.
    TRef<TProbeCtrl> c = New<TProbeCtrl>(s->Root->AddFrame());
    c->SetBoundsRect(TRect{0, 0, s->Root->GetWidth(), s->Root->GetHeight()});
    c->Color = color;
    // Keys given to the window go to its active child, so without this the probe would record
    // none.
    s->Root->SetActiveChild(c.Get());
    return c.Get();
  }
  uint16_t Key(TDrawFormServices* s, uint16_t key) {
    // KeyPress changes key in place: 0 afterwards means a control took it, and an unchanged value
    // means nobody did.
    s->GetForm()->KeyPress(TShiftState{}, key, kDown);
    return key;
  }
};

TEST_F(DrawFormServicesTest, WindowKindsSetStyleIconsAndTaskBar) {
  struct TCase {
    TFrameFormStyle Style;
    TQxFormStyle FormStyle;
    TQxBorderIcons Icons;
    bool TaskBar;
  };
  // The form style does not settle the task bar: ffs_Fixed is an fsDialog form with a button
  // there, while ffs_SizeableDialog is fsNormal without one. That is why the table lists each
  // property separately.
  const TCase cases[] = {
      {ffs_Standard, fsNormal, {biSystemMenu, biMinimize, biMaximize}, true},
      {ffs_Sizeable, fsNormal, {biSystemMenu, biMaximize}, true},
      {ffs_Fixed, fsDialog, {biSystemMenu, biMinimize, biMaximize}, true},
      {ffs_Dialog, fsDialog, {biSystemMenu}, false},
      {ffs_SizeableDialog, fsNormal, {biSystemMenu, biMaximize}, false},
      {ffs_Popup, fsPopup, {biSystemMenu, biMinimize, biMaximize}, false},
      {ffs_DragObject, fsPopup, {biSystemMenu, biMinimize, biMaximize}, false},
  };
  for (const TCase& c : cases) {
    TRef<TDrawFormServices> s = Window(c.Style);
    TServiceForm* f = s->GetForm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFormStyle(), c.FormStyle) << int(c.Style);
    EXPECT_EQ(f->GetBorderIcons(), c.Icons) << int(c.Style);
    EXPECT_EQ(f->GetTaskBarVisible(), c.TaskBar) << int(c.Style);
    EXPECT_EQ(s->GetHWAccel(), true);
    EXPECT_EQ(f->Root.Get(), s->Root);
    // Checks the way back: from the root control alone, the lookup must find the services object
    // that owns the window.
    EXPECT_EQ(FindFormServices(f->Root.Get()), s.Get());
    EXPECT_EQ(s->Root->GetWidth(), f->GetClientSize().cx) << "the root fills the client area";
  }
}

TEST_F(DrawFormServicesTest, KeysGoToTheNewestPopupAndADisabledOneSwallowsThem) {
  TRef<TDrawFormServices> main = Window();
  TRef<TDrawFormServices> first = Window(ffs_Popup, TRect{60, 60, 120, 120});
  TRef<TDrawFormServices> second = Window(ffs_Popup, TRect{70, 70, 130, 130});
  TProbeCtrl* mainKeys = Probe(main.Get());
  TProbeCtrl* firstKeys = Probe(first.Get());
  TProbeCtrl* secondKeys = Probe(second.Get());
  main->Show();
  EXPECT_EQ(Key(main.Get(), 65), 0) << "the focused control took it";
  EXPECT_TRUE(first->ShowPopup(main.Get()));
  EXPECT_FALSE(first->ShowPopup(main.Get())) << "already shown";
  EXPECT_TRUE(second->ShowPopup(main.Get()));
  ASSERT_NE(main->Popups, nullptr);
  EXPECT_EQ(main->Popups->Count(), 2);
  EXPECT_EQ(second->PopupParent, main.Get());
  // The key is given to the main window, yet the pop-up shown last receives it; the first pop-up
  // and the main probe see nothing.
  Key(main.Get(), 66);
  EXPECT_EQ(secondKeys->Keys, (std::vector<uint16_t>{66}));
  EXPECT_TRUE(firstKeys->Keys.empty());
  // A disabled pop-up still counts as the newest. Key 67 comes back unchanged and reaches neither
  // the older pop-up nor the main window behind it.
  second->SetEnabled(false);
  EXPECT_EQ(Key(main.Get(), 67), 67) << "swallowed: nobody handled it";
  EXPECT_EQ(secondKeys->Keys.size(), 1u);
  EXPECT_EQ(mainKeys->Keys, (std::vector<uint16_t>{65}));
  // Hiding a pop-up takes it off its parent's list.
  second->SetFormFlag(fff_Vsible, false);
  EXPECT_EQ(main->Popups->Count(), 1);
  EXPECT_EQ(second->PopupParent, nullptr);
  // With the second pop-up off the list, the first is the newest again and takes key 68.
  Key(main.Get(), 68);
  EXPECT_EQ(firstKeys->Keys, (std::vector<uint16_t>{68}));
  // A disabled window drops its own keys.
  first->SetFormFlag(fff_Vsible, false);
  // The last pop-up was hidden just before, so key 69 would go to the main window's own probe;
  // only the disabled state stops it.
  main->SetEnabled(false);
  Key(main.Get(), 69);
  EXPECT_EQ(mainKeys->Keys, (std::vector<uint16_t>{65}));
}

TEST_F(DrawFormServicesTest, APressClosesEveryPopupNewestFirstBeforeItIsDelivered) {
  TRef<TDrawFormServices> main = Window();
  TProbeCtrl* target = Probe(main.Get());
  std::vector<std::string> closed;
  // Each pop-up's close event holds the address of its query. Separate allocations keep those
  // addresses fixed while the vector grows, and declaring the vector before the pop-ups lets the
  // queries outlive them.
  std::vector<std::unique_ptr<TNamedQuery>> names;
  auto named = [&](const char* name) {
    TRef<TDrawFormServices> p = Window(ffs_Popup, TRect{60, 60, 120, 120});
    names.push_back(std::make_unique<TNamedQuery>(TNamedQuery{&closed, name}));
    p->OnCloseQuery = TCloseQueryEvent::Of<&TNamedQuery::Query>(names.back().get());
    return p;
  };
  TRef<TDrawFormServices> a = named("a"), b = named("b"), c = named("c");
  main->Show();
  a->ShowPopup(main.Get());
  b->ShowPopup(main.Get());
  c->ShowPopup(main.Get());
  // The start value 99 cannot come from the count of three pop-ups, so a 0 later proves that the
  // press arrived and found none open.
  size_t openWhenPressed = 99;
  target->OnMouse = [&](qxDrawFrameUtils::TMouseData* m) {
    if (m->Action == mDown) openWhenPressed = size_t(main->Popups->Count());
  };
  // One press on the main window closes c, b and a, in the reverse of the order they were shown,
  // and only then reaches the target.
  main->GetForm()->Mouse(TShiftState{ssLeft}, 20, 20, 1, mDown);
  EXPECT_EQ(closed, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(openWhenPressed, 0u);
  EXPECT_FALSE(a->GetVisible());
  EXPECT_EQ(target->Mouse, (std::vector<TMouseAction>{mDown}));
  main->GetForm()->Mouse(TShiftState{}, 20, 20, 1, mUp);

  // With presses disabled while pop-ups are open, the press only closes them.
  DisableMouseOnPopup = true;
  a->ShowPopup(main.Get());
  main->GetForm()->Mouse(TShiftState{ssLeft}, 20, 20, 1, mDown);
  // By now the pop-up is closed, so the release is delivered although its press was dropped. The
  // target has seen three actions: down and up from the first click, then this up.
  main->GetForm()->Mouse(TShiftState{}, 20, 20, 1, mUp);
  // The switch is global and must be reset here, or it would affect later tests.
  DisableMouseOnPopup = false;
  EXPECT_FALSE(a->GetVisible());
  EXPECT_EQ(target->Mouse.size(), 3u) << "dropped: only the release after the pop-up closed arrived";

  // Activation closes them too.
  b->ShowPopup(main.Get());
  // No press is involved here: the deactivation notice to the main window is enough to close its
  // pop-up.
  main->GetForm()->Notify(fneDeactivate);
  EXPECT_FALSE(b->GetVisible());
}

TEST_F(DrawFormServicesTest, APopupThatGoesWhileOpenLeavesItsParentsList) {
  TRef<TDrawFormServices> main = Window();
  TRef<TDrawFormServices> p = Window(ffs_Popup, TRect{60, 60, 120, 120});
  main->Show();
  p->ShowPopup(main.Get());
  ASSERT_EQ(main->Popups->Count(), 1);
  // This drops the last reference while the pop-up is still shown, so its destruction has to
  // remove it from the parent's list. The press below walks that list and would meet a dead entry
  // otherwise.
  p = nullptr;
  EXPECT_EQ(main->Popups->Count(), 0);
  main->GetForm()->Mouse(TShiftState{ssLeft}, 20, 20, 1, mDown);  // nothing dangles
}

TEST_F(DrawFormServicesTest, NestedModalWindowsReturnToTheirOwnLoops) {
  TRef<TDrawFormServices> main = Window();
  TRef<TDrawFormServices> outer = Window(ffs_Dialog);
  TRef<TDrawFormServices> inner = Window(ffs_Dialog);
  main->Show();
  std::vector<std::string> steps;
  // Both start as the opposite of what is expected, so the final checks pass only if ShowModal
  // really returned the values given to CloseForm.
  bool outerResult = true, innerResult = false;
  // ShowModal does not return until its window closes, so the steps inside the run are queued
  // beforehand and carried out by the modal loop itself.
  Later([&] {
    steps.push_back("outer runs");
    EXPECT_EQ(main->ModalLock, 1);
    // Queued before the inner ShowModal for the same reason: that call blocks this callback until
    // the inner window closes.
    Later([&] {
      steps.push_back("inner runs");
      EXPECT_EQ(outer->ModalLock, 1);
      EXPECT_EQ(outer->GetForm()->fInputLock, 1);
      // The outer window is locked by the inner one, so this request has no effect. If it were
      // merely delayed, the outer window would no longer be visible when the inner run returns.
      outer->CloseForm(true);
      EXPECT_TRUE(outer->GetVisible()) << "the outer window cannot close while the inner is open";
      inner->CloseForm(true);
    });
    innerResult = inner->ShowModal(outer.Get());
    steps.push_back("back in outer");
    EXPECT_TRUE(outer->GetVisible());
    EXPECT_EQ(outer->ModalLock, 0);
    // The inner run has ended and ModalLock is back to 0, so this time the close is accepted and
    // false becomes the result of the outer run.
    outer->CloseForm(false);
  });
  {
    // A modal loop that never ended would hang the whole test program, so the watchdog covers
    // exactly the blocking call.
    TWatchdog dog(60, "the modal runs");
    outerResult = outer->ShowModal(main.Get());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"outer runs", "inner runs", "back in outer"}));
  EXPECT_TRUE(innerResult);
  EXPECT_FALSE(outerResult);
  // Each lock taken for a modal run must be given back, or the main window would go on ignoring
  // input.
  EXPECT_EQ(main->ModalLock, 0);
  EXPECT_EQ(main->GetForm()->fInputLock, 0);
  EXPECT_FALSE(outer->GetVisible());
}

TEST_F(DrawFormServicesTest, TheMinimumSizeKeepsTheEdgeThatIsNotDragged) {
  TRef<TDrawFormServices> s = Window(ffs_Standard, TRect{100, 100, 500, 400});
  // With a minimum of 300 x 200, a drag of the left edge to 250 leaves 500 - 250 = 250, which is
  // too narrow. The right edge stays at 500 and the left one moves back to 500 - 300 = 200.
  s->SetConstraints(TSize{300, 200});
  struct TCase {
    TRect Drag;
    TRect Kept;
  };
  const TCase cases[] = {
      {{250, 100, 500, 400}, {200, 100, 500, 400}},  // left edge dragged right
      {{100, 100, 350, 400}, {100, 100, 400, 400}},  // right edge dragged left
      {{100, 250, 500, 400}, {100, 200, 500, 400}},  // top edge dragged down
      {{100, 100, 500, 250}, {100, 100, 500, 300}},  // bottom edge dragged up
      {{120, 100, 450, 400}, {120, 100, 450, 400}},  // wide enough
  };
  for (const TCase& c : cases) {
    TRect r = c.Drag;
    // The rectangle is corrected in place. Each of the first four cases moves a single edge of the
    // window's bounds (100, 100, 500, 400), and that edge alone may be adjusted.
    s->GetForm()->AdjustBoundsRect(r);
    EXPECT_EQ(r, c.Kept);
  }
}

TEST_F(DrawFormServicesTest, FullScreenResizesTheRootAtOnce) {
  // The fake display is set up before the window is made. At 800 x 600 it is larger than the
  // window, so growth to full screen shows in the client width.
  FDisplay.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 24, 60}};
  FreeScreen();
  TRef<TDrawFormServices> s = Window(ffs_Standard, TRect{50, 40, 250, 190});
  s->Show();
  ASSERT_EQ(s->Root->GetWidth(), 200);
  s->SetFullScreen(true);
  EXPECT_TRUE(s->GetFullScreen());
  // The size is read straight after the switch, with no messages processed between, so the root
  // must already have followed the window.
  const TSize client = s->GetForm()->GetClientSize();
  EXPECT_EQ(s->Root->GetWidth(), client.cx);
  EXPECT_EQ(s->Root->GetHeight(), client.cy);
  EXPECT_GT(client.cx, 200);
  s->SetFullScreen(false);
  EXPECT_EQ(s->Root->GetWidth(), s->GetForm()->GetClientSize().cx);
}

TEST_F(DrawFormServicesTest, WindowsKeepThePaletteTheyWereMadeIn) {
  const bool saved = DarkMode;
  DarkMode = true;
  TRef<TDrawFormServices> dark = Window();
  TRef<TDrawFormServices> dark2 = Window();
  DarkMode = false;
  TRef<TDrawFormServices> light = Window();
  // DarkMode is global and is restored before the first ASSERT, which could leave the test early.
  // The checks below also run after the change, so they show that existing windows keep their
  // palette.
  DarkMode = saved;
  auto* root = static_cast<TRootControl*>(dark->Root);
  ASSERT_NE(root->GetControlStyles(), nullptr);
  EXPECT_TRUE(root->GetControlStyles()->GetDark());
  EXPECT_EQ(dark2->Root->GetControlStyles(), root->GetControlStyles()) << "one styles object per palette";
  EXPECT_FALSE(light->Root->GetControlStyles()->GetDark());
  TRef<TProbeCtrl> child = New<TProbeCtrl>(dark->Root->AddFrame());
  // The child was made after DarkMode was restored, yet it shares the dark styles, because it
  // takes them from its root and not from the global switch.
  EXPECT_EQ(child->GetControlStyles(), root->GetControlStyles());
}

TEST_F(DrawFormServicesTest, ATextInputBatchPaintsOnce) {
  TRef<TDrawFormServices> s = Window();
  TProbeCtrl* probe = Probe(s.Get());
  s->Show();
  s->Update();
  // Show and Update have already painted the probe, so the count restarts here and covers the
  // batch alone.
  probe->Paints = 0;
  TRef<test::TStringClient> client = New<test::TStringClient>();
  // The recorder goes in before the client is handed to the window, so the final list shows that
  // the window's own listening did not displace it.
  client->InstallRecorder();
  s->SetInputClient(client.Get());
  EXPECT_EQ(s->GetInputCllient(), client.Get());
  InputClientPerformEvent(client.Get(), ice_BeginUpdate, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Each round asks for a repaint and closes an event bracket. The batch holds a bracket open
    // around them, so the level only moves from 1 to 2 and back, and no painting happens until the
    // batch ends.
    probe->Refresh();
    s->GetForm()->EventEnter(1);
    s->GetForm()->EventLeave();
  }
  EXPECT_EQ(probe->Paints, 0);
  InputClientPerformEvent(client.Get(), ice_EndUpdate, nullptr);
  EXPECT_EQ(probe->Paints, 1);
  EXPECT_EQ(client->Events, (std::vector<TTextInputClientEventID>{ice_BeginUpdate, ice_EndUpdate}))
      << "the client's own handler still hears them";
  // A client dropped inside a batch closes its brackets.
  InputClientPerformEvent(client.Get(), ice_BeginUpdate, nullptr);
  EXPECT_EQ(s->GetForm()->fEventLevel, 1);
  // Dropping the client must undo the open batch, since its end would no longer count; with the
  // level stuck at 1 the window would keep holding its painting back.
  s->SetInputClient(nullptr);
  EXPECT_EQ(s->GetForm()->fEventLevel, 0);
  EXPECT_EQ(s->InputUpdateDepth, 0);
  // A late end from the dropped client must not be counted, or the level would fall from 0 to -1.
  InputClientPerformEvent(client.Get(), ice_EndUpdate, nullptr);
  EXPECT_EQ(s->GetForm()->fEventLevel, 0);
}

TEST_F(DrawFormServicesTest, ClosingTheFirstWindowFreesItAndItsServices) {
  const int32_t before = GetFormsCount();
  TRef<TFormServices> made = AllocFrameForm(ffs_Standard, true);
  auto* s = static_cast<TDrawFormServices*>(made.Get());
  s->FreeOnClose = true;
  int gone = 0;
  // The handler adds 1 to gone for event 0 and nothing for other ids. It writes through the
  // address of a local, so the test must wait for the event before it returns.
  TRef<TProxyHandler> h = New<TProxyHandler>(TEventProc::FromProc(
      [](void* data, TRefObject*, int32_t id, TRefObject*) { *static_cast<int*>(data) += id == 0; }, &gone));
  s->Events->Add(0, h.Get());
  s->Show();
  EXPECT_EQ(GetFormsCount(), before + 1);
  // A refusing close query keeps it.
  bool allow = false;
  // The query gets the address of allow and reads it on each call, so setting the variable later
  // changes the answer without a new handler.
  s->OnCloseQuery = TCloseQueryEvent::FromProc(
      [](void* data, TFormServices*) { return *static_cast<bool*>(data); }, &allow);
  s->CloseForm(true);
  EXPECT_TRUE(s->GetVisible());
  allow = true;
  // Detach gives up the reference without releasing it. If made still held it, the services would
  // be released a second time when the test ends.
  made.Detach();  // the window takes the services with it
  // From here on s may point to a freed object, so the loop below watches gone instead.
  s->CloseForm(true);
  {
    TWatchdog dog(30, "the window's posted free");
    while (gone == 0) App->ProcessMessages();
    // The window went inside the posted event that freed it; the brackets it had open there give
    // their garbage locks back in a later turn, and freed handlers are released again.
    while (!test::GarbageIsReleased()) App->ProcessMessages();
  }
  EXPECT_EQ(GetFormsCount(), before);
  EXPECT_FALSE(App->GetTerminated()) << "other windows remain";
}

TEST_F(DrawFormServicesTest, FreeingTheServicesFreesTheWindow) {
  const int32_t before = GetFormsCount();
  TRef<TDrawFormServices> s = Window();
  s->Show();
  EXPECT_EQ(GetFormsCount(), before + 1);
  // No messages are processed before the count is checked: dropping the last reference frees the
  // window at once, unlike a close, which posts the free.
  s = nullptr;
  EXPECT_EQ(GetFormsCount(), before);
}

TEST_F(DrawFormServicesTest, ServiceSettersReachTheWindow) {
  TRef<TDrawFormServices> s = Window();
  s->SetCaption(u"Orvandel");
  EXPECT_EQ(s->GetForm()->GetCaption(), u"Orvandel");
  EXPECT_EQ(s->GetCaption(), u"Orvandel");
  s->SetDefMouseCursor(3);
  EXPECT_EQ(s->GetForm()->fDefCursor, 3);
  s->SetEnabled(false);
  EXPECT_TRUE(s->GetForm()->fDisabled);
  s->SetEnabled(true);
  EXPECT_FALSE(s->GetForm()->fDisabled);
  s->SetMaximized(true);
  EXPECT_TRUE(s->GetMaximized());
  s->SetMaximized(false);
  // Maximizing and restoring must not disturb the remembered position, which is still the
  // rectangle the window was made with.
  EXPECT_EQ(s->GetNormalPos(), (TRect{50, 40, 250, 190}));
  TMenuServices* menu = s->GetMenu();
  ASSERT_NE(menu, nullptr);
  // The menu services are made once and kept, so a second call returns the same object.
  EXPECT_EQ(s->GetMenu(), menu);
  EXPECT_FALSE(s->IsModalLock());
  TRef<TDirectBitmap> b = New<TDirectBitmap>(4, 4, PF_BGRA8);
  TImage* image = AllocImageFromBitmap(TRef<TBitmap>(b), u"").Detach();
  s->SetFormImage(image, true, 0.5f);  // handed over: freed
  s->SetFormProgress(fps_Normal, 0.5f);
  EXPECT_FALSE(s->IsKeyPressed(65));
}

TEST_F(DrawFormServicesTest, ControlsArePaintedIntoTheWindow) {
  test::UseTestFonts();
  TRef<TDrawFormServices> s = Window(ffs_Standard, TRect{50, 40, 210, 120});
  // Fixes the client area at 160 x 80 whatever the border takes, so that the frame has a known
  // size for the reference picture and the pixel checks.
  s->GetForm()->SetClientSize(TSize{160, 80});
  s->GetForm()->SetBkColor(Rgb(240, 240, 240));
  TRef<TProbeCtrl> left = New<TProbeCtrl>(s->Root->AddFrame());
  left->SetBoundsRect(TRect{10, 10, 70, 70});
  left->Color = Rgb(200, 30, 30);
  TRef<TProbeCtrl> right = New<TProbeCtrl>(s->Root->AddFrame());
  right->SetBoundsRect(TRect{80, 20, 150, 50});
  right->Color = Rgb(255, 255, 255);
  TFontParams font;
  FONTUTILS->GetDefFont(font);
  font.Name = u"DejaVu Sans";
  font.Size = 12;
  font.Colors = FontColors(TFColor{0, 0, 0}, TFColor{255, 255, 255}, false);
  right->Text = right->fFrame->AllocText(u"Play", 1, 4, font, rdoNone);
  s->Show();
  // Update paints what is pending; the frame is read back only after it.
  s->Update();
  TRef<TSysBitmap> frame = test::ReadBackFrame(test::Drawer3D(s->GetForm()));
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/window_controls.png"));
  EXPECT_TRUE(test::MatchesReference(frame.Get(), "window_controls.png", test::TPictureCompare{2, 0, true}));
  // (5, 5) lies outside both controls and shows the window's background; (40, 40) lies within the
  // left control, which spans 10 to 69 both ways.
  EXPECT_EQ(test::PixelAt(frame.Get(), 5, 5), Rgb(240, 240, 240));
  EXPECT_EQ(test::PixelAt(frame.Get(), 40, 40), Rgb(200, 30, 30));

  // Changing one control repaints only its area.
  const int leftPaints = left->Paints;
  right->Color = Rgb(30, 30, 200);
  // Refresh only marks the control's area, and the Update after it paints. The left control does
  // not touch that area, so its count must stay the same.
  right->Refresh();
  s->Update();
  EXPECT_EQ(left->Paints, leftPaints);
  frame = test::ReadBackFrame(test::Drawer3D(s->GetForm()));
  // The text starts 4 pixels into the control, at x 84, so column 82 shows the plain fill.
  EXPECT_EQ(test::PixelAt(frame.Get(), 82, 48), Rgb(30, 30, 200));
  EXPECT_EQ(test::PixelAt(frame.Get(), 40, 40), Rgb(200, 30, 30)) << "kept from the last pass";
}

TEST_F(DrawFormServicesTest, PopupsMayCastAShadow) {
  TRef<TDrawFormServices> main = Window();
  TRef<TDrawFormServices> p = Window(ffs_Popup, TRect{60, 60, 120, 100});
  main->Show();
  // The switch is on only while the pop-up is shown, so the shadow has to be created in ShowPopup.
  // It is turned off before the first ASSERT can end the test.
  ShowShadow = true;
  p->ShowPopup(main.Get());
  ShowShadow = false;
  TQxForm* shadow = p->GetForm()->Shadow.Get();
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetFormStyle(), fsClear);
  // The shadow reaches 8 pixels beyond the pop-up on each side: 60 - 8 = 52 at the left and top,
  // 120 + 8 = 128 at the right and 100 + 8 = 108 at the bottom.
  EXPECT_EQ(shadow->GetBoundsRect(), (TRect{52, 52, 128, 108}));
  EXPECT_TRUE(shadow->GetVisible());
  main->GetForm()->ClosePopups();
  EXPECT_EQ(p->GetForm()->Shadow, nullptr);
  EXPECT_FALSE(p->GetVisible());
}

TEST(PopupShadow, EdgesFadeOverTheRadius) {
  TRef<TBitmap> b = MakeShadowBitmap(40, 30, 8);
  ASSERT_EQ(b->Width, 40);
  ASSERT_EQ(b->Height, 30);
  auto alpha = [&](int32_t x, int32_t y) { return int(test::PixelAt(b.Get(), x, y).A); };
  // Row 15 lies clear of the top and bottom fades, so these values show the fade across the
  // columns alone.
  EXPECT_EQ(alpha(0, 15), 0) << "the outermost column";
  EXPECT_EQ(alpha(1, 15), 8);
  EXPECT_EQ(alpha(4, 15), 127);
  EXPECT_EQ(alpha(5, 15), 184);
  EXPECT_EQ(alpha(7, 15), 247);
  EXPECT_EQ(alpha(39, 15), 0) << "mirrored on the right";
  // Column x mirrors column 39 - x, so 32 matches column 7 with 247.
  EXPECT_EQ(alpha(32, 15), 247);
  EXPECT_EQ(alpha(20, 15), 0) << "transparent inside";
  EXPECT_EQ(alpha(20, 0), 0) << "the top row fades to nothing";
  EXPECT_EQ(alpha(20, 4), 255 * 128 / 256);
  EXPECT_EQ(alpha(20, 25), 255 * 128 / 256) << "mirrored at the bottom";
  // In a corner both fades apply: the column's 127 is scaled by the row's 128/256, which gives 63
  // in whole numbers.
  EXPECT_EQ(alpha(4, 4), 127 * 128 / 256);
  const TFColorA c = test::PixelAt(b.Get(), 20, 4);
  // The channels are unsigned, so a sum of 0 means each is 0; the shadow is carried by alpha
  // alone.
  EXPECT_EQ(c.R + c.G + c.B, 0) << "black";
  TRef<TBitmap> flat = MakeShadowBitmap(6, 6, 0);
  EXPECT_EQ(test::PixelAt(flat.Get(), 3, 3).A, 255) << "no radius: every pixel opaque";
  TRef<TBitmap> small = MakeShadowBitmap(6, 4, 8);
  // The fade limited to half the size: three columns from each side meet in the middle.
  EXPECT_EQ(test::PixelAt(small.Get(), 2, 1).A, 32 * 8 / 256);
  EXPECT_EQ(test::PixelAt(small.Get(), 3, 1).A, 32 * 8 / 256);
}

TEST_F(DrawFormServicesTest, DesktopRefreshRepaintsEveryChild) {
  TRef<TDrawFormServices> s = Window();
  TRef<TProbeCtrl> a = New<TProbeCtrl>(s->Root->AddFrame());
  a->SetBoundsRect(TRect{0, 0, 20, 20});
  TRef<TProbeCtrl> b = New<TProbeCtrl>(s->Root->AddFrame());
  b->SetBoundsRect(TRect{30, 0, 50, 20});
  s->Show();
  s->Update();
  // Show and Update have already painted both children, so the counts restart to cover
  // DesktopRefresh alone.
  a->Paints = b->Paints = 0;
  // No Update follows, so DesktopRefresh must do the painting itself, and each child exactly once.
  s->DesktopRefresh(nullptr);
  EXPECT_EQ(a->Paints, 1);
  EXPECT_EQ(b->Paints, 1);
}

}  // namespace
}  // namespace orv
