/*
 * Drives a frame tree through a test device: building, layout, painting, mouse routing, animation
 * pulses and late release of objects. Most tests bind probe handlers to frames, run a device call
 * and then read what the probes counted and the device logged. Changes to a laid out frame wait
 * for the next Layout, which reports the areas to repaint, so many tests clear the log in between.
 * Mouse tests depend on the order of events, because the device carries hover, capture and the
 * last mouse state from one event to the next.
 */
#include "toolkit/qxDrawFrames.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::TBitmapSurface;
using test::TProbeHandler;
using test::TSeenMouse;
using test::TTestDevice;

const TRect kWindow{0, 0, 100, 100};

// Gives each test its own device and root. The order of the three fields matters: members are
// destroyed last to first, so the handlers go before the root, and the root before the device that
// has to outlive it.
class FrameTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = New<TTestDevice>();
    Root = Device->AllocRootFrame();
  }

  // A handler on a new last child of Parent, painting and answering the mouse in Region.
  TProbeHandler* Bind(TDrawFrame* parent, TPoint origin, TRect region) {
    TRef<TProbeHandler> h = New<TProbeHandler>();
    h->Region = region;
    h->HitRect = region;
    h->SetFrame(parent->InsertAfter(nullptr));
    h->fFrame->SetOriginPoint(origin);
    // This reference keeps the handler alive, so the raw pointer returned stays good until the
    // fixture ends or a test erases the entry.
    FHandlers.push_back(h);
    return h.Get();
  }
  void Layout() { Device->Update(Root.Get(), TPoint{0, 0}, kWindow); }
  // One point serves as both position arguments. The result is the cursor number that
  // CursorsComeFromTheReceivingFrame compares; moves leave button at 0.
  int32_t Mouse(TPoint p, TShiftState shift, TMouseAction action, int32_t button = 0) {
    return Device->PerformMouse(Root.Get(), p, p, shift, action, button, true);
  }

  TRef<TTestDevice> Device;
  TRef<TDrawFrame> Root;
  std::vector<TRef<TProbeHandler>> FHandlers;
};

// ---------------------------------------------------------------------------------------------
// The tree

TEST_F(FrameTree, InsertAndDeleteKeepIndexesInOrder) {
  TDrawFrame* a = Root->Insert(0);
  TDrawFrame* c = Root->Insert(Root->fCount);  // appends
  // An index equal to the count is the last one accepted. One beyond it, or a negative one, yields
  // null and adds nothing, as the count of 5 below confirms.
  EXPECT_EQ(Root->Insert(Root->fCount + 1), nullptr);
  EXPECT_EQ(Root->Insert(-1), nullptr);
  TDrawFrame* b = Root->InsertAfter(a);
  // A null neighbour means the end of the list for InsertAfter and the front for InsertBefore.
  TDrawFrame* last = Root->InsertAfter(nullptr);
  TDrawFrame* first = Root->InsertBefore(nullptr);
  const std::vector<TDrawFrame*> order{first, a, b, c, last};
  ASSERT_EQ(Root->fCount, 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Root->GetChild(i), order[size_t(i)]);
    EXPECT_EQ(order[size_t(i)]->fIndex, i);
    EXPECT_EQ(order[size_t(i)]->fParent, Root.Get());
    EXPECT_EQ(order[size_t(i)]->fDevice, Device.Get());
  }
  EXPECT_EQ(first->Prev(), nullptr);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(Root->FirstChild(), first);
  EXPECT_EQ(Root->LastChild(), last);
  EXPECT_EQ(Root->Next(), nullptr);
  // A new frame is visible, unmoved and unclipped.
  EXPECT_EQ(b->fFlags, TDrawFrameFlags{dff_Visible});

  // Delete only unlinks the frame and hands it back, so the caller now owns it. The frames behind
  // it move up: b goes from index 2 to 1.
  EXPECT_EQ(Root->Delete(1), a);
  EXPECT_EQ(Root->Delete(9), nullptr);
  EXPECT_EQ(b->fIndex, 1);
  EXPECT_EQ(Root->fCount, 4);
  Free(a);  // out of the list: freeing it touches the list no more
  EXPECT_EQ(Root->fCount, 4);
}

TEST_F(FrameTree, FreeingAFrameWhoseIndexIsWrongAssertsAndStillLeavesTheList) {
  TDrawFrame* a = Root->Insert(0);
  TDrawFrame* b = Root->Insert(1);
  // The frame sits at 0 but now claims 1, which is b's place. Removal by the stored index alone
  // would take out b and leave a freed frame in the list.
  a->fIndex = 1;
  test::TStdOutCapture out;
  Free(a);
  EXPECT_TRUE(out.Contains("Assertion: TDrawFrame.fIndex mismatch")) << out.Text();
  ASSERT_EQ(Root->fCount, 1);
  EXPECT_EQ(Root->GetChild(0), b);
  EXPECT_EQ(b->fIndex, 0);
}

