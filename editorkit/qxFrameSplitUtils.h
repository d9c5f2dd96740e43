#pragma once
// Helpers that keep the layout of editor forms by listening to control events; each lives in the
// tags of its splitter (or anchored control), which owns it:
// - TSplitHelper_: the splitter between two panels, with a minimum size on each side and the
//   position the user dragged to, which the splitter returns to when a shrinking parent pushed it
//   aside and grows again;
// - TSplitHelper: an older splitter that grows the controls on one side and moves those on the
//   other, optionally keeping its distance to the right (bottom) edge;
// - TAnchorHelper: keeps a control anchored in its parent with margins, size limits and a factor
//   for how much of the parent's growth it follows.
// Split positions live in memory only: a caller that keeps them stores and restores them through
// SetSplitPosition.
//
// Main thread only.

#include <cstdint>
#include <initializer_list>

#include "app/qxEvents.h"
#include "editorkit/qxFrameControlAnchors.h"
#include "foundation/ziZevod.h"

namespace orv {

class TFrameControl;
class TList;

// smHorz: panels side by side, the splitter moves horizontally; smVert: panels stacked.
enum TSplitMode : uint8_t { smHorz, smVert };
enum TSplitterAlign : uint8_t { saLeftTop, saRightBottom };

// The cursors a splitter asks for while the mouse is over it.
constexpr int32_t kSplitCursorLeftRight = 1;
constexpr int32_t kSplitCursorUpDown = 2;

class TSplitHelper_ : public TEventHandler {
 public:
  // The splitter and its parent must exist; the panels may be nil and are not owned.
  TSplitHelper_(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom);
  void AfterConstruction() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // The panels on both sides from now on (either may be nil), laid out at once; the bar of the
  // dialog theme makes its helper before its form has panels to give.
  void SetPanels(TFrameControl* leftTop, TFrameControl* rightBottom);
  // Negative minimums count as 0; the panels are laid out again.
  void SetMinSize(int32_t a, int32_t b);
  // Remembers P and moves the splitter there.
  void SetSplitPosition(const TPoint& p);
  void BeginUpdate();
  // Never below 0.
  void EndUpdate();
  bool IsUpdating() const { return UpdateCount > 0; }
  // The size of the splitter's parent; (0, 0) without one.
  TSize RootSize() const;
  // The coordinate along the moving axis kept between the minimums; the left/top minimum wins when
  // the parent is too small for both.
  int32_t Clamp(int32_t c) const;
  // Takes the splitter's origin as the split position (outside updates) and lays out both panels.
  void DoAlignPanels();

  TSplitMode Mode = smHorz;
  TFrameControl* Splitter;  // owns the helper through its tags
  TPoint SplitPosition{0, 0};
  TPoint DragOffset{0, 0};
  bool Dragging = false;
  int32_t MinSizeA = 0;
  int32_t MinSizeB = 0;
  TFrameControl* LeftTop;      // not owned; nil once it went
  TFrameControl* RightBottom;  // not owned; nil once it went
  int32_t UpdateCount = 0;

 private:
  void DoMouse(TRefObject* data);
  void DoParentResize();
  TFrameControl* FParent = nullptr;  // the splitter's parent at creation
};

class TSplitHelper : public TEventHandler {
 public:
  // The owner is the splitter; it must exist.
  explicit TSplitHelper(TFrameControl* owner);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Each non-nil control other than the splitter joins that side.
  void AddLeftTop(std::initializer_list<TFrameControl*> controls);
  void AddRightBottom(std::initializer_list<TFrameControl*> controls);
  // Takes the controls off both sides.
  void Remove(std::initializer_list<TFrameControl*> controls);
  void SetMinSize(int32_t a, int32_t b);

  TSplitMode Mode = smHorz;
  TFrameControl* Splitter;  // owns the helper through its tags
  TPoint DragStartOrigin{0, 0};
  TPoint LastOrigin{0, 0};
  TSize ParentSize{0, 0};
  TPoint DragStartMouse{0, 0};  // on the screen
  bool Dragging = false;
  TSplitterAlign Align = saLeftTop;
  int32_t MinSizeA = 0;
  int32_t MinSizeB = 0;
  TRef<TList> LeftTopControls;      // the controls themselves are not owned
  TRef<TList> RightBottomControls;  // the controls themselves are not owned

 private:
  void DoMouse(TRefObject* data);
  void DoOriginChange();
  void DoParentResize();
  TFrameControl* FParent = nullptr;  // the splitter's parent at creation
};

class TAnchorHelper : public TEventHandler {
 public:
  // Starts following the control's parent at once.
  explicit TAnchorHelper(TFrameControl* control);
  void AfterConstruction() override;
  // Leaves the control's tags and stops listening.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Takes the control's bounds and its parent's size as they are now as the reference and listens.
  void StartAlign();
  void StopAlign();
  // Places the control for a parent grown by (dx, dy) since the reference.
  void DoResize(int32_t dx, int32_t dy);

  TSize MinSize{0, 0};
  TSize MaxSize{2147483647, 2147483647};
  TControlAnchors Anchors;
  TRect Margins{0, 0, 0, 0};  // distances to the parent's left, top, right and bottom edges
  TFrameControl* Control;     // owns the helper through its tags; nil once it went
  TRect RefBounds{0, 0, 0, 0};
  TFrameControl* Parent = nullptr;  // taken at creation
  TSize RefParentSize{0, 0};
  double Factor = 1.0;

 private:
  void TakeReference();
};

// The helper of that mode in the splitter's tags (the panels given are then ignored), else a new
// one between the two panels.
TSplitHelper_* GetHSplitter(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom);
TSplitHelper_* GetVSplitter(TFrameControl* splitter, TFrameControl* leftTop, TFrameControl* rightBottom);
// The control's anchor helper (made when it has none) with these anchors and factor.
TAnchorHelper* GetAnchorHelper(TFrameControl* control, TControlAnchors anchors, double factor);

}  // namespace orv
