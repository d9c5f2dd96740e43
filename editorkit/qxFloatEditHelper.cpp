/*
 * Makes a text edit box work as a number field with a slider, step buttons, keys, wheel, mouse
 * dragging and a popup menu. The text is the only store of the value: GetValue parses it and
 * SetValue writes it, and the inputs go through this pair. A text change moves the slider and a
 * slider change rewrites the text, so the slider's change event is unhooked around such updates.
 * The helpers live in the tags of the control they serve, and the other controls are held as plain
 * pointers that event 0 clears. The slider exists only while the edit box has the focus and a host
 * is known.
 */
#include "editorkit/qxFloatEditHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/qxMenuServices.h"
#include "app/qxTimer2.h"
#include "dialogs/qxFrameEdit.h"
#include "editorkit/qxFrameMediaControls.h"
#include "foundation/qxLocal.h"
#include "foundation/wpExceptions.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFormServices.h"

namespace orv {

using TFrameMouse = qxDrawFrameUtils::TMouseData;

namespace {

constexpr uint16_t kPageUpKey = 33, kPageDownKey = 34, kUpKey = 38, kDownKey = 40;
constexpr int32_t kResizeLeftRightCursor = 1;

// Takes a control out of its parent's list and lets it go.
void FreeChild(TFrameControl* control) {
  if (!control || !control->fParent) return;
  TFrameControl* parent = control->fParent;
  // Delete hands back the reference that the parent's list held; Adopt takes it without adding
  // another, so it is released when this function returns.
  TRef<TFrameControl> gone = TRef<TFrameControl>::Adopt(parent->Delete(parent->fItems.IndexOf(control)));
}

bool IsBlank(char16_t c) {
  return c <= 32;
}

}  // namespace

// Builds the triangle from one-pixel columns of height 2c + 1 around the middle row, starting at
// the tip. At 12 x 12 there are 6 columns, the tallest 11 rows; the left arrow has its tip at x =
// 3, the right one at x = 8. With a side of 6 or less the picture stays transparent.
TRef<TImage> MakeArrowImage(int32_t w, int32_t h, bool left, const TFColorA& color) {
  if (w < 1 || h < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  b->FillRect(TRect{0, 0, w, h}, CLA_TRANSPARENT);
  const int32_t n = std::min(w, h) - 6;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t x = left ? c + 3 : w - c - 4;
    b->FillRect(TRect{x, h / 2 - c, x + 1, h / 2 + c + 1}, color);
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

// ---------------------------------------------------------------------------------------------
// TFloatEditHelper

TFloatEditHelper::TFloatEditHelper(TFrameEdit* edit, TFrameControl* host) : Edit(edit), Host(host) {}

TRefObject* TFloatEditHelper::EditText() {
  return Edit ? Edit->fEdit.Get() : nullptr;
}

void TFloatEditHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  ORV_ASSERT(Edit, "TFloatEditHelper needs an edit box");
  if (!Edit) return;
  Edit->GetEvents()->AddEx({0, 5, 8, 11, 15}, this);
  if (Edit->fEdit) Edit->fEdit->GetEvents()->AddEx({11, 1}, this);
  // This reference belongs to the edit box's tags. Without it the helper would die with the
  // temporary TRef in GetFloatEditHelper, which returns a bare pointer.
  _AddRef();
  Edit->GetTags()->Add(this);
  // Reading and writing back normalises the text: unreadable input becomes Default and the number
  // is formatted to Digits. SetRange does not repeat this, so a range set later takes effect at
  // the next read.
  SetValue(GetValue());
}

void TFloatEditHelper::Dispose() {
  // The slider goes first, while the helper is still intact; with Edit cleared afterwards,
  // SetValue and MakeSlider do nothing.
  FreeSlider();
  Edit = nullptr;
  DragArea = nullptr;
  TEventHandler::Dispose();
}

TFloatEditHelper* TFloatEditHelper::SetRange(double min, double max, TRangeMode mode) {
  Min = min;
  Max = max;
  // An empty or reversed range switches the limits off, which protects std::clamp from Min above
  // Max and SliderFromValue from dividing by zero.
  RangeMode = min < max ? mode : RM_NONE;
  return this;
}

TFloatEditHelper* TFloatEditHelper::SetDragArea(TFrameControl* control) {
  if (DragArea) DragArea->GetEvents()->Remove(11, this);
  DragArea = control;
  if (DragArea) DragArea->GetEvents()->AddEx({0, 11}, this);
  return this;
}

// The text may hold a number beyond the limits while the user types; only the result is clamped,
// and only under re_Value. With a range of 0 to 100, "250" reads as 100.
double TFloatEditHelper::GetValue() {
  std::u16string text = Edit ? Edit->GetText() : std::u16string();
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && text[last - 1] < 33) --last;
  double v = 0;
  if (!StrToFloatEx(text.substr(first, last - first), v) || !std::isfinite(v)) v = Default;
  if (RangeMode.Contains(re_Value)) v = std::clamp(v, Min, Max);
  return v;
}

// Writes without applying the range. Callers that need the limits use SetValueCheck or follow up
// with SetValue(GetValue()), which reads the text back clamped.
void TFloatEditHelper::SetValue(double value) {
  if (!Edit) return;
  if (!std::isfinite(value)) value = Default;
  Edit->SetText(FloatToStrEx(value, std::clamp(Digits, 0, 20), 0));
}

void TFloatEditHelper::SetValueCheck(double value) {
  // Clamping before the finite test in SetValue turns an infinity into the nearer limit; without
  // re_Value it becomes Default.
  if (RangeMode.Contains(re_Value)) value = std::clamp(value, Min, Max);
  SetValue(value);
}

std::u16string TFloatEditHelper::ValueAsText(char16_t separator) {
  return FloatToStrEx(GetValue(), std::clamp(Digits, 0, 20), separator);
}

void TFloatEditHelper::Reset() {
  if (OnReset)
    OnReset(this);
  else
    SetValue(Default);
}

TRef<TMenuDesc> TFloatEditHelper::MakePopupMenu() {
  TRef<TMenuDesc> menu = New<TMenuDesc>(u"FloatEditMenu");
  if (OnPopupMenu) {
    OnPopupMenu(this, menu.Get());
  } else {
    bool any = false;
    double previous = 0;
    for (const double v : {Min, Default, Max}) {
      const double r = std::nearbyint(v);
      // Keeps the cast to int32_t below in range.
      if (!std::isfinite(r) || std::fabs(r) >= 2147483647.0) continue;
      // Only rising numbers are listed, which drops duplicates: Min 0, Default 0 and Max 100 give
      // "0" and "100". A Default above Max would drop Max.
      if (any && r <= previous) continue;
      const std::u16string text = IntToStr(int32_t(r));
      menu->AddItem(text, text, true);
      previous = r;
      any = true;
    }
  }
  menu->Add(13, this);
  return menu;
}

// Runs a drag as start position plus distance, not as a sum of small moves, so rounding the text
// to Digits does not build up. KShift carries the shift state only while the event is handled, for
// code that reacts to the value change.
void TFloatEditHelper::MouseDrag(TFrameMouse* mouse) {
  KShift = mouse->Shift;
  mouse->Cursor = kResizeLeftRightCursor;
  switch (mouse->Action) {
    case mDown:
      if (mouse->Button == 1 && !mouse->Captured) {
        DragStartPos = mouse->ScreenPos;
        DragStartValue = GetValue();
        Dragging = true;
      } else {
        Dragging = false;
        if (mouse->Button == 5) {
          Reset();
        } else if (mouse->Button == 4) {
          TRef<TMenuDesc> menu = MakePopupMenu();
          TFormServices::TrackPopupMenu(FindFormServices(DragArea), menu.Detach(), mouse->ScreenPos.X,
                                        mouse->ScreenPos.Y, true);
        }
      }
      break;
    case mMove:
      if (!Dragging) break;
      if (mouse->Captured && mouse->CaptureButton == 1) {
        // One pixel is one unit, whatever Step is: from 40, a move of 25 pixels to the right gives
        // 65.
        double v = (mouse->ScreenPos.X - DragStartPos.X) + DragStartValue;
        // With a Max of 50, that 65 becomes 50 and the anchor moves to the pointer, so 5 pixels
        // back give 45. Without re_Track the value may overshoot until the button is released.
        if (RangeMode.Contains(re_Track) && (v < Min || v > Max)) {
          // Held at the limit and anchored there, so moving back changes the value at once.
          v = std::clamp(v, Min, Max);
          DragStartPos = mouse->ScreenPos;
          DragStartValue = v;
        }
        SetValue(v);
      } else {
        Dragging = false;
      }
      break;
    case mUp:
      Dragging = false;
      // Brings an overshoot from the drag back into the range when re_Value is set.
      SetValue(GetValue());
      break;
    case mDblClick:
      Dragging = false;
      Reset();
      break;
    default:
      break;
  }
  KShift = TShiftState{};
}

void TFloatEditHelper::OnRepeatClick(TRepeatClickHelper* sender, int32_t count) {
  for (int32_t i = 0; i < 2; ++i) {
    if (!sender || !Buttons[i] || sender->Control != Buttons[i]) continue;
    // The factor is -1 for button 0 and +1 for button 1. Count covers several repeats at once: 3
    // with a Step of 0.5 on button 0 subtracts 1.5. The second call applies the range.
    SetValue(GetValue() + count * (2 * i - 1) * Step);
    SetValue(GetValue());
  }
}

void TFloatEditHelper::MakeSlider() {
  if (Slider || !Host || !Edit) return;
  TRef<TFrameMediaTracker> slider = AllocFrameMediaTracker(Host->AddFrame(), 1, 0.85f);
  Slider = slider.Get();
  Slider->HideTrack = true;
  for (int32_t i = 0; i < 2; ++i) {
    TRef<TFrameImage> button = AllocFrameImage(Slider->AddFrame(), u"");
    Buttons[i] = button.Get();
    button->SetImage(Slider->Image.Get(), false, ism_ResetTransformAndAutoSize);
    button->SetHitAlpha(128);
    TRef<TRepeatClickHelper> repeat = New<TRepeatClickHelper>(button.Get(), 250, 25);
    repeat->OnRepeat = TRepeatEvent::Of<&TFloatEditHelper::OnRepeatClick>(this);
    // Starts in the idle look; TRepeatClickHelper enables the button while it is pressed.
    button->SetEnabled(false);
    TRef<TFrameImage> arrow = AllocFrameImage(button->AddFrame(), u"");
    arrow->SetImage(MakeArrowImage(button->GetWidth(), button->GetHeight(), i == 0, CLA_BLACK).Detach(), true,
                    ism_ResetTransformAndAutoSize);
    arrow->SetHitAlpha(256);
    arrow->SetDisableMode(dim_None);
  }
  LayoutSlider();
  // Hooked up after the layout, so the slider's events reach this helper only once it is in place.
  Slider->GetEvents()->AddEx({0, 1, 11}, this);
  SliderFromValue();
  SetValue(GetValue());
}

void TFloatEditHelper::FreeSlider() {
  if (!Slider) return;
  TFrameMediaTracker* slider = Slider;
  // The members are cleared and the events removed before the slider is let go, so nothing that
  // happens during its release can reach it through this helper.
  Slider = nullptr;
  Buttons[0] = Buttons[1] = nullptr;
  slider->GetEvents()->RemoveAll(this);
  FreeChild(slider);
}

void TFloatEditHelper::LayoutSlider() {
  if (!Slider || !Edit) return;
  Slider->SetSize(Edit->GetWidth(), Slider->GetHeight());
  // The slider hangs on Host, not on the edit box, so the place below the box is passed on in
  // absolute coordinates.
  const TPoint corner = ClientToAbsolute(Edit, 0, Edit->GetHeight());
  SetAbsolutePos(Slider, corner.X, corner.Y);
  // The buttons sit outside the two ends, each starting or ending at the slider's edge pixel: with
  // a thumb of 12 and a width of 100 their origins are -11 and 99.
  const int32_t tw = Slider->ThumbWidth();
  for (int32_t i = 0; i < 2; ++i)
    if (Buttons[i]) Buttons[i]->SetOrigin(i * (tw + Slider->GetWidth() - 2) - tw + 1, 0);
}

void TFloatEditHelper::SliderFromValue() {
  if (!Slider || !RangeMode.Contains(re_Track)) return;
  // The slider's own change must not come back as a new value.
  Slider->GetEvents()->Remove(1, this);
  // Maps the range to 0 to 1: value 0 between -10 and 30 gives 0.25. The slider is tested again
  // afterwards, as handlers may have freed it.
  Slider->SetPosProp(float((GetValue() - Min) / (Max - Min)));
  if (Slider) Slider->GetEvents()->Add(1, this);
}

void TFloatEditHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!sender) return;
  if (eventID == 0) {
    if (sender == Edit) {
      FreeSlider();
      Edit = nullptr;
    } else if (sender == Slider) {
      Slider = nullptr;
      Buttons[0] = Buttons[1] = nullptr;
    } else if (sender == DragArea) {
      DragArea = nullptr;
    }
    return;
  }
  // The menu is not kept in a member, so it is recognised by its type.
  if (auto* menu = dynamic_cast<TMenuDesc*>(sender)) {
    if (eventID != 13) return;
    if (OnMenuItem) {
      OnMenuItem(this, menu);
    } else {
      double v = 0;
      if (!StrToFloatEx(menu->GetItemID().ToString(), v) || !std::isfinite(v)) v = 0;
      SetValue(std::trunc(v));
    }
    return;
  }
  if (!Edit) return;
  switch (eventID) {
    case 5:
      if (sender != Edit) break;
      // Without a host, as GetFloatEditHelper2 sets it up, this always takes the other branch and
      // just normalises the text.
      if (Edit->fFocused && Host) {
        MakeSlider();
      } else {
        FreeSlider();
        SetValue(GetValue());
      }
      break;
    case 8:
      if (sender == Edit) LayoutSlider();
      break;
    case 1:
      if (sender == EditText()) {
        SliderFromValue();
      } else if (Slider && sender == Slider && RangeMode.Contains(re_Track)) {
        // The change event brings no shift state, so the one saved from the slider's last mouse
        // event is used. KShift and Dragging are valid only during the SetValue below.
        KShift = LastShift;
        Dragging = Slider->Tracking;
        TFrameMediaTracker* slider = Slider;
        slider->GetEvents()->Remove(1, this);
        SetValue(Min + (Max - Min) * slider->Pos);
        // SetValue may have led to the slider being freed, so the local pointer is compared before
        // use.
        if (Slider == slider) slider->GetEvents()->Add(1, this);
        KShift = TShiftState{};
        Dragging = false;
      }
      break;
    case 11: {
      auto* mouse = dynamic_cast<TFrameMouse*>(data);
      if (!mouse) break;
      if (DragArea && sender == DragArea) {
        if (Edit->GetEnabled()) MouseDrag(mouse);
        break;
      }
      if (!Slider || !Edit->GetEnabled()) break;
      if (sender != Slider && sender != Edit && sender != EditText()) break;
      LastShift = sender == Slider ? mouse->Shift : TShiftState{};
      if (mouse->Action == mDown && mouse->Button == 5) {
        SetValue(Default);
      } else if (mouse->Action == mWheel && !mouse->Captured && mouse->Wheel.Delta() != 0) {
        // One Step per wheel event, whatever the size of the delta. As the test above requires a
        // slider, the wheel works only while one is shown.
        SetValue(GetValue() + (mouse->Wheel.Delta() > 0 ? 1 : -1) * Step);
        SetValue(GetValue());
      }
      break;
    }
    case 15: {
      auto* key = dynamic_cast<TKeyboardData*>(data);
      if (!key || sender != Edit || !Edit->GetEnabled() || key->Action != kDown) break;
      double delta = 0;
      switch (key->Key) {
        case kPageUpKey:
          delta = PageStep;
          break;
        case kPageDownKey:
          delta = -PageStep;
          break;
        case kUpKey:
          delta = Step;
          break;
        case kDownKey:
          delta = -Step;
          break;
        default:
          // Other keys leave Handled as it was.
          return;
      }
      SetValueCheck(GetValue() + delta);
      key->Handled = true;
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// TRepeatClickHelper

TRepeatClickHelper::TRepeatClickHelper(TFrameControl* control, int32_t firstDelay, int32_t interval)
    : Control(control), FirstDelay(std::max(firstDelay, 0)), Interval(std::max(interval, 1)) {}

void TRepeatClickHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!Control) return;
  Control->GetEvents()->AddEx({0, 2, 11}, this);
  _AddRef();
  Control->GetTags()->Add(this);
}

