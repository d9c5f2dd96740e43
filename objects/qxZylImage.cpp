/*
 * Loads a picture by name, frames or animates it, and draws it with an optional border and shadow.
 * An empty Image is the signal to load: setters that change the picture's name move it to
 * OldImage, and the next NeedBitmap fetches the new one and recomputes sizes. UpdateCoord keeps
 * the order picture, shadow, coordinates, since each step uses the size found by the one before.
 * InternalDraw then works from the crop, shift and basis left by those steps. A GIF or grid
 * animation is one atlas, of which GetCurPartNumber picks the cell for the current time.
 */
#include "objects/qxZylImage.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "imaging/ColorGradeGenerator.h"
#include "imaging/SysBitmap.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/ZylConversionUtils2.h"

namespace orv {

namespace {

bool EndsWith(const std::u16string& s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Widens byte by byte, which is right for ASCII only; here it is given nothing but numbers and
// commas.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

}  // namespace

void TZylImage::InitParams() {
  TZylObject::InitParams();
  AntialiasedBorder = true;
  Filtering = fm_Default;
  ImageBorderParams = DEF_BORDERPARAMS;
  AnimParams = DEF_ANIMPARAMS;
  MipLodBias = -0.5f;
  ImageIndex = NOIMAGEINDEX;
  // Minus one stands for no level preloaded yet.
  PreloadedMipLevel = -1;
}

void TZylImage::Dispose() {
  Image = nullptr;
  OldImage = nullptr;
  Shadow = nullptr;
  ColorLut = nullptr;
  TZylObject::Dispose();
}

void TZylImage::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    SetAntialiasedBorder(ToBool(props->FindIdent(u"Antialiased"), true));
    Filtering =
        TFilteringMode(SelectOf(props->FindIdent(u"Filtering"), {u"Nearest", u"Bilinear", u"Default"}, 2));
    SetImageName(GetValue(props->FindIdent(u"ImageName")));
    SetMipLodBias(float(ToFloat(props->FindIdent(u"MipLodBias"), 0)));
    ReplaceWithEffectBuffer = uint8_t(ToInt(props->FindIdent(u"ReplaceWithEffectBuffer"), 0));
    // BorderProfileColor is filled as an output argument, so it is refreshed even when
    // SetBorderParams finds nothing changed.
    SetBorderParams(ReadBorderParams(props, GetHost(), BorderProfileColor));
    BorderParams = ImageBorderParams;

    TImageAnimationParams a;
    a.Enabled = ToBool(props->FindIdent(u"AnimEnable"), false);
    a.Columns = ToInt(props->FindIdent(u"AnimColumns"), 1);
    a.Rows = ToInt(props->FindIdent(u"AnimRows"), 1);
    a.RepCount = ToInt(props->FindIdent(u"AnimRepCount"), 0);
    a.Offset = ToFloat(props->FindIdent(u"AnimOffset"), 0);
    a.Count = ToInt(props->FindIdent(u"AnimCount"), 0);
    StringToDelays(StringToByteString(GetValue(props->FindIdent(u"AnimInterval"))), a);
    SetAnimParams(a);
    ImageIndex = ToInt(props->FindIdent(u"ImageIndex"), NOIMAGEINDEX);
    SetMaskType(ToInt(props->FindIdent(u"RestoreAlpha"), 0));
    // Only for a picture that survived the setters above; one that is still to be loaded reports
    // its size from NeedBitmap.
    if (Image) props->SetFramingSize(TFloatSize{float(Image->Params.Size.cx), float(Image->Params.Size.cy)});
  }
  TZylObject::ReadParams(props, reload);
}

