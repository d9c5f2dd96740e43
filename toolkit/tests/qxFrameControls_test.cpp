/*
 * Drives a tree of controls that mirrors a tree of draw frames: a control is made on a frame,
 * finds its parent through the frames above and joins that parent's list. The fixture supplies a
 * device, a root frame and a root control; tests hang probe controls below, attach logs that
 * record event numbers, and act through the root's keyboard entry, the device's mouse entry or the
 * controls themselves. Expectations are often exact event sequences, so one more event or another
 * order fails them. The garbage lock and the default wheel acceptance are global, and a test that
 * changes them has to restore them.
 */
#include "toolkit/qxFrameControls.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/qxControlStylesRes.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::TTestDevice;

// Records the events a control raises; an optional reaction runs for each.
class TEventLog : public TEventHandler {
 public:
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override {
    Events.push_back(eventID);
    // Senders are bare pointers that keep nothing alive; after a control is freed they are good
    // for comparison at most.
    Senders.push_back(sender);
    // The reaction runs after the event is recorded, so an event whose reaction throws is still in
    // the log.
    if (React) React(eventID, data);
  }
  void Listen(TFrameControl* c) {
    // The handler is added separately for each id from 0 to 20; an event with a higher number
    // would go unrecorded until this range grows.
    for (int32_t id = 0; id <= 20; ++id) c->GetEvents()->Add(id, this);
  }
  int32_t Count(int32_t id) const { return int32_t(std::count(Events.begin(), Events.end(), id)); }

  std::vector<int32_t> Events;
  std::vector<TRefObject*> Senders;
  std::function<void(int32_t, TRefObject*)> React;
};

// A control that knows its own layout and can be told what to do with keys and fonts.
class TProbeControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  int32_t GetRequiredWidth() override { return 50; }
  // Half the width gives Format a height that shows which width was used: 50 leads to 25, 30 to
  // 15.
  int32_t GetRequiredHeight(int32_t width) override { return width / 2; }
  TTabStopModes GetTabStopMode() override { return Modes; }
  void DoParentFontChange(bool& goOn) override {
    ++FontChanges;
    // Clearing goOn keeps the font change from the controls below this one; the control itself has
    // already counted it.
    goOn = PassFontOn;
  }
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override {
    TFrameControl::DoMouse(mouse);
    // The hook comes last because it may free the control, and nothing here touches the object
    // afterwards. The function object lives inside the control too, so a hook that frees it needs
    // the garbage lock held.
    if (OnMouse) OnMouse(this);
  }

  TTabStopModes Modes{tsm_Tab, tsm_Arrows};
  int32_t FontChanges = 0;
  bool PassFontOn = true;
  std::function<void(TProbeControl*)> OnMouse;
};

// A root that supplies control styles, as a window's root control does.
class TStyledRoot : public TProbeControl {
 public:
  using TProbeControl::TProbeControl;
  TControlStyles* GetControlStyles() override { return Styles.Get(); }
  // Null until a test fills it, which leaves the whole tree without styles and therefore unscaled.
  TRef<TControlStyles> Styles;
};

TRef<TStylesStore> BuiltInStore(bool dark) {
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  TRef<TStringStream> s = New<TStringStream>(std::string(b.begin(), b.end()));
  return New<TStylesStore>(s.Get(), dark ? u"darkcolors" : u"lightcolors");
}

class FrameControl : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = New<TTestDevice>();
    RootFrame = Device->AllocRootFrame();
    Root = New<TStyledRoot>(RootFrame.Get());
    Root->SetSize(200, 200);
  }
  // As a window does: the root control gives its frame back to the window, which frees it.
  void TearDown() override {
    Root->Clear();
    // The children go first, while the root still has its frame. Giving the frame up before the
    // root is released matters because a control that is freed takes its frame along, and this one
    // is still held by RootFrame.
    Root->SetFrame(nullptr);
    Root = nullptr;
    RootFrame = nullptr;
  }
  // A child control of Parent on a new last frame; the tree holds it.
  TProbeControl* Child(TFrameControl* parent, TRect bounds = TRect{0, 0, 10, 10}) {
    // This reference ends with the function, so the returned pointer is valid only while the
    // parent's list keeps the control.
    TRef<TProbeControl> c = New<TProbeControl>(parent->AddFrame());
    c->SetBoundsRect(bounds);
    return c.Get();
  }
  bool Key(uint16_t key, TShiftState shift, TKeyAction action) {
    TRef<TKeyboardData> k = New<TKeyboardData>();
    k->Key = key;
    k->Shift = shift;
    k->Action = action;
    Root->PerformKeyboard(k.Get());
    // True when a control handled the key or when it was taken as a focus move, even one that
    // ended where it began.
    return k->Handled;
  }
  TFrameControl* Focused() {
    // Follows the chain of active children down from the root; with no active child the answer is
    // the root itself.
    TFrameControl* c = Root.Get();
    while (c->fActiveChild) c = c->fActiveChild;
    return c;
  }

  // Declared first and so destroyed last, after the frame and the control that work on it.
  TRef<TTestDevice> Device;
  TRef<TDrawFrame> RootFrame;
  TRef<TStyledRoot> Root;
};

