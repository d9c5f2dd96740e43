/*
 * Recovers transparency by arithmetic on finished pixels and writes the result into the first
 * bitmap in place. The two-picture routines clip to the area both bitmaps hold, compare each pair
 * of pixels through AlphaOf, and then either divide the colours by the alpha or leave them
 * multiplied. The division goes through one shared reciprocal table, which the single-bitmap route
 * uses too. IsPremulCorrected scans with IsAlphaEnabled first and lets that answer choose between
 * straightening, filling and leaving alone.
 */
#include "imaging/SysBitmapAlphaUtils.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orv {

TMixBytesAlpha MixBytesAlpha = MixBytesAlphaLanes;

namespace {

// Each argument carries two bytes, at bits 0-7 and 16-23, mixed as one number. The product can
// pass 32 bits, hence int64_t, and the mask drops the upper byte's fraction. The shared division
// can move the lower byte by one: 10 toward 0, beside an upper byte going 0 to 1, gives 9 at
// alpha256 = 1, where the tail formula gives 10.
uint32_t MixLane(uint32_t a, uint32_t b, int64_t alpha256) {
  const int64_t e1 = a;
  const int64_t e2 = b;
  return uint32_t((e1 + alpha256 * (e2 - e1) / 256) & 0x00FF00FF);
}

bool HasFormat(const TSysBitmap* bmp, const TPixelFormat* format) {
  return bmp && bmp->PixelFormat == format;
}

// The area both bitmaps hold, at most W x H.
void CommonArea(const TSysBitmap* a, const TSysBitmap* b, int32_t& w, int32_t& h) {
  w = std::max(0, std::min({w, a->Width, b->Width}));
  h = std::max(0, std::min({h, a->Height, b->Height}));
}

// The largest of black - white + 255 over the three colour channels.
int32_t AlphaOf(const TFColorA& black, const TFColor& white) {
  // A colour share c at alpha a shows as c on black and c + 255 - a on white, so the sum yields a:
  // 100 and 227 give 128.
  return std::max({int32_t(black.B) - white.B, int32_t(black.G) - white.G, int32_t(black.R) - white.R}) + 255;
}

// For c = 64 and alpha = 128 the entry is 510 and the result 127. alpha indexes the table, so it
// must lie in 0 to 255.
uint8_t Straighten(uint8_t c, const uint16_t* table, int32_t alpha) {
  // Pixels that were not drawn the same on both backgrounds can exceed the range.
  return uint8_t(std::min<uint32_t>(uint32_t(c) * table[alpha] / 256, 255));
}

void StraightenPixel(TFColorA& p, const uint16_t* table, int32_t alpha) {
  p.B = Straighten(p.B, table, alpha);
  p.G = Straighten(p.G, table, alpha);
  p.R = Straighten(p.R, table, alpha);
}

}  // namespace

void MixBytesAlphaLanes(uint8_t* dst, const uint8_t* src2, const uint8_t* src1, int32_t size,
                        int32_t alpha256) {
  int32_t i = 0;
  for (; size - i >= 4; i += 4) {
    uint32_t s1, s2;
    // Both words are read before dst is written, so dst may be the same row as either source.
    std::memcpy(&s1, src1 + i, 4);
    std::memcpy(&s2, src2 + i, 4);
    const uint32_t e = MixLane(s1 & 0x00FF00FF, s2 & 0x00FF00FF, alpha256);
    const uint32_t o = MixLane((s1 >> 8) & 0x00FF00FF, (s2 >> 8) & 0x00FF00FF, alpha256);
    const uint32_t word = e | (o << 8);
    std::memcpy(dst + i, &word, 4);
  }
  for (; i < size; ++i) dst[i] = uint8_t(src1[i] + alpha256 * (int32_t(src2[i]) - src1[i]) / 256);
}

const uint16_t* ReciprocalTable() {
  // A function-local table: made once, thread-safe, never changed afterwards.
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    // Entry 256 leaves a colour unchanged; entry 255 comes out as 256 too, because 65280 is 255 *
    // 256.
    t[0] = 256;
    for (int32_t a = 1; a < 256; ++a) t[size_t(a)] = uint16_t(65280 / a);
    return t;
  }();
  return table.data();
}

