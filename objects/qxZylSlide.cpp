/*
 * Gives a slide its behaviour from loading to drawing. LoadNew works out the slide's times, reads
 * its background and builds the object tree, and it marks the measured sizes as stale. The next
 * UpdateCoord then steps the tree through its key frame times to measure how large the objects
 * get, and puts the slide back to the time it had. DrawTo paints one or two backgrounds and then
 * the children, while Preload prepares textures and the transition filter for a drawer ahead of
 * that. Times passed to SetTime are on the show's time line; LocalTime and the key frame times
 * count from the slide's start.
 */
#include "objects/qxZylSlide.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <typeinfo>

#include "drawing/Dev3DEffects2.h"
#include "foundation/qxGuards.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/wpExceptions.h"
#include "imaging/ColorGradeGenerator.h"
#include "imaging/SysBilinearUtils.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "objects/qxZylButton.h"
#include "objects/qxZylObjFactory.h"
#include "objects/qxZylSlideHost.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/ScreenProjection.h"
#include "show/loading/ZylConversionUtils2.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

// The whole milliseconds of a time, kept within 32 bits.
int32_t WholeMs(double v) {
  return RoundToInt32(v);
}

// Appends the decimal number to the key: u"opt_synchpos" with 3 gives u"opt_synchpos3".
std::u16string NumberedKey(std::u16string_view key, int32_t n) {
  std::u16string s(key);
  for (char c : std::to_string(n)) s.push_back(char16_t(c));
  return s;
}

}  // namespace

TZylSlide::TZylSlide(TZylSlideHost* host, int32_t cycle, TRefObject* owner)
    : TZylObject(nullptr, nullptr), FOwnProps(New<TZylObjectProps>()) {
  // The host must be there from the start. The slide creates its own props, keeps them in
  // FOwnProps and points Props at them, as the base constructor is given none.
  ORV_ASSERT(host, "TZylSlide: no host");
  Props = FOwnProps.Get();
  Cycle = cycle;
  Host = host;
  Owner = owner;
  PosMode = pm_Absolute;
  Background2Alpha = 0;
}

// The lists of plain object pointers are emptied before the base class disposes of the tree, so
// they are not left pointing at dead objects. Props is cleared after the base call, which
// therefore still finds it set.
void TZylSlide::Dispose() {
  Filter = nullptr;
  BgLut = nullptr;
  TextureCache.clear();
  BgItems.clear();
  CenteredItems.clear();
  KeyFrameTimes.clear();
  TZylObject::Dispose();
  Props = nullptr;
  FOwnProps = nullptr;
  MainCopy = nullptr;
  SlideCopy = nullptr;
  TimesCopy = nullptr;
}

float TZylSlide::SlideOpacity() {
  return 100;
}

TZylSlideHost* TZylSlide::GetHost() {
  return Host;
}

TZylSlide* TZylSlide::GetSlide() {
  return this;
}

TZylSlide* TZylSlide::AsSlide() {
  return this;
}

TFloatSize TZylSlide::GetParentSize() {
  return Size;
}

// Children are placed from the middle of the slide, with unit axes: a slide of 160 by 90 has its
// origin at (80, 45, 0).
T3DBasis TZylSlide::GetParentCoord() {
  T3DBasis b{};
  _3DInitBasis(b, T3DPoint{Size.CX / 2, Size.CY / 2, 0}, UNIT3DVECTORX, UNIT3DVECTORY, UNIT3DVECTORZ);
  return b;
}

// The slide itself never counts as hit, so a click on bare background does not select it; both
// output coordinates are still set.
bool TZylSlide::SelfHitTest(const TFloatPoint&, float& x, float& y) {
  x = 0;
  y = 0;
  return false;
}

// Filter that MouseProc hands to HitTestEx: objects marked TranspForClick are refused.
bool TZylSlide::ExtHitTest(TZylObject* obj) {
  return obj && !obj->TranspForClick;
}

// Walks the tree with an explicit stack instead of recursion. The stack is a member, so its memory
// is reused from one call to the next. The typeid tests match the exact class, so a class derived
// from TZylButton or TZylText is not reset here.
void TZylSlide::ResetButtonStates() {
  std::vector<TZylObject*>& stack = FResetWalk;
  stack.clear();
  stack.push_back(this);
  while (!stack.empty()) {
    TZylObject* o = stack.back();
    stack.pop_back();
    if (typeid(*o) == typeid(TZylButton)) static_cast<TZylButton*>(o)->SetState(bs_Normal);
    if (typeid(*o) == typeid(TZylText)) static_cast<TZylText*>(o)->SetState(bs_Normal);
    for (int32_t i = 0; i < o->GetCount(); ++i)
      if (TZylObject* c = o->GetItem(i)) stack.push_back(c);
  }
}

