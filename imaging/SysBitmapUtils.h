#pragma once
// Routines on the pixels of system bitmaps: nearest-neighbour resizing, the filter that makes the
// next mip level, two cheap blurs, vertical flips, quarter and half turns and three format
// conversions; alpha blits, brush tiling and texture filling; alpha repair, colour masks turned into
// alpha masks, and grey, sepia, disabled and HSL looks. Each is named after the pixel layout it
// accepts; a bitmap of another layout or size fails an internal check and the routine does nothing.
// Routines that report progress ask the bitmap they read and stop when it answers false.

#include <cstdint>
#include <span>

#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"

namespace orv {

class TImage;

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

// ---- Compositing, brushes and textures ----
// The blits clip DstRect and the source point against both bitmaps; destination pixel (x + i, y + k)
// takes source pixel (SrcX + i, SrcY + k). Source pixels are 32-bit with straight alpha unless named
// premultiplied. The rounding of each routine is exact and differs slightly between them on purpose.

// d += (s - d) * a / 256 for every pixel: even alpha 255 stops one short (0 over 255 gives 254).
void BGRA8_To_BGR8_AlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt);
// Premultiplied source: d = d * (255 - a) / 256 + s, alpha 255 copies, alpha 0 keeps.
void BGRA8_To_BGR8_PremulAlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect,
                                   const TPoint& srcPt);
// The source's alpha scaled by Alpha / 256 first; Alpha above 255 is BGRA8_To_BGR8_AlphaDraw and a
// negative Alpha draws nothing.
void BGRA8_To_BGR8_AlphaDrawAlpha(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt,
                                  int32_t alpha);
// Straight-alpha over-compositing of 32-bit onto 32-bit.
void BGRA8_To_BGRA8_AlphaDraw(TSysBitmap* dst, TSysBitmap* src, const TRect& dstRect, const TPoint& srcPt);
// Over-compositing through a table of result alphas and reciprocals, so a pixel needs no division.
// True when something was left to draw after clipping; false, and nothing drawn, otherwise or when
// either bitmap is not 4 bytes per pixel.
bool AlphaBmpTo32Bmp(TSysBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, TSysBitmap* src,
                     int32_t srcX, int32_t srcY);
// 32-bit source onto 3-byte pixels; the same answer as AlphaBmpTo32Bmp (false for other pixel sizes).
bool AlphaBmpTo24Bmp_LT(TSysBitmap* dst, int32_t x, int32_t y, int32_t w, int32_t h, TSysBitmap* src,
                        int32_t srcX, int32_t srcY);
// Tiles level 0 of Brush over Rect, the grid anchored at Origin. A brush without alpha (or NoAlpha)
// is copied in Dst's format; otherwise it is blended, through a 24- or 32-bit temporary when Dst's
// format is neither.
void FillBrush(TSysBitmap* dst, const TRect& rect, TImage* brush, const TPoint& origin, bool noAlpha);
// The one-pixel frame of Rect filled with Brush, inside ClipRect.
void DrawBrushedRect(TSysBitmap* dst, const TRect& rect, TImage* brush, const TRect& clipRect);
// Repeats the TexRect part of Tex over DstRect (a tile corner at DstRect's top-left), copying only
// inside ClipRect: a clip never moves the texture.
void FillByTexture32WithClipRect(TSysBitmap* dst, TSysBitmap* tex, const TRect& dstRect, const TRect& texRect,
                                 const TRect& clipRect);

// ---- Masks, alpha fixes and colour effects on 32-bit bitmaps ----
// Rect is clipped to the bitmap. Reports progress per row, without a final call.
void Bmp32_FillAlpha(TSysBitmap* bmp, const TRect& rect, uint8_t alpha);
// Makes Rect (clipped to the bitmap) opaque when every alpha in it is 0: an alpha channel that was
// never filled in. One non-zero alpha leaves everything as it was.
void Bmp32_CorrectAlphaRect(TSysBitmap* bmp, const TRect& rect);
void Bmp32_CorrectAlpha(TSysBitmap* bmp);
// A colour mask on black to an alpha mask: alpha is the brightest channel (at least 1), colour is
// white for a grey mask, else the colour at full strength.
void BGR8Mask_To_BGRA8Mask(TSysBitmap* src, TSysBitmap* dst);
// True when the alpha channel says nothing (all 0 or all 255); IsGray tells whether every pixel
// seen was near grey.
bool NeedCorrectBGRA8Mask(TSysBitmap* bmp, bool& isGray);
void CorrectBGRA8Mask(TSysBitmap* bmp, bool isGray);
// False for nil; true for a format without alpha; else whether every alpha is 255.
bool IsOpaqueBitmap(TSysBitmap* bmp);
// Brightness becomes alpha, and the greyer a pixel, the closer its colour moves to white.
void RestoreAlphaChannelByRGB(TSysBitmap* bmp);
// True when every pixel with some alpha has one and the same colour (or there is none).
bool NeedEmulateIgnoreColorMaskBug(TSysBitmap* bmp);
// Every colour becomes white; alpha stays.
void EmulateIgnoreColorMaskBug(TSysBitmap* bmp);
void Bmp32_Grayscale(TSysBitmap* bmp);
void Bmp32_Sepia(TSysBitmap* bmp);
// Grey as the plain mean of the three channels; nothing for nil or a pixel size other than 4.
void DesaturateAlphaBmp(TSysBitmap* bmp);
// As DesaturateAlphaBmp, with a quarter of the opacity.
void SetDisabledAlphaBmp(TSysBitmap* bmp);

// Shifts hue (degrees), saturation and lightness (percent) of the pixels of Rect of a PF_BGRA8
// bitmap, through the integer HSL of Zyl_HSL_RGBUnit; alpha is never touched. LoadCallback is asked
// with Sender after each row and a false answer ends the work there. Nothing for another format or a
// rectangle outside the bitmap.
void AdjustColors32(TSysBitmap* bmp, const TRect& rect, void* sender, int32_t hue, int32_t saturation,
                    int32_t lightness);

}  // namespace orv
