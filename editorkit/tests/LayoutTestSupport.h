#pragma once
// What the layout tests share: a window whose plain panels are placed by hand, and a check of a
// control's bounds.

#include <gtest/gtest.h>

#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv::test {

inline void ExpectBounds(TFrameControl* c, int32_t l, int32_t t, int32_t r, int32_t b) {
  ASSERT_NE(c, nullptr);
  const TRect got = c->GetBounds();
  EXPECT_EQ(got.Left, l);
  EXPECT_EQ(got.Top, t);
  EXPECT_EQ(got.Right, r);
  EXPECT_EQ(got.Bottom, b);
}

class TLayoutWindowTest : public TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    Open(400, 300, false);
  }
  // A panel of the parent (the window's root without one) at those bounds; the parent's child list
  // holds it.
  TFrameControl* Panel(TFrameControl* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    TRef<TFramePanel> p = AllocFramePanel((parent ? parent : Root())->AddFrame(), u"");
    p->SetOrigin(x, y);
    p->SetSize(w, h);
    return p.Get();
  }
};

}  // namespace orv::test
