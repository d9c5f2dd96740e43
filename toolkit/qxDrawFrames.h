#pragma once
// The frame tree of a window. A frame (TDrawFrame) is a node without a size of its own: an origin in
// its parent, an optional clip rectangle, a visibility flag and ordered children. What a frame paints
// and where it answers the mouse is decided by the handler bound to it (TFrameHandler, the base of
// every control). The root belongs to a frame device (TFrameDevice), which links the tree to its host
// window: it hears of invalidated areas, measures fonts, makes text elements, converts to screen
// coordinates, routes the mouse through the tree (hover, capture while a button is held, wheel) and
// hands out animation pulses.
//
// Changes only mark flags on the path to the root; the update walk (Update) lays out absolute
// positions, shared clip references and paint regions, and invalidates old and new areas of what
// changed; it descends only into changed subtrees unless a position or clip changed above them.
// Children paint in list order (a later sibling lies above an earlier one); hit tests visit them in
// reverse.
//
// Ownership: a frame owns its children (one reference each, in fItems); a handler owns its bound
// frame; the root is owned by whoever allocated it. Children hold no reference on their parent. The
// memory of a handler is not returned when it is freed but when the garbage lock drops to 0
// (LockGarbage/UnlockGarbage), so a control freed inside its own event stays readable until the
// outermost event returns.
//
// Main thread only; nothing here locks.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEvents.h"
#include "app/qxInputTypes.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "text/qxTextElement.h"
#include "toolkit/qxDrawFrameUtils.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

class TDrawFrame;
class TFrameHandler;
class TFrameDevice;

enum TDrawFrameFlag : uint8_t {
  dff_Changed,    // the frame or a descendant needs a visit by the next update walk
  dff_Refreshed,  // the paint region must be asked for again and the frame repainted
  dff_Moved,      // the origin changed since the last update
  dff_Visible,    // the frame is shown
  dff_Clipped,    // painting and hit tests of the subtree are limited to fClipRect
  dff_RgnIn,      // part of the paint region lay inside the clip at the last update
  dff_RgnOut,     // part of the paint region lay outside the clip
};
using TDrawFrameFlags = TSet<TDrawFrameFlag, 8>;
static_assert(sizeof(TDrawFrameFlags) == 1);

class TDrawFrame : public TRefObject {
 public:
  // Tears the frame down: leaves the device's hover, its parent's list and its handler, releases
  // its clip reference and frees its children.
  void Dispose() override;

  // A new child at Index (0 .. fCount; nil outside), visible, with the parent's device.
  TDrawFrame* Insert(int32_t index);
  // After Other when it is a child of this frame, else at the end.
  TDrawFrame* InsertAfter(TDrawFrame* other);
  // Before Other when it is a child of this frame, else at position 0.
  TDrawFrame* InsertBefore(TDrawFrame* other);
  // Takes the child out of the list without freeing it (the list's reference passes to the caller);
  // nil outside the list.
  TDrawFrame* Delete(int32_t index);
  TDrawFrame* FirstChild() const;
  TDrawFrame* LastChild() const;
  TDrawFrame* Next() const;
  TDrawFrame* Prev() const;
  TDrawFrame* GetChild(int32_t index) const;

  void SetOrigin(int32_t x, int32_t y);
  void SetOriginPoint(const TPoint& p) { SetOrigin(p.X, p.Y); }
  bool GetVisible() const { return fFlags.Contains(dff_Visible); }
  void SetVisible(bool value);
  bool GetClipped() const { return fFlags.Contains(dff_Clipped); }
  void SetClipped(bool value);
  void SetClipRect(const TRect& r);
  void SetClip(const TRect& r, bool clipped);

