/*
 * Draws grey masks and normal maps into new bitmaps, and converts their parameters to and from a
 * colon-separated text. CreateMask replaces non-finite numbers, picks a fill routine by type and
 * wraps the bitmap as an image named by that text. The fill routines compute a grey level or a
 * surface vector from the pixel's position, turn it into colour bytes through Grey or NormalColor,
 * and ask RowDone after each drawn row whether to go on. The plasma takes its values from a noise
 * object seeded by Phase, so equal parameters give equal pictures.
 */
#include "generators/MaskGenerator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "foundation/qxByteString.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

namespace {

constexpr double Pi = std::numbers::pi;
const TFColor FlatNormal{255, 128, 128};  // blue, green, red

float Finite(float v) {
  return std::isfinite(v) ? v : 0.0f;
}

// Halves go to the even number in the default rounding mode: 62.5 gives 62 and 63.5 gives 64. The
// value must fit 32 bits; the callers here scale numbers within -1..1 by at most 255.
int32_t RoundInt(double v) {
  return int32_t(std::nearbyint(v));
}

TFColor Grey(int32_t v) {
  const uint8_t b = uint8_t(std::clamp(v, 0, 255));
  return TFColor{b, b, b};
}

// The normal (x, y, z) made unit length and written into the colour bytes; a vector of no length
// is the flat surface.
TFColor NormalColor(double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  // Written as a negation so that a NaN length is caught too.
  if (!(len > 0) || !std::isfinite(len)) return FlatNormal;
  x /= len;
  y /= len;
  z /= len;
  TFColor c;
  c.R = uint8_t(std::clamp(128 + RoundInt(127 * x), 0, 255));
  c.G = uint8_t(std::clamp(128 + RoundInt(127 * y), 0, 255));
  // Blue has no offset of 128, so a z below 0 is written as 0. The vector (1, 0, 1) gives red 218,
  // green 128, blue 180.
  c.B = uint8_t(std::clamp(RoundInt(255 * z), 0, 255));
  return c;
}

// The grey of a point at distance D from the shape's centre line or point, for the edge radius Re
// and the feather width F: 255 inside, 0 outside, an ease curve across the feather.
int32_t EdgeGrey(double d, double re, double f) {
  if (d < re - f) return 255;
  if (d > re) return 0;
  // Without a feather only the edge itself is left: it lies outside.
  if (!(f > 0)) return 0;
  // x runs from 0 at the inner end of the feather to 1 at the edge, and two parabolas meet at 0.5.
  // With re = 100, f = 40 and d = 70, x is 0.25, s is 0.125 and the grey is 255 - 32 = 223.
  const double x = (d - re + f) / f;
  const double s = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
  return 255 - RoundInt(255 * s);
}

// The fill routines write 3-byte rows; any other bitmap is reported and left alone.
bool IsMaskBitmap(const TSysBitmap* bitmap) {
  if (bitmap && bitmap->PixelFormat == PF_BGR8 && bitmap->Pixels24) return true;
  ORV_ASSERT_FAIL("");
  return false;
}

int32_t HalfSide(const TSysBitmap* bitmap) {
  return std::min(bitmap->Width / 2, bitmap->Height / 2);
}

// 2D simplex noise after Stefan Gustavson, over the program's own permutation.
class TSimplexNoise {
 public:
  // Shuffles the numbers 0..255 with a small linear congruential generator, so one seed always
  // gives the same permutation.
  explicit TSimplexNoise(int32_t seed) {
    std::array<uint8_t, 256> p;
    for (int32_t i = 0; i < 256; ++i) p[i] = uint8_t(i);
    // A negative seed must not give a negative step: the modulo is taken non-negative, so the swap
    // index stays within 0 .. j.
    int64_t g = seed;
    for (int32_t j = 255; j >= 1; --j) {
      // g stays within 0..233279, so r is below 1. Seed 0 gives g = 49297 and r of about 0.211,
      // and the first step swaps entries 255 and 54.
      g = ((g * 9301 + 49297) % 233280 + 233280) % 233280;
      const double r = double(g) / 233280.0;
      const int32_t k = std::min(int32_t(std::floor((j + 1) * r)), j);
      std::swap(p[j], p[k]);
    }
    // The table is stored twice in a row so that Noise can add two indices without wrapping: the
    // largest sum is 255 + 1 + 255 = 511.
    for (int32_t i = 0; i < 512; ++i) FPerm[i] = p[i & 255];
  }

