#pragma once
// Three small controls drawn from built-in pictures: the media button (one cell of an icon strip
// over a normal or pressed face), the tracker (a thumb moving over a rounded track, its position a
// number from 0 to 1, the slider of the editor's number fields) and the track bar (a focusable
// tracker with a fixed number of steps and tick marks). A change raises the control's change event
// (1), a click its click event (13). Main thread only.

#include <cstdint>

#include "foundation/ziZevod.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TImage;

class TFrameMediaButton : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Dispose() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoEnableChange() override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;

  // The strip: cell 0 the normal face, cell 1 the pressed face, then the icons. TakeOver hands the
  // caller's reference over; otherwise the button adds its own.
  void SetImage(TImage* image, bool takeOver, int32_t count);
  int32_t GetBtnCount() const { return CellCount - 2; }
  // Which icon (cell Index + 2) the button shows.
  void SetBtnIndex(int32_t index);
  // Draw the face only while hot or pressed.
  void SetFlat(bool flat);
  int32_t CellWidth() const;

  TRef<TImage> Image;
  int32_t CellCount = 1;
  bool Pressed = false;
  int32_t BtnIndex = 0;
  bool Flat = false;
  bool Hot = false;

 private:
  void SetPressed(bool value);
  // Cell I with every alpha halved, made when the disabled face is first drawn.
  TRef<TImage> FDimmed;
  int32_t FDimmedIndex = -1;
};

class TFrameMediaTracker : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Dispose() override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoEnableChange() override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoRefresh(TPaintRgn& rgn) override;
  void DoPaint(TDrawSurface* surface) override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  void SetImage(TImage* image, bool takeOver);
  // Clamped to 0 .. 1; true when the thumb moved (and the change was raised). With Notify the change
  // is raised whatever happened, once.
  bool SetPos(float pos, bool notify);
  void SetPosProp(float pos) { SetPos(pos, false); }
  float X2Pos(float x);
  float Pos2X(float pos);
  // The thumb's left edge in sub-pixel units.
  int32_t GetOffs();
  TRect GetInvImageRect(int32_t offs);
  // Below 0 counts as 0.
  void SetSubPixelSteps(int32_t n);
  int32_t ThumbWidth() const;
  int32_t ThumbHeight() const;

  TRef<TImage> Image;
  float Pos = 0;
  bool Tracking = false;
  int32_t SubPixelSteps = 0;
  TRef<TImage> TrackImage;
  bool HideTrack = false;
  bool InsetTrack = false;

 private:
  // Moves the thumb under the pointer; whether it moved.
  bool MoveToPointer(int32_t x);
};

class TFrameTrackBar : public TFrameControl {
 public:
  TFrameTrackBar(TDrawFrame* frame, int32_t count);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  void DoFocusChange() override;
  void DoKeyboard(TKeyboardData* key) override;
  void DoPaint(TDrawSurface* surface) override;

  // Below 2 counts as 2.
  void SetCount(int32_t n);

  TRef<TImage> NormImage;
  TRef<TImage> HotImage;
  TFrameMediaTracker* Tracker = nullptr;  // held by the child list
  int32_t Count = 5;
  int32_t Index = 0;

 private:
  void Snap();
};

// Kind 1: the strip of 22-pixel cells; any other: the strip of 6 cells. Scaled to the style sheet.
TRef<TFrameMediaButton> AllocFrameMediaButton(TDrawFrame* parent, int32_t kind);
// The thumb for the style sheet's scale, stretched by the two factors, in the selection colour.
TRef<TFrameMediaTracker> AllocFrameMediaTracker(TDrawFrame* parent, float xScale, float yScale);
// Five steps.
TRef<TFrameTrackBar> AllocFrameTrackBar(TDrawFrame* parent, const std::u16string& name);

}  // namespace orv