// ---------------------------------------------------------------------------------------------
// Size, enable, layout

TEST_F(FrameControl, SizeChangesRaiseBeforeAndAfterOnce) {
  TProbeControl* c = Child(Root.Get());
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(c);
  // A negative width is clamped to 0, which still differs from the 10 that Child gave, so this
  // call raises the pair 7 and 8.
  c->SetSize(-5, 10);
  EXPECT_EQ(c->GetWidth(), 0);
  EXPECT_EQ(c->GetHeight(), 10);
  // Clamping comes before the comparison: -1 becomes 0, equal to the current width, and no event
  // follows. The same holds for the equal size in the next call.
  c->SetSize(-1, 10);
  c->SetSizeProp(TSize{0, 10});
  EXPECT_EQ(log->Events, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(log->Senders[0], c);
  EXPECT_TRUE(c->fFrame->fFlags.Contains(dff_Refreshed));
  c->SetBoundsRect(TRect{5, 6, 25, 16});
  EXPECT_EQ(c->GetBounds(), (TRect{5, 6, 25, 16}));
  // Setting the bounds moves first, raising 9 and 10, and then resizes from 0 by 10 to 20 by 10,
  // raising 7 and 8 again.
  EXPECT_EQ(log->Events, (std::vector<int32_t>{7, 8, 9, 10, 7, 8}));
}

TEST_F(FrameControl, EnableModesFollowTheParents) {
  TProbeControl* panel = Child(Root.Get());
  TProbeControl* inherits = Child(panel);
  TProbeControl* grandchild = Child(inherits);
  TProbeControl* own = Child(panel);
  // With em_Enable a control no longer follows its parent, so it stays enabled and raises nothing
  // when the panel is disabled.
  own->SetEnableMode(em_Enable);
  TRef<TEventLog> panelLog = New<TEventLog>(), inhLog = New<TEventLog>(), grandLog = New<TEventLog>(),
                  ownLog = New<TEventLog>();
  panelLog->Listen(panel);
  inhLog->Listen(inherits);
  grandLog->Listen(grandchild);
  ownLog->Listen(own);
  panel->SetEnabled(false);
  EXPECT_FALSE(inherits->GetEnabled());
  EXPECT_FALSE(grandchild->GetEnabled());
  EXPECT_TRUE(own->GetEnabled());
  EXPECT_EQ(panelLog->Count(6), 1);
  EXPECT_EQ(inhLog->Count(6), 1);
  EXPECT_EQ(grandLog->Count(6), 1);
  EXPECT_EQ(ownLog->Count(6), 0);
  // Enabled while its parent is disabled: still disabled, and no event.
  inherits->SetEnabled(true);
  EXPECT_FALSE(inherits->GetEnabled());
  EXPECT_EQ(inhLog->Count(6), 1);
  // The explicit mode frees this control from the disabled panel. The grandchild still follows its
  // own parent and turns on with it, which makes its second event 6 after the one for turning off.
  inherits->SetEnableMode(em_Enable);
  EXPECT_TRUE(inherits->GetEnabled());
  EXPECT_TRUE(grandchild->GetEnabled());
  EXPECT_EQ(grandLog->Count(6), 2);
  // The state travels downwards only: disabling the panel left its parent alone.
  EXPECT_TRUE(Root->GetEnabled());
}

TEST_F(FrameControl, FormatLaysOutAtTheRequiredOrTheGivenWidth) {
  TProbeControl* c = Child(Root.Get());
  // The required width of 50 is asked first, then the height for that width; Format sets both and
  // returns the height.
  EXPECT_EQ(c->Format(FORMAT_REQUIRED_WIDTH), 25);
  EXPECT_EQ(c->GetWidth(), 50);
  EXPECT_EQ(c->GetHeight(), 25);
  // Zero counts as a given width and is not replaced by the required one.
  EXPECT_EQ(c->Format(0), 0);
  EXPECT_EQ(c->GetWidth(), 0);
  EXPECT_EQ(c->Format(30), 15);
  // The base asks nothing of its own: the current size.
  TRef<TFrameControl> plain = New<TFrameControl>(Root->AddFrame());
  plain->SetSize(7, 9);
  EXPECT_EQ(plain->Format(FORMAT_REQUIRED_WIDTH), 9);
  EXPECT_EQ(plain->GetWidth(), 7);
}

TEST_F(FrameControl, ScaleComesFromTheRootsControlStyles) {
  TProbeControl* c = Child(Root.Get());
  EXPECT_EQ(c->IScale(3), 3);  // no styles: unscaled
  TRef<TStylesStore> store = BuiltInStore(true);
  // Densities of 144 and 120 over 96 give scales of 1.5 across and 1.25 down. IScale uses the
  // horizontal one: 5 becomes 7.5 and then 8, where 1.25 would have given 6.
  TRef<TTestDevice> dense = New<TTestDevice>(144, 120);
  Root->Styles = New<TControlStyles>(store.Get(), dense.Get());
  EXPECT_EQ(c->IScale(3), 4);  // 4.5 to even
  EXPECT_EQ(c->IScale(5), 8);  // 7.5 to even
  // Halves go to the even neighbour below zero as well: -4.5 becomes -4.
  EXPECT_EQ(c->IScaleX(-3), -4);
  EXPECT_EQ(c->IScaleY(10), 12);  // 12.5 to even
  EXPECT_EQ(c->GetControlStyles(), Root->Styles.Get());
  EXPECT_EQ(c->GetControlFont().Size, Root->Styles->DefFont.Size);
  // The new frame has no control of its own, so the styles are found through the control above it.
  EXPECT_EQ(GetFrameStyles(c->AddFrame()), Root->Styles.Get());
  EXPECT_EQ(GetFrameStyles(nullptr), nullptr);
  // Releases the styles while the store and the device they were made from are still in scope.
  Root->Styles = nullptr;
}

TEST_F(FrameControl, VisibilityHitsAndPaintRegion) {
  TProbeControl* c = Child(Root.Get(), TRect{10, 10, 30, 20});
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(c);
  EXPECT_TRUE(c->GetVisible());
  c->SetVisible(false);
  // A repeated value raises no second event 20.
  c->SetVisible(false);
  EXPECT_FALSE(c->GetVisible());
  EXPECT_EQ(log->Events, std::vector<int32_t>{20});
  // Hit testing goes by size alone, since the control is hidden at this point. Coordinates are the
  // control's own, and the right and bottom edges lie outside: in a width of 20, x = 19 hits and x
  // = 20 misses.
  EXPECT_EQ(c->HitTest(0, 0), 1);
  EXPECT_EQ(c->HitTest(19, 9), 1);
  EXPECT_EQ(c->HitTest(20, 5), 0);
  EXPECT_EQ(c->HitTest(-1, 5), 0);
  TPaintRgn rgn;
  c->DoRefresh(rgn);
  // The region is in the control's own coordinates, so it starts at 0,0 and not at the origin
  // 10,10.
  EXPECT_EQ(rgn, (TPaintRgn{0, 0, 20, 10}));
  TRef<TGroupControl> group = New<TGroupControl>(Root->AddFrame());
  group->SetSize(50, 50);
  TPaintRgn none;
  // A group control adds nothing to the region, whatever its size.
  group->DoRefresh(none);
  EXPECT_TRUE(IsPaintRgnEmpty(none));
}

// ---------------------------------------------------------------------------------------------
// Focus and keys

class FocusMoves : public FrameControl {
 protected:
  void SetUp() override {
    FrameControl::SetUp();
    Panel = Child(Root.Get());
    FB1 = Child(Panel);
    FB2 = Child(Panel);
    FB3 = Child(Root.Get());
    // The Tab order is FB1, FB2, FB3, in tree order. The panel is no stop itself and merely
    // contains the first two.
    for (TProbeControl* b : {FB1, FB2, FB3}) b->SetTabStop(true);
    FB1->SetFocus();
  }
  TProbeControl* Panel = nullptr;
  TProbeControl* FB1 = nullptr;
  TProbeControl* FB2 = nullptr;
  TProbeControl* FB3 = nullptr;
};

TEST_F(FocusMoves, TabAndShiftTabWrapAround) {
  ASSERT_EQ(Focused(), FB1);
  // The focus flag is set along the whole path from the root to the focused control, not just at
  // its end.
  EXPECT_TRUE(FB1->fFocused && Panel->fFocused && Root->fFocused);
  // Going back from the first stop wraps to the last. The panel then loses its flag, because the
  // path to FB3 no longer runs through it.
  EXPECT_TRUE(Key(9, {ssShift}, kPress));
  EXPECT_EQ(Focused(), FB3);
  EXPECT_FALSE(FB1->fFocused);
  EXPECT_FALSE(Panel->fFocused);
  EXPECT_TRUE(FB3->fFocused);
  EXPECT_TRUE(Key(9, {}, kPress));
  EXPECT_EQ(Focused(), FB1);
  EXPECT_TRUE(Key(9, {}, kPress));
  EXPECT_EQ(Focused(), FB2);
  // Tab with another modifier is no Tab move.
  EXPECT_FALSE(Key(9, {ssCtrl}, kPress));
  EXPECT_EQ(Focused(), FB2);
  // Tab moves the focus on kPress only, whereas the arrow keys move it on kDown.
  EXPECT_FALSE(Key(9, {}, kDown));
}

TEST_F(FocusMoves, ArrowsMoveAmongControlsThatTakeThem) {
  // Without tsm_Arrows FB2 is still a Tab stop, but arrows in either direction pass over it.
  FB2->Modes = TTabStopModes{tsm_Tab};
  EXPECT_TRUE(Key(39, {}, kDown));  // right
  EXPECT_EQ(Focused(), FB3);
  EXPECT_TRUE(Key(38, {}, kDown));  // up: backwards, past B2
  EXPECT_EQ(Focused(), FB1);
  // Shift does not keep an arrow key from moving the focus.
  EXPECT_TRUE(Key(37, {ssShift}, kDown));
  EXPECT_EQ(Focused(), FB3);
  EXPECT_FALSE(Key(40, {}, kUp));
}

TEST_F(FocusMoves, ADisabledOrHiddenPanelHidesItsSubtree) {
  FB3->SetFocus();
  Panel->SetEnabled(false);
  // FB1 and FB2 are still tab stops, but their panel rules them out, so the search wraps back to
  // FB3. The key counts as handled although the focus stays where it was.
  EXPECT_TRUE(Key(9, {}, kPress));
  EXPECT_EQ(Focused(), FB3);
  Panel->SetEnabled(true);
  Panel->SetVisible(false);
  EXPECT_TRUE(Key(9, {ssShift}, kPress));
  EXPECT_EQ(Focused(), FB3);
  Panel->SetVisible(true);
  EXPECT_TRUE(Key(9, {ssShift}, kPress));
  EXPECT_EQ(Focused(), FB2);
}

TEST_F(FocusMoves, KeysGoToTheFocusedControlThenClimb) {
  TRef<TEventLog> b1 = New<TEventLog>(), panel = New<TEventLog>(), root = New<TEventLog>();
  b1->Listen(FB1);
  panel->Listen(Panel);
  root->Listen(Root.Get());
  EXPECT_FALSE(Key('A', {}, kDown));
  // Event 14 goes to the focused control alone. Event 15 then starts at that same control and
  // climbs through the panel to the root until someone handles the key.
  EXPECT_EQ(b1->Events, (std::vector<int32_t>{14, 15}));
  EXPECT_EQ(panel->Events, std::vector<int32_t>{15});
  EXPECT_EQ(root->Events, std::vector<int32_t>{15});
  // A key the focused control handles goes no further, and Tab moves nothing then.
  b1->Events.clear();
  panel->Events.clear();
  b1->React = [](int32_t id, TRefObject* data) {
    // Handling the key at event 14 suppresses event 15 even on the same control, and the focus
    // move as well.
    if (id == 14) static_cast<TKeyboardData*>(data)->Handled = true;
  };
  EXPECT_TRUE(Key(9, {}, kPress));
  EXPECT_EQ(b1->Events, std::vector<int32_t>{14});
  EXPECT_TRUE(panel->Events.empty());
  EXPECT_EQ(Focused(), FB1);
  // The same through the simulating door, which also takes nil.
  b1->React = nullptr;
  TRef<TKeyboardData> k = New<TKeyboardData>();
  k->Key = 9;
  k->Action = kPress;
  // A null control is accepted and leaves the key unhandled, so the same key data can be sent
  // again below.
  SimulateKeyboard(nullptr, k.Get());
  EXPECT_FALSE(k->Handled);
  SimulateKeyboard(Root.Get(), k.Get());
  EXPECT_TRUE(k->Handled);
  EXPECT_EQ(Focused(), FB2);
}

TEST_F(FocusMoves, ActiveChildChangesAreBracketedByEvents) {
  TRef<TEventLog> root = New<TEventLog>(), b3 = New<TEventLog>();
  root->Listen(Root.Get());
  b3->Listen(FB3);
  FB3->SetFocus();
  // Event 19 comes before the change and 18 after it; in between, the controls concerned get their
  // own events.
  EXPECT_EQ(root->Events, (std::vector<int32_t>{19, 18}));
  EXPECT_EQ(b3->Events, (std::vector<int32_t>{3, 5}));
  // An exception in between still closes the bracket, then goes on.
  root->Events.clear();
  b3->React = [](int32_t id, TRefObject*) {
    // FB3 gets event 4 when it stops being the active child, so the throw lands between 19 and 18.
    if (id == 4) throw std::runtime_error("listener");
  };
  EXPECT_THROW(Root->SetActiveChild(Panel), std::runtime_error);
  EXPECT_EQ(root->Events, (std::vector<int32_t>{19, 18}));
  b3->React = nullptr;
  // A control of another parent cannot become the active child.
  root->Events.clear();
  // FB1 belongs to the panel, not directly to the root, so the call is refused before event 19.
  Root->SetActiveChild(FB1);
  EXPECT_TRUE(root->Events.empty());
}

TEST_F(FocusMoves, WithoutCandidatesNothingMoves) {
  for (TProbeControl* b : {FB1, FB2, FB3}) b->SetTabStop(false);
  // Tab is still reported as handled when there is no stop to go to.
  EXPECT_TRUE(Key(9, {}, kPress));
  EXPECT_EQ(Focused(), FB1);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TEST_F(FrameControl, AWheelPassesAControlMadeWhileItWasLowered) {
  TProbeControl* under = Child(Root.Get(), TRect{0, 0, 50, 50});
  // A control reads this global when it is constructed, so it is lowered for one construction only
  // and raised again before anything else is made.
  DEFACCEPTWHEEL = 0;
  TProbeControl* over = Child(Root.Get(), TRect{0, 0, 50, 50});
  DEFACCEPTWHEEL = 1;
  EXPECT_FALSE(over->fAcceptWheel);
  EXPECT_TRUE(under->fAcceptWheel);
  TRef<TEventLog> overLog = New<TEventLog>(), underLog = New<TEventLog>();
  overLog->Listen(over);
  underLog->Listen(under);
  // Both controls cover the same area and the later sibling is on top, so the move makes it the
  // hovered one. The wheel needs this hover as its starting point.
  Device->PerformMouse(RootFrame.Get(), TPoint{10, 10}, TPoint{10, 10}, {}, mMove, 0, true);
  EXPECT_EQ(overLog->Count(11), 1);
  TWheelParams w = WheelParams(1, 0, nullptr);
  // The hovered control refuses the wheel, so the device moves on to the one beneath: the upper
  // gets event 12 for losing the hover, the lower gets event 11.
  Device->PerformWheel(RootFrame.Get(), {}, w);
  EXPECT_EQ(overLog->Count(11), 1);
  EXPECT_EQ(overLog->Count(12), 1);  // the hover moved away
  EXPECT_EQ(underLog->Count(11), 1);
}

TEST_F(FrameControl, PulsesReplaysAndPlainHooksRaiseTheirEvents) {
  TProbeControl* c = Child(Root.Get(), TRect{0, 0, 50, 50});
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(c);
  AnimatePulse(c);
  // A null control is ignored, so a single event 2 has arrived once the device has run its
  // animation step.
  AnimatePulse(nullptr);
  Device->PerformAnimate();
  EXPECT_EQ(log->Events, std::vector<int32_t>{2});
  // A replay of the last mouse event reaches the control under it.
  Device->PerformMouse(RootFrame.Get(), TPoint{5, 5}, TPoint{5, 5}, {}, mMove, 0, true);
  c->UpdateMouse();
  EXPECT_EQ(log->Count(11), 2);
  log->Events.clear();
  TRef<TRefObject> payload = New<TRefObject>();
  log->React = [&](int32_t id, TRefObject* data) {
    if (id == 1) {
      // The object given to DoChange must arrive as the event's data, the same instance.
      EXPECT_EQ(data, payload.Get());
    }
  };
  c->DoChange(payload.Get());
  c->DoClick();
  EXPECT_EQ(log->Events, (std::vector<int32_t>{1, 13}));
  EXPECT_TRUE(c->IsEventAssigned(13));
  EXPECT_FALSE(Child(Root.Get())->IsEventAssigned(13));
}

// ---------------------------------------------------------------------------------------------
// The tree

TEST_F(FrameControl, ControlOrderFollowsFrameOrder) {
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(Root.Get());
  TProbeControl* a = Child(Root.Get());
  TProbeControl* c = Child(Root.Get());
  // The place in the list comes from the neighbouring frame, not from the time of creation: made
  // last, this control still gets index 1.
  TRef<TProbeControl> b = New<TProbeControl>(Root->fFrame->InsertAfter(a->fFrame));
  ASSERT_EQ(Root->GetCount(), 3);
  EXPECT_EQ(Root->GetControl(0), a);
  EXPECT_EQ(Root->GetControl(1), b.Get());
  EXPECT_EQ(Root->GetControl(2), c);
  EXPECT_EQ(a->Next(), b.Get());
  EXPECT_EQ(c->Prev(), b.Get());
  EXPECT_EQ(c->Next(), nullptr);
  EXPECT_EQ(Root->FirstChild(), a);
  EXPECT_EQ(Root->LastChild(), c);
  EXPECT_EQ(log->Count(16), 3);
  // A control on an extra frame of its parent joins its parent's list at the end.
  TDrawFrame* extra = a->AddFrame();
  TProbeControl* deep = Child(a);
  // The extra frame has no control, so the search for a parent goes one frame higher and finds a,
  // which already holds deep at index 0.
  TRef<TProbeControl> onExtra = New<TProbeControl>(extra->InsertAfter(nullptr));
  EXPECT_EQ(onExtra->fParent, a);
  EXPECT_EQ(a->GetControl(1), onExtra.Get());
  EXPECT_EQ(deep->GetRoot(), Root.Get());
  EXPECT_EQ(GetRootControl(deep), Root.Get());
  EXPECT_EQ(GetRootControl(nullptr), nullptr);
  EXPECT_EQ(Root->fItems.IndexOf(c), 2);
  // A control of another parent and a null pointer both give -1, and an index past the end gives a
  // null control.
  EXPECT_EQ(Root->fItems.IndexOf(deep), -1);
  EXPECT_EQ(Root->fItems.IndexOf(nullptr), -1);
  EXPECT_EQ(Root->fItems.GetControl(3), nullptr);
}

TEST_F(FrameControl, FreeingAControlTakesItOutOfItsParent) {
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(Root.Get());
  TProbeControl* a = Child(Root.Get());
  TProbeControl* b = Child(Root.Get());
  // Focus makes b the root's active child, so freeing it must also clear that pointer.
  b->SetFocus();
  // Kept only to compare addresses; the frame no longer exists after the next line.
  TDrawFrame* frame = b->fFrame;
  Free(b);
  EXPECT_EQ(Root->GetCount(), 1);
  EXPECT_EQ(Root->fActiveChild, nullptr);
  EXPECT_EQ(log->Count(17), 1);
  EXPECT_EQ(Root->fFrame->fCount, 1);  // its frame went with it
  EXPECT_NE(Root->fFrame->GetChild(0), frame);
  EXPECT_EQ(a->fIndex, 0);
}

TEST_F(FrameControl, ClearFreesTheChildrenAndDetachesOnesKeptElsewhere) {
  TProbeControl* a = Child(Root.Get());
  Child(a);
  TRef<TProbeControl> kept = New<TProbeControl>(Root->AddFrame());
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(Root.Get());
  Root->Clear();
  EXPECT_EQ(Root->GetCount(), 0);
  // Event 17 is raised for the root's two direct children; the grandchild does not count here.
  EXPECT_EQ(log->Count(17), 2);
  // The test's own reference keeps this control alive, so it is cut loose from the parent, with
  // index -1, and not disposed.
  EXPECT_TRUE(kept->fDetached);
  EXPECT_EQ(kept->fParent, nullptr);
  EXPECT_EQ(kept->fIndex, -1);
  EXPECT_FALSE(kept->ObjFlags() & of_Disposed);
  kept = nullptr;  // its own teardown leaves the former parent alone
  EXPECT_EQ(log->Count(17), 2);
}

TEST_F(FrameControl, NamesAreFoundDepthFirst) {
  TProbeControl* a = Child(Root.Get());
  TProbeControl* a1 = Child(a);
  TProbeControl* b = Child(Root.Get());
  a1->SetName(u"Ok");
  b->SetName(u"ok");
  EXPECT_EQ(a1->GetName(), u"Ok");
  // With false the case must match, so only "ok" on b fits. With true both names fit, and a1 wins
  // because a's children are visited before a's next sibling.
  EXPECT_EQ(FindCtrlByID(Root.Get(), TByteString("ok"), false), b);
  EXPECT_EQ(FindCtrlByID(Root.Get(), TByteString("ok"), true), a1);
  EXPECT_EQ(FindCtrlByID(Root.Get(), TByteString("none"), true), nullptr);
  EXPECT_EQ(FindCtrlByID(nullptr, TByteString("ok"), true), nullptr);
}

TEST_F(FrameControl, SetIndexReordersTheListOnly) {
  TProbeControl* a = Child(Root.Get());
  TProbeControl* b = Child(Root.Get());
  TProbeControl* c = Child(Root.Get());
  // Moving a to the end shifts the others down and renumbers them: the order is now b, c, a.
  a->SetIndex(2);
  EXPECT_EQ(Root->GetControl(0), b);
  EXPECT_EQ(Root->GetControl(1), c);
  EXPECT_EQ(Root->GetControl(2), a);
  EXPECT_EQ(a->fIndex, 2);
  EXPECT_EQ(b->fIndex, 0);
  EXPECT_EQ(Root->fFrame->GetChild(0), a->fFrame);  // frames stay where they were
  // Positions outside 0 to 2 are ignored and not clamped.
  a->SetIndex(5);
  a->SetIndex(-1);
  EXPECT_EQ(a->fIndex, 2);
  a->SetIndex(0);
  EXPECT_EQ(Root->GetControl(0), a);
  EXPECT_EQ(c->fIndex, 2);
}

TEST_F(FrameControl, MoveToRebuildsTheFramesUnderTheNewOne) {
  TProbeControl* a = Child(Root.Get(), TRect{5, 6, 20, 20});
  TProbeControl* inner = Child(a, TRect{2, 3, 5, 5});
  TDrawFrame* holder = Root->fFrame->InsertAfter(nullptr);
  holder->SetOrigin(100, 100);
  // MoveTo builds new frames for the control and its children and returns the old one, emptied and
  // without a handler. It then belongs to the caller, who has to free it.
  TDrawFrame* old = a->MoveTo(holder->InsertAfter(nullptr));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->fHandler, nullptr);
  EXPECT_EQ(old->fCount, 0);  // the child's old frame went
  Free(old);
  EXPECT_EQ(a->fFrame->fParent, holder);
  EXPECT_EQ(a->GetOrigin(), (TPoint{5, 6}));
  EXPECT_EQ(inner->fFrame->fParent, a->fFrame);
  EXPECT_EQ(inner->GetOrigin(), (TPoint{2, 3}));
  // Origins add up along the new path: 100 + 5 + 2 = 107 and 100 + 6 + 3 = 109.
  EXPECT_EQ(inner->ClientToAbsolute(0, 0), (TPoint{107, 109}));
}

TEST_F(FrameControl, ScreenPositions) {
  Device->ScreenOrigin = TPoint{1000, 500};
  TProbeControl* a = Child(Root.Get(), TRect{10, 20, 50, 50});
  TDrawFrame* extra = a->AddFrame();
  extra->SetOrigin(5, 5);
  TRef<TProbeControl> b = New<TProbeControl>(extra->InsertAfter(nullptr));
  b->SetOrigin(1, 1);
  // The extra frame counts although it has no control: 1000 + 10 + 5 + 1 = 1016 and 500 + 20 + 5 +
  // 1 = 526.
  EXPECT_EQ(ClientToAbsolute(b.Get(), 0, 0), (TPoint{1016, 526}));
  EXPECT_EQ(AbsoluteToClient(b.Get(), 1020, 530), (TPoint{4, 4}));
  EXPECT_EQ(AbsoluteToClient(b.Get(), TPoint{1016, 526}), (TPoint{0, 0}));
  EXPECT_EQ(ClientToAbsolute(nullptr, 3, 3), (TPoint{0, 0}));
  SetAbsolutePos(b.Get(), 1100, 600);
  // The new origin is the target less everything above the control: 1100 - 1015 = 85 and 600 - 525
  // = 75.
  EXPECT_EQ(b->GetOrigin(), (TPoint{85, 75}));
  EXPECT_EQ(ClientToAbsolute(b.Get(), 0, 0), (TPoint{1100, 600}));
  SetAbsolutePos(nullptr, 0, 0);
}

TEST_F(FrameControl, SubtreeHitTestFindsTheDeepestControl) {
  TProbeControl* a = Child(Root.Get(), TRect{10, 10, 60, 60});
  TProbeControl* inner = Child(a, TRect{5, 5, 15, 15});
  TPoint p{};
  int32_t code = 0;
  EXPECT_EQ(HitTestCtrlSubtree(Root.Get(), 16, 17, p, code), inner);
  // The point comes back in the found control's coordinates: 16 - 10 - 5 = 1 and 17 - 10 - 5 = 2.
  EXPECT_EQ(p, (TPoint{1, 2}));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(HitTestCtrlSubtree(Root.Get(), 40, 40, p, code), a);
  EXPECT_EQ(HitTestCtrlSubtree(Root.Get(), 150, 150, p, code), Root.Get());
  EXPECT_EQ(HitTestCtrlSubtree(Root.Get(), 250, 150, p, code), nullptr);
  EXPECT_EQ(HitTestCtrlSubtree(nullptr, 0, 0, p, code), nullptr);
}

class TTagA : public TRefObject {};
class TTagB : public TTagA {};
class TTagC : public TRefObject {};

TEST_F(FrameControl, TagsAreFoundByClassAndReleasedWithTheControl) {
  TProbeControl* a = Child(Root.Get());
  EXPECT_EQ(a->FindTag<TTagA>(), nullptr);
  TRef<TTagB> b = New<TTagB>();
  // The tag list takes over one reference. Detaching a copy hands it that one and leaves b with
  // its own, hence the count of 2 below.
  a->GetTags()->Add(TRef<TTagB>(b).Detach());
  a->GetTags()->Add(New<TTagC>().Detach());
  // A derived class satisfies the search: looking for TTagA finds the TTagB object.
  EXPECT_EQ(a->FindTag<TTagA>(), b.Get());
  EXPECT_NE(a->FindTag<TTagC>(), nullptr);
  EXPECT_FALSE(a->IsEventAssigned(5));
  EXPECT_EQ(b->RefCount(), 2);
  Free(a);
  EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(FrameControl, FontChangesTravelUntilAControlStopsThem) {
  TProbeControl* a = Child(Root.Get());
  TProbeControl* a1 = Child(a);
  TProbeControl* b = Child(Root.Get());
  TProbeControl* b1 = Child(b);
  b->PassFontOn = false;
  Root->PerformControlFontChange();
  EXPECT_EQ(a->FontChanges, 1);
  EXPECT_EQ(a1->FontChanges, 1);
  EXPECT_EQ(b->FontChanges, 1);
  // The control that stops the change is still told of it; only its children are spared.
  EXPECT_EQ(b1->FontChanges, 0);
}

TEST(FrameControlUnit, MarginsAndColourAdaptation) {
  const TMargins m = Margins(1, 2, 3, 4);
  EXPECT_EQ(m.Left, 1);
  EXPECT_EQ(m.Bottom, 4);
  EXPECT_TRUE(IsEqualMargins(m, Margins(1, 2, 3, 4)));
  EXPECT_FALSE(IsEqualMargins(m, Margins(1, 2, 3, 5)));
  TRef<TStylesStore> dark = BuiltInStore(true);
  const TFColorA c = AdaptColorA(dark.Get(), FColorA(255, 0, 128, 77));
  // Channels are mapped one by one: 255 takes red from Max, 0 takes green from Min, 128 takes blue
  // from about 0.502 of the range. Alpha passes through.
  EXPECT_EQ(c.R, dark->Max.R);
  EXPECT_EQ(c.G, dark->Min.G);
  EXPECT_EQ(c.B, dark->GetRangeColor(128 / 255.0f).B);
  EXPECT_EQ(c.A, 77);
  EXPECT_EQ(AdaptColorA(nullptr, CLA_RED), CLA_RED);
}

TEST(FrameControlUnit, ColourStylesPerPaletteAreShared) {
  TColorStyles* dark = GetColorStyles(true);
  ASSERT_NE(dark, nullptr);
  // Both calls return one object, so a change made through either pointer would show everywhere.
  EXPECT_EQ(GetColorStyles(true), dark);
  EXPECT_NE(GetColorStyles(false), dark);
  EXPECT_TRUE(dark->Store->Dark);
  EXPECT_FALSE(GetColorStyles(false)->Store->Dark);
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST_F(FrameControl, MisuseIsReportedWithItsOwnText) {
  // A failed assertion prints its text and the code goes on, so the test can check both the
  // message and the state left behind.
  test::TStdOutCapture out;
  // A frame below a frame without a control above it.
  TRef<TDrawFrame> bare = Device->AllocRootFrame();
  TRef<TProbeControl> orphan = New<TProbeControl>(bare->InsertAfter(nullptr));
  EXPECT_TRUE(out.Contains("Assertion: No root control")) << out.Text();
  EXPECT_EQ(orphan->fParent, nullptr);
  orphan = nullptr;

  // A sibling whose index is wrong sends the insertion out of range.
  out.Clear();
  TProbeControl* a = Child(Root.Get());
  // The insertion derives its place from the neighbour's index, and 99 lies beyond the list.
  a->fIndex = 99;
  TRef<TProbeControl> before = New<TProbeControl>(Root->fFrame->InsertBefore(a->fFrame));
  EXPECT_TRUE(out.Contains("Assertion: Can`t insert ctrl")) << out.Text();
  a->fIndex = 0;

  // A control whose index does not match its parent's list.
  out.Clear();
  TProbeControl* b = Child(Root.Get());
  TProbeControl* c = Child(Root.Get());
  // Index 1 for b shows that the control whose insertion failed never entered the list.
  EXPECT_EQ(Root->fItems.IndexOf(b), 1);
  // Slot 2 holds c, so looking at b's claimed slot finds another control, and the answer is -1
  // with a report.
  b->fIndex = 2;
  EXPECT_EQ(Root->fItems.IndexOf(b), -1);
  EXPECT_TRUE(out.Contains("Assertion: Control not found in Owner.Controls")) << out.Text();
  out.Clear();
  Free(b);
  EXPECT_TRUE(out.Contains("Assertion: Ctrl`s Index mismatch")) << out.Text();
  ASSERT_EQ(Root->GetCount(), 2);  // it left the list all the same
  EXPECT_EQ(Root->GetControl(1), c);
  EXPECT_EQ(c->fIndex, 1);

  // A frame that already has a handler.
  out.Clear();
  TRef<TProbeControl> twice = New<TProbeControl>(c->fFrame);
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  EXPECT_EQ(c->fFrame->fHandler, c);
}

TEST_F(FrameControl, AnExceptionDuringTeardownIsReportedAndTheTeardownCompletes) {
  TProbeControl* a = Child(Root.Get());
  Child(a);
  TRef<TEventLog> log = New<TEventLog>();
  log->Listen(a);
  log->React = [](int32_t id, TRefObject*) {
    // Event 0 is raised while the control is being torn down, so the exception starts in the
    // middle of its cleanup.
    if (id == 0) throw std::runtime_error("at teardown");
  };
  TRef<TEventLog> rootLog = New<TEventLog>();
  rootLog->Listen(Root.Get());
  test::TStdOutCapture out;
  Free(a);
  EXPECT_TRUE(out.Contains("Assertion: Exception at FrameControl disposing TProbeControl")) << out.Text();
  EXPECT_EQ(Root->GetCount(), 0);
  EXPECT_EQ(rootLog->Count(17), 1);
  // The frames of a and of its child are gone as well, so the steps after the throw did run.
  EXPECT_EQ(Root->fFrame->fCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Deferred release

bool ControlReleased = false;

class TReleaseProbe : public TProbeControl {
 public:
  using TProbeControl::TProbeControl;

 protected:
  // Runs when the object is really destroyed, which under a garbage lock comes later than Free.
  ~TReleaseProbe() override { ControlReleased = true; }
};

TEST_F(FrameControl, AControlFreedInItsOwnEventStaysReadableUntilTheLockDrops) {
  // The flag outlives a single run, so it is reset first.
  ControlReleased = false;
  TReleaseProbe* victim = nullptr;
  {
    TRef<TReleaseProbe> c = New<TReleaseProbe>(Root->AddFrame());
    c->SetBoundsRect(TRect{0, 0, 30, 30});
    // Once this block ends the tree holds the only reference, and victim is a bare pointer.
    victim = c.Get();
  }
  int32_t widthAfterFree = 0;
  victim->OnMouse = [&](TProbeControl* self) {
    Free(self);
    // Still readable because the lock taken below postpones destruction: 30 + 30 = 60.
    widthAfterFree = self->fWidth + self->GetHeight();  // its own fields, after Free
  };
  LockGarbage();
  Device->PerformMouse(RootFrame.Get(), TPoint{5, 5}, TPoint{5, 5}, {ssLeft}, mDown, 1, true);
  EXPECT_EQ(widthAfterFree, 60);
  EXPECT_EQ(Root->GetCount(), 0);
  EXPECT_FALSE(ControlReleased);
  LockGarbage();
  // Locks nest: this call undoes the second one only, and the control goes when the count reaches
  // zero.
  UnlockGarbage();
  EXPECT_FALSE(ControlReleased);
  UnlockGarbage();
  EXPECT_TRUE(ControlReleased);
  // The capture pointed at the control's frame: nothing is delivered to it afterwards.
  Device->PerformMouse(RootFrame.Get(), TPoint{6, 6}, TPoint{6, 6}, {}, mUp, 1, true);
  EXPECT_EQ(Device->fHover, RootFrame.Get());
}

}  // namespace
}  // namespace orv
