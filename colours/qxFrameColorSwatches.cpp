/*
 * Draws colour swatches and the controls that group them: a single swatch over a checkerboard, a
 * keyboard-driven grid, a newest-first row, and a new/old pair. Event 13 from a swatch's inner
 * panel is raised again by the swatch; the row and the pair listen for that, while the grid
 * listens to its own swatches directly, and all three answer with DoChange. Swatches keep the
 * colour as given and convert it for the display only when showing it, so switching colour
 * management just shows them again. Child pointers here are plain and are dropped before the base
 * Dispose runs.
 */
#include "colours/qxFrameColorSwatches.h"

#include <algorithm>
#include <cmath>

#include "editorkit/qxFrameBorder.h"
#include "editorkit/qxStdBevel.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxLocal.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

// Takes a child out of its parent and gives up the parent's reference.
void FreeChild(TFrameControl* child) {
  // Delete works by index within the parent, so a child already detached is left alone. The
  // caller's own pointer is stale afterwards and must be cleared or already forgotten.
  if (child && child->fParent) Free(child->fParent->Delete(child->fIndex));
}

// The sRGB colour as the display shows it when Manage is set (alpha kept).
TFColorA DisplayColor(const TFColorA& color, bool manage) {
  if (!manage) return color;
  return FColorToFColorA(TColorProfile::SRGB2ProfileColor(DefColorProfile(), color.Color()), color.A);
}

}  // namespace

// The result is cut towards zero: 2 at a scale of 1.25 is 2.5 and gives 2. Without a control or
// styles the scale is 1. Heights in this file go through the horizontal scale too.
int32_t ColorLength(TFrameControl* control, double v) {
  TControlStyles* styles = control ? control->GetControlStyles() : nullptr;
  return int32_t(std::trunc(v * (styles ? styles->ScaleX : 1.0)));
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPanelReg

void TFrameColorPanelReg::Dispose() {
  // Panels hold a plain pointer back to the registry. Clearing it first keeps a panel that
  // outlives the registry from calling Remove on it in its own Dispose.
  for (int32_t i = 0; i < Count(); ++i)
    if (TFrameColorPanel* panel = GetPanel(i)) panel->fReg = nullptr;
  TList::Dispose();
}

// Setting each panel to its own colour looks unchanged but runs the display conversion again with
// the present flag.
void TFrameColorPanelReg::UpdateColors() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TFrameColorPanel* panel = GetPanel(i)) panel->SetColor(panel->GetColor());
}

TFrameColorPanel* TFrameColorPanelReg::GetPanel(int32_t i) const {
  return static_cast<TFrameColorPanel*>(GetItems(i));
}

// ---------------------------------------------------------------------------------------------
// TFrameColorPanel

