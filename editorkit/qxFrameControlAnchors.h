#pragma once
// Two layout helpers that live in a control's tags (the control owns them) and work only by
// listening to control events: the anchor keeps a control at fixed distances from chosen edges of
// its parent, or docks it with its siblings to an edge of the parent or into the rest of it; the
// child auto-sizer keeps a control just large enough to hold its children.
//
// Main thread only.

#include <cstdint>

#include "app/qxEvents.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"

namespace orv {

class TFrameControl;

enum TAnchorType : uint8_t { akLeft, akTop, akRight, akBottom };
using TControlAnchors = TSet<TAnchorType, 4>;

enum TControlAlign : uint8_t { alNone, alClient, alLeft, alTop, alRight, alBottom };

// The anchors an alignment implies (used by SetControlAlign).
TControlAnchors DefaultAnchorsOf(TControlAlign align);

class TFrameControlAnchor : public TEventHandler {
 public:
  // Joins the control's tags and listens to the parent's size and the control's origin and size.
  explicit TFrameControlAnchor(TFrameControl* control);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Nothing when the set equals the current one (the alignment then stays too); otherwise the set
  // is stored, the distances are taken anew and the alignment is stored.
  void SetAnchors(TControlAnchors anchors, TControlAlign align);
  // The distances of the control's edges from its parent's edges as they are now.
  void ResetDiff();
  // Puts the control back at its distances inside the parent.
  void ReanchorControl(TFrameControl* parent);
  // Docks every aligned child of the parent; children without an anchor get one (not aligned).
  void RealignSiblings(TFrameControl* parent);
  // The height of a top or bottom docked control, the width of any other: what docking keeps.
  int32_t GetAlignedSize() const;

  TFrameControl* Control;  // not owned: it owns the anchor through its tags
  TControlAnchors Anchors;
  TControlAlign Align = alNone;
  int32_t LeftDist = 0;
  int32_t TopDist = 0;
  int32_t RightDist = 0;
  int32_t BottomDist = 0;
  bool Aligning = false;  // the anchor itself moves the control
};

class TChildAutoSizer : public TEventHandler {
 public:
  explicit TChildAutoSizer(TFrameControl* owner);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // The largest right and bottom edges over the owner's children, each at least 0.
  TSize GetChildBounds() const;
  void UpdateOwnerSize();

  TFrameControl* Owner;  // not owned: it owns the sizer through its tags
};

// The control's anchor; without one a new one when Create is set, else nil. Nil for a nil control.
TFrameControlAnchor* GetFrameControlAnchor(TFrameControl* control, bool create);
void SetControlAnchorsAlign(TFrameControl* control, TControlAnchors anchors, TControlAlign align);
// With the anchors that belong to the alignment.
void SetControlAlign(TFrameControl* control, TControlAlign align);
// On adds a child auto-sizer when the control has none; off frees the one it has.
void SetAutoSizeToChildren(TFrameControl* control, bool on);

}  // namespace orv