// Reads the border and crop settings and, through profileColor, gives back the colour to draw
// with. That output is always written: without a border or a host it is simply the colour as read.
// Alpha is never converted.
TBorderParams ReadBorderParams(TZylObjectProps* props, TZylSlideHost* host, TFColorA& profileColor) {
  TBorderParams b = DEF_BORDERPARAMS;
  b.EnableBorder = ToBool(props->FindIdent(u"EnableBorder"), false);
  b.EnableCrop = ToBool(props->FindIdent(u"EnableCrop"), false);
  b.EnableAspect = ToBool(props->FindIdent(u"EnableAspect"), false);
  b.BorderWidth = float(ToFloat(props->FindIdent(u"BorderWidth"), 1.5));
  b.BorderColor = ReadRGBA(props->FindIdent(u"BorderColor"), CLA_WHITE);
  const TFloatRect crop = ReadFloatRect(props->FindIdent(u"CropRect"), TFloatRect{0, 0, 0, 0});
  b.CropLeft = crop.Left;
  b.CropTop = crop.Top;
  b.CropRight = crop.Right;
  b.CropBottom = crop.Bottom;
  b.Aspect = float(ToFloat(props->FindIdent(u"Aspect"), 0));
  // The description has no say in these two; they are fixed to full size and no offset.
  b.SizePercent = 100;
  b.Offset = TFloatPoint{0, 0};
  const TFColor read{b.BorderColor.B, b.BorderColor.G, b.BorderColor.R};
  // The host converts only while colour management is on.
  const TFColor profiled = b.EnableBorder && host ? host->ProfileColor(read) : read;
  profileColor = TFColorA{profiled.B, profiled.G, profiled.R, b.BorderColor.A};
  return b;
}

// ---------------------------------------------------------------------------------------------
// Setters

void TZylImage::SetAntialiasedBorder(bool value) {
  if (AntialiasedBorder == value) return;
  AntialiasedBorder = value;
  PropsFlag() = true;
}

void TZylImage::SetFiltering(TFilteringMode value) {
  if (Filtering == value) return;
  Filtering = value;
  PropsFlag() = true;
}

void TZylImage::SetMipLodBias(float value) {
  if (MipLodBias == value) return;
  MipLodBias = value;
  PropsFlag() = true;
}

void TZylImage::SetImageName(const std::u16string& value) {
  if (ImageName == value) return;
  ImageName = value;
  PropsFlag() = true;
  // Emptying Image is what makes NeedBitmap load again under the new name.
  OldImage = std::move(Image);
}

void TZylImage::SetMaskType(int32_t value) {
  if (MaskType == value) return;
  MaskType = value;
  PropsFlag() = true;
  OldImage = std::move(Image);
}

void TZylImage::SetBorderParams(const TBorderParams& value) {
  if (IsEqualBorderParams(ImageBorderParams, value)) return;
  ImageBorderParams = value;
  PropsFlag() = true;
  // The crop and border determine the object's size, so it is recomputed at once. Without a
  // picture this does nothing, and NeedBitmap does it after loading.
  UpdateParticleCropSize();
}

void TZylImage::SetAnimParams(const TImageAnimationParams& value) {
  if (IsEqualAnimParams(AnimParams, value)) return;
  // Switching animation on or off can change the name GetPictureName builds, so the picture must
  // be loaded again. Other changes, such as the grid, only need new cell sizes.
  const bool switched = AnimParams.Enabled != value.Enabled;
  AnimParams = value;
  PropsFlag() = true;
  if (switched) OldImage = std::move(Image);
  UpdateParticleCropSize();
}

// ---------------------------------------------------------------------------------------------
// The picture

std::u16string TZylImage::GetPictureName() {
  TZylSlideHost* host = GetHost();
  if (ReplaceWithEffectBuffer > 0) {
    const TSize v = host ? host->VirtualSize : TSize{0, 0};
    const std::u16string size = U16(std::to_string(v.cx) + ", " + std::to_string(v.cy));
    const std::u16string n = U16(std::to_string(ReplaceWithEffectBuffer));
    TZylSlide* slide = GetSlide();
    if (slide && slide->IsSlideEffect && !IsInEditor()) return u"SlideEffectBuffer:" + n + u", " + size;
    const TSize vis = host ? host->GetSlideVisibleSize() : TSize{0, 0};
    return u"EffectResource:" + n + u", " + U16(std::to_string(vis.cx) + ", " + std::to_string(vis.cy)) +
           u", " + size;
  }
  // The mask prefix goes on before the ending is changed, so an animated mask of a.gif becomes
  // "Mask: a.gif|framesatlas".
  std::u16string name = MaskType == 1 ? u"Mask: " + ImageName : ImageName;
  // The loader lays every frame of an animated GIF into one atlas under this name.
  if (IsAnimated() && EndsWith(name, u".gif")) name.replace(name.size() - 4, 4, u".gif|framesatlas");
  return name;
}