  // Asks for a new paint region and a repaint.
  void Refresh();
  // Marks the path to the root as changed; the device hears of it when the whole path was clean.
  void SendChanged();
  // Invalidates, on the device, the area the frame covered at the last update.
  void Invalidate();
  // Forgets the paint region.
  void ResetPaintRgn();
  // Recomputes dff_RgnIn and dff_RgnOut against the clip and invalidates the new area.
  void UpdateInOut();
  // The update walk of a root: Origin is where the root's parent origin lies, Clip the window's clip.
  void Update(const TPoint& origin, const TRect& clip);
  // The paint walk: the surface's origin and clip are moved and narrowed on the way down.
  void Paint(TDrawSurfaceEx* surface);
  // Asks the root's device to replay the last mouse event; the cursor the replay produced.
  int32_t UpdateMouse();
  void PerformMouse(qxDrawFrameUtils::TMouseData* mouse);
  void PerformMouseLeave();

  // A text element made by the device (nil without one).
  TRef<TTextElement> AllocText(const std::u16string& text, int32_t start, int32_t count,
                               const TFontParams& font, TRunDirectionOverride direction);
  TFontSize GetFontSize(const TFontParams& font);
  // Measures the font as if its size were meant for PPI pixels per inch on this device.
  TFontSize GetFontSizeEx(const TFontParams& font, float ppi);

  // The frame's origin in screen coordinates.
  TPoint GetAbsolutePos();
  TPoint ClientToAbsolute(const TPoint& p);
  TPoint AbsoluteToClient(const TPoint& p);
  // Frees every child.
  void Clear();

  TFrameDevice* fDevice = nullptr;  // the tree's device; not owned
  TDrawFrame* fParent = nullptr;    // nil for a root
  int32_t fIndex = 0;               // position in the parent's list
  std::vector<TDrawFrame*> fItems;  // one reference each
  int32_t fCount = 0;
  TFrameHandler* fHandler = nullptr;  // the bound handler, which owns this frame
  TDrawFrameFlags fFlags;
  TPoint fOrigin{0, 0};
  TRect fClipRect{0, 0, 0, 0};  // in the frame's own coordinates, while dff_Clipped
  TPoint fAbsPos{0, 0};         // origin in window client coordinates at the last update
  TRef<TClipRef> fClipRef;      // the clip at the last update; nil while not laid out
  TPaintRgn fPaintRgn;          // what the handler paints, in the frame's coordinates

 private:
  struct TUpdateContext {
    TClipRef* Ref;
    TPoint Origin;
    bool Moved;
  };
  void VisitUpdate(TUpdateContext& c);
  void ResetHidden();
  TDrawFrame* HitTest(qxDrawFrameUtils::TMouseData* mouse);
  friend class TFrameDevice;
};

// Nil-safe forms.
inline int32_t UpdateMouse(TDrawFrame* frame) {
  return frame ? frame->UpdateMouse() : 0;
}

class TFrameHandler : public TEventHandler {
 public:
  // Unbinds the handler and frees its former frame with the subtree.
  void Dispose() override;

  virtual void DoDevThemeChange() {}
  virtual void DoBeforeSetOrigin() {}
  virtual void DoAfterSetOrigin() {}
  virtual void DoVisibilityChage(bool /*visible*/) {}
  // Fills the paint region, in the frame's coordinates.
  virtual void DoRefresh(TPaintRgn& /*rgn*/) {}
  virtual void DoPaint(TDrawSurface* /*surface*/) {}
  // A non-zero hit code when the record's position hits the handler.
  virtual int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* /*mouse*/) { return 0; }
  virtual void DoMouse(qxDrawFrameUtils::TMouseData* /*mouse*/) {}
  virtual void DoMouseLeave() {}
  virtual void PerformAnimate() {}

  // A new last child of the bound frame; nil without one.
  virtual TDrawFrame* AddFrame();
  void Refresh();
  // Registers for one animation pulse; false without a frame or device.
  bool PulseAnimate();
  // Binds the handler to Frame (nil: unbinds); a frame that already has a handler is refused.
  void SetFrame(TDrawFrame* frame);
  // The base class's release of the memory, run when the garbage lock drops to 0.
  void PrevFreeInstance();

  static void PerformVisibilityChage(TFrameHandler* handler, bool visible) {
    if (handler) handler->DoVisibilityChage(visible);
  }

  TDrawFrame* fFrame = nullptr;  // owned while bound
  bool fInGarbage = false;
  int32_t fAnimateIndex = 0;  // 0, or one more than the position in the device's animation list

 protected:
  // Puts the instance on the garbage list instead of returning its memory.
  void FreeInstance() override;
};