TRef<TImage> AllocCheckerImage(int32_t width, int32_t height, int32_t cell, const TFColorA& dark) {
  // AllocImageFromBitmap is itself tested, since without it no picture can be made; callers have
  // to expect nil.
  if (width < 1 || height < 1 || cell < 1 || !AllocImageFromBitmap) return nullptr;
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(width, height, PF_BGRA8);
  for (int32_t y = 0; y < height; ++y) {
    TFColorA* row = bitmap->Rows32[size_t(y)].data();
    // A pixel is white when its cell column and cell row are both even or both odd. With cells of
    // 8, (0,0) is white, (8,0) is dark and (8,8) is white again.
    for (int32_t x = 0; x < width; ++x) row[x] = ((x / cell) & 1) == ((y / cell) & 1) ? CLA_WHITE : dark;
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

TFrameColorPanel::TFrameColorPanel(TDrawFrame* frame, TFrameColorPanelReg* reg)
    : TFrameControl(frame), fReg(reg) {}

// The children can be made only here, after the base construction, so the methods that touch them
// test for null first.
void TFrameColorPanel::AfterConstruction() {
  TFrameControl::AfterConstruction();
  if (fReg) fReg->Add(this);
  fChecker = New<TFrameImage>(AddFrame()).Get();
  fPanel = AllocFramePanel(AddFrame(), u"").Get();
  fPanel->SetMouseMode(cmm_Click);
  fPanel->GetEvents()->Add(13, this);
}

// Leaves the registry before forgetting it, so that UpdateColors cannot reach a disposed panel.
// fReg is already null if the registry went first.
void TFrameColorPanel::Dispose() {
  if (fReg) fReg->Remove(this);
  fReg = nullptr;
  fChecker = nullptr;
  fPanel = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // Raised again in the swatch's own name, so a listener can find the sender in its list of
  // swatches without knowing the inner panel.
  if (eventID == 13 && fPanel && sender == fPanel) PerformEvent(13, data);
}

void TFrameColorPanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (!fChecker || !fPanel) return;
  // Small swatches get finer cells so that the pattern still reads: 20 x 40 uses 4, 24 x 24 uses
  // 8.
  const int32_t cell = fWidth < 24 || fHeight < 24 ? 4 : 8;
  TControlStyles* styles = GetControlStyles();
  const TFColorA dark = styles ? styles->DefFone : CLA_GRAY;
  TRef<TImage> checker = AllocCheckerImage(fWidth, fHeight, cell, dark);
  fChecker->SetImage(checker.Get(), false, ism_ResetTransformAndAutoSize);
  fChecker->SetBoundsRect(TRect{0, 0, fWidth, fHeight});
  fPanel->SetBoundsRect(TRect{0, 0, fWidth, fHeight});
}

// fColor takes the unconverted colour and only the inner panel gets the converted one; otherwise
// each refresh would convert an already converted colour.
void TFrameColorPanel::SetColor(const TFColorA& color) {
  fColor = color;
  if (fPanel) fPanel->SetColor(DisplayColor(color, fReg && fReg->UseColorManagement));
}

bool TFrameColorPanel::GetTransparentForClick() const {
  return fPanel && fPanel->GetTransClick();
}

void TFrameColorPanel::SetTransparentForClick(bool value) {
  if (fPanel) fPanel->SetMouseMode(value ? cmm_Transparent : cmm_Click);
}

// ---------------------------------------------------------------------------------------------
// TFrameColorSamplePanelCaret

void TFrameColorSamplePanelCaret::DoPaint(TDrawSurface* surface) {
  TControlStyles* styles = GetControlStyles();
  TImage* brush = styles ? styles->FocusBrush() : nullptr;
  if (!surface || !brush || fWidth < 1 || fHeight < 1) return;
  const int32_t w = fWidth, h = fHeight;
  // Four strips one pixel thick: top, right, bottom, left. They share the brush origin (0, 0), so
  // the pattern is not restarted on each side.
  for (const TRect& r : {TRect{0, 0, w, 1}, TRect{w - 1, 0, w, h}, TRect{0, h - 1, w, h}, TRect{0, 0, 1, h}})
    surface->FillBrush(r, brush, TPoint{0, 0});
}

// The caret covers the selected swatch exactly; reporting no hit lets the mouse reach the swatch
// beneath.
int32_t TFrameColorSamplePanelCaret::HitTest(int32_t, int32_t) {
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TFrameColorSamplePanel

TFrameColorSamplePanel::TFrameColorSamplePanel(TDrawFrame* frame)
    : TFrameControl(frame), fSwatchWidth(IScaleX(22)), fSwatchHeight(IScaleX(20)), fGap(IScaleX(11)) {
  SetTabStop(true);
}

void TFrameColorSamplePanel::Dispose() {
  fList.clear();
  fCaret = nullptr;
  TFrameControl::Dispose();
}

// Events from anything but a swatch of the grid go no further than the base. Event 13 selects the
// swatch before raising the change, so a listener that asks for the selected colour gets the new
// one; event 14 brings keyboard data, handled as if the grid itself had the key.
void TFrameColorSamplePanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 13 && eventID != 14) return;
  auto it = std::find(fList.begin(), fList.end(), sender);
  if (!sender || it == fList.end()) return;
  if (eventID == 13) {
    SetActiveChild(*it);
    DoChange(nullptr);
  } else if (data) {
    DoNavigate(static_cast<TKeyboardData*>(data));
  }
}

void TFrameColorSamplePanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  Realign();
}

void TFrameColorSamplePanel::DoAfterActiveChildChange() {
  TFrameControl::DoAfterActiveChildChange();
  UpdateCaret();
}

void TFrameColorSamplePanel::DoKeyboard(TKeyboardData* key) {
  // Keys that DoNavigate leaves to the inherited handling have been through it there.
  if (DoNavigate(key)) TFrameControl::DoKeyboard(key);
}