void TZylImage::NeedBitmap() {
  // A loaded picture is final until a setter empties Image. After a failed load Image stays null,
  // so each later call tries again.
  if (Image) return;
  TZylSlideHost* host = GetHost();
  const std::u16string name = GetPictureName();
  TFileAccessor* accessor = host ? host->Accessor.Get() : nullptr;
  Image = accessor ? accessor->GetImage(name) : nullptr;
  if (Props && Image)
    Props->SetFramingSize(TFloatSize{float(Image->Params.Size.cx), float(Image->Params.Size.cy)});
  OldImage = nullptr;
  ColorLut = nullptr;
  if (Image) {
    OrigSize = Image->Params.Size;
    SetSize(TFloatSize{float(OrigSize.cx), float(OrigSize.cy)});
    // Builds a lookup table by sending an identity colour cube through the transform from the
    // embedded profile to the target. Effect buffers get none, and where no transform is returned
    // ColorLut stays null.
    if (ReplaceWithEffectBuffer == 0 && !DisableColorManagement.load() && host) {
      TColorProfile* embedded = Image->Store ? Image->Store->ColorProfile.Get() : nullptr;
      if (TRef<TColorTransform> t = GetColorTransform(embedded, host->TargetProfile())) {
        TRef<TSysBitmap> lut = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGR8);
        GetIdentityVol24(lut.Get());
        t->ApplyProfile(lut.Get());
        ColorLut = lut;
      }
    }
  }
  UpdateParticleCropSize();
  // Forces NeedShadow to make a new shadow even if its parameters come out equal, as they do not
  // describe the pixels.
  BitmapChanged = true;
}

void TZylImage::UpdateParticleCropSize() {
  if (!Image) return;
  const TSize pic = Image->Params.Size;
  if (IsAnimated()) {
    // The object is as large as one cell, not the atlas: 400 by 300 with 4 columns and 3 rows
    // gives 100 by 100. Counts below 1 are treated as 1 to avoid dividing by zero.
    const int32_t cols = std::max(1, AnimParams.Columns), rows = std::max(1, AnimParams.Rows);
    SetSize(TFloatSize{float(pic.cx) / float(cols), float(pic.cy) / float(rows)});
    ParticleSize = Size;
    BorderOffset = TFloatPoint{0, 0};
    CropRect = TFloatRect{0, 0, float(pic.cx), float(pic.cy)};
    return;
  }
  ImageBorderParams.SizePercent = 100;
  ImageBorderParams.Offset = TFloatPoint{0, 0};
  // An effect buffer is framed at the slide's size, which the coordinate update has just set.
  const TSize framed =
      ReplaceWithEffectBuffer > 0 ? TSize{RoundToInt32(Size.CX), RoundToInt32(Size.CY)} : OrigSize;
  float border = 0;
  CropRect = GetFoolproofRect(ImageBorderParams, framed, 1.0f, border);
  // The border lies outside the crop on both sides: a 300 by 200 crop with a border of 5 makes the
  // object 310 by 210.
  ParticleSize = TFloatSize{CropRect.GetW() + 2 * border, CropRect.GetH() + 2 * border};
  SetSize(ParticleSize);
  BorderOffset = TFloatPoint{border, border};
  ParticleCropRect = CropRect;
}

void TZylImage::UpdateCropSize() {
  UpdateParticleCropSize();
}

bool TZylImage::IsReplacedWithEffectBuffer() {
  return ReplaceWithEffectBuffer > 0;
}

