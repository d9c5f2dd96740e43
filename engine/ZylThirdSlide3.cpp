/*
 * Keeps the overlay's pictures in one list, Images, whose positions serve as lasting handles: the
 * logo, the bar and the exit button are each known by index. LoadThirdSlide reads the show's keys,
 * places the logo and builds the panel, which hands its pictures back through DrawNavPanel and
 * DrawExitBtn. Timer then moves the dialog and panel opacities, MouseProc offers events to dialogs
 * and panel, and DrawTo paints dialogs first and Images over them. Whatever alters the look raises
 * ModifiedFlag1 or ModifiedFlag2, and DrawTo clears both. Closing a dialog takes several steps:
 * DeleteDialog marks it, DialogFade fades it, FinishDeleteDialog removes it.
 */
#include "engine/ZylThirdSlide3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/qxTimer2.h"
#include "engine/ZylRootItem.h"
#include "engine/ZylTextTypes.h"
#include "foundation/qxGuards.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/ColorGradeGenerator.h"
#include "imaging/SysBilinearUtils.h"
#include "imaging/qxPixelFormat.h"
#include "objects/qxZylObjFactory.h"
#include "render3d/Dev3DApp2.h"
#include "show/props/qxZylObjectFilters.h"

namespace orv {

// Both hooks are tested before use: while they are null, MouseProc passes over the dialogs and
// GetDialogAction answers DefAction.
TDialogMouseProc DialogMouseProc = nullptr;
TDialogHitTestProc DialogHitTestProc = nullptr;

namespace {

constexpr uint32_t kDialogFadeTime = 200;
// More buttons than any bar has cells: a larger count in a show is cut to it.
constexpr int32_t kMaxNavButtons = 256;

// Rounded to the nearest integer, halves to even.
int32_t Round32(double v) {
  return NavRound(v);
}

// The stored logo codes follow their own order, so they must not be cast to the enumeration: code
// 5 is the left top corner, which is 0 in TTextCommentAlign. Code 4 and unknown codes centre the
// logo.
TTextCommentAlign LogoAlign(int32_t code) {
  switch (code) {
    case 0:
      return tca_Left;
    case 1:
      return tca_Top;
    case 2:
      return tca_Right;
    case 3:
      return tca_Bottom;
    case 5:
      return tca_LeftTop;
    case 6:
      return tca_RightTop;
    case 7:
      return tca_RightBottom;
    case 8:
      return tca_LeftBottom;
    default:
      return tca_Center;
  }
}

// The names stand in the order of TTextCommentAlign, because the position found is cast straight
// to it: "right" is at 3, which is tca_Right. A new alignment has to be added at the same place in
// both, and the loop bound raised. Case is ignored; an empty or unknown name centres.
TTextCommentAlign PanelAlign(const std::u16string& value) {
  const std::u16string v = WideLowerCase(value);
  const char16_t* const names[] = {u"left-top", u"top",         u"right-top", u"right", u"right-bottom",
                                   u"bottom",   u"left-bottom", u"left",      u"center"};
  for (int32_t i = 0; i < 9; ++i)
    if (v == names[i]) return TTextCommentAlign(i);
  return tca_Center;
}

// A state from Stored whose scene of Size is centred in its pixel rectangle.
TScreenState CentredState(const TScreenState& stored, float cx, float cy) {
  // Only the scene size and origin differ from the stored state. A scene 1000 wide in a pixel
  // rectangle from 0 to 1920 starts at (1920 - 1000) * 0.5 = 460; one wider than the rectangle
  // gets an origin left of it.
  TScreenState s = stored;
  const TRect& r = stored.PixelRect;
  s.SceneSize = TFloatSize{cx, cy};
  s.Origin = TFloatPoint{(float(r.Right - r.Left) - cx) * 0.5f + float(r.Left),
                         (float(r.Bottom - r.Top) - cy) * 0.5f + float(r.Top)};
  return s;
}

}  // namespace

TThirdSlide::TThirdSlide() {
  MoveDetector = New<TMouseMoveDetector>();
}

void TThirdSlide::Dispose() {
  // The panel's bar calls back into this overlay: it goes first.
  NavPanel = nullptr;
  Dialogs.clear();
  Images.clear();
  LogoImage = nullptr;
  LogoLUT = nullptr;
  LogoGrade = nullptr;
  MoveDetector = nullptr;
  Ini = nullptr;
  FileAccessor = nullptr;
  TDrawItem::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Pictures

int32_t TThirdSlide::AddLogo(const std::u16string& fileName, const TFloatPoint& position,
                             const TFloatPoint& anchor, float size, TColorProfile* profile,
                             const TBitmapExtParams& params) {
  // The shown height in show pixels: size 10 in a show 1080 high gives 108. The test below is
  // written as a negated comparison so that a NaN size is refused as well.
  const float t = float(ShowRect.Bottom - ShowRect.Top) * size / 100;
  // A logo below a pixel is none; it would also leave nothing to stop the halving.
  if (!(t >= 1) || !FileAccessor) return -1;
  LogoImage = FileAccessor->GetImage(fileName);
  TBitmap* b = LogoImage && LogoImage->Store
                   ? LogoImage->Store->GetBitmap(0, nullptr, TSysBitmap::StaticClass())
                   : nullptr;
  if (!b || b->Width < 1 || b->Height < 1) {
    LogoImage = nullptr;
    return -1;
  }
  // The logo's pixels are not converted. An identity colour cube is run through the transform from
  // the logo's profile to the given one, and DrawTo applies the result as a colour grade. The
  // profile is read before the halving below, which may put a new image in LogoImage. Without a
  // transform LogoLUT stays null and the logo is drawn ungraded.
  LogoLUT = nullptr;
  if (!DisableColorManagement.load())
    if (TRef<TColorTransform> transform = GetColorTransform(LogoImage->Store->ColorProfile.Get(), profile)) {
      TRef<TSysBitmap> lut = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGR8);
      GetIdentityVol24(lut.Get());
      transform->ApplyProfile(lut.Get());
      LogoLUT = lut;
    }
  // The shown width for that height. A 2000x1000 logo shown 216x108 is halved to 1000x500, 500x250
  // and 250x125, where 125 is less than twice 108 and the loop ends. Odd sizes round up, so a side
  // never reaches zero and halving never takes the picture below its shown size.
  const float u = t * (float(b->Width) / float(b->Height));
  int32_t w = b->Width, h = b->Height;
  while (w > 1 && h > 1 && float(w) >= 2 * u && float(h) >= 2 * t) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  if (w != b->Width || h != b->Height) {
    // Alpha is kept only for a PF_BGRA8 source; other formats are reduced into three channels.
    TRef<TSysBitmap> small = AllocSysBitmap(w, h, b->PixelFormat == PF_BGRA8 ? PF_BGRA8 : PF_BGR8);
    BilinearResizeAuto(small.Get(), b);
    // The source bitmap is a bare pointer taken from the old image's store, so LogoImage is
    // replaced only after the resize has read it.
    LogoImage = AllocImageFromBitmap(small, u"");
  }
  Images.push_back(
      GetBmpData(LogoImage.Get(), params, GetScreenRect(LogoImage.Get(), position, anchor, size)));
  return int32_t(Images.size()) - 1;
}

// The height is rounded first and the width derived from the rounded value, so both belong to the
// same scale: a 250x125 image at height 108 becomes 216 wide. A null image or one without height
// gets width 0 instead of a division by zero.
TRect TThirdSlide::GetScreenRect(TImage* image, const TFloatPoint& position, const TFloatPoint& anchor,
                                 float size) const {
  const int32_t h = Round32(double(float(ShowRect.Bottom - ShowRect.Top) * size / 100));
  const int32_t iw = image ? image->Params.Size.cx : 0, ih = image ? image->Params.Size.cy : 0;
  const int32_t w = ih > 0 ? Round32(double(iw) * h / ih) : 0;
  return PositionToScreenRect(position, anchor, ShowRect, w, h);
}

// The axes hold screen pixels per image pixel, not the rectangle's size: a picture 400 wide placed
// on 200 pixels gets AxisX.X = 0.5. They are therefore valid only for this image, and another
// picture needs a new TBmpData. The edges are subtracted in double so that far-apart ones cannot
// overflow, and an image without size gets zero axes.
TBmpData TThirdSlide::GetBmpData(TImage* image, const TBitmapExtParams& params, const TRect& rect) {
  TBmpData d;
  d.Image = TRef<TImage>(image);
  d.Params = params;
  d.Pos = TFloatPoint{float(rect.Left), float(rect.Top)};
  const int32_t iw = image ? image->Params.Size.cx : 0, ih = image ? image->Params.Size.cy : 0;
  d.AxisX = TFloatPoint{iw > 0 ? float(double(rect.Right) - rect.Left) / float(iw) : 0.0f, 0};
  d.AxisY = TFloatPoint{0, ih > 0 ? float(double(rect.Bottom) - rect.Top) / float(ih) : 0.0f};
  return d;
}

int32_t TThirdSlide::AddImage(TImage* image, const TBitmapExtParams& params, const TRect& rect) {
  Images.push_back(GetBmpData(image, params, rect));
  return int32_t(Images.size()) - 1;
}

void TThirdSlide::ReplaceImage(TImage* image, const TBitmapExtParams& params, const TRect& rect,
                               int32_t index) {
  if (index < 0 || size_t(index) >= Images.size()) return;
  Images[size_t(index)] = GetBmpData(image, params, rect);
}

// The slot is emptied, not erased, since erasing would shift the indexes held elsewhere. Its
// Params stay, so a panel picture stored here later takes over the opacity the fade had reached.
void TThirdSlide::DelImage(int32_t index) {
  if (index < 0 || size_t(index) >= Images.size()) return;
  Images[size_t(index)].Image = nullptr;
}

// An appended picture's position is written back through index, so the caller's next call replaces
// it. When replacing, the params argument is ignored in favour of the slot's own. They are passed
// by reference out of the slot being overwritten, which works because GetBmpData builds a separate
// value before the assignment. Other indexes outside the list store nothing.
void TThirdSlide::StorePanelPicture(TImage* image, const TBitmapExtParams& params, const TRect& rect,
                                    int32_t& index) {
  if (index == -1)
    index = AddImage(image, params, rect);
  else if (index >= 0 && size_t(index) < Images.size())
    ReplaceImage(image, Images[size_t(index)].Params, rect, index);
  ModifiedFlag1 = true;
}

// The index is noted here as well as in the caller's variable, because SetSize empties the slot
// and DrawTo recognises the panel's pictures by it.
void TThirdSlide::DrawNavPanel(TImage* image, const TBitmapExtParams& params, const TRect& rect,
                               int32_t& index) {
  StorePanelPicture(image, params, rect, index);
  NavImageIndex = index;
}

void TThirdSlide::DrawExitBtn(TImage* image, const TBitmapExtParams& params, const TRect& rect,
                              int32_t& index) {
  StorePanelPicture(image, params, rect, index);
  ExitImageIndex = index;
}

// ---------------------------------------------------------------------------------------------
// Navigation panel

void TThirdSlide::NavPlacement(float& viewScale, TFloatPoint& position, TFloatPoint& anchor) const {
  TIniFile* ini = Ini.Get();
  viewScale = float(ReadFloat(ini, u"Main", u"opt_nav_viewscale", 10));
  const TTextCommentAlign align = PanelAlign(ReadString(ini, u"Main", u"opt_cp", u""));
  AlignOffsetToPosition(align, float(ReadFloat(ini, u"Main", u"opt_nav_offset", 0)), position, anchor);
}

// InitNavBar comes last, once the rectangle, handlers, picture hooks and file accessor are in
// place for it to use. WindowBottom decides whether the bar is placed in the whole viewer or in
// the show's rectangle, so it must be set before this call.
void TThirdSlide::AddNavPanel(const std::u16string& iniFileName, TRef<TStringList> buttons,
                              bool useVideoScale, int32_t hue, bool showBg, float viewScale,
                              const TFloatPoint& position, const TFloatPoint& anchor, double totalTime,
                              double volume, bool videoExit) {
  NavPanel = New<TNavPanel>();
  NavPanel->Buttons = std::move(buttons);
  NavPanel->Hue = hue;
  NavPanel->ShowBg = showBg;
  NavPanel->SetScreenRect(viewScale, position, anchor,
                          WindowBottom ? TRect{0, 0, WindowSize.cx, WindowSize.cy} : ShowRect);
  NavPanel->OnIsPlaying = OnIsPlaying;
  NavPanel->OnPosChange = OnPosChange;
  NavPanel->OnSetVolume = OnSetVolume;
  NavPanel->OnPauseChange = OnPauseChange;
  NavPanel->OnDrawBar = TOnDrawOverlayImage::Of<&TThirdSlide::DrawNavPanel>(this);
  NavPanel->OnDrawExit = TOnDrawOverlayImage::Of<&TThirdSlide::DrawExitBtn>(this);
  NavPanel->FileAccessor = FileAccessor;
  NavPanel->InitNavBar(iniFileName, totalTime, volume, useVideoScale, videoExit);
}

void TThirdSlide::SetSize(const TSize& size, bool cover, bool fullScreen) {
  if (!NavPanel) return;
  // The first size given outside full screen becomes the reference for scaling the overlay and is
  // not changed by later ones. If full screen comes first it stays zero, and DrawTo falls back to
  // the show's size.
  if (!fullScreen && RefSize.cx == 0 && RefSize.cy == 0) RefSize = size;
  WindowSize = size;
  Cover = cover;
  // Emptied before the bar is rebuilt, so pictures made for the old size are not drawn meanwhile.
  // An index of 999 with no such slot is ignored.
  DelImage(NavImageIndex);
  DelImage(ExitImageIndex);
  float viewScale;
  TFloatPoint position, anchor;
  NavPlacement(viewScale, position, anchor);
  const bool useVideoScale = ReadBool(Ini.Get(), u"Main", u"opt_nav_usevideoscale", false);
  const bool videoExit = ReadBool(Ini.Get(), u"Main", u"opt_nav_videoexit", true);
  if (WindowBottom) NavPanel->SetScreenRect(viewScale, position, anchor, TRect{0, 0, size.cx, size.cy});
  // The panel may go while its bar is rebuilt: kept alive through the call.
  TRef<TNavPanel> panel = NavPanel;
  panel->InitNavBar(ReadString(Ini.Get(), u"Main", u"opt_nav_inifile", u""), TotalTime, Volume, useVideoScale,
                    fullScreen && videoExit);
}

// The mouse over the panel is asked first, so the panel counts as under the mouse even when the
// detector reports rest.
TNavPanelStatus TThirdSlide::GetNavPanelStatus() {
  if (!NavPanel) return nps_Hiden;
  if (NavPanel->MouseOver) return nps_UnderMouse;
  return MoveDetector->IsHidden() ? nps_Hiden : nps_Visible;
}

// ---------------------------------------------------------------------------------------------
// Time

void TThirdSlide::Timer(double time) {
  DialogFade();
  PanelFade(time);
}

void TThirdSlide::DialogFade() {
  if (FadeIndex < 0 || size_t(FadeIndex) >= Dialogs.size()) return;
  TZylDialog* d = Dialogs[size_t(FadeIndex)].Get();
  // The fade waits for DrawTo to have drawn the dialog once, so a slow first drawing does not use
  // up the fade time.
  if (!d->DialogDrawn) return;
  // Judged by the opacity set in an earlier step: the step that reaches 0 still lets that state be
  // drawn, and the next one removes the dialog.
  if (Closing && d->DialogOpacity < 1.0f) {
    FinishDeleteDialog(FadeIndex);
    return;
  }
  const uint32_t now = AppTimeGetTime();
  // The clock is read here and not where the fade was requested, so the 200 ms begin with the
  // first step that can show them. After 50 ms c is 25: an opening dialog has opacity 25, a
  // closing one 75.
  if (FadePending) {
    FadeEnd = now + kDialogFadeTime;
    FadeStart = now;
    FadePending = false;
  }
  float c = 100;
  if (now < FadeEnd)
    c = std::clamp(float(uint32_t(now - FadeStart)) / float(uint32_t(FadeEnd - FadeStart)) * 100, 0.0f,
                   100.0f);
  DialogOpacity = Closing ? 100 - c : c;
  // A redraw is asked for only when the opacity really moved, so a finished fade causes no further
  // frames.
  if (std::abs(DialogOpacity - d->DialogOpacity) > 0.001f) {
    d->DialogOpacity = DialogOpacity;
    ModifiedFlag2 = true;
  }
}

void TThirdSlide::PanelFade(double time) {
  if (!NavPanel) return;
  // The panel's handlers may free the panel (a rebuilt bar): kept alive through the step.
  TRef<TNavPanel> panel = NavPanel;
  panel->OnTimer(time);
  if (!HideNavBar) return;
  const uint32_t now = AppTimeGetTime();
  // Progress of the running panel fade in percent, 100 when none runs. Requiring the start to lie
  // before the end keeps a fade of zero length from dividing by zero.
  float d = 100;
  if (now < NavFadeEnd && NavFadeStart < NavFadeEnd)
    d = std::clamp(float(uint32_t(now - NavFadeStart)) / float(uint32_t(NavFadeEnd - NavFadeStart)) * 100,
                   0.0f, 100.0f);
  // The detector is reset before it is asked, so a mouse resting on the panel is not taken for an
  // idle one.
  if (panel->MouseOver) MoveDetector->Reset(false);
  const bool hidden = MoveDetector->IsHidden();
  if (hidden != NavHidden) {
    NavHidden = hidden;
    const int32_t g = hidden ? HideFadeOut : FadeIn;
    // A reversed fade starts at the opacity already reached. With a fade-out of 1000 ms at 30
    // percent the opacity is 70; a fade-in of 500 ms then ends 150 ms from now and is dated to
    // have begun 350 ms ago, which is 70 percent done. Setting the start to now would make the bar
    // jump.
    NavFadeEnd = now + uint32_t(Round32(double(g) * d / 100));
    NavFadeStart = NavFadeEnd - uint32_t(g);
    return;
  }
  NavOpacity = NavHidden ? 100 - d : d;
  for (const int32_t index : {panel->BarIndex, panel->ExitIndex})
    if (index >= 0 && size_t(index) < Images.size() &&
        std::abs(Images[size_t(index)].Params.Opacity - NavOpacity) > 0.001f) {
      Images[size_t(index)].Params.Opacity = NavOpacity;
      ModifiedFlag2 = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Input

void TThirdSlide::MouseProc(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action,
                            TZylActionInfo& actionInfo, TZylObject*& obj, bool& handled) {
  obj = nullptr;
  actionInfo = DefAction;
  // The panel writes into its own action record, so that it can be told apart from what a dialog
  // answered and override it at the end.
  TZylActionInfo local = DefAction;
  if (DialogMouseProc)
    for (size_t i = Dialogs.size(); i-- > 0 && !obj;) {
      // Held: an action of the dialog may close it.
      TRef<TZylDialog> dialog = Dialogs[i];
      const float dw = dialog->Size.CX, dh = dialog->Size.CY;
      const TSize f = T3DDrawer::FitSizeKeepAspect(TSize{Round32(dw), Round32(dh)}, WindowSize);
      // A dialog fitted to nothing (no viewer size yet) cannot be hit.
      if (f.cx < 1 || f.cy < 1) continue;
      // Undoes the centring and the fit to the viewer. With a 1024x768 dialog fitted as 1440x1080
      // in a 1920x1080 viewer, x = 960 gives (960 - 240) / 1440 * 1024 = 512. Points beside the
      // dialog give values outside its size and are still passed on.
      const int32_t dx = Round32((double(x) - (double(WindowSize.cx) - f.cx) * 0.5) / f.cx * dw);
      const int32_t dy = Round32((double(y) - (double(WindowSize.cy) - f.cy) * 0.5) / f.cy * dh);
      obj = DialogMouseProc(dialog.Get(), shift, dx, dy, button, action, actionInfo, true);
      if (dialog->GetModified()) ModifiedFlag2 = true;
    }
  // Told of every event, also one a dialog took, so any mouse use counts for showing the panel.
  // The panel below likewise gets the event whatever the dialogs answered.
  MoveDetector->MoveDetect(x, y);
  if (NavPanel) {
    TRef<TNavPanel> panel = NavPanel;
    switch (action) {
      case mMove:
        panel->MouseMove1(this, shift, x, y, local);
        break;
      case mDown:
        panel->MouseDown1(this, button, shift, x, y, local);
        break;
      case mUp:
        panel->MouseUp1(this, button, shift, x, y, local);
        break;
      case mDblClick:
        break;
      default:
        ORV_ASSERT_FAIL("TThirdSlide.MouseProc: unexpected mouse action");
        break;
    }
  }
  // An action of the panel wins over a dialog's object. Being over the panel is enough to count as
  // handled even without an action.
  if (local.Action != tpa_None) {
    actionInfo = local;
    obj = nullptr;
  }
  handled = obj != nullptr || (NavPanel && NavPanel->MouseOver) || local.Action != tpa_None;
}

bool TThirdSlide::GetPaused() const {
  return std::any_of(Dialogs.begin(), Dialogs.end(),
                     [](const TRef<TZylDialog>& d) { return d->DialogPause; });
}

bool TThirdSlide::ChangesWithTime() {
  // The opacity is tested besides the status because the status turns hidden as soon as the
  // fade-out begins, while the bar is still visible.
  if (NavPanel && HideNavBar && (GetNavPanelStatus() != nps_Hiden || NavOpacity > 0)) return true;
  if (FadeIndex < 0 || size_t(FadeIndex) >= Dialogs.size()) return false;
  // A dialog starts fading once it was drawn, and one that closes goes when it has faded out.
  const TZylDialog* d = Dialogs[size_t(FadeIndex)].Get();
  return FadePending || Closing || !d->DialogDrawn || d->DialogOpacity < 100;
}

// ---------------------------------------------------------------------------------------------
// Dialogs

void TThirdSlide::AddDialog(TRef<TZylDialog> dialog) {
  if (!dialog) return;
  // Refused while another closes; freed with the reference going out of scope.
  if (Closing) return;
  int32_t index;
  // Dialogs are told apart by DialogName alone: a second one of the same name is dropped and the
  // open one starts to close.
  if (FindDialog(dialog->DialogName, index)) {
    DeleteDialog(index);
    return;
  }
  Dialogs.push_back(std::move(dialog));
  ModifiedFlag1 = true;
  FadePending = true;
  FadeIndex = int32_t(Dialogs.size()) - 1;
}

void TThirdSlide::DeleteDialog(int32_t index) {
  // With nothing open there is nothing to close; closing would refuse every later dialog.
  if (Closing || Dialogs.empty()) return;
  // Only marks the dialog; DialogFade does the fading and the removal. Until then Closing makes
  // AddDialog refuse new dialogs and further calls here do nothing.
  Closing = true;
  FadePending = true;
  FadeIndex = index >= 0 && size_t(index) < Dialogs.size() ? index : int32_t(Dialogs.size()) - 1;
}

void TThirdSlide::FinishDeleteDialog(int32_t index) {
  const int32_t i = index == -1 ? int32_t(Dialogs.size()) - 1 : index;
  ORV_ASSERT(i >= 0 && size_t(i) < Dialogs.size(), "TThirdSlide.FinishDeleteDialog: no such dialog");
  // Repeats the assertion's condition so that a bad index erases nothing if execution continues
  // past it.
  if (i < 0 || size_t(i) >= Dialogs.size()) return;
  // Dialogs above this one move down by one, so indexes obtained earlier no longer fit. Clearing
  // Closing below lets dialogs be opened and closed again.
  Dialogs.erase(Dialogs.begin() + i);
  ModifiedFlag1 = true;
  Closing = false;
}

TZylDialog* TThirdSlide::FindDialog(const std::u16string& name, int32_t& index) const {
  for (size_t i = 0; i < Dialogs.size(); ++i)
    if (Dialogs[i]->DialogName == name) {
      index = int32_t(i);
      return Dialogs[i].Get();
    }
  // Index 0 is also a valid position, so callers must test the returned pointer to learn whether
  // the dialog was found.
  index = 0;
  return nullptr;
}

TZylDialog* TThirdSlide::GetLastDialog() const {
  return Dialogs.empty() ? nullptr : Dialogs.back().Get();
}

void TThirdSlide::CloseAllModalDialogs() {
  bool kept = false;
  // Runs from the top down, so an erase does not disturb the indexes still to visit. Of a holding,
  // a free and a holding dialog, the top one is kept and the bottom one erased. The kept one has
  // then moved from 2 to 1, which is why the second loop looks for it anew.
  for (int32_t i = int32_t(Dialogs.size()) - 1; i >= 0; --i) {
    if (!Dialogs[size_t(i)]->DialogPause) continue;
    if (!kept)
      kept = true;
    else
      FinishDeleteDialog(i);
  }
  for (size_t i = 0; i < Dialogs.size(); ++i)
    if (Dialogs[i]->DialogPause) {
      DeleteDialog(int32_t(i));
      break;
    }
}

TZylActionInfo TThirdSlide::GetDialogAction(int32_t x, int32_t y, TZylObject*& obj) {
  obj = nullptr;
  TZylDialog* dialog = GetLastDialog();
  if (!dialog || !DialogHitTestProc) return DefAction;
  TFloatPoint p{0, 0};
  obj = DialogHitTestProc(dialog, float(x), float(y), p,
                          TDialogHitFilter::Of<&TThirdSlide::DialogHitTest>(this));
  return obj ? String2ActionInfo(obj->Action) : DefAction;
}

// Objects marked TranspForClick are passed over, so the hit test can go on to what lies beneath
// them.
bool TThirdSlide::DialogHitTest(TZylObject* obj) {
  return obj && !obj->TranspForClick;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TThirdSlide::DrawTo(T3DDrawer* drawer) {
  T3DScreen* screen = drawer->Screen;
  TScreenState stored{};
  screen->StoreState(stored);
  if (RefSize.cx == 0 && RefSize.cy == 0)
    RefSize = TSize{ShowRect.Right - ShowRect.Left, ShowRect.Bottom - ShowRect.Top};
  const TScreenState s = CentredState(stored, float(RefSize.cx), float(RefSize.cy));
  // Held: drawing a dialog must not free it under the loop.
  const std::vector<TRef<TZylDialog>> dialogs = Dialogs;
  for (const TRef<TZylDialog>& dialog : dialogs) {
    // Each dialog is drawn in a scene of its own size, centred in the same pixel rectangle.
    // Setting DialogDrawn is what allows DialogFade to start.
    drawer->DrawItem(dialog.Get(), CentredState(stored, dialog->Size.CX, dialog->Size.CY));
    dialog->DialogDrawn = true;
  }
  screen->SetScreenState(s);
  {
    const auto restore = MakeScopeGuard([&] { screen->SetScreenState(stored); });
    // The lower of the two panel indexes is met first in the loop. There the scene is switched to
    // the panel's space and the hider drawn; pictures before it, such as the logo, use the show's
    // space, and those after it stay in the panel's.
    const int32_t firstPanel = std::min(NavImageIndex, ExitImageIndex);
    for (size_t i = 0; i < Images.size(); ++i) {
      TBmpData& slot = Images[i];
      const int32_t index = int32_t(i);
      const bool panelPicture = index == NavImageIndex || index == ExitImageIndex;
      if (!slot.Image || (panelPicture && HideNavPanel) || (index == LogoIndex && HideLogo)) continue;
      if (index == firstPanel) {
        TScreenState p = stored;
        const TRect& r = stored.PixelRect;
        const double ww = WindowSize.cx, wh = WindowSize.cy;
        const double sw = ShowRect.Right - ShowRect.Left, sh = ShowRect.Bottom - ShowRect.Top;
        // Chooses which side of the viewer the scene takes over. For a 1024x768 show and reference
        // in a 1920x1080 viewer, without Cover the height decides and the scene is 1440x1080; with
        // Cover the width decides and it is 1920x1440. For a show wider than the viewer the two
        // cases swap.
        if (Cover == (sw / sh < ww / wh)) {
          const double h = ww * RefSize.cy / RefSize.cx;
          p.SceneSize = TFloatSize{float(ww), float(h)};
          p.Origin = TFloatPoint{float((r.Right - r.Left - ww) * 0.5 + r.Left), float(r.Top)};
        } else {
          const double w = wh * RefSize.cx / RefSize.cy;
          p.SceneSize = TFloatSize{float(w), float(wh)};
          p.Origin = TFloatPoint{float(r.Left), float((r.Bottom - r.Top - wh) * 0.5 + r.Top)};
        }
        // A viewer or show without area gives no usable space: the pictures stay in the show's.
        if (std::isfinite(p.SceneSize.CX) && std::isfinite(p.SceneSize.CY) && p.SceneSize.CX > 0 &&
            p.SceneSize.CY > 0)
          screen->SetScreenState(p);
        if (RootItem) RootItem->DrawHider(drawer);
      }
      if (index == LogoIndex && LogoLUT) {
        // The wrapper is made at the first drawing of a logo with a LUT and kept for later frames,
        // since filling it needs the screen.
        if (!LogoGrade) LogoGrade = New<TColorGradeWrapper>(nullptr);
        LogoGrade->SetType(screen, ft_Cube, LogoLUT.Get());
        slot.Params.ColorGrade =
            TColorGradeParams{0, LogoGrade->Texture.Get(), LogoGrade->Texture.Get(), cgt_Cube};
      }
      drawer->DrawImage(slot.Image.Get(), slot.Params, T3DPoint{slot.Pos.X, slot.Pos.Y, 0}, slot.Pivot,
                        T3DVector{slot.AxisX.X, slot.AxisX.Y, 0}, T3DVector{slot.AxisY.X, slot.AxisY.Y, 0});
    }
  }
  // Covers the case where no panel picture triggers the hider in the loop. The guard has restored
  // the stored state by now.
  if ((!NavPanel || HideNavPanel) && RootItem) RootItem->DrawHider(drawer);
  // Cleared at the end, so flags raised during this drawing do not ask for another frame.
  ModifiedFlag1 = false;
  ModifiedFlag2 = false;
}

// ---------------------------------------------------------------------------------------------
// Opening

TRef<TThirdSlide> LoadThirdSlide(TFileAccessor* fileAccessor, TIniFile* ini, const TSize& windowSize,
                                 const TOnIsPlaying& onIsPlaying, bool noNavPanel, double totalTime,
                                 double volume, const TOnValueChange& onPosChange,
                                 const TOnValueChange& onSetVolume, const TNotifyEvent& onPauseChange,
                                 bool noControls, TRootItem* rootItem, TColorProfile* displayProfile) {
  ORV_ASSERT(fileAccessor, "LoadThirdSlide: no file accessor");
  TRef<TThirdSlide> o = New<TThirdSlide>();
  o->OnIsPlaying = onIsPlaying;
  o->OnPosChange = onPosChange;
  o->OnSetVolume = onSetVolume;
  o->OnPauseChange = onPauseChange;
  o->RootItem = rootItem;
  o->FileAccessor = TRef<TFileAccessor>(fileAccessor);
  o->Ini = TRef<TIniFile>(ini);
  o->TotalTime = totalTime;
  o->Volume = volume;
  o->WindowSize = windowSize;
  ORV_ASSERT(ini && ini->FindSection(u"Main"), "LoadThirdSlide: no [Main] section");

  // Must precede the logo and the panel, which are sized and placed from ShowRect.
  o->ShowRect = TRect{0, 0, ReadInteger(ini, u"Main", u"opt_scr_width", 1920),
                      ReadInteger(ini, u"Main", u"opt_scr_height", 1080)};

  const std::u16string logo = ReadString(ini, u"Main", u"opt_logo_fn", u"");
  if (!logo.empty() && ReadBool(ini, u"Main", u"opt_logo", false)) {
    TBitmapExtParams params = DEFBITMAPEXTPARAMS;
    params.Opacity = float(ReadFloat(ini, u"Main", u"opt_logo_opacity", 100));
    TFloatPoint position, anchor;
    AlignOffsetToPosition(LogoAlign(ReadInteger(ini, u"Main", u"opt_logo_pos", 0)),
                          float(ReadFloat(ini, u"Main", u"opt_logo_offset", 0)), position, anchor);
    o->LogoIndex = o->AddLogo(logo, position, anchor, float(ReadFloat(ini, u"Main", u"opt_logo_size", 10)),
                              displayProfile, params);
  }

  // 999 stands for no picture and matches no slot in so short a list. Set before AddNavPanel,
  // whose hooks may store the real indexes.
  o->NavImageIndex = o->ExitImageIndex = 999;

  if (!noControls && !noNavPanel && ReadInteger(ini, u"Main", u"opt_hidecursor", 2) != 1 &&
      ReadBool(ini, u"Main", u"opt_fcp", false)) {
    TRef<TStringList> buttons = New<TStringList>();
    // The keys count from 1, so the first label is opt_newnavbutton1. A zero or negative count
    // adds none.
    const int32_t count = std::min(ReadInteger(ini, u"Main", u"opt_newnavbuttons_count", 0), kMaxNavButtons);
    for (int32_t i = 1; i <= count; ++i)
      buttons->Add(ReadString(ini, u"Main", u"opt_newnavbutton" + IntToStr(i), u""));
    float viewScale;
    TFloatPoint position, anchor;
    o->NavPlacement(viewScale, position, anchor);
    o->HideNavBar = ReadBool(ini, u"Main", u"opt_hidenavbar", false);
    // A bar that hides itself starts out hidden with opacity 0, so the two fields agree from the
    // first step and the bar fades in once the mouse moves.
    o->NavHidden = o->HideNavBar;
    // Seconds in the show, milliseconds in the detector: 2.5 becomes 2500. NaN is turned into 0
    // separately, since clamp would let it through and its conversion to an integer is undefined.
    const double interval = ReadFloat(ini, u"Main", u"opt_nav_hideinterval", 0) * 1000;
    o->MoveDetector->RestInterval =
        uint32_t(std::clamp(std::isnan(interval) ? 0.0 : interval, 0.0, 4294967295.0));
    o->MoveDetector->Reset(true);
    o->HideFadeOut = ReadInteger(ini, u"Main", u"opt_nav_hidefadeout", 1000);
    o->FadeIn = ReadInteger(ini, u"Main", u"opt_nav_fadein", 500);
    o->WindowBottom = ReadBool(ini, u"Main", u"opt_nav_wndbottom", true);
    o->NavOpacity = o->HideNavBar ? 0 : 100;
    const bool videoExit = ReadBool(ini, u"Main", u"opt_nav_videoexit", true) &&
                           (ReadBool(ini, u"Main", u"opt_scr_full", true) ||
                            ReadBool(ini, u"Main", u"opt_withoutborder", false));
    o->AddNavPanel(ReadString(ini, u"Main", u"opt_nav_inifile", u""), buttons,
                   ReadBool(ini, u"Main", u"opt_nav_usevideoscale", false),
                   ReadInteger(ini, u"Main", u"opt_nav_hue", 0),
                   ReadBool(ini, u"Main", u"opt_nav_showbg", false), viewScale, position, anchor, totalTime,
                   volume, videoExit);
  }
  return o;
}

}  // namespace orv
