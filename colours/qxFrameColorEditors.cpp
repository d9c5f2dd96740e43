/*
 * Turns typed values, slider drags and screen pixels into one colour and keeps the controls that
 * show it in step. A component editor pairs a spin box with a slider over one range; its value
 * goes up to the panel as event 1, and the panel then rewrites the groups the change did not come
 * from. Programmatic updates run between BeginUpdate and EndUpdate, during which both classes
 * ignore events from their children; without that the controls would answer each other. The
 * pipette works apart from the panel, reading one screen pixel for a press or drag step and
 * raising its own change.
 */
#include "colours/qxFrameColorEditors.h"

#include <algorithm>
#include <cmath>

#include "app/wpScreen.h"
#include "colours/qxColorUtils.h"
#include "colours/qxFrameColorPage.h"
#include "editorkit/qxFloatEditHelper.h"
#include "editorkit/qxFrameSpinEditHelper.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "toolkit/qxDrawSurface.h"

namespace orv {

using TMouse = qxDrawFrameUtils::TMouseData;

namespace {

// Places Caption so that it ends Space pixels left of Control, centred on it vertically.
void PlaceCaptionBefore(TFrameCaption* caption, TFrameControl* control, int32_t space) {
  const TRect r = control->GetBounds();
  caption->SetOrigin(r.Left - space - caption->GetWidth(),
                     r.Top + (RectHeight(r) - caption->GetHeight()) / 2);
}

// The text is set after creation and the caption then formatted to its own width, because the
// layout code reads that width to place it. The caller gets a plain pointer; the frame keeps the
// caption.
TFrameCaption* AllocCaption(TDrawFrame* frame, const std::u16string& text) {
  TFrameCaption* caption = AllocFrameCaption(frame, u"").Get();
  caption->SetText(text);
  caption->Format(FORMAT_REQUIRED_WIDTH);
  return caption;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TColorComponentEdit

TColorComponentEdit::TColorComponentEdit(TDrawFrame* frame) : TFrameControl(frame) {
  FCaption = AllocFrameCaption(AddFrame(), u"").Get();
  FEdit = AllocFrameEdit(AddFrame(), u"").Get();
  FTrack = AllocFrameMediaTracker(AddFrame(), 1, 1).Get();
  // Event 1 is a changed text and event 5 a change of focus; EventProc tells them apart by these
  // numbers.
  FEdit->GetEvents()->AddEx({1, 5}, this);
  FTrack->GetEvents()->Add(1, this);
  TSpinEditHelper* helper = GetSpinEditHelper(FEdit);
  helper->SetMinMax(0, 255);
  helper->SetMode(semInt);
  helper->Increment = 1;
  SetValue(255);
  BeginUpdate();
  // Sizes the box for the widest number of any component, 360, with a space to spare. The lock
  // keeps this measuring text from becoming the value, so FValue stays 255 although the box ends
  // up empty until the next SetValue.
  FEdit->SetText(u"360 ");
  // The box takes its height first: its buttons' width follows from it.
  FEdit->SetSize(FEdit->GetRequiredWidth(), 0);
  FEdit->SetSize(FEdit->GetRequiredWidth(), FEdit->GetHeight());
  FEdit->SetText(u"");
  EndUpdate();
}

TSpinEditHelper* TColorComponentEdit::GetSpinHelper() const {
  return FEdit ? FEdit->FindTag<TSpinEditHelper>() : nullptr;
}

int32_t TColorComponentEdit::GetRequiredHeight(int32_t) {
  return FEdit ? FEdit->GetHeight() : 0;
}

void TColorComponentEdit::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

// Places the three parts from left to right: the edit's left edge is fixed first, the caption is
// set back from it, and the slider takes the width that remains. Does nothing until all three
// exist. A given FEditOriginX lets the panel line up the edits of several editors whose captions
// differ in width.
void TColorComponentEdit::DoRealign() {
  if (!FCaption || !FEdit || !FTrack) return;
  const int32_t sp = ColorScaled(this, 10);
  FCaption->Format(FORMAT_REQUIRED_WIDTH);
  const int32_t left = FEditOriginX >= 1 ? FEditOriginX : FCaption->GetWidth() + sp;
  FEdit->SetOrigin(left, 0);
  PlaceCaptionBefore(FCaption, FEdit, sp);
  const int32_t m = FEdit->GetBounds().Right + sp;
  int32_t h = FTrack->Format(std::max(fWidth - m, 0));
  // Format returns the height the slider wants at that width; when it gives none, the slider takes
  // the full height of the control, so that the centring below has a real height to work with.
  if (h <= 0) {
    FTrack->SetSize(FTrack->GetWidth(), fHeight);
    h = FTrack->GetHeight();
  }
  FTrack->SetOrigin(m, (fHeight - h) / 2);
}

// Only the spin helper's bounds change. FValue is not limited to them, and the slider shows the
// new range at the next UpdateTrack.
void TColorComponentEdit::SetRange(int32_t a, int32_t b) {
  if (TSpinEditHelper* helper = GetSpinHelper()) helper->SetMinMax(std::min(a, b), std::max(a, b));
}

// Keeps the value unrounded although the edit shows a whole number: 33.4 reads as 33 and GetValue
// still returns 33.4. The lock stops EventProc from reading the rounded text back, and no change
// is raised, so a caller that wants one must raise it itself.
void TColorComponentEdit::SetValue(double value) {
  FValue = value;
  BeginUpdate();
  UpdateEdit();
  UpdateTrack();
  EndUpdate();
}

void TColorComponentEdit::UpdateEdit() {
  // The limit of 2e9 keeps the cast within int32_t, as converting a larger double would be
  // undefined. Halves go to the even number: 2.5 shows as 2.
  if (FEdit) FEdit->SetText(IntToStr(static_cast<int32_t>(RoundEven(std::clamp(FValue, -2e9, 2e9)))));
}

void TColorComponentEdit::UpdateTrack() {
  TSpinEditHelper* helper = GetSpinHelper();
  if (!FTrack || !helper) return;
  const double mn = helper->Min, mx = helper->Max;
  // An empty range would divide by zero, so the slider then stands at its end. In 0..255 the value
  // 51 gives 0.2; values outside the range stop at the ends.
  const double pos = mn == mx ? 1 : std::clamp((FValue - mn) / (mx - mn), 0.0, 1.0);
  FTrack->SetPos(static_cast<float>(pos), false);
}

double TColorComponentEdit::GetTrackValue() {
  TSpinEditHelper* helper = GetSpinHelper();
  if (!FTrack || !helper) return FValue;
  // The reverse of UpdateTrack: position 0.2 in 0..255 gives 51.
  return FTrack->Pos * (helper->Max - helper->Min) + helper->Min;
}

void TColorComponentEdit::SetEditOriginX(int32_t x) {
  FEditOriginX = x;
  DoRealign();
}

void TColorComponentEdit::SetEditSize(int32_t width, int32_t height) {
  if (FEdit) FEdit->SetSize(width, height);
  DoRealign();
}

// Whichever part the user moved sets the value, the other is brought in line under the lock, and
// only then is the change raised, so listeners see both parts agree.
void TColorComponentEdit::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (IsUpdating() || !FEdit) return;
  TSpinEditHelper* helper = GetSpinHelper();
  if (sender == FEdit && eventID == 1 && helper) {
    FValue = helper->GetFloatValue();
    BeginUpdate();
    UpdateTrack();
    EndUpdate();
    DoChange(nullptr);
  } else if (sender == FTrack && eventID == 1 && helper) {
    BeginUpdate();
    FEdit->SetText(IntToStr(static_cast<int32_t>(RoundEven(GetTrackValue()))));
    EndUpdate();
    // Read back from the edit rather than from the slider, so that the value is the whole number
    // on show: a slider at 181.26 degrees gives 181.
    FValue = helper->GetFloatValue();
    DoChange(nullptr);
  } else if (sender == FEdit && eventID == 5 && FEdit->fFocused && FEdit->fEdit) {
    FEdit->fEdit->SelectAll();
  }
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPanel_Edits

TFrameColorPanel_Edits::TFrameColorPanel_Edits(TDrawFrame* frame) : TFrameControl(frame) {
  // The order matters: SetRGBColor writes the hexadecimal text, whose event updates all six
  // editors without null checks, so they must exist by then. SetAlpha creates the alpha edit,
  // which SetShowAlpha then hides.
  FCtrlSpace = ColorScaled(this, 10);
  DoInitRGB();
  DoInitHSB();
  DoInitHex();
  DoInitAlpha();
  SetRGBColor(CL_BLACK);
  SetAlpha(255);
  SetShowAlpha(false);
}

TColorComponentEdit* TFrameColorPanel_Edits::AllocEditor(int32_t minValue, int32_t maxValue,
                                                         const std::u16string& caption,
                                                         const std::u16string& name) {
  TColorComponentEdit* editor = New<TColorComponentEdit>(AddFrame()).Get();
  editor->SetName(name);
  editor->SetRange(minValue, maxValue);
  editor->GetCaption()->SetText(caption);
  editor->GetEvents()->Add(1, this);
  return editor;
}

TColorComponentEdit* TFrameColorPanel_Edits::GetEditor(int32_t index) const {
  return index >= 0 && index < 6 ? FEditors[index] : nullptr;
}

void TFrameColorPanel_Edits::DoInitRGB() {
  FEditors[0] = AllocEditor(0, 255, u"R:", u"");
  FEditors[1] = AllocEditor(0, 255, u"G:", u"");
  FEditors[2] = AllocEditor(0, 255, u"B:", u"");
}

void TFrameColorPanel_Edits::DoInitHSB() {
  // Hue is in degrees, saturation and brightness in percent; the conversions work with fractions,
  // so the panel multiplies or divides by 100 on the way.
  FEditors[3] = AllocEditor(0, 360, u"H:", u"edit_hue");
  FEditors[4] = AllocEditor(0, 100, u"S:", u"");
  FEditors[5] = AllocEditor(0, 100, u"B:", u"");
}

void TFrameColorPanel_Edits::DoInitHex() {
  FHexEdit = AllocFrameEdit(AddFrame(), u"").Get();
  // Set before the subscription below, so this first text does not reach OnChangeColor.
  FHexEdit->SetText(u"FFFFFF");
  FHexEdit->GetEvents()->AddEx({1, 5}, this);
  FHexCaption = AllocCaption(AddFrame(), u"#:");
}

void TFrameColorPanel_Edits::DoInitAlpha() {
  // Both SetAlpha and SetShowAlpha may ask for the edit first; a second call must not add another
  // set of controls.
  if (FAlphaEdit) return;
  FAlphaEdit = AllocFrameEdit(AddFrame(), u"").Get();
  TSpinEditHelper* helper = GetSpinEditHelper(FAlphaEdit);
  helper->SetMinMax(0, 255);
  helper->SetMode(semInt);
  helper->Increment = 1;
  FAlphaEdit->SetText(u"255");
  FAlphaEdit->SetSize(FAlphaEdit->GetRequiredWidth(), 0);
  FAlphaEdit->SetSize(FAlphaEdit->GetRequiredWidth(), FAlphaEdit->GetHeight());
  FAlphaEdit->GetEvents()->AddEx({1, 5}, this);
  FAlphaCaption = AllocCaption(AddFrame(), u"A:");
  // Dragging over the caption changes the alpha. The drag area lies beside the caption, not in it:
  // a caption lays its child controls out in line with its text.
  FAlphaHook = New<TMouseHook>(AddFrame()).Get();
  FAlphaHook->SetTarget(FAlphaCaption);
  FAlphaHook->SetSizeProp(TSize{FAlphaCaption->GetWidth(), FAlphaCaption->GetHeight()});
  if (TFloatEditHelper* drag = GetFloatEditHelper2(FAlphaEdit, nullptr, 0, 0, true)) {
    drag->SetDragArea(FAlphaHook);
    drag->SetRange(0, 255, RM_ALL);
  }
}

void TFrameColorPanel_Edits::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

// Needs two passes: the widest caption is measured first, then each editor gets that width as its
// edit's origin, so the six boxes form one column. With a spacing of 10 and editors 20 high, the
// rows start at 5, 35, 65, then 105, 135, 165, and the hexadecimal row at 205.
TSize TFrameColorPanel_Edits::DoRealign() {
  const int32_t s10 = ColorScaled(this, 10), sp = FCtrlSpace, ew = ColorScaled(this, 75);
  int32_t a = 0;
  for (TColorComponentEdit* e : FEditors) {
    e->GetCaption()->Format(FORMAT_REQUIRED_WIDTH);
    a = std::max(a, e->GetCaption()->GetWidth());
  }
  int32_t y = sp / 2;
  for (int32_t i = 0; i < 6; ++i) {
    TColorComponentEdit* e = FEditors[i];
    e->SetEditOriginX(a);
    const int32_t w = std::max(fWidth - s10, 0);
    e->SetBoundsRect(TRect{sp, y, sp + w, y + e->GetRequiredHeight(w)});
    y = e->GetBounds().Bottom + sp;
    // An extra gap after the third and sixth editors separates the two colour models and the row
    // below them.
    if (i == 2 || i == 5) y += sp;
  }
  FRequiredHeight = y;
  // The component editors stretch with the panel, so they add nothing to the required width; it
  // comes from the hexadecimal and alpha row. The left edge a + sp puts the hexadecimal box under
  // the boxes above.
  FRequiredWidth = ew;
  FHexEdit->SetBoundsRect(
      TRect{a + sp, y, a + sp + std::max(FHexEdit->GetRequiredWidth(), ew), y + FHexEdit->GetHeight()});
  PlaceCaptionBefore(FHexCaption, FHexEdit, sp);
  FRequiredWidth = std::max(FRequiredWidth, FHexEdit->GetBounds().Right);
  FRequiredHeight = std::max(FRequiredHeight, FHexEdit->GetBounds().Bottom);
  // Tests that the edit exists, not that it is visible, so a hidden alpha edit still counts
  // towards the required size.
  if (FAlphaEdit) {
    FAlphaCaption->Format(FORMAT_REQUIRED_WIDTH);
    const int32_t left = FHexEdit->GetBounds().Right + 2 * s10 + FAlphaCaption->GetWidth() + sp;
    FAlphaEdit->SetBoundsRect(
        TRect{left, y, left + std::max(FAlphaEdit->GetRequiredWidth(), ew), y + FAlphaEdit->GetHeight()});
    PlaceCaptionBefore(FAlphaCaption, FAlphaEdit, sp);
    // The drag area is a sibling of the caption and does not move with it, so it has to be placed
    // again here.
    FAlphaHook->SetOriginProp(FAlphaCaption->GetOrigin());
    FRequiredWidth = std::max(FRequiredWidth, FAlphaEdit->GetBounds().Right);
    FRequiredHeight = std::max(FRequiredHeight, FAlphaEdit->GetBounds().Bottom);
  }
  return TSize{FRequiredWidth, FRequiredHeight};
}

void TFrameColorPanel_Edits::DoUpdateRGB() {
  FEditors[0]->SetValue(FColor.R);
  FEditors[1]->SetValue(FColor.G);
  FEditors[2]->SetValue(FColor.B);
}

void TFrameColorPanel_Edits::DoUpdateHSB() {
  double h, s, b;
  RGB2HSB(FColor.Color(), h, s, b);
  if (h < 0) {
    // A grey has no hue: the text says so and the slider stays.
    FEditors[3]->BeginUpdate();
    // Bypassing SetValue keeps the last hue in the editor's value. If a colour of hue 200 is made
    // grey through the RGB editors, raising the saturation afterwards brings back hue 200 instead
    // of starting from none.
    FEditors[3]->GetEdit()->SetText(u"-1");
    FEditors[3]->EndUpdate();
  } else {
    FEditors[3]->SetValue(h);
  }
  FEditors[4]->SetValue(s * 100);
  FEditors[5]->SetValue(b * 100);
}

void TFrameColorPanel_Edits::DoUpdateHex() {
  FHexEdit->SetText(FColor.Color().ToHex());
}

// Rewrites only the groups the sender does not belong to, so the user's own entry is not replaced
// by a rounded conversion while typing. The lock keeps the new hexadecimal text from coming back
// as a second change. It ends before DoChange, so a listener may set a colour in its turn.
void TFrameColorPanel_Edits::OnChangeColor(TRefObject* sender) {
  BeginUpdate();
  if (sender == FEditors[0] || sender == FEditors[1] || sender == FEditors[2]) {
    const int32_t i = sender == FEditors[0] ? 0 : sender == FEditors[1] ? 1 : 2;
    // Limited twice: first as a double, to keep the rounding within integer range, then to a byte.
    // 300 becomes 256 and then 255.
    const auto v = static_cast<uint8_t>(
        std::clamp<int64_t>(RoundEven(std::clamp(FEditors[i]->GetValue(), -1.0, 256.0)), 0, 255));
    (i == 0 ? FColor.R : i == 1 ? FColor.G : FColor.B) = v;
    DoUpdateHSB();
    DoUpdateHex();
  } else if (sender == FEditors[3] || sender == FEditors[4] || sender == FEditors[5]) {
    TFColor c;
    // The conversion expects saturation and brightness in 0..1, hence the limits; a hue of 360
    // needs none, as it comes out red like 0. Hue 120, saturation 100 and brightness 50 give green
    // 127.5, rounded to 128, with red and blue 0.
    HSB2RGB(FEditors[3]->GetValue(), std::clamp(FEditors[4]->GetValue() / 100, 0.0, 1.0),
            std::clamp(FEditors[5]->GetValue() / 100, 0.0, 1.0), c);
    FColor.SetColor(c);
    DoUpdateRGB();
    DoUpdateHex();
  } else if (sender == FHexEdit) {
    FColor = StringToFColorA(u"#" + FHexEdit->GetText());
    DoUpdateRGB();
    DoUpdateHSB();
  } else if (sender != FAlphaEdit) {
    // An alpha change touches no colour editor but still reaches DoChange below; an unknown sender
    // leaves here without raising anything.
    EndUpdate();
    return;
  }
  EndUpdate();
  DoChange(nullptr);
}

void TFrameColorPanel_Edits::OnFocus(TRefObject* sender) {
  if (sender == FHexEdit && !FHexEdit->fFocused) {
    const std::u16string text = u"#" + FHexEdit->GetText();
    const TFColorA parsed = StringToFColorA(text);
    // On leaving the box, text that does not come back the same from parsing and formatting is
    // replaced by the current colour. Case is ignored, so ff8000 stays as typed.
    if (WideUpperCase(u"#" + parsed.Color().ToHex()) != WideUpperCase(text))
      FHexEdit->SetText(FColor.Color().ToHex());
  } else if (sender == FAlphaEdit && FAlphaEdit->fFocused && FAlphaEdit->fEdit) {
    BeginUpdate();
    FAlphaEdit->fEdit->SelectAll();
    EndUpdate();
  }
}

void TFrameColorPanel_Edits::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (IsUpdating()) return;
  if (eventID == 1)
    OnChangeColor(sender);
  else if (eventID == 5)
    OnFocus(sender);
}

// The new text's event carries the colour to the other editors, so a call made between BeginUpdate
// and EndUpdate changes FColor and the text but leaves those editors as they were. The alpha is
// limited before the cast, which would otherwise wrap.
void TFrameColorPanel_Edits::SetRGBColor(const TFColor& color) {
  FColor = FColorToFColorA(color, static_cast<uint8_t>(std::clamp(GetAlpha(), 0, 255)));
  FHexEdit->SetText(color.ToHex());
}

// OnChangeColor reads all three editors, so they must hold their new values before it runs. It is
// called directly because SetValue raises no event.
void TFrameColorPanel_Edits::SetHSBColor(double h, double s, double b) {
  BeginUpdate();
  FEditors[5]->SetValue(b * 100);
  FEditors[4]->SetValue(s * 100);
  EndUpdate();
  FEditors[3]->SetValue(h);
  OnChangeColor(FEditors[3]);
}

// Taken from the editors and not recomputed from FColor, so fractions lost in the byte colour
// survive, and a colour turned grey through RGB still reports its last hue.
void TFrameColorPanel_Edits::GetHSBColor(double& h, double& s, double& b) {
  h = FEditors[3]->GetValue();
  s = FEditors[4]->GetValue() * 0.01;
  b = FEditors[5]->GetValue() * 0.01;
}

// Creates the edit hidden if there is none, so an alpha can be kept without being shown.
void TFrameColorPanel_Edits::SetAlpha(int32_t value) {
  if (!FAlphaEdit) {
    DoInitAlpha();
    FAlphaEdit->SetVisible(false);
    FAlphaCaption->SetVisible(false);
    FAlphaHook->SetVisible(false);
  }
  FAlphaEdit->SetText(IntToStr(value));
}

int32_t TFrameColorPanel_Edits::GetAlpha() {
  TSpinEditHelper* helper = FAlphaEdit ? FAlphaEdit->FindTag<TSpinEditHelper>() : nullptr;
  return helper ? helper->GetIntValue() : 255;
}

// Hiding keeps the controls and their text, so GetAlpha goes on returning the last value.
void TFrameColorPanel_Edits::SetShowAlpha(bool value) {
  if (value && !FAlphaEdit) {
    DoInitAlpha();
    DoRealign();
  }
  if (!FAlphaEdit) return;
  FAlphaEdit->SetVisible(value);
  FAlphaCaption->SetVisible(value);
  FAlphaHook->SetVisible(value);
}

bool TFrameColorPanel_Edits::GetShowAlpha() const {
  return FAlphaEdit && FAlphaEdit->GetVisible();
}

void TFrameColorPanel_Edits::SetCtrlSpace(int32_t value) {
  FCtrlSpace = value;
  DoRealign();
}

// ---------------------------------------------------------------------------------------------
// TFramePipette

TFramePipette::TFramePipette(TDrawFrame* frame) : TFrameControl(frame) {
  FImage = LoadColorDlgImage(cdi_Pipette, ColorScale(this));
}

void TFramePipette::Dispose() {
  FTransform = nullptr;
  FPixel = nullptr;
  // A press may still have the controls hidden, so they are shown before the list is emptied.
  // RemoveCaret also ends each subscription, so controls that outlive the pipette no longer send
  // it events.
  ShowCarets(true);
  while (!FCarets.empty()) RemoveCaret(FCarets.back());
  FImage = nullptr;
  TFrameControl::Dispose();
}

void TFramePipette::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 0) return;
  for (TFrameControl* c : FCarets)
    if (c == sender) {
      // Erasing invalidates the loop's iterators, so the loop must stop here; AddCaret admits no
      // duplicates, so there is no second match to find.
      RemoveCaret(c);
      break;
    }
}