bool TZylImage::IsAnimatedPicture() {
  return IsAnimated();
}

TSize TZylImage::GetOrigSize() {
  // An effect buffer stands for the slide, so it reports the slide's size whatever picture is
  // loaded.
  if (ReplaceWithEffectBuffer > 0) {
    TZylSlide* slide = GetSlide();
    return slide ? TSize{RoundToInt32(slide->Size.CX), RoundToInt32(slide->Size.CY)} : TSize{0, 0};
  }
  return Image ? Image->Params.Size : TSize{0, 0};
}

TSysBitmap* TZylImage::GetEmbeddedProfile() {
  return ColorLut.Get();
}

// ---------------------------------------------------------------------------------------------
// Animation

int32_t TZylImage::GetCurPartNumber() {
  const TImageAnimationParams& a = AnimParams;
  if (!a.Enabled || (a.Columns == 1 && a.Rows == 1) || a.Delays.empty()) return 0;
  // A grid without a cell, or without a frame, is a still picture.
  if (a.Columns < 1 || a.Rows < 1 || a.Count < 1) return 0;
  // Limited by the stated count, the cells in the grid and the delays given, so neither the atlas
  // nor the list is overrun. The product is taken in 64 bits so that it cannot overflow.
  const int32_t frames =
      int32_t(std::min<int64_t>({int64_t(a.Count), int64_t(a.Columns) * a.Rows, int64_t(a.Delays.size())}));
  // The furthest edge is kept apart from the sum, because a negative delay would put an inner edge
  // beyond the cycle's end: 300 and -100 sum to 200 but reach 300.
  int64_t cycle = 0, maxEdge = INT64_MIN;
  for (int32_t i = 0; i < frames; ++i) {
    cycle += a.Delays[size_t(i)];
    maxEdge = std::max(maxEdge, cycle);
  }
  // A cycle without length would divide by zero below and never let the walk pass the time.
  if (cycle <= 0) return 0;
  const double now = Props ? Props->LastTime : 0.0;
  const double t = std::max(0.0, now - a.Offset);
  // Whole cycles whose every frame edge lies before T are skipped, so the walk does not grow with
  // the time; it ends where the frame-by-frame walk would.
  int64_t skip = 0;
  const double room = (t - double(maxEdge)) / double(cycle);
  // The cap keeps the conversion from double within the range of int64_t.
  if (room >= 1) skip = room > 1e15 ? int64_t(1e15) : int64_t(std::floor(room));
  if (a.RepCount > 0 && skip >= a.RepCount) return frames - 1;
  int32_t j = 0;
  int64_t repeat = 1 + skip;
  double edge = double(skip) * double(cycle) + a.Delays[0];
  while (t > edge) {
    if (j == frames - 1) {
      if (a.RepCount > 0 && repeat >= a.RepCount) return frames - 1;
      j = 0;
      ++repeat;
    } else {
      ++j;
    }
    edge += a.Delays[size_t(j)];
  }
  return j;
}

// An animation changes frames without any property being set, so the frame last recorded is
// compared as well.
bool TZylImage::OwnModified() {
  return TZylObject::OwnModified() || GetCurPartNumber() != LastPartNumber;
}

bool TZylImage::GetOwnDrawnCorners(TDrawnCorners& corners) {
  T3DPoint c[4];
  GetAroundBox3D(c, 4, 0);
  corners.Add(c);
  if (!ShadowEnable) return true;
  // The shadow comes with the first drawing: until then, what it covers is not known.
  if (!Shadow) return false;
  T3DPoint s[4];
  // These arguments match the DrawShadow call in InternalDraw; both must change together or the
  // reported area no longer fits what is drawn.
  if (Shadow->GetShadowCorners(Basis.Origin, TFloatPoint{-OriginShift.X, -OriginShift.Y}, Basis.AxisX,
                               Basis.AxisY, ShadowDistance, float(ShadowAngle), ShadowDistanceScale(), s))
    corners.Add(s);
  return true;
}