TColorPanel* TFrameColorSamplePanel::GetSwatch(int32_t index) const {
  return index >= 0 && index < int32_t(fList.size()) ? fList[size_t(index)] : nullptr;
}

void TFrameColorSamplePanel::ShowSwatchColor(TColorPanel* swatch) {
  // Conversion needs all three: no global switch-off, the grid's own flag, and a display profile
  // other than sRGB, for which converting would change nothing.
  const bool manage = !DisableColorManagement && fUseColorManagement && DefColorProfile() != sRGB.Get();
  swatch->SetColor(DisplayColor(FColorToFColorA(swatch->SwatchColor, 255), manage));
}

// Swatches are made on first use, at index col + row x columns: column 3 of row 2 in a grid of 8
// columns is 19. The sum is taken in 64 bits so that large arguments cannot overflow before the
// range check. Colours beyond the present grid are dropped, so set the counts first.
void TFrameColorSamplePanel::SetColors(int32_t col, int32_t row, const TFColor& color) {
  const int64_t at = int64_t(col) + int64_t(row) * fColCount;
  if (at < 0 || at >= int64_t(fRowCount) * fColCount) return;
  const int32_t index = int32_t(at);
  TColorPanel* swatch = GetSwatch(index);
  if (!swatch) {
    swatch = New<TColorPanel>(AddFrame()).Get();
    // Filling cells out of order leaves null entries in between, which is why loops over fList
    // test each pointer.
    if (index >= int32_t(fList.size())) fList.resize(size_t(index) + 1, nullptr);
    fList[size_t(index)] = swatch;
    swatch->SetSize(fSwatchWidth, fSwatchHeight);
    swatch->SetMouseMode(cmm_Click);
    swatch->GetEvents()->AddEx({13, 14}, this);
    TRef<TFrameBevel> bevel = AllocFrameBevel(swatch->AddFrame(), CallSides);
    bevel->SetTransparent(true);
    // The bevel reaches 2 pixels past the swatch on every side and, being its child, moves along
    // with it.
    bevel->SetBoundsRect(TRect{-2, -2, fSwatchWidth + 2, fSwatchHeight + 2});
    Realign();
  }
  swatch->SwatchColor = color;
  ShowSwatchColor(swatch);
}

// A cell without a swatch reads as black, the same as a cell set to black.
TFColor TFrameColorSamplePanel::GetColors(int32_t col, int32_t row) const {
  const int64_t at = int64_t(col) + int64_t(row) * fColCount;
  const TColorPanel* swatch = at >= 0 && at < int64_t(fList.size()) ? fList[size_t(at)] : nullptr;
  return swatch ? swatch->SwatchColor : CL_BLACK;
}

// The selection is not stored as a number but found from the active child; -1 means there is none
// or it is not a swatch.
int32_t TFrameColorSamplePanel::GetItemIndex() const {
  if (!fActiveChild) return -1;
  auto it = std::find(fList.begin(), fList.end(), fActiveChild);
  return it == fList.end() ? -1 : int32_t(it - fList.begin());
}

void TFrameColorSamplePanel::SetItemIndex(int32_t index) {
  SetActiveChild(GetSwatch(index));
}

// The colour is written in either case, black when nothing is selected; only the result tells the
// two apart.
bool TFrameColorSamplePanel::GetSelectedColor(TFColor& color) const {
  const TColorPanel* swatch = GetSwatch(GetItemIndex());
  color = swatch ? swatch->SwatchColor : CL_BLACK;
  return swatch != nullptr;
}

void TFrameColorSamplePanel::SetColCount(int32_t value) {
  if (value == fColCount) return;
  // Swatches keep their index and wrap anew: index 9 is column 1 of row 1 with 8 columns, but
  // column 4 of row 1 with 5.
  fColCount = value;
  Realign();
}

void TFrameColorSamplePanel::SetRowCount(int32_t value) {
  if (value == fRowCount) return;
  fRowCount = value;
  Realign();
}

void TFrameColorSamplePanel::Realign() {
  const int32_t cw = fSwatchWidth, ch = fSwatchHeight, g = fGap;
  // Guards the division and remainder below. Each swatch owns a cell of its size plus one gap, and
  // the block of cells is centred: with swatches 22 wide, a gap of 11, 8 columns and a width of
  // 300, the cells take 264, offX is 18 and the first swatch starts at 5 + 18 = 23.
  if (fColCount > 0) {
    const int32_t offX = (fWidth - (cw + g) * fColCount) / 2;
    const int32_t offY = (fHeight - (ch + g) * fRowCount) / 2;
    for (size_t i = 0; i < fList.size(); ++i) {
      if (!fList[i]) continue;
      const int32_t n = int32_t(i);
      fList[i]->SetOrigin(g / 2 + (n % fColCount) * (cw + g) + offX,
                          g / 2 + (n / fColCount) * (ch + g) + offY);
    }
  }
  UpdateCaret();
}

