/*
 * Runs a navigation bar inside the overlay: InitNavBar reads the description, connects the bar's
 * events, then sizes, orders and presets it, and the draw handlers turn its bitmaps into overlay
 * pictures. Those handlers also store BarRect and ExitRect, which hit testing and mouse mapping
 * read, so before a first draw no point counts as on the bar. SetScreenRect has to come before
 * InitNavBar, which takes the bar's size from ScreenRect. The three mouse steps share Action: a
 * step resets it, a click reported to ObjectClick while the bar handles the event may set it, and
 * FinishMouse passes it on.
 */
#include "engine/ZylNavigationPanel3.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "app/wpScreen.h"
#include "engine/ZylTextTypes.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// Right and bottom edges lie outside, so an empty rectangle such as the initial {0, 0, 0, 0}
// contains no point.
bool InRect(const TRect& r, int32_t x, int32_t y) {
  return r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom;
}

// The folder the bar's cell pictures are named relative to: FileName up to and including its last
// separator, which is "/" for a name that begins with one and "\" otherwise.
std::u16string NavBarFolder(const std::u16string& fileName) {
  const char16_t separator = !fileName.empty() && fileName[0] == u'/' ? u'/' : u'\\';
  const size_t last = fileName.rfind(separator);
  // The separator stays in the result: "/a/b.ini" gives "/a/", and a name without a separator
  // gives an empty folder.
  return last == std::u16string::npos ? std::u16string() : fileName.substr(0, last + 1);
}

}  // namespace

void TNavPanel::Dispose() {
  BarImage = nullptr;
  ExitImage = nullptr;
  NavBar = nullptr;
  Buttons = nullptr;
  FileAccessor = nullptr;
  TRefObject::Dispose();
}

void TNavPanel::SetScreenRect(float viewScale, const TFloatPoint& position, const TFloatPoint& anchor,
                              const TRect& rect) {
  // Nothing is redrawn here; BarRect and ExitRect keep their old places until the bar next draws.
  ViewScale = viewScale;
  Position = position;
  Anchor = anchor;
  ScreenRect = rect;
  ScreenRectSet = true;
}

void TNavPanel::InitNavBar(const std::u16string& fileName, double totalTime, double volume,
                           bool useVideoScale, bool videoExit) {
  // The old bar goes first, so an early return below leaves the panel without one.
  NavBar = nullptr;
  TotalTime = totalTime;
  ORV_ASSERT(FileAccessor, "TNavPanel.InitNavBar: no file accessor");
  if (!FileAccessor) return;
  TRef<TStream> stream = FileAccessor->GetStream(fileName);
  if (!stream) return;
  TRef<TIniFile> ini = New<TIniFile>();
  ini->LoadFromStream(stream.Get());
  stream = nullptr;
  VideoStyle = ini->ReadBool(u"Common", u"VideoStyle", false);
  // Without the player's bar kinds (a program or test that does not start them) there is no bar.
  if (!AllocNavBar) return;
  TRef<TCustomNavBar> bar = AllocNavBar(VideoStyle ? u"video" : u"");
  if (!bar) return;
  NavBar = bar;
  // VideoExitArea tests whether the bar's OnIsExitArea is set, so leaving it empty here also keeps
  // mouse events away from the exit picture.
  const bool exitApart = videoExit && VideoStyle;
  bar->OnDraw = TOnDraw::Of<&TNavPanel::OnNavBarDraw>(this);
  bar->OnExitDraw = exitApart ? TOnDraw::Of<&TNavPanel::OnExitDraw>(this) : TOnDraw();
  bar->OnBmpRequest = TOnBmpRequest::Of<&TNavPanel::OnBmpRequest>(this);
  bar->OnObjectClick = TOnObjectClick::Of<&TNavPanel::ObjectClick>(this);
  // The engine's handlers, ShowBg and Hue are handed over at this point; a later change in the
  // panel reaches the bar at the next InitNavBar.
  bar->OnIsPlaying = OnIsPlaying;
  bar->OnPosChange = OnPosChange;
  bar->OnVolumeChange = OnSetVolume;
  bar->OnPauseChange = OnPauseChange;
  bar->OnGetTotalTime = TOnGetTotalTime::Of<&TNavPanel::OnGetTotalTime>(this);
  bar->OnIsExitArea = exitApart ? TIsExitArea::Of<&TNavPanel::IsExitArea>(this) : TIsExitArea();
  bar->ShowBackground = ShowBg;
  bar->Hue = Hue;
  // Runs after the handlers are attached, so that events raised during loading already reach the
  // panel.
  bar->Init(ini, NavBarFolder(fileName));
  // The bar's events may have rebuilt the panel's bar meanwhile; the rest concerns this one only.
  if (NavBar != bar) return;
  bar->SetBufferWidth(ScreenRect.Right - ScreenRect.Left);
  // With a ScreenRect 1080 high and a ViewScale of 10 the buffer becomes 108 high; otherwise the
  // scale follows the screen density, 144 PPI giving 1.5.
  if (useVideoScale)
    bar->SetBufferHeight(NavRound(double(float(ScreenRect.Bottom - ScreenRect.Top) * ViewScale * 0.01f)));
  else
    bar->SetVertScale(Screen()->GetPPI().cy / 96.0);
  // Holds indexes into the bar's Names in the sequence of Buttons; names the bar lacks are
  // skipped. Buttons "exit", "home" against Names "home", "pause", "exit" give {2, 0}.
  std::vector<int32_t> order;
  if (Buttons && bar->Names)
    for (int32_t i = 0; i < Buttons->GetCount(); ++i)
      if (const int32_t index = bar->Names->IndexOf(Buttons->GetString(i)); index >= 0)
        order.push_back(index);
  bar->SetOrder(order, int32_t(order.size()));
  bar->SetTime(0);
  bar->SetVolume(volume);
}

