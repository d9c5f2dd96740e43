#pragma once
// Colours as single-precision components, and converters between colour encodings: YUV (Y'CbCr) of
// BT.601, BT.709 and BT.2020, the sRGB transfer curve and a plain power-law gamma. The video code
// converts rows of YUV bytes copied from a decoded frame into RGB in place, one bitmap row per call.
//
// The unit's names live in the namespace orv::qxFloatColorUtils: its TPixelConverter is another
// class than the row converter of the pixel formats (imaging/qxPixelFormat.h), which has the same
// name.
//
// The shared converters are made at the unit's start and hold only constants afterwards, so any
// thread may use them at once; callers never release them.

#include <cstdint>
#include <span>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "imaging/SysBitmap.h"

namespace orv::qxFloatColorUtils {

// Three components. RGB: blue, green, red (the byte order of TFColor), nominally 0 to 1. YUV: Y (0 to
// 1), Cb and Cr (-0.5 to 0.5) in the same three places.
struct TFloatColor {
  float C[3] = {0, 0, 0};

  float& operator[](int32_t i) { return C[i]; }
  float operator[](int32_t i) const { return C[i]; }

  // Each component x 255, rounded to nearest (ties to even), clamped to 0..255; a NaN gives 0.
  TFColor ToFColor() const;
  // Video range: the first x 219 + 16, the others x 224 + 128, rounded and clamped the same way.
  TFColor ToFColorYUV() const;
};

enum TYUVColorSpace : uint8_t { bt_601, bt_709, bt_2020 };

// Each byte / 255.
TFloatColor FColorToFloatColor(const TFColor& color);
// Video range: (byte0 - 16) / 219, (byte1 - 128) / 224, (byte2 - 128) / 224.
TFloatColor FColorToFloatColorYUV(const TFColor& color);

// A colour encoding with its packing into bytes. The array operations convert the items Start to
// Start + Count - 1 in place; a count of 0 or less does nothing, and items outside the array are
// left out.
class TPixelConverter : public TRefObject {
 public:
  virtual TFloatColor Encode(const TFloatColor& color) = 0;
  virtual TFloatColor Decode(const TFloatColor& color) = 0;
  virtual TFColor PixelPack(const TFloatColor& color);
  virtual TFloatColor PixelUnpack(const TFColor& color);
  // Full-range unpack, Decode, full-range pack.
  virtual void FColorsDecode(std::span<TFColor> colors, int32_t start, int32_t count);
  // As FColorsDecode; the alpha bytes stay as they are.
  virtual void FColorsADecode(std::span<TFColorA> colors, int32_t start, int32_t count);
  // Full-range unpack, Encode, full-range pack; alpha stays.
  virtual void FColorsAEncode(std::span<TFColorA> colors, int32_t start, int32_t count);

  // FColorsAEncode / FColorsADecode over every row of a 32-bit bitmap. Another pixel size fails an
  // assertion and leaves the bitmap alone.
  void BMP32Encode(TSysBitmap* bitmap);
  void BMP32Decode(TSysBitmap* bitmap);
};

// YUV of one standard, from its Kb and Kr.
class TYUVPixelConverter : public TPixelConverter {
 public:
  // Kb > 0, Kr > 0 and Kb + Kr < 1 are asserted.
  TYUVPixelConverter(float kb, float kr);

  // RGB to (Y, Cb, Cr).
  TFloatColor Encode(const TFloatColor& color) override;
  // (Y, Cb, Cr) to RGB.
  TFloatColor Decode(const TFloatColor& color) override;
  TFColor PixelPack(const TFloatColor& color) override;
  TFloatColor PixelUnpack(const TFColor& color) override;
  // Video-range unpack, Decode, full-range pack.
  void FColorsDecode(std::span<TFColor> colors, int32_t start, int32_t count) override;
  void FColorsADecode(std::span<TFColorA> colors, int32_t start, int32_t count) override;
  // Full-range unpack, Encode, video-range pack.
  void FColorsAEncode(std::span<TFColorA> colors, int32_t start, int32_t count) override;

  float Kr;
  float Kg;
  float Kb;
  float CbScale;
  float CrScale;
  float GFromCr;
  float GFromCb;
  float InvCbScale;
  float InvCrScale;
};

// The sRGB transfer curve: Encode from linear to sRGB (mirrored for negative values), Decode back.
class TGamma24Converter : public TPixelConverter {
 public:
  TFloatColor Encode(const TFloatColor& color) override;
  TFloatColor Decode(const TFloatColor& color) override;
};

// A plain power law: Encode = x^(1/Gamma), Decode = x^Gamma, for components in 0..1.
class TGammaConverter : public TPixelConverter {
 public:
  // Gamma > 0 is asserted.
  explicit TGammaConverter(float gamma);
  TFloatColor Encode(const TFloatColor& color) override;
  TFloatColor Decode(const TFloatColor& color) override;

  float Gamma;
  float InvGamma;
};

// The one converter of the space (no reference added); another value fails an assertion and gives nil.
TYUVPixelConverter* GetYUVConverter(TYUVColorSpace space);
// True: the shared TGamma24Converter; false: the shared TGammaConverter of gamma 2.2.
TPixelConverter* GetGammaConverter(bool srgbCurve);

}  // namespace orv::qxFloatColorUtils
