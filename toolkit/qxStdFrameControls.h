#pragma once
// The behaviour of the standard controls, independent of their look: push buttons, three-state
// check boxes, radio buttons (one checked per parent), tool buttons with an optional drop-down part,
// and scroll bars whose position and thumb size are fractions of their range. None of them paints:
// the styled units add pictures, sizes from the style sheet and mouse handling, and fill the
// allocation hooks (ALLOCFRAMEBUTTON and its siblings) through which every dialog and window makes
// its controls. Code never names a styled class.
//
// Per window, a button helper kept in the root control's tags makes Enter click the focused or the
// default button and Escape the Cancel button; a focus helper tells styled controls whether focus is
// to be shown. Controls hold a reference on their window's helpers, so a control that outlives its
// window still reaches valid memory.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

enum TControlSizeMode : uint8_t {
  cs_MinDefault,  // at least the default size
  cs_MaxDefault,  // at most the default size
  cs_Auto,        // sized to the content
};
using TControlSizeModes = TSet<TControlSizeMode, 8>;

// Exactly the default size.
constexpr TControlSizeModes CSM_DEFAULT{cs_MinDefault, cs_MaxDefault};
// Sized to the caption, at least the default size.
constexpr TControlSizeModes CSM_AUTO{cs_MinDefault, cs_Auto};
// The size the caller gives.
constexpr TControlSizeModes CSM_USER{};

// Right-to-left layout of new controls; also puts a new vertical scroll bar on the left.
extern bool DEFR2L;
// Flat mode of a new speed button.
extern bool DEFSPEEDBUTTONFLATMODE;
// Enter clicks, and the default look goes to, the focused button when a button has focus.
extern bool DEFAULTBYFOCUS;

enum TSide : uint8_t { sLeft, sTop, sRight, sBottom };
enum TOrientation : uint8_t { orHorizontal, orVertical };

class TButtonHelper;
class TFocusHelper;

class TStdControl : public TFrameControl {
 public:
  explicit TStdControl(TDrawFrame* frame);

  bool R2L = false;  // mirrored: styled boxes stand right of their captions
};

class TFrameButton : public TStdControl {
 public:
  // A tab stop, sharing its window's button helper (made with the first button).
  explicit TFrameButton(TDrawFrame* frame);
  // Leaves the helper's slots before going.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoFocusChange() override;

  // Raises 1.
  virtual void DoCaptionChange();
  // Repaints.
  virtual void DoDefaultChange();
  virtual void DoPressedChange();
  // A change is stored and raises 1.
  virtual void SetHSizeMode(TControlSizeModes mode);
  virtual void SetVSizeMode(TControlSizeModes mode);

  // Made on first use: centred, ampersands filtered; the button sets its text through it.
  TFrameCaption* GetCaption();
  void Click();
  void SetCancel(bool value);
  bool GetCancel() const;
  void SetDefaulted(bool value);
  bool GetDefaulted() const;
  // Whether the button wears the default look.
  bool IsVisualDefault() const;
  void SetPressed(bool value);

  TRef<TFrameCaption> Caption;
  TRef<TButtonHelper> ButtonHelper;
  TControlSizeModes HSizeMode = CSM_DEFAULT;
  TControlSizeModes VSizeMode = CSM_DEFAULT;
  bool Pressed = false;
};

class TFrameCheckBox : public TStdControl {
 public:
  explicit TFrameCheckBox(TDrawFrame* frame);
  void DoKeyboard(TKeyboardData* key) override;
  void DoEnableChange() override;
  void DoFocusChange() override;
  void DoAfterSetSize() override;
  // The parent's font, in the palette's shadow colour while disabled.
  TFontParams GetControlFont() override;

  virtual TFrameCaption* GetCaption() = 0;
  virtual void Realign() {}
  // Raises 1.
  virtual void DoCheckedChange();

  // A value outside the enumeration is not stored.
  void SetState(TCheckBoxState state);
  void SetChecked(bool value);
  // A neutral box reads as unchecked.
  bool GetChecked() const { return State == cbs_Checked; }
  void SetAutoWidth(bool value);
  // Advances the state through the click cycle (with AutoCheck), then raises 13.
  void Click();

  TCheckBoxState State = cbs_Unchecked;
  bool AutoCheck = true;
  bool AllowGrayed = false;
  bool NeutralFirst = false;
  bool AutoWidth = true;
};

class TFrameRadioButton : public TStdControl {
 public:
  explicit TFrameRadioButton(TDrawFrame* frame);
  // A checked button is reached by Tab and the arrows, an unchecked one by the arrows only.
  TTabStopModes GetTabStopMode() override;
  // Becoming active checks it.
  void DoActiveChange(bool active) override;
  void DoEnableChange() override;
  void DoFocusChange() override;
  void DoAfterSetSize() override;
  TFontParams GetControlFont() override;

  virtual TFrameCaption* GetCaption() = 0;
  virtual void Realign() {}
  virtual void DoCheckedChange();

  // Checking unchecks the radio siblings under the same parent.
  void SetChecked(bool value);
  bool GetChecked() const { return Checked; }
  void SetAutoWidth(bool value);
  // Focus (which checks it), then 13.
  void Click();
  // The parent's first checked radio button; nil without one.
  TFrameRadioButton* GetParentCheckedRB() const;

