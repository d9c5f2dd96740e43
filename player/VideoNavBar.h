#pragma once
// The navigation bar that looks like a video player's control strip: from left to right the
// play/pause button, the order's buttons ("backward", "forward"), the time track with its thumb, the
// time as "MM:SS / MM:SS" (with hours for shows of an hour or more), the sound (mute) button and the
// volume track; the exit button is drawn into a square picture of its own (ExitBuffer). Every element
// is a nine-patch of a few skin images ([Pixel positions], [Common], [Trackbar], [Buttons]) scaled to
// the bar's height, and is redrawn over its own columns of the cached background only when it
// changed; the twelve time glyphs are rendered once by the text producer.
//
// The mouse plays and pauses, seeks (a drag of the time thumb pauses a playing show until the
// release), mutes, sets the volume, and presses the order and exit buttons; all of it reaches the
// owner as events. A skin that leaves no room for the time track, whose bar height is 0 or less,
// that has no thumb image or that would need a bitmap above NavBarMaxSide pixels on a side makes the
// bar Disabled: it then ignores every call and draws nothing. No event carries a value that is not
// finite.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/CustomNavBar.h"
#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/ziZevod.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxNinePatchUtils.h"
#include "text/qxTextProducer2.h"

namespace orv {

// The generated buttons' states, under the name the bar has always used.
using TBtnState = TButtonState;
enum TRenderElementItem : uint8_t { re_PlayPause, re_Buttons, re_Time, re_Sound, re_Volume, re_Exit };
using TRenderElement = TSet<TRenderElementItem, 6>;

// The cells of every button strip, left to right, each BtnSize wide.
constexpr int32_t kVideoCellPlay = 0;   // shown while paused
constexpr int32_t kVideoCellPause = 1;  // shown while playing
constexpr int32_t kVideoCellSoundOn = 2;
constexpr int32_t kVideoCellSoundOff = 3;
constexpr int32_t kVideoCellBackward = 4;
constexpr int32_t kVideoCellForward = 5;
constexpr int32_t kVideoCellExit = 6;
constexpr int32_t kVideoCellCount = 7;

// A number of seconds as hours, minutes (0 to 59) and seconds (0 to 59).
void SecondsToHMS(int32_t seconds, int32_t& h, int32_t& m, int32_t& s);
// The text of time glyph Code: the digit for 0 to 9, ":" for 10, " / " for 11; any other code is a
// failed check and gives an empty text.
std::u16string TimeGlyphText(int32_t code);

class TVideoNavBar : public TCustomNavBar {
 public:
  TVideoNavBar();
  void Dispose() override;

  void Init(TRef<TIniFile> ini, const std::u16string& path) override;
  // Frees everything the skin brought: the tree, the nine-patches, the names, the caches, the glyphs
  // and both buffers.
  void Close();
  // Then makes the button states, reads the total time and draws every element.
  void SetOrder(std::span<const int32_t> order, int32_t count) override;
  void DoMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action) override;
  void SetTime(double time) override;
  void SetVolume(double volume) override;
  void SetBufferWidth(int32_t width) override;
  // k := Height / the skin's bar height.
  void SetBufferHeight(int32_t height) override;
  // k := Scale.
  void SetVertScale(double scale) override;

  // Geometry in buffer pixels.
  int32_t GetBarH() const;
  int32_t GetTrackH() const;
  int32_t GetVolumeLength() const;
  TSize GetBtnSize() const;
  TSize GetDigitSize() const;
  TSize GetPolzunSize() const;
  int32_t GetTimeTrackStart() const;
  int32_t GetTimeTrackEnd() const;
  int32_t GetDigitsEnd() const;
  int32_t GetSndTrackStart() const;
  int32_t GetSndTrackEnd() const;

  // Time and volume on the tracks.
  int32_t GetCurSeconds() const;
  // The time within the current repetition of a looping show.
  double CutRepeatTime() const;
  int32_t GetRepeatSeconds() const;
  // Centre of the time thumb and of the volume thumb.
  int32_t GetPolzunPos() const;
  int32_t GetSndPolzunPos() const;
  // Time (or Volume) from the pointer at X; false, with nothing changed, when the track is not
  // longer than the thumb.
  bool SetNewTimeOnMouseEvent(int32_t x);
  bool SetNewVolumeOnMouseEvent(int32_t x);

