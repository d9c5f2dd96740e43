#pragma once
// What the tests of controls share: a real toolkit window (SDL's offscreen driver, drawn through
// OpenGL) in the palette and pixel density a test asks for, input fed to it as the desktop feeds it
// (presses, moves with the button held, releases, keys, wheel turns, pulses of the timers' test
// clock), its frame read back and written beside the test output, and a listener that records the
// numbered events of controls.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv::test {

// Records the events it is registered for, in order, with their senders.
class TEventLog : public TEventHandler {
 public:
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override {
    TEventHandler::EventProc(sender, eventID, data);
    Ids.push_back(eventID);
    Senders.push_back(sender);
    if (OnEvent) OnEvent(sender, eventID, data);
  }
  // Listens to the ids on the control's table.
  void Watch(TFrameControl* control, std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) control->GetEvents()->Add(id, this);
  }
  int32_t Count(int32_t id) const {
    int32_t n = 0;
    for (int32_t i : Ids) n += i == id ? 1 : 0;
    return n;
  }
  void Clear() {
    Ids.clear();
    Senders.clear();
  }
  std::vector<int32_t> Ids;
  std::vector<TRefObject*> Senders;
  std::function<void(TRefObject*, int32_t, TRefObject*)> OnEvent;
};

inline TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

class TControlWindowTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    FSavedDark = DarkMode;
  }
  void TearDown() override {
    FWindow = nullptr;
    DarkMode = FSavedDark;
    FDisplay.Fake->HasWindow = false;
    FreeScreen();
  }
  // A window of that client size in the palette asked for, at a pixel density of Scale x 96 per
  // inch, its background Background; its root control is Root().
  void Open(int32_t width, int32_t height, bool dark, double scale = 1.0,
            TFColorA background = Rgb(255, 0, 255)) {
    FDisplay.Fake->HasWindow = scale != 1.0;
    FDisplay.Fake->ScaleX = scale;
    FDisplay.Fake->ScaleY = scale;
    FreeScreen();
    DarkMode = dark;
    FWindow = TestWindow(ffs_Standard, TRect{40, 30, 40 + width, 30 + height});
    ASSERT_NE(FWindow, nullptr);
    // Every window of one palette shares the styles of the first one; a test window takes styles
    // of its own, at its own density.
    TRootControl* root = FWindow->GetForm()->Root.Get();
    root->Styles = New<TControlStyles>(GetStyles(dark), root->fFrame->fDevice);
    FWindow->GetForm()->SetClientSize(TSize{width, height});
    FWindow->GetForm()->SetBkColor(background);
    FWindow->Show();
  }
  TFrameControl* Root() const { return FWindow->Root; }
  TControlStyles* Styles() const { return FWindow->Root->GetControlStyles(); }
  TDrawFrameForm* Form() const { return FWindow->GetForm(); }
  // Lays out and paints what changed; the frame as it is now on the window.
  TRef<TSysBitmap> Paint() {
    FWindow->Update();
    return ReadBackFrame(Drawer3D(FWindow->GetForm()));
  }
  // The frame written beside the test output under Name, for looking at.
  TRef<TSysBitmap> PaintAndKeep(const std::string& name) {
    TRef<TSysBitmap> frame = Paint();
    EXPECT_NE(frame, nullptr);
    if (frame) {
      EXPECT_TRUE(WritePngFile(frame.Get(), TestOutputDir() + "/" + name));
    }
    return frame;
  }
  // Input in window client coordinates.
  void Press(int32_t x, int32_t y) { Form()->Mouse(TShiftState{ssLeft}, x, y, 1, mDown); }
  void Drag(int32_t x, int32_t y) { Form()->Mouse(TShiftState{ssLeft}, x, y, 0, mMove); }
  void Hover(int32_t x, int32_t y) { Form()->Mouse(TShiftState{}, x, y, 0, mMove); }
  void Release(int32_t x, int32_t y) { Form()->Mouse(TShiftState{}, x, y, 1, mUp); }
  void Click(int32_t x, int32_t y) {
    Press(x, y);
    Release(x, y);
  }
  // The key as the window receives it; true when a control marked it handled.
  bool Key(uint16_t key, TKeyAction action, TShiftState shift = {}) {
    uint16_t k = key;
    Form()->KeyPress(shift, k, action);
    return k == 0;
  }
  // One wheel step at the last pointer position; the control that claimed it.
  TRefObject* Wheel(int32_t x, int32_t y) {
    Hover(x, y);
    TWheelParams w = WheelParams(1, 0, nullptr);
    Form()->WheelEx(TShiftState{}, x, y, w);
    return w.target;
  }
  // One pulse of the window at the test clock's time Now.
  void PulseAt(uint32_t now) {
    TTestClockScope::Now = now;
    Form()->fLastPulse = now - 1000;
    Form()->OnPulseAniTimer(nullptr);
  }

  TRef<TDrawFormServices> FWindow;
  bool FSavedDark = true;
  TTestClockScope FClock;
};

}  // namespace orv::test