TZylObject* TZylSlide::MouseProc(TZylSlide* slide, TShiftState shift, int32_t x, int32_t y, int32_t button,
                                 TMouseAction action, TZylActionInfo& actionInfo, bool allowActions) {
  // Resetting first, even when the call then ends early, takes the hover or click look off an
  // object the pointer has left. The object now under the pointer gets its state again below.
  if (slide) slide->ResetButtonStates();
  actionInfo = DefAction;
  // Passes with no shift keys or buttons held, or with exactly ssLeft. Otherwise the caller gets
  // null and the DefAction set above.
  if (!slide || !allowActions || !(shift == TShiftState() || shift == TShiftState{ssLeft})) return nullptr;
  TFloatPoint p{0, 0};
  TZylObject* hit =
      slide->HitTestEx(float(x), float(y), p, TExtHitTestFunc::Of<&TZylSlide::ExtHitTest>(slide));
  if (!hit) return nullptr;
  const TZylActionInfo info = String2ActionInfo(hit->Action);
  const bool hasAction = info.Action != tpa_None;
  // A button's caption follows its state.
  auto setState = [](TZylObject* o, TButtonState s) {
    if (typeid(*o) == typeid(TZylButton)) {
      auto* b = static_cast<TZylButton*>(o);
      b->SetState(s);
      if (b->Caption) b->Caption->SetState(s);
    } else {
      static_cast<TZylText*>(o)->SetState(s);
    }
  };
  // Only these two classes show states, and only when they carry an action. They react to button 1
  // alone.
  if (hasAction && (typeid(*hit) == typeid(TZylButton) || typeid(*hit) == typeid(TZylText))) {
    if (action == mMove) {
      setState(hit, shift.Contains(ssLeft) ? bs_Click : bs_Hover);
    } else if (action == mDown && button == 1) {
      setState(hit, bs_Click);
      hit->SetPressed(true);
    } else if (action == mUp && button == 1) {
      setState(hit, bs_Hover);
      // A click needs press and release on the same object: mDown set Pressed, and it must be read
      // here before the next line clears it.
      if (hit->Pressed) actionInfo = info;
      hit->SetPressed(false);
    }
    return hit;
  }
  // Objects without a visible state take a press from any mouse button and follow the same press
  // and release rule.
  if (action == mDown) {
    hit->SetPressed(true);
  } else if (action == mUp) {
    if (hit->Pressed) actionInfo = info;
    hit->SetPressed(false);
  }
  return hit;
}

// The camera looks at the middle of the slide from a distance equal to its height: 160 by 90 gives
// (80, 45, -90).
T3DPoint TZylSlide::GetCamera() const {
  return T3DPoint{Size.CX / 2, Size.CY / 2, -Size.CY};
}

// Turns an origin into a time on the show's time line. With StartTime 5000, InLength 1000,
// NextEffectBegin 9000 and OutLength 500 the four results are 5000, 6000, 9000 and 9500.
double TZylSlide::GetTimes(TKeyFrameOrigin origin) {
  switch (origin) {
    case kfo_SlideBegin:
      return StartTime;
    case kfo_PrevEffectEnd:
      return StartTime + InLength;
    case kfo_NextEffectBegin:
      return NextEffectBegin;
    case kfo_SlideEnd:
      return NextEffectBegin + OutLength;
  }
  ORV_ASSERT_FAIL("TZylSlide.GetTimes: unknown origin");
  return 0;
}

// Includes the outgoing transition: 9000 - 5000 + 500 = 4500.
double TZylSlide::GetFullTime() const {
  return NextEffectBegin - StartTime + OutLength;
}

void TZylSlide::SetTime(double t, bool flag, bool recursive) {
  // Repeating the same time costs nothing unless the slide is being edited or something in it has
  // changed.
  if (t == LastTime && !InEditor && !GetModified()) return;
  TZylObject::SetTime(t, flag, recursive);
  LastTime = t;
}

void TZylSlide::InternalSetTime(double t, bool flag, bool recursive) {
  // LocalTime is relative to the slide, but the base class is still handed the show time.
  LocalTime = t - StartTime;
  TZylObject::InternalSetTime(t, flag, recursive);
}