  double Noise(double xin, double yin) const {
    static constexpr double F2 = 0.36602542;
    static constexpr double G2 = 0.21132487;
    // Skews the point onto a square grid whose cells each hold two triangles. i and j are the
    // cell, and x0 and y0 the offset from its first corner after skewing back.
    const double s = (xin + yin) * F2;
    const int32_t i = int32_t(std::floor(xin + s));
    const int32_t j = int32_t(std::floor(yin + s));
    const double t = (i + j) * G2;
    const double x0 = xin - (i - t), y0 = yin - (j - t);
    // Selects the triangle by its middle corner: one step in x when x0 is larger, otherwise one
    // step in y, which also takes the ties.
    const int32_t i1 = x0 > y0 ? 1 : 0, j1 = x0 > y0 ? 0 : 1;
    const double x1 = x0 - i1 + G2, y1 = y0 - j1 + G2;
    const double x2 = x0 - 1 + 2 * G2, y2 = y0 - 1 + 2 * G2;
    // The mask wraps negative cells into 0..255 as well, so the lattice repeats every 256 cells.
    const int32_t ii = i & 255, jj = j & 255;
    const int32_t gi0 = FPerm[ii + FPerm[jj]] % 12;
    const int32_t gi1 = FPerm[ii + i1 + FPerm[jj + j1]] % 12;
    const int32_t gi2 = FPerm[ii + 1 + FPerm[jj + 1]] % 12;
    // The factor 70 brings the sum of the three corners to about -1..1, the range GetPlasmaWaves
    // expects.
    return 70 * (Corner(gi0, x0, y0) + Corner(gi1, x1, y1) + Corner(gi2, x2, y2));
  }

 private:
  static double Corner(int32_t g, double x, double y) {
    static constexpr int8_t Grad3[12][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
                                            {1, 0}, {-1, 0}, {0, 1},  {0, -1},  {0, 1}, {0, -1}};
    // A corner's influence ends at a squared distance of 0.5. The fourth power of t lets it fade
    // to 0 without a visible seam.
    double t = 0.5 - x * x - y * y;
    if (t < 0) return 0;
    t *= t;
    return t * t * (Grad3[g][0] * x + Grad3[g][1] * y);
  }