void TFramePipette::AddCaret(TFrameControl* control) {
  if (!control || std::find(FCarets.begin(), FCarets.end(), control) != FCarets.end()) return;
  FCarets.push_back(control);
  control->GetEvents()->Add(0, this);
}

void TFramePipette::RemoveCaret(TFrameControl* control) {
  auto it = std::find(FCarets.begin(), FCarets.end(), control);
  if (it == FCarets.end()) return;
  FCarets.erase(it);
  control->GetEvents()->RemoveAll(this);
}

void TFramePipette::ShowCarets(bool value) {
  for (TFrameControl* c : FCarets) c->SetVisible(value);
}

void TFramePipette::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

void TFramePipette::DoRealign() {
  // Created at the first layout and only resized afterwards.
  if (!FBevel) {
    FBevel = AllocFrameBevel(AddFrame(), CallSides).Get();
    FBevel->HitTransparent = true;
    FBevel->SetTransparent(true);
  }
  FBevel->SetSize(fWidth, fHeight);
}

void TFramePipette::DoPaint(TDrawSurface* surface) {
  if (!surface || !FImage) return;
  // Centres the image: one 24 wide in a control 32 wide starts at 4.
  const int32_t x = (fWidth - FImage->Params.Size.cx) / 2, y = (fHeight - FImage->Params.Size.cy) / 2;
  surface->DrawImage(FImage.Get(), TRect{0, 0, fWidth, fHeight}, x, y);
}

