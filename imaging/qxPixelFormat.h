#pragma once
// Pixel formats and row converters as every bitmap of the program sees them: the shared, immutable
// format object named by its channel string, the abstract row converter, the shared format
// constants and the two hooks through which formats and converters are found. The registries that
// fill the hooks live in SysPixelFormat.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"

namespace orv {

// A pixel layout. Formats are shared and never change after creation; holders take no reference
// (they live until the program ends).
class TPixelFormat : public TRefObject {
 public:
  TByteString FormatStr;
  bool HasColor = false;
  bool HasGray = false;
  bool HasAlpha = false;
  bool Premultiplied = false;
  bool IsBitPacked = false;
  int32_t BytesPerPixel = 1;
  int32_t BitsPerPixel = 0;

  // The channel string as UTF-16.
  std::u16string GetFormatStr() const { return FormatStr.ToString(); }
};

// Nil-safe forms: a nil format matches only the empty text and names the empty text.
bool IsFormat(const TPixelFormat* format, std::u16string_view s);
std::u16string GetFormatStr(const TPixelFormat* format);

// Turns rows of one pixel format into rows of another. Dst indexes count elements of the
// destination array, SrcOffset counts bytes. No bounds are checked: the caller guarantees room for
// Count pixels on both sides. Converters keep no per-call state and run on any thread.
class TPixelConverter : public TRefObject {
 public:
  virtual void Convert(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                       int32_t srcOffset, int32_t count) = 0;
  virtual void ConvertToWords(std::span<uint16_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                              int32_t srcOffset, int32_t count) = 0;
  virtual void ConvertToFColor(std::span<TFColor> dst, std::span<const uint8_t> src, int32_t dstIndex,
                               int32_t srcOffset, int32_t count) = 0;
  virtual void ConvertToFColorA(std::span<TFColorA> dst, std::span<const uint8_t> src, int32_t dstIndex,
                                int32_t srcOffset, int32_t count) = 0;
  virtual void ConvertToFColor16(std::span<TFColor16> dst, std::span<const uint8_t> src, int32_t dstIndex,
                                 int32_t srcOffset, int32_t count) = 0;
};

// Hooks, nil until SysPixelFormat starts.
using TGetPixelFormatFunc = TPixelFormat* (*)(std::u16string_view s);
using TGetConverterFunc = TPixelConverter* (*)(TPixelFormat* dst, TPixelFormat* src);
extern TGetPixelFormatFunc GetPixelFormat;
extern TGetConverterFunc GetConverter;

// The shared formats, valid from the start of SysPixelFormat on.
extern TPixelFormat* PF_GRAY8;        // "Y8"
extern TPixelFormat* PF_ALPHA8;       // "A8"
extern TPixelFormat* PF_GRAY16;       // "Y16"
extern TPixelFormat* PF_BGR8;         // "R8G8B8": TFColor
extern TPixelFormat* PF_BGRA8;        // "A8R8G8B8": TFColorA
extern TPixelFormat* PF_BGRA16;       // "A16R16G16B16": TFColor16
extern TPixelFormat* PF_RGB8;         // "B8G8R8"
extern TPixelFormat* PF_RGBA8;        // "A8B8G8R8"
extern TPixelFormat* PF_RGB565;       // "R5G6B5"
extern TPixelFormat* PF_RGB555;       // "X1R5G5B5"
extern TPixelFormat* PF_BGRX8;        // "X8B8G8R8": red, green, blue, padding byte
extern TPixelFormat* PF_PREMULBGRA8;  // "A8r8g8b8"
extern TPixelFormat* PF_PREMULRGBA8;  // "A8b8g8r8"

// Creates the shared formats through the GetPixelFormat hook.
void InitDefPixelFormats();

}  // namespace orv
