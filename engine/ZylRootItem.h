#pragma once
// The draw item at the top of every frame of a show: the slide, or the outgoing and incoming slides
// of a running transition, and the overlay last. It picks the visible prepared slides for the show
// time, gives them their times, tells whether the picture changed since the last frame, centres each
// slide in the drawing rectangle, sharpens the slides (never the overlay) and paints the hider bars
// around the show when no overlay does.
//
// Main thread only: the engine fills it in its frame step and the scene drawer draws it.

#include <cstdint>
#include <limits>
#include <vector>

#include "drawing/DrawManager3D3.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/qxColorTypes.h"
#include "render3d/Dev3DCore.h"

namespace orv {

class TZylFilter;

class TRootItem : public TDrawItem {
 public:
  explicit TRootItem(bool hiderEnabled);
  void Dispose() override;

  // The slides of this frame from the containers (sorted by start time) at their shared show time
  // plus TimeOffset; false when none has started, and then nothing is drawn.
  bool SetParams(TDrawContainer* const* slides, int32_t count, TDrawItem* overlay, bool playing);
  // The set of items or the transition's phase changed since the last SetParams, the frame's place
  // in the window changed since the last drawing, an item reports a change, or the show time moved
  // since the last drawing while an item cannot tell what the time changes in it.
  bool GetModified() override;
  int32_t GetCount() const { return int32_t(Items.size()); }
  // Nil out of range (and for a missing overlay).
  TDrawItem* GetItem(int32_t index) const;
  void DrawHider(T3DDrawer* drawer);
  // The frame's state with a slide's own size, centred in the drawing rectangle.
  TScreenState GetItemScreenState(TDrawItem* item) const;
  void DrawTo(T3DDrawer* drawer) override;

  bool GetInTransition() const { return InTransition; }
  TZylFilter* GetFilter() const { return Filter; }
  double GetCurrentTime() const { return CurrentTime; }

  TScreenState ScreenState{};
  TFColor HiderColor{0, 0, 0};
  float Sharpen = 0;
  // Sub-frames summed per drawn frame; the player leaves them at 0 and draws each frame once.
  int32_t MotionBlurFrames = 0;
  double MotionBlurFade = 0;
  int32_t MotionBlurSpan = 0;
  double TimeOffset = 0;

 protected:
  void Clear();
  void SetItem(int32_t index, TDrawItem* item);
  void SetFilter(TZylFilter* filter);
  void RememberItems();
  // The slides through the filter, the rest but the overlay, then the overlay (or the hider bars).
  void DrawFrame(T3DDrawer* drawer, bool useSharpen);
  // Moves the filter's phase and the slides' times T milliseconds past the frame's own.
  void MoveSubFrame(double t, double startPhase);

  // The frame's items, not owned: the slides belong to their containers, the overlay to the engine.
  std::vector<TDrawItem*> Items;      // NOLINT(readability-identifier-naming): the design's name
  std::vector<TDrawItem*> PrevItems;  // NOLINT(readability-identifier-naming): the design's name
  bool HiderEnabled;                  // NOLINT(readability-identifier-naming): the design's name
  // NOLINTNEXTLINE(readability-identifier-naming): the design's name
  TZylFilter* Filter = nullptr;  // the running transition's, not owned
  double FilterPhase = 0;        // NOLINT(readability-identifier-naming): the design's name
  double CurrentTime = 0;        // NOLINT(readability-identifier-naming): the design's name
  // CurrentTime and the frame's rectangles at the last drawing; the time is not a number before the
  // first.
  double FDrawnTime = std::numeric_limits<double>::quiet_NaN();
  TRect FDrawnPixelRect{0, 0, 0, 0};
  TFloatRect FDrawnSceneRect{0, 0, 0, 0};
  bool InTransition = false;  // NOLINT(readability-identifier-naming): the design's name
  // The containers of the drawn slides, for the sub-frames of motion blur; valid during the frame.
  std::vector<TDrawContainer*> FFrameContainers;
  std::vector<double> FFrameTimes;
  bool FPlaying = false;
};

}  // namespace orv
