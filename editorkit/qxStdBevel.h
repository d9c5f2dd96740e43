#pragma once
// A wrapper control around one child control (the first one added to it) that keeps the two in
// step: with AutoSize the wrapper takes the child's size and sizing the wrapper sizes the child;
// with FollowChild moving the child moves the wrapper instead. Dialogs make bevels through one hook,
// so a family of dialogs can put its own frame around every wrapped control; the registered one,
// TDefFrameBevel, draws nothing. Main thread only.

#include <cstdint>

#include "editorkit/qxFrameBorder.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

namespace qxStdBevel {
// The frame toolkit's border styles use some of the same names.
enum TBevelStyle : uint8_t { bs_Default, bs_Frame, bs_Bevel3D, bs_Flat };
}  // namespace qxStdBevel
using qxStdBevel::TBevelStyle;

using TBevelSides = TBorderSides;

class TFrameBevel : public TFrameControl {
 public:
  explicit TFrameBevel(TDrawFrame* frame);
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAfterSetSize() override;
  void DoAddChildNotify(TFrameControl* child) override;
  // 0 while HitTransparent.
  int32_t HitTest(int32_t x, int32_t y) override;

  virtual TBevelSides GetSides() = 0;
  virtual void SetSides(TBevelSides sides) = 0;
  // Where the child lies inside a wrapper of that size.
  virtual TRect GetChildBounds(const TSize& size) = 0;
  // The wrapper's origin and size around a child of the given size.
  virtual void GetBevelBounds(const TSize& childSize, TPoint& origin, TSize& size) = 0;
  virtual void SetTransparent(bool value);
  virtual void SetStyle(TBevelStyle value);
  virtual TRect GetClientRect() = 0;

  void SetAutoSize(bool value);
  // The wrapper takes the size GetBevelBounds gives for the child's size.
  void ResizeToChild();

  TFrameControl* Child = nullptr;  // the wrapped control; held by the child list
  bool AutoSize = false;
  bool FollowChild = false;
  int32_t LockCount = 0;
  bool HitTransparent = true;
  bool InResize = false;
  TBevelStyle Style = qxStdBevel::bs_Default;
  bool Transparent = false;
  bool InSetSize = false;
};

// The registered bevel: no decoration, the child fills it.
class TDefFrameBevel : public TFrameBevel {
 public:
  using TFrameBevel::TFrameBevel;
  void DoRefresh(TPaintRgn& rgn) override;
  TBevelSides GetSides() override { return Sides; }
  void SetSides(TBevelSides sides) override { Sides = sides; }
  TRect GetChildBounds(const TSize& size) override;
  void GetBevelBounds(const TSize& childSize, TPoint& origin, TSize& size) override;
  TRect GetClientRect() override;

  TBevelSides Sides;
};

using TAllocFrameBevelControl = TRef<TFrameBevel> (*)(TDrawFrame* frame);
// Makes the bevel of every wrapped control; a TDefFrameBevel unless a dialog family puts its own.
extern TAllocFrameBevelControl AllocFrameBevelControl;

TRef<TFrameBevel> AllocFrameBevel(TDrawFrame* frame, TBevelSides sides);
// AllocFrameBevel with AutoSize on.
TRef<TFrameBevel> AllocFrameBevelAutoSize(TDrawFrame* frame, TBevelSides sides);
// A bevel with AutoSize and FollowChild on Frame; the new frame of the bevel on which the caller
// makes the control to wrap.
TDrawFrame* SetBevel(TDrawFrame* frame, TBevelSides sides);
// The control's parent when that is a bevel; nil otherwise.
TFrameBevel* GetBevel(TFrameControl* control);
// Applied to the control's bevel, or to the control itself when it has none; nothing for nil.
void SetBevelBounds(TFrameControl* control, const TRect& rect);
void SetBevelOrigin(TFrameControl* control, int32_t x, int32_t y);
void SetBevelSize(TFrameControl* control, int32_t width, int32_t height);

}  // namespace orv