void TZylSlide::UpdateCoord(bool recursive) {
  // CalcVisSize moves the slide through time, and that can lead back here; the flag stops a second
  // measurement from starting inside the first. The negated comparisons also replace a VisBase
  // that is not a number.
  if (!InVisSizeCalc) {
    if (!(VisBase.CX > 0) || !(VisBase.CY > 0)) VisBase = Size;
    CalcVisSize(true);
  }
  TZylObject::UpdateCoord(recursive);
}

void TZylSlide::VisSizeUpdate(const TFloatSize& size) {
  VisBase = size;
  // When this happens during a measurement, the cleared flag survives it, so the next UpdateCoord
  // measures again with the new base.
  VisSizeValid = false;
  if (!InVisSizeCalc) CalcVisSize(true);
}

void TZylSlide::CalcVisSize(bool check) {
  if (VisSizeValid) return;
  // Set before the walk, not after it, so that a nested call returns at once and a VisSizeUpdate
  // made meanwhile can still clear it.
  VisSizeValid = true;
  // Props->LastTime counts from the slide's start, SetTime wants the show time.
  SavedTime = Props->LastTime + StartTime;
  KeyFrameTimes.clear();
  RecGetTimes(KeyFrameTimes);
  // The times are visited in order, so every description steps on to its next key frame instead of
  // searching back and forth; the time the slide had comes last when it is one of them: the tree then
  // already stands where it must be set back to.
  // (A total order, so that a time that is no number cannot upset the sort.)
  std::sort(KeyFrameTimes.begin(), KeyFrameTimes.end(),
            [](double a, double b) { return std::strong_order(a, b) < 0; });
  const auto saved = std::find_if(KeyFrameTimes.begin(), KeyFrameTimes.end(),
                                  [this](double t) { return StartTime + t == SavedTime; });
  bool setBack = saved == KeyFrameTimes.end();
  // Moves the saved time to the end and keeps the others in order: 0, 1000, 2000, 3000 with 1000
  // saved becomes 0, 2000, 3000, 1000. No extra SetTime is then needed after the loop.
  if (!setBack) std::rotate(saved, saved + 1, KeyFrameTimes.end());
  RecResetKxKyMinZ();
  {
    InVisSizeCalc = true;
    // The guard clears the flag even when a child throws; left set, it would block all later
    // measurements.
    auto done = MakeScopeGuard([this] { InVisSizeCalc = false; });
    for (double t : KeyFrameTimes) {
      SetTime(StartTime + t, false, true);
      bool abort = false;
      // The host can stop a long measurement. The tree then stands at some middle time and must be
      // set back, and the sizes gathered so far are used.
      if (Host) Host->OnProgress(this, abort);
      if (abort) {
        setBack = true;
        break;
      }
      for (int32_t i = 0; i < GetCount(); ++i)
        if (TZylObject* child = GetItem(i)) child->RecUpdVisSize();
    }
    if (setBack) SetTime(SavedTime, false, true);
  }
  // Scales are percentages: 150 with a base width of 200 gives 300.
  VisSize = TFloatSize{float(GetScaleX() * VisBase.CX * 0.01), float(GetScaleY() * VisBase.CY * 0.01)};
  bool changed = false;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->RecImplementVisSize(check, changed);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TZylSlide::LoadNew(TIniList* main, TIniList* slide, TIniList* times, bool copyInis, int32_t slideIndex,
                        double inLength, double outLength, bool keepTimes) {
  // Sizes measured for earlier content no longer hold.
  VisSizeValid = false;
  if (copyInis) {
    auto copy = [](TIniList* src) -> TRef<TIniList> {
      if (!src) return nullptr;
      TRef<TIniList> c = src->Alloc();
      c->Assign(src);
      c->SetName(src->GetName());
      return c;
    };
    MainCopy = copy(main);
    SlideCopy = copy(slide);
    TimesCopy = copy(times);
    // From here on the load reads the slide's own copies, so the caller's lists may change
    // afterwards. A null list stays null.
    main = MainCopy.Get();
    slide = SlideCopy.Get();
    times = TimesCopy.Get();
  }
  SlideIndex = slideIndex;
  const int32_t count = ReadSlidesCount(times);
  if (!keepTimes) {
    // Positions are numbered from 1 and mark the end of a slide. Slide 0 starts at 0 and ends at
    // opt_synchpos1; slide 2 runs from opt_synchpos2 to opt_synchpos3. A missing end falls back to
    // the start, which gives a slide of no length before its transition.
    StartTime = 0;
    if (slideIndex >= 1 && slideIndex <= count && times)
      StartTime = ToInt(times->FindIdent(NumberedKey(u"opt_synchpos", slideIndex)), 0);
    NextEffectBegin = StartTime;
    if (slideIndex >= 0 && slideIndex < count && times)
      NextEffectBegin =
          ToInt(times->FindIdent(NumberedKey(u"opt_synchpos", slideIndex + 1)), int32_t(StartTime));
  }
  InLength = inLength;
  OutLength = outLength;
  const int32_t in = WholeMs(InLength);
  const int32_t out = WholeMs(OutLength);
  const int32_t full = WholeMs((NextEffectBegin - StartTime) + out);
  // Key frames made for other times are stretched to this slide's.
  double factor = 0;
  int32_t d = 0, di = 0, dout = 0;
  const int32_t mode = slide ? ToInt(slide->FindIdent(u"ScaleMode"), 0) : 0;
  if ((mode == 1 || mode == 2) && slide) {
    const TCommaList l = GetCommaList(slide->FindIdent(u"ScaleTimes"), ',');
    // ScaleTimes holds the length without the outgoing transition, the incoming transition and the
    // outgoing one, as the key frames were designed.
    bool ok = l.GetCount() >= 3;
    int32_t v[3] = {0, 0, 0};
    for (int32_t i = 0; ok && i < 3; ++i) {
      // A missing or unreadable number comes back as the smallest int64, fails the range test and
      // discards the whole list.
      const int64_t n = l.ToInt64(i, std::numeric_limits<int64_t>::min());
      ok = n >= 0 && n <= std::numeric_limits<int32_t>::max();
      if (ok) v[i] = int32_t(n);
    }
    if (ok) {
      d = v[0];
      di = v[1];
      dout = v[2];
      // Mode 1 compares lengths with the outgoing transition, mode 2 without it. For designed
      // times 4000, 1000, 500 and an actual full time of 9000 with out 500, mode 1 gives 9000 /
      // 4500 = 2 and mode 2 gives 8500 / 4000 = 2.125. The sum is taken in 64 bits because two
      // large values could overflow 32.
      const int64_t divisor = mode == 1 ? int64_t(d) + dout : int64_t(d);
      if (divisor != 0) factor = (mode == 1 ? double(full) : double(full) - out) / double(divisor);
      // Zero stands for "no stretching", so a useless ratio falls back to the plain load below.
      if (!std::isfinite(factor) || factor <= 0) factor = 0;
    }
  }
  LoadFoneParamsNew(main, slide);
  if (slide) Name = StringToByteString(slide->GetName());
  TIniObject* root = GetRootObjectInSlideSection(slide);
  const TZylSlideTimes actual{full, in, out};
  if (factor > 0) {
    const int32_t designed =
        int32_t(std::clamp<int64_t>(int64_t(d) + dout, 0, std::numeric_limits<int32_t>::max()));
    // The props are first loaded against the times they were designed for, and then moved to the
    // actual times with the factor.
    Props->Load(root, TZylSlideTimes{designed, di, dout});
    Props->SetSlideTimes(actual, float(factor), false);
  } else {
    Props->Load(root, actual);
    Props->SetSlideTimes(actual, 1.0f, false);
  }
  LoadSubObjects();
}

void TZylSlide::ProfileColors(TBackgroundParams& p) {
  // Without colour management or a host the profile colours are plain copies, so drawing code can
  // read them in either case.
  if (DisableColorManagement.load() || !Host) {
    p.ProfileColor1 = p.Color1;
    p.ProfileColor2 = p.Color2;
    return;
  }
  p.ProfileColor1 = Host->ProfileColor(p.Color1);
  p.ProfileColor2 =
      p.FillMode == fm_Solid || p.Color1.IsEqual(p.Color2) ? p.ProfileColor1 : Host->ProfileColor(p.Color2);
}

void TZylSlide::LoadFoneParamsNew(TIniList* main, TIniList* slide) {
  Background = TBackgroundParams();
  TIniList* src = main;
  std::u16string prefix = u"opt_";
  // A slide with a non-zero bstyle uses its own background keys, which have no prefix. Otherwise
  // the show's background applies, from the main list under "opt_".
  if (slide && ToInt(slide->FindIdent(u"bstyle"), 0) != 0) {
    src = slide;
    prefix.clear();
  }
  auto item = [&](std::u16string_view key) -> TIniItem* {
    return src ? src->FindIdent(prefix + std::u16string(key)) : nullptr;
  };
  auto color = [&](std::u16string_view key, const TFColor& def) {
    TIniItem* i = item(key);
    if (!i) return def;
    const int32_t n = i->ToInt(std::numeric_limits<int32_t>::min());
    // The smallest int32 serves as the mark for an unreadable value, which leaves the default
    // colour in place.
    return n == std::numeric_limits<int32_t>::min() ? def : IntToColor(n);
  };
  switch (ToInt(item(u"bstyle"), 0)) {
    case 1:
      Background.FillMode = fm_Solid;
      Background.Color1 = color(u"bcolor", Background.Color1);
      break;
    case 2: {
      TIniItem* fn = item(u"bfn");
      if (fn) Background.TextureName = fn->GetValue();
      // Texture mode needs a name; without one the default fill mode stays.
      if (!Background.TextureName.empty()) Background.FillMode = fm_Texture;
      Background.TextureSize = float(ToFloat(item(u"bsize"), Background.TextureSize));
      break;
    }
    case 3: {
      const int32_t style = ToInt(item(u"bcolorstyle"), 0);
      // Any other colour style leaves the default background untouched.
      if (style != 1 && style != 2) break;
      Background.FillMode = style == 1 ? fm_VGradient : fm_HGradient;
      Background.Color1 = color(u"bcolor1", Background.Color1);
      Background.Color2 = color(u"bcolor2", Background.Color2);
      break;
    }
    default:
      break;
  }
  ProfileColors(Background);
}

// ---------------------------------------------------------------------------------------------
// Background setters

void TZylSlide::SetColor1(const TFColor& c) {
  if (Background.Color1.IsEqual(c)) return;
  Background.Color1 = c;
  // The profile colours are derived from the plain ones and must be recomputed with them.
  ProfileColors(Background);
  PropsFlag() = true;
}

void TZylSlide::SetColor2(const TFColor& c) {
  if (Background.Color2.IsEqual(c)) return;
  Background.Color2 = c;
  ProfileColors(Background);
  PropsFlag() = true;
}

void TZylSlide::SetFillMode(TFillMode m) {
  if (Background.FillMode == m) return;
  Background.FillMode = m;
  PropsFlag() = true;
}

void TZylSlide::SetTextureName(const std::u16string& name) {
  if (CompareString(Background.TextureName, name, true) == 0) return;
  Background.TextureName = name;
  PropsFlag() = true;
}

void TZylSlide::SetTextureSize(float s) {
  if (Background.TextureSize == s) return;
  Background.TextureSize = s;
  PropsFlag() = true;
}

// Replaces the second background as a whole. The alpha is a fraction from 0 to 1, which DrawTo
// turns into 0 to 255.
void TZylSlide::SetAlphaFone2(float alpha, TFillMode mode, const TFColor& c1, const TFColor& c2,
                              const std::u16string& textureName, float textureSize) {
  Background2 = TBackgroundParams();
  Background2.FillMode = mode;
  Background2.Color1 = c1;
  Background2.Color2 = c2;
  Background2.TextureName = textureName;
  Background2.TextureSize = textureSize;
  ProfileColors(Background2);
  Background2Alpha = alpha;
}

// Collects the children that stand before the first splitter: A, B, splitter, C gives A and B, and
// an object without a splitter gives an empty list. The lists do not own the objects, which must
// outlive their use here. A null argument leaves its list as it was.
void TZylSlide::SetAdditionalBgItems(TZylObject* centered, TZylObject* bg) {
  auto fill = [](std::vector<TZylObject*>& list, TZylObject* obj) {
    list.clear();
    int32_t split = -1;
    for (int32_t i = 0; i < obj->GetCount(); ++i)
      if (TZylObject* c = obj->GetItem(i); c && c->Props && c->Props->ObjType == pot_Splitter) {
        split = i;
        break;
      }
    for (int32_t i = 0; i < split; ++i)
      if (TZylObject* c = obj->GetItem(i)) list.push_back(c);
  };
  if (centered) fill(CenteredItems, centered);
  if (bg) fill(BgItems, bg);
}

// ---------------------------------------------------------------------------------------------
// Background pictures

TRef<TImage> TZylSlide::NeedTexture(const TBackgroundParams& params, float& tileW, float& tileH) {
  tileW = 0;
  tileH = 0;
  // The tile size comes from show data: without a positive size there is nothing to tile.
  if (!(params.TextureSize > 0) || !std::isfinite(params.TextureSize)) return nullptr;
  // The size is part of the key because the reduced copy made below depends on it.
  const std::u16string key = u"SlideBg: " + Float2Str_(params.TextureSize) + u":" + params.TextureName;
  auto tileOf = [&](int32_t w, int32_t h) {
    if (w < 1 || h < 1 || !(Size.CX > 0) || !(Size.CY > 0)) return;
    // TextureSize is a percentage of the slide side that makes a tile of 100 cover the whole
    // slide. For a slide of 160 by 90, a square picture and size 50, the width decides and the
    // tile is 80 by 80.
    if (double(Size.CX) / Size.CY >= double(w) / h) {
      tileW = float(params.TextureSize / 100.0 * Size.CX);
      tileH = float(double(tileW) * h / w);
    } else {
      tileH = float(params.TextureSize / 100.0 * Size.CY);
      tileW = float(double(tileH) * w / h);
    }
  };
  for (const TRef<TImage>& cached : TextureCache)
    if (cached && cached->Params.FileName == key) {
      tileOf(cached->Params.Size.cx, cached->Params.Size.cy);
      return cached;
    }
  TZylSlideHost* host = Host;
  if (!host || !host->Accessor) return nullptr;
  TRef<TImage> picture = host->Accessor->GetImage(params.TextureName);
  TBitmap* original = picture ? picture->GetOriginalBitmap() : nullptr;
  if (!original || original->Width < 1 || original->Height < 1) return nullptr;
  TBitmap* converted = picture->Store ? picture->Store->GetBitmap(0, PF_BGR8, nullptr) : nullptr;
  if (!converted) return nullptr;
  TRef<TSysBitmap> bitmap = AllocSysBitmap(original->Width, original->Height, PF_BGR8);
  bitmap->Assign(converted);
  BgLut = nullptr;
  if (!DisableColorManagement.load() && picture->Store && picture->Store->ColorProfile) {
    if (TRef<TColorTransform> t =
            GetColorTransform(picture->Store->ColorProfile.Get(), host->TargetProfile())) {
      // A table of identity colours is sent through the transform, so it ends up mapping source
      // colours to the target profile. The picture keeps its own colours and is corrected while
      // drawing; a null BgLut means no correction.
      TRef<TSysBitmap> lut = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGR8);
      GetIdentityVol24(lut.Get());
      t->ApplyProfile(lut.Get());
      BgLut = std::move(lut);
    }
  }
  tileOf(bitmap->Width, bitmap->Height);
  // Tiles below one slide unit would take more draws than the screen has pixels.
  if (!(tileW >= 1) || !(tileH >= 1)) {
    tileW = tileH = 0;
    return nullptr;
  }
  int32_t w = bitmap->Width, h = bitmap->Height;
  // Halved while twice the tile still fits; never below one pixel.
  while (w > 1 && h > 1 && 2 * double(tileW) <= w && 2 * double(tileH) <= h) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  TRef<TImage> image;
  if (w != bitmap->Width || h != bitmap->Height) {
    TRef<TSysBitmap> small = AllocSysBitmap(w, h, PF_BGR8);
    BilinearResizeAuto(small.Get(), bitmap.Get());
    image = AllocImageFromBitmap(std::move(small), key);
    picture = nullptr;
  } else {
    image = std::move(picture);
  }
  if (!image) return nullptr;
  // Two entries leave room for both backgrounds of a slide; the one added first goes out.
  if (TextureCache.size() >= 2) TextureCache.erase(TextureCache.begin());
  TextureCache.push_back(image);
  return image;
}

