#pragma once
// What the generator tests share: the text tests' font set for the error pictures, the level-0
// pixels of an image, and pictures drawn by the tests themselves.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/GoldenPicture.h"
#include "text/ft/ftFontLibrary.h"

namespace orv::test {

// The error pictures are drawn in the text tests' own font set (DejaVu and Liberation only), so they
// do not depend on the fonts of the machine.
inline void UseTestFonts() {
  static const bool loaded = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
  ASSERT_TRUE(loaded);
}

// Level 0 of an image in PF_BGRA8 (the form the picture comparisons read); nil for nil.
inline TBitmap* Level0(TImage* image) {
  return image && image->Store ? image->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
}

// The pixel format the image was made in.
inline TPixelFormat* MadeFormat(TImage* image) {
  TBitmap* b = image && image->Store ? image->Store->GetBitmap(0, nullptr, nullptr) : nullptr;
  return b ? b->PixelFormat : nullptr;
}

inline TSize ImageSize(TImage* image) {
  TBitmap* b = Level0(image);
  return b ? TSize{b->Width, b->Height} : TSize{0, 0};
}

inline TFColorA ImagePixel(TImage* image, int32_t x, int32_t y) {
  return PixelAt(Level0(image), x, y);
}

// A PF_BGRA8 picture whose every pixel comes from Colour(x, y).
inline TRef<TSysBitmap> MakePicture(int32_t w, int32_t h,
                                    const std::function<TFColorA(int32_t, int32_t)>& colour) {
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = colour(x, y);
  return b;
}

inline TRef<TImage> MakeImage(int32_t w, int32_t h, const std::function<TFColorA(int32_t, int32_t)>& colour,
                              const std::u16string& name = u"") {
  return AllocImageFromBitmap(TRef<TBitmap>(MakePicture(w, h, colour)), name);
}

// A one-byte (PF_ALPHA8) mask whose every value comes from Value(x, y), and one of its values.
inline TRef<TSysBitmap> MakeMask(int32_t w, int32_t h,
                                 const std::function<uint8_t(int32_t, int32_t)>& value) {
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_ALPHA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->ScanLines[size_t(y)][x] = value(x, y);
  return b;
}

inline uint8_t MaskAt(TSysBitmap* b, int32_t x, int32_t y) {
  return b->ScanLines[size_t(y)][x];
}

// Counts progress reports, keeps the last sender and cancels from report number CancelAt on (1-based;
// 0 never).
struct TProgressProbe {
  int32_t Calls = 0;
  int32_t CancelAt = 0;
  TRefObject* Sender = nullptr;
  void Report(TRefObject* sender, bool& cancel) {
    Sender = sender;
    ++Calls;
    if (CancelAt > 0 && Calls >= CancelAt) cancel = true;
  }
  TProgressCallBack Callback() { return TProgressCallBack::Of<&TProgressProbe::Report>(this); }
};

// True when the two images have the same size and pixels.
inline ::testing::AssertionResult SamePixels(TImage* a, TImage* b) {
  TBitmap* ba = Level0(a);
  TBitmap* bb = Level0(b);
  if (!ba || !bb) return ::testing::AssertionFailure() << "missing picture";
  if (ba->Width != bb->Width || ba->Height != bb->Height)
    return ::testing::AssertionFailure() << "sizes differ: " << ba->Width << " x " << ba->Height << " and "
                                         << bb->Width << " x " << bb->Height;
  return MatchesFormula(
      ba, [bb](int32_t x, int32_t y) { return PixelAt(bb, x, y); }, "same-pixels");
}

inline bool SameColor(const TFColorA& a, const TFColorA& b, int32_t tolerance) {
  for (int32_t i = 0; i < 4; ++i)
    if (std::abs(int32_t(a[i]) - int32_t(b[i])) > tolerance) return false;
  return true;
}

}  // namespace orv::test

namespace orv {
inline void PrintTo(const TFColorA& c, std::ostream* os) {
  *os << "(B " << int(c.B) << ", G " << int(c.G) << ", R " << int(c.R) << ", A " << int(c.A) << ")";
}
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
inline void PrintTo(const TSize& s, std::ostream* os) {
  *os << s.cx << " x " << s.cy;
}
}  // namespace orv
