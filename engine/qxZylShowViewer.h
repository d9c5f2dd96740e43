#pragma once
// The control that fills the player's main window with a show. It owns the playback engine (made on
// the first open) and the play animator, places and sizes the window as the show asks (full screen
// on the chosen monitor, or a window scaled to fit it), turns window paints and animation turns into
// engine frame steps, hands keys, mouse and wheel to the main window's handlers and passes the
// engine's events (first draw, position, actions, snapshots, window mode) on.
//
// The first two paint requests only ask for an animation pulse: the first visible frame comes from
// an animation turn, when the engine is ready for it.
//
// Main thread only.

#include <cstdint>

#include "app/qxInputTypes.h"
#include "engine/qxFrame3DPanel.h"
#include "engine/qxZylEngine2.h"
#include "foundation/qxColorTypes.h"
#include "imaging/qxImage.h"
#include "show/loading/ZylActionTypes.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"

namespace orv {

using TViewerMouseEvent =
    TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action)>;
using TViewerWheelEvent = TMethod<void(TShiftState shift, int32_t x, int32_t y, int32_t delta)>;
// The handler sets Key to 0 to consume the key.
using TViewerKeyEvent = TMethod<void(TShiftState shift, uint16_t& key, TKeyAction action)>;
using TViewerPosEvent = TMethod<void(TRefObject* sender, int32_t position, bool ended)>;
using TViewerActionEvent = TMethod<void(TRefObject* sender, const TZylActionInfo& action)>;
using TViewerSnapshotEvent = TMethod<void(TRefObject* sender, TImage* image)>;

class TZylShowViewer : public TFrame3DPanel {
 public:
  // Fills the root control of the window; nil services are reported. Paused, without an engine.
  explicit TZylShowViewer(TFormServices* formServices);
  // Pauses the animator, then lets the engine and the animator go.
  void Dispose() override;

  // Makes the engine on first use, places the window from the show's window keys at once, and opens
  // a copy of the tree on a copy of the accessor at Position (ms).
  void Open(TFileAccessor* accessor, TIniFile* ini, int32_t position);
  void SetPause(bool value);
  bool GetPause() const { return Paused; }
  // Negative positions and a viewer without an engine are ignored. While paused, animation pulses
  // are asked for until the new position's slides are preloaded, then the show repaints once.
  void SetPosition(int32_t position);
  void SetPosition(int32_t position, bool pause);
  // Whether the mouse is over something that acts (an object with an action, the navigation panel).
  bool ProcessMouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action);
  bool ProcessMouseEx(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action,
                      const TZylActionInfo& mappedAction);
  // Requests performed by the engine in its next frame step; nothing without an engine.
  void PostHelp();
  void PostCloseDialog();
  void AsyncGetSnapshot();
  void SetEnabledRepStop(bool value);
  bool GetEnabledRepStop() const { return EnabledRepStop; }
  // The engine's drawing keeps the show's own hider colour; this one stands until a show draws.
  void SetHiderColor(const TFColor& color);
  TFColor GetHiderColor() const { return HiderColor; }

  TZylEngine* GetEngine() const { return Engine.Get(); }
  TPlayAnimator* GetAnimator() const { return Animator.Get(); }
  int32_t GetPosition() const { return Position; }
  int32_t GetLength() const { return Length; }
  int32_t GetPaintCount() const { return PaintCount; }
  bool GetOpening() const { return Opening; }
  bool GetWaitPreload() const { return WaitPreload; }

  // Engine callbacks (main thread).
  void DoFirstDraw(TRefObject* sender);
  void DoChangePos(TCustomZylEngine* sender, int32_t position, int32_t length, bool ended);
  // Event 12 to OnAction, 14 to OnSnapshot, 17 places the window; others are ignored.
  void DoCallback(TCustomZylEngine* sender, TZylEventData* event);
  void DoRefresh3D(TRefObject* sender);
  // The animator's turn: the engine's frame step, which repaints the show at once when its picture
  // changed. Whether it painted.
  bool DoTimeDraw(double time, bool paused);
  // The animator's question after a turn that drew nothing: the engine's answer.
  bool IsQuiet();
  // Paints the window now, for the frame the engine's step prepared.
  void PaintTurn(TRefObject* sender);

  // Frame control hooks.
  void DoPaint(TDrawSurface* surface) override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoAfterSetSize() override;
  void DoAnimate() override;
  void DoKeyboard(TKeyboardData* key) override;
  // After the panel's own mapping the engine draws: within an animation turn's paint the frame its
  // step prepared; any other paint (the window exposed or resized) runs the engine's whole step as a
  // device refresh, which paints whatever changed.
  void DoPaint3D(T3DScreen* screen, const TRect& rect, const TRect& clip) override;
  // The viewer's copy of the project tree just before the engine opens it.
  virtual void DoSourceUpdate(TIniFile* /*ini*/) {}

  int32_t Cursor = 0;  // reported for every mouse event over the viewer
  TViewerMouseEvent OnMouse;
  TViewerWheelEvent OnWheel;
  TViewerKeyEvent OnKey;
  TViewerPosEvent OnChangePos;
  TViewerActionEvent OnAction;
  TViewerSnapshotEvent OnSnapshot;

 protected:
  // The engine on first use, then the window placed from the project's window keys.
  void Init(TIniFile* ini);
  // The drawing rectangle follows the viewer; the overlay its size, once the window is placed.
  void Realign();
  // Width, height and mode 0 (full screen), 1 (framed window) or 2 (frameless window).
  void PlaceWindow(int32_t width, int32_t height, int32_t mode);
  void PerformAnimateInPause();
  void CheckPreloaded(bool refresh);

  TRef<TZylEngine> Engine;       // NOLINT(readability-identifier-naming): the design's name
  TRef<TPlayAnimator> Animator;  // NOLINT(readability-identifier-naming): the design's name
  bool Paused = true;            // NOLINT(readability-identifier-naming): the design's name
  int32_t Position = 0;          // NOLINT(readability-identifier-naming): the design's name
  int32_t Length = 0;            // NOLINT(readability-identifier-naming): the design's name
  TFColor HiderColor{0, 0, 0};   // NOLINT(readability-identifier-naming): the design's name
  bool EnabledRepStop = false;   // NOLINT(readability-identifier-naming): the design's name
  bool WaitPreload = false;      // NOLINT(readability-identifier-naming): the design's name
  int32_t PaintCount = 0;        // NOLINT(readability-identifier-naming): the design's name
  bool Opening = false;          // NOLINT(readability-identifier-naming): the design's name
};

// The window rectangle of a show of Size (frame excluded) on Desk: scaled down, keeping its aspect,
// when it and the window frame do not fit, and centred. Non-positive sizes count as 640 x 480.
TRect ShowWindowRect(const TRect& desk, TSize size, const TSize& frame);

}  // namespace orv