TEST_F(FrameTree, MovingAFrameNeverLaidOutOnlyMarksIt) {
  TDrawFrame* f = Root->Insert(0);
  Device->ClearLog();
  // The new origin is stored and marked, but the device is neither asked for an update nor given
  // an area to repaint.
  f->SetOrigin(5, 7);
  EXPECT_EQ(f->fFlags, (TDrawFrameFlags{dff_Visible, dff_Moved}));
  EXPECT_EQ(Device->UpdateRequests, 0);
  EXPECT_TRUE(Device->Invalid.empty());
  EXPECT_EQ(f->fOrigin, (TPoint{5, 7}));
}

TEST_F(FrameTree, ChangesTellTheDeviceOnceUntilTheNextUpdate) {
  TProbeHandler* h = Bind(Root.Get(), {10, 10}, {0, 0, 10, 10});
  Layout();
  Device->ClearLog();
  h->fFrame->SetOrigin(20, 20);
  h->fFrame->SetOrigin(30, 30);
  h->Refresh();
  EXPECT_EQ(Device->UpdateRequests, 1);
  Layout();
  // The old area and the new one.
  ASSERT_GE(Device->Invalid.size(), 2u);
  // The old area is the one last laid out: origin 10, 10 plus the 10 by 10 region. The stop at 20,
  // 20 was overwritten before any layout, so the new area starts at 30, 30.
  EXPECT_EQ(Device->Invalid.front(), (TPaintRgn{10, 10, 20, 20}));
  EXPECT_EQ(Device->Invalid.back(), (TPaintRgn{30, 30, 40, 40}));
  EXPECT_EQ(h->fFrame->fAbsPos, (TPoint{30, 30}));
  // Layout has used up the moved and refreshed marks and set dff_RgnIn. The clipped-away test
  // below shows that flag going off again when the frame drops out of view.
  EXPECT_EQ(h->fFrame->fFlags, (TDrawFrameFlags{dff_Visible, dff_RgnIn}));
}