// OnRepeat receives the number of clicks due; without it, event 13 is raised once, whatever the
// count.
void TRepeatClickHelper::DoClick(int32_t count) {
  if (!Control) return;
  if (OnRepeat)
    OnRepeat(this, count);
  else
    Control->PerformEvent(13, nullptr);
}

void TRepeatClickHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!Control || sender != Control) return;
  switch (eventID) {
    case 0:
      Control = nullptr;
      return;
    case 2:
      if (Active) {
        // Unsigned subtraction stays right when the millisecond counter wraps.
        const uint32_t elapsed = AppTimeGetTime() - StartTime;
        if (elapsed >= NextTime) {
          // Catches up on late pulses in one call. With delays 250 and 25, a pulse at 310 finds
          // 250, 275 and 300 due, so k is 3 and the next time is 325. The constructor keeps
          // Interval at 1 or more for this division.
          const uint32_t k = (elapsed - NextTime) / uint32_t(Interval) + 1;
          NextTime += k * uint32_t(Interval);
          DoClick(int32_t(k));
        }
        // Asks for the next pulse, and so keeps the repeats going until Active is false. DoClick
        // may have cleared Control.
        if (Control) Control->PulseAnimate();
      }
      return;
    case 11: {
      auto* mouse = dynamic_cast<TFrameMouse*>(data);
      if (!mouse) return;
      if (mouse->Action == mDown && mouse->Button == 1 && !mouse->Captured) {
        Active = true;
        DoClick(1);
        // Timed after the first click, so a slow handler does not use up the first delay.
        StartTime = AppTimeGetTime();
        NextTime = uint32_t(FirstDelay);
        if (Control) Control->PulseAnimate();
      } else if (mouse->Action == mMove && mouse->Captured && mouse->CaptureButton == 1) {
        const bool over = Control->HitTest(mouse->Pos.X, mouse->Pos.Y) != 0;
        if (over != Active) {
          Active = over;
          if (Active) Control->PulseAnimate();
        }
      } else if (mouse->Action == mUp && mouse->Button == 1) {
        Active = false;
      }
      // A held button looks pressed, an idle one dimmed.
      if (Control) Control->SetEnabled(Active);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// TMouseHook

void TMouseHook::SetTarget(TFrameControl* target) {
  if (Target) Target->GetEvents()->RemoveAll(this);
  Target = target;
  if (!Target) return;
  Target->GetEvents()->AddEx({0, 8}, this);
  // Copied once, here; only the size follows the target later.
  fAcceptWheel = Target->fAcceptWheel;
  SetSize(Target->GetWidth(), Target->GetHeight());
}

void TMouseHook::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!Target || sender != Target) return;
  if (eventID == 0)
    Target = nullptr;
  else if (eventID == 8)
    SetSize(Target->GetWidth(), Target->GetHeight());
}

