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
  Caption = AllocFrameCaption(AddFrame(), u"").Get();
  Edit = AllocFrameEdit(AddFrame(), u"").Get();
  Track = AllocFrameMediaTracker(AddFrame(), 1, 1).Get();
  Edit->GetEvents()->AddEx({1, 5}, this);
  Track->GetEvents()->Add(1, this);
  TSpinEditHelper* helper = GetSpinEditHelper(Edit);
  helper->SetMinMax(0, 255);
  helper->SetMode(semInt);
  helper->Increment = 1;
  SetValue(255);
  BeginUpdate();
  Edit->SetText(u"360 ");
  // The box takes its height first: its buttons' width follows from it.
  Edit->SetSize(Edit->GetRequiredWidth(), 0);
  Edit->SetSize(Edit->GetRequiredWidth(), Edit->GetHeight());
  Edit->SetText(u"");
  EndUpdate();
}

TSpinEditHelper* TColorComponentEdit::GetSpinHelper() const {
  return Edit ? Edit->FindTag<TSpinEditHelper>() : nullptr;
}

int32_t TColorComponentEdit::GetRequiredHeight(int32_t) {
  return Edit ? Edit->GetHeight() : 0;
}

void TColorComponentEdit::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

void TColorComponentEdit::DoRealign() {
  if (!Caption || !Edit || !Track) return;
  const int32_t sp = ColorScaled(this, 10);
  Caption->Format(FORMAT_REQUIRED_WIDTH);
  const int32_t left = EditOriginX >= 1 ? EditOriginX : Caption->GetWidth() + sp;
  Edit->SetOrigin(left, 0);
  PlaceCaptionBefore(Caption, Edit, sp);
  const int32_t m = Edit->GetBounds().Right + sp;
  int32_t h = Track->Format(std::max(fWidth - m, 0));
  if (h <= 0) {
    Track->SetSize(Track->GetWidth(), fHeight);
    h = Track->GetHeight();
  }
  Track->SetOrigin(m, (fHeight - h) / 2);
}

void TColorComponentEdit::SetRange(int32_t a, int32_t b) {
  if (TSpinEditHelper* helper = GetSpinHelper()) helper->SetMinMax(std::min(a, b), std::max(a, b));
}

void TColorComponentEdit::SetValue(double value) {
  Value = value;
  BeginUpdate();
  UpdateEdit();
  UpdateTrack();
  EndUpdate();
}

void TColorComponentEdit::UpdateEdit() {
  if (Edit) Edit->SetText(IntToStr(static_cast<int32_t>(RoundEven(std::clamp(Value, -2e9, 2e9)))));
}

void TColorComponentEdit::UpdateTrack() {
  TSpinEditHelper* helper = GetSpinHelper();
  if (!Track || !helper) return;
  const double mn = helper->Min, mx = helper->Max;
  const double pos = mn == mx ? 1 : std::clamp((Value - mn) / (mx - mn), 0.0, 1.0);
  Track->SetPos(static_cast<float>(pos), false);
}

double TColorComponentEdit::GetTrackValue() {
  TSpinEditHelper* helper = GetSpinHelper();
  if (!Track || !helper) return Value;
  return Track->Pos * (helper->Max - helper->Min) + helper->Min;
}

void TColorComponentEdit::SetEditOriginX(int32_t x) {
  EditOriginX = x;
  DoRealign();
}

void TColorComponentEdit::SetEditSize(int32_t width, int32_t height) {
  if (Edit) Edit->SetSize(width, height);
  DoRealign();
}

void TColorComponentEdit::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (IsUpdating() || !Edit) return;
  TSpinEditHelper* helper = GetSpinHelper();
  if (sender == Edit && eventID == 1 && helper) {
    Value = helper->GetFloatValue();
    BeginUpdate();
    UpdateTrack();
    EndUpdate();
    DoChange(nullptr);
  } else if (sender == Track && eventID == 1 && helper) {
    BeginUpdate();
    Edit->SetText(IntToStr(static_cast<int32_t>(RoundEven(GetTrackValue()))));
    EndUpdate();
    Value = helper->GetFloatValue();
    DoChange(nullptr);
  } else if (sender == Edit && eventID == 5 && Edit->fFocused && Edit->fEdit) {
    Edit->fEdit->SelectAll();
  }
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPanel_Edits

