/*
 * Holds the shared format pointers and the two lookup hooks, and fills the pointers by passing one
 * channel string after another to the GetPixelFormat hook. The hook has to be set before
 * InitDefPixelFormats runs, because it is called without a nil test.
 */
#include "imaging/qxPixelFormat.h"

namespace orv {

TGetPixelFormatFunc GetPixelFormat = nullptr;
TGetConverterFunc GetConverter = nullptr;

TPixelFormat* PF_GRAY8 = nullptr;
TPixelFormat* PF_ALPHA8 = nullptr;
TPixelFormat* PF_GRAY16 = nullptr;
TPixelFormat* PF_BGR8 = nullptr;
TPixelFormat* PF_BGRA8 = nullptr;
TPixelFormat* PF_BGRA16 = nullptr;
TPixelFormat* PF_RGB8 = nullptr;
TPixelFormat* PF_RGBA8 = nullptr;
TPixelFormat* PF_RGB565 = nullptr;
TPixelFormat* PF_RGB555 = nullptr;
TPixelFormat* PF_BGRX8 = nullptr;
TPixelFormat* PF_PREMULBGRA8 = nullptr;
TPixelFormat* PF_PREMULRGBA8 = nullptr;

bool IsFormat(const TPixelFormat* format, std::u16string_view s) {
  if (!format) return s.empty();
  return format->GetFormatStr() == s;
}

std::u16string GetFormatStr(const TPixelFormat* format) {
  return format ? format->GetFormatStr() : std::u16string();
}

void InitDefPixelFormats() {
  PF_GRAY8 = GetPixelFormat(u"Y8");
  PF_ALPHA8 = GetPixelFormat(u"A8");
  PF_GRAY16 = GetPixelFormat(u"Y16");
  PF_BGR8 = GetPixelFormat(u"R8G8B8");
  PF_BGRA8 = GetPixelFormat(u"A8R8G8B8");
  PF_BGRA16 = GetPixelFormat(u"A16R16G16B16");
  PF_RGB8 = GetPixelFormat(u"B8G8R8");
  PF_RGBA8 = GetPixelFormat(u"A8B8G8R8");
  PF_RGB565 = GetPixelFormat(u"R5G6B5");
  PF_RGB555 = GetPixelFormat(u"X1R5G5B5");
  PF_BGRX8 = GetPixelFormat(u"X8B8G8R8");
  PF_PREMULBGRA8 = GetPixelFormat(u"A8r8g8b8");
  PF_PREMULRGBA8 = GetPixelFormat(u"A8b8g8r8");
  // The flag goes onto the shared format objects themselves, so each holder of the pointer sees
  // it. Both look-ups must have returned a format by now.
  PF_PREMULBGRA8->Premultiplied = true;
  PF_PREMULRGBA8->Premultiplied = true;
}

}  // namespace orv
