/*
 * Answers questions about monitors, scale and pointer by asking the installed display provider and
 * turning its points into backing pixels with the first window's scale. UpdateInfo takes a
 * snapshot of the display ids, while rectangles, scale, depth and rate are asked for on each call.
 * The main display's id is read once, in the constructor, so the provider has to be in place
 * before the first call of Screen(). Without a provider the queries fall back to neutral values
 * such as 0 or a scale of 1.
 */
#include "app/wpScreen.h"

#include <cmath>
#include <limits>

#include "foundation/qxUnits.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

TRef<TDisplayProvider> DisplayProvider;

namespace {

const TPortingHook DisplayProviderFilled("DisplayProvider", [] { return DisplayProvider != nullptr; });

// Holds the reference that Screen() detaches from its TRef; FreeScreen gives it up.
TScreen* TheScreen = nullptr;
constexpr size_t MAX_DISPLAYS = 1024;

// Both factors start at 1.0, so callers that ignore the result, such as RetinaScale, still have a
// usable scale when there is no provider.
bool FirstScale(double& sx, double& sy) {
  sx = 1.0;
  sy = 1.0;
  return DisplayProvider && DisplayProvider->GetFirstWindowScale(sx, sy);
}

// Right and bottom are exclusive, so zero width and inverted edges both count as empty.
bool IsEmpty(const TRect& r) {
  return r.Left >= r.Right || r.Top >= r.Bottom;
}

// The edges are widened to 64 bits before subtracting, so sides and product may exceed 32 bits.
// Rectangles that merely touch give 0. For {90, 0, 130, 10} and {0, 0, 100, 100} the overlap is 10
// * 10 = 100.
int64_t IntersectArea(const TRect& a, const TRect& b) {
  const int64_t l = std::max(a.Left, b.Left);
  const int64_t t = std::max(a.Top, b.Top);
  const int64_t r = std::min(a.Right, b.Right);
  const int64_t btm = std::min(a.Bottom, b.Bottom);
  if (r <= l || btm <= t) return 0;
  return (r - l) * (btm - t);
}

TRect UnionRect(const TRect& a, const TRect& b) {
  const bool ea = IsEmpty(a);
  const bool eb = IsEmpty(b);
  // This inverted rectangle is itself empty to IsEmpty, so a further union drops it.
  if (ea && eb) return TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  if (ea) return b;
  if (eb) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// The drawing code below the window layer reads the first window's vertical scale through this.
double FirstWindowScaleY() {
  double sx;
  double sy;
  // Unlike FirstScale's default of 1.0, 0.0 tells the reader of the hook that no window scale is
  // known.
  return FirstScale(sx, sy) ? sy : 0.0;
}

void InitScreenUnit() {
  FirstWindowScaleHook = &FirstWindowScaleY;
}

void FreeScreenAtEnd() {
  // The hook is cleared just while it is still this unit's, so a replacement stays installed.
  if (FirstWindowScaleHook == &FirstWindowScaleY) FirstWindowScaleHook = nullptr;
  // The screen goes before the provider, because its Dispose may still have to call EndActivity on
  // it.
  FreeScreen();
  DisplayProvider = nullptr;
}

TUnitRegistration ScreenUnit(uo_wpScreen, "wpScreen", &InitScreenUnit, &FreeScreenAtEnd);

}  // namespace

// The result must fit 32 bits. Ties follow the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t NearestInt(double v) {
  return static_cast<int32_t>(std::nearbyint(v));
}

namespace {

// A rectangle of display points in backing pixels of the first window.
TRect DisplayRectToPixels(const TDisplayRect& b) {
  // The far edges are rounded from the sums, not from rounded sizes, so displays sharing an edge
  // in points share it here too. Rounding happens before scaling: a left edge of 0.5 at scale 2
  // becomes 0, not 1.
  TRect r{NearestInt(b.X), NearestInt(b.Y), NearestInt(b.X + b.W), NearestInt(b.Y + b.H)};
  double sx, sy;
  if (FirstScale(sx, sy)) {
    r = TRect{NearestInt(r.Left * sx), NearestInt(r.Top * sy), NearestInt(r.Right * sx),
              NearestInt(r.Bottom * sy)};
  }
  return r;
}

}  // namespace