TFrameColorPanel_Edits::TFrameColorPanel_Edits(TDrawFrame* frame) : TFrameControl(frame) {
  CtrlSpace = ColorScaled(this, 10);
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
  return index >= 0 && index < 6 ? Editors[index] : nullptr;
}

void TFrameColorPanel_Edits::DoInitRGB() {
  Editors[0] = AllocEditor(0, 255, u"R:", u"");
  Editors[1] = AllocEditor(0, 255, u"G:", u"");
  Editors[2] = AllocEditor(0, 255, u"B:", u"");
}

void TFrameColorPanel_Edits::DoInitHSB() {
  Editors[3] = AllocEditor(0, 360, u"H:", u"edit_hue");
  Editors[4] = AllocEditor(0, 100, u"S:", u"");
  Editors[5] = AllocEditor(0, 100, u"B:", u"");
}

void TFrameColorPanel_Edits::DoInitHex() {
  HexEdit = AllocFrameEdit(AddFrame(), u"").Get();
  HexEdit->SetText(u"FFFFFF");
  HexEdit->GetEvents()->AddEx({1, 5}, this);
  HexCaption = AllocCaption(AddFrame(), u"#:");
}

void TFrameColorPanel_Edits::DoInitAlpha() {
  if (AlphaEdit) return;
  AlphaEdit = AllocFrameEdit(AddFrame(), u"").Get();
  TSpinEditHelper* helper = GetSpinEditHelper(AlphaEdit);
  helper->SetMinMax(0, 255);
  helper->SetMode(semInt);
  helper->Increment = 1;
  AlphaEdit->SetText(u"255");
  AlphaEdit->SetSize(AlphaEdit->GetRequiredWidth(), 0);
  AlphaEdit->SetSize(AlphaEdit->GetRequiredWidth(), AlphaEdit->GetHeight());
  AlphaEdit->GetEvents()->AddEx({1, 5}, this);
  AlphaCaption = AllocCaption(AddFrame(), u"A:");
  // Dragging over the caption changes the alpha. The drag area lies beside the caption, not in it:
  // a caption lays its child controls out in line with its text.
  AlphaHook = New<TMouseHook>(AddFrame()).Get();
  AlphaHook->SetTarget(AlphaCaption);
  AlphaHook->SetSizeProp(TSize{AlphaCaption->GetWidth(), AlphaCaption->GetHeight()});
  if (TFloatEditHelper* drag = GetFloatEditHelper2(AlphaEdit, nullptr, 0, 0, true)) {
    drag->SetDragArea(AlphaHook);
    drag->SetRange(0, 255, RM_ALL);
  }
}

void TFrameColorPanel_Edits::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

TSize TFrameColorPanel_Edits::DoRealign() {
  const int32_t s10 = ColorScaled(this, 10), sp = CtrlSpace, ew = ColorScaled(this, 75);
  int32_t a = 0;
  for (TColorComponentEdit* e : Editors) {
    e->GetCaption()->Format(FORMAT_REQUIRED_WIDTH);
    a = std::max(a, e->GetCaption()->GetWidth());
  }
  int32_t y = sp / 2;
  for (int32_t i = 0; i < 6; ++i) {
    TColorComponentEdit* e = Editors[i];
    e->SetEditOriginX(a);
    const int32_t w = std::max(fWidth - s10, 0);
    e->SetBoundsRect(TRect{sp, y, sp + w, y + e->GetRequiredHeight(w)});
    y = e->GetBounds().Bottom + sp;
    if (i == 2 || i == 5) y += sp;
  }
  RequiredHeight = y;
  RequiredWidth = ew;
  HexEdit->SetBoundsRect(
      TRect{a + sp, y, a + sp + std::max(HexEdit->GetRequiredWidth(), ew), y + HexEdit->GetHeight()});
  PlaceCaptionBefore(HexCaption, HexEdit, sp);
  RequiredWidth = std::max(RequiredWidth, HexEdit->GetBounds().Right);
  RequiredHeight = std::max(RequiredHeight, HexEdit->GetBounds().Bottom);
  if (AlphaEdit) {
    AlphaCaption->Format(FORMAT_REQUIRED_WIDTH);
    const int32_t left = HexEdit->GetBounds().Right + 2 * s10 + AlphaCaption->GetWidth() + sp;
    AlphaEdit->SetBoundsRect(
        TRect{left, y, left + std::max(AlphaEdit->GetRequiredWidth(), ew), y + AlphaEdit->GetHeight()});
    PlaceCaptionBefore(AlphaCaption, AlphaEdit, sp);
    AlphaHook->SetOriginProp(AlphaCaption->GetOrigin());
    RequiredWidth = std::max(RequiredWidth, AlphaEdit->GetBounds().Right);
    RequiredHeight = std::max(RequiredHeight, AlphaEdit->GetBounds().Bottom);
  }
  return TSize{RequiredWidth, RequiredHeight};
}