void TNavPanel::OnTimer(double time) {
  if (NavBar) NavBar->SetTime(time);
}

void TNavPanel::OnNavBarDraw(TRefObject*, const TRect&) {
  if (!OnDrawBar || !ScreenRectSet || !NavBar) return;
  TSysBitmap* bitmap = NavBar->Buffer.Get();
  // A bar without a picture, or with one of no area, gives no picture (its aspect is undefined).
  if (!bitmap || bitmap->Width < 1 || bitmap->Height < 1) return;
  if (VideoStyle) {
    BarRect = PositionToScreenRect({0, 100}, {0, 100}, ScreenRect, bitmap->Width, bitmap->Height);
  } else {
    // The height comes from the screen and the width keeps the bitmap's proportions: 10 percent of
    // 1000 is 100, and an 800 by 80 bitmap then becomes 1000 wide.
    const int32_t h = NavRound(double(float(ScreenRect.Bottom - ScreenRect.Top) * ViewScale / 100));
    const int32_t w = NavRound(double(h) * bitmap->Width / bitmap->Height);
    BarRect = PositionToScreenRect(Position, Anchor, ScreenRect, w, h);
  }
  BarImage = AllocImageFromBitmap(TRef<TBitmap>(bitmap), u"");
  // InitNavBar leaves BarIndex alone, so a rebuilt bar replaces the former picture instead of
  // adding another.
  OnDrawBar(BarImage.Get(), DEFBITMAPEXTPARAMS, BarRect, BarIndex);
}

void TNavPanel::OnExitDraw(TRefObject*, const TRect& rect) {
  if (!OnDrawExit || !ScreenRectSet || !NavBar || !NavBar->ExitBuffer) return;
  // Pinned to the top right corner at the size of rect: 60 by 40 on a screen 1920 wide from 0
  // gives {1860, 0, 1920, 40}.
  ExitRect = TRect{ScreenRect.Right - (rect.Right - rect.Left), ScreenRect.Top, ScreenRect.Right,
                   ScreenRect.Top + (rect.Bottom - rect.Top)};
  ExitImage = AllocImageFromBitmap(TRef<TBitmap>(NavBar->ExitBuffer.Get()), u"");
  OnDrawExit(ExitImage.Get(), DEFBITMAPEXTPARAMS, ExitRect, ExitIndex);
}

// On any failure bitmap is left as the caller passed it.
void TNavPanel::OnBmpRequest(TRefObject*, const std::u16string& name, TRef<TSysBitmap>& bitmap) {
  ORV_ASSERT(FileAccessor, "TNavPanel.OnBmpRequest: no file accessor");
  if (!FileAccessor) return;
  TRef<TImage> image = FileAccessor->GetImage(name);
  if (!image || !image->Store) return;
  TBitmap* level = image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass());
  if (!level) return;
  // A copy: the bar owns what it receives, the store keeps its own.
  TRef<TBitmap> copy = level->Duplicate();
  if (TSysBitmap* sys = dynamic_cast<TSysBitmap*>(copy.Get())) bitmap = TRef<TSysBitmap>(sys);
}