void TZylSlide::Draw1Fone(T3DDrawer* drawer, const TFloatPoint* c, const TBackgroundParams& params,
                          uint8_t alpha) {
  if (alpha == 0 || !drawer) return;
  // The corners run round the box, so 0 to 1 is one side and 0 to 3 the other. The box reaches 2
  // units past the slide on each side.
  const TFloatPoint p1 = FloatPointOffs(c[0], -2, -2);
  const TFloatPoint p2 = FloatPointOffs(c[1], 2, -2);
  const TFloatPoint p3 = FloatPointOffs(c[3], -2, 2);
  switch (params.FillMode) {
    case fm_Solid: {
      // The drawer's one-colour parallelogram counts a colour's alpha twice; the alpha goes in as
      // the opacity alone, so that a second background at a quarter shows at a quarter, as the
      // gradients do.
      TBoxExtParams b = DEFBOXEXTPARAMS;
      b.Color1 = TFColorA{params.Color1.B, params.Color1.G, params.Color1.R, 255};
      b.Opacity = float(alpha) / 255 * 100;
      drawer->DrawBox(T3DPoint{p1.X, p1.Y, 0}, TFloatPoint{0, 0}, _3DVector(GetFlatVector(p1, p2), 0),
                      _3DVector(GetFlatVector(p1, p3), 0), b);
      break;
    }
    case fm_HGradient:
    case fm_VGradient: {
      TBoxExtParams b = DEFBOXEXTPARAMS;
      b.Direction = params.FillMode == fm_HGradient ? d_Left : d_Top;
      // Gradients carry the alpha in both end colours and leave the opacity at its default.
      b.Color1 = TFColorA{params.ProfileColor1.B, params.ProfileColor1.G, params.ProfileColor1.R, alpha};
      b.Color2 = TFColorA{params.ProfileColor2.B, params.ProfileColor2.G, params.ProfileColor2.R, alpha};
      drawer->DrawBox(T3DPoint{p1.X, p1.Y, 0}, TFloatPoint{0, 0}, _3DVector(GetFlatVector(p1, p2), 0),
                      _3DVector(GetFlatVector(p1, p3), 0), b);
      break;
    }
    case fm_Texture: {
      float tileW = 0, tileH = 0;
      TRef<TImage> image = NeedTexture(params, tileW, tileH);
      if (!image || !(tileW > 0) || !(tileH > 0) || !(Size.CX > 0) || !(Size.CY > 0)) break;
      const double screenW = RoundToInt32(GetDistance(c[0], c[1]));
      const double screenH = RoundToInt32(GetDistance(c[0], c[3]));
      // Converts the tile from slide units to the screen: a tile of 80 on a slide 160 wide, shown
      // 1920 wide, steps by 960.
      const double stepW = screenW * tileW / Size.CX, stepH = screenH * tileH / Size.CY;
      TBitmapExtParams bp = DEFBITMAPEXTPARAMS;
      bp.Opacity = float(alpha) / 255 * 100;
      if (BgLut) {
        if (!ColorGradeWrappers->GetItems(0)) {
          // The wrapper is made on first use and kept in slot 0; Detach hands the reference over
          // to the list.
          TRef<TColorGradeWrapper> w = New<TColorGradeWrapper>(nullptr);
          ColorGradeWrappers->Put(0, w.Detach());
        }
        auto* w = static_cast<TColorGradeWrapper*>(ColorGradeWrappers->GetItems(0));
        w->SetType(drawer->Screen, ft_Cube, BgLut.Get());
        bp.ColorGrade.LutA = w->Texture.Get();
        bp.ColorGrade.LutB = w->Texture.Get();
        bp.ColorGrade.Type = cgt_Cube;
      }
      const int32_t iw = image->Params.Size.cx, ih = image->Params.Size.cy;
      if (iw < 1 || ih < 1) break;
      // Tiles needed on each side of the middle one: slide width 160 and tile 50 give ceil(1.6) =
      // 2, so five tiles are drawn across.
      const double nx = std::ceil(double(Size.CX) / tileW * 0.5),
                   ny = std::ceil(double(Size.CY) / tileH * 0.5);
      // Bounds the number of draws and keeps the conversion to int32 below within range; a value
      // that is not a number is refused too.
      if (!(nx < 4096) || !(ny < 4096)) break;
      const TFloatPoint centre = MiddlePoint(c[0], c[2]);
      // The axes give the screen length of one picture pixel, hence the division by the image
      // size.
      const T3DVector ax{float(stepW / iw), 0, 0}, ay{0, float(stepH / ih), 0};
      for (int32_t j = -int32_t(ny); j <= int32_t(ny); ++j)
        for (int32_t i = -int32_t(nx); i <= int32_t(nx); ++i) {
          // The half step puts the middle tile's centre on the slide's centre.
          const T3DPoint at{float(centre.X + (i - 0.5) * stepW), float(centre.Y + (j - 0.5) * stepH), 0};
          drawer->DrawImage(image.Get(), bp, at, TFloatPoint{0, 0}, ax, ay);
        }
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing and preloading

void TZylSlide::DrawTo(T3DDrawer* drawer) {
  TFloatPoint corners[4];
  GetAroundBoxFlat(corners, 4, 0);
  TScreenState state{};
  drawer->Screen->StoreState(state);
  // While a transition effect runs, the backgrounds are not painted here.
  const bool effectBg = InSlideEffect;
  if (!effectBg) {
    TRef<TRenderTargetTexture> bgTarget;
    if (!BgItems.empty()) {
      // The second background and its items are first drawn opaque into a separate target and
      // later blended as one picture. Blending them one by one would let the lower ones show
      // through the upper ones.
      bgTarget = drawer->StartCustEffBg();
      const TScreenState rt = T3DDrawer::GetStateForRT(state);
      drawer->Screen->SetScreenState(rt);
      drawer->CurState = rt;
      Draw1Fone(drawer, corners, Background2, 255);
      for (TZylObject* item : BgItems) drawer->DrawItem(item, rt);
      drawer->EndCustEffBg();
    }
    // Drawing into the target changed the state of both the screen and the drawer, so both must be
    // put back.
    drawer->Screen->SetScreenState(state);
    drawer->CurState = state;
    Draw1Fone(drawer, corners, Background, 255);
    for (TZylObject* item : CenteredItems) {
      TScreenState s = state;
      // Each centred item keeps its own scene size and is placed in the middle of the viewport:
      // 1600 in a width of 1920 gives an origin of 160.
      const TFloatSize is = item->GetSlide() ? item->GetSlide()->Size : item->Size;
      const float vw = float(state.PixelRect.Right - state.PixelRect.Left);
      const float vh = float(state.PixelRect.Bottom - state.PixelRect.Top);
      s.SceneSize = is;
      s.SceneRect = TFloatRect{0, 0, is.CX, is.CY};
      s.Origin = TFloatPoint{(vw - is.CX) / 2, (vh - is.CY) / 2};
      drawer->DrawItem(item, s);
    }
    // A fraction of 0.25 gives b = 191 and a = 64. The clamp catches fractions outside 0 to 1,
    // which would otherwise wrap in a byte.
    const int32_t b = int32_t((1 - Background2Alpha) * 255);
    const uint8_t a = uint8_t(std::clamp(255 - b, 0, 255));
    if (bgTarget)
      drawer->DrawTargetWithAlpha(std::move(bgTarget), a, state);
    else
      Draw1Fone(drawer, corners, Background2, a);
  }
  ResetModifiedFlags(false);
  // During an active effect the children up to and including the first splitter are passed over,
  // the same group that SetAdditionalBgItems collects. Without a splitter no child is drawn.
  bool skipping = effectBg && drawer->SlideEffectActive;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TZylObject* child = GetItem(i);
    if (!child) continue;
    if (skipping) {
      if (child->Props && child->Props->ObjType == pot_Splitter) skipping = false;
      continue;
    }
    drawer->DrawItem(child, state);
  }
}

void TZylSlide::Preload(T3DDrawer* drawer) {
  // Runs once per drawer, and waits until the drawer is initialised.
  if (!drawer || !drawer->GetInited() || PreloadedOn == drawer) return;
  try {
    // Coordinates and measured sizes are brought up to date before the children are asked to
    // preload.
    UpdateCoord(true);
    if (Background.FillMode == fm_Texture) {
      float tw = 0, th = 0;
      if (TRef<TImage> image = NeedTexture(Background, tw, th))
        drawer->PreloadImage(image.Get(), DEFBITMAPEXTPARAMS);
    }
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->Preload(drawer);
  } catch (const std::exception&) {
    // A slide that cannot preload draws what it has; its transition is still prepared.
  }
  if (Filter && Filter->Effect && Filter->Effect->Kind == KindLibrary) {
    // The filter is created once and kept, so later calls only refresh it.
    if (!Filter->DrawFilter)
      Filter->DrawFilter = TRef<TRefObject>(
          GetFilter(drawer->GetViewport(), Filter->Effect.Get(), Filter->Time, Filter->Smooth, this).Get());
    if (auto* f = dynamic_cast<TSlideEffFilter*>(Filter->DrawFilter.Get())) {
      // The target rectangle and starting phase are set before the filter preloads.
      f->TargetRect = drawer->GetViewport();
      f->SetPhase(float(f->PhaseOffs * f->PhaseScale));
      f->Preload(drawer);
    }
  }
  // Also set after a failed preload, so the slide is not tried again on the same drawer.
  PreloadedOn = drawer;
}

}  // namespace orv
