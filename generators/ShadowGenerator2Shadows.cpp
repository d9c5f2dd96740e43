// What an object keeps of its shadow: the parameters, the image the show's file accessor caches under
// their text form, and the placing of that image under the object when it is drawn.

#include <algorithm>
#include <cmath>

#include "generators/ShadowGenerator2.h"

namespace orv {

namespace {

// Only a picture the generator made is a shadow: the accessor answers a name its image callback
// refused with a picture of its own that names the missing file, and that must not be drawn as a
// shadow.
bool IsShadowImage(TImage* image) {
  if (!image || !image->Store) return false;
  return image->Params.FileName.rfind(u"Shadow: ", 0) == 0 ||
         TBitmapStore::FindTag<TShadowList>(image->Store.Get());
}

// Asking fills the UID of params with the key of the pixel size, so callers that switch to that
// size must put theirs back and clear UID.
TRef<TImage> GetShadowImage(TFileAccessor* accessor, TShadowParams& params) {
  if (!accessor) return nullptr;
  TRef<TImage> image = accessor->GetImage(ShadowParamsToString(params));
  return IsShadowImage(image.Get()) ? image : nullptr;
}

// 2^MipIndex, held to what a float can carry.
double MipScale(int32_t mipIndex) {
  // Index 2 gives 4: one pixel of that level spans four of level 0.
  return std::ldexp(1.0, std::clamp(mipIndex, -64, 64));
}

}  // namespace

void TShadow::Dispose() {
  Glyphs.clear();
  Image.Reset();
  TRefObject::Dispose();
}

void TShadow::CopyParams(const TShadowParams& p) {
  // The record is copied whole, so a field added later is copied too; the strings that must stay
  // are moved out first and put back after.
  std::u16string fileName = std::move(Params.FileName);
  std::u16string boxUID = std::move(Params.BoxUID);
  Params = p;
  Params.FileName = std::move(fileName);
  Params.BoxUID = std::move(boxUID);
  Params.ResetUID();
}

// A box keeps normalised parameters, so P is compared under its normalised key, put into UID for
// the call. Both records may get their keys filled in.
bool TShadow::IsEqualParams(TShadowParams& p) {
  if (!IsBox) return IsEqualShadowParams(p, Params);
  const bool hadUID = !p.UID.empty();
  if (!hadUID) p.UID = ShadowParamsKey(p);
  const std::u16string own = p.UID;
  // The setters clear UID but not BoxUID, so an empty UID means that BoxUID may belong to older
  // values and is made anew.
  if (p.BoxUID.empty() || !hadUID) {
    TShadowParams normal = p;
    NormalizeBoxShadowParams(normal);
    p.BoxUID = ShadowParamsKey(normal);
  }
  p.UID = p.BoxUID;
  const bool equal = IsEqualShadowParams(p, Params);
  p.UID = own;
  return equal;
}

bool TShadow::PlaceShadow(T3DPoint& p, TFloatPoint& pivot, T3DVector& xAxis, T3DVector& yAxis, float distance,
                          float angle, float scale) {
  if (!Image) return false;
  const double m = MipScale(Params.MipIndex);
  float w = Params.CropRect.Right - Params.CropRect.Left + 2 * Params.BorderOffs.X;
  float h = Params.CropRect.Bottom - Params.CropRect.Top + 2 * Params.BorderOffs.Y;
  if (IsBox) {
    // Written as a negation so that a size that is not a number is refused too, before the
    // divisions below.
    if (!(w > 0) || !(h > 0)) return false;
    // An axis of 800 units over a width of 400 becomes a step of 2 units per pixel, the form an
    // image's axes already have.
    xAxis = _3DVectorScale(xAxis, 1 / w);
    yAxis = _3DVectorScale(yAxis, 1 / h);
  }
  // This must come before the axes grow by km, because the distance is a percentage of their
  // lengths.
  p = ApplyAngleAndDistance(Params.Is3D, p, xAxis, yAxis, angle, distance, scale);
  int32_t n = 0;
  // W and h are reduced in place: 2000 x 1000 is 2000000 pixels, so one halving gives 1000 x 500
  // and k = 2.
  const double k = GetShadowMipFactor(w, h, n);
  // Half of what the blur added, in steps of the unscaled axes: an image 1040 wide for a reduced
  // width of 1000 gives 20 x 2 = 40 at level 0.
  const float dx = float(k * ((Image->Params.Size.cx - w) * 0.5) * m);
  const float dy = float(k * ((Image->Params.Size.cy - h) * 0.5) * m);
  p = _3DPointMove(p, _3DVectorSumEx(xAxis, yAxis, -dx, -dy));
  const float km = float(k * m);
  xAxis = _3DVectorScale(xAxis, km);
  yAxis = _3DVectorScale(yAxis, km);
  // The axes have grown by km, so the pivot shrinks by it and stays on the same point: 100 with km
  // 2 becomes 50.
  pivot = TFloatPoint{pivot.X / km, pivot.Y / km};
  return true;
}

void TShadow::DrawShadow(T3DDrawer* drawer, const TFColor& color, T3DPoint p, TFloatPoint pivot,
                         T3DVector xAxis, T3DVector yAxis, float distance, float angle, float opacity) {
  if (opacity <= 0 || !drawer) return;
  if (!PlaceShadow(p, pivot, xAxis, yAxis, distance, angle, DistanceScale)) return;
  TBitmapExtParams params = DEFBITMAPEXTPARAMS;
  params.Opacity = opacity;
  params.Colorize = true;
  params.ColorizeColor = color;
  drawer->DrawImage(Image.Get(), params, p, pivot, xAxis, yAxis);
}

bool TShadow::GetShadowCorners(T3DPoint p, TFloatPoint pivot, T3DVector xAxis, T3DVector yAxis,
                               float distance, float angle, float scale, T3DPoint (&corners)[4]) {
  if (!PlaceShadow(p, pivot, xAxis, yAxis, distance, angle, scale)) return false;
  // The whole image, its pixel (x, y) at P + (x - pivot) along the axes, as DrawImage places it.
  const float w = float(Image->Params.Size.cx), h = float(Image->Params.Size.cy);
  const TFloatPoint at[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int32_t i = 0; i < 4; ++i)
    corners[i] = _3DPointMove(p, _3DVectorSumEx(xAxis, yAxis, at[i].X - pivot.X, at[i].Y - pivot.Y));
  return true;
}

// The sizes are worked out as in PlaceShadow, but Offset is the positive overhang on each side: a
// glyph 100 wide with an image of 140 gives 20. Without an image Offset stays 0 and Scale is still
// set.
TGlyphAndShadow TShadow::GetGlyphShadow(const TSize& glyphSize) {
  TGlyphAndShadow result;
  const double m = MipScale(Params.MipIndex);
  float w = float(glyphSize.cx), h = float(glyphSize.cy);
  int32_t n = 0;
  const double k = GetShadowMipFactor(w, h, n);
  result.Image = Image.Get();
  result.Scale = float(k * m);
  if (Image)
    result.Offset = TFlatVector{float(k * ((Image->Params.Size.cx - w) * 0.5) * m),
                                float(k * ((Image->Params.Size.cy - h) * 0.5) * m)};
  return result;
}

void TShadow::Preload(T3DDrawer* drawer) {
  if (Image && drawer) drawer->PreloadImage(Image.Get(), DEFBITMAPEXTPARAMS);
}

TRef<TShadow> GetShadowImg(TImage* image, const std::u16string& name, TShadowParams& params,
                           TFileAccessor* accessor, float sizeScale) {
  TRef<TShadow> shadow = New<TShadow>();
  shadow->CopyParams(params);
  const bool hasAlpha = image && image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
  shadow->Params.FileName = hasAlpha && !name.empty() && !params.Animated ? name : ShadowNoFile;
  // The image is asked for by its blur in pixels: a relative 10 with sizeScale 2 asks for 20.
  shadow->Params.Size = params.Size * sizeScale;
  shadow->Image = GetShadowImage(accessor, shadow->Params);
  if (shadow->Image)
    if (auto* list = TBitmapStore::FindTag<TShadowList>(shadow->Image->Store.Get()))
      for (int32_t i = 0; i < list->Count(); ++i)
        shadow->Glyphs.push_back(TRef<TShadow>(static_cast<TShadow*>(list->GetItems(i))));
  // Later requests carry the relative size, so the record returns to it; the key made from the
  // pixel size must go with it.
  shadow->Params.Size = params.Size;
  shadow->Params.ResetUID();
  return shadow;
}

TRef<TShadow> GetShadowBox(TShadowParams& params, TFileAccessor* accessor) {
  TRef<TShadow> shadow = New<TShadow>();
  shadow->CopyParams(params);
  TShadowParams& p = shadow->Params;
  // Normalising comes before the blur size is worked out, or boxes of one aspect would ask for
  // different images.
  NormalizeBoxShadowParams(p);
  p.FileName = ShadowNoFile;
  const float relative = p.Size;
  // A normalised 200 x 200 box with a relative size of 10 gets 200 x 10 / 400 = 5 pixels.
  p.Size = std::sqrt(FloatRectWidth(p.CropRect) * FloatRectHeight(p.CropRect)) * relative / 400;
  shadow->Image = GetShadowImage(accessor, p);
  p.Size = relative;
  p.ResetUID();
  shadow->IsBox = true;
  return shadow;
}

}  // namespace orv