TEST_F(FrameTree, SettingTheSameClipAgainChangesNothing) {
  TProbeHandler* h = Bind(Root.Get(), {0, 0}, {0, 0, 10, 10});
  h->fFrame->SetClip(TRect{0, 0, 50, 50}, true);
  Layout();
  Device->ClearLog();
  const TDrawFrameFlags before = h->fFrame->fFlags;
  h->fFrame->SetClip(TRect{0, 0, 50, 50}, true);
  h->fFrame->SetClipped(true);
  EXPECT_EQ(Device->UpdateRequests, 0);
  EXPECT_EQ(h->fFrame->fFlags, before);
  // Two empty rectangles are the same clip: the empty rectangle a frame starts with stays.
  TDrawFrame* g = Root->Insert(0);
  g->SetClip(TRect{3, 3, 3, 3}, true);
  EXPECT_TRUE(g->GetClipped());
  EXPECT_EQ(g->fClipRect, NULLRECT);
  g->SetClip(TRect{8, 8, 2, 2}, true);
  EXPECT_EQ(g->fClipRect, NULLRECT);
  // Unclipping keeps the rectangle and clears the flag.
  h->fFrame->SetClip(TRect{1, 2, 3, 4}, false);
  EXPECT_FALSE(h->fFrame->GetClipped());
  EXPECT_EQ(h->fFrame->fClipRect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(Device->UpdateRequests, 1);
}

TEST_F(FrameTree, FramesWithEqualClipsShareOneReference) {
  TDrawFrame* clipped = Root->Insert(0);
  clipped->SetClip(TRect{0, 0, 50, 50}, true);
  TProbeHandler* inner = Bind(clipped, {0, 0}, {0, 0, 10, 10});
  TProbeHandler* plain = Bind(Root.Get(), {0, 0}, {0, 0, 10, 10});
  TProbeHandler* wide = Bind(Root.Get(), {0, 0}, {0, 0, 10, 10});
  wide->fFrame->SetClip(TRect{-20, -20, 500, 500}, true);  // covers the whole window clip
  Layout();
  ASSERT_TRUE(Root->fClipRef);
  EXPECT_EQ(Root->fClipRef->Rect, kWindow);
  EXPECT_EQ(plain->fFrame->fClipRef.Get(), Root->fClipRef.Get());
  // Cutting -20 to 500 down to the root's 0 to 100 gives the window clip again, so the frame
  // shares the root's object instead of holding an equal one.
  EXPECT_EQ(wide->fFrame->fClipRef.Get(), Root->fClipRef.Get());
  ASSERT_TRUE(clipped->fClipRef);
  EXPECT_EQ(clipped->fClipRef->Rect, (TRect{0, 0, 50, 50}));
  // A frame without a clip of its own takes its parent's reference.
  EXPECT_EQ(inner->fFrame->fClipRef.Get(), clipped->fClipRef.Get());
  // The window clip shrinks: the clipped frame keeps its own reference, the others take the new one.
  TClipRef* own = clipped->fClipRef.Get();
  // The rectangle 0 to 50 fits inside 0 to 80 as it did inside 0 to 100, so its cut result is
  // unchanged and the object can stay. The root's own clip differs, so its reference is replaced
  // and handed down.
  Device->Update(Root.Get(), TPoint{0, 0}, TRect{0, 0, 80, 80});
  EXPECT_EQ(clipped->fClipRef.Get(), own);
  EXPECT_EQ(plain->fFrame->fClipRef->Rect, (TRect{0, 0, 80, 80}));
  EXPECT_EQ(plain->fFrame->fClipRef.Get(), Root->fClipRef.Get());
}

TEST_F(FrameTree, AFrameClippedAwayIsLaidOutHiddenAndKeepsItsRefresh) {
  TProbeHandler* h = Bind(Root.Get(), {10, 10}, {0, 0, 10, 10});
  h->fFrame->SetClip(TRect{0, 0, 10, 10}, true);
  Layout();
  ASSERT_EQ(h->Visibility, std::vector<bool>{true});
  EXPECT_EQ(h->Refreshes, 1);

  h->Refresh();
  // The clip now covers 200 to 210 in both directions, while the window ends at 100.
  h->fFrame->SetOrigin(200, 200);  // its clip now misses the window
  Layout();
  EXPECT_FALSE(h->fFrame->fClipRef);
  EXPECT_EQ(h->Visibility, (std::vector<bool>{true, false}));
  // A frame out of view is not asked for its region. The refreshed mark stays set instead, so the
  // request made before the move is not lost.
  EXPECT_EQ(h->Refreshes, 1);
  EXPECT_TRUE(h->fFrame->fFlags.Contains(dff_Refreshed));
  EXPECT_FALSE(h->fFrame->fFlags.Contains(dff_RgnIn));

  // Back in view: the pending refresh is served then.
  h->fFrame->SetOrigin(20, 20);
  h->fFrame->SendChanged();
  Layout();
  EXPECT_EQ(h->Refreshes, 2);
  EXPECT_EQ(h->Visibility, (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(h->fFrame->fFlags.Contains(dff_Refreshed));
}

TEST_F(FrameTree, AHiddenFrameIsResetAndItsSubtreeToo) {
  TProbeHandler* parent = Bind(Root.Get(), {0, 0}, {0, 0, 40, 40});
  TProbeHandler* child = Bind(parent->fFrame, {5, 5}, {0, 0, 10, 10});
  Layout();
  Device->ClearLog();
  parent->fFrame->SetVisible(false);
  Layout();
  EXPECT_FALSE(parent->fFrame->fClipRef);
  // Nothing was changed on the child itself; the layout reaches it through its hidden parent and
  // drops its clip reference as well.
  EXPECT_FALSE(child->fFrame->fClipRef);
  EXPECT_EQ(child->Visibility, (std::vector<bool>{true, false}));
  // Both areas are repainted.
  EXPECT_NE(std::find(Device->Invalid.begin(), Device->Invalid.end(), TPaintRgn{0, 0, 40, 40}),
            Device->Invalid.end());
  // The child's area is logged by itself, at 5, 5 plus 10 by 10, although the parent's area
  // already covers it.
  EXPECT_NE(std::find(Device->Invalid.begin(), Device->Invalid.end(), TPaintRgn{5, 5, 15, 15}),
            Device->Invalid.end());
}

TEST_F(FrameTree, AfterOneLeafChangesOnlyThatLeafIsAskedForItsRegion) {
  std::vector<TProbeHandler*> all;
  for (int32_t i = 0; i < 3; ++i) {
    TProbeHandler* branch = Bind(Root.Get(), {i * 30, 0}, {0, 0, 30, 30});
    all.push_back(branch);
    for (int32_t j = 0; j < 3; ++j) all.push_back(Bind(branch->fFrame, {0, j * 10}, {0, 0, 10, 10}));
  }
  Layout();
  for (TProbeHandler* h : all) EXPECT_EQ(h->Refreshes, 1);
  // The vector holds each branch followed by its three leaves, so index 4 is the second branch and
  // 6 its second leaf. That leaf lies at 30, 0 plus 0, 10, which gives 30, 10 in the window.
  TProbeHandler* leaf = all[6];
  leaf->Region = TRect{0, 0, 5, 5};
  leaf->Refresh();
  Device->ClearLog();
  Layout();
  for (TProbeHandler* h : all) EXPECT_EQ(h->Refreshes, h == leaf ? 2 : 1);
  // Its old area and its new one, in window coordinates.
  EXPECT_EQ(Device->Invalid, (std::vector<TPaintRgn>{{30, 10, 40, 20}, {30, 10, 35, 15}}));
  // Nothing changed: nothing is visited.
  Layout();
  for (TProbeHandler* h : all) EXPECT_EQ(h->Refreshes, h == leaf ? 2 : 1);
}

TEST_F(FrameTree, PositionsAreScreenCoordinates) {
  Device->ScreenOrigin = TPoint{300, 200};
  TProbeHandler* a = Bind(Root.Get(), {10, 20}, {0, 0, 5, 5});
  TProbeHandler* b = Bind(a->fFrame, {1, 2}, {0, 0, 5, 5});
  // The screen origin and every frame origin on the way up are added: 300 + 10 + 1 = 311 and 200 +
  // 20 + 2 = 222. No Layout has run in this test.
  EXPECT_EQ(b->fFrame->GetAbsolutePos(), (TPoint{311, 222}));
  EXPECT_EQ(b->fFrame->ClientToAbsolute(TPoint{3, 3}), (TPoint{314, 225}));
  EXPECT_EQ(b->fFrame->AbsoluteToClient(TPoint{314, 225}), (TPoint{3, 3}));
  // With no parent and no device, nothing is added to the frame's own origin.
  TRef<TDrawFrame> lone = New<TDrawFrame>();
  lone->SetOrigin(4, 4);
  EXPECT_EQ(lone->GetAbsolutePos(), (TPoint{4, 4}));
}

TEST_F(FrameTree, FontQuestionsGoToTheDevice) {
  test::UseTestFonts();
  Root = nullptr;  // a device outlives its frames
  Device = New<TTestDevice>(144, 144);
  Root = Device->AllocRootFrame();
  TDrawFrame* f = Root->Insert(0);
  TFontParams font;
  font.Size = 12;
  f->GetFontSize(font);
  // The device was made with 144, and the size is scaled to the 96 passed here: 12 * 96 / 144 = 8.
  f->GetFontSizeEx(font, 96);
  EXPECT_EQ(Device->FontSizes, (std::vector<float>{12, 8}));
  // The start counts from 1, so three characters from position 2 of Hello are "ell".
  f->AllocText(u"Hello", 2, 3, font, rdoNone);
  EXPECT_EQ(Device->TextRequests, std::vector<std::u16string>{u"ell"});
  TRef<TDrawFrame> lone = New<TDrawFrame>();
  // Without a device to ask, the size comes back with height 0 and the text as null.
  EXPECT_EQ(lone->GetFontSize(font).Height, 0);
  EXPECT_EQ(lone->AllocText(u"x", 1, 1, font, rdoNone).Get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(FrameTree, PaintWalkDrawsInListOrderInsideClips) {
  TProbeHandler* back = Bind(Root.Get(), {10, 10}, {0, 0, 40, 40});
  back->Color = CLA_RED;
  TProbeHandler* front = Bind(Root.Get(), {30, 30}, {0, 0, 40, 40});
  front->Color = CLA_BLUE;
  TDrawFrame* window = Root->InsertAfter(nullptr);
  window->SetOrigin(60, 0);
  window->SetClip(TRect{0, 0, 20, 20}, true);
  TProbeHandler* clipped = Bind(window, {10, 10}, {0, 0, 30, 30});
  clipped->Color = CLA_GREEN;
  Layout();
  TRef<TBitmapSurface> s = New<TBitmapSurface>(100, 100, CLA_WHITE);
  Device->Paint(s.Get(), Root.Get(), TPoint{0, 0}, kWindow);
  EXPECT_TRUE(test::MatchesFormula(
      s->Bitmap.Get(),
      [](int32_t x, int32_t y) {
        // The window frame clips to 60 to 80 across and 0 to 20 down. Its child would cover 70 to
        // 100 and 10 to 40, so only 70 to 80 by 10 to 20 is left.
        if (x >= 70 && x < 80 && y >= 10 && y < 20) return CLA_GREEN;
        // Blue has to be tested before red: the two overlap from 30 to 50, and the later sibling
        // is painted on top.
        if (x >= 30 && x < 70 && y >= 30 && y < 70) return CLA_BLUE;
        if (x >= 10 && x < 50 && y >= 10 && y < 50) return CLA_RED;
        return CLA_WHITE;
      },
      "paint_walk"));
  // The walk gives the surface its origin and clip back.
  EXPECT_EQ(s->Origin, (TPoint{0, 0}));
  EXPECT_EQ(s->Clip, (TRect{0, 0, 100, 100}));
}

TEST_F(FrameTree, AHandlerStillMarkedRefreshedIsAskedForItsRegionWhilePainting) {
  TProbeHandler* h = Bind(Root.Get(), {5, 5}, {0, 0, 10, 10});
  h->Color = CLA_BLUE;
  ASSERT_TRUE(h->fFrame->fFlags.Contains(dff_Refreshed));  // never laid out
  TRef<TBitmapSurface> s = New<TBitmapSurface>(20, 20);
  Device->Paint(s.Get(), Root.Get(), TPoint{0, 0}, TRect{0, 0, 20, 20});
  EXPECT_EQ(h->Refreshes, 1);
  EXPECT_EQ(h->Paints, 1);
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 5, 5), CLA_BLUE);
  // A region outside the painted clip is not painted.
  h->Region = TRect{50, 50, 60, 60};
  // No layout has cleared the refreshed mark, so this paint asks for the region again. With the
  // origin added it runs from 55 to 65, outside the 20 by 20 clip, and the paint hook is not
  // called.
  Device->Paint(s.Get(), Root.Get(), TPoint{0, 0}, TRect{0, 0, 20, 20});
  EXPECT_EQ(h->Refreshes, 2);
  EXPECT_EQ(h->Paints, 1);
}

TEST_F(FrameTree, ARaisingPaintHookDoesNotStopThePaint) {
  TProbeHandler* bad = Bind(Root.Get(), {0, 0}, {0, 0, 10, 10});
  bad->ThrowInPaint = true;
  TProbeHandler* child = Bind(bad->fFrame, {2, 2}, {0, 0, 4, 4});
  child->Color = CLA_RED;
  TProbeHandler* good = Bind(Root.Get(), {10, 0}, {0, 0, 10, 10});
  good->Color = CLA_GREEN;
  Layout();
  TRef<TBitmapSurface> s = New<TBitmapSurface>(20, 10);
  // An origin other than zero lets the last check tell a value that was put back from one that was
  // merely reset.
  s->Origin = TPoint{1, 1};
  Device->Paint(s.Get(), Root.Get(), TPoint{0, 0}, TRect{0, 0, 20, 10});
  EXPECT_EQ(bad->Paints, 1);
  // The frame below the failing handler is still painted, and so is the sibling after it.
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 3, 3), CLA_RED);
  EXPECT_EQ(test::Px(s->Bitmap.Get(), 15, 5), CLA_GREEN);
  EXPECT_EQ(s->Origin, (TPoint{1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Mouse routing

class MouseRouting : public FrameTree {
 protected:
  // The base SetUp has to run first, because Bind needs the root. A covers 10 to 30 both ways; B
  // covers 50 to 70 across and 10 to 30 down. So 60, 15 is over B and 90, 90 over neither.
  void SetUp() override {
    FrameTree::SetUp();
    A = Bind(Root.Get(), {10, 10}, {0, 0, 20, 20});
    B = Bind(Root.Get(), {50, 10}, {0, 0, 20, 20});
  }
  static std::vector<TMouseAction> Actions(const TProbeHandler* h) {
    std::vector<TMouseAction> r;
    for (const TSeenMouse& m : h->Mouse) r.push_back(m.Action);
    return r;
  }
  TProbeHandler* A = nullptr;
  TProbeHandler* B = nullptr;
};

TEST_F(MouseRouting, DragOutsideStaysWithTheControlUntilTheRelease) {
  Mouse({15, 15}, {ssLeft}, mDown, 1);
  // The pointer is over B, but the press on A captured the mouse. A gets the move with its own
  // origin taken off: 60 - 10 = 50 and 15 - 10 = 5.
  Mouse({60, 15}, {ssLeft}, mMove);
  EXPECT_TRUE(B->Mouse.empty());
  Mouse({62, 15}, {}, mUp, 1);
  ASSERT_EQ(Actions(A), (std::vector<TMouseAction>{mDown, mMove, mUp}));
  EXPECT_EQ(A->Mouse[1].Pos, (TPoint{50, 5}));  // in A's coordinates although outside it
  EXPECT_TRUE(A->Mouse[1].Captured);
  EXPECT_EQ(A->Mouse[2].Button, 1);
  EXPECT_EQ(A->Mouse[2].HitCode, 0);  // the hit code is asked again, and misses
  // Then one hit test at the release moves the hover.
  EXPECT_EQ(A->Leaves, 1);
  // B sees a plain move and not the release, which belonged to A. Its position is 62 - 50 = 12 and
  // 15 - 10 = 5.
  ASSERT_EQ(Actions(B), std::vector<TMouseAction>{mMove});
  EXPECT_EQ(B->Mouse[0].Pos, (TPoint{12, 5}));
  EXPECT_FALSE(B->Mouse[0].Captured);
  EXPECT_EQ(Device->fHover, B->fFrame);
}

TEST_F(MouseRouting, AReleaseOverTheSameControlDeliversNothingMore) {
  Mouse({15, 15}, {ssLeft}, mDown, 1);
  // The hit test after the release finds A again. The hover does not change, so there is neither a
  // leave nor an extra move.
  Mouse({16, 15}, {}, mUp, 1);
  EXPECT_EQ(Actions(A), (std::vector<TMouseAction>{mDown, mUp}));
  EXPECT_EQ(A->Leaves, 0);
  Mouse({17, 15}, {}, mMove);
  EXPECT_EQ(Actions(A), (std::vector<TMouseAction>{mDown, mUp, mMove}));
}

TEST_F(MouseRouting, AMoveAfterAnUnseenReleaseIsFirstDeliveredAsTheRelease) {
  Mouse({15, 15}, {ssLeft}, mDown, 1);
  // No button is held in this move although the left one is captured, so the device takes the
  // release as missed. A gets an mUp whose button 1 comes from the capture, since the move itself
  // carries 0. Then the hover passes to B.
  Mouse({60, 15}, {}, mMove);
  ASSERT_EQ(Actions(A), (std::vector<TMouseAction>{mDown, mUp}));
  EXPECT_EQ(A->Mouse[1].Button, 1);
  EXPECT_EQ(A->Leaves, 1);
  EXPECT_EQ(Actions(B), std::vector<TMouseAction>{mMove});
  EXPECT_FALSE(Device->fMouse->Captured);
}

TEST_F(MouseRouting, RightAndMiddleCaptureLikeLeftOtherButtonsDoNot) {
  struct TCase {
    int32_t Button;
    TShiftState Held;
    bool Captures;
  };
  // Each row pairs a button number with the shift flag held while it is down. Button 2 comes with
  // no flag and takes no capture.
  const TCase cases[] = {{1, {ssLeft}, true}, {4, {ssRight}, true}, {5, {ssMiddle}, true}, {2, {}, false}};
  for (const TCase& c : cases) {
    A->Mouse.clear();
    B->Mouse.clear();
    Mouse({15, 15}, c.Held, mDown, c.Button);
    Mouse({60, 15}, c.Held, mMove);
    EXPECT_EQ(Device->fMouse->Captured, c.Captures) << c.Button;
    // With capture, A gets both the press and the move. Without it, A gets the press alone and the
    // move goes to B.
    EXPECT_EQ(A->Mouse.size(), c.Captures ? 2u : 1u) << c.Button;
    EXPECT_EQ(B->Mouse.size(), c.Captures ? 0u : 1u) << c.Button;
    Mouse({60, 15}, {}, mUp, c.Button);
    EXPECT_FALSE(Device->fMouse->Captured);
    // Puts the pointer over neither control, so the next row starts without a hover.
    Mouse({0, 0}, {}, mMove);
  }
}

TEST_F(MouseRouting, APressOverNoFrameHoldsTheHoverUntilItsRelease) {
  Mouse({90, 90}, {ssLeft}, mDown, 1);
  EXPECT_TRUE(Device->fMouse->Captured);
  // The capture holds even though no frame received the press. A is under the pointer here but
  // hears nothing until the button is up.
  Mouse({15, 15}, {ssLeft}, mMove);
  EXPECT_TRUE(A->Mouse.empty());
  EXPECT_EQ(Device->fHover, nullptr);
  Mouse({15, 15}, {}, mUp, 1);
  // The release itself has no receiver; the hit test that follows it finds A and sends it a move.
  EXPECT_EQ(Actions(A), std::vector<TMouseAction>{mMove});
  EXPECT_EQ(Device->fHover, A->fFrame);
}

TEST_F(MouseRouting, WheelKeepsTheButtonBitsOfTheLastEventAndLearnsItsClaimer) {
  Mouse({15, 15}, {ssRight}, mMove);
  A->ClaimWheel = true;
  TWheelParams wheel = WheelParams(2, 0, nullptr);
  Device->PerformWheel(Root.Get(), TShiftState{ssCtrl, ssLeft}, wheel);
  ASSERT_EQ(Actions(A), (std::vector<TMouseAction>{mMove, mWheel}));
  // The keyboard part comes from the wheel call, the button part from the last mouse event: ssCtrl
  // is kept, and ssLeft gives way to the stored ssRight. The position is the stored one too, 15 -
  // 10 = 5.
  EXPECT_EQ(A->Mouse[1].Shift, (TShiftState{ssCtrl, ssRight}));
  EXPECT_EQ(A->Mouse[1].Pos, (TPoint{5, 5}));
  EXPECT_EQ(A->Mouse[1].Button, 0);
  // The wheel record is updated in place, so the caller can read who claimed it.
  EXPECT_EQ(wheel.target, A);
  // A control that does not claim leaves a target already set alone.
  A->ClaimWheel = false;
  TWheelParams bound = WheelParams(1, 0, B);
  Device->PerformWheel(Root.Get(), {}, bound);
  EXPECT_EQ(bound.target, B);
}

TEST_F(MouseRouting, ReplayWhileCapturedMovesTheCapturedFrameAndKeepsTheCapture) {
  Mouse({15, 15}, {ssLeft}, mDown, 1);
  // Sends the last known position again as a move. During a capture it goes to the captured frame.
  Device->UpdateMouse(Root.Get());
  ASSERT_EQ(Actions(A), (std::vector<TMouseAction>{mDown, mMove}));
  EXPECT_TRUE(A->Mouse[1].Captured);
  EXPECT_TRUE(Device->fMouse->Captured);
  EXPECT_EQ(Device->fMouse->CaptureButton, 1);
  // The replay after a release nobody saw does not end the real capture either.
  Device->fMouse->Shift = TShiftState{};
  // A real move with no button held would be turned into the release here, as in the unseen
  // release test. A replay must not do that, because it repeats stored state and says nothing new
  // about the buttons.
  Device->UpdateMouse(Root.Get());
  EXPECT_TRUE(Device->fMouse->Captured);
  EXPECT_EQ(Device->fMouse->Shift, TShiftState{});
}

TEST_F(MouseRouting, CursorsComeFromTheReceivingFrame) {
  A->Cursor = 7;
  EXPECT_EQ(Mouse({15, 15}, {}, mMove), 7);
  EXPECT_EQ(Mouse({90, 90}, {}, mMove), 0);
  A->Cursor = 0;
  // A now answers 0, so during the capture the device's own cursor is returned instead.
  Device->fCaptureCursor = 3;
  Mouse({15, 15}, {ssLeft}, mDown, 1);
  EXPECT_EQ(Mouse({60, 60}, {ssLeft}, mMove), 3);
}

TEST_F(MouseRouting, LeavingTheWindowTellsTheHoveredFrame) {
  Mouse({15, 15}, {}, mMove);
  // Leaving takes a call of its own: the hover is dropped and fInForm cleared without any further
  // move.
  Device->PerformMouseLeave(Root.Get(), TPoint{-1, -1}, TPoint{-1, -1});
  EXPECT_EQ(A->Leaves, 1);
  EXPECT_EQ(Device->fHover, nullptr);
  EXPECT_FALSE(Device->fInForm);
}

TEST_F(MouseRouting, HitTestsTakeTheTopmostChildAndRespectClips) {
  // As a child of A it lies at 15 to 20 in the window. The point 16, 16 is inside both, and the
  // child wins with local position 1, 1.
  TProbeHandler* over = Bind(A->fFrame, {5, 5}, {0, 0, 5, 5});
  over->HitCode = 9;
  Mouse({16, 16}, {}, mMove);
  ASSERT_EQ(over->Mouse.size(), 1u);
  EXPECT_EQ(over->Mouse[0].HitCode, 9);
  EXPECT_EQ(over->Mouse[0].Pos, (TPoint{1, 1}));
  // In the window this clip ends at 14, so 16, 16 misses A and everything beneath it.
  A->fFrame->SetClip(TRect{0, 0, 4, 4}, true);  // the child now lies outside A's clip
  Mouse({16, 16}, {}, mMove);
  EXPECT_EQ(over->Mouse.size(), 1u);
  EXPECT_EQ(over->Leaves, 1);
  EXPECT_TRUE(A->Mouse.empty());  // outside A's clip too
  B->fFrame->SetVisible(false);
  Mouse({55, 15}, {}, mMove);
  EXPECT_TRUE(B->Mouse.empty());
}

TEST_F(MouseRouting, ModifierChangesAreReported) {
  EXPECT_TRUE(Device->UpdateMouseShift(ssShift, true));
  // The result tells whether the stored state changed, so setting a flag that is already set gives
  // false.
  EXPECT_FALSE(Device->UpdateMouseShift(ssShift, true));
  EXPECT_TRUE(Device->fMouse->Shift.Contains(ssShift));
  EXPECT_TRUE(Device->UpdateMouseShift(ssShift, false));
}

TEST_F(MouseRouting, FreeingTheHoveredFrameClearsTheHover) {
  Mouse({15, 15}, {}, mMove);
  ASSERT_EQ(Device->fHover, A->fFrame);
  // A was bound first, so it is the first entry. The pointer A dangles from here on, and the
  // checks below use only the device and B. A hover left on the freed frame would be used by the
  // next move.
  FHandlers.erase(FHandlers.begin());  // frees A and its frame
  EXPECT_EQ(Device->fHover, nullptr);
  Mouse({60, 15}, {}, mMove);
  EXPECT_EQ(B->Mouse.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Animation pulses

TEST_F(FrameTree, AHandlerThatDoesNotRegisterAgainGetsOnePulse) {
  TProbeHandler* h = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  EXPECT_TRUE(h->PulseAnimate());
  EXPECT_TRUE(h->PulseAnimate());  // already waiting: no second entry
  // Each entry is one call that switches the timer: true for on, false for off. The second
  // registration adds none.
  EXPECT_EQ(Device->AnimateCalls, std::vector<bool>{true});
  Device->PerformAnimate();
  EXPECT_EQ(h->Pulses, 1);
  // The pulse took the handler off the list and nothing registered again, so the timer is switched
  // off.
  EXPECT_EQ(Device->AnimateCalls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Device->fAnimating);
  Device->PerformAnimate();
  EXPECT_EQ(h->Pulses, 1);
  TRef<TProbeHandler> unbound = New<TProbeHandler>();
  EXPECT_FALSE(unbound->PulseAnimate());
}

TEST_F(FrameTree, AContinuousHandlerKeepsTheTimerOn) {
  TProbeHandler* h = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  h->Continuous = true;
  h->PulseAnimate();
  // The handler registers again during each pulse, so the list is not empty at the end of a round
  // and the timer is not switched off and on in between.
  for (int i = 0; i < 3; ++i) Device->PerformAnimate();
  EXPECT_EQ(h->Pulses, 3);
  EXPECT_EQ(Device->AnimateCalls, std::vector<bool>{true});
  // The third pulse already registered the handler for a fourth, which it still gets. Only after
  // that one is the list empty and the timer stopped.
  h->Continuous = false;
  Device->PerformAnimate();
  EXPECT_EQ(h->Pulses, 4);
  EXPECT_EQ(Device->AnimateCalls, (std::vector<bool>{true, false}));
}

TEST_F(FrameTree, ARaisingHandlerIsSkippedAndTheNextOneRuns) {
  TProbeHandler* bad = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  TProbeHandler* good = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  bad->ThrowInPulse = true;
  bad->PulseAnimate();
  good->PulseAnimate();
  // The failure of one handler ends only its own pulse; the round goes on and still closes by
  // stopping the timer.
  Device->PerformAnimate();
  EXPECT_EQ(bad->Pulses, 1);
  EXPECT_EQ(good->Pulses, 1);
  EXPECT_FALSE(Device->fAnimating);
}

TEST_F(FrameTree, RemovedHandlersAndFreedFramesGetNoPulse) {
  TProbeHandler* a = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  TProbeHandler* b = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  a->PulseAnimate();
  b->PulseAnimate();
  // True means the handler was waiting; a second call finds nothing to remove.
  EXPECT_TRUE(Device->RemoveAnimateHandler(a));
  EXPECT_FALSE(Device->RemoveAnimateHandler(a));
  Free(b->fFrame);  // the frame leaves the list with its handler
  // The handler outlives its frame, since the fixture holds it, so freeing the frame has to clear
  // this pointer.
  EXPECT_EQ(b->fFrame, nullptr);
  Device->PerformAnimate();
  EXPECT_EQ(a->Pulses, 0);
  EXPECT_EQ(b->Pulses, 0);
}

TEST_F(FrameTree, APendingPulseMovesWithTheHandlerToAnotherDevice) {
  TProbeHandler* h = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  h->PulseAnimate();
  TRef<TTestDevice> other = New<TTestDevice>();
  TRef<TDrawFrame> otherRoot = other->AllocRootFrame();
  // Has to be saved first, because SetFrame replaces the handler's pointer while the old frame
  // stays in its tree.
  TDrawFrame* old = h->fFrame;
  // The waiting entry goes along to the other device, so the first one has nobody left to pulse.
  h->SetFrame(otherRoot->Insert(0));
  Free(old);
  Device->PerformAnimate();
  EXPECT_EQ(h->Pulses, 0);
  other->PerformAnimate();
  EXPECT_EQ(h->Pulses, 1);
  // The fixture keeps the handler after otherRoot and other go at the end of this body, so it is
  // unbound before they do.
  h->SetFrame(nullptr);
}

TEST_F(FrameTree, BindingAFrameThatHasAHandlerIsRefused) {
  TProbeHandler* h = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  TRef<TProbeHandler> intruder = New<TProbeHandler>();
  // Must exist before the refused call, or the assertion text would be printed before anything
  // collects it.
  test::TStdOutCapture out;
  intruder->SetFrame(h->fFrame);
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(intruder->fFrame, nullptr);
  EXPECT_EQ(h->fFrame->fHandler, h);
}

TEST_F(FrameTree, ThemeChangesReachTheWholeSubtree) {
  TProbeHandler* a = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  TProbeHandler* b = Bind(a->fFrame, {0, 0}, {0, 0, 1, 1});
  TProbeHandler* c = Bind(Root.Get(), {0, 0}, {0, 0, 1, 1});
  Device->PerformDevThemeChange(a->fFrame);
  EXPECT_EQ(a->ThemeChanges, 1);
  EXPECT_EQ(b->ThemeChanges, 1);
  // A sibling of the starting frame is outside the subtree and hears nothing.
  EXPECT_EQ(c->ThemeChanges, 0);
}

// ---------------------------------------------------------------------------------------------
// Deferred release

bool Released = false;

// Reports its own destruction through a global, since a destroyed handler cannot be asked. Each
// test clears the flag before creating one.
class TTrackedHandler : public TProbeHandler {
 protected:
  ~TTrackedHandler() override { Released = true; }
};

TEST(DeferredRelease, AHandlerFreedOutsideAnyLockWaitsForTheNextUnlock) {
  Released = false;
  TRef<TTrackedHandler> h = New<TTrackedHandler>();
  TTrackedHandler* raw = h.Get();
  h = nullptr;
  EXPECT_FALSE(Released);
  // Reading through raw works only until the release at the last unlock below.
  EXPECT_TRUE(raw->ObjFlags() & of_Disposed);  // torn down, memory still there
  LockGarbage();
  // Locks nest: the count goes to 2, the first unlock takes it to 1 and releases nothing, and the
  // second reaches 0 and runs the destructor.
  LockGarbage();
  UnlockGarbage();
  EXPECT_FALSE(Released);
  UnlockGarbage();
  EXPECT_TRUE(Released);
}

TEST(DeferredRelease, AnUnlockBelowZeroAsserts) {
  test::TStdOutCapture out;
  // No lock is held here. If the counter stayed at -1, the pair below would take it to 0 and back
  // to -1 instead of to 1 and 0.
  UnlockGarbage();
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  // The counter is usable again.
  Released = false;
  LockGarbage();
  TRef<TTrackedHandler> h = New<TTrackedHandler>();
  // This time the last reference is dropped inside a lock, and the matching unlock releases the
  // handler.
  h = nullptr;
  UnlockGarbage();
  EXPECT_TRUE(Released);
}

}  // namespace
}  // namespace orv
