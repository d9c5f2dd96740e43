/*
 * Draws a skinned video navigation bar into an off-screen bitmap and turns mouse events into time,
 * volume and button changes. Init reads sizes and images from the skin, the width and then the
 * height or scale fix the geometry, and SetOrder places the buttons and asks for a full picture.
 * Positions are worked out afresh from BarSize, BarScale, Order and ShowHours, so drawing and hit
 * testing agree without stored rectangles. Setters and mouse handlers gather the elements that
 * changed and hand them to Render, which paints them over a cached background and tells the owner
 * through OnDraw. Disabled, set when skin or scale leaves no usable track, makes the setters,
 * Render and DoMouse do nothing.
 */
#include "player/VideoNavBar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/qxUnits.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/ZylConversionUtils2.h"
#include "text/qxTextVectorizer.h"

namespace orv {

namespace {

// The allocator that was installed before this unit started. AllocVideoNavBar passes on the kinds
// it does not know to it, so the hooks form a chain.
TAllocNavBarFunc PrevAllocNavBar = nullptr;

// The old hook must be saved before it is overwritten, or the chain behind this unit is lost.
void StartVideoNavBar() {
  PrevAllocNavBar = AllocNavBar;
  AllocNavBar = AllocVideoNavBar;
}

// Puts back the hook found at start. This fits units that end in the reverse order of their start:
// a hook installed later and still active would be dropped here.
void EndVideoNavBar() {
  AllocNavBar = PrevAllocNavBar;
  PrevAllocNavBar = nullptr;
}

TUnitRegistration VideoNavBarUnit(uo_VideoNavBar, "VideoNavBar", StartVideoNavBar, EndVideoNavBar);

// Glyph codes are indices into Glyphs: 0 to 9 are the digits themselves, followed by the colon and
// the slash. TimeGlyphText, TimeCodes and MakeGlyphs must agree on this numbering.
constexpr int32_t kGlyphCount = 12;
constexpr int32_t kGlyphColon = 10;
constexpr int32_t kGlyphSlash = 11;
// Below this scale a bar whose gaps leave no room for the time track is given up.
constexpr float kMinBarScale = 1.0f / 64.0f;
// Not a thumb position or a shown second: the element is drawn at its next chance.
constexpr int32_t kNotDrawn = -2147483647 - 1;

// Multiplies in double, so a large skin size is not cut to float precision before it is rounded.
int32_t Scaled(int32_t v, float k) {
  return NavRound(double(v) * double(k));
}

// Top of an element of height H centred in a bar of height BarH.
int32_t CentredTop(int32_t barH, int32_t h) {
  // Negative when the element is taller than the bar, so it sticks out evenly on both sides: bar
  // 40 and height 30 give 5, bar 20 and height 30 give -5. DrawExit uses it for the horizontal
  // axis too, its buffer being square.
  return NavClamp32((int64_t(barH) - h) / 2);
}

// Checks the upper limit alone; zero and negative sizes pass, and callers that need at least 1
// test for that themselves.
bool WithinSide(int64_t v) {
  return v <= NavBarMaxSide;
}

// Keeps NaN and infinities out of Time and TotalTime, where they would spread through each
// position derived from them.
double FiniteOr(double v, double fallback) {
  return std::isfinite(v) ? v : fallback;
}

// The text producer frames its picture with one blank pixel on every side, rounds the line height,
// and lets a space at the end of a line reach an em beyond its advance. The glyph is what lies
// inside the frame, its rows cut or padded (centred) to exactly Height, and no wider than its
// advance unless ink reaches further: every glyph stands on one line and is as wide as the font
// makes it.
TRef<TImage> FitGlyph(TImage* rendered, int32_t height, int32_t advance) {
  TBitmap* src = rendered ? rendered->GetOriginalBitmap() : nullptr;
  // The one-pixel frame takes two rows and two columns, so a side below 3 has no glyph inside. The
  // test also keeps the clamp of the advance below valid, its upper bound being Width - 2.
  if (!src || src->Width < 3 || src->Height < 3 || height < 1 || !AllocImageFromBitmap) return nullptr;
  const int32_t inner = src->Height - 2;
  // Positive when rows must be cut, negative when they must be padded. With 20 inner rows and
  // Height 16 it is 2, and rows 0 to 16 are filled from source row 3; with 10 inner rows it is -3,
  // and rows 3 to 13 are filled from source row 1.
  const int32_t offset = (inner - height) / 2;
  const int32_t top = std::max(0, -offset), bottom = std::min(height, inner - offset);
  int32_t w = std::clamp(advance, 1, src->Width - 2);
  std::vector<TFColorA> row(size_t(src->Width));
  for (int32_t y = 1; y < src->Height - 1; ++y) {
    src->GetPixels32(row, 0, 0, y, src->Width);
    // Looks for ink from the right and stops at the width already reached, so w can just grow.
    // Source column x is inner column x - 1 because of the frame, hence a width of x is enough to
    // include it.
    for (int32_t x = src->Width - 2; x > w; --x)
      if (row[size_t(x)].A != 0) {
        w = x;
        break;
      }
  }
  TRef<TDirectBitmap> glyph = New<TDirectBitmap>(w, height, PF_BGRA8);
  // The added 1 in both source coordinates steps over the blank frame.
  if (top < bottom) glyph->AssignPixels(TRect{0, top, w, bottom}, src, TPoint{1, top + offset + 1});
  return AllocImageFromBitmap(TRef<TBitmap>(glyph.Get()), u"");
}

}  // namespace

// Hours are not limited here; TimeCodes cuts them to two digits. 3725 seconds give 1, 2 and 5. A
// negative count would give negative parts, so DrawTime raises it to 0 first.
void SecondsToHMS(int32_t seconds, int32_t& h, int32_t& m, int32_t& s) {
  h = seconds / 3600;
  m = (seconds / 60) % 60;
  s = seconds % 60;
}

// The slash carries its surrounding spaces inside one glyph, so the gap between the two times
// scales with the font and needs no layout of its own.
std::u16string TimeGlyphText(int32_t code) {
  if (code >= 0 && code <= 9) return std::u16string(1, char16_t(u'0' + code));
  if (code == kGlyphColon) return u":";
  if (code == kGlyphSlash) return u" / ";
  ORV_ASSERT_FAIL("Unknown time glyph " + std::to_string(code));
  return std::u16string();
}

// The three patch lists get their full size once and keep it: Init and Close work on the cells in
// place and never resize them.
TVideoNavBar::TVideoNavBar()
    : TextProducer(New<TTextProducer>()),
      NormalPatches(kVideoCellCount),
      HoverPatches(kVideoCellCount),
      ClickPatches(kVideoCellCount) {
  Names = New<TStringList>();
}

// Close runs first, while the members it clears are still there, and the base class is disposed of
// last.
void TVideoNavBar::Dispose() {
  Close();
  TextProducer = nullptr;
  Names = nullptr;
  TCustomNavBar::Dispose();
}

// Drops everything that depends on the skin, and Init relies on it to start afresh. LastThumbPos
// and LastSeconds may keep old values: the missing track line and the empty glyph list already
// make DrawTrackBar and DrawTime draw again.
void TVideoNavBar::Close() {
  Ini = nullptr;
  Path.clear();
  Free9Patch(TrackLinePatch);
  Free9Patch(BackgroundPatch);
  Free9Patch(ThumbPatch);
  for (std::vector<T9Patch>* strip : {&NormalPatches, &HoverPatches, &ClickPatches})
    for (T9Patch& p : *strip) Free9Patch(p);
  if (Names) Names->Clear();
  BgCache = nullptr;
  TrackLineCache = nullptr;
  FTrackBack = nullptr;
  Glyphs.clear();
  FGlyphHeight = 0;
  Buffer = nullptr;
  ExitBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Skin and scale

void TVideoNavBar::Init(TRef<TIniFile> ini, const std::u16string& path) {
  // Clears the old skin before anything new is read, so images missing from the new skin do not
  // survive from the old one. A null ini is replaced by an empty one, which makes the reads below
  // fall back to their defaults.
  Close();
  Ini = ini ? std::move(ini) : New<TIniFile>();
  if (path.empty() || (path.back() != u'/' && path.back() != u'\\'))
    ORV_ASSERT_FAIL("Path delimiter nof found!");
  Path = path;
  // Gives a bar that was disabled by an earlier skin or scale a new chance. The setters return
  // early on a disabled bar, so they cannot revive it.
  Disabled = false;

  TIniSection* pixels = Ini->FindSection(u"Pixel positions");
  auto pixel = [&](std::u16string_view key) { return ToInt(FindIdent(pixels, key), 0); };
  BarSize = ReadSize(FindIdent(pixels, u"BarSize"), TSize{0, 0});
  BtnSize = ReadSize(FindIdent(pixels, u"BtnSize"), TSize{0, 0});
  DigitSize = ReadSize(FindIdent(pixels, u"DigitSize"), TSize{0, 0});
  TrackHeight = pixel(u"TrackHeight");
  VolumeControlLength = pixel(u"VolumeControlLength");
  LeftSpace = pixel(u"LeftSpace");
  ButtonsTrackSpace = pixel(u"ButtonsTrackSpace");
  TrackDigitsSpace = pixel(u"TrackDigitsSpace");
  DigitsSoundBtnSpace = pixel(u"DigitsSoundBtnSpace");
  SoundBtnTrackSpace = pixel(u"SoundBtnTrackSpace");
  RightSpace = pixel(u"RightSpace");
  DefaultScale = Ini->ReadInteger(u"Common", u"DefaultScale", 10);
  BgLeft = Ini->ReadInteger(u"Common", u"BgLeft", 0);
  BgRight = Ini->ReadInteger(u"Common", u"BgRight", 0);
  TrackLineLeft = Ini->ReadInteger(u"Common", u"TrackLineLeft", 0);
  TrackLineRight = Ini->ReadInteger(u"Common", u"TrackLineRight", 0);
  // Stays zero unless the thumb image loads, and ApplyScale disables a bar without a thumb size. A
  // skin with no thumb is thus refused there and not here.
  ThumbSize = TSize{0, 0};
  BarScale = 1;

  if (!OnBmpRequest) {
    ORV_ASSERT_FAIL("OnBmpRequest is not assigned: the navigation bar skin is not loaded");
    return;
  }
  // Each image is asked for once and given up as soon as its nine-patches hold their copies.
  auto request = [&](std::u16string_view section, std::u16string_view key) {
    // The name is appended to Path as it is, which is why Path has to end in a delimiter.
    TRef<TSysBitmap> fd;
    const std::u16string name = Ini->ReadString(section, key, u"");
    // A key the skin leaves empty names no image: asking for it would ask for the skin's folder.
    if (!name.empty()) OnBmpRequest(this, Path + name, fd);
    return fd;
  };
  Init9Patch(BackgroundPatch, request(u"Common", u"flnm_back").Get(), BgLeft, 0, BgRight, 0);
  Init9Patch(TrackLinePatch, request(u"Trackbar", u"flnm_Line").Get(), TrackLineLeft, 0, TrackLineRight, 0);
  if (TRef<TSysBitmap> thumb = request(u"Trackbar", u"flnm_Polzun")) {
    Init9Patch(ThumbPatch, thumb.Get(), 0, 0, 0, 0);
    // The size is taken only once the patch holds a bitmap, so a non-zero ThumbSize means there is
    // a thumb to draw.
    if (ThumbPatch.Bitmap) ThumbSize = TSize{thumb->Width, thumb->Height};
  }
  const std::u16string_view strips[] = {u"flnm_Normal", u"flnm_Hover", u"flnm_Click"};
  std::vector<T9Patch>* patches[] = {&NormalPatches, &HoverPatches, &ClickPatches};
  for (size_t s = 0; s < 3; ++s) {
    TRef<TSysBitmap> strip = request(u"Buttons", strips[s]);
    for (int32_t i = 0; i < kVideoCellCount; ++i) {
      // Cells lie side by side in the strip: with a button 40 wide, cell 2 covers columns 80 to
      // 120. The products are made in 64 bits and clamped, as the width comes unchecked from the
      // skin.
      const TRect cell{NavClamp32(int64_t(i) * BtnSize.cx), 0, NavClamp32(int64_t(i + 1) * BtnSize.cx),
                       BtnSize.cy};
      // A strip with fewer cells than seven lacks the last ones: those draw nothing.
      if (strip && IsIntersectRect(cell, TRect{0, 0, strip->Width, strip->Height}))
        Init9PatchEx((*patches[s])[size_t(i)], strip.Get(), cell, 0, 0, 0, 0);
    }
  }
  // Close has emptied the list, so a second Init does not add the names twice.
  Names->Add(u"backward");
  Names->Add(u"forward");
}

// The width is used unscaled, unlike the height. Set it before the height or scale, because
// ApplyScale checks the room for the track against it and is not run again here. Render notices
// the new width and replaces the buffer.
void TVideoNavBar::SetBufferWidth(int32_t width) {
  if (Disabled) return;
  BarSize.cx = width;
}

void TVideoNavBar::SetBufferHeight(int32_t height) {
  if (Disabled) return;
  // Without a bar height there is no scale: the bar is given up instead of dividing by it.
  if (BarSize.cy <= 0) {
    Disabled = true;
    return;
  }
  // The skin's own bar height is the unit: a skin bar of 40 asked to be 60 high gets scale 1.5.
  // ApplyScale may still lower it, so the final height can be smaller than asked.
  ApplyScale(float(double(height) / double(BarSize.cy)));
}

void TVideoNavBar::SetVertScale(double scale) {
  if (Disabled) return;
  ApplyScale(float(scale));
}

// Settles the scale and decides whether the bar can be used. It judges the room with Order and
// ShowHours as they stand at this call, since both move the ends of the time track.
void TVideoNavBar::ApplyScale(float k) {
  // Must be stored before the checks below: the geometry getters read BarScale.
  BarScale = k;
  const bool hasThumb = ThumbSize.cx > 0 && ThumbSize.cy > 0;
  // A NaN fails every comparison, so k <= 0 alone would let it through; the finite test catches
  // it.
  Disabled = !std::isfinite(k) || k <= 0 || BarSize.cy <= 0 || !hasThumb;
  if (Disabled) return;
  // With the track from 200 to 300 and a thumb of 20, noRoom(0) is false as 220 < 300, but
  // noRoom(100) is true as 320 >= 300, and the scale is halved.
  auto noRoom = [&](int64_t extra) {
    return int64_t(GetTimeTrackStart()) + GetPolzunSize().cx + extra >= GetTimeTrackEnd();
  };
  Disabled = noRoom(0);
  if (Disabled) return;
  // The time track should be longer than the thumb by more than 100 pixels; fixed gaps may leave
  // no such room at any scale, so halving stops at a floor.
  while (noRoom(100)) {
    BarScale *= 0.5f;
    // Starting at 1, the scale may go down to 1/64 exactly; the next halving gives the bar up.
    // Without this floor, fixed gaps wider than the bar would keep the loop running.
    if (BarScale < kMinBarScale) {
      Disabled = true;
      return;
    }
  }
  Disabled = !GeometryUsable();
}

// Guards the bitmap allocations against sizes beyond NavBarMaxSide. Render asks again on each
// call, because SetBufferWidth can change the width without passing through ApplyScale.
bool TVideoNavBar::GeometryUsable() const {
  const TSize btn = GetBtnSize(), digit = GetDigitSize(), thumb = GetPolzunSize();
  const int32_t barH = GetBarH();
  return BarSize.cx >= 1 && WithinSide(BarSize.cx) && barH >= 1 && WithinSide(barH) &&
         WithinSide(GetTrackH()) && WithinSide(GetVolumeLength()) && WithinSide(btn.cx) &&
         WithinSide(btn.cy) && WithinSide(digit.cx) && WithinSide(digit.cy) && WithinSide(thumb.cx) &&
         WithinSide(thumb.cy);
}

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t TVideoNavBar::GetBarH() const {
  return Scaled(BarSize.cy, BarScale);
}

int32_t TVideoNavBar::GetTrackH() const {
  return Scaled(TrackHeight, BarScale);
}

int32_t TVideoNavBar::GetVolumeLength() const {
  return Scaled(VolumeControlLength, BarScale);
}

TSize TVideoNavBar::GetBtnSize() const {
  return TSize{Scaled(BtnSize.cx, BarScale), Scaled(BtnSize.cy, BarScale)};
}

TSize TVideoNavBar::GetDigitSize() const {
  return TSize{Scaled(DigitSize.cx, BarScale), Scaled(DigitSize.cy, BarScale)};
}

TSize TVideoNavBar::GetPolzunSize() const {
  return TSize{Scaled(ThumbSize.cx, BarScale), Scaled(ThumbSize.cy, BarScale)};
}

// The 1 stands for the play/pause button, which precedes the ordered ones. Gaps are not scaled.
// Two ordered buttons 40 wide with gaps 10 and 8 give 3 * 40 + 10 + 8 = 138.
int32_t TVideoNavBar::GetTimeTrackStart() const {
  return NavClamp32((int64_t(Order.size()) + 1) * GetBtnSize().cx + LeftSpace + ButtonsTrackSpace);
}

// The right half of the bar is laid out from its right edge inwards: this value feeds
// GetSndTrackStart, that one GetDigitsEnd, and that one GetTimeTrackEnd. The time track takes what
// is left, so a change to one gap shifts everything to its left.
int32_t TVideoNavBar::GetSndTrackEnd() const {
  return NavClamp32(int64_t(BarSize.cx) - RightSpace);
}

int32_t TVideoNavBar::GetSndTrackStart() const {
  return NavClamp32(int64_t(GetSndTrackEnd()) - GetVolumeLength());
}

// With the volume track starting at 690, gaps of 5 and 5 and a button 40 wide, the digits end at
// 640.
int32_t TVideoNavBar::GetDigitsEnd() const {
  return NavClamp32(int64_t(GetSndTrackStart()) - SoundBtnTrackSpace - GetBtnSize().cx - DigitsSoundBtnSpace);
}

// Reserves one digit width more than the number of codes TimeCodes returns: 17 codes with hours,
// 11 without. Digits 10 wide ending at 640 put the track's end at 460 or 520.
int32_t TVideoNavBar::GetTimeTrackEnd() const {
  return NavClamp32(int64_t(GetDigitsEnd()) - int64_t(GetDigitSize().cx) * (ShowHours ? 18 : 12));
}

// ---------------------------------------------------------------------------------------------
// Time and volume on the tracks

int32_t TVideoNavBar::GetCurSeconds() const {
  // Time and TotalTime are in milliseconds.
  return NavTrunc(Time / 1000);
}

// Folds the time of a repeating show into one pass: 250000 with a total of 100000 gives 50000, and
// a time equal to the total gives 0. A negative time comes back unchanged, and a total of
// practically zero gives 0 instead of a division by it.
double TVideoNavBar::CutRepeatTime() const {
  if (std::fabs(TotalTime) < 0.000001) return 0;
  const double r = std::trunc(Time / TotalTime);
  return r >= 1 ? Time - r * TotalTime : Time;
}

int32_t TVideoNavBar::GetRepeatSeconds() const {
  return NavTrunc(CutRepeatTime() / 1000);
}

// Returns the centre of the thumb, not its left edge. The centre travels over the track less one
// thumb width: from 138 to 520 with a thumb of 20, half the total time gives 148 + 181 = 329. An
// unknown total or a negative time rests at the start.
int32_t TVideoNavBar::GetPolzunPos() const {
  const int64_t start = GetTimeTrackStart(), end = GetTimeTrackEnd(), w = GetPolzunSize().cx, h = w / 2;
  if (std::fabs(TotalTime) < 0.000001 || Time < 0) return NavClamp32(start + h);
  return NavClamp32(start + h + NavTrunc(CutRepeatTime() * double(end - w - start) / TotalTime));
}

// Also a centre. A volume outside 0 to 1 is shown at the start of the track, not at the nearer
// end.
int32_t TVideoNavBar::GetSndPolzunPos() const {
  const int64_t start = GetSndTrackStart(), end = GetSndTrackEnd(), w = GetPolzunSize().cx, h = w / 2;
  if (Volume < 0 || Volume > 1) return NavClamp32(start + h);
  return NavClamp32(int64_t(NavRound(double(end - w - start) * Volume + double(start))) + h);
}

// The inverse of GetPolzunPos: x = 329 on the track from 138 to 520 with a thumb of 20 gives (329
// - 138 - 10) / 362 = 0.5 of the total. Returns false and leaves Time alone when the thumb has no
// way to travel.
bool TVideoNavBar::SetNewTimeOnMouseEvent(int32_t x) {
  const int64_t start = GetTimeTrackStart(), end = GetTimeTrackEnd(), w = GetPolzunSize().cx, h = w / 2;
  const int64_t span = end - start - w;
  if (span <= 0) return false;
  // The offset keeps the gripped point of the thumb under the pointer. An offset beyond half the
  // thumb means the press was beside it, and the thumb's centre then jumps to the pointer.
  int64_t c = TimeGrabOffset >= -h && TimeGrabOffset <= h ? int64_t(x) - TimeGrabOffset : x;
  // A positive span makes the track longer than the thumb, so the lower bound cannot exceed the
  // upper one, as std::clamp demands.
  c = std::clamp(c, start + h, end - h);
  Time = double(c - start - h) / double(span) * TotalTime;
  return true;
}

bool TVideoNavBar::SetNewVolumeOnMouseEvent(int32_t x) {
  const int64_t start = GetSndTrackStart(), end = GetSndTrackEnd(), w = GetPolzunSize().cx, h = w / 2;
  const int64_t span = end - start - w;
  // A track not longer than the thumb has no volume to tell.
  if (span <= 0) return false;
  int64_t c = VolumeGrabOffset >= -h && VolumeGrabOffset <= h ? int64_t(x) - VolumeGrabOffset : x;
  c = std::clamp(c, start + h, end - h);
  // Halving an odd thumb width rounds down: for a thumb of 21 the clamped c can reach span + 1,
  // and the outer clamp brings the result back to 1.
  Volume = std::clamp(float(c - start - h) / float(span), 0.0f, 1.0f);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Order, time and volume from the owner

void TVideoNavBar::SetOrder(std::span<const int32_t> order, int32_t count) {
  if (Disabled) return;
  TCustomNavBar::SetOrder(order, count);
  // The first three states belong to play/pause, sound and exit, in that order; ordered button i
  // has state 3 + i. ElementsOf and the mouse handlers depend on this layout.
  BtnStates.assign(order.size() + 3, bs_Normal);
  // A total the owner cannot tell (not finite, below 0) is no total.
  if (OnGetTotalTime) TotalTime = std::max(FiniteOr(OnGetTotalTime(this), 0), 0.0);
  // One hour in milliseconds. Hours take more digit widths, so this also moves the end of the time
  // track and must be set before anything is drawn.
  ShowHours = TotalTime >= 3600000;
  // The places of the elements may have moved: everything is drawn anew over a clean background.
  LastThumbPos = kNotDrawn;
  LastSeconds = kNotDrawn;
  if (Buffer) DrawBackground(0, Buffer->Width);
  TRenderElement all{re_PlayPause, re_Buttons, re_Time, re_Sound, re_Volume};
  if (OnIsExitArea) all += re_Exit;
  Render(all);
}

void TVideoNavBar::SetTime(double time) {
  if (Disabled) return;
  // OnIsPlaying and the draw events run owner code that may release the bar; this reference keeps
  // it alive until the method returns.
  TRef<TVideoNavBar> hold(this);
  const double t = FiniteOr(time, Time);
  const bool was = Paused;
  if (OnIsPlaying) Paused = !OnIsPlaying(this);
  // The playing state has been taken over by now even if the time is refused. During a drag the
  // pointer owns the time, and ticks from the owner must not pull the thumb away.
  if ((t == Time && Paused == was) || TimeDragging) return;
  // Taken before Time changes, to see whether the tick shows at all. On a travel of 362 pixels
  // over 100 seconds a pixel lasts about 276 ms, so many shorter ticks draw nothing.
  const int32_t pos = GetPolzunPos(), seconds = GetCurSeconds();
  Time = t;
  TRenderElement elements;
  if (GetPolzunPos() != pos || GetCurSeconds() != seconds) elements += re_Time;
  if (Paused != was) elements += re_PlayPause;
  Render(elements);
}

void TVideoNavBar::SetVolume(double volume) {
  if (Disabled || !std::isfinite(volume) || volume == Volume || VolumeDragging) return;
  const int32_t pos = GetSndPolzunPos();
  const double old = Volume;
  Volume = volume;
  TRenderElement elements;
  // The speaker picture differs just between zero and non-zero, so it is redrawn only when the
  // volume crosses that border.
  if ((old == 0) != (volume == 0)) elements += re_Sound;
  if (GetSndPolzunPos() != pos) elements += re_Volume;
  Render(elements);
}

// ---------------------------------------------------------------------------------------------
// Drawing

TDirectBitmap* TVideoNavBar::GetDirectBuffer() const {
  // The class is checked before the cast, and null tells the drawing methods that there is no
  // surface to paint on.
  if (!Buffer || !InheritsFrom(Buffer->ClassType(), TSysDirectWrapper::StaticClass())) return nullptr;
  return static_cast<TSysDirectWrapper*>(Buffer.Get())->Bitmap.Get();
}

// Paints the requested elements and then fires the draw events. An empty set returns at once, so
// callers may pass whatever they gathered without testing it, and no event is fired for it.
void TVideoNavBar::Render(TRenderElement elements) {
  if (Disabled || elements.IsEmpty() || !GeometryUsable()) return;
  TRef<TVideoNavBar> hold(this);
  const int32_t barH = GetBarH();
  if (!Buffer || Buffer->Width != BarSize.cx || Buffer->Height != barH) {
    // A buffer of another size (the bar was given a new width or scale) is drawn anew as a whole.
    if (Buffer) {
      elements = TRenderElement{re_PlayPause, re_Buttons, re_Time, re_Sound, re_Volume};
      if (OnIsExitArea) elements += re_Exit;
      LastThumbPos = kNotDrawn;
      LastSeconds = kNotDrawn;
    }
    // A first buffer gets the background and just the requested elements; the full set is forced
    // when an existing buffer is replaced. SetOrder is the call that asks for everything.
    Buffer = AllocDirectSysBitmap(BarSize.cx, barH, PF_BGRA8);
    if (!GetDirectBuffer()) {
      Buffer = nullptr;
      return;
    }
    DrawBackground(0, BarSize.cx);
  }
  if (elements.Contains(re_PlayPause)) DrawPlayPause();
  if (elements.Contains(re_Buttons)) DrawButtons();
  if (elements.Contains(re_Time)) {
    DrawTrackBar();
    DrawTime();
  }
  if (elements.Contains(re_Sound)) DrawSound();
  if (elements.Contains(re_Volume)) DrawVolume();
  if (elements.Contains(re_Exit)) DrawExit();
  // The owner is told the whole bar's rectangle, whatever part was redrawn.
  if (OnDraw) OnDraw(this, TRect{0, 0, Buffer->Width, Buffer->Height});
  // The exit button lives in a bitmap of its own and therefore has its own event, fired after the
  // bar's.
  if (elements.Contains(re_Exit) && OnExitDraw && ExitBuffer)
    OnExitDraw(this, TRect{0, 0, ExitBuffer->Width, ExitBuffer->Height});
}

// Erases the columns from x1 up to but not including x2 by copying them from a ready background.
// The nine-patch is stretched once per buffer size; the callers run this before painting an
// element, so its earlier look does not remain.
void TVideoNavBar::DrawBackground(int32_t x1, int32_t x2) {
  TDirectBitmap* buffer = GetDirectBuffer();
  if (!buffer) return;
  if (!BgCache || BgCache->Width != buffer->Width || BgCache->Height != buffer->Height) {
    BgCache = nullptr;
    // The stored track picture contains background pixels and is stale once the background is
    // rebuilt.
    FTrackBack = nullptr;
    TRef<TBitmap> cache =
        AllocBitmap(buffer->Width, buffer->Height, PF_BGRA8, TDirectBitmap::StaticClass(), nullptr, nullptr);
    if (!cache || !InheritsFrom(cache->ClassType(), TDirectBitmap::StaticClass())) return;
    BgCache = TRef<TDirectBitmap>(static_cast<TDirectBitmap*>(cache.Get()));
    Draw9PatchBitmap(BgCache.Get(), TRect{0, 0, buffer->Width, buffer->Height}, BackgroundPatch);
  }
  const int32_t left = std::max(x1, 0), right = std::min(x2, buffer->Width);
  // After clipping to the buffer nothing may be left, for instance when an element lies beyond the
  // right edge.
  if (left >= right) return;
  buffer->AssignPixels(TRect{left, 0, right, buffer->Height}, BgCache.Get(), TPoint{left, 0});
}

const T9Patch* TVideoNavBar::GetBtnPatch(TBtnState state, int32_t cell) const {
  const std::vector<T9Patch>* strip = nullptr;
  switch (state) {
    case bs_Normal:
      strip = &NormalPatches;
      break;
    case bs_Hover:
      strip = &HoverPatches;
      break;
    case bs_Click:
      strip = &ClickPatches;
      break;
    default:
      ORV_ASSERT_FAIL("Unknown button state " + std::to_string(int32_t(state)));
      return nullptr;
  }
  // An order value the skin has no cell for ends here as null, and the button stays blank. A cell
  // missing from the strip is different: its patch exists but holds no picture.
  if (cell < 0 || cell >= kVideoCellCount || size_t(cell) >= strip->size()) return nullptr;
  return &(*strip)[size_t(cell)];
}

// Paints without erasing; the caller restores what lies beneath first.
void TVideoNavBar::DrawStripButton(TBtnState state, int32_t cell, int32_t x) {
  TDirectBitmap* buffer = GetDirectBuffer();
  const T9Patch* patch = GetBtnPatch(state, cell);
  if (!buffer || !patch) return;
  const TSize btn = GetBtnSize();
  const int32_t top = CentredTop(buffer->Height, btn.cy);
  Draw9PatchBitmap(buffer, TRect{x, top, NavClamp32(int64_t(x) + btn.cx), NavClamp32(int64_t(top) + btn.cy)},
                   *patch);
}

void TVideoNavBar::DrawPlayPause() {
  const int32_t w = GetBtnSize().cx;
  DrawBackground(LeftSpace, NavClamp32(int64_t(LeftSpace) + w));
  // During a drag of the time thumb the button keeps the look from before the drag.
  const bool paused = TimeDragging ? WasPaused : Paused;
  DrawStripButton(StateOf(0), paused ? kVideoCellPlay : kVideoCellPause, LeftSpace);
}

void TVideoNavBar::DrawButtons() {
  const int64_t w = GetBtnSize().cx, n = int64_t(Order.size());
  // Covers all ordered buttons at once. They start one button width after LeftSpace, the first
  // place being that of play/pause.
  DrawBackground(NavClamp32(LeftSpace + w), NavClamp32(LeftSpace + (n + 1) * w));
  // An order value counts from the backward cell, while the state and the place on the bar follow
  // the position i in the list.
  for (size_t i = 0; i < Order.size(); ++i)
    DrawStripButton(StateOf(3 + i), NavClamp32(int64_t(Order[i]) + kVideoCellBackward),
                    NavClamp32(LeftSpace + (int64_t(i) + 1) * w));
}

// Redraws the time track and its thumb, doing as little as the change allows: nothing when the
// thumb stands where it was, a copy when it moved, and a full rebuild when the track itself
// changed.
void TVideoNavBar::DrawTrackBar() {
  TDirectBitmap* buffer = GetDirectBuffer();
  if (!buffer) return;
  const int32_t pos = GetPolzunPos(), start = GetTimeTrackStart(), end = GetTimeTrackEnd();
  const int32_t trackH = GetTrackH();
  const int64_t width = int64_t(end) - start;
  const bool cached = TrackLineCache && TrackLineCache->Width == width && TrackLineCache->Height == trackH;
  if (pos == LastThumbPos && cached) return;
  // Clipped to the buffer, as the copies to and from FTrackBack use these columns directly.
  // Comparing them with FTrackBackRect also catches a track that moved but kept its width.
  const TRect columns{std::max(start, 0), 0, std::min(end, buffer->Width), buffer->Height};
  // The thumb moves on every tick of a playing show: the track's columns without the thumb are kept
  // as one picture, so a move restores them with one copy instead of a copy and a blend.
  if (cached && FTrackBack && FTrackBackRect == columns) {
    buffer->AssignPixels(columns, FTrackBack.Get(), TPoint{0, 0});
  } else {
    DrawBackground(start, end);
    if (!cached) {
      TrackLineCache = nullptr;
      // A track or line without extent leaves the cache null; the thumb is still drawn.
      if (width >= 1 && trackH >= 1) {
        TrackLineCache = AllocDirectSysBitmap(int32_t(width), trackH, PF_BGRA8);
        if (TrackLineCache)
          Draw9PatchBitmap(TrackLineCache->Bitmap.Get(), TRect{0, 0, int32_t(width), trackH}, TrackLinePatch);
      }
    }
    if (TrackLineCache)
      AlphaBmpTo32Bmp(Buffer.Get(), start, CentredTop(buffer->Height, trackH), TrackLineCache->Width,
                      TrackLineCache->Height, TrackLineCache.Get(), 0, 0);
    FTrackBack = nullptr;
    FTrackBackRect = columns;
    if (!IsRectEmpty(columns)) {
      // The copy has to be taken here, after the line and before the thumb, or the old thumb would
      // reappear with each restore.
      FTrackBack = New<TDirectBitmap>(columns.Right - columns.Left, columns.Bottom, PF_BGRA8);
      FTrackBack->AssignPixels(TRect{0, 0, FTrackBack->Width, FTrackBack->Height}, buffer,
                               TPoint{columns.Left, 0});
    }
  }
  const TSize thumb = GetPolzunSize();
  // GetPolzunPos gives the centre, so half the thumb is taken off to get the left edge.
  const int64_t left = int64_t(pos) - thumb.cx / 2;
  const int32_t top = CentredTop(buffer->Height, thumb.cy);
  Draw9PatchBitmap(
      buffer, TRect{NavClamp32(left), top, NavClamp32(left + thumb.cx), NavClamp32(int64_t(top) + thumb.cy)},
      ThumbPatch);
  LastThumbPos = pos;
}

// Translates both times into glyph codes. Without hours, 65 of 600 seconds gives 0 1 10 0 5 11 1 0
// 10 0 0, shown as 01:05 / 10:00. ShowHours comes from the total and applies to both times, so
// they have the same number of digits.
std::vector<int32_t> TVideoNavBar::TimeCodes(int32_t cur, int32_t tot) const {
  std::vector<int32_t> codes;
  auto number = [&](int32_t v) {
    codes.push_back((v / 10) % 10);
    codes.push_back(v % 10);
  };
  auto time = [&](int32_t seconds) {
    int32_t h = 0, m = 0, s = 0;
    SecondsToHMS(seconds, h, m, s);
    if (ShowHours) {
      // Two digits are shown, so 100 hours start again at 00.
      number(h % 100);
      codes.push_back(kGlyphColon);
    }
    number(m);
    codes.push_back(kGlyphColon);
    number(s);
  };
  time(cur);
  codes.push_back(kGlyphSlash);
  time(tot);
  return codes;
}

// Null for a glyph that could not be made. DrawTime's width sum and DrawSingleDigit both skip such
// a glyph, so the centring still matches what is painted.
TSysBitmap* TVideoNavBar::GlyphBitmap(int32_t glyph) const {
  if (glyph < 0 || size_t(glyph) >= Glyphs.size() || !Glyphs[size_t(glyph)]) return nullptr;
  TImage* image = Glyphs[size_t(glyph)].Get();
  if (!image->Store) return nullptr;
  TBitmap* b = image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass());
  return b && InheritsFrom(b->ClassType(), TSysBitmap::StaticClass()) ? static_cast<TSysBitmap*>(b) : nullptr;
}

// Renders the glyph set for the current digit height. A failed glyph is stored as null, which
// keeps index and code equal and the list at full length; DrawTime then does not try to make the
// set again on each draw.
void TVideoNavBar::MakeGlyphs() {
  Glyphs.clear();
  FGlyphHeight = GetDigitSize().cy;
  for (int32_t code = 0; code < kGlyphCount; ++code) {
    TRef<TImage> glyph;
    if (FGlyphHeight >= 1) {
      TRef<TStringList> lines = New<TStringList>();
      lines->Add(TimeGlyphText(code));
      TRef<TVectorText> text = AllocVectorText(DEFFONTPARAMS, lines.Get());
      // Measured at scale 1 to find the factor: a text height of 25 and a wanted height of 20 give
      // a scale of 0.8.
      const double height = text ? text->GetBmpSize(1, 0).CY : 0;
      ORV_ASSERT(height > 0, "Time glyph without height");
      if (height > 0) {
        const double scale = FGlyphHeight / height;
        TextProducer->SetText(text, true);
        // FitGlyph finds the ink by its alpha, so the ground around the white text must have zero
        // alpha.
        glyph = FitGlyph(TextProducer->GetBitmap(CLA_WHITE, FColorA(255, 255, 255, 0), scale).Get(),
                         FGlyphHeight, NavRound(text->GetItemSize(0).TextSize.Advance * scale));
      }
    }
    Glyphs.push_back(glyph);
  }
}

// x is moved on by the glyph's own width, so the codes of a line can be drawn one after another
// with the same variable.
void TVideoNavBar::DrawSingleDigit(int32_t glyph, int32_t& x, int32_t y) {
  TSysBitmap* g = GlyphBitmap(glyph);
  if (!g || !Buffer) return;
  AlphaBmpTo32Bmp(Buffer.Get(), x, y, g->Width, g->Height, g, 0, 0);
  x = NavClamp32(int64_t(x) + g->Width);
}

void TVideoNavBar::DrawTime() {
  TDirectBitmap* buffer = GetDirectBuffer();
  if (!buffer) return;
  // A time before the show's start shows as its start.
  const int32_t seconds = std::max(GetRepeatSeconds(), 0);
  // The glyphs are fit for use when the set is complete and was made for the present digit height;
  // a change of scale makes this false and leads to MakeGlyphs.
  const bool glyphs = int32_t(Glyphs.size()) == kGlyphCount && FGlyphHeight == GetDigitSize().cy;
  if (seconds == LastSeconds && glyphs) return;
  const int32_t trackEnd = GetTimeTrackEnd(), digitsEnd = GetDigitsEnd();
  // Clears as far as the sound button, because the text is centred and its edges shift with the
  // width of its digits.
  DrawBackground(trackEnd, NavClamp32(int64_t(digitsEnd) + DigitsSoundBtnSpace));
  if (!glyphs) MakeGlyphs();
  const std::vector<int32_t> codes = TimeCodes(seconds, NavTrunc(TotalTime / 1000));
  int64_t width = 0;
  for (int32_t code : codes)
    if (TSysBitmap* g = GlyphBitmap(code)) width += g->Width;
  const int64_t x0 = int64_t(trackEnd) + TrackDigitsSpace;
  // Centres the text between the end of the gap and the end of the digits: from 526 to 640 with a
  // text of 94 there are 20 spare pixels, so it starts at 536. A text wider than its place sticks
  // out on both sides.
  int32_t x = NavClamp32(x0 + (digitsEnd - width - x0) / 2);
  const int32_t y = CentredTop(buffer->Height, GetDigitSize().cy);
  for (int32_t code : codes) DrawSingleDigit(code, x, y);
  LastSeconds = seconds;
}

void TVideoNavBar::DrawSound() {
  const int32_t x = NavClamp32(int64_t(GetDigitsEnd()) + DigitsSoundBtnSpace);
  DrawBackground(x, NavClamp32(int64_t(x) + GetBtnSize().cx));
  DrawStripButton(StateOf(1), Volume != 0 ? kVideoCellSoundOn : kVideoCellSoundOff, x);
}

void TVideoNavBar::DrawVolume() {
  TDirectBitmap* buffer = GetDirectBuffer();
  if (!buffer) return;
  // Repaints line and thumb completely on each call, with no stored picture as the time track has.
  // Restoring the background across the track first removes the thumb from its old place.
  const int32_t start = GetSndTrackStart(), end = GetSndTrackEnd(), trackH = GetTrackH();
  DrawBackground(start, end);
  const int32_t trackTop = CentredTop(buffer->Height, trackH);
  Draw9PatchBitmap(buffer, TRect{start, trackTop, end, NavClamp32(int64_t(trackTop) + trackH)},
                   TrackLinePatch);
  const TSize thumb = GetPolzunSize();
  const int64_t left = int64_t(GetSndPolzunPos()) - thumb.cx / 2;
  const int32_t top = CentredTop(buffer->Height, thumb.cy);
  Draw9PatchBitmap(
      buffer, TRect{NavClamp32(left), top, NavClamp32(left + thumb.cx), NavClamp32(int64_t(top) + thumb.cy)},
      ThumbPatch);
}

// The exit button has no bar behind it, so its buffer is emptied to transparent instead of being
// given the background.
void TVideoNavBar::DrawBgExit() {
  if (TSysBitmap* exit = ExitBuffer.Get())
    exit->FillRect(TRect{0, 0, exit->Width, exit->Height}, CLA_TRANSPARENT);
}

// The buffer is a square with the bar's height as its side and is made again when the scale
// changes that height.
void TVideoNavBar::DrawExit() {
  const int32_t side = GetBarH();
  if (!ExitBuffer || ExitBuffer->Width != side || ExitBuffer->Height != side) {
    ExitBuffer = nullptr;
    if (side < 1) return;
    ExitBuffer = AllocDirectSysBitmap(side, side, PF_BGRA8);
    if (!ExitBuffer) return;
  }
  DrawBgExit();
  const T9Patch* patch = GetBtnPatch(StateOf(2), kVideoCellExit);
  if (!patch) return;
  const TSize btn = GetBtnSize();
  const int32_t x = CentredTop(side, btn.cx), y = CentredTop(side, btn.cy);
  Draw9PatchBitmap(static_cast<TSysDirectWrapper*>(ExitBuffer.Get())->Bitmap.Get(),
                   TRect{x, y, NavClamp32(int64_t(x) + btn.cx), NavClamp32(int64_t(y) + btn.cy)}, *patch);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TBtnState TVideoNavBar::StateOf(size_t index) const {
  // Indices beyond the list read as normal, so drawing works before SetOrder has created the
  // states.
  return index < BtnStates.size() ? BtnStates[index] : bs_Normal;
}

void TVideoNavBar::SetBtnState(size_t index, TBtnState state) {
  if (index < BtnStates.size()) BtnStates[index] = state;
}

void TVideoNavBar::ResetBtnStates() {
  std::fill(BtnStates.begin(), BtnStates.end(), bs_Normal);
}

namespace {

// Names the elements whose buttons have a state accepted by pred. All ordered buttons share
// re_Buttons, so a change to one of them redraws the whole group.
template <class TPred>
TRenderElement ElementsOf(const std::vector<TBtnState>& states, TPred pred) {
  TRenderElement r;
  for (size_t i = 0; i < states.size(); ++i)
    if (pred(states[i])) r += i == 0 ? re_PlayPause : i == 1 ? re_Sound : i == 2 ? re_Exit : re_Buttons;
  return r;
}

}  // namespace

TRenderElement TVideoNavBar::ClickedButtons() const {
  return ElementsOf(BtnStates, [](TBtnState s) { return s == bs_Click; });
}

TRenderElement TVideoNavBar::NotNormalButtons() const {
  return ElementsOf(BtnStates, [](TBtnState s) { return s != bs_Normal; });
}

// Without a handler there is no exit area, and the mouse works on the bar.
bool TVideoNavBar::InExitArea() {
  return OnIsExitArea && OnIsExitArea();
}

// x and y are relative to the exit button's square. Before its buffer exists the bar height stands
// in for the side, which is the size DrawExit would give it.
bool TVideoNavBar::OnExitButton(int32_t x, int32_t y) const {
  const int32_t side = GetBarH();
  const int64_t w = ExitBuffer ? ExitBuffer->Width : side, h = ExitBuffer ? ExitBuffer->Height : side;
  const TSize btn = GetBtnSize();
  const int64_t dx = int64_t(x) - (w - btn.cx) / 2, dy = int64_t(y) - (h - btn.cy) / 2;
  return dx >= 0 && dx <= btn.cx && dy >= 0 && dy <= btn.cy;
}

// Both limits count as inside: a bar of 40 with a track of 10 accepts y from 15 to 25. Just the
// line's height matters, even where the thumb is taller.
bool TVideoNavBar::InTrackBand(int32_t y) const {
  const int64_t barH = GetBarH(), h = GetTrackH();
  return (barH - h) / 2 <= y && y <= (barH + h) / 2;
}

bool TVideoNavBar::InButtonBand(int32_t y) const {
  const int64_t barH = GetBarH(), h = GetBtnSize().cy;
  return (barH - h) / 2 <= y && y <= (barH + h) / 2;
}

bool TVideoNavBar::OnTimeTrack(int32_t x) const {
  return GetTimeTrackStart() <= x && x <= GetTimeTrackEnd();
}

bool TVideoNavBar::OnVolumeTrack(int32_t x) const {
  return GetSndTrackStart() <= x && x <= GetSndTrackEnd();
}

// The right edge is excluded, since that column already belongs to the first ordered button.
bool TVideoNavBar::OnPlayPauseButton(int32_t x) const {
  return LeftSpace <= x && x < int64_t(LeftSpace) + GetBtnSize().cx;
}

bool TVideoNavBar::OnSoundButton(int32_t x) const {
  const int64_t d = int64_t(GetDigitsEnd()) + DigitsSoundBtnSpace;
  return d <= x && x < d + GetBtnSize().cx;
}

// Gives the position in Order, or -1. With LeftSpace 10 and buttons 40 wide, x = 95 gives 85 / 40
// - 1 = 1; x from 10 to 49 belongs to play/pause, and a width of zero returns before the division.
int32_t TVideoNavBar::OrderButtonAt(int32_t x) const {
  const int64_t w = GetBtnSize().cx;
  if (w <= 0) return -1;
  if (x < LeftSpace + w || x >= int64_t(GetTimeTrackStart()) - ButtonsTrackSpace) return -1;
  const int64_t i = (int64_t(x) - LeftSpace) / w - 1;
  return i >= 0 && i < int64_t(Order.size()) ? int32_t(i) : -1;
}

// The owner hears of the new time before it is drawn. When the track has no travel, neither the
// event nor the redraw happens.
void TVideoNavBar::TimeFromPointer(int32_t x, TRenderElement& elements) {
  if (!SetNewTimeOnMouseEvent(x)) return;
  if (OnPosChange) OnPosChange(this, Time);
  elements += re_Time;
}

void TVideoNavBar::VolumeFromPointer(int32_t x, TRenderElement& elements) {
  // Remembered to notice a drag to or from zero, which changes the speaker picture as well.
  const double old = Volume;
  if (!SetNewVolumeOnMouseEvent(x)) return;
  if (OnVolumeChange) OnVolumeChange(this, Volume);
  elements += re_Volume;
  if ((old == 0) != (Volume == 0)) elements += re_Sound;
}

void TVideoNavBar::DoMouse(int32_t button, TShiftState /*shift*/, int32_t x, int32_t y, TMouseAction action) {
  if (Disabled) return;
  // An event handler may let the owner drop the bar; it lives until this call is over.
  TRef<TVideoNavBar> hold(this);
  // Press and release count for button 1 alone, while a move is handled whatever button is given.
  if (button == 1 && action == mDown)
    DoMouseDown(x, y);
  else if (action == mMove)
    DoMouseMove(x, y);
  else if (button == 1 && action == mUp)
    DoMouseUp(x, y);
}

void TVideoNavBar::DoMouseDown(int32_t x, int32_t y) {
  // Gathered before the reset, as afterwards nobody could tell which buttons have to be redrawn in
  // their normal look.
  TRenderElement elements = NotNormalButtons();
  ResetBtnStates();
  if (InExitArea()) {
    if (OnExitButton(x, y)) {
      SetBtnState(2, bs_Click);
      // The codes given to OnObjectClick are -2 for exit, -1 for play/pause, and from 0 the
      // position in Order.
      if (OnObjectClick) OnObjectClick(this, -2);
      elements += re_Exit;
    }
  } else {
    if (InTrackBand(y) && OnTimeTrack(x)) {
      TimeDragging = true;
      // A show is held while its thumb is dragged. WasPaused keeps the earlier state for DoMouseUp
      // to restore and for DrawPlayPause to show; a show that was already paused causes no event.
      WasPaused = Paused;
      Paused = true;
      // Measured from the thumb's centre: a press at 335 with the thumb at 329 gives 6, which
      // SetNewTimeOnMouseEvent takes off again while dragging.
      TimeGrabOffset = NavClamp32(int64_t(x) - GetPolzunPos());
      if (!WasPaused && OnPauseChange) OnPauseChange(this);
    }
    if (InTrackBand(y) && OnVolumeTrack(x)) {
      VolumeGrabOffset = NavClamp32(int64_t(x) - GetSndPolzunPos());
      // The press just starts the drag; the volume changes with the next move or the release.
      VolumeDragging = true;
      return;
    }
    if (InButtonBand(y)) {
      if (OnPlayPauseButton(x)) {
        SetBtnState(0, bs_Click);
        Paused = !Paused;
        if (OnObjectClick) OnObjectClick(this, -1);
        elements += re_PlayPause;
      } else if (OnSoundButton(x)) {
        SetBtnState(1, bs_Click);
        if (Volume != 0) {
          // Saved before it is zeroed, so the next click on the button can bring the same volume
          // back.
          SavedVolume = Volume;
          Volume = 0;
        } else {
          // Muted before any volume was known: unmuting gives a volume the owner can set.
          Volume = std::clamp(SavedVolume, 0.0, 1.0);
        }
        if (OnVolumeChange) OnVolumeChange(this, Volume);
        elements += re_Sound;
        elements += re_Volume;
      } else if (const int32_t i = OrderButtonAt(x); i >= 0) {
        SetBtnState(3 + size_t(i), bs_Click);
        if (OnObjectClick) OnObjectClick(this, i);
        elements += re_Buttons;
      }
    }
  }
  Render(elements);
}

void TVideoNavBar::DoMouseMove(int32_t x, int32_t y) {
  // While a button is held down its pressed look stays and moves are ignored until the release.
  if (!ClickedButtons().IsEmpty()) return;
  TRenderElement elements = NotNormalButtons();
  ResetBtnStates();
  // Beyond the ends of the track a move is ignored and the thumb stays at its last place; the drag
  // goes on when the pointer returns.
  if (TimeDragging && OnTimeTrack(x)) TimeFromPointer(x, elements);
  if (VolumeDragging && OnVolumeTrack(x)) VolumeFromPointer(x, elements);
  if (InExitArea()) {
    if (OnExitButton(x, y)) {
      SetBtnState(2, bs_Hover);
      elements += re_Exit;
    }
  } else if (InButtonBand(y) && !TimeDragging && !VolumeDragging) {
    if (OnPlayPauseButton(x)) {
      SetBtnState(0, bs_Hover);
      elements += re_PlayPause;
    } else if (OnSoundButton(x)) {
      SetBtnState(1, bs_Hover);
      elements += re_Sound;
    } else if (const int32_t i = OrderButtonAt(x); i >= 0) {
      SetBtnState(3 + size_t(i), bs_Hover);
      elements += re_Buttons;
    }
  }
  Render(elements);
}

void TVideoNavBar::DoMouseUp(int32_t x, int32_t y) {
  TRenderElement elements = ClickedButtons();
  ResetBtnStates();
  const bool exitArea = InExitArea();
  if (TimeDragging) {
    // Restored before the handler runs, so the handler sees the state from before the drag. The
    // owner is told only if the press had paused a playing show.
    Paused = WasPaused;
    if (!WasPaused && OnPauseChange) OnPauseChange(this);
  }
  const bool band = InTrackBand(y) && !exitArea;
  // A drag may end at any height, but x must still be over the track for the last position to
  // count.
  if ((band || TimeDragging) && OnTimeTrack(x)) TimeFromPointer(x, elements);
  if ((band || VolumeDragging) && OnVolumeTrack(x)) VolumeFromPointer(x, elements);
  Render(elements);
  // Cleared last on purpose of order: while the handlers above run, SetTime and SetVolume still
  // refuse values from the owner that would overwrite what the pointer has just set.
  TimeDragging = false;
  VolumeDragging = false;
}

// Answers for the exact kind "video" and leaves others to the previously installed allocator; with
// none installed the result is null, which callers must expect.
TRef<TCustomNavBar> AllocVideoNavBar(const std::u16string& kind) {
  if (kind == u"video") return New<TVideoNavBar>();
  return PrevAllocNavBar ? PrevAllocNavBar(kind) : nullptr;
}

}  // namespace orv
