#pragma once
// The row-mixing hook the bilinear resizer's vertical step uses, and alpha repair: an alpha channel
// recovered from two renderings of one picture (on black and on white), and premultiplied pixels
// turned back into straight ones.

#include <cstdint>

#include "foundation/qxColorTypes.h"
#include "imaging/SysBitmap.h"

namespace orv {

// Writes Size bytes of Dst = Src1 moved toward Src2 by Alpha256 / 256 (Alpha256 from 0 to 256).
using TMixBytesAlpha = void (*)(uint8_t* dst, const uint8_t* src2, const uint8_t* src1, int32_t size,
                                int32_t alpha256);
// Set once before the program's threads start, then only read.
extern TMixBytesAlpha MixBytesAlpha;
// The installed routine: two bytes of each 32-bit word share one division (the even bytes in one
// lane, the odd bytes in the other); the tail bytes use Src1 + Alpha256 * (Src2 - Src1) / 256.
void MixBytesAlphaLanes(uint8_t* dst, const uint8_t* src2, const uint8_t* src1, int32_t size,
                        int32_t alpha256);

// Entry 0 = 256, entry a = 65280 / a: c * entry[a] / 256 approximates c * 255 / a.
const uint16_t* ReciprocalTable();

// Bmp32 (PF_BGRA8) holds a picture drawn on black, Bmp24 (PF_BGR8) the same picture drawn on white;
// Bmp32 gets the recovered alpha and straight colours, a fully transparent pixel becomes BackColor.
// Without W and H the area is Bmp32's size; it is always kept inside both bitmaps.
void RestoreAlpha(TSysBitmap* bmp32, TSysBitmap* bmp24, const TFColorA& backColor);
void RestoreAlpha(TSysBitmap* bmp32, TSysBitmap* bmp24, int32_t w, int32_t h, const TFColorA& backColor);
// The same with premultiplied colours kept (Bmp32 PF_BGRA8 or PF_PREMULBGRA8); a fully transparent
// pixel becomes CLA_TRANSPARENT.
void RestoreAlphaPremul(TSysBitmap* bmp32, TSysBitmap* bmp24);
void RestoreAlphaPremul(TSysBitmap* bmp32, TSysBitmap* bmp24, int32_t w, int32_t h);

// Premultiplied PF_BGRA8 pixels to straight ones; alpha 0 becomes BackColor.
void RestorePremulAlpha(TSysBitmap* bmp, const TFColorA& backColor);
// True at the first pixel whose alpha is not 0. AllZero tells whether every byte scanned was 0.
bool IsAlphaEnabled(TSysBitmap* bmp, bool& allZero);
// Alpha present: straightens the pixels and answers true. Every byte 0: fills the bitmap with
// BackColor and answers true. Alpha all 0 under colours: false, nothing changed.
bool IsPremulCorrected(TSysBitmap* bmp, const TFColorA& backColor);

}  // namespace orv
