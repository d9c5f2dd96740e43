#pragma once
// Routines that move the pixels of system bitmaps around without blending them with other images:
// nearest-neighbour resizing, the filter that makes the next mip level, two cheap blurs, vertical
// flips, quarter and half turns, and three format conversions. Each is named after the pixel layout
// it accepts; a bitmap of another layout or size fails an internal check and the routine does
// nothing. Routines that report progress ask the bitmap they read and stop when it answers false.

#include <cstdint>
#include <span>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"

namespace orv {

// Whole pixels, source index truncated: destination pixel 0 shows source pixel 0.
void Bmp24_NearestResize(TSysBitmap* src, TSysBitmap* dst);
void Bmp32_NearestResize(TSysBitmap* src, TSysBitmap* dst);

// Destination pixel (x, y) is the 1 2 1 / 2 4 2 / 1 2 1 filter around source pixel (2x, 2y), edges
// clamped; every destination pixel is written.
void Bmp8_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst);
void Bmp24_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst);
void Bmp32_MakeMipLevel(TSysBitmap* src, TSysBitmap* dst);

// A 2 x 2 box filter over Rect, shifted half a pixel toward the top-left.
void Bmp32_SimpleBlur(TSysBitmap* bmp, const TRect& rect);
void Bmp24_SimpleBlur(TSysBitmap* bmp, const TRect& rect);
// Each pixel moves Amount / 256 of the way toward its right neighbour.
void Bmp24_HorSimpleBlur(TSysBitmap* bmp, int32_t amount);

void Bmp24RevertY(TSysBitmap* bmp);
void Bmp32RevertY(TSysBitmap* bmp);

void Bmp32_Rotate180(TSysBitmap* bmp);
void Bmp24_Rotate180(TSysBitmap* bmp);
void Bmp24_Rotate90CW(TSysBitmap* src, TSysBitmap* dst);
void Bmp32_Rotate90CW(TSysBitmap* src, TSysBitmap* dst);
void Bmp24_Rotate90CCW(TSysBitmap* src, TSysBitmap* dst);
void Bmp32_Rotate90CCW(TSysBitmap* src, TSysBitmap* dst);

void BGR8_To_BGRA8(TSysBitmap* src, TSysBitmap* dst);
// The low bits of each widened field stay 0: white becomes 248, 252, 248.
void Bmp565_To_Bmp24(TSysBitmap* src, TSysBitmap* dst);
void BmpY8_ToR5G6B5(TSysBitmap* src, TSysBitmap* dst, std::span<const uint16_t> palette);

}  // namespace orv