void TFrameColorPanel_Edits::DoUpdateRGB() {
  Editors[0]->SetValue(Color.R);
  Editors[1]->SetValue(Color.G);
  Editors[2]->SetValue(Color.B);
}

void TFrameColorPanel_Edits::DoUpdateHSB() {
  double h, s, b;
  RGB2HSB(Color.Color(), h, s, b);
  if (h < 0) {
    // A grey has no hue: the text says so and the slider stays.
    Editors[3]->BeginUpdate();
    Editors[3]->GetEdit()->SetText(u"-1");
    Editors[3]->EndUpdate();
  } else {
    Editors[3]->SetValue(h);
  }
  Editors[4]->SetValue(s * 100);
  Editors[5]->SetValue(b * 100);
}

void TFrameColorPanel_Edits::DoUpdateHex() {
  HexEdit->SetText(Color.Color().ToHex());
}

void TFrameColorPanel_Edits::OnChangeColor(TRefObject* sender) {
  BeginUpdate();
  if (sender == Editors[0] || sender == Editors[1] || sender == Editors[2]) {
    const int32_t i = sender == Editors[0] ? 0 : sender == Editors[1] ? 1 : 2;
    const auto v = static_cast<uint8_t>(
        std::clamp<int64_t>(RoundEven(std::clamp(Editors[i]->GetValue(), -1.0, 256.0)), 0, 255));
    (i == 0 ? Color.R : i == 1 ? Color.G : Color.B) = v;
    DoUpdateHSB();
    DoUpdateHex();
  } else if (sender == Editors[3] || sender == Editors[4] || sender == Editors[5]) {
    TFColor c;
    HSB2RGB(Editors[3]->GetValue(), std::clamp(Editors[4]->GetValue() / 100, 0.0, 1.0),
            std::clamp(Editors[5]->GetValue() / 100, 0.0, 1.0), c);
    Color.SetColor(c);
    DoUpdateRGB();
    DoUpdateHex();
  } else if (sender == HexEdit) {
    Color = StringToFColorA(u"#" + HexEdit->GetText());
    DoUpdateRGB();
    DoUpdateHSB();
  } else if (sender != AlphaEdit) {
    EndUpdate();
    return;
  }
  EndUpdate();
  DoChange(nullptr);
}

