#pragma once
// The navigation bar a show may lay over its slides, as its owner (the engine's navigation panel)
// sees it. A bar never touches a window: it paints into a 32-bit bitmap of its own and tells its
// owner through events what it painted and what the user asked for (a button, a seek, pause,
// volume). The kinds live in player/ and reach the engine through the AllocNavBar hook, which they
// fill at their unit start.
//
// The owner drives a bar in one order, on which both kinds rely: assign the events (before Init,
// since loading the skin already requests images), set ShowBackground and Hue, Init with the skin
// tree and its folder, SetBufferWidth, then SetBufferHeight or SetVertScale, SetOrder, SetTime with
// 0 and SetVolume; afterwards SetTime on every tick and DoMouse for mouse events over the bar while
// it has a buffer. Main thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "app/qxInputTypes.h"
#include "foundation/SysObj.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "storage/qxIni.h"

namespace orv {

// The buffer has been repainted; DrawRect in buffer pixels.
using TOnDraw = TMethod<void(TRefObject* sender, const TRect& drawRect)>;
// A button was clicked: its index in Order (the video bar adds -1 play/pause and -2 exit).
using TOnObjectClick = TMethod<void(TRefObject* sender, int32_t objectIndex)>;
// Asks for the bitmap of the skin image FN. The bar passes FD as nil; the owner puts a new bitmap in
// it, or leaves it nil when the image cannot be loaded. The bar owns what it receives.
using TOnBmpRequest = TMethod<void(TRefObject* sender, const std::u16string& fn, TRef<TSysBitmap>& fd)>;
using TOnIsPlaying = TMethod<bool(TRefObject* sender)>;
// True while the mouse is over the exit button shown apart from the bar.
using TIsExitArea = TMethod<bool()>;
// The show's total time in milliseconds.
using TOnGetTotalTime = TMethod<double(TRefObject* sender)>;
using TOnValueChange = TMethod<void(TRefObject* sender, double value)>;

// The largest side of any bitmap a bar makes from its skin (buffer, caches, glyphs), in pixels, and
// the largest cell grid a skinned bar accepts on either axis. A skin asking for more is refused, so a
// show cannot make the player allocate without bound. Tests and fuzz targets may lower the side.
extern int32_t NavBarMaxSide;
constexpr int32_t NavBarMaxGrid = 64;

// Skin values may be anything a show holds, so the bars' geometry is reckoned in 64 bits or doubles
// and brought back into 32 bits through these: a value beyond the range becomes its nearest end, a
// NaN becomes 0.
constexpr int32_t NavClamp32(int64_t v) {
  return v < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
         : v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                   : int32_t(v);
}
// Rounded to the nearest integer, halves to even.
inline int32_t NavRound(double v) {
  if (std::isnan(v)) return 0;
  return NavClamp32(int64_t(std::clamp(std::nearbyint(v), -4e18, 4e18)));
}
// Truncated toward zero.
inline int32_t NavTrunc(double v) {
  if (std::isnan(v)) return 0;
  return NavClamp32(int64_t(std::clamp(std::trunc(v), -4e18, 4e18)));
}

class TCustomNavBar : public TRefObject {
 public:
  // Frees both buffers.
  void Dispose() override;

  // Reads the skin. The bar takes the tree over; Path is the skin file's folder, ending with a path
  // delimiter, and goes in front of every image name the bar requests.
  virtual void Init(TRef<TIniFile> ini, const std::u16string& path) = 0;
  // Keeps the first Count entries of the array as Order (a Count above the array's length is cut to
  // it, a negative one counts as 0). The kinds call this first, then build and paint their buttons.
  virtual void SetOrder(std::span<const int32_t> order, int32_t count);
  // One mouse event in buffer pixels (exit-buffer pixels while OnIsExitArea answers true); button 1
  // is the left button.
  virtual void DoMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action) = 0;
  // The show time, milliseconds.
  virtual void SetTime(double time) = 0;
  // The volume, 0 to 1.
  virtual void SetVolume(double volume) = 0;
  virtual void SetBufferWidth(int32_t width) = 0;
  virtual void SetBufferHeight(int32_t height) = 0;
  // The screen's vertical pixels per inch divided by 96.
  virtual void SetVertScale(double scale) = 0;

  // The button names, filled by Init; made and freed by the kind.
  TRef<TStringList> Names;
  // The buttons shown, in display order, as indices into Names.
  std::vector<int32_t> Order;
  // The bar's picture: 32-bit BGRA with alpha.
  TRef<TSysBitmap> Buffer;
  // The picture of the exit button shown apart from the bar (video bar only).
  TRef<TSysBitmap> ExitBuffer;
  TOnDraw OnDraw;
  TOnDraw OnExitDraw;
  TOnObjectClick OnObjectClick;
  TOnIsPlaying OnIsPlaying;
  TOnBmpRequest OnBmpRequest;
  TOnGetTotalTime OnGetTotalTime;
  TOnValueChange OnPosChange;
  TOnValueChange OnVolumeChange;
  TNotifyEvent OnPauseChange;
  TIsExitArea OnIsExitArea;
  // Draw the background cells (skinned bar).
  bool ShowBackground = false;
  // Hue shift in degrees of the skinned bar's picture.
  int32_t Hue = 0;
};

// Makes a bar of a kind: "video" for the video-player bar, anything else for the skinned bar. The
// caller owns the new bar. Nil until the bar units start; each unit that fills it keeps the value
// before it and hands on the kinds it does not make.
using TAllocNavBarFunc = TRef<TCustomNavBar> (*)(const std::u16string& kind);
extern TAllocNavBarFunc AllocNavBar;

}  // namespace orv
