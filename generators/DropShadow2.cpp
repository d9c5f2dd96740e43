/*
 * Turns the alpha of a bitmap into a blurred shadow mask shaped by a curve. Draw copies the alpha
 * into a padded mask, shrinks that into Small by the radius and stretches Small back into Mask,
 * applying the spread table only in the second stretch. Radius, Spread and Progress are read
 * during Draw, so a change to them shows after the next Draw. The wrapper keeps a colour and
 * placement values beside the shadow and copies settings between shadows.
 */
#include "generators/DropShadow2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "generators/Resample.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

void ClearBitmap(TSysBitmap* b) {
  for (int32_t y = 0; y < b->Height; ++y)
    std::memset(b->ScanLines[size_t(y)], 0, size_t(b->Width) * size_t(b->PixelSize()));
}

}  // namespace

void BuildSpreadTable(const TCurvesData& curve, TSpreadTable& table) {
  constexpr float Step = 0.062271062f;  // 255 / 4095
  constexpr float Inv = 16.058823f;     // 4095 / 255
  for (int32_t i = 0; i < 4096; ++i) {
    // The last entry lies exactly on Data[255]: it is read from the last interval, whose upper end
    // it is, rather than from a zero-width one beyond it.
    const int32_t k = std::min(int32_t(float(i) * Step), 254);
    const int32_t k2 = k + 1;
    // Each neighbour is weighted by the distance to the other one. For i = 8, k is 0 and the
    // result is about 0.498 * Data[1] + 0.502 * Data[0].
    const float v = ((float(i) - float(k) * Inv) * float(curve.Data[size_t(k2)]) +
                     (float(k2) * Inv - float(i)) * float(curve.Data[size_t(k)])) *
                    Step;
    table[size_t(i)] = uint8_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
  }
}

TDropShadow::TDropShadow(TProgressCallBack progress) : Progress(progress) {}

void TDropShadow::Dispose() {
  Mask.Reset();
  Small.Reset();
  TRefObject::Dispose();
}

void TDropShadow::Draw(TSysBitmap* source) {
  Mask.Reset();
  Small.Reset();
  // A null source or one without a format counts as 0 bytes per pixel. Drawing then goes on with a
  // 0 x 0 picture, so only the margins remain: 16 x 16 at radius 3.
  const int32_t bpp = source && source->PixelFormat ? source->PixelSize() : 0;
  const bool readable = bpp == 1 || bpp == 4;
  if (!readable) ORV_ASSERT_FAIL("TDropShadow.Draw - Unsupported Pixel Format");
  const double radius = Radius > 0 && std::isfinite(Radius) ? Radius : 1.0;
  // For a width of 100 at radius 3 the border is 8, the padded width 116 and the reduced width 39
  // + 1 = 40.
  const double border = std::ceil(radius * 2.5);
  const int32_t w = readable ? source->Width : 0, h = readable ? source->Height : 0;
  const double pw = w + 2 * border, ph = h + 2 * border;
  // The reduced mask is one pixel larger than the padded one at radius 1.
  const double sw = std::nearbyint(pw / radius) + 1, sh = std::nearbyint(ph / radius) + 1;
  // The sizes are capped while still doubles, because converting one too large for the integer
  // type is undefined.
  if (!IsGeneratedSizeValid(int64_t(std::min(pw, 1e9)), int64_t(std::min(ph, 1e9))) ||
      !IsGeneratedSizeValid(int64_t(std::min(sw, 1e9)), int64_t(std::min(sh, 1e9)))) {
    ORV_ASSERT_FAIL("TDropShadow.Draw - Mask too large");
    return;
  }
  const int32_t b = int32_t(border);
  TRef<TSysBitmap> padded = AllocSysBitmap(int32_t(pw), int32_t(ph), PF_ALPHA8);
  if (!padded) return;
  ClearBitmap(padded.Get());
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = source->ScanLines[size_t(y)];
    uint8_t* to = padded->ScanLines[size_t(b + y)] + b;
    if (bpp == 1)
      std::memcpy(to, from, size_t(w));
    else
      for (int32_t x = 0; x < w; ++x) to[x] = from[4 * x + 3];
    if (Progress) {
      bool cancel = false;
      Progress(this, cancel);
      // This ends only the copying. The stretches below still start and ask Progress again
      // themselves.
      if (cancel) break;
    }
  }
  Small = AllocSysBitmap(int32_t(sw), int32_t(sh), PF_ALPHA8);
  Mask = AllocSysBitmap(padded->Width, padded->Height, PF_ALPHA8);
  if (!Small || !Mask) {
    Small.Reset();
    Mask.Reset();
    return;
  }
  // A cancelled run leaves what was not written cleared.
  ClearBitmap(Small.Get());
  ClearBitmap(Mask.Get());
  Resample::Stretch(padded.Get(), Small.Get(), Resample::SplineFilter, this, {}, 2, float(1 / radius),
                    Progress);
  padded.Reset();
  // The table lives outside the branch because lut only points into it and is read until the last
  // Stretch returns. An empty lut, for spread 0, writes the blurred values unshaped.
  TSpreadTable table;
  std::span<const uint8_t> lut;
  if (Spread.SpreadIndex != 0) {
    Spread.GetData();
    BuildSpreadTable(Spread, table);
    lut = table;
  }
  Resample::Stretch(Small.Get(), Mask.Get(), Resample::SplineFilter, this, lut, 2, float(radius), Progress);
}

TDropShadowWrapper::TDropShadowWrapper(TProgressCallBack progress) : DropShadow(New<TDropShadow>(progress)) {}

void TDropShadowWrapper::Dispose() {
  DropShadow.Reset();
  TRefObject::Dispose();
}

void TDropShadowWrapper::SetDefault() {
  Color = TFColorA{0, 0, 0, 191};
  Angle = 45;
  Distance = 5;
  DropShadow->SetSize(2);
  DropShadow->Spread = TCurvesData();
}

void TDropShadowWrapper::Assign(TDropShadowWrapper* source) {
  if (!source) {
    SetDefault();
    return;
  }
  if (source == this) return;
  Color = source->Color;
  Angle = source->Angle;
  Distance = source->Distance;
  // Only settings are copied. Mask, Small and Progress of this shadow stay as they are.
  DropShadow->SetSize(source->DropShadow->GetSize());
  DropShadow->Spread.Assign(source->DropShadow->Spread);
}

}  // namespace orv
