#pragma once
// What the styled controls share. A custom style binds one style item of the sheet to one scale
// (the horizontal scale of a window's pixel density) and answers the item's states and views at
// that scale; the scroll bar, check box, radio button and speed button each derive one and keep it
// in the item's tag list, so every control of a kind at one scale shares it. The styled thumb is a
// small control drawn from a style item's states that follows hover and press and can be dragged:
// the scroll bar's thumb and the radio button's round box.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/qxSets.h"
#include "imaging/qxImage.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxControlStylesUtils.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TCustomStyle : public TRefObject {
 public:
  // Registered styles live in the item's tag list, which then holds them for the sheet's life.
  template <class T>
  static TRef<T> Create(TStyleItem* item, float scale, bool registered) {
    TRef<T> style = New<T>(item, scale);
    if (registered && item) item->GetTags()->Add(TRef<T>(style).Detach());
    style->Init();
    return style;
  }

  TCustomStyle(TStyleItem* item, float scale)
      : Item(item), Store(item ? item->Store : nullptr), Scale(scale) {}
  // Reads the item's keys; nothing here.
  virtual void Init() {}

  // The item's state of that name at the style's scale; nil without an item.
  TStyleState* GetState(const std::u16string& name);
  // The state's view of that size, the caller's; nil when there is none.
  TRef<TStageView> GetView(const std::u16string& name, int32_t width, int32_t height);
  // Puts the state's view of that size in View; whether View changed.
  bool UpdateView(TRef<TStageView>& view, const std::u16string& name, int32_t width, int32_t height);
  // The checkerboard of one-pixel dots shared by every style, made for the first store that asks.
  TImage* FocusBrush();
  // A frame Width pixels wide filled with Brush anchored at R's corner; the whole of R when the
  // bands would meet.
  static void DrawBox(TDrawSurface* surface, const TRect& r, int32_t width, TImage* brush);

  TStyleItem* Item;     // not owned: the sheet's
  TStylesStore* Store;  // not owned: the sheet
  float Scale;
};

// A class as a value, for finding custom styles by class.
struct TStyleClass {
  const char* Name;
  bool IsCustomStyle;  // the class descends from TCustomStyle
  TClassMatch Match;
};

template <class T>
TStyleClass StyleClassOf() {
  return TStyleClass{typeid(T).name(), std::is_base_of_v<TCustomStyle, T>, &IsInstanceOf<T>};
}

// The first style of the item's tag list of that class (or derived from it) at exactly that scale;
// nil when there is none, and nil with the assertion "Invalid CustomStyle Class" for a class
// outside the custom styles.
TCustomStyle* FindCustomStyle(TStyleItem* item, float scale, const TStyleClass& cls);

// The style of class T that the control's styles give for the item Name at their horizontal scale,
// found in the item's tags or made and registered there; an unregistered one held by the caller when
// the control has no styles (outside a window).
template <class T>
TRef<T> GetCustomStyle(TFrameControl* control, const std::u16string& name) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  TStyleItem* item = styles ? styles->GetItem(name) : nullptr;
  const float scale = styles ? float(styles->ScaleX) : 1.0f;
  if (TCustomStyle* found = FindCustomStyle(item, scale, StyleClassOf<T>()))
    return TRef<T>(static_cast<T*>(found));
  return TCustomStyle::Create<T>(item, scale, item != nullptr);
}

// The area a view draws with the control's origin at (0, 0); empty without a picture.
TRect ViewDrawRect(TStageView* view);

// The font of a caption that stands on a state's picture: its background is the state's fill when
// that is opaque, so the text's own background does not show as a box on the picture.
TFontParams StateTextFont(TStyleState* state, TFontParams font);
// Whether a caption on the picture of Now needs another background than on that of Before.
bool StateFillChanged(TStyleState* before, TStyleState* now);

// Left, top, right, bottom from the section's comma list Key, each missing value Def.
void ReadMargins(TIniList* section, const std::u16string& key, float def, float (&margins)[4]);

enum TThumbFlag : uint8_t { tf_Hot, tf_Pressed };
using TThumbFlags = TSet<TThumbFlag, 8>;

// The caret moves of text input own the name cm_None: the click modes live under the unit's name.
namespace qxStyledControls {
enum TClickMode : uint8_t { cm_None, cm_MouseUp, cm_MouseDown };
}  // namespace qxStyledControls
using qxStyledControls::TClickMode;

// Corrects the position a dragged thumb is about to take (in its parent's coordinates).
using TThumbMoveProc = TMethod<void(int32_t& x, int32_t& y)>;

class TStyledThumb : public TFrameControl {
 public:
  TStyledThumb(TDrawFrame* frame, TCustomStyle* style);
  void Dispose() override;

  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoEnableChange() override;
  void DoAfterSetSize() override;
  // 1 on the opaque pixels of the "hittest" state, else 0.
  int32_t HitTest(int32_t x, int32_t y) override;

  // A picture drawn over the state (the radio button's dot); the thumb holds a reference.
  void SetImage(TImage* image);
  bool ProcessHitTest(int32_t x, int32_t y);
  // Hover, press, drag and click from one mouse record (nil: the pointer left).
  void ProcessMouse(qxDrawFrameUtils::TMouseData* mouse, int32_t x, int32_t y);
  void UpdateState();
  // The view brought up to date; whether there is one.
  bool UpdateView();

  TRef<TCustomStyle> Style;
  TStyleState* State = nullptr;  // the sheet's
  TRef<TStageView> View;
  TRef<TStageView> HitView;
  bool ViewDirty = false;
  TThumbFlags Flags;
  int32_t GrabX = 0;
  int32_t GrabY = 0;
  TRef<TImage> Image;
  int32_t Cursor = 0;
  TThumbMoveProc OnMove;
  TClickMode ClickMode = qxStyledControls::cm_None;
};

// The mouse as the styled push button and speed button take it: hot while the pointer is over the
// hit picture; a left press there (no control holding the mouse) holds the button down and takes the
// focus when the button is a tab stop; the release of that press clicks when the pointer is still
// over the button. The button has HitView, Hot, MouseDown, SetHot and UpdateState.
template <class TButton>
void TrackStyledButtonMouse(TButton* button, const qxDrawFrameUtils::TMouseData* mouse) {
  switch (mouse->Action) {
    case mMove:
      button->SetHot(button->HitView &&
                     TStageView::HitTest(button->HitView.Get(), mouse->Pos.X, mouse->Pos.Y));
      break;
    case mDown:
      if (mouse->Button == 1 && !mouse->Captured && button->Hot) {
        button->MouseDown = true;
        if (button->GetTabStop()) button->SetFocus();
        button->UpdateState();
      }
      break;
    case mUp:
      if (mouse->Button == 1 && button->MouseDown) {
        button->MouseDown = false;
        button->UpdateState();
        if (button->Hot) button->Click();
      }
      break;
    default:
      break;
  }
}

}  // namespace orv