float TZylImage::ShadowDistanceScale() {
  // A button uses three times its height, so widening it for a longer caption does not move its
  // shadow. Other pictures use the geometric mean of the sides: 400 by 100 gives 200.
  return ClassName() == "TZylButton" ? Size.CY * 3
                                     : float(std::sqrt(std::fabs(double(Size.CX) * double(Size.CY))));
}

void TZylImage::ResetModifiedFlags(bool recursive) {
  LastPartNumber = GetCurPartNumber();
  TZylObject::ResetModifiedFlags(recursive);
}

// ---------------------------------------------------------------------------------------------
// Shadow

float TZylImage::ShadowSizeScale() {
  // The mean side length at the current mip level, relative to 400: a 1600 by 400 picture has a
  // mean of 800, halved at level 1 to 400, so the result is 1.
  const double m = std::ldexp(1.0, -MipLevel);
  return float(std::sqrt(m * m * double(Size.CX) * Size.CY) / 400);
}

bool TZylImage::ShadowMadeAtOnce() {
  return false;
}

bool TZylImage::MultiShadow() {
  return false;
}

std::u16string TZylImage::ShadowSourceName() {
  return MaskType == 1 ? u"Mask: " + ImageName : ImageName;
}

void TZylImage::NeedShadow() {
  if (!ShadowEnable || !Image || !(Size.CX > 0) || !(Size.CY > 0)) return;
  TShadowParams params = ShadowParams;
  params.SetAlpha1(255);
  params.SetAlpha2(255);
  params.SetDir(d_Center);
  params.SetMipIndex(MipLevel);
  if (params.Animated != IsAnimated()) {
    // Animated is assigned as a plain field, so the UID has to be reset by hand for the change to
    // count.
    params.Animated = IsAnimated();
    params.ResetUID();
  }
  params.SetMulti(MultiShadow());
  // Shadow geometry is given in pixels of the current mip level: at level 2 a crop edge at 800
  // becomes 200.
  const double m = std::ldexp(1.0, -MipLevel);
  // The exact type is tested, so derived classes such as the button take the other branch, where
  // crop and border are ignored and one whole cell is used.
  if (typeid(*this) == typeid(TZylImage) && !IsAnimated()) {
    const TFloatRect& c = ParticleCropRect;
    params.SetCropRect(
        TFloatRect{float(c.Left * m), float(c.Top * m), float(c.Right * m), float(c.Bottom * m)});
    params.SetBorderOffs(TFloatPoint{float(BorderOffset.X * m), float(BorderOffset.Y * m)});
    params.SetBorderAlpha(ImageBorderParams.BorderColor.A);
  } else {
    const TSize pic = Image->Params.Size;
    const int32_t cols = std::max(1, AnimParams.Columns), rows = std::max(1, AnimParams.Rows);
    // Keeps the shift count valid for a 32-bit integer. A 1024 by 512 atlas with 4 by 2 cells at
    // level 1 gives a 128 by 128 crop.
    const int32_t level = std::clamp(MipLevel, 0, 30);
    params.SetCropRect(
        TFloatRect{0, 0, float(pic.cx >> level) / float(cols), float(pic.cy >> level) / float(rows)});
    params.SetBorderOffs(TFloatPoint{0, 0});
    params.SetBorderAlpha(255);
  }
  if (Shadow && Shadow->IsEqualParams(params) && !BitmapChanged) {
    // The 3D switch alone needs no new shadow; it is set on the present one.
    Shadow->Params.Is3D = Shadow3D;
    return;
  }
  TZylSlideHost* host = GetHost();
  TAsynTextProducer* worker = host ? host->AsyncTextProducer.Get() : nullptr;
  const std::u16string name = ShadowSourceName();
  // Without an old shadow to show meanwhile, or without a worker, it is made here and now. Any
  // pending request is cancelled first so that its answer cannot overwrite the result.
  if (!Shadow || !worker || ShadowMadeAtOnce()) {
    if (worker) worker->ForgetReceiver(GetGUID());
    TRef<TShadow> made =
        GetShadowImg(Image.Get(), name, params, host ? host->Accessor.Get() : nullptr, ShadowSizeScale());
    if (made) made->Params.Is3D = Shadow3D;
    Shadow = std::move(made);
  } else {
    worker->NeedBitmap(TImageCallback::Of<&TZylImage::ReceiveShadow>(this), GetGUID(), name,
                       ShadowParamsToString(params), true);
  }
  BitmapChanged = false;
}