void TFrameColorPanel_Edits::OnFocus(TRefObject* sender) {
  if (sender == HexEdit && !HexEdit->fFocused) {
    const std::u16string text = u"#" + HexEdit->GetText();
    const TFColorA parsed = StringToFColorA(text);
    if (WideUpperCase(u"#" + parsed.Color().ToHex()) != WideUpperCase(text))
      HexEdit->SetText(Color.Color().ToHex());
  } else if (sender == AlphaEdit && AlphaEdit->fFocused && AlphaEdit->fEdit) {
    BeginUpdate();
    AlphaEdit->fEdit->SelectAll();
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

void TFrameColorPanel_Edits::SetRGBColor(const TFColor& color) {
  Color = FColorToFColorA(color, static_cast<uint8_t>(std::clamp(GetAlpha(), 0, 255)));
  HexEdit->SetText(color.ToHex());
}

void TFrameColorPanel_Edits::SetHSBColor(double h, double s, double b) {
  BeginUpdate();
  Editors[5]->SetValue(b * 100);
  Editors[4]->SetValue(s * 100);
  EndUpdate();
  Editors[3]->SetValue(h);
  OnChangeColor(Editors[3]);
}

void TFrameColorPanel_Edits::GetHSBColor(double& h, double& s, double& b) {
  h = Editors[3]->GetValue();
  s = Editors[4]->GetValue() * 0.01;
  b = Editors[5]->GetValue() * 0.01;
}

void TFrameColorPanel_Edits::SetAlpha(int32_t value) {
  if (!AlphaEdit) {
    DoInitAlpha();
    AlphaEdit->SetVisible(false);
    AlphaCaption->SetVisible(false);
    AlphaHook->SetVisible(false);
  }
  AlphaEdit->SetText(IntToStr(value));
}

int32_t TFrameColorPanel_Edits::GetAlpha() {
  TSpinEditHelper* helper = AlphaEdit ? AlphaEdit->FindTag<TSpinEditHelper>() : nullptr;
  return helper ? helper->GetIntValue() : 255;
}

void TFrameColorPanel_Edits::SetShowAlpha(bool value) {
  if (value && !AlphaEdit) {
    DoInitAlpha();
    DoRealign();
  }
  if (!AlphaEdit) return;
  AlphaEdit->SetVisible(value);
  AlphaCaption->SetVisible(value);
  AlphaHook->SetVisible(value);
}

bool TFrameColorPanel_Edits::GetShowAlpha() const {
  return AlphaEdit && AlphaEdit->GetVisible();
}

void TFrameColorPanel_Edits::SetCtrlSpace(int32_t value) {
  CtrlSpace = value;
  DoRealign();
}

// ---------------------------------------------------------------------------------------------
// TFramePipette

TFramePipette::TFramePipette(TDrawFrame* frame) : TFrameControl(frame) {
  Image = LoadColorDlgImage(cdi_Pipette, ColorScale(this));
}

void TFramePipette::Dispose() {
  Transform = nullptr;
  Pixel = nullptr;
  ShowCarets(true);
  while (!Carets.empty()) RemoveCaret(Carets.back());
  Image = nullptr;
  TFrameControl::Dispose();
}

void TFramePipette::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 0) return;
  for (TFrameControl* c : Carets)
    if (c == sender) {
      RemoveCaret(c);
      break;
    }
}

void TFramePipette::AddCaret(TFrameControl* control) {
  if (!control || std::find(Carets.begin(), Carets.end(), control) != Carets.end()) return;
  Carets.push_back(control);
  control->GetEvents()->Add(0, this);
}

void TFramePipette::RemoveCaret(TFrameControl* control) {
  auto it = std::find(Carets.begin(), Carets.end(), control);
  if (it == Carets.end()) return;
  Carets.erase(it);
  control->GetEvents()->RemoveAll(this);
}

void TFramePipette::ShowCarets(bool value) {
  for (TFrameControl* c : Carets) c->SetVisible(value);
}

void TFramePipette::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

void TFramePipette::DoRealign() {
  if (!Bevel) {
    Bevel = AllocFrameBevel(AddFrame(), CallSides).Get();
    Bevel->HitTransparent = true;
    Bevel->SetTransparent(true);
  }
  Bevel->SetSize(fWidth, fHeight);
}

void TFramePipette::DoPaint(TDrawSurface* surface) {
  if (!surface || !Image) return;
  const int32_t x = (fWidth - Image->Params.Size.cx) / 2, y = (fHeight - Image->Params.Size.cy) / 2;
  surface->DrawImage(Image.Get(), TRect{0, 0, fWidth, fHeight}, x, y);
}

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
  if (!Image || !active || !mouse) return;
  mouse->Cursor = 5;
  const TPoint p = mouse->ScreenPos;
  TRef<TImage> shot = GetScreenShot(TRect{p.X, p.Y, p.X + 1, p.Y + 1});
  TBitmap* bitmap = shot ? shot->GetOriginalBitmap() : nullptr;
  Color = TFColor{0, 0, 0};
  if (bitmap && bitmap->PixelFormat == PF_BGR8 && bitmap->Width > 0 && bitmap->Height > 0) {
    TFColor px[1];
    bitmap->GetPixels24(std::span<TFColor>(px), 0, 0, 0, 1);
    Color = px[0];
    TColorProfile* display = DefColorProfile();
    if (UseColorManagement && display && display != sRGB.Get()) {
      if (!Pixel) {
        Pixel = AllocDirectSysBitmap(1, 1, PF_BGR8);
        Transform = GetColorTransform(display, sRGB.Get());
      }
      if (Transform) {
        Pixel->Bitmap->Rows24[0][0] = Color;
        Transform->ApplyProfile(Pixel.Get());
        Color = Pixel->Bitmap->Rows24[0][0];
      }
    }
  }
  shot = nullptr;
  DoChange(nullptr);
}

}  // namespace orv
