#pragma once
// The frame control: the base of every control of the toolkit (buttons, panels, captions, lists,
// the window's root control, the show viewer's 3D panel). A control is a frame handler that owns one
// frame of the window's frame tree and adds a name, a parent control and ordered child controls, a
// size, an enable mode inherited along the parents, the chain of active children that carries the
// keyboard focus, an event table on which every change is raised with a numbered event, tags, and
// the control font and styles that come from the root. Keys go to the focused control first and
// then climb to the root, where Tab and the arrow keys move the focus.
//
// A control's parent is the nearest control found by climbing the frames, so a control may give
// itself extra frames between its own and its children's.
//
// Event ids raised on a control's table (data nil unless named):
//    0 Dispose starts               11 DoMouse (the mouse record)
//    1 DoChange (its object)        12 DoMouseLeave
//    2 DoAnimate (each pulse)       13 DoClick
//    3 DoActiveChange(true)         14 DoKeyboard (the key record)
//    4 DoActiveChange(false)        15 DoKeyboardAfter (the key record)
//    5 DoFocusChange                16 DoAddChildNotify (the child)
//    6 DoEnableChange               17 DoRemoveChildNotify (the child)
//    7 DoBeforeSetSize              18 DoAfterActiveChildChange
//    8 DoAfterSetSize               19 DoBeforeActiveChildChange
//    9 DoBeforeSetOrigin            20 DoVisibleChange
//   10 DoAfterSetOrigin
//
// Ownership: a control is made on a frame of its parent (New<T>(parent->AddFrame())); its parent's
// child list holds a reference, so the reference New hands back may be kept or dropped. A parent's
// Clear and Dispose give up their references to the children; a control whose last reference goes
// leaves its parent. A root control belongs to whoever made it.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEvents.h"
#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxLists.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxDrawFrameUtils.h"
#include "toolkit/qxDrawFrames.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

class TFrameControl;

enum TEnableMode : uint8_t { em_Parent, em_Enable, em_Disable };

enum TTabStopMode : uint8_t { tsm_Tab, tsm_Arrows };
using TTabStopModes = TSet<TTabStopMode, 8>;

struct TMargins {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

TMargins Margins(int32_t left, int32_t top, int32_t right, int32_t bottom);
bool IsEqualMargins(const TMargins& a, const TMargins& b);

// The width Format reads as "the control's own required width".
constexpr int32_t FORMAT_REQUIRED_WIDTH = -2147483647;

// Controls made while it is 0 or less let wheel events pass to what lies under them.
extern int32_t DEFACCEPTWHEEL;

// An event table that also carries the control's tags.
class TEventsWithTags : public TEvents {
 public:
  using TEvents::TEvents;
  // Releases the tags and the list.
  void Dispose() override;
  TList* GetTags();

  TRef<TList> Tags;  // owned items
};

// The child controls of a control in order.
struct TFrameControlsList {
  TFrameControl* Owner = nullptr;
  std::vector<TFrameControl*> Items;  // one reference each
  int32_t Count = 0;

  // Nil outside the list.
  TFrameControl* GetControl(int32_t index) const;
  // The control's place; -1 for nil, an empty list or a control of another parent.
  int32_t IndexOf(const TFrameControl* ctrl) const;
};

class TFrameControl : public TFrameHandler {
 public:
  // The control takes Frame (given and without a handler) as its own frame and joins the nearest
  // control above it.
  explicit TFrameControl(TDrawFrame* frame);
  void Dispose() override;

  // Frame handler hooks.
  void DoBeforeSetOrigin() override;
  void DoAfterSetOrigin() override;
  void DoRefresh(TPaintRgn& rgn) override;
  int32_t DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void PerformAnimate() override;

  // Change hooks; each raises its event.
  virtual void DoEnableChange();
  virtual void DoVisibleChange();
  // May change a requested size; the base turns negative sizes into 0.
  virtual void DoAdjustSize(int32_t& width, int32_t& height);
  virtual void DoBeforeSetSize();
  // Refreshes and raises 8.
  virtual void DoAfterSetSize();
  virtual void DoFocusChange();
  virtual void DoActiveChange(bool active);
  virtual void DoBeforeActiveChildChange();
  virtual void DoAfterActiveChildChange();
  virtual void DoAddChildNotify(TFrameControl* child);
  virtual void DoRemoveChildNotify(TFrameControl* child);
  virtual void DoAnimate();
  virtual void DoChange(TRefObject* data);
  virtual void DoClick();
  virtual bool GetTabStop();
  virtual void SetTabStop(bool value);
  // Tab and arrow moves both.
  virtual TTabStopModes GetTabStopMode();
  virtual void DoKeyboard(TKeyboardData* key);
  // Raises 15; at a root a key nobody handled may move the focus.
  virtual void DoKeyboardAfter(TKeyboardData* key);
  // The parent's font; at a root the control styles' default font.
  virtual TFontParams GetControlFont();
  // Whether a parent's font change goes on to this control's children.
  virtual void DoParentFontChange(bool& goOn) { (void)goOn; }
  // The parent's styles; nil at a root that does not supply its own.
  virtual TControlStyles* GetControlStyles();
  TDrawFrame* AddFrame() override;
  // 1 inside (0, 0, width, height), else 0.
  virtual int32_t HitTest(int32_t x, int32_t y);
  virtual int32_t GetRequiredWidth();
  virtual int32_t GetRequiredHeight(int32_t width);