// The caret is removed and made again rather than moved, so it is always newer than the swatches.
// Called whenever the active child or the layout changes.
void TFrameColorSamplePanel::UpdateCaret() {
  FreeChild(fCaret);
  fCaret = nullptr;
  TColorPanel* swatch = GetSwatch(GetItemIndex());
  if (!swatch) return;
  fCaret = New<TFrameColorSamplePanelCaret>(AddFrame()).Get();
  fCaret->SetSize(fSwatchWidth, fSwatchHeight);
  fCaret->SetOriginProp(swatch->GetOrigin());
}

// True means the key was consumed here and DoKeyboard still passes it to the base; false means the
// caller has nothing more to do. Key actions other than a down are swallowed as handled, apart
// from the Tab press. Moving the selection does not call DoChange; only key 32 does.
bool TFrameColorSamplePanel::DoNavigate(TKeyboardData* key) {
  if (key->Action != kDown) {
    // Tab arrives as a press and must reach the window, or the focus could never leave the grid.
    if (key->Action == kPress && key->Key == 9) return false;
    key->Handled = true;
    return true;
  }
  const int32_t count = fRowCount * fColCount;
  int32_t i = GetItemIndex();
  switch (key->Key) {
    case 32:
      DoChange(nullptr);
      key->Handled = true;
      TFrameControl::DoKeyboard(key);
      return false;
    case 35:
      i = count - 1;
      break;
    case 36:
      i = 0;
      break;
    case 37:
      i = i - 1;
      break;
    case 38:
      i = i - fColCount;
      break;
    case 39:
      i = i + 1;
      break;
    case 40:
      i = i + fColCount;
      break;
    default:
      TFrameControl::DoKeyboard(key);
      return false;
  }
  // With 24 cells in 8 columns, key 40 from 20 gives 28 and ends at 23, and key 38 from 3 gives -5
  // and ends at 0. With nothing selected i starts at -1, so key 39 picks cell 0. The inner max
  // keeps the upper bound from falling below 0 in an empty grid, which std::clamp does not allow.
  SetItemIndex(std::clamp(i, 0, std::max(count - 1, 0)));
  key->Handled = true;
  return true;
}

void TFrameColorSamplePanel::SetUseColorManagement(bool value) {
  if (value == fUseColorManagement) return;
  fUseColorManagement = value;
  for (TColorPanel* swatch : fList)
    if (swatch) ShowSwatchColor(swatch);
}

// ---------------------------------------------------------------------------------------------
// TFrameColorList

TFrameColorList::TFrameColorList(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameColorList::AfterConstruction() {
  TFrameControl::AfterConstruction();
  // Comes first because every swatch added later is handed this registry, which holds the colour
  // management flag they share.
  fReg = New<TFrameColorPanelReg>();
  fBorder = AllocFrameBorder(AddFrame()).Get();
  fBorder->SetBorderStyle(bs_Frame);
  fBorder->SetBorderSides(CallSides);
  fInner = AllocFramePanel(AddFrame(), u"").Get();
  fInner->SetMouseMode(cmm_Transparent);
}

void TFrameColorList::Dispose() {
  fList.clear();
  fInner = nullptr;
  fBorder = nullptr;
  TFrameControl::Dispose();
}

void TFrameColorList::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 13 || !sender) return;
  auto it = std::find(fList.begin(), fList.end(), sender);
  if (it == fList.end()) return;
  // The position is looked up at the time of the event, since each added colour shifts the older
  // ones by one.
  fSelected = int32_t(it - fList.begin());
  DoChange(nullptr);
}

void TFrameColorList::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  const int32_t b = ColorLength(this, 2);
  if (fBorder) fBorder->SetSize(fWidth, fHeight);
  if (fInner) fInner->SetBoundsRect(TRect{b, b, fWidth - b, fHeight - b});
  Realign();
}

