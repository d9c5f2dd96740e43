// The bevel wrapper and its child in step: the registered bevel, SetBevel's wrapper that follows
// its child's moves and sizes and hands its own size on, the look-ups and setters that go through
// the bevel, and a child freed before its wrapper.

#include "editorkit/qxStdBevel.h"

#include <gtest/gtest.h>

#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class BevelTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    Open(200, 160, false);
  }
};

TEST_F(BevelTest, RegisteredBevelStoresWithoutDrawing) {
  TRef<TFrameBevel> bevel = AllocFrameBevel(Root()->AddFrame(), TBevelSides{bsdLeft, bsdTop});
  ASSERT_NE(dynamic_cast<TDefFrameBevel*>(bevel.Get()), nullptr);
  EXPECT_EQ(bevel->GetSides(), (TBevelSides{bsdLeft, bsdTop}));
  EXPECT_FALSE(bevel->AutoSize);
  EXPECT_TRUE(bevel->HitTransparent);
  bevel->SetSize(40, 30);
  EXPECT_EQ(bevel->HitTest(5, 5), 0);
  bevel->HitTransparent = false;
  EXPECT_EQ(bevel->HitTest(5, 5), 1);
  EXPECT_TRUE(IsEqualRects(bevel->GetClientRect(), (TRect{0, 0, 40, 30})));
  EXPECT_TRUE(IsEqualRects(bevel->GetChildBounds(TSize{7, 9}), (TRect{0, 0, 7, 9})));
  bevel->SetStyle(qxStdBevel::bs_Bevel3D);
  bevel->SetTransparent(true);
  EXPECT_EQ(bevel->Style, qxStdBevel::bs_Bevel3D);
  EXPECT_TRUE(bevel->Transparent);
  EXPECT_TRUE(AllocFrameBevelAutoSize(Root()->AddFrame(), CallSides)->AutoSize);
}

TEST_F(BevelTest, WrapperAndChildFollowEachOther) {
  TDrawFrame* inner = SetBevel(Root()->AddFrame(), CallSides);
  ASSERT_NE(inner, nullptr);
  TRef<TFramePanel> child = AllocFramePanel(inner, u"child");
  TFrameBevel* bevel = GetBevel(child.Get());
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->Child, child.Get());
  EXPECT_TRUE(bevel->AutoSize);
  EXPECT_TRUE(bevel->FollowChild);

  // The child's size reaches the bevel.
  child->SetSize(50, 20);
  EXPECT_EQ(bevel->GetWidth(), 50);
  EXPECT_EQ(bevel->GetHeight(), 20);
  // Moving the child moves the bevel; the child stays at the bevel's client corner.
  bevel->SetOrigin(10, 10);
  child->SetOrigin(30, 40);
  EXPECT_EQ(bevel->GetOrigin().X, 40);
  EXPECT_EQ(bevel->GetOrigin().Y, 50);
  EXPECT_EQ(child->GetOrigin().X, 0);
  EXPECT_EQ(child->GetOrigin().Y, 0);
  // The bevel's size reaches the child.
  bevel->SetSize(70, 35);
  EXPECT_EQ(child->GetWidth(), 70);
  EXPECT_EQ(child->GetHeight(), 35);
  EXPECT_FALSE(bevel->InResize);
  EXPECT_FALSE(bevel->InSetSize);
  EXPECT_EQ(bevel->LockCount, 0);

  // The setters go through the bevel.
  SetBevelBounds(child.Get(), TRect{5, 6, 65, 26});
  EXPECT_TRUE(IsEqualRects(bevel->GetBounds(), (TRect{5, 6, 65, 26})));
  EXPECT_EQ(child->GetWidth(), 60);
  SetBevelOrigin(child.Get(), 1, 2);
  EXPECT_EQ(bevel->GetOrigin().X, 1);
  SetBevelSize(child.Get(), 33, 44);
  EXPECT_EQ(child->GetHeight(), 44);
  SetBevelSize(nullptr, 1, 1);

  // A second child is not wrapped.
  TRef<TFramePanel> other = AllocFramePanel(bevel->AddFrame(), u"other");
  EXPECT_EQ(bevel->Child, child.Get());

  // Freed child: the bevel forgets it and goes on without one.
  TRef<TFrameControl> taken = TRef<TFrameControl>::Adopt(bevel->Delete(0));
  taken = nullptr;
  child = nullptr;
  EXPECT_EQ(bevel->Child, nullptr);
  bevel->SetSize(10, 10);
  EXPECT_EQ(bevel->GetWidth(), 10);
}

TEST_F(BevelTest, ControlWithoutBevelTakesTheSettersItself) {
  TRef<TFramePanel> plain = AllocFramePanel(Root()->AddFrame(), u"plain");
  EXPECT_EQ(GetBevel(plain.Get()), nullptr);
  EXPECT_EQ(GetBevel(nullptr), nullptr);
  SetBevelBounds(plain.Get(), TRect{3, 4, 13, 24});
  EXPECT_TRUE(IsEqualRects(plain->GetBounds(), (TRect{3, 4, 13, 24})));
}

}  // namespace
}  // namespace orv
