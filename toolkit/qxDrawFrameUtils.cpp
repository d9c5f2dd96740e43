/*
 * Does the rectangle arithmetic behind a frame's paint region, hands clip references between their
 * holders and copies mouse records. Regions are plain values judged by their edges, so one whose
 * edges cross counts as empty just like one of zero size. Growing a region gives a bounding box,
 * which may cover area that neither part had.
 */
#include "toolkit/qxDrawFrameUtils.h"

#include <algorithm>

namespace orv {

void TPaintRgn::Clear() {
  *this = PaintRgn(NULLRECT);
}

void TPaintRgn::AddRect(const TRect& r) {
  if (IsRectEmpty(r)) return;
  if (IsPaintRgnEmpty(*this)) {
    *this = PaintRgn(r);
    return;
  }
  Left = std::min(Left, r.Left);
  Top = std::min(Top, r.Top);
  Right = std::max(Right, r.Right);
  Bottom = std::max(Bottom, r.Bottom);
}

bool IsPaintRgnEmpty(const TPaintRgn& rgn) {
  return rgn.Left >= rgn.Right || rgn.Top >= rgn.Bottom;
}

bool IsPaintRngIntersectRect(const TPaintRgn& rgn, const TRect& r) {
  return std::max(rgn.Left, r.Left) < std::min(rgn.Right, r.Right) &&
         std::max(rgn.Top, r.Top) < std::min(rgn.Bottom, r.Bottom);
}

bool PaintRngIntersectRect(TPaintRgn& rgn, const TRect& r) {
  // Without an overlap the edges cross: 0..10 against 20..30 gives Left 20 and Right 10, which
  // IsPaintRgnEmpty reports as empty.
  const TPaintRgn i{std::max(rgn.Left, r.Left), std::max(rgn.Top, r.Top), std::min(rgn.Right, r.Right),
                    std::min(rgn.Bottom, r.Bottom)};
  if (IsPaintRgnEmpty(i)) {
    rgn = PaintRgn(EMPTYRECT);
    return false;
  }
  rgn = i;
  return true;
}

TPaintRgn ShiftRgn(const TPaintRgn& rgn, const TPoint& p) {
  return TPaintRgn{rgn.Left + p.X, rgn.Top + p.Y, rgn.Right + p.X, rgn.Bottom + p.Y};
}

TRect ShiftRgnRect(const TPaintRgn& rgn, const TPoint& p) {
  return ShiftRgn(rgn, p).AsRect();
}

void SetClipRef(TRef<TClipRef>& dest, TClipRef* source) {
  if (dest.Get() == source) return;
  dest = TRef<TClipRef>(source);
}

void InitClipRef(TRef<TClipRef>& dest, const TRect& r) {
  if (IsRectEmpty(r))
    dest = nullptr;
  else
    dest = New<TClipRef>(r);
}

namespace qxDrawFrameUtils {

// Pos and Cursor belong to a single delivery; the device's PerformMouse sets Pos anew for the
// event it sends.
void TMouseData::Assign(const TMouseData* source) {
  if (!source) return;
  Action = source->Action;
  Shift = source->Shift;
  Button = source->Button;
  Wheel = source->Wheel;
  ScreenPos = source->ScreenPos;
  HitCode = source->HitCode;
  Captured = source->Captured;
  CaptureButton = source->CaptureButton;
  CaptureHit = source->CaptureHit;
}

}  // namespace qxDrawFrameUtils

}  // namespace orv
