#pragma once
// What the editor's tests share: a window with one multi-line editor in it, text measured with the
// text tests' font set.

#include <string>

#include <gtest/gtest.h>

#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv::test {

class TMemoWindowTest : public TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    UseTestFonts();
    Open(400, 300, false);
    FMemo = AllocFrameMemo(Root()->AddFrame(), u"memo");
    FMemo->SetBoundsRect(TRect{10, 10, 310, 210});
  }
  void TearDown() override {
    FMemo = nullptr;
    TControlWindowTest::TearDown();
  }
  // The whole text replaced, as a user selecting all and typing would.
  void SetText(const std::u16string& text) {
    FMemo->SelectAll();
    FMemo->InDel(text);
  }

  TRef<TFrameMemo> FMemo;
};

}  // namespace orv::test