void RestoreAlpha(TSysBitmap* bmp32, TSysBitmap* bmp24, const TFColorA& backColor) {
  if (!bmp32) {
    ORV_ASSERT_FAIL("");
    return;
  }
  RestoreAlpha(bmp32, bmp24, bmp32->Width, bmp32->Height, backColor);
}

void RestoreAlpha(TSysBitmap* bmp32, TSysBitmap* bmp24, int32_t w, int32_t h, const TFColorA& backColor) {
  if (!HasFormat(bmp32, PF_BGRA8) || !HasFormat(bmp24, PF_BGR8)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  CommonArea(bmp32, bmp24, w, h);
  const uint16_t* table = ReciprocalTable();
  for (int32_t y = 0; y < h; ++y) {
    TFColorA* black = bmp32->Pixels32[y];
    const TFColor* white = bmp24->Pixels24[y];
    for (int32_t x = 0; x < w; ++x) {
      const int32_t alpha = AlphaOf(black[x], white[x]);
      // An opaque pixel looks the same on black as in its straight form, so its colours stay.
      if (alpha >= 255) {
        black[x].A = 255;
      } else if (alpha > 0) {
        StraightenPixel(black[x], table, alpha);
        black[x].A = uint8_t(alpha);
      } else {
        black[x] = backColor;
      }
    }
  }
}

void RestoreAlphaPremul(TSysBitmap* bmp32, TSysBitmap* bmp24) {
  if (!bmp32) {
    ORV_ASSERT_FAIL("");
    return;
  }
  RestoreAlphaPremul(bmp32, bmp24, bmp32->Width, bmp32->Height);
}

void RestoreAlphaPremul(TSysBitmap* bmp32, TSysBitmap* bmp24, int32_t w, int32_t h) {
  if (!(HasFormat(bmp32, PF_BGRA8) || HasFormat(bmp32, PF_PREMULBGRA8)) || !HasFormat(bmp24, PF_BGR8)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  CommonArea(bmp32, bmp24, w, h);
  for (int32_t y = 0; y < h; ++y) {
    TFColorA* black = bmp32->Pixels32[y];
    const TFColor* white = bmp24->Pixels24[y];
    for (int32_t x = 0; x < w; ++x) {
      const int32_t alpha = AlphaOf(black[x], white[x]);
      // Colours drawn on black are already premultiplied, so a visible pixel needs its alpha
      // written and nothing else.
      if (alpha > 254)
        black[x].A = 255;
      else if (alpha > 0)
        black[x].A = uint8_t(alpha);
      else
        black[x] = CLA_TRANSPARENT;
    }
  }
}

void RestorePremulAlpha(TSysBitmap* bmp, const TFColorA& backColor) {
  if (!HasFormat(bmp, PF_BGRA8)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  const uint16_t* table = ReciprocalTable();
  for (int32_t y = 0; y < bmp->Height; ++y) {
    TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = 0; x < bmp->Width; ++x) {
      TFColorA& p = row[x];
      if (p.A == 0)
        p = backColor;
      else if (p.A != 255)
        StraightenPixel(p, table, p.A);
    }
  }
}

bool IsAlphaEnabled(TSysBitmap* bmp, bool& allZero) {
  // Set before the format check, so a rejected bitmap returns false with allZero true.
  allZero = true;
  if (!(HasFormat(bmp, PF_BGRA8) || HasFormat(bmp, PF_PREMULBGRA8))) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  for (int32_t y = 0; y < bmp->Height; ++y) {
    const TFColorA* row = bmp->Pixels32[y];
    for (int32_t x = 0; x < bmp->Width; ++x) {
      if (row[x].Value() == 0) continue;
      allZero = false;
      if (row[x].A != 0) return true;
    }
  }
  return false;
}

bool IsPremulCorrected(TSysBitmap* bmp, const TFColorA& backColor) {
  if (!HasFormat(bmp, PF_BGRA8)) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  bool allZero = true;
  // Straightening is not repeatable: 64 at alpha 128 becomes 127, and a second call would make it
  // 253.
  if (IsAlphaEnabled(bmp, allZero)) {
    RestorePremulAlpha(bmp, backColor);
    return true;
  }
  if (!allZero) return false;
  bmp->FillRect(TRect{0, 0, bmp->Width, bmp->Height}, backColor);
  return true;
}

}  // namespace orv
