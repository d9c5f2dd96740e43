// The colour dialog's panel, its OK/Cancel row, the modal run, and the colour button.

#include <algorithm>

#include "colours/qxColorUtils.h"
#include "colours/qxFrameColorEditors.h"
#include "colours/qxFrameColorHelper.h"
#include "colours/qxFrameColorPage.h"
#include "colours/qxFrameColorSwatches.h"
#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "toolkit/qxFormServices.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/qxStdTabControl.h"

namespace orv {

bool USECOLORMANAGEMENT = true;
bool DEFCOLORCORRECT = true;
std::u16string DEFCOLORSECTIONNAME = u"ColorForm";
const char16_t* CCOLORPAGEIDS[3] = {u"colorid_rgb", u"colorid_hsl", u"colorid_preset"};
const char16_t* CCOLORPAGECAPTIONS[3] = {u"RGB", u"HSL", u"Presets"};

namespace {

// The most colours of the cache the dialog lists, and the bound it keeps the cache to.
constexpr int32_t kRecentColors = 16;
// The colour-button checkerboard: cells of 6 pixels, white and light grey.
constexpr int32_t kButtonCheckerCell = 6;
constexpr TFColorA kButtonCheckerDark = FColorA(204, 204, 204, 255);
// The one-pixel frame of the colour button: black at a quarter.
constexpr TFColorA kButtonFrame = FColorA(0, 0, 0, 64);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrameColorDlgPanel

TFrameColorDlgPanel::TFrameColorDlgPanel(TDrawFrame* frame) : TFramePanel(frame) {}

// The order of the calls matters: InitPipette takes carets from the pages, InitSamples reads the
// check box, and UpdateColorManagement comes last because it passes the setting to the parts made
// before it. Without a tab control the pages and the grid stay nil, which later code tests for.
void TFrameColorDlgPanel::AfterConstruction() {
  TFramePanel::AfterConstruction();
  if (ALLOCTABCONTROL) fTabs = ALLOCTABCONTROL(AddFrame()).Get();
  if (fTabs) {
    // Every switch then raises 19 while the page being left is still the active child.
    fTabs->ActivatePageOnSwitch = true;
    InitPages();
    fTabs->GetEvents()->AddEx({8, 19}, this);
  }
  fColor = CLA_RED;
  if (!DisableColorManagement && USECOLORMANAGEMENT && DefColorProfile() != sRGB.Get() &&
      ALLOCFRAMECHECKBOX) {
    fCheck = ALLOCFRAMECHECKBOX(AddFrame(), u"").Get();
    if (fCheck && fCheck->GetCaption())
      fCheck->GetCaption()->SetText(
          Lang(u"FormProgramSettings", u"ColorManEnable", u"Enable Color Management"));
  }
  InitPipette();
  InitColorList();
  InitSamples();
  InitEditors();
  InitModalButtons();
  if (fCheck) {
    // Set before the panel listens, so the first state does not arrive as a change event; the
    // direct call below spreads it instead.
    fCheck->SetChecked(DEFCOLORCORRECT);
    fCheck->GetEvents()->Add(1, this);
    UpdateColorManagement();
  }
}

void TFrameColorDlgPanel::InitPages() {
  TFramePage* pages[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    pages[i] = fTabs->AddPage();
    pages[i]->SetName(CCOLORPAGEIDS[i]);
    if (TFrameCaption* caption = pages[i]->GetCaption()) caption->SetText(CCOLORPAGECAPTIONS[i]);
  }
  fPage1 = New<TFrameColorPage>(pages[0]->AddFrame(), cf_HSB, fcp_Hue).Get();
  fPage1->SetName(u"style1");
  fPage1->SetColor(fColor);
  fPage1->GetEvents()->Add(1, this);
  fPage2 = New<TFrameColorPage>(pages[1]->AddFrame(), cf_HSB, fcp_Brightness).Get();
  fPage2->SetName(u"style2");
  fPage2->SetColor(fColor);
  fPage2->GetEvents()->Add(1, this);
  fGrid = New<TFrameColorSamplePanel>(pages[2]->AddFrame()).Get();
  fGrid->SetName(u"style3");
  fGrid->GetEvents()->Add(1, this);
  pages[2]->SetActiveChild(fGrid);
  InitColorTable(fGrid);
  fTabs->SetSelected(pages[0]);
}

void TFrameColorDlgPanel::InitColorTable(TFrameColorSamplePanel* grid) {
  if (!grid) return;
  // Filled row by row, eight to a row: entry 10 goes to column 10 % 8 = 2, row 10 / 8 = 1.
  for (int32_t i = 0; i < int32_t(std::size(CCOLORLIST)); ++i)
    grid->SetColors(i % 8, i / 8, IntToFColor(CCOLORLIST[i]));
}

void TFrameColorDlgPanel::InitPipette() {
  fPipette = New<TFramePipette>(AddFrame()).Get();
  fPipette->GetEvents()->Add(1, this);
  for (TFrameColorPage* page : {fPage1, fPage2}) {
    if (!page) continue;
    fPipette->AddCaret(page->GetColorBar());
    fPipette->AddCaret(page->GetBoxCaret());
  }
}

void TFrameColorDlgPanel::InitColorList() {
  fList = New<TFrameColorList>(AddFrame()).Get();
  fList->GetEvents()->Add(1, this);
  fList->SetMaxCount(kRecentColors);
  InitColorCache();
}

// Takes the n newest colours and then drops translucent ones, so older colours do not move up to
// fill the gaps. With n = 3 the indexes are read as 2, 1, 0. On the call from InitColorList fEdits
// is still nil and GetShowAlpha gives false, so only opaque colours are listed until SetShowAlpha
// fills the list again.
void TFrameColorDlgPanel::InitColorCache() {
  if (!fList) return;
  fList->Clear();
  TColorCache* cache = ColorCache();
  const int32_t n = std::min(fList->fMaxCount, cache->Count());
  const bool alpha = GetShowAlpha();
  for (int32_t k = 0; k < n; ++k) {
    const TFColorA c = cache->GetColor(n - 1 - k);
    if (alpha || c.A == 255) fList->AddColor(c);
  }
}

void TFrameColorDlgPanel::InitSamples() {
  if (!fReg) fReg = New<TFrameColorPanelReg>();
  fReg->UseColorManagement = fCheck && fCheck->GetChecked();
  fSample = New<TColorSamplePanel>(AddFrame(), fColor, fReg.Get()).Get();
  fSample->GetEvents()->Add(1, this);
  fSample->SetName(u"colorsample");
}

void TFrameColorDlgPanel::InitEditors() {
  fEdits = New<TFrameColorPanel_Edits>(AddFrame()).Get();
  fEdits->SetCtrlSpace(ColorLength(this, CCTRLSPACE) * 7 / 10);
  fEdits->GetEvents()->Add(1, this);
  fEdits->SetShowAlpha(true);
  fEdits->SetRGBColor(fColor.Color());
  fEdits->SetAlpha(fColor.A);
}

void TFrameColorDlgPanel::InitModalButtons() {
  fButtons = AllocFramePanel(AddFrame(), u"").Get();
  fButtons->SetColor(CLA_TRANSPARENT);
  fButtons->SetMouseMode(cmm_Transparent);
  // The tags take over the reference that Detach gives up, so fModal is a plain pointer, good only
  // while they hold the helper.
  TRef<TColorModalHelper> modal = New<TColorModalHelper>(FindFormServices(this), fButtons, this);
  fModal = modal.Get();
  GetTags()->Add(modal.Detach());
}

// The check box is read before the inherited Dispose, while the panel still has its controls.
void TFrameColorDlgPanel::Dispose() {
  if (fCheck) DEFCOLORCORRECT = fCheck->GetChecked();
  fReg = nullptr;
  fModal = nullptr;
  TFramePanel::Dispose();
}

// Breaks the loop that would start when the panel sets a control: its event 1 would come back to
// EventProc and set the colour again from that control. The guard subscribes again when the scope
// ends, even if Change throws. A nil control skips Change altogether.
template <class F>
void TFrameColorDlgPanel::Quietly(TFrameControl* control, F&& change) {
  if (!control) return;
  control->GetEvents()->Remove(1, this);
  auto listenAgain = MakeScopeGuard([&] { control->GetEvents()->Add(1, this); });
  change();
}

// Compares the parents of the three contents with the active child. During event 19 that is still
// the page being left, which EventProc relies on.
int32_t TFrameColorDlgPanel::SelectedPage() const {
  if (!fTabs || !fTabs->fActiveChild) return -1;
  const TFrameControl* holders[3] = {fPage1 ? fPage1->fParent : nullptr, fPage2 ? fPage2->fParent : nullptr,
                                     fGrid ? fGrid->fParent : nullptr};
  for (int32_t i = 0; i < 3; ++i)
    if (holders[i] && holders[i] == fTabs->fActiveChild) return i;
  return -1;
}

void TFrameColorDlgPanel::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFramePanel::EventProc(sender, eventID, data);
  if (!sender) return;
  if (eventID == 8 && sender == fTabs) {
    TFramePage* common = fTabs->GetCommonPage();
    if (!common) return;
    const TSize size{common->GetWidth(), common->GetHeight()};
    for (TFrameControl* c : {static_cast<TFrameControl*>(fPage1), static_cast<TFrameControl*>(fPage2),
                             static_cast<TFrameControl*>(fGrid)})
      if (c) c->SetSizeProp(size);
    return;
  }
  // The picker being left hands its colour to the other one, which its own changes, sent with
  // updatePages false, had not moved.
  if (eventID == 19 && sender == fTabs) {
    double h = 0, s = 0, b = 0;
    switch (SelectedPage()) {
      case 0:
        SetRGB(fPage1, FColorToFColorA(fPage1->GetRGB().Color(), fColor.A), true);
        break;
      case 1:
        fPage2->GetHSB(h, s, b);
        SetHSB(fPage2, h, s, b, fColor.A, true);
        break;
      default:
        break;
    }
    return;
  }
  if (eventID != 1) return;
  double h = 0, s = 0, b = 0;
  if (sender == fCheck) {
    UpdateColorManagement();
  } else if (sender == fPage1 || sender == fPage2) {
    TFrameColorPage* page = sender == fPage1 ? fPage1 : fPage2;
    page->GetHSB(h, s, b);
    SetHSB(page, h, s, b, fColor.A, false);
  } else if (sender == fGrid) {
    TFColor c;
    fGrid->GetSelectedColor(c);
    SetRGB(fGrid, FColorToFColorA(c, fColor.A), false);
  } else if (sender == fEdits) {
    // The open tab decides which numbers of the editors count: RGB on the preset tab, HSB on the
    // picker tabs. With the alpha editor hidden the current alpha is kept. With no page active the
    // edit is ignored.
    const int32_t page = SelectedPage();
    if (page < 0) return;
    const int32_t alpha = fEdits->GetShowAlpha() ? fEdits->GetAlpha() : fColor.A;
    if (page == 2) {
      SetRGB(fEdits, FColorToFColorA(fEdits->GetRGBColor(), uint8_t(alpha)), true);
    } else {
      fEdits->GetHSBColor(h, s, b);
      SetHSB(fEdits, h, s, b, alpha, true);
    }
  } else if (sender == fList) {
    SetRGB(fList, fList->GetSelectedColor(), true);
  } else if (sender == fPipette) {
    SetRGB(fPipette, FColorToFColorA(fPipette->GetColor(), fColor.A), true);
  } else if (sender == fSample) {
    SetRGB(fSample, fSample->GetColor(), true);
  }
}

// SetRGB gets no sender, so no control is left out. It ends in DoOnChange, so a handler already
// assigned hears this call.
void TFrameColorDlgPanel::SetColor(const TFColorA& color) {
  fColor = color;
  Quietly(fSample, [&] { fSample->SetBaseColor(color); });
  SetRGB(nullptr, color, true);
}

// Sender is skipped because the colour came from it; the sample is the exception and is set even
// as sender. fColor is stored first, so GetColor is right when OnChange runs at the end.
void TFrameColorDlgPanel::SetRGB(TRefObject* sender, const TFColorA& color, bool updatePages) {
  fColor = color;
  Quietly(fSample, [&] { fSample->SetColor(color); });
  if (updatePages) {
    for (TFrameColorPage* page : {fPage1, fPage2})
      if (page && page != sender) Quietly(page, [&] { page->SetRGB(color.Color()); });
  }
  if (fEdits && fEdits != sender) {
    Quietly(fEdits, [&] {
      fEdits->SetRGBColor(color.Color());
      fEdits->SetAlpha(color.A);
    });
  }
  DoOnChange();
}

// Pages and editors receive h, s and b themselves, not values worked back from the RGB result:
// with b = 0 every hue makes black, and the hue would be lost on the way back. Alpha must lie in 0
// to 255, since the cast keeps the low eight bits and turns 256 into 0.
void TFrameColorDlgPanel::SetHSB(TRefObject* sender, double h, double s, double b, int32_t alpha,
                                 bool updatePages) {
  TFColor rgb{};
  HSB2RGB(h, s, b, rgb);
  fColor.SetColor(rgb);
  fColor.A = uint8_t(alpha);
  Quietly(fSample, [&] { fSample->SetColor(fColor); });
  if (updatePages) {
    for (TFrameColorPage* page : {fPage1, fPage2})
      if (page && page != sender) Quietly(page, [&] { page->SetHSB(h, s, b); });
  }
  if (fEdits && fEdits != sender) {
    Quietly(fEdits, [&] {
      fEdits->SetHSBColor(h, s, b);
      fEdits->SetAlpha(alpha);
    });
  }
  DoOnChange();
}

void TFrameColorDlgPanel::DoOnChange() {
  if (OnChange) OnChange(this);
}

void TFrameColorDlgPanel::SetShowAlpha(bool value) {
  if (fEdits) fEdits->SetShowAlpha(value);
  // The list's filter depends on the alpha setting, which InitColorCache reads back from the
  // editors, so they are set first.
  InitColorCache();
}

bool TFrameColorDlgPanel::GetShowAlpha() const {
  return fEdits && fEdits->GetShowAlpha();
}

std::u16string TFrameColorDlgPanel::DoGetLocalValue(const std::u16string& key, const std::u16string& def) {
  return Lang(DEFCOLORSECTIONNAME, key, def);
}

void TFrameColorDlgPanel::DoLocalization() {
  for (int32_t i = 0; fTabs && i < 3; ++i) {
    TFramePage* page = fTabs->GetPage(i);
    TFrameCaption* caption = page ? page->GetCaption() : nullptr;
    // The page name is the key and the present caption the default.
    if (caption) caption->SetText(DoGetLocalValue(page->GetName(), caption->GetText()));
  }
  if (fSample) fSample->DoLocalization();
  if (fEdits) fEdits->DoLocalization();
}

void TFrameColorDlgPanel::UpdateColorManagement() {
  if (!fCheck) return;
  const bool on = fCheck->GetChecked();
  if (fPipette) fPipette->SetUseColorManagement(on);
  if (fList) fList->SetUseCM(on);
  // The registry recomputes its colours only when the flag differs, and the flag is stored before
  // that.
  if (fReg && fReg->UseColorManagement != on) {
    fReg->UseColorManagement = on;
    fReg->UpdateColors();
  }
  if (fPage1) fPage1->SetUseColorManagement(on);
  if (fPage2) fPage2->SetUseColorManagement(on);
  if (fGrid) fGrid->SetUseColorManagement(on);
}

// Puts the tabs left, the sample above the editors right, and the pipette, list and buttons in a
// row below. With a spacing of 8, b = 2, a tab height of 300 and cw = 150, the tabs are 300 + 16 +
// 4 = 320 wide and the dialog 320 + 150 + 24 = 494. If one of the tested controls is missing,
// nothing is moved and the size is 0 by 0.
TSize TFrameColorDlgPanel::DoRealign() {
  if (!fTabs || !fEdits || !fSample || !fPipette || !fList || !fButtons) return TSize{0, 0};
  const int32_t sp = ColorLength(this, CCTRLSPACE), b = ColorLength(this, 2);
  const TSize edits = fEdits->DoRealign();
  const int32_t cw = std::max(ColorLength(this, 28), edits.cx);
  const int32_t hc = fSample->Format(cw);
  fEdits->SetSize(fEdits->GetRequiredWidth(), fEdits->GetRequiredHeight(cw));
  const int32_t tabHeight =
      std::max(edits.cy + hc, ColorLength(this, 256) + ColorLength(this, CCOLORLISTHEIGHT));
  const int32_t tabWidth = tabHeight + 2 * sp + 2 * b;
  fTabs->SetBoundsRect(TRect{sp, sp, sp + tabWidth, sp + tabHeight});
  const int32_t width = tabWidth + cw + 3 * sp;
  int32_t height = tabHeight;
  if (fCheck) {
    fCheck->SetOrigin(sp, sp + tabHeight + sp);
    height += fCheck->GetHeight() + sp;
  }
  fSample->SetOrigin(2 * sp + tabWidth, sp);
  fEdits->SetOrigin(2 * sp + tabWidth, sp + hc);
  int32_t row = ColorLength(this, CTOOLPANELHEIGHT);
  if (fModal && fModal->fOkButton)
    row = std::min(row, fModal->fOkButton->GetRequiredHeight(fModal->fOkButton->GetRequiredWidth()));
  // The three spacings lie above the tabs, above the row and below it. With a tab height of 300,
  // no check box and a row of 30, height is 354 and y is 354 - 30 - 8 = 316, which is 8 below the
  // tabs' end at 308.
  height += row + 3 * sp;
  const int32_t y = height - row - sp;
  fPipette->SetBoundsRect(TRect{sp, y, sp + row, y + row});
  fList->SetBoundsRect(TRect{2 * sp + row, y, sp + tabWidth, y + row});
  fButtons->SetBoundsRect(TRect{0, y, width, y + row});
  return TSize{width, height};
}

void TFrameColorDlgPanel::DoAdjustSize(int32_t& width, int32_t& height) {
  TFramePanel::DoAdjustSize(width, height);
  width = std::max(width, GetRequiredWidth());
  height = GetRequiredHeight(width);
}

void TFrameColorDlgPanel::DoAfterSetSize() {
  TFramePanel::DoAfterSetSize();
  // DoRealign moves the children and leaves the panel's own size alone, so this does not start
  // another resize.
  DoRealign();
}

int32_t TFrameColorDlgPanel::GetRequiredWidth() {
  return ColorLength(this, 256) + ColorLength(this, CCOLORLISTHEIGHT) + 8 * ColorLength(this, CCTRLSPACE) +
         ColorLength(this, 208);
}

int32_t TFrameColorDlgPanel::GetRequiredHeight(int32_t) {
  const int32_t sp = ColorLength(this, CCTRLSPACE);
  int32_t height = 6 * sp + ColorLength(this, 256) + 2 * ColorLength(this, CCOLORLISTHEIGHT);
  if (fCheck) height += fCheck->GetHeight() + sp;
  return height;
}

// ---------------------------------------------------------------------------------------------
// TColorModalHelper

TColorModalHelper::TColorModalHelper(TFormServices* services, TFrameControl* buttons,
                                     TFrameColorDlgPanel* dialog)
    : TModalFormHelper(buttons, TBtnSet{bsOk, bsCancel}), fServices(services), fDialog(dialog) {
  OnResult = TModalResultEvent::Of<&TColorModalHelper::OnButtonClick>(this);
}

// Result 1 is OK. The colour is read after CloseForm, so the panel has to survive the closing;
// ShowColorDlg sees to that by switching FreeOnClose off and holding the window itself.
void TColorModalHelper::OnButtonClick(TModalFormHelper*, int32_t result) {
  if (fServices) fServices->CloseForm(result == 1);
  if (result == 1 && fDialog) ColorCache()->AddColor(fDialog->GetColor(), kRecentColors);
}

// ---------------------------------------------------------------------------------------------
// ShowColorDlg

bool ShowColorDlg(TFormServices* owner, TFColorA& color, bool showAlpha, TNotifyEvent onChange) {
  if (!owner) return false;
  TRef<TFormServices> window = AllocFrameForm(ffs_Dialog, true);
  if (!window || !window->Root) return false;
  // The window is ours to free once its modal run ends.
  window->FreeOnClose = false;
  TFrameColorDlgPanel* panel = New<TFrameColorDlgPanel>(window->Root->AddFrame()).Get();
  const TSize size = panel->DoRealign();
  window->SetClientSize(size.cx, size.cy);
  window->ToCenterOf(owner->GetBounds());
  window->ToNearestMonitor(false);
  panel->SetSize(size.cx, size.cy);
  // Comes before OnChange is assigned, or the caller would hear the starting colour as a change.
  panel->SetColor(color);
  panel->SetShowAlpha(showAlpha);
  panel->OnChange = onChange;
  panel->DoLocalization();
  window->SetCaption(panel->DoGetLocalValue(u"caption", u"Color Dialog"));
  // The local reference to the window keeps the panel alive after the modal run, so its colour can
  // still be read. On cancel Color is left untouched.
  if (!window->ShowModal(owner)) return false;
  color = panel->GetColor();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TColorDlgHelper

TColorDlgHelper::TColorDlgHelper(TFrameControl* button)
    : TFrameControl(button->AddFrame()), fButton(button) {}

void TColorDlgHelper::AfterConstruction() {
  TFrameControl::AfterConstruction();
  if (fButton) fButton->GetEvents()->AddEx({0, 8, 13}, this);
  NotDefColor = CLA_WHITE;
  OnSetSize(fButton);
}

void TColorDlgHelper::Dispose() {
  fImage = nullptr;
  TFrameControl::Dispose();
}

void TColorDlgHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  if (!sender || sender != fButton) return;
  if (eventID == 0) {
    // From here on the other methods find fButton nil and leave the button alone.
    fButton = nullptr;
  } else if (eventID == 8) {
    OnSetSize(sender);
  } else if (eventID == 13) {
    DoShowColorDlg();
  }
}

void TColorDlgHelper::OnSetSize(TRefObject*) {
  if (!fButton) return;
  const int32_t sp = ColorLength(fButton, CCTRLSPACE);
  // A button 80 wide with a spacing of 8 gives a width of 72 and an origin of 4. On a button
  // smaller than the spacing the size is 0 and UpdateImage makes no picture.
  SetSize(std::max(fButton->GetWidth() - sp, 0), std::max(fButton->GetHeight() - sp, 0));
  SetOrigin((fButton->GetWidth() - fWidth) / 2, (fButton->GetHeight() - fHeight) / 2);
}

int32_t TColorDlgHelper::HitTest(int32_t, int32_t) {
  return 0;
}

void TColorDlgHelper::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  UpdateImage();
}

