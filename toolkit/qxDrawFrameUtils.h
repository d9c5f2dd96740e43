#pragma once
// The paint region of a frame (one bounding rectangle), the shared clip references of a frame tree,
// and the toolkit's input records: the mouse event as a frame sees it and the key event that
// travels from the focused control to the root.
//
// The toolkit's mouse record is a namesake of the window layer's (app/qxForms.h) and lives in the
// namespace of this unit: qxDrawFrameUtils::TMouseData.

#include <cstdint>

#include "app/qxInputTypes.h"
#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

// The area a frame paints, as one rectangle; empty when Left >= Right or Top >= Bottom.
struct TPaintRgn {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  TRect AsRect() const { return TRect{Left, Top, Right, Bottom}; }
  // NULLRECT.
  void Clear();
  // An empty R changes nothing; into an empty region R is copied; otherwise the region becomes the
  // bounding box of both.
  void AddRect(const TRect& r);
  void AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    AddRect(TRect{left, top, right, bottom});
  }
};

inline bool operator==(const TPaintRgn& a, const TPaintRgn& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

constexpr TPaintRgn EMPTYRGN{0, 0, 0, 0};

inline TPaintRgn PaintRgn(const TRect& r) {
  return TPaintRgn{r.Left, r.Top, r.Right, r.Bottom};
}

bool IsPaintRgnEmpty(const TPaintRgn& rgn);
// Whether region and rectangle overlap.
bool IsPaintRngIntersectRect(const TPaintRgn& rgn, const TRect& r);
// The region becomes its intersection with R; when that is empty it becomes EMPTYRECT and the
// result is false.
bool PaintRngIntersectRect(TPaintRgn& rgn, const TRect& r);
// Both corners moved by P.
TPaintRgn ShiftRgn(const TPaintRgn& rgn, const TPoint& p);
TRect ShiftRgnRect(const TPaintRgn& rgn, const TPoint& p);

// The clip that applies to a frame, in window client coordinates. Frames whose effective clip is
// the same rectangle share one reference, so equal clips are recognised by identity first.
class TClipRef : public TRefObject {
 public:
  explicit TClipRef(const TRect& rect) : Rect(rect) {}
  // Equal rectangles, or both empty.
  bool IsEqualRect(const TRect& r) const { return IsEqualRects(Rect, r); }
  // Nil equals nothing.
  static bool IsEqualRect(const TClipRef* ref, const TRect& r) { return ref && ref->IsEqualRect(r); }

  TRect Rect;
};

// Moves a reference from one holder variable to another: Dest gives up what it held and takes
// Source.
void SetClipRef(TRef<TClipRef>& dest, TClipRef* source);
// Dest gives up what it held and takes a new reference made from R (nil for an empty R).
void InitClipRef(TRef<TClipRef>& dest, const TRect& r);

namespace qxDrawFrameUtils {

class TMouseData : public TRefObject {
 public:
  TMouseAction Action = mMove;
  TShiftState Shift;
  int32_t Button = 0;  // 1 left, 4 right, 5 middle; 0 for moves and wheel events
  TWheelParams Wheel = EMPTYWHEEL;
  TPoint Pos{0, 0};        // in the coordinates of the frame receiving the event
  TPoint ScreenPos{0, 0};  // on the screen
  int32_t HitCode = 0;     // what the receiving frame's hit test answered (non-zero: a hit)
  bool Captured = false;   // a capture is active
  int32_t CaptureButton = 0;
  int32_t CaptureHit = 0;  // the hit code at the start of the capture
  int32_t Cursor = 0;      // the cursor the receiving frame asks for

  TShiftState GetMShift() const { return GetMouseShift(Shift); }
  TShiftState GetKShift() const { return GetKeyboardShift(Shift); }
  // Copies every field except Pos and Cursor; nothing for nil.
  void Assign(const TMouseData* source);
};

}  // namespace qxDrawFrameUtils

class TKeyboardData : public TRefObject {
 public:
  uint16_t Key = 0;  // Windows-style virtual-key number
  TShiftState Shift;
  TKeyAction Action = kUp;
  bool Handled = false;  // set by the first handler that consumes the key; a handled key goes no further
};

}  // namespace orv
