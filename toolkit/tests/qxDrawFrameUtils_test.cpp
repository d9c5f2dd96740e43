/*
 * Checks the value types beneath frame painting and mouse input: paint regions, counted clip
 * references and the mouse record. A region is a single rectangle that grows, shrinks or shifts.
 * Clip references are shared between holders, so those tests follow the count as holders take and
 * drop one object.
 */
#include "toolkit/qxDrawFrameUtils.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(PaintRegion, AddRectGrowsToTheBoundingBox) {
  TPaintRgn r;
  r.AddRect(TRect{5, 5, 5, 20});  // empty: nothing
  EXPECT_TRUE(IsPaintRgnEmpty(r));
  r.AddRect(TRect{10, 10, 20, 15});
  EXPECT_EQ(r, (TPaintRgn{10, 10, 20, 15}));
  r.AddRect(TRect{0, 0, 0, 0});
  EXPECT_EQ(r, (TPaintRgn{10, 10, 20, 15}));
  // The gap between the two rectangles is swallowed: left and top stay 10, 10 while right and
  // bottom grow to 35, 45.
  r.AddRect(TRect{30, 40, 35, 45});  // disjoint
  EXPECT_EQ(r, (TPaintRgn{10, 10, 35, 45}));
  r.Clear();
  EXPECT_EQ(r, EMPTYRGN);
}

TEST(PaintRegion, IntersectionAndShift) {
  const TPaintRgn r{0, 0, 10, 10};
  EXPECT_TRUE(IsPaintRngIntersectRect(r, TRect{9, 9, 20, 20}));
  EXPECT_FALSE(IsPaintRngIntersectRect(r, TRect{10, 0, 20, 10}));  // touching edges do not overlap

  TPaintRgn a = r;
  // The overlap is written back into the first argument, hence the copies of r. Here x runs from 5
  // to 10 and y from 0 to 7.
  EXPECT_TRUE(PaintRngIntersectRect(a, TRect{5, -5, 20, 7}));
  EXPECT_EQ(a, (TPaintRgn{5, 0, 10, 7}));
  TPaintRgn b = r;
  EXPECT_FALSE(PaintRngIntersectRect(b, TRect{20, 20, 30, 30}));
  EXPECT_EQ(b.AsRect(), EMPTYRECT);

  EXPECT_EQ(ShiftRgn(r, TPoint{3, -2}), (TPaintRgn{3, -2, 13, 8}));
  EXPECT_EQ(ShiftRgnRect(r, TPoint{1, 1}), (TRect{1, 1, 11, 11}));
}

TEST(ClipReference, EmptyRectanglesAreEqualAndNilEqualsNothing) {
  TRef<TClipRef> a = New<TClipRef>(TRect{0, 0, 10, 10});
  EXPECT_TRUE(a->IsEqualRect(TRect{0, 0, 10, 10}));
  EXPECT_FALSE(a->IsEqualRect(TRect{0, 0, 10, 11}));
  TRef<TClipRef> empty = New<TClipRef>(TRect{5, 5, 5, 5});
  // Right 1 lies below left 9, so this inverted rectangle counts as empty, like the zero-width one
  // held.
  EXPECT_TRUE(empty->IsEqualRect(TRect{9, 9, 1, 1}));
  EXPECT_FALSE(TClipRef::IsEqualRect(nullptr, TRect{0, 0, 10, 10}));
  EXPECT_FALSE(TClipRef::IsEqualRect(nullptr, NULLRECT));
}

TEST(ClipReference, HoldersCountAndAnEmptyRectangleMakesNone) {
  TRef<TClipRef> holderA, holderB;
  InitClipRef(holderA, TRect{0, 0, 4, 4});
  ASSERT_TRUE(holderA);
  SetClipRef(holderB, holderA.Get());
  EXPECT_EQ(holderB.Get(), holderA.Get());
  EXPECT_EQ(holderA->RefCount(), 2);
  SetClipRef(holderB, holderB.Get());  // the same reference again changes nothing
  EXPECT_EQ(holderA->RefCount(), 2);
  // Zero width leaves holderA nil. holderB still owns the old object, whose count falls from 2 to
  // 1.
  InitClipRef(holderA, TRect{1, 1, 1, 9});
  EXPECT_FALSE(holderA);
  EXPECT_EQ(holderB->RefCount(), 1);
}

TEST(MouseRecord, AssignCopiesAllButPositionAndCursor) {
  TRef<qxDrawFrameUtils::TMouseData> src = New<qxDrawFrameUtils::TMouseData>();
  src->Action = mDown;
  src->Shift = TShiftState{ssShift, ssLeft};
  src->Button = 4;
  src->Wheel = WheelParams(3, 1, src.Get());
  src->Pos = TPoint{7, 8};
  src->ScreenPos = TPoint{70, 80};
  src->HitCode = 5;
  src->Captured = true;
  src->CaptureButton = 4;
  src->CaptureHit = 6;
  src->Cursor = 9;
  TRef<qxDrawFrameUtils::TMouseData> dst = New<qxDrawFrameUtils::TMouseData>();
  // These differ from the source's values, so a copy of either would show below.
  dst->Pos = TPoint{1, 2};
  dst->Cursor = 3;
  dst->Assign(src.Get());
  EXPECT_EQ(dst->Action, mDown);
  EXPECT_EQ(dst->Shift, src->Shift);
  EXPECT_EQ(dst->Button, 4);
  EXPECT_EQ(dst->Wheel.target, src.Get());
  EXPECT_EQ(dst->Wheel.Delta(), 3);
  EXPECT_EQ(dst->ScreenPos, (TPoint{70, 80}));
  EXPECT_EQ(dst->HitCode, 5);
  EXPECT_TRUE(dst->Captured);
  EXPECT_EQ(dst->CaptureButton, 4);
  EXPECT_EQ(dst->CaptureHit, 6);
  EXPECT_EQ(dst->Pos, (TPoint{1, 2}));
  EXPECT_EQ(dst->Cursor, 3);
  dst->Assign(nullptr);
  EXPECT_EQ(dst->Button, 4);
  // The stored set splits in two: GetMShift gives the button part, GetKShift the keyboard part.
  EXPECT_EQ(src->GetMShift(), TShiftState{ssLeft});
  EXPECT_EQ(src->GetKShift(), TShiftState{ssShift});
}

}  // namespace
}  // namespace orv