// A press with button 1 picks at once and each captured move picks again. The release passes
// false, which picks nothing, so the last dragged colour stands and the carets return.
void TFramePipette::DoMouse(TMouse* mouse) {
  TFrameControl::DoMouse(mouse);
  switch (mouse->Action) {
    case mDown:
      if (mouse->Button == 1 && !mouse->Captured) {
        DoChangeMPos(mouse, true);
        ShowCarets(false);
      }
      break;
    case mMove:
      if (mouse->Captured && mouse->CaptureButton == 1) DoChangeMPos(mouse, true);
      break;
    case mUp:
      DoChangeMPos(mouse, false);
      ShowCarets(true);
      break;
    default:
      break;
  }
}

void TFramePipette::DoMouseLeave() {
  TFrameControl::DoMouseLeave();
}

void TFramePipette::DoChangeMPos(TMouse* mouse, bool active) {
  if (!FImage || !active || !mouse) return;
  mouse->Cursor = 5;
  const TPoint p = mouse->ScreenPos;
  TRef<TImage> shot = GetScreenShot(TRect{p.X, p.Y, p.X + 1, p.Y + 1});
  TBitmap* bitmap = shot ? shot->GetOriginalBitmap() : nullptr;
  // Black is set first, so a failed or unsuitable screenshot gives black instead of the previous
  // colour; the change is raised either way.
  FColor = TFColor{0, 0, 0};
  if (bitmap && bitmap->PixelFormat == PF_BGR8 && bitmap->Width > 0 && bitmap->Height > 0) {
    TFColor px[1];
    bitmap->GetPixels24(std::span<TFColor>(px), 0, 0, 0, 1);
    FColor = px[0];
    TColorProfile* display = DefColorProfile();
    if (FUseColorManagement && display && display != sRGB.Get()) {
      // The one-pixel buffer and the transform are made at the first pick that needs them and kept
      // until Dispose, so a display profile changed later is not picked up. Without a transform
      // the colour stays as read from the screen.
      if (!FPixel) {
        FPixel = AllocDirectSysBitmap(1, 1, PF_BGR8);
        FTransform = GetColorTransform(display, sRGB.Get());
      }
      if (FTransform) {
        FPixel->Bitmap->Rows24[0][0] = FColor;
        FTransform->ApplyProfile(FPixel.Get());
        FColor = FPixel->Bitmap->Rows24[0][0];
      }
    }
  }
  // Frees the screenshot before the listeners run.
  shot = nullptr;
  DoChange(nullptr);
}

}  // namespace orv