TRect wpScreen::TMonitor::GetBoundsRect() const {
  if (!DisplayProvider) return TRect{0, 0, 0, 0};
  return DisplayRectToPixels(DisplayProvider->GetDisplayBounds(DisplayID));
}

TRect wpScreen::TMonitor::GetWorkAreaRect() const {
  if (!DisplayProvider) return TRect{0, 0, 0, 0};
  return DisplayRectToPixels(DisplayProvider->GetDisplayUsableBounds(DisplayID));
}

bool wpScreen::TMonitor::GetPrimary() const {
  // Asks for the main display now, rather than using the id that TScreen keeps.
  return DisplayProvider && DisplayID == DisplayProvider->GetMainDisplay();
}

TScreen::TScreen() {
  if (DisplayProvider) MainDisplay = DisplayProvider->GetMainDisplay();
  UpdateInfo();
}

void TScreen::Dispose() {
  SetBlockPowerSave(false);
  Monitors.clear();
  TRefObject::Dispose();
}

void TScreen::UpdateInfo() {
  // This destroys the monitors, so pointers from GetMonitor or FindSuperiorMonitor must not be
  // kept across a call.
  Monitors.clear();
  if (!DisplayProvider) return;
  std::vector<uint32_t> displays = DisplayProvider->GetDisplays();
  if (displays.size() > MAX_DISPLAYS) displays.resize(MAX_DISPLAYS);
  for (uint32_t id : displays)
    Monitors.push_back(std::make_unique<TScreenMonitor>(id, static_cast<int32_t>(Monitors.size())));
}

TScreenMonitor* TScreen::GetMonitor(int32_t index) const {
  if (index < 0 || index >= GetMonitorsCount()) return nullptr;
  return Monitors[static_cast<size_t>(index)].get();
}