  bool Checked = false;
  bool AutoWidth = true;
};

class TFrameSpeedButton : public TStdControl {
 public:
  explicit TFrameSpeedButton(TDrawFrame* frame);
  // Raises 13 with ClickKind 1, set back to 0 whatever the listeners do.
  void DoClick() override;

  virtual void SetFreeSize(bool value);
  virtual void SetFlatMode(bool value);
  virtual void DoAutoWidthChange() {}
  virtual void DoAutoHeightChange() {}
  // Raises 1.
  virtual void DoCheckedChange();
  virtual void DoDropDownChanged() {}
  // Raises 13 with ClickKind 2.
  virtual void DoDropDownClick();
  virtual TFrameCaption* GetCaption() = 0;
  // Toggles Checked with AutoCheck (not on a drop-down button), then clicks.
  virtual void Click();

  void SetChecked(bool value);
  void SetDropDown(bool value);
  void SetAutoWidth(bool value);
  void SetAutoHeight(bool value);
  void SetAutoCheck(bool value) { AutoCheck = value; }

  bool Checked = false;
  bool FlatMode = true;
  bool DropDown = false;
  bool AutoCheck = false;
  bool AutoWidth = false;
  bool AutoHeight = false;
  bool FreeSize = false;
  uint8_t ClickKind = 0;  // 1 while the body's click is raised, 2 while the drop-down part's

 private:
  void RaiseClick(uint8_t kind);
};

class TFrameScrollBar : public TFrameControl {
 public:
  // Takes no wheel events: they reach the control under it.
  TFrameScrollBar(TDrawFrame* frame, TSide side);

  virtual void UpdateState() {}
  // Each value clamped into 0 .. 1 (NaN counts as 0); a change is stored, the state updated and,
  // with Notify, 1 raised.
  virtual void SetParams(float pos, float pageSize, bool notify);

  void SetPos(float value) { SetParams(value, PageSize, true); }
  void SetSmallChange(float value);
  void SetLargeChange(float value);
  TOrientation GetOrientation() const { return Side == sLeft || Side == sRight ? orVertical : orHorizontal; }

  float Pos = 0;
  float PageSize = 0;
  float SmallChange = 0.01f;
  float LargeChange = 0.1f;
  TSide Side;
};

// The buttons of one window that Enter and Escape click.
class TButtonHelper : public TEventHandler {
 public:
  // Enter and Escape as key-after events of the root.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  void SetDefault(TFrameButton* button);
  void SetCancel(TFrameButton* button) { CancelButton = button; }
  void SetFocus(TFrameButton* button);

  // Not owned: a button leaves its slots when it goes.
  TFrameButton* FocusedButton = nullptr;
  TFrameButton* CancelButton = nullptr;
  TFrameButton* DefaultButton = nullptr;
};

// The event table of one window whose change (1) tells styled controls to repaint their focus look.
class TFocusHelper : public TEvents {
 public:
  using TEvents::TEvents;
  virtual bool FocusVisible() { return true; }
};

using TAllocFrameButtonFunc = TRef<TFrameButton> (*)(TDrawFrame* frame, const std::u16string& name);
using TAllocFrameCheckBoxFunc = TRef<TFrameCheckBox> (*)(TDrawFrame* frame, const std::u16string& name);
using TAllocFrameRadioButtonFunc = TRef<TFrameRadioButton> (*)(TDrawFrame* frame, const std::u16string& name);
using TAllocFrameSpeedButtonFunc = TRef<TFrameSpeedButton> (*)(TDrawFrame* frame, const std::u16string& name);
using TAllocFrameScrollBarFunc = TRef<TFrameScrollBar> (*)(TDrawFrame* frame, TSide side,
                                                           const std::u16string& name);
using TGetFocusHelperFunc = TFocusHelper* (*)(TFrameControl* control);

// Filled by the styled units' starts; nil until then.
extern TAllocFrameButtonFunc ALLOCFRAMEBUTTON;
extern TAllocFrameCheckBoxFunc ALLOCFRAMECHECKBOX;
extern TAllocFrameRadioButtonFunc ALLOCFRAMERADIOBUTTON;
extern TAllocFrameSpeedButtonFunc ALLOCFRAMESPEEDBUTTON;
extern TAllocFrameScrollBarFunc ALLOCFRAMESCROLLBAR;
// The window's focus helper (made on first use); nil for a nil control.
extern TGetFocusHelperFunc GETFOCUSHELPER;
// The filter of button captions.
extern TTextFilter DEFBUTTONTEXTFILTER;

// A scroll bar at the bottom.
TRef<TFrameScrollBar> AllocFrameHScrollBar(TDrawFrame* frame, const std::u16string& name);
// A scroll bar on the right, or on the left with DEFR2L.
TRef<TFrameScrollBar> AllocFrameVScrollBar(TDrawFrame* frame, const std::u16string& name);
// Access-key marks removed: each ampersand goes and the character after it stays unexamined, so
// "&&" shows one ampersand.
std::u16string RemoveAmpTextFilter(const std::u16string& text);

// The caption buttons, check boxes and radio buttons show: a centred child of Owner through the
// button text filter, whose changes (event 1) reach Owner.
TRef<TFrameCaption> AllocButtonCaption(TFrameControl* owner);

}  // namespace orv