// A non-negative index is a position in Order, not a cell: with Order {2, 0}, index 1 means cell
// 0. A name without an entry in the table leaves Action unchanged.
void TNavPanel::ObjectClick(TRefObject*, int32_t index) {
  if (!NavBar) return;
  if (index >= 0 && size_t(index) < NavBar->Order.size()) {
    if (!NavBar->Names) return;
    const int32_t cell = NavBar->Order[size_t(index)];
    if (cell < 0 || cell >= NavBar->Names->GetCount()) return;
    const std::u16string name = WideLowerCase(NavBar->Names->GetString(cell));
    static constexpr struct {
      std::u16string_view Name;
      TZylAction Act;
    } kCellActions[] = {{u"home", tpa_GoToSlide}, {u"forward", tpa_Next}, {u"backward", tpa_Prev},
                        {u"print", tpa_Print},    {u"pause", tpa_Pause},  {u"help", tpa_Help},
                        {u"exit", tpa_Exit}};
    for (const auto& c : kCellActions)
      if (name == c.Name) Action.Action = c.Act;
    return;
  }
  if (VideoStyle && index == -1) Action.Action = tpa_Pause;
  if (VideoStyle && index == -2) Action.Action = tpa_Exit;
}

double TNavPanel::OnGetTotalTime(TRefObject*) {
  return TotalTime;
}

bool TNavPanel::GetMouseInPanel(int32_t x, int32_t y) const {
  // ExitRect is not cleared when the bar is rebuilt, so VideoStyle keeps an earlier video bar's
  // exit place from counting.
  return InRect(BarRect, x, y) || (VideoStyle && InRect(ExitRect, x, y));
}

bool TNavPanel::VideoExitArea(int32_t, int32_t y) {
  // For a screen from 0 to 1080, y 539 is in the exit area and 540 is not.
  InExitArea = NavBar && NavBar->OnIsExitArea && (double(ScreenRect.Top) + ScreenRect.Bottom) * 0.5 > y;
  return InExitArea;
}

bool TNavPanel::IsExitArea() {
  return InExitArea;
}

void TNavPanel::PassMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action) {
  // Settled before the event is passed on, because the bar can ask IsExitArea while handling it.
  const bool toExit = VideoExitArea(x, y);
  if (!NavBar) return;
  TSysBitmap* bitmap = toExit ? NavBar->ExitBuffer.Get() : NavBar->Buffer.Get();
  const TRect& target = toExit ? ExitRect : BarRect;
  if (!bitmap || target.Left >= target.Right || target.Top >= target.Bottom) return;
  // Kept alive through the call: a click may make the engine rebuild the bar.
  TRef<TCustomNavBar> bar = NavBar;
  // Scales from the drawn rectangle to bitmap pixels: x 300 in a target from 100 to 500 is pixel
  // 400 of an 800 wide bitmap. Points outside are not clamped, so x 50 gives -100.
  bar->DoMouse(
      button, shift,
      NavRound(double(bitmap->Width) * (double(x) - target.Left) / (double(target.Right) - target.Left)),
      NavRound(double(bitmap->Height) * (double(y) - target.Top) / (double(target.Bottom) - target.Top)),
      action);
}

void TNavPanel::FinishMouse(bool acted, int32_t x, int32_t y, TZylActionInfo& action) {
  // Updated even when the step did not act, since the next step reads it.
  MouseOver = GetMouseInPanel(x, y);
  if (!acted) return;
  if (MouseOver && Action.Action == tpa_None) Action.Action = tpa_Zaglushka;
  action = Action;
}

void TNavPanel::MouseDown1(TRefObject*, int32_t button, TShiftState shift, int32_t x, int32_t y,
                           TZylActionInfo& action) {
  Action = DefAction;
  // MouseOver still holds the result of the previous step here, so the first event after the
  // pointer leaves the bar is passed on too.
  const bool acts = (GetMouseInPanel(x, y) || MouseOver) && button == 1;
  if (acts) {
    PassMouse(button, shift, x, y, mDown);
    Pressed = true;
  }
  FinishMouse(acts, x, y, action);
}

void TNavPanel::MouseMove1(TRefObject*, TShiftState shift, int32_t x, int32_t y, TZylActionInfo& action) {
  Action = DefAction;
  // Pressed keeps a drag going to the bar after the pointer has left it.
  const bool acts = GetMouseInPanel(x, y) || MouseOver || Pressed;
  if (acts) PassMouse(1, shift, x, y, mMove);
  FinishMouse(acts, x, y, action);
}

void TNavPanel::MouseUp1(TRefObject*, int32_t button, TShiftState shift, int32_t x, int32_t y,
                         TZylActionInfo& action) {
  Action = DefAction;
  // A release outside the bar still counts after a press on it, so that the bar sees the end of a
  // drag and Pressed is cleared.
  const bool acts = (GetMouseInPanel(x, y) || MouseOver || Pressed) && button == 1;
  if (acts) {
    PassMouse(button, shift, x, y, mUp);
    Pressed = false;
  }
  FinishMouse(acts, x, y, action);
}

}  // namespace orv
