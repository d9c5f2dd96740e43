/*
 * Draws and runs a framed edit box with up to two buttons, and repeats clicks while a button is
 * held. TEditStyle turns a size and button mode into rectangles and paints one picture per part,
 * while TFrameEdit keeps the hot, pressed and fading state that selects those pictures. Mouse,
 * focus and editor events change that state, SetAniValue starts the fades, and DoPaint refreshes
 * the pictures while a fade runs. TRepeatHelper listens to the box's events and compares
 * fPressedPart with fHotPart to decide whether to click again. Rectangles must be computed before
 * pictures, which is the order UpdateTheme keeps.
 */
#include "dialogs/qxFrameEdit.h"

#include <algorithm>
#include <cmath>

#include "app/qxTimer2.h"
#include "foundation/SysObj.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

char16_t DEFPASSCHAR = u'\u25CF';

namespace {

// Copying char by char is enough, as the digits and the minus sign have the same codes in UTF-16.
std::u16string Num(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

TFColorA Opaque(TFColorA c) {
  c.A = 255;
  return c;
}

// A one-pixel frame with its own colour for the top-left and for the bottom-right edges.
void Frame3D(TDirectBitmap* b, const TRect& r, const TFColorA& topLeft, const TFColorA& bottomRight) {
  b->FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
  b->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
  // The bottom and right edges are drawn last, so they own the top-right and bottom-left corner
  // pixels.
  b->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
  b->FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Style

TRef<TEditStyle> GetEditTheme(TControlStyles* styles) {
  // Without control styles the item is nil and the scale 1, and a style is still made, so the
  // caller can use the result without a theme.
  TStyleItem* item = styles ? styles->GetItem(u"edit") : nullptr;
  const float scale = styles ? float(styles->ScaleX) : 1.0f;
  TRef<TEditStyle> style;
  if (TCustomStyle* found = FindCustomStyle(item, scale, StyleClassOf<TEditStyle>()))
    style = TRef<TEditStyle>(static_cast<TEditStyle*>(found));
  else
    style = TCustomStyle::Create<TEditStyle>(item, scale, item != nullptr);
  return style;
}

void TEditStyle::Init() {
  TCustomStyle::Init();
  // Without a Store, fColors stays nil and UpdatePartImage uses its built-in colours.
  if (Store) fColors = New<TColorStyles>(Store, Scale);
}

TSize TEditStyle::GetSize(int32_t contentWidth, int32_t contentHeight, int32_t mode) {
  // The inverse of GetThemeInfo: its 8 and 10 are the text insets there, and the button column is
  // height - 6 wide in both. Content of 100 x 16 in mode 1 gives a height of 24, a column of 18
  // and a width of 128. Change the two methods together, or the assertion below fails.
  const int32_t height = contentHeight + 8;
  const int32_t buttons = mode == 1 || mode == 2 ? height - 6 : 0;
  const TSize size{contentWidth + 10 + buttons, height};
  TEditThemeInfo info;
  GetThemeInfo(info, size.cx, size.cy, mode);
  ORV_ASSERT(info.TextRect.Right - info.TextRect.Left == contentWidth || contentWidth < 0,
             "TEditStyle.GetSize: text width differs");
  return size;
}

void TEditStyle::GetThemeInfo(TEditThemeInfo& info, int32_t width, int32_t height, int32_t mode) {
  // Resetting everything also restores the default durations and empties the rectangles of parts
  // this mode does not use.
  info = TEditThemeInfo{};
  if (mode < 0 || mode > 2) mode = 0;
  info.Count = mode + 1;
  info.Parts[0].Rect = TRect{0, 0, width, height};
  info.TextRect = TRect{5, 4, width - 5, height - 4};
  info.InnerRect = TRect{2, 2, width - 2, height - 2};
  if (mode == 0) return;
  const int32_t bw = height - 6;
  // For a box of 128 x 24 the column spans 108 to 126, and the text ends at 105, three pixels
  // before it.
  const TRect column{std::max(2, width - 2 - bw), 2, width - 2, height - 2};
  info.TextRect.Right -= bw;
  info.InnerRect.Right -= bw;
  if (mode == 1) {
    info.Parts[1].Rect = column;
  } else {
    // A column 20 high splits into 2 to 12 and 12 to 22. With an odd height of 21 the halves are
    // 10 each, and the middle row belongs to neither button.
    const int32_t half = (column.Bottom - column.Top) / 2;
    info.Parts[2].Rect = TRect{column.Left, column.Top, column.Right, column.Top + half};
    info.Parts[1].Rect = TRect{column.Left, column.Bottom - half, column.Right, column.Bottom};
  }
}

bool TEditStyle::UpdatePartImage(TRef<TImage>& image, int32_t part, int32_t width, int32_t height,
                                 int32_t /*mode*/, float phase, bool pressed, bool enabled) {
  // The phase is rounded to 257 steps, so smaller changes reuse the picture; 0.5 becomes 128.
  const int32_t p = std::clamp(int32_t(std::lround(phase * 256)), 0, 256);
  // The key names the picture's state: 18 x 20 at half fade, pressed and enabled, ends in
  // "18,20,128,TT". It holds no part number, so a caller must keep a separate image for each part.
  const std::u16string id = u"DefEditTh:" + Num(width) + u"," + Num(height) + u"," + Num(p) + u"," +
                            (pressed ? u"T" : u"F") + (enabled ? u"T" : u"F");
  if (image && image->Params.FileName == id) return false;
  image = nullptr;
  // An empty part ends up with no image and still reports a change.
  if (width <= 0 || height <= 0) return true;
  TColorStyles* s = fColors.Get();
  // The components are in the order blue, green, red, alpha, as the ink colour below shows, so the
  // fallback accent is a blue.
  const TFColorA accent =
      s ? s->Store->GetColor(u"selfone", TFColorA{215, 120, 0, 255}) : TFColorA{215, 120, 0, 255};
  const TFColorA shadow = s ? Opaque(s->Shadow3D) : TFColorA{100, 100, 100, 255};
  const TFColorA light = s ? Opaque(s->Light3D) : TFColorA{200, 200, 200, 255};
  auto lit = [&](const TFColorA& c) { return Opaque(MixFColorsExA(Opaque(c), Opaque(accent), p)); };
  TRef<TDirectBitmap> b = New<TDirectBitmap>(width, height, PF_BGR8);
  const TRect all{0, 0, width, height};
  if (part == 0) {
    const TFColorA frame = enabled ? lit(s ? s->TxtColor : TFColorA{0, 0, 0, 255}) : shadow;
    b->FillRect(all, frame);
    b->FillRect(TRect{1, 1, width - 1, height - 1}, Opaque(s ? s->TxtFone : TFColorA{255, 255, 255, 255}));
  } else {
    const TFColorA back = Opaque(s ? s->DefFone : TFColorA{240, 240, 240, 255});
    b->FillRect(all, back);
    // Pressing swaps the light and dark edges, which makes the button look sunken; a disabled one
    // gets the same light edge all round and does not fade.
    if (!enabled)
      Frame3D(b.Get(), all, light, light);
    else if (pressed)
      Frame3D(b.Get(), all, lit(shadow), lit(light));
    else
      Frame3D(b.Get(), all, lit(light), lit(shadow));
    // The arrow: down for the lower (or only) button, up for the upper one.
    const TRect r{2, 2, width - 2, height - 2};
    const int32_t rh = r.Bottom - r.Top;
    // The arrow has n + 1 rows. A button 20 high leaves rh = 16 and n = 4, so the lower arrow's
    // rows are 9, 7, 5, 3 and 1 pixels wide; the upper arrow runs the other way. A button less
    // than 6 high makes n negative and gets no arrow.
    const int32_t n = std::min(std::max(rh / 4, 2), rh - 2);
    TFColorA ink =
        s ? TFColorA{s->DefFont.Colors.Text.B, s->DefFont.Colors.Text.G, s->DefFont.Colors.Text.R, 255}
          : TFColorA{0, 0, 0, 255};
    if (!enabled) ink = Opaque(MixFColorsA(ink, back));
    const int32_t shift = pressed ? 1 : 0;
    int32_t top = (r.Top + r.Bottom - n) / 2 + shift;
    if (part == 2) --top;
    for (int32_t i = 0; i <= n && n >= 0; ++i) {
      const int32_t w = part == 2 ? 2 * i + 1 : 2 * (n - i) + 1;
      const int32_t left = (r.Left + r.Right - w) / 2 + shift;
      b->FillRect(TRect{left, top + i, left + w, top + i + 1}, ink);
    }
  }
  image = AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), id);
  // This name is what the test at the top compares; without it the picture would be painted anew
  // on each call.
  if (image) image->Params.FileName = id;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Edit box

TRef<TFrameEdit> AllocFrameEdit(TDrawFrame* frame, const std::u16string& /*name*/) {
  return New<TFrameEdit>(frame);
}

bool IsEditText(TRefObject* obj, TFrameEdit*& edit) {
  edit = nullptr;
  auto* text = dynamic_cast<TFrameEditText*>(obj);
  if (!text) return false;
  edit = dynamic_cast<TFrameEdit*>(text->fParent);
  return true;
}

TFrameEdit::TFrameEdit(TDrawFrame* frame) : TFrameControl(frame) {
  fStyle = GetEditTheme(TFrameControl::GetControlStyles());
  // The style's "def" state takes precedence over the text font of the control styles. The font is
  // settled before the editor is made and told of its parent's font.
  if (TStyleState* def = fStyle->GetState(u"def"))
    fFont = def->Font;
  else if (TControlStyles* styles = TFrameControl::GetControlStyles())
    fFont = styles->TxtFont;
  fEdit = AllocFrameEditText(AddFrame(), u"");
  // These are the events EventProc handles: 1 is passed on as the box's own change, 11 and 12
  // track the mouse over the editor.
  fEdit->GetEvents()->AddEx({1, 11, 12}, this);
  fEdit->PerformParentFontChange();
}

void TFrameEdit::Dispose() {
  ClearImages();
  // Cleared before the inherited Dispose, so that events or size changes during it find no editor;
  // the methods here test for that.
  fEdit = nullptr;
  TFrameControl::Dispose();
}

TFontParams TFrameEdit::GetControlFont() {
  TFontParams font = fFont;
  // Only the returned copy is greyed. fFont keeps its own colour, which comes back when the box is
  // enabled.
  if (!GetEnabled())
    if (TControlStyles* styles = GetControlStyles()) font.Colors.Text = styles->Shadow3D.Color();
  return font;
}

void TFrameEdit::SetFont(const TFontParams& font) {
  if (IsEqualFonts(font, fFont)) {
    // Fonts that compare equal may still differ in the background colour, so it is taken over, but
    // without a font change notification.
    fFont.Colors.Back = font.Colors.Back;
    return;
  }
  fFont = font;
  PerformControlFontChange();
}

void TFrameEdit::SetFontColors(const TFontColors& colors) {
  if (IsEqualFontColors(colors, fFont.Colors)) {
    fFont.Colors.Back = colors.Back;
    return;
  }
  fFont.Colors = colors;
  PerformControlFontChange();
}

void TFrameEdit::SetAutoHeight(bool on) {
  if (fAutoHeight == on) return;
  fAutoHeight = on;
  if (on) Format(fWidth);
}

void TFrameEdit::SetBtnMode(int32_t mode) {
  if (mode < 0 || mode > 2) mode = 0;
  if (fBtnMode == mode) return;
  fBtnMode = mode;
  UpdateTheme();
}

void TFrameEdit::UpdateTheme() {
  fStyle->GetThemeInfo(fInfo, fWidth, fHeight, fBtnMode);
  if (fEdit) {
    fEdit->SetBoundsRect(fInfo.TextRect);
    // Read after the editor has been placed, because its origin is part of the sum.
    fBaseline = fEdit->fBaseline + fEdit->GetOrigin().Y;
  }
  UpdateImages(true);
}

bool TFrameEdit::UpdateImages(bool refresh) {
  bool changed = false;
  const bool enabled = GetEnabled();
  for (int32_t i = 0; i < 3; ++i) {
    TPartState& part = fParts[i];
    if (i < fInfo.Count) {
      const TRect& r = fInfo.Parts[i].Rect;
      // A held button looks pressed only while the mouse is over it; dragging off raises it
      // without ending the press.
      const bool pressed = fPressedPart == i && fHotPart == i;
      // The |= evaluates the call for each part, even after an earlier one has changed. A
      // short-circuit || would leave the later pictures stale.
      changed |= fStyle->UpdatePartImage(part.Image, i, r.Right - r.Left, r.Bottom - r.Top, fBtnMode,
                                         GetAniPhase(part.Ani), pressed, enabled);
    } else if (part.Image) {
      part.Image = nullptr;
      changed = true;
    }
  }
  if (changed && refresh) Refresh();
  return changed;
}

void TFrameEdit::SetAniValue(int32_t part, bool hot) {
  if (part < 0 || part > 2) return;
  TPartState& s = fParts[part];
  if (!SetAniTarget(s.Ani, hot, fInfo.Parts[part].Durations[hot ? 1 : 0])) return;
  // A running fade is painted by DoPaint step by step; with no fade running, the pictures must be
  // brought up to date here.
  if (s.Ani.Active) {
    PulseAnimate();
    Refresh();
  } else {
    UpdateImages(true);
  }
}

bool TFrameEdit::IsAnimated() const {
  for (const TPartState& p : fParts)
    if (p.Ani.Active) return true;
  return false;
}

void TFrameEdit::ClearImages() {
  for (TPartState& p : fParts) p.Image = nullptr;
}

void TFrameEdit::ReleasePressed() {
  if (fPressedPart < 0) return;
  fPressedPart = -1;
  UpdateImages(true);
}

void TFrameEdit::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  fHotPart = 0;
  if (!GetEnabled()) {
    ReleasePressed();
    TFrameControl::DoMouse(mouse);
    return;
  }
  int32_t hot = -1;
  for (int32_t i = 0; i < fInfo.Count; ++i) {
    const TRect& r = fInfo.Parts[i].Rect;
    const bool inside =
        mouse->Pos.X >= r.Left && mouse->Pos.X < r.Right && mouse->Pos.Y >= r.Top && mouse->Pos.Y < r.Bottom;
    // The last match wins. The buttons lie inside the box, so a point over one matches part 0
    // first and is then claimed by the button.
    if (inside) hot = i;
    if (i == 0) {
      fMouseOverBox = inside;
      SetAniValue(0, IsHot());
    } else {
      SetAniValue(i, inside);
    }
  }
  fHotPart = hot;
  // Catches a release that happened elsewhere: the left button is no longer down, yet no mUp
  // arrived. A real mUp is left to the branch below.
  if (fPressedPart >= 0 && !mouse->Shift.Contains(ssLeft) && mouse->Action != mUp) ReleasePressed();
  if (mouse->Action == mDown && mouse->Button == 1) {
    // The click fires on the press, not the release. The pressed part is set before DoClick, so
    // that click handlers already see it.
    fPressedPart = fHotPart;
    UpdateImages(true);
    DoClick();
  } else if (mouse->Action == mUp && mouse->Button == 1) {
    ReleasePressed();
  } else if (mouse->Action == mMove && fPressedPart >= 0) {
    UpdateImages(true);
  }
  TFrameControl::DoMouse(mouse);
}

void TFrameEdit::DoMouseLeave() {
  // fPressedPart is left alone, so a button still held shows as pressed again when the mouse
  // returns.
  fHotPart = -1;
  fMouseOverBox = false;
  SetAniValue(0, IsHot());
  for (int32_t i = 1; i < fInfo.Count; ++i) SetAniValue(i, false);
  TFrameControl::DoMouseLeave();
}

int32_t TFrameEdit::DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) {
  if (mouse->Action == mWheel && !fFocused) return 0;
  return TFrameControl::DoMouseHitTest(mouse);
}