  std::array<int32_t, 512> FPerm{};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text form

std::u16string MaskParamsToString(const TMaskParams& params) {
  const int32_t type =
      params.MaskType >= mt_Circle && params.MaskType <= mt_PlasmaWaves ? params.MaskType : 0;
  // The order of the fields must match the case numbers in StringToMaskParams, and the prefix must
  // keep its 13 characters, which the parser skips by count.
  return u"PresetedMask:" + IntToStr(params.Size.cx) + u":" + IntToStr(params.Size.cy) + u":" +
         IntToStr(type) + u":" + FloatToStr(params.Softness, 16) + u":" + FloatToStr(params.Amount, 16) +
         u":" + FloatToStr(params.Phase, 16) + u":" + FloatToStr(params.TiltAngle, 16) + u":" +
         (params.ZeroAtOrigin ? u"1" : u"0") + u":" + IntToStr(params.Direction);
}

void StringToMaskParams(const std::u16string& text, TMaskParams& params) {
  // The added colon gives the last field an end, so the search below always finds one and the
  // space skipping cannot run past the text.
  const std::u16string s = text + u":";
  size_t pos = 13;
  // A text of 13 characters or fewer changes nothing, and fields after the ninth are ignored.
  // "PresetedMask:640:480" sets only the size.
  for (int32_t field = 0; field < 9 && pos < text.size(); ++field) {
    while (pos < s.size() && s[pos] == u' ') ++pos;
    const size_t end = s.find(u':', pos);
    const TByteString value = StringToByteString(std::u16string_view(s).substr(pos, end - pos));
    pos = end + 1;
    switch (field) {
      case 0:
        params.Size.cx = value.ToIntDef(512);
        break;
      case 1:
        params.Size.cy = value.ToIntDef(512);
        break;
      case 2: {
        const int32_t type = value.ToIntDef(0);
        params.MaskType = type >= mt_Circle && type <= mt_PlasmaWaves ? TMaskType(type) : mt_Rect;
        break;
      }
      case 3:
        params.Softness = GeneratedFieldFloat(value);
        break;
      case 4:
        params.Amount = GeneratedFieldFloat(value);
        break;
      case 5:
        params.Phase = GeneratedFieldFloat(value);
        break;
      case 6:
        params.TiltAngle = GeneratedFieldFloat(value);
        break;
      case 7:
        params.ZeroAtOrigin = value.GetLen() == 1 && value.GetChar(0) == '1';
        break;
      case 8:
        params.Direction = value.ToIntDef(0);
        break;
    }
  }
}

TMaskParams StringToMaskParams(const std::u16string& text) {
  TMaskParams params;
  // Set before parsing because unreached fields keep their value, and the record's own default
  // size is 0 x 0.
  params.Size = TSize{512, 512};
  StringToMaskParams(text, params);
  return params;
}

bool IsEqualMaskParams(const TMaskParams& a, const TMaskParams& b) {
  if (a.MaskType != b.MaskType || !(a.Size == b.Size)) return false;
  const TMaskType t = a.MaskType;
  // These exclusions mirror what the fill routines read, so two circles that differ only in Amount
  // are equal. A routine that starts using another parameter needs its type changed here too. A
  // NaN in a compared field makes a record unequal even to itself.
  if (t != mt_Wave && t != mt_CircleWaves && a.Softness != b.Softness) return false;
  if (t != mt_Circle && t != mt_NormalLense && a.Amount != b.Amount) return false;
  if (WaveMaskSet.Contains(t) && a.Phase != b.Phase) return false;
  if (t == mt_Wave &&
      (a.TiltAngle != b.TiltAngle || a.ZeroAtOrigin != b.ZeroAtOrigin || a.Direction != b.Direction))
    return false;
  return true;
}

std::u16string MaskType2Name(TMaskType maskType) {
  switch (maskType) {
    case mt_Rect:
      return u"Rect";
    case mt_Circle:
      return u"Circle";
    case mt_NormalLense:
      return u"Lens";
    case mt_Wave:
      return u"Wave";
    case mt_CircleWaves:
      return u"CircleWaves";
    case mt_PlasmaWaves:
      return u"PlasmaWaves";
  }
  return u"Unknown";
}

// ---------------------------------------------------------------------------------------------
// TMaskGenerator

TRef<TImage> TMaskGenerator::CreateMask(const TMaskParams& params) {
  const int32_t w = params.Size.cx, h = params.Size.cy;
  // AllocImageFromBitmap is a hook that may be unset; without it no image could be returned, so
  // nothing is drawn.
  if (!IsGeneratedSizeValid(w, h) || !AllocImageFromBitmap) return nullptr;
  TRef<TSysBitmap> bitmap = AllocSysBitmap(w, h, PF_BGR8);
  if (!bitmap || !bitmap->Pixels24) return nullptr;
  // Parameters a caller filled by hand may hold NaN or infinities; they count as 0.
  TMaskParams p = params;
  p.Softness = Finite(p.Softness);
  p.Amount = Finite(p.Amount);
  p.Phase = Finite(p.Phase);
  p.TiltAngle = Finite(p.TiltAngle);
  switch (p.MaskType) {
    case mt_Rect:
      GetRect(bitmap.Get(), p);
      break;
    case mt_Circle:
      GetCircle(bitmap.Get(), p);
      break;
    case mt_NormalLense:
      GetNormalCircle(bitmap.Get(), p);
      break;
    case mt_Wave:
      GetWave(bitmap.Get(), p);
      break;
    case mt_CircleWaves:
      GetCircleWaves(bitmap.Get(), p);
      break;
    case mt_PlasmaWaves:
      GetPlasmaWaves(bitmap.Get(), p);
      break;
    default:
      ORV_ASSERT_FAIL("");
      break;
  }
  // The name comes from the parameters as passed in, not from the copy with replaced numbers. The
  // answers of the fill routines are not used, so a cancelled picture is returned under the same
  // name as a complete one.
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), MaskParamsToString(params));
}

bool TMaskGenerator::RowDone() {
  if (!OnProgress) return true;
  bool cancel = false;
  OnProgress(this, cancel);
  return !cancel;
}

