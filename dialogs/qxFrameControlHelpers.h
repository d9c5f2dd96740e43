#pragma once
// Helper objects that attach to a control and follow its events: the base that forgets its control
// when the control goes, a helper that drags a control with the mouse, and an anchor that keeps a
// control at fixed distances from the edges of another (its reference), in window coordinates, so
// the two need not share a parent.
//
// Main thread only.

#include <cstdint>

#include "app/qxEvents.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFrameControls.h"
#include "toolkit/qxStdFrameControls.h"

namespace orv {

using TSides = TSet<TSide, 8>;

// Stands in its control's tag list (the control frees it) and listens to its destroy event.
class TControlHelper : public TEventHandler {
 public:
  explicit TControlHelper(TFrameControl* control);
  void AfterConstruction() override;
  // Leaves the control's events and tags.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  TFrameControl* fControl;  // not owned; nil once the control went
};

class TDragHelper;
// May change the origin about to be set.
using TOnDrag = TMethod<void(TDragHelper* sender, int32_t& x, int32_t& y)>;

class TDragHelper : public TControlHelper {
 public:
  explicit TDragHelper(TFrameControl* control);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void ProcessMouse(qxDrawFrameUtils::TMouseData* mouse);

  bool fDragging = false;
  int32_t fOffsX = 0;
  int32_t fOffsY = 0;
  TOnDrag OnDrag;
};

class TFrameAnchor : public TEventHandler {
 public:
  TFrameAnchor(TFrameControl* reference, TFrameControl* control, TSides sides);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // The current distances from the two controls' window bounds.
  void GetMarg();
  // Stores the distances (left, top, right, bottom) and applies them.
  void SetMarg(const TRect& r);
  TFrameAnchor* SetSides(TSides sides);
  TFrameAnchor* SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The control covers the reference exactly.
  TFrameAnchor* SetClient() { return SetMargins(0, 0, 0, 0); }

  TFrameControl* fReference;  // not owned
  TFrameControl* fControl;    // not owned
  TSides fSides;
  TRect fMarg{0, 0, 0, 0};
  bool fApplying = false;
};

// A new anchor listening to both controls; the caller keeps it (say among the control's tags).
TRef<TFrameAnchor> AllocAnchor(TFrameControl* reference, TFrameControl* control, TSides sides);

// The control's bounds in window coordinates.
TRect GetWindowBounds(TFrameControl* control);

}  // namespace orv