void TZylImage::ReceiveShadow(const std::u16string&, TRef<TImage>, TRef<TShadow> shadow) {
  Shadow = std::move(shadow);
  // The 3D setting is applied on arrival, as it may have changed since the request.
  if (Shadow) Shadow->Params.Is3D = Shadow3D;
  PropsFlag() = true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates, preloading and drawing

void TZylImage::UpdateCoord(bool recursive) {
  NeedBitmap();
  NeedShadow();
  TZylObject::UpdateCoord(recursive);
}

void TZylImage::PlaceOnParent(bool still) {
  // The old basis and shift are saved before BuildBasis, as the comparison below needs both
  // states.
  const T3DBasis prevBasis = Basis;
  BuildBasis();
  const TFloatPoint prevShift = OriginShift;
  const TFloatPoint c = GetCenterPos();
  // The centre is in percent from -100 to 100 across the object: 0 shifts by half the size, 100 by
  // the whole size, -100 by nothing. At width 400, a centre of 50 gives -300.
  OriginShift = TFloatPoint{float((c.X * 0.005 + 0.5) * -Size.CX), float((c.Y * 0.005 + 0.5) * -Size.CY)};
  Hidden = (ChildInvisible && !IsVisibleSide()) || (Parent && Parent->Hidden);
  // A flag already raised is left alone. Otherwise the object counts as moved unless the caller
  // passes still and opacity, blur, colour, basis and shift are all unchanged.
  if (!CoordFlag()) {
    const bool same = still && GetOpacity() == FLastOpacity && GetBlur() == FLastBlur &&
                      !ModifiedDueToColor() && IsEqual3DBasises(prevBasis, Basis) &&
                      IsEqualFloatPoints(prevShift, OriginShift);
    CoordFlag() = !same;
  }
}

void TZylImage::PreloadImage(T3DDrawer* drawer, TImage* image) {
  if (!image || !drawer || !drawer->GetInited() || !(Size.CX > 0) || !(Size.CY > 0)) return;
  PreloadedMipLevel = MipLevel;
  // Uses the same parameters as drawing, so that what is prepared matches what InternalDraw asks
  // for.
  drawer->PreloadImage(image, GetImageParams(drawer));
}

void TZylImage::Preload(T3DDrawer* drawer) {
  // Comes first because loading the picture also sets the Size tested next.
  NeedBitmap();
  if (!(Size.CX > 0) || !(Size.CY > 0) || !Image || !drawer || !drawer->GetInited()) return;
  PreloadImage(drawer, Image.Get());
  NeedShadow();
  if (Shadow) Shadow->Preload(drawer);
  TZylObject::Preload(drawer);
}

float TZylImage::GetImageOpacity() {
  return IsOpacityInheritable() ? 100.0f : GetOpacity();
}

// White means no tint: GetImageParams turns colorizing on only for another colour.
TFColor TZylImage::GetTintColor() {
  return CL_WHITE;
}

TBitmapExtParams TZylImage::GetImageParams(T3DDrawer* drawer) {
  TBitmapExtParams p = DEFBITMAPEXTPARAMS;
  p.Antialias = AntialiasedBorder && !IsAnimated();
  p.Opacity = GetImageOpacity();
  p.Filtering = Filtering;
  p.MipLevel = MipLevel;
  // An animated picture is an atlas whose cells the texture keeps apart.
  p.Tiled = IsAnimated();
  p.TileCols = IsAnimated() ? std::max(1, AnimParams.Columns) : 1;
  p.TileRows = IsAnimated() ? std::max(1, AnimParams.Rows) : 1;
  const TFColor tint = GetTintColor();
  p.ColorizeColor = tint;
  p.Colorize = !tint.IsEqual(CL_WHITE);
  p.TintColor = TFColorA{tint.B, tint.G, tint.R, 255};
  p.ColorGrade = IsColorisationInheritable() ? DEFCOLORGRADEPARAMS : GetColorGrade(drawer);
  return p;
}

void TZylImage::InternalDraw(T3DDrawer* drawer) {
  if (!Image || GetOpacity() == 0) return;
  const bool animated = IsAnimated();
  float sx = 1, sy = 1;
  if (!animated) {
    // The ratio by which the object was stretched away from its natural size. A zero or non-finite
    // ratio becomes 1, since the offsets below are divided by it.
    sx = ParticleSize.CX != 0 ? Size.CX / ParticleSize.CX : 1;
    sy = ParticleSize.CY != 0 ? Size.CY / ParticleSize.CY : 1;
    if (!std::isfinite(sx) || sx == 0) sx = 1;
    if (!std::isfinite(sy) || sy == 0) sy = 1;
  }
  const T3DVector ax = _3DVectorScale(Basis.AxisX, sx);
  const T3DVector ay = _3DVectorScale(Basis.AxisY, sy);
  TFloatPoint p{-OriginShift.X / sx, -OriginShift.Y / sy};
  if (ShadowEnable && Shadow) {
    // The shadow goes first so that the border and picture cover it. It uses the unscaled axes,
    // because its shift is already in object units.
    Shadow->DistanceScale = ShadowDistanceScale();
    Shadow->DrawShadow(drawer, ShadowProfileColor, Basis.Origin, TFloatPoint{-OriginShift.X, -OriginShift.Y},
                       Basis.AxisX, Basis.AxisY, ShadowDistance, float(ShadowAngle),
                       GetImageOpacity() * ShadowOpacity / 100);
  }
  TBitmapExtParams params = GetImageParams(drawer);
  if (animated) {
    // Recorded at drawing time so that OwnModified compares with the frame really on screen.
    LastPartNumber = GetCurPartNumber();
    const int32_t cols = std::max(1, AnimParams.Columns), rows = std::max(1, AnimParams.Rows);
    // Cells are counted row by row: with 3 columns, part 5 is row 1, column 2.
    const int32_t row = LastPartNumber / cols, column = LastPartNumber % cols;
    const TSize atlas = Image->Params.Size;
    TFloatRect r = CalcRect(atlas.cx, atlas.cy, cols, rows, column, row);
    // Each cell in the texture has one extra pixel on either side, so column 2 begins 5 pixels
    // further on than in the plain atlas: 205 instead of 200 for cells 100 wide.
    const float dx = float(2 * column + 1), dy = float(2 * row + 1);
    r = TFloatRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    params.SrcRect = r;
    // This is the atlas point that lands on the basis origin, so the chosen cell, not the atlas
    // corner, is placed at the object's shift.
    p = TFloatPoint{r.Left - OriginShift.X, r.Top - OriginShift.Y};
  } else {
    params.SrcRect = CropRect;
    if (ImageBorderParams.EnableBorder)
      drawer->DrawBorderBoxes(Basis.Origin, Basis.AxisX, Basis.AxisY, BorderProfileColor, AntialiasedBorder,
                              TFloatPoint{-OriginShift.X, -OriginShift.Y},
                              TFloatSize{BorderOffset.X, BorderOffset.Y}, Size, params.Opacity);
    // The crop starts inside the border, hence the extra offset, and dividing by the stretch
    // returns to picture pixels. With a crop 300 wide from 20, a border of 5, a shift of -155 and
    // no stretch, the result is 20 + 150 = 170, the middle of the crop.
    p = TFloatPoint{CropRect.Left - (OriginShift.X + BorderOffset.X) / sx,
                    CropRect.Top - (OriginShift.Y + BorderOffset.Y) / sy};
  }
  drawer->DrawImage(Image.Get(), params, Basis.Origin, p, ax, ay);
}

}  // namespace orv