// Splits the picture into a top band, a bottom band and the rows between, the bands being r rows
// high. Corner pixels are measured from the centre of their arc, the others from the centre line
// of the picture. A radius of 0 or less leaves no bands, and the whole picture becomes 255.
bool TMaskGenerator::GetRect(TSysBitmap* bitmap, const TMaskParams& params) {
  const int32_t w = bitmap->Width, h = bitmap->Height;
  // Far beyond the picture a radius changes nothing more; the bound keeps the squares in 64 bits.
  const int64_t r = int64_t(
      std::clamp(std::trunc(double(HalfSide(bitmap)) * params.Amount / 100), -1073741824.0, 1073741824.0));
  // The added 1 keeps a feather of one pixel at softness 0. A 200 x 100 picture with Amount 50 and
  // Softness 40 has r = 25 and f = 11.
  const double f = float(float(r) * params.Softness / 100 + 1);
  const double cx = float((w - 1) / 2.0f), cy = float((h - 1) / 2.0f);
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    const bool top = y < r, bottom = !top && y >= h - r;
    if (top || bottom) {
      const int64_t yc = top ? r : h - r - 1;
      const int64_t dy2 = (yc - y) * (yc - y);
      for (int32_t x = 0; x < w; ++x) {
        int32_t v;
        // Corner arcs and straight edges both come down to the distance inward from the picture's
        // edge where they meet, so they join without a step. The pixel (0, 0) at r = 25 lies 35.4
        // from its arc centre and is 0.
        if (x < r)
          v = EdgeGrey(std::sqrt(double((r - x) * (r - x) + dy2)), double(r), f);
        else if (x >= w - r)
          v = EdgeGrey(std::sqrt(double((w - r - 1 - x) * (w - r - 1 - x) + dy2)), double(r), f);
        else
          v = EdgeGrey(std::fabs(y - cy), cy, f);
        row[x] = Grey(v);
      }
    } else {
      for (int32_t x = 0; x < w; ++x)
        row[x] = Grey(x < r || x >= w - r ? EdgeGrey(std::fabs(x - cx), cx, f) : 255);
    }
    if (!RowDone()) return false;
  }
  return true;
}

bool TMaskGenerator::GetCircle(TSysBitmap* bitmap, const TMaskParams& params) {
  const int32_t w = bitmap->Width, h = bitmap->Height;
  const double f = float(float(HalfSide(bitmap)) * params.Softness / 100);
  const double cx = float((w - 1) / 2.0f), cy = float((h - 1) / 2.0f);
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    // Stretching the vertical distance by w / h turns the ellipse into a circle of radius cx. The
    // feather is stretched with it: at 200 x 100 and Softness 40 it is 20 pixels wide at the sides
    // but 10 at top and bottom.
    const double dy = (y - cy) * w / h;
    for (int32_t x = 0; x < w; ++x) row[x] = Grey(EdgeGrey(std::sqrt(dy * dy + (x - cx) * (x - cx)), cx, f));
    if (!RowDone()) return false;
  }
  return true;
}

bool TMaskGenerator::GetNormalCircle(TSysBitmap* bitmap, const TMaskParams& params) {
  if (!IsMaskBitmap(bitmap)) return false;
  const int32_t w = bitmap->Width, h = bitmap->Height;
  // A larger height makes the normals flatter: Softness 50 gives 2, 100 gives 1. Values that round
  // below 1 use 1, which also keeps 0 out of the division.
  const double height = std::nearbyint(params.Softness) >= 1 ? double(100.0f / params.Softness) : 1.0;
  const float ox = w * 0.5f, oy = h * 0.5f;
  const double rin = double(std::min(ox, oy)) - 2;
  const double rin2 = rin * rin;
  // k is at least rin2, so the root below never gets a negative number. In a square picture it is
  // twice rin2, which tilts the normals at the rim by about 45 degrees at height 1.
  const double k = (double(ox) - 2) * (double(ox) - 2) + (double(oy) - 2) * (double(oy) - 2);
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    const double dy = double(oy) - y;
    for (int32_t x = 0; x < w; ++x) {
      const double dx = double(ox) - x;
      const double q = dx * dx + dy * dy;
      row[x] = q < rin2 ? NormalColor(dx, dy, std::sqrt(k - q) * height) : FlatNormal;
    }
    if (!RowDone()) return false;
  }
  // Below three pixels there is no inner pixel to smooth.
  if (w < 3 || h < 3) return true;
  // Smoothed over a copy of the unsmoothed picture; the outer border stays as drawn.
  std::vector<TFColor> copy(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) std::copy_n(bitmap->Pixels24[y], w, copy.begin() + ptrdiff_t(y) * w);
  static constexpr int32_t Weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (int32_t y = 1; y < h - 1; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    for (int32_t x = 1; x < w - 1; ++x) {
      int32_t sum[3] = {0, 0, 0};
      for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i) {
          const TFColor& c = copy[size_t(y + j) * size_t(w) + size_t(x + i)];
          for (int32_t b = 0; b < 3; ++b) sum[b] += c[b] * Weights[j + 1][i + 1];
        }
      // The weights add up to 16, so an even area keeps its value and the result fits a byte.
      for (int32_t b = 0; b < 3; ++b) row[x][b] = uint8_t(sum[b] / 16);
    }
  }
  return true;
}