  void Render(TRenderElement elements);
  // Copies columns X1 to X2 of the cached background into the buffer.
  void DrawBackground(int32_t x1, int32_t x2);
  void DrawPlayPause();
  void DrawButtons();
  void DrawTrackBar();
  void DrawTime();
  // Alpha-blends glyph Glyph at (X, Y) and moves X on by its width.
  void DrawSingleDigit(int32_t glyph, int32_t& x, int32_t y);
  void DrawSound();
  void DrawVolume();
  void DrawExit();
  void DrawBgExit();
  // The nine-patch of a cell of the strip of a state; nil for a cell outside the strip.
  const T9Patch* GetBtnPatch(TBtnState state, int32_t cell) const;
  // The direct bitmap under Buffer; nil without a buffer.
  TDirectBitmap* GetDirectBuffer() const;

  void DoMouseDown(int32_t x, int32_t y);
  void DoMouseMove(int32_t x, int32_t y);
  void DoMouseUp(int32_t x, int32_t y);
  void ResetBtnStates();
  TRenderElement ClickedButtons() const;
  TRenderElement NotNormalButtons() const;

  TRef<TIniFile> Ini;
  std::u16string Path;
  TSize BarSize{0, 0};
  float BarScale = 1;
  TSize BtnSize{0, 0};
  TSize DigitSize{0, 0};
  int32_t TrackHeight = 0;
  int32_t VolumeControlLength = 0;
  TSize ThumbSize{0, 0};
  int32_t LeftSpace = 0;
  int32_t ButtonsTrackSpace = 0;
  int32_t TrackDigitsSpace = 0;
  int32_t DigitsSoundBtnSpace = 0;
  int32_t SoundBtnTrackSpace = 0;
  int32_t RightSpace = 0;
  int32_t TrackLineLeft = 0;
  int32_t TrackLineRight = 0;
  int32_t BgLeft = 0;
  int32_t BgRight = 0;
  double Time = -1;
  double TotalTime = 0;
  double Volume = -1;
  double SavedVolume = 0;
  bool TimeDragging = false;
  bool VolumeDragging = false;
  int32_t TimeGrabOffset = 0;
  int32_t VolumeGrabOffset = 0;
  // 0 play/pause, 1 sound, 2 exit, 3 + i order button i.
  std::vector<TBtnState> BtnStates;
  bool Paused = false;
  bool WasPaused = false;
  bool ShowHours = false;
  int32_t LastThumbPos = 0;
  int32_t LastSeconds = 0;
  TRef<TTextProducer> TextProducer;
  T9Patch TrackLinePatch;
  T9Patch BackgroundPatch;
  T9Patch ThumbPatch;
  std::vector<T9Patch> NormalPatches;
  std::vector<T9Patch> HoverPatches;
  std::vector<T9Patch> ClickPatches;
  TRef<TDirectBitmap> BgCache;
  TRef<TSysDirectWrapper> TrackLineCache;
  // "0" to "9", ":" and " / ", each exactly the digit height tall; made on first draw.
  std::vector<TRef<TImage>> Glyphs;
  bool Disabled = false;
  // Read from [Common]; the bar does not act on it.
  int32_t DefaultScale = 10;

 private:
  TBtnState StateOf(size_t index) const;
  void SetBtnState(size_t index, TBtnState state);
  void ApplyScale(float k);
  // Every size the bar would draw at is within NavBarMaxSide and the bar has a picture to draw.
  bool GeometryUsable() const;
  void MakeGlyphs();
  // The glyph codes of the time text of Cur and Tot seconds.
  std::vector<int32_t> TimeCodes(int32_t cur, int32_t tot) const;
  TSysBitmap* GlyphBitmap(int32_t glyph) const;
  void DrawStripButton(TBtnState state, int32_t cell, int32_t x);
  bool InExitArea();
  bool OnExitButton(int32_t x, int32_t y) const;
  bool InTrackBand(int32_t y) const;
  bool InButtonBand(int32_t y) const;
  bool OnTimeTrack(int32_t x) const;
  bool OnVolumeTrack(int32_t x) const;
  bool OnPlayPauseButton(int32_t x) const;
  bool OnSoundButton(int32_t x) const;
  // The order button under X, -1 for none.
  int32_t OrderButtonAt(int32_t x) const;
  // The volume after a change by the pointer, raising its event; Elements gains what to redraw.
  void VolumeFromPointer(int32_t x, TRenderElement& elements);
  void TimeFromPointer(int32_t x, TRenderElement& elements);

  int32_t FGlyphHeight = 0;
  // The time track's columns with the track line and without the thumb, and where they stand.
  TRef<TDirectBitmap> FTrackBack;
  TRect FTrackBackRect{0, 0, 0, 0};
};

// The factory the unit chains into AllocNavBar: a TVideoNavBar for the kind "video" (letter case
// counts), every other kind handed to the factory installed before.
TRef<TCustomNavBar> AllocVideoNavBar(const std::u16string& kind);

}  // namespace orv