  // Tree.
  bool Insert(int32_t index, TFrameControl* child);
  TFrameControl* Delete(int32_t index);
  // Gives up every child.
  void Clear();
  TFrameControl* FirstChild() const { return fItems.GetControl(0); }
  TFrameControl* LastChild() const { return fItems.GetControl(fItems.Count - 1); }
  TFrameControl* Next() const;
  TFrameControl* Prev() const;
  int32_t GetCount() const { return fItems.Count; }
  TFrameControl* GetControl(int32_t index) const { return fItems.GetControl(index); }
  // Moves the control within its parent's list; the frames keep their order.
  void SetIndex(int32_t index);
  TFrameControl* GetRoot();
  // Rebinds the control (and its children's frames, made anew) to Frame; the old frame, which the
  // caller frees.
  TDrawFrame* MoveTo(TDrawFrame* frame);

  std::u16string GetName() const { return fName.ToString(); }
  void SetName(std::u16string_view value) { fName = StringToByteString(value); }

  bool GetVisible() const { return fFrame && fFrame->GetVisible(); }
  void SetVisible(bool value);

  void SetEnableMode(TEnableMode mode);
  TEnableMode GetEnableMode() const { return fEnableMode; }
  void SetEnabled(bool value) { SetEnableMode(value ? em_Parent : em_Disable); }
  bool GetEnabled() const;

  void SetSize(int32_t width, int32_t height);
  void SetSizeProp(const TSize& size) { SetSize(size.cx, size.cy); }
  int32_t GetWidth() const { return fWidth; }
  int32_t GetHeight() const { return fHeight; }
  TPoint GetOrigin() const { return fFrame ? fFrame->fOrigin : TPoint{0, 0}; }
  void SetOrigin(int32_t x, int32_t y);
  void SetOriginProp(const TPoint& p) { SetOrigin(p.X, p.Y); }
  TRect GetBounds() const;
  void SetBoundsRect(const TRect& r);
  // Lays the control out at Width (FORMAT_REQUIRED_WIDTH: its own); the height.
  int32_t Format(int32_t width);
  // Screen coordinates of a point of the control.
  TPoint ClientToAbsolute(int32_t x, int32_t y);
  // V times the control styles' scale, to the nearest integer (halves to even); V itself without
  // styles.
  int32_t IScale(int32_t v);
  int32_t IScaleX(int32_t v) { return IScale(v); }
  int32_t IScaleY(int32_t v);

  // Events and tags.
  TEvents* GetEvents();
  void PerformEvent(int32_t id, TRefObject* data);
  bool IsEventAssigned(int32_t id);
  TList* GetTags();
  // The first tag of class T (or derived from it).
  template <class T>
  T* FindTag() {
    if (!fEvents || !fEvents->Tags) return nullptr;
    for (int32_t i = 0; i < fEvents->Tags->Count(); ++i)
      if (T* t = dynamic_cast<T*>(fEvents->Tags->GetItems(i))) return t;
    return nullptr;
  }

  // Replays the last mouse event, so the hover and cursor follow a change.
  void UpdateMouse();

  // Focus and keys.
  void SetActiveChild(TFrameControl* child);
  void SetFocus();
  void PerformFocusChange(bool focused);
  void PerformActiveChange(bool active);
  void PerformKeyboard(TKeyboardData* key);
  // Tab and the arrow keys, at the root.
  void ProcessKeyboardFocusChange(TKeyboardData* key);
  void PerformControlFontChange();
  void PerformParentFontChange();

  TByteString fName;
  TFrameControl* fParent = nullptr;
  int32_t fIndex = -1;
  bool fDetached = false;
  TFrameControlsList fItems;
  TFrameControl* fActiveChild = nullptr;
  bool fFocused = false;
  bool fTabStop = false;
  bool fAcceptWheel = true;
  TEnableMode fEnableMode = em_Parent;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
  TRef<TEventsWithTags> fEvents;
  int32_t fBaseline = -1;  // top to text baseline; -1: none, centred vertically

 private:
  void MoveFocus(TTabStopMode mode, bool backwards);
};

// A control that paints nothing and only groups its children.
class TGroupControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void DoRefresh(TPaintRgn& rgn) override;
};

// Nil-safe routines of the unit.
TFrameControl* GetRootControl(TFrameControl* ctrl);
// Depth first in list order, the control itself first; names compared as bytes, or case-folded.
TFrameControl* FindCtrlByID(TFrameControl* ctrl, const TByteString& name, bool ignoreCase);
TPoint ClientToAbsolute(TFrameControl* ctrl, int32_t x, int32_t y);
TPoint AbsoluteToClient(TFrameControl* ctrl, int32_t x, int32_t y);
TPoint AbsoluteToClient(TFrameControl* ctrl, const TPoint& p);
// Moves the control so that its origin lies at the screen point.
void SetAbsolutePos(TFrameControl* ctrl, int32_t x, int32_t y);
void AnimatePulse(TFrameControl* ctrl);
void SimulateKeyboard(TFrameControl* ctrl, TKeyboardData* key);
// The deepest control of the subtree that the point hits, children (in list order) before the
// control itself; Point and Code receive the local point and the hit code.
TFrameControl* HitTestCtrlSubtree(TFrameControl* ctrl, int32_t x, int32_t y, TPoint& point, int32_t& code);
// The control styles of the nearest frame, from Frame up, whose handler is a control.
TControlStyles* GetFrameStyles(TDrawFrame* frame);
// Blue, green and red each taken through the store's colour range; alpha kept.
TFColorA AdaptColorA(TStylesStore* store, const TFColorA& color);
// The colour styles of the light or the dark palette, made on first use at scale 1.
TColorStyles* GetColorStyles(bool dark);

}  // namespace orv