// The one mouse record of a device.
class TMouseEx : public qxDrawFrameUtils::TMouseData {};

class TFrameDevice : public TRefObject {
 public:
  TFrameDevice(float ppiX, float ppiY);
  void Dispose() override;

  // Switches the host's pulse timer.
  virtual void SetAnimate(bool value) = 0;
  // Replays the last mouse event after the tree, the cursor or the modifier keys changed; the
  // cursor of the replay. The capture state the replay leaves is discarded.
  virtual int32_t UpdateMouse(TDrawFrame* root);
  // Screen position of the root's origin.
  virtual TPoint GetAbsolutePos(TDrawFrame* frame) = 0;
  // An area to repaint, in window client coordinates; an empty one says the tree needs an update.
  virtual void InvalidateRgn(const TPaintRgn& rgn) = 0;
  virtual TRef<TTextElement> AllocText(const std::u16string& text, int32_t start, int32_t count,
                                       const TFontParams& font, TRunDirectionOverride direction) = 0;
  virtual TFontSize GetFontSize(const TFontParams& font) = 0;

  // A new root of this device, shown.
  TRef<TDrawFrame> AllocRootFrame();
  // Routes one event through the tree; the cursor the receiving frame chose (0 when none did).
  int32_t PerformMouse(TDrawFrame* root, const TPoint& pos, const TPoint& screenPos, TShiftState shift,
                       TMouseAction action, int32_t button, bool inForm);
  // A wheel event at the last position; Wheel learns the control that claimed it.
  void PerformWheel(TDrawFrame* root, TShiftState shift, TWheelParams& wheel);
  // The pointer left the window: the hovered frame hears of it and no frame is hit.
  void PerformMouseLeave(TDrawFrame* root, const TPoint& pos, const TPoint& screenPos);
  // Sets or clears one modifier in the record; true when that changed it.
  bool UpdateMouseShift(TShifts key, bool down);
  void Update(TDrawFrame* root, const TPoint& origin, const TRect& clip);
  // Paints the tree with the surface's origin and clip set to Origin and Clip; an exception of a
  // paint hook is dropped, and the surface gets its origin and clip back.
  void Paint(TDrawSurfaceEx* surface, TDrawFrame* root, const TPoint& origin, const TRect& clip);
  bool AddAnimateHandler(TFrameHandler* handler);
  bool RemoveAnimateHandler(TFrameHandler* handler);
  // One pulse: every registered handler's PerformAnimate, once; the timer stops when none
  // registered again.
  void PerformAnimate();
  // DoDevThemeChange of the frame's handler and of every handler below it, depth first.
  void PerformDevThemeChange(TDrawFrame* frame);

  TRef<TMouseEx> fMouse;
  TPoint fLastPos{0, 0};  // the last event's position in root coordinates
  bool fInForm = false;
  TDrawFrame* fHover = nullptr;  // the frame that received the last event
  float fPPIX = 0;
  float fPPIY = 0;
  bool fAnimating = false;
  int32_t fAnimCount = 0;
  std::vector<TFrameHandler*> fAnimHandlers;
  std::vector<TFrameHandler*> fAnimSpare;
  int32_t fCaptureCursor = 0;  // the cursor a captured frame starts from
};

// The garbage lock: handlers freed while it is held keep their memory until it drops to 0; those
// freed outside it wait for the next UnlockGarbage.
void LockGarbage();
void UnlockGarbage();

}  // namespace orv