void TFrameEdit::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!fEdit || sender != fEdit.Get()) return;
  switch (eventID) {
    case 1:
      DoChange(data);
      break;
    case 11:
      fMouseOverEdit = true;
      // The mouse over the editor still counts as over the box, so part 0 stays hot.
      fHotPart = 0;
      SetAniValue(0, IsHot());
      break;
    case 12:
      fMouseOverEdit = false;
      fHotPart = -1;
      SetAniValue(0, IsHot());
      break;
    default:
      break;
  }
}

void TFrameEdit::DoFocusChange() {
  TFrameControl::DoFocusChange();
  SetAniValue(0, IsHot());
}

void TFrameEdit::DoPaint(TDrawSurface* surface) {
  // False keeps painting from asking for another repaint.
  if (IsAnimated()) UpdateImages(false);
  for (int32_t i = 0; i < fInfo.Count; ++i) {
    TImage* image = fParts[i].Image.Get();
    if (!image) continue;
    const TRect& r = fInfo.Parts[i].Rect;
    surface->DrawImage(image, r, r.Left, r.Top);
  }
}

void TFrameEdit::DoAnimate() {
  TFrameControl::DoAnimate();
  if (IsAnimated()) {
    PulseAnimate();
    Refresh();
  }
}

void TFrameEdit::DoEnableChange() {
  TFrameControl::DoEnableChange();
  if (fEdit) fEdit->SetReadOnly(!GetEnabled());
  PerformControlFontChange();
  UpdateTheme();
}