// Builds the picture ahead of painting, so DoPaint merely draws it. The old one is dropped first,
// so with no size or no image allocator none is drawn. The profile conversion works on a copy and
// leaves fColor as it was set.
void TColorDlgHelper::UpdateImage() {
  fImage = nullptr;
  Refresh();
  if (fWidth <= 0 || fHeight <= 0 || !AllocImageFromBitmap) return;
  TFColorA c = fColor;
  if (DefColorProfile() != sRGB.Get())
    c.SetColor(TColorProfile::SRGB2ProfileColor(DefColorProfile(), c.Color()));
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(fWidth, fHeight, PF_BGRA8);
  for (int32_t y = 0; y < fHeight; ++y) {
    TFColorA* row = bitmap->Rows32[size_t(y)].data();
    for (int32_t x = 0; x < fWidth; ++x) {
      if (fNotDefine) {
        row[x] = Transparent(c);
      } else if (ShowAlpha && c.A < 255) {
        // Cells whose column and row numbers are both even or both odd are white: pixel (7, 0)
        // lies in cell (1, 0) and is grey, pixel (7, 7) in cell (1, 1) and is white.
        const bool light = ((x / kButtonCheckerCell) & 1) == ((y / kButtonCheckerCell) & 1);
        row[x] = light ? CLA_WHITE : kButtonCheckerDark;
        DrawFColorAToFColorA(row[x], c);
      } else {
        row[x] = FColorToFColorA(c.Color(), 255);
      }
    }
  }
  bitmap->FillRect(TRect{0, 0, fWidth, 1}, kButtonFrame);
  bitmap->FillRect(TRect{0, fHeight - 1, fWidth, fHeight}, kButtonFrame);
  bitmap->FillRect(TRect{0, 0, 1, fHeight}, kButtonFrame);
  bitmap->FillRect(TRect{fWidth - 1, 0, fWidth, fHeight}, kButtonFrame);
  fImage = AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

void TColorDlgHelper::DoPaint(TDrawSurface* surface) {
  TFrameControl::DoPaint(surface);
  if (surface && fImage) surface->DrawImage(fImage.Get(), TRect{0, 0, fWidth, fHeight}, 0, 0);
}

TFColorA TColorDlgHelper::GetColor() const {
  if (fNotDefine) return NotDefColor;
  return ShowAlpha ? fColor : FColorToFColorA(fColor.Color(), 255);
}

// Without ShowAlpha the alpha is dropped on storing, so switching ShowAlpha on later does not
// bring it back. No event is raised here; the callers do that.
void TColorDlgHelper::SetColorProp(const TFColorA& color) {
  fColor = ShowAlpha ? color : FColorToFColorA(color.Color(), 255);
  fNotDefine = false;
  UpdateImage();
  if (fButton && fButton->fFrame) fButton->fFrame->Refresh();
}

void TColorDlgHelper::SetNotDefine(bool value) {
  fNotDefine = value;
  if (value) UpdateImage();
}

void TColorDlgHelper::DoShowColorDlg() {
  TFormServices* services = nullptr;
  if (OnGetFormServices)
    services = dynamic_cast<TFormServices*>(OnGetFormServices(this));
  else
    services = FindFormServices(fButton);
  if (!services) return;
  // The button may go while its dialog is open; the helper stays readable until the end.
  TRef<TColorDlgHelper> self(this);
  const bool wasNotDefined = fNotDefine;
  // While nothing is defined this is NotDefColor, so the dialog opens on it.
  const TFColorA before = GetColor();
  TFColorA color = before;
  fServices = services;
  fState = csShowing;
  // Declared after self, so it runs before that reference is let go. Until then fState tells
  // listeners of the events below whether OK or cancel ended the dialog.
  auto done = MakeScopeGuard([this] {
    fServices = nullptr;
    fState = csNone;
  });
  const TNotifyEvent trace =
      LiveTracking ? TNotifyEvent::Of<&TColorDlgHelper::DoTraceColor>(this) : TNotifyEvent{};
  if (ShowColorDlg(services, color, ShowAlpha, trace)) {
    fState = csOk;
    SetColorProp(color);
  } else if (LiveTracking) {
    // Tracing may have changed the shown colour, so cancel puts it back and reports it.
    // SetColorProp clears the undefined flag, hence SetNotDefine comes after it. Without tracing
    // nothing changed, and the method ends with no event.
    SetColorProp(before);
    fState = csCancel;
    SetNotDefine(wasNotDefined);
  } else {
    return;
  }
  if (fButton) fButton->PerformEvent(1, this);
  PerformEvent(1, nullptr);
}

// Raises the helper's own event 1 but not the button's. fState is csShowing meanwhile, so a
// listener can tell a passing colour from the final one.
void TColorDlgHelper::DoTraceColor(TRefObject* sender) {
  auto* panel = dynamic_cast<TFrameColorDlgPanel*>(sender);
  if (!panel) return;
  SetColorProp(panel->GetColor());
  PerformEvent(1, nullptr);
  if (fServices) fServices->Update();
}

// The search by type avoids a second helper, which would listen to the same click and open another
// dialog. The constructor places the helper under the button, whose tree keeps it, so a plain
// pointer can be returned.
TColorDlgHelper* GetBtnColorHelper(TFrameControl* button) {
  if (!button) return nullptr;
  for (TFrameControl* child = button->FirstChild(); child; child = child->Next())
    if (auto* helper = dynamic_cast<TColorDlgHelper*>(child)) return helper;
  return New<TColorDlgHelper>(button).Get();
}

}  // namespace orv