// Paints nothing, so the target stays visible under the hook.
void TMouseHook::DoRefresh(TPaintRgn&) {}

// Only the area inside the margins is taken: on a 100 x 20 target with margins 10 and 2, x runs
// from 10 to 89 and y from 2 to 17.
int32_t TMouseHook::HitTest(int32_t x, int32_t y) {
  if (!Target) return 0;
  // The hook lies on a frame of the target at its origin: its points are the target's.
  return Margins.Left <= x && x < Target->GetWidth() - Margins.Right && Margins.Top <= y &&
                 y < Target->GetHeight() - Margins.Bottom
             ? 1
             : 0;
}

// ---------------------------------------------------------------------------------------------

TFloatEditHelper* GetFloatEditHelper(TFrameEdit* edit, bool create, TFrameControl* host) {
  if (!edit) return nullptr;
  if (auto* helper = edit->FindTag<TFloatEditHelper>()) return helper;
  if (!create) return nullptr;
  if (!host) {
    // Climbs to the nearest ancestor whose frame clips, or to the outermost one, and hangs the
    // slider there.
    for (TFrameControl* c = edit->fParent; c; c = c->fParent) {
      host = c;
      if (c->fFrame && c->fFrame->GetClipped()) break;
    }
  }
  return New<TFloatEditHelper>(edit, host).Get();  // the tags hold it
}

TFloatEditHelper* GetFloatEditHelper2(TFrameEdit* edit, TFrameControl* dragControl, int32_t marginX,
                                      int32_t marginY, bool create) {
  if (!edit) return nullptr;
  // An existing helper is returned as it is, so a repeated call adds no second hook and ignores
  // the other arguments.
  if (auto* helper = edit->FindTag<TFloatEditHelper>()) return helper;
  if (!create) return nullptr;
  TFloatEditHelper* helper = New<TFloatEditHelper>(edit, nullptr).Get();
  if (dragControl) {
    // The hook lies over the control on a frame of its own, so dragging is watched there and not
    // on the control.
    TRef<TMouseHook> hook = New<TMouseHook>(dragControl->AddFrame());
    hook->Margins = Margins(marginX, marginY, marginX, marginY);
    hook->SetTarget(dragControl);
    helper->SetDragArea(hook.Get());
  }
  return helper;
}

}  // namespace orv
