/*
 * Converts colours in three steps: bytes are unpacked to floats, a converter's Encode or Decode
 * maps them, and the result is packed back to bytes. The array operations run this in place over a
 * clipped range through two shared templates, and the bitmap operations call them row by row.
 * Neither unpacking nor the mapping clamps, so out-of-range values travel on until PackByte limits
 * them. One converter per colour space and gamma curve sits in file-level arrays, filled at the
 * unit's start and emptied at its end.
 */
#include "imaging/qxFloatColorUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/qxUnits.h"

namespace orv::qxFloatColorUtils {

#if defined(__x86_64__)
// The sRGB curve is computed in the x87 extended precision the colour values were made with.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be x87 extended");
#endif

namespace {

// The divisions of the unpacking, as the multiplications the stored values were made with.
constexpr double By255 = 0.00392156862745098;
constexpr double By219 = 0.0045662100456621;
constexpr double By224 = 0.004464285714285714;

// The sRGB curve in extended precision.
constexpr long double InvCurveExponent = 1.0L / 2.4L;
constexpr long double InvLinearSlope = 1.0L / 12.92L;
constexpr long double InvCurveScale = 1.0L / 1.055L;

struct TCoefficients {
  float Kb, Kr;
};
// Indexed by TYUVColorSpace, so the rows must keep the order of that enum. Kb comes first, as in
// the constructor of TYUVPixelConverter.
constexpr TCoefficients YUVCoefficients[] = {{0.114f, 0.299f}, {0.0722f, 0.2126f}, {0.0593f, 0.2627f}};

TRef<TYUVPixelConverter> YUVConverters[3];
// 0: the sRGB curve, 1: gamma 2.2.
TRef<TPixelConverter> GammaConverters[2];

// Filling every slot here means the getters later just read the arrays. Their own creation of a
// missing converter takes no lock, so this has to run before threads share them.
void StartFloatColorUtils() {
  for (int32_t i = 0; i < 3; ++i)
    YUVConverters[i] = New<TYUVPixelConverter>(YUVCoefficients[i].Kb, YUVCoefficients[i].Kr);
  GammaConverters[0] = New<TGamma24Converter>();
  GammaConverters[1] = New<TGammaConverter>(2.2f);
}

void EndFloatColorUtils() {
  for (TRef<TYUVPixelConverter>& c : YUVConverters) c = nullptr;
  for (TRef<TPixelConverter>& c : GammaConverters) c = nullptr;
}

TUnitRegistration FloatColorUtilsUnit(uo_qxFloatColorUtils, "qxFloatColorUtils", StartFloatColorUtils,
                                      EndFloatColorUtils);

// Rounded to nearest with ties to even, clamped to a byte; NaN gives 0.
uint8_t PackByte(float v) {
  // Written as a negated comparison so that NaN, for which v > 0 is false, also ends here; v <= 0
  // would let it through to the cast.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The checks above keep the value
  // in range, as casting an out-of-range float to an integer is undefined.
  return uint8_t(std::nearbyint(v));
}

// The part of [start, start + count) that lies inside an array of Size items.
bool ClipRange(size_t size, int32_t start, int32_t count, size_t& from, size_t& to) {
  if (count <= 0) return false;
  const int64_t first = std::max<int64_t>(start, 0);
  // Added in 64 bits because start + count can overflow an int32_t. With start -3, count 10 and 5
  // items, first is 0 and last is min(7, 5) = 5.
  const int64_t last = std::min<int64_t>(int64_t(start) + count, int64_t(size));
  if (first >= last) return false;
  from = size_t(first);
  to = size_t(last);
  return true;
}

// The unpack and pack steps are fixed by the caller's arguments, not taken from the virtual
// PixelUnpack and PixelPack. A converter with another byte range must therefore override the array
// operations too, as TYUVPixelConverter does.
template <class TUnpack, class TConvert, class TPack>
void ConvertColors(std::span<TFColor> colors, int32_t start, int32_t count, TUnpack unpack, TConvert convert,
                   TPack pack) {
  size_t from, to;
  if (!ClipRange(colors.size(), start, count, from, to)) return;
  for (size_t i = from; i < to; ++i) colors[i] = pack(convert(unpack(colors[i])));
}

template <class TUnpack, class TConvert, class TPack>
void ConvertColorsA(std::span<TFColorA> colors, int32_t start, int32_t count, TUnpack unpack,
                    TConvert convert, TPack pack) {
  size_t from, to;
  if (!ClipRange(colors.size(), start, count, from, to)) return;
  for (size_t i = from; i < to; ++i) {
    TFColorA& c = colors[i];
    const TFColor packed = pack(convert(unpack(TFColor{c.B, c.G, c.R})));
    c.B = packed.B;
    c.G = packed.G;
    c.R = packed.R;
  }
}

TFColor PackFull(const TFloatColor& c) {
  return c.ToFColor();
}
TFColor PackVideo(const TFloatColor& c) {
  return c.ToFColorYUV();
}

// Expects x >= 0; Encode handles the sign. An input of 0.5 takes the power branch: 1.055 *
// 0.5^(1/2.4) - 0.055 is about 0.735, which packs to 188.
long double CurveEncode(long double x) {
  return x <= 0.0031308L ? 12.92L * x : 1.055L * std::pow(x, InvCurveExponent) - 0.055L;
}

}  // namespace

TFColor TFloatColor::ToFColor() const {
  return TFColor{PackByte(C[0] * 255.0f), PackByte(C[1] * 255.0f), PackByte(C[2] * 255.0f)};
}

TFColor TFloatColor::ToFColorYUV() const {
  // Y from 0 to 1 lands on 16 to 235, and chroma from -0.5 to 0.5 on 16 to 240. Values beyond
  // those are clamped to the byte limits, not to the video range.
  return TFColor{PackByte(C[0] * 219.0f + 16.0f), PackByte(C[1] * 224.0f + 128.0f),
                 PackByte(C[2] * 224.0f + 128.0f)};
}

TFloatColor FColorToFloatColor(const TFColor& color) {
  return TFloatColor{{float(color.B * By255), float(color.G * By255), float(color.R * By255)}};
}

// Byte 235 gives a Y of 1 and byte 16 gives 0; byte 0 gives about -0.073, which is kept.
TFloatColor FColorToFloatColorYUV(const TFColor& color) {
  return TFloatColor{
      {float((color.B - 16) * By219), float((color.G - 128) * By224), float((color.R - 128) * By224)}};
}

// ---------------------------------------------------------------------------------------------
// TPixelConverter

TFColor TPixelConverter::PixelPack(const TFloatColor& color) {
  return color.ToFColor();
}

TFloatColor TPixelConverter::PixelUnpack(const TFColor& color) {
  return FColorToFloatColor(color);
}

void TPixelConverter::FColorsDecode(std::span<TFColor> colors, int32_t start, int32_t count) {
  ConvertColors(
      colors, start, count, FColorToFloatColor, [this](const TFloatColor& c) { return Decode(c); }, PackFull);
}

void TPixelConverter::FColorsADecode(std::span<TFColorA> colors, int32_t start, int32_t count) {
  ConvertColorsA(
      colors, start, count, FColorToFloatColor, [this](const TFloatColor& c) { return Decode(c); }, PackFull);
}

void TPixelConverter::FColorsAEncode(std::span<TFColorA> colors, int32_t start, int32_t count) {
  ConvertColorsA(
      colors, start, count, FColorToFloatColor, [this](const TFloatColor& c) { return Encode(c); }, PackFull);
}

void TPixelConverter::BMP32Encode(TSysBitmap* bitmap) {
  // Going on with another pixel size would run past the end of every row.
  if (!bitmap || bitmap->PixelSize() != 4) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // Each row is reached through its own pointer, so no stride is assumed. The call is virtual, so
  // a derived converter's byte ranges apply here as well.
  for (int32_t y = 0; y < bitmap->Height; ++y)
    FColorsAEncode(std::span<TFColorA>(bitmap->Pixels32[y], size_t(bitmap->Width)), 0, bitmap->Width);
}

void TPixelConverter::BMP32Decode(TSysBitmap* bitmap) {
  if (!bitmap || bitmap->PixelSize() != 4) {
    ORV_ASSERT_FAIL("");
    return;
  }
  for (int32_t y = 0; y < bitmap->Height; ++y)
    FColorsADecode(std::span<TFColorA>(bitmap->Pixels32[y], size_t(bitmap->Width)), 0, bitmap->Width);
}

// ---------------------------------------------------------------------------------------------
// TYUVPixelConverter

TYUVPixelConverter::TYUVPixelConverter(float kb, float kr) {
  // These bounds keep Kg, CbScale and CrScale above zero; all three are divisors below.
  ORV_ASSERT(kb > 0 && kr > 0 && kb + kr < 1, "");
  Kr = kr;
  Kg = 1 - kr - kb;
  Kb = kb;
  // B - Y peaks at 1 - Kb for pure blue, so dividing by twice that brings Cb into -0.5 to 0.5.
  // BT.601 gives 1.772 here and 1.402 for Cr.
  CbScale = 2 * (1 - kb);
  CrScale = 2 * (1 - kr);
  // Green has no difference channel of its own; these factors come from solving the Y sum for it.
  // For BT.601 they are about 0.714 and 0.344.
  GFromCr = kr * CrScale / Kg;
  GFromCb = kb * CbScale / Kg;
  InvCbScale = 1 / CbScale;
  InvCrScale = 1 / CrScale;
}

// Pure red in BT.601 gives Y 0.299, Cb about -0.169 and Cr 0.5; Decode turns these back into red 1
// with green and blue at 0, apart from rounding.
TFloatColor TYUVPixelConverter::Encode(const TFloatColor& color) {
  const float b = color[0], g = color[1], r = color[2];
  const float y = Kb * b + Kg * g + Kr * r;
  return TFloatColor{{y, (b - y) * InvCbScale, (r - y) * InvCrScale}};
}

TFloatColor TYUVPixelConverter::Decode(const TFloatColor& color) {
  const float y = color[0], cb = color[1], cr = color[2];
  return TFloatColor{{y + CbScale * cb, y - GFromCr * cr - GFromCb * cb, y + CrScale * cr}};
}

TFColor TYUVPixelConverter::PixelPack(const TFloatColor& color) {
  return color.ToFColorYUV();
}

TFloatColor TYUVPixelConverter::PixelUnpack(const TFColor& color) {
  return FColorToFloatColorYUV(color);
}

void TYUVPixelConverter::FColorsDecode(std::span<TFColor> colors, int32_t start, int32_t count) {
  ConvertColors(
      colors, start, count, FColorToFloatColorYUV, [this](const TFloatColor& c) { return Decode(c); },
      PackFull);
}

void TYUVPixelConverter::FColorsADecode(std::span<TFColorA> colors, int32_t start, int32_t count) {
  ConvertColorsA(
      colors, start, count, FColorToFloatColorYUV, [this](const TFloatColor& c) { return Decode(c); },
      PackFull);
}

void TYUVPixelConverter::FColorsAEncode(std::span<TFColorA> colors, int32_t start, int32_t count) {
  ConvertColorsA(
      colors, start, count, FColorToFloatColor, [this](const TFloatColor& c) { return Encode(c); },
      PackVideo);
}

// ---------------------------------------------------------------------------------------------
// Gamma

TFloatColor TGamma24Converter::Encode(const TFloatColor& color) {
  TFloatColor result;
  for (int32_t i = 0; i < 3; ++i) {
    const long double x = color[i];
    // Negative values (and NaN) mirror the curve through the origin.
    result[i] = float(x >= 0 ? CurveEncode(x) : -CurveEncode(-x));
  }
  return result;
}

TFloatColor TGamma24Converter::Decode(const TFloatColor& color) {
  TFloatColor result;
  for (int32_t i = 0; i < 3; ++i) {
    const long double x = color[i];
    // The limit 0.04045 is about 12.92 * 0.0031308, the point where CurveEncode changes branch. An
    // input of 0.5 decodes to about 0.214.
    result[i] = float(x <= 0.04045L ? x * InvLinearSlope : std::pow((x + 0.055L) * InvCurveScale, 2.4L));
  }
  return result;
}

TGammaConverter::TGammaConverter(float gamma) {
  ORV_ASSERT(gamma > 0, "");
  Gamma = gamma;
  InvGamma = 1 / gamma;
}

// A negative component raised to a fractional power gives NaN, which PackByte later stores as 0.
TFloatColor TGammaConverter::Encode(const TFloatColor& color) {
  TFloatColor result;
  for (int32_t i = 0; i < 3; ++i) result[i] = float(std::pow((long double)color[i], (long double)InvGamma));
  return result;
}

TFloatColor TGammaConverter::Decode(const TFloatColor& color) {
  TFloatColor result;
  for (int32_t i = 0; i < 3; ++i) result[i] = float(std::pow((long double)color[i], (long double)Gamma));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Shared converters

TYUVPixelConverter* GetYUVConverter(TYUVColorSpace space) {
  // The enum's underlying byte can hold values above bt_2020, which would index past both arrays.
  if (space > bt_2020) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  TRef<TYUVPixelConverter>& entry = YUVConverters[space];
  if (!entry) entry = New<TYUVPixelConverter>(YUVCoefficients[space].Kb, YUVCoefficients[space].Kr);
  // The array keeps the reference, so the plain pointer must not be used after EndFloatColorUtils
  // unless the caller holds a reference of its own.
  return entry.Get();
}

TPixelConverter* GetGammaConverter(bool srgbCurve) {
  TRef<TPixelConverter>& entry = GammaConverters[srgbCurve ? 0 : 1];
  if (!entry) {
    if (srgbCurve)
      entry = New<TGamma24Converter>();
    else
      entry = New<TGammaConverter>(2.2f);
  }
  return entry.Get();
}

}  // namespace orv::qxFloatColorUtils
