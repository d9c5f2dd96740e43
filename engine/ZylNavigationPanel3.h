#pragma once
// The on-screen navigation bar of a playing show as the overlay sees it. The bar itself (a kind of
// the player, made through AllocNavBar) paints into bitmaps of its own; the panel reads the bar's
// description file from the show, connects the bar to the engine and to the show's pictures, places
// every new bitmap of the bar on the overlay's drawing space and hands it over as a picture, passes
// the mouse events that fall on the bar into the bar's pixels, and turns a clicked cell into a show
// action. Main thread only, inside the overlay's calls.

#include <cstdint>
#include <string>

#include "drawing/DrawManager3D3.h"
#include "engine/CustomNavBar.h"
#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxStrings.h"
#include "imaging/qxImage.h"
#include "show/loading/ZylActionTypes.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace orv {

// The overlay's picture hook: Index -1 appends the picture and receives its index, any other index
// replaces the picture there.
using TOnDrawOverlayImage =
    TMethod<void(TImage* image, const TBitmapExtParams& params, const TRect& rect, int32_t& index)>;

class TNavPanel : public TRefObject {
 public:
  void Dispose() override;

  // Where the bar goes: the classic bar ViewScale percent of Rect's height high, placed by Position
  // and Anchor; the video bar at its own size on the bottom edge. The bar learns a new width at the
  // next InitNavBar.
  void SetScreenRect(float viewScale, const TFloatPoint& position, const TFloatPoint& anchor,
                     const TRect& rect);
  // Builds the bar anew from the description file FileName of the show; a missing file, or no bar
  // kinds behind AllocNavBar, leave the panel without a bar.
  void InitNavBar(const std::u16string& fileName, double totalTime, double volume, bool useVideoScale,
                  bool videoExit);
  // The bar follows the show time.
  void OnTimer(double time);
  // The mouse steps, in the overlay's pixels; Action receives the show action of a clicked cell, or
  // tpa_Zaglushka for an event the panel took without one, and is left alone when the step does not
  // concern the panel. Button 1 is the left button.
  void MouseDown1(TRefObject* overlay, int32_t button, TShiftState shift, int32_t x, int32_t y,
                  TZylActionInfo& action);
  void MouseMove1(TRefObject* overlay, TShiftState shift, int32_t x, int32_t y, TZylActionInfo& action);
  void MouseUp1(TRefObject* overlay, int32_t button, TShiftState shift, int32_t x, int32_t y,
                TZylActionInfo& action);
  // On the bar's picture, or with the video bar on its exit picture.
  bool GetMouseInPanel(int32_t x, int32_t y) const;
  // With the video bar's exit button in use, whether Y lies in the upper half of the screen rectangle;
  // kept for IsExitArea.
  bool VideoExitArea(int32_t x, int32_t y);
  bool IsExitArea();

  // The bar's events.
  void OnNavBarDraw(TRefObject* sender, const TRect& rect);
  void OnExitDraw(TRefObject* sender, const TRect& rect);
  void OnBmpRequest(TRefObject* sender, const std::u16string& name, TRef<TSysBitmap>& bitmap);
  void ObjectClick(TRefObject* sender, int32_t index);
  double OnGetTotalTime(TRefObject* sender);

  bool Pressed = false;
  TRef<TImage> BarImage;
  TRef<TImage> ExitImage;
  int32_t BarIndex = -1;
  int32_t ExitIndex = -1;
  TRef<TCustomNavBar> NavBar;
  TRect BarRect{0, 0, 0, 0};
  TRect ExitRect{0, 0, 0, 0};
  float ViewScale = 0;
  TFloatPoint Position{0, 0};
  TFloatPoint Anchor{0, 0};
  TRect ScreenRect{0, 0, 0, 0};
  bool ScreenRectSet = false;
  bool MouseOver = false;
  bool InExitArea = false;
  TZylActionInfo Action;
  double TotalTime = 0;
  bool VideoStyle = false;
  // The names of the cells to show, in order.
  TRef<TStringList> Buttons;
  bool ShowBg = false;
  int32_t Hue = 0;
  // The engine's handlers, handed to the bar.
  TOnIsPlaying OnIsPlaying;
  TOnValueChange OnPosChange;
  TOnValueChange OnSetVolume;
  TNotifyEvent OnPauseChange;
  TRef<TFileAccessor> FileAccessor;
  TOnDrawOverlayImage OnDrawBar;
  TOnDrawOverlayImage OnDrawExit;

 private:
  // The guarded part of the three mouse steps: the event handed to the bar's picture or to its exit
  // picture.
  void PassMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action);
  // The end of every step: MouseOver, and the action for the caller when the step acted.
  void FinishMouse(bool acted, int32_t x, int32_t y, TZylActionInfo& action);
};

}  // namespace orv
