#pragma once
// Pictures tested as pictures. A test draws something (offscreen on the 3D layer, or into a bitmap),
// and compares it with a small reference PNG from its folder's tests/data/, or with a per-pixel
// formula, within a stated per-channel tolerance. On a mismatch the actual picture, the reference and
// a difference picture are written as PNG files into the test output folder and their paths are
// printed, so the failure can be looked at.
//
// ORV_UPDATE_GOLDEN=1 rewrites the reference files with what was drawn (the test then passes).
// ORV_TEST_OUTPUT_DIR names the output folder; by default "test-output" beside the test program.
//
// These helpers need the imaging subsystem: only test programs that link it may use them.

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"

namespace orv {
class TBitmap;
class TSysBitmap;
}  // namespace orv

namespace orv::test {

// The expected straight-alpha colour of pixel (x, y).
using TPixelFormula = std::function<TFColorA(int32_t x, int32_t y)>;

struct TPictureCompare {
  // Largest allowed difference per channel (blue, green, red, alpha).
  int32_t Tolerance = 0;
  // Pixels allowed beyond the tolerance (anti-aliased edges of a rasterised shape, say).
  int32_t MaxBadPixels = 0;
  // Compare the colour channels only (pictures whose alpha is not part of the result).
  bool IgnoreAlpha = false;
};

// Compares Actual (any pixel format, read through its 32-bit pixels) with the PNG at ReferencePath.
// A missing reference fails (and is written when ORV_UPDATE_GOLDEN is set).
::testing::AssertionResult MatchesReferenceFile(TBitmap* actual, const std::string& referencePath,
                                                const TPictureCompare& compare = {});

// The path of a file in the calling test folder's tests/data/.
inline std::string TestDataFile(const std::string& name) {
#ifdef ORV_TEST_DATA_DIR
  return std::string(ORV_TEST_DATA_DIR) + "/" + name;
#else
  return name;
#endif
}

// MatchesReferenceFile with a reference PNG of the calling test folder's tests/data/.
inline ::testing::AssertionResult MatchesReference(TBitmap* actual, const std::string& referenceName,
                                                   const TPictureCompare& compare = {}) {
  return MatchesReferenceFile(actual, TestDataFile(referenceName), compare);
}
// Compares Actual with Expected pixel by pixel; Name names the pictures written on a mismatch.
::testing::AssertionResult MatchesFormula(TBitmap* actual, const TPixelFormula& expected,
                                          const std::string& name, const TPictureCompare& compare = {});

// The straight BGRA colour of one pixel of any bitmap.
TFColorA PixelAt(TBitmap* bitmap, int32_t x, int32_t y);
// A 32-bit straight BGRA copy of any bitmap.
TRef<TSysBitmap> ToBgra(TBitmap* bitmap);
// A 32-bit straight BGRA copy of the part of Bitmap from (X, Y), Width x Height, so a reference
// holds only what a test is about (one control of a window, say). The part must lie inside Bitmap.
TRef<TSysBitmap> CropBgra(TBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height);
// Text drawn with its ink only over a plain Background, looked at in the part of Picture from (X, Y),
// Width x Height, that holds the text: on some row a pixel of the background (within Tolerance)
// lies between two pixels of ink (a gap between letters, where a box behind the text would show),
// and no pixel lies, in any channel, beyond the background on the side away from Ink (the edges of
// letters may run past the ink towards black or white, never back past the background). On a
// failure the part is written as a picture.
::testing::AssertionResult TextInkOnlyOver(TBitmap* picture, int32_t x, int32_t y, int32_t width,
                                           int32_t height, const TFColorA& background, const TFColorA& ink,
                                           int32_t tolerance);
// Reads a PNG file through the project's own decoder as a 32-bit straight BGRA bitmap; nil when the
// file is missing or no PNG.
TRef<TSysBitmap> ReadPngFile(const std::string& path);
// Writes any bitmap as an RGBA PNG through the project's own writer; false on failure.
bool WritePngFile(TBitmap* bitmap, const std::string& path);
// The folder that receives pictures of failed comparisons (made when missing).
std::string TestOutputDir();

}  // namespace orv::test
