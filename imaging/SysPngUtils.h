#pragma once
// Joins the PNG decoder to the image model: the pixel format a decoded PNG becomes and the copy of
// its pixels into a system bitmap of that format.

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysPng.h"

namespace orv {

// PF_BGRA8 for palette images and partial transparency, else PF_BGR8 (PF_BGRA8 with Want32); nil
// when the image cannot answer.
TPixelFormat* GetDstPixelFormat(TPNGObject* png, bool want32);
// False, with nothing written, unless Bitmap has the image's size and the format GetDstPixelFormat
// names for it; false too when the copy meets bad data. Never raises.
bool CopyPngToSysBitmap(TPNGObject* png, TSysBitmap* bitmap);
// Sets the alpha byte of every pixel of Rect of a 32-bit bitmap, rows counted from the bottom row.
void SetSysBitmapAlpha(TSysBitmap* bitmap, const TRect& rect, uint8_t alpha);

}  // namespace orv