// The new colour goes to the front and becomes the selected one, without a change being raised.
// Equal colours are not merged.
void TFrameColorList::AddColor(const TFColorA& color) {
  TRef<TFrameColorPanel> swatch = New<TFrameColorPanel>(AddFrame(), fReg.Get());
  swatch->SetColor(color);
  swatch->GetEvents()->Add(13, this);
  fList.insert(fList.begin(), swatch.Get());
  // Drops the oldest from the back: with a maximum of 3, a fourth swatch pushes out the one at
  // index 3. A maximum of 0 or less removes the new one too, and the local reference keeps it
  // alive until the end. Each leaves the list before it is freed, so no dead pointer stays there.
  while (int32_t(fList.size()) > std::max(fMaxCount, 0)) {
    TFrameColorPanel* gone = fList[size_t(std::max(fMaxCount, 0))];
    fList.erase(fList.begin() + std::max(fMaxCount, 0));
    FreeChild(gone);
  }
  Realign();
  fSelected = 0;
}

void TFrameColorList::Clear() {
  std::vector<TFrameColorPanel*> gone;
  // Emptying fList first means that nothing running while the children are freed can find them.
  // fSelected stays, and GetSelectedColor then answers transparent.
  gone.swap(fList);
  for (TFrameColorPanel* swatch : gone) FreeChild(swatch);
}

TFrameColorPanel* TFrameColorList::GetItem(int32_t index) const {
  return index >= 0 && index < int32_t(fList.size()) ? fList[size_t(index)] : nullptr;
}

TFColorA TFrameColorList::GetSelectedColor() const {
  const TFrameColorPanel* swatch = GetItem(fSelected);
  return swatch ? swatch->GetColor() : CLA_TRANSPARENT;
}

void TFrameColorList::SetMaxCount(int32_t value) {
  if (value == fMaxCount) return;
  // Surplus swatches are not removed here; the next AddColor does that.
  fMaxCount = value;
  Realign();
}

bool TFrameColorList::GetUseCM() const {
  return fReg && fReg->UseColorManagement;
}

void TFrameColorList::SetUseCM(bool value) {
  if (!fReg || value == fReg->UseColorManagement) return;
  fReg->UseColorManagement = value;
  fReg->UpdateColors();
}

void TFrameColorList::Realign() {
  if (fMaxCount < 1) return;
  const int32_t n = fMaxCount, b = ColorLength(this, 2);
  // The width stays fractional and the edges are rounded, not the widths, so errors do not add up.
  // For width 100, gap 2 and 3 places, w is 30.67 and the swatches span 2-33, 35-65 and 67-98,
  // leaving exactly the last gap.
  const double w = double(fWidth - b * (n + 1)) / n;
  for (int32_t i = 0; i < n && i < int32_t(fList.size()); ++i) {
    const int32_t left = int32_t(RoundEven(i * w)), right = int32_t(RoundEven((i + 1) * w));
    fList[size_t(i)]->SetBoundsRect(TRect{left + b * (i + 1), b, right + b * (i + 1), fHeight - b});
  }
}

// ---------------------------------------------------------------------------------------------
// TColorSamplePanel

TColorSamplePanel::TColorSamplePanel(TDrawFrame* frame, const TFColorA& color, TFrameColorPanelReg* reg)
    : TFrameControl(frame), FStartColor(color), FStartReg(reg) {}

void TColorSamplePanel::AfterConstruction() {
  TFrameControl::AfterConstruction();
  TRef<TFrameBevel> bevel = AllocFrameBevel(AddFrame(), CallSides);
  bevel->SetTransparent(true);
  fBevel = bevel.Get();
  fNewCaption = AllocFrameCaption(AddFrame(), u"").Get();
  fNewCaption->SetTextAlign(cta_Right);
  fNewCaption->SetText(u"New color:");
  fOldCaption = AllocFrameCaption(AddFrame(), u"").Get();
  fOldCaption->SetTextAlign(cta_Right);
  fOldCaption->SetText(u"Old color:");
  // Both samples start from the colour kept by the constructor. Only the old one takes clicks and
  // is listened to.
  fNewColor = New<TFrameColorPanel>(AddFrame(), FStartReg).Get();
  fNewColor->SetColor(FStartColor);
  fNewColor->SetTransparentForClick(true);
  fOldColor = New<TFrameColorPanel>(AddFrame(), FStartReg).Get();
  fOldColor->SetColor(FStartColor);
  fOldColor->SetTransparentForClick(false);
  fOldColor->GetEvents()->Add(13, this);
}

void TColorSamplePanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (eventID != 13 || !sender || sender != fOldColor) return;
  // Clicking the old colour takes it back as the new one. SetColor raises no change by itself,
  // hence the DoChange after it.
  SetColor(GetBaseColor());
  DoChange(nullptr);
}

void TColorSamplePanel::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  DoRealign();
}

int32_t TColorSamplePanel::GetRequiredHeight(int32_t) {
  const int32_t sh = ColorLength(this, CCOLORSAMPLESIZE.cy), b = ColorLength(this, 2);
  // Matches DoRealign: a space above and below, and 2b of bevel margin over and under the two
  // samples. Each length is truncated on its own in both places, so the sums agree.
  return 2 * sh + 4 * b + 2 * ColorLength(this, CCTRLSPACE);
}

void TColorSamplePanel::SetColor(const TFColorA& color) {
  if (fNewColor) fNewColor->SetColor(color);
}

TFColorA TColorSamplePanel::GetColor() const {
  return fNewColor ? fNewColor->GetColor() : CLA_TRANSPARENT;
}

void TColorSamplePanel::SetBaseColor(const TFColorA& color) {
  if (fOldColor) fOldColor->SetColor(color);
}

TFColorA TColorSamplePanel::GetBaseColor() const {
  return fOldColor ? fOldColor->GetColor() : CLA_TRANSPARENT;
}

void TColorSamplePanel::DoLocalization() {
  if (fNewCaption) fNewCaption->SetText(Lang(u"ColorForm", u"curcolor", u"New color:"));
  if (fOldCaption) fOldCaption->SetText(Lang(u"ColorForm", u"oldcolor", u"Old color:"));
  // The caption widths decide where the samples go, so new texts need a new layout.
  DoRealign();
}

void TColorSamplePanel::DoRealign() {
  if (!fNewCaption || !fOldCaption || !fNewColor || !fOldColor || !fBevel) return;
  const int32_t sp = ColorLength(this, CCTRLSPACE), b = ColorLength(this, 2);
  const int32_t sw = ColorLength(this, CCOLORSAMPLESIZE.cx), sh = ColorLength(this, CCOLORSAMPLESIZE.cy);
  const int32_t cw = std::max(fNewCaption->GetRequiredWidth(), fOldCaption->GetRequiredWidth());
  const int32_t d = fWidth - cw - 2 * sp;
  // The sample width lies between sw / 2 + 4b and sw + 4b. With sw 60 and b 2 that is 38 to 68:
  // room of 100 gives 68, 50 gives 50, and 20 gives 38. Only in that last case does the next line
  // narrow the captions below their wanted width.
  const int32_t m = d >= sw / 2 + 4 * b ? std::min(sw + 4 * b, d) : sw / 2 + 4 * b;
  const int32_t captionWidth = std::min(cw, fWidth - m - 2 * sp);
  const int32_t newHeight = fNewCaption->Format(captionWidth);
  const int32_t oldHeight = fOldCaption->Format(captionWidth);
  // The samples are centred unless the caption needs more room. With width 300, sp 8, m 68 and a
  // caption of 60, the centre gives 108 against 76, so x is 108.
  const int32_t x = std::max(2 * sp + fNewCaption->GetWidth(), (fWidth - 2 * sp - m) / 2);
  fBevel->SetBoundsRect(TRect{x, sp, x + m + 4 * b, sp + 2 * sh + 4 * b});
  fNewColor->SetBoundsRect(TRect{x + 2 * b, sp + 2 * b, x + 2 * b + m, sp + 2 * b + sh});
  fOldColor->SetBoundsRect(TRect{x + 2 * b, sp + 2 * b + sh, x + 2 * b + m, sp + 2 * b + 2 * sh});
  const TPoint n = fNewColor->GetOrigin(), o = fOldColor->GetOrigin();
  // Each caption ends one space left of its sample and is centred on its height: 14 high beside 20
  // starts 3 lower.
  fNewCaption->SetOrigin(n.X - sp - fNewCaption->GetWidth(), n.Y + (sh - newHeight) / 2);
  fOldCaption->SetOrigin(o.X - sp - fOldCaption->GetWidth(), o.Y + (sh - oldHeight) / 2);
}

}  // namespace orv