bool TMaskGenerator::GetWave(TSysBitmap* bitmap, const TMaskParams& params) {
  if (!IsMaskBitmap(bitmap)) return false;
  const int32_t w = bitmap->Width, h = bitmap->Height;
  double a = 0, len = w;
  // Each direction also picks the side the wave runs along, so that Amount counts periods across
  // it. Values other than 1, 2 and 3 act as 0.
  switch (params.Direction) {
    case 1:
      a = Pi / 2;
      len = h;
      break;
    case 2:
      a = Pi;
      len = w;
      break;
    case 3:
      a = 3 * Pi / 2;
      len = h;
      break;
    default:
      break;
  }
  const double k = 2 * Pi * params.Amount / len;
  const double b = 2 * Pi * params.TiltAngle / 360;
  // The 25 percent added is a quarter period: it turns the cosine into a negative sine, so at
  // Phase 0 the wave passes through 0 at the origin.
  const double p = (double(params.Phase) + 25) * 2 * Pi * 0.01;
  // This is the wave's value at pixel (0, 0). Subtracting it makes that pixel flat, but slopes may
  // then reach 1 instead of 0.5.
  const double o = params.ZeroAtOrigin ? std::cos(p) : 0;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    for (int32_t x = 0; x < w; ++x) {
      const double v = (std::cos((x * ca + y * sa) * k + p) - o) * 0.5;
      // v is the slope against a z of 1, and TiltAngle shares it between red and green regardless
      // of Direction. A slope of 0.5 at angle 0 gives red 185.
      row[x] = NormalColor(v * cb, v * sb, 1);
    }
    if (!RowDone()) return false;
  }
  return true;
}

bool TMaskGenerator::GetCircleWaves(TSysBitmap* bitmap, const TMaskParams& params) {
  if (!IsMaskBitmap(bitmap)) return false;
  const int32_t w = bitmap->Width, h = bitmap->Height;
  const int32_t m = HalfSide(bitmap);
  // Amount counts periods from the centre to the rim. A side of one pixel makes m 0 and k not
  // finite, but then every pixel takes the flat branch below and k is not used.
  const double k = 2 * Pi * params.Amount / m;
  const double p = (double(params.Phase) + 25) * 2 * Pi * 0.01;
  const double ox = w * 0.5, oy = h * 0.5;
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    const double dy = oy - y;
    for (int32_t x = 0; x < w; ++x) {
      const double dx = ox - x;
      const double d = std::sqrt(dx * dx + dy * dy);
      // The exact centre has no direction: it is flat, as the surface around it.
      if (d > m || d == 0) {
        row[x] = FlatNormal;
        continue;
      }
      const double q = d / m;
      // The factor falls from 1 at the centre to 0 at the rim (0.9375 halfway), so the waves run
      // into the flat surround without a step.
      const double f = -(1 - q * q * q * q) * std::cos(d * k + p);
      row[x] = NormalColor(f * dx / d, f * dy / d, 1);
    }
    if (!RowDone()) return false;
  }
  return true;
}

bool TMaskGenerator::GetPlasmaWaves(TSysBitmap* bitmap, const TMaskParams& params) {
  if (!IsMaskBitmap(bitmap)) return false;
  const int32_t w = bitmap->Width, h = bitmap->Height;
  // One noise cell spans about s pixels: 40 for Amount 10, and never less than 1, which also rules
  // out a division by 0.
  const double s = std::max(4.0 * params.Amount, 1.0);
  // The exponent sets the contrast: Softness 0 gives 0.5 and brightens, 20 gives 1 and changes
  // nothing, 100 gives 3 and darkens.
  const double e = std::clamp(params.Softness / 40.0 + 0.5, 0.5, 3.0);
  // Phase counts in hundredths, so 1.25 is seed 125. The clamp comes before the cast because an
  // out-of-range conversion is undefined.
  const double seed = std::clamp(std::nearbyint(double(params.Phase) * 100), -2147483648.0, 2147483647.0);
  const TSimplexNoise noise{int32_t(seed)};
  for (int32_t y = 0; y < h; ++y) {
    TFColor* row = bitmap->Pixels24[y];
    for (int32_t x = 0; x < w; ++x) {
      const double base = (noise.Noise(x / s, y / s) + 1) * 0.5;
      // The test keeps a negative base away from pow, which would give NaN for a fractional
      // exponent. A base of 0.25 becomes grey 128 at exponent 0.5 and 4 at exponent 3.
      const double v = base > 0 ? std::clamp(std::pow(base, e), 0.0, 1.0) : 0.0;
      row[x] = Grey(RoundInt(255 * v));
    }
    if (!RowDone()) return false;
  }
  return true;
}

}  // namespace orv
