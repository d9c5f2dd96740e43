#pragma once
// What the tests of the property editors share: a window in the light palette with the test fonts,
// an options list filling it whose props are added one line each, and real clicks in the middle of
// a control through the window's mouse handling.

#include <string>

#include <gtest/gtest.h>

#include "dialogs/qxFrameOptionsList.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv::test {

class TPropsWindowTest : public TControlWindowTest {
 protected:
  void TearDown() override {
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  // The window on a white background; false when window tests are skipped here.
  bool OpenWindow(int32_t width, int32_t height, double scale = 1.0) {
    if (IsSkipped()) return false;
    UseTestFonts();
    Open(width, height, false, scale, Rgb(255, 255, 255));
    return true;
  }
  // The window filled by an options list with one column position.
  void OpenList(int32_t width, int32_t height, double scale = 1.0) {
    if (!OpenWindow(width, height, scale)) return;
    List = AllocFrameOptionsList(Root());
    ASSERT_NE(List, nullptr);
    List->SetBoundsRect(TRect{0, 0, width, height});
    List->GetFormat(0)->Clear();
  }
  TOptionsProp* AddProp(TPropFactory factory, const std::u16string& text = u"") {
    TOptionsProp* prop = List->NewLine(0)->Add(factory, text, u"");
    List->Realign(0);
    return prop;
  }
  // The pointer moved onto the point (control coordinates) and clicked there.
  void ClickAt(TFrameControl* control, int32_t x, int32_t y) {
    ASSERT_NE(control, nullptr);
    Paint();
    const TPoint a = control->ClientToAbsolute(x, y);
    const TPoint o = Root()->ClientToAbsolute(0, 0);
    Hover(a.X - o.X, a.Y - o.Y);
    Click(a.X - o.X, a.Y - o.Y);
  }
  void ClickControl(TFrameControl* control) {
    ASSERT_NE(control, nullptr);
    ClickAt(control, control->GetWidth() / 2, control->GetHeight() / 2);
  }

  TRef<TFrameOptionsList> List;
};

}  // namespace orv::test