void TFrameEdit::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  if (fAutoHeight) height = GetRequiredHeight(width);
}

void TFrameEdit::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  UpdateTheme();
}

int32_t TFrameEdit::GetRequiredWidth() {
  if (!fEdit) return fWidth;
  // The editor's height matters for the width too, since the buttons are as wide as the box height
  // less 6.
  return fStyle->GetSize(fEdit->GetRequiredWidth(), fEdit->GetHeight(), fBtnMode).cx;
}

int32_t TFrameEdit::GetRequiredHeight(int32_t width) {
  if (!fEdit) return fHeight;
  return fStyle->GetSize(width, fEdit->GetRequiredHeight(width), fBtnMode).cy;
}

// ---------------------------------------------------------------------------------------------
// Repeat helper

TRepeatHelper* SetRepeatTimes(TFrameEdit* edit, uint32_t delay, uint32_t interval) {
  if (!edit) return nullptr;
  // A second call finds the same helper and only changes its times, so the events are never
  // connected twice.
  TRepeatHelper* helper = edit->FindTag<TRepeatHelper>();
  if (!helper) {
    TRef<TRepeatHelper> made = New<TRepeatHelper>(edit);
    edit->GetEvents()->AddEx({13, 2, 0}, made.Get());
    // Detach hands the tags a reference of their own, which keeps the helper alive after made goes
    // out of scope.
    edit->GetTags()->Add(TRef<TRepeatHelper>(made).Detach());
    helper = made.Get();
  }
  helper->fDelay = delay != 0 ? delay : uint32_t(REPEATDELAY);
  helper->fInterval = interval != 0 ? interval : uint32_t(REPEATSPEED);
  return helper;
}

void TRepeatHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  if (!fEdit || sender != fEdit) return;
  const uint32_t now = AppTimeGetTime();
  if (eventID == 0) {
    // The box is going away, so the pointer is dropped and later events are ignored.
    fEdit = nullptr;
  } else if (eventID == 13 && !fActive) {
    fPart = fEdit->fHotPart;
    // Dated ahead so that the first repeat waits the whole delay. With a delay of 500 and an
    // interval of 100, a click at 1000 stores 1400; repeats are then due at 1500 and 1600.
    fLastClick = now + fDelay - fInterval;
    fEdit->PulseAnimate();
    fActive = true;
  } else if (eventID == 2 && fActive) {
    // Letting go ends the repeat. Merely moving off the button only pauses it, as the pulses go on
    // below.
    if (fEdit->fPressedPart != fPart) {
      fActive = false;
      return;
    }
    // The signed difference is needed: right after the click it is negative, and as an unsigned
    // number it would be huge and repeat at once. It also survives the wrap of the counter.
    if (fPart == fEdit->fHotPart && int32_t(now - fLastClick) >= int32_t(fInterval)) {
      fLastClick = now;
      // This comes back here as event 13 but does not restart the delay, because fActive is still
      // set.
      fEdit->PerformEvent(13, nullptr);
    }
    fEdit->PulseAnimate();
  }
}

}  // namespace orv