int32_t TScreen::FindSuperiorMonitorIndex(const TRect& r) const {
  if (IsEmpty(r)) return -1;
  int32_t best = -1;
  int64_t bestArea = 0;
  for (int32_t i = 0; i < GetMonitorsCount(); ++i) {
    const int64_t area = IntersectArea(r, Monitors[static_cast<size_t>(i)]->GetBoundsRect());
    // The strict comparison keeps the lower index on equal areas and leaves -1 when nothing
    // overlaps.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return best;
}

TScreenMonitor* TScreen::FindSuperiorMonitor(const TRect& r) const {
  if (Monitors.empty()) return nullptr;
  const int32_t i = FindSuperiorMonitorIndex(r);
  return Monitors[static_cast<size_t>(i < 0 ? 0 : i)].get();
}

double TScreen::RetinaScale() const {
  double sx, sy;
  FirstScale(sx, sy);
  return sx;
}

TSize TScreen::GetScreenSize() const {
  const TSize px = DisplayProvider ? DisplayProvider->GetDisplayPixels(MainDisplay) : TSize{0, 0};
  double sx, sy;
  FirstScale(sx, sy);
  // The main display's pixels scale by the horizontal factor both ways, as the display density does.
  return TSize{NearestInt(px.cx * sx), NearestInt(px.cy * sx)};
}

TRect TScreen::GetWorkArea() const {
  const TSize s = GetScreenSize();
  // This is the whole main display; panels are left out only by a monitor's GetWorkAreaRect.
  return TRect{0, 0, s.cx, s.cy};
}

TRect TScreen::GetCenteredWindowPlacement(int32_t width, int32_t height) const {
  const TRect a = GetWorkArea();
  // A window wider than the area gets a negative offset: (100 - 200) / 2 = -50, so it overhangs
  // both sides equally.
  const int32_t left = a.Left + (a.Right - a.Left - width) / 2;
  const int32_t top = a.Top + (a.Bottom - a.Top - height) / 2;
  return TRect{left, top, left + width, top + height};
}

TRect TScreen::GetDesktopWindowRect() const {
  if (Monitors.empty()) return TRect{0, 0, 0, 0};
  // The starting rectangle is empty, so the union ignores it and the origin is not pulled in.
  TRect r{0, 0, 0, 0};
  for (const auto& m : Monitors) r = UnionRect(r, m->GetBoundsRect());
  return r;
}

int32_t TScreen::GetScreenBPP() const {
  return DisplayProvider ? DisplayProvider->GetColorBits(MainDisplay) : 0;
}

int32_t TScreen::GetVRate() const {
  return DisplayProvider ? NearestInt(DisplayProvider->GetRefreshRate(MainDisplay)) : 0;
}

TSize TScreen::GetPPI() const {
  const double s = RetinaScale();
  return TSize{NearestInt(96 * s), NearestInt(96 * s)};
}

TPoint TScreen::GetMousePos() const {
  double x = -2147483647.0;
  double y = -2147483647.0;
  if (!DisplayProvider || !DisplayProvider->GetRecordedMouse(x, y)) {
    // A failed call may have changed the values, so the marker for no position is set again before
    // the test below.
    x = -2147483647.0;
    y = -2147483647.0;
  }
  if (x <= -2147483647.0) {
    if (!DisplayProvider || !DisplayProvider->GetCurrentMouse(x, y)) return TPoint{0, 0};
  }
  // The scale is applied through the density, a whole number: a scale of 1.33 gives 128, and so a
  // factor of 128 / 96.
  const TSize p = GetPPI();
  // The desktop's origin is already the top left: no flip against the screen height.
  return TPoint{NearestInt(p.cx * x / DefaultPPI.cx), NearestInt(p.cy * y / DefaultPPI.cy)};
}

void TScreen::SetBlockPowerSave(bool value) {
  if (value == BlockPowerSave) return;
  if (value) {
    // A refusal leaves Activity null, yet the flag below is still set, so a new attempt needs a
    // call with false first.
    if (DisplayProvider) Activity = DisplayProvider->BeginActivity("Preventing Sleep");
  } else if (Activity) {
    if (DisplayProvider) DisplayProvider->EndActivity(Activity.Get());
    Activity = nullptr;
  }
  BlockPowerSave = value;
}

TScreen* Screen() {
  if (!TheScreen) TheScreen = New<TScreen>().Detach();
  return TheScreen;
}

void FreeScreen() {
  FreeAndNil(TheScreen);
}

TRef<TImage> GetScreenShot(const TRect& r) {
  double sx, sy;
  // The scales are divisors below, so zero and negative ones are turned away here.
  if (!DisplayProvider || !DisplayProvider->GetFirstWindowScale(sx, sy) || sx <= 0 || sy <= 0) return nullptr;
  // Size and sample position are in points. The bitmap's size is truncated later: 5 pixels at
  // scale 2 are 2.5 points, giving 2.
  const double w = std::max(2.0, (r.Right - r.Left) / sx);
  const double h = std::max(2.0, (r.Bottom - r.Top) / sy);
  TFColor c{};
  if (!DisplayProvider->SampleColor(r.Left / sx, r.Top / sy, w, h, c)) return nullptr;
  if (!AllocImageFromBitmap) return nullptr;
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(static_cast<int32_t>(w), static_cast<int32_t>(h), PF_BGR8);
  bmp->FillRect(TRect{0, 0, bmp->Width, bmp->Height}, FColorToFColorA(c, 255));
  return AllocImageFromBitmap(std::move(bmp), u"CocoaScreenShot");
}

}  // namespace orv
