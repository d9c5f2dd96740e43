// Anchors and docking among siblings, and panels that grow with their children, on real controls
// in a window on SDL's offscreen driver.

#include "editorkit/qxFrameControlAnchors.h"

#include <gtest/gtest.h>

#include "editorkit/tests/LayoutTestSupport.h"

namespace orv {
namespace {

using test::ExpectBounds;

class AnchorsTest : public test::TLayoutWindowTest {};

TEST_F(AnchorsTest, AnchoredControlFollowsItsParent) {
  if (IsSkipped()) return;
  struct Case {
    const char* name;
    TControlAnchors anchors;
    TRect before;  // in a parent 200 x 100
    TRect after;   // once the parent is 300 x 160
  };
  const Case cases[] = {
      {"left and right stretch", {akLeft, akRight}, {10, 5, 180, 25}, {10, 5, 280, 25}},
      {"right alone moves", {akRight}, {10, 5, 180, 25}, {110, 5, 280, 25}},
      {"left and top stay", {akLeft, akTop}, {10, 5, 180, 25}, {10, 5, 180, 25}},
      {"bottom alone moves down", {akLeft, akBottom}, {10, 50, 40, 90}, {10, 110, 40, 150}},
      {"all four stretch", {akLeft, akTop, akRight, akBottom}, {10, 50, 40, 90}, {10, 50, 140, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrameControl* parent = Panel(nullptr, 0, 0, 200, 100);
    TFrameControl* child = Panel(parent, c.before.Left, c.before.Top, c.before.Right - c.before.Left,
                                 c.before.Bottom - c.before.Top);
    SetControlAnchorsAlign(child, c.anchors, alNone);
    parent->SetSize(300, 160);
    ExpectBounds(child, c.after.Left, c.after.Top, c.after.Right, c.after.Bottom);
    // Shrinking back restores the first layout.
    parent->SetSize(200, 100);
    ExpectBounds(child, c.before.Left, c.before.Top, c.before.Right, c.before.Bottom);
    Root()->Clear();
  }
}

TEST_F(AnchorsTest, ProgramMovesRecordDistancesAnchorMovesDoNot) {
  if (IsSkipped()) return;
  TFrameControl* parent = Panel(nullptr, 0, 0, 200, 100);
  TFrameControl* child = Panel(parent, 110, 10, 70, 20);
  SetControlAnchorsAlign(child, {akRight, akTop}, alNone);
  TFrameControlAnchor* anchor = GetFrameControlAnchor(child, false);
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->LeftDist, 110);
  EXPECT_EQ(anchor->RightDist, 20);

  // The anchor's own move keeps the distances it started from.
  parent->SetSize(300, 100);
  EXPECT_EQ(child->GetOrigin().X, 210);
  EXPECT_EQ(anchor->LeftDist, 110);
  EXPECT_EQ(anchor->RightDist, 20);

  // A move by program records all four anew; the next resize keeps the new right distance.
  child->SetOrigin(200, 30);
  EXPECT_EQ(anchor->LeftDist, 200);
  EXPECT_EQ(anchor->TopDist, 30);
  EXPECT_EQ(anchor->RightDist, 30);
  EXPECT_EQ(anchor->BottomDist, 50);
  // A size set by program retakes only the right and bottom distances.
  child->SetSize(50, 40);
  EXPECT_EQ(anchor->LeftDist, 200);
  EXPECT_EQ(anchor->RightDist, 50);
  EXPECT_EQ(anchor->BottomDist, 30);
  parent->SetSize(260, 100);
  ExpectBounds(child, 160, 30, 210, 70);
}

TEST_F(AnchorsTest, SameAnchorSetIgnoresANewAlignment) {
  if (IsSkipped()) return;
  TFrameControl* parent = Panel(nullptr, 0, 0, 200, 100);
  TFrameControl* child = Panel(parent, 10, 10, 50, 20);
  SetControlAnchorsAlign(child, {akLeft, akTop, akRight}, alNone);
  TFrameControlAnchor* anchor = GetFrameControlAnchor(child, false);
  anchor->LeftDist = 77;  // would be taken anew if the call went on
  SetControlAnchorsAlign(child, {akLeft, akTop, akRight}, alTop);
  EXPECT_EQ(anchor->Align, alNone);
  EXPECT_EQ(anchor->LeftDist, 77);
  // Another set goes through: distances anew, the alignment stored.
  SetControlAlign(child, alTop);
  EXPECT_EQ(anchor->Anchors, (TControlAnchors{akLeft, akTop, akRight}));
  EXPECT_EQ(anchor->Align, alNone);
  SetControlAlign(child, alClient);
  EXPECT_EQ(anchor->Align, alClient);
  EXPECT_EQ(anchor->LeftDist, 10);
  EXPECT_EQ(anchor->RightDist, 140);
}

TEST_F(AnchorsTest, DefaultAnchorsOfEachAlignment) {
  struct Case {
    TControlAlign align;
    TControlAnchors anchors;
  };
  const Case cases[] = {
      {alNone, {akLeft, akTop}},
      {alClient, {akLeft, akTop, akRight, akBottom}},
      {alLeft, {akLeft, akTop, akBottom}},
      {alTop, {akLeft, akTop, akRight}},
      {alRight, {akTop, akRight, akBottom}},
      {alBottom, {akLeft, akRight, akBottom}},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultAnchorsOf(c.align), c.anchors) << int(c.align);
  // The set's byte: akLeft bit 0 up to akBottom bit 3.
  EXPECT_EQ((TControlAnchors{akLeft, akBottom}.Bits()), 9u);
}

TEST_F(AnchorsTest, TopDockedInTheOrderOfTheirPlaceAndClientTakesTheRest) {
  if (IsSkipped()) return;
  TFrameControl* parent = Panel(nullptr, 0, 0, 60, 60);
  // Made in the opposite order of their places: the place decides.
  TFrameControl* second = Panel(parent, 0, 10, 40, 30);
  TFrameControl* first = Panel(parent, 5, 0, 40, 20);
  TFrameControl* client = Panel(parent, 0, 0, 10, 10);
  SetControlAlign(second, alTop);
  SetControlAlign(first, alTop);
  SetControlAlign(client, alClient);
  parent->SetSize(100, 200);
  ExpectBounds(first, 0, 0, 100, 20);
  ExpectBounds(second, 0, 20, 100, 50);
  ExpectBounds(client, 0, 50, 100, 200);
}

TEST_F(AnchorsTest, EveryDockingSideShareTheParent) {
  if (IsSkipped()) return;
  TFrameControl* parent = Panel(nullptr, 0, 0, 60, 60);
  TFrameControl* top = Panel(parent, 0, 0, 10, 20);
  TFrameControl* bottom1 = Panel(parent, 0, 100, 10, 30);
  TFrameControl* bottom2 = Panel(parent, 0, 150, 10, 10);
  TFrameControl* left = Panel(parent, 0, 40, 10, 10);
  TFrameControl* right1 = Panel(parent, 50, 50, 15, 10);
  TFrameControl* right2 = Panel(parent, 60, 50, 5, 10);
  TFrameControl* client = Panel(parent, 20, 40, 10, 10);
  TFrameControl* loose = Panel(parent, 7, 8, 9, 10);
  SetControlAlign(top, alTop);
  SetControlAlign(bottom1, alBottom);
  SetControlAlign(bottom2, alBottom);
  SetControlAlign(left, alLeft);
  SetControlAlign(right1, alRight);
  SetControlAlign(right2, alRight);
  SetControlAlign(client, alClient);
  parent->SetSize(100, 200);
  ExpectBounds(top, 0, 0, 100, 20);
  ExpectBounds(bottom2, 0, 190, 100, 200);
  ExpectBounds(bottom1, 0, 160, 100, 190);
  ExpectBounds(left, 0, 20, 10, 160);
  ExpectBounds(right2, 95, 20, 100, 160);
  ExpectBounds(right1, 80, 20, 95, 160);
  ExpectBounds(client, 10, 20, 80, 160);
  // The loose control got an anchor of its own but is not moved.
  ExpectBounds(loose, 7, 8, 16, 18);
  ASSERT_NE(GetFrameControlAnchor(loose, false), nullptr);
  EXPECT_EQ(GetFrameControlAnchor(loose, false)->Align, alNone);
  // Docked sizes are kept: a wider parent keeps the left and right widths and the top height.
  parent->SetSize(150, 100);
  ExpectBounds(top, 0, 0, 150, 20);
  ExpectBounds(left, 0, 20, 10, 60);
  ExpectBounds(right1, 130, 20, 145, 60);
  ExpectBounds(client, 10, 20, 130, 60);
  ExpectBounds(bottom1, 0, 60, 150, 90);
}

TEST_F(AnchorsTest, AnchorLookupWithAndWithoutCreation) {
  if (IsSkipped()) return;
  EXPECT_EQ(GetFrameControlAnchor(nullptr, true), nullptr);
  SetControlAlign(nullptr, alClient);  // nothing to do, and no crash
  SetAutoSizeToChildren(nullptr, true);
  TFrameControl* child = Panel(nullptr, 0, 0, 10, 10);
  EXPECT_EQ(GetFrameControlAnchor(child, false), nullptr);
  TFrameControlAnchor* made = GetFrameControlAnchor(child, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GetFrameControlAnchor(child, true), made);
  EXPECT_TRUE(made->Anchors.IsEmpty());
  EXPECT_EQ(made->Align, alNone);
}

TEST_F(AnchorsTest, AutoSizedPanelHoldsItsChildren) {
  if (IsSkipped()) return;
  TFrameControl* owner = Panel(nullptr, 0, 0, 5, 5);
  SetAutoSizeToChildren(owner, true);
  // Without children the panel has no size.
  EXPECT_EQ(owner->GetWidth(), 0);
  EXPECT_EQ(owner->GetHeight(), 0);
  Panel(owner, 10, 10, 40, 30);
  TFrameControl* b = Panel(owner, 30, 5, 50, 15);
  EXPECT_EQ(owner->GetWidth(), 80);
  EXPECT_EQ(owner->GetHeight(), 40);
  Panel(owner, 0, 0, 100, 10);
  EXPECT_EQ(owner->GetWidth(), 100);
  EXPECT_EQ(owner->GetHeight(), 40);
  // The children's later moves and sizes are followed.
  b->SetOrigin(30, 50);
  EXPECT_EQ(owner->GetHeight(), 65);
  b->SetSize(120, 15);
  EXPECT_EQ(owner->GetWidth(), 150);
  // Turned off, the panel keeps its size whatever the children do; a second off is harmless.
  SetAutoSizeToChildren(owner, false);
  EXPECT_EQ(owner->FindTag<TChildAutoSizer>(), nullptr);
  SetAutoSizeToChildren(owner, false);
  b->SetSize(10, 10);
  EXPECT_EQ(owner->GetWidth(), 150);
}

TEST_F(AnchorsTest, ChildrenBeforeTheSizerAreMeasuredNotFollowed) {
  if (IsSkipped()) return;
  TFrameControl* owner = Panel(nullptr, 0, 0, 5, 5);
  TFrameControl* early = Panel(owner, 0, 0, 40, 30);
  // Children left of or above the panel's origin count as edges of 0.
  Panel(owner, -50, -50, 10, 10);
  SetAutoSizeToChildren(owner, true);
  SetAutoSizeToChildren(owner, true);  // one sizer only
  EXPECT_EQ(owner->GetWidth(), 40);
  EXPECT_EQ(owner->GetHeight(), 30);
  int32_t sizers = 0;
  for (int32_t i = 0; i < owner->GetTags()->Count(); ++i)
    sizers += dynamic_cast<TChildAutoSizer*>(owner->GetTags()->GetItems(i)) ? 1 : 0;
  EXPECT_EQ(sizers, 1);
  early->SetSize(90, 90);
  EXPECT_EQ(owner->GetWidth(), 40);
}

}  // namespace
}  // namespace orv
