/*
 * Converts, parses, mixes and composites colours of 8 bits a channel, and compares and copies font
 * parameters. Colour records are filled in the order blue, green, red, alpha; arithmetic runs in
 * wider types and is cut back to a byte at the end. Colour text is split at commas, and the number
 * of items decides how they are read. The drawing functions change dest in place, one for
 * premultiplied channels and one for plain ones.
 */
#include "foundation/qxColorTypes.h"

#include <cmath>
#include <cstdint>

#include "foundation/RtlRandom.h"
#include "foundation/SysObj.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

// Wraps instead of clamping: 300 gives 44 and -1 gives 255.
uint8_t LowByte(int64_t v) {
  return uint8_t(uint64_t(v));
}

// Alpha items: a value below 255 as it is (a negative one by its low byte), anything above as 255.
uint8_t CutAlpha(int32_t a) {
  return a < 255 ? LowByte(a) : 255;
}

// One item of a one- or two-item colour text: hexadecimal after a leading "#", else decimal.
int32_t ReadColorItem(const TCommaList& list, int32_t index, int32_t def, bool& hex) {
  int32_t start, len;
  hex = false;
  if (!list.GetItemPos(index, start, len)) return def;
  const TByteString& s = list.Text;
  if (s.GetChar(start) == '#') {
    hex = true;
    return s.HexToIntDef(def, start + 1, len - 1);
  }
  return s.ToIntDef(def, start, len);
}

// Weight is the share of b in 256ths: 0 gives a, 256 gives b. The division truncates toward zero,
// so results round toward a: weight 100 takes 10 toward 20 to 13, and 20 toward 10 to 17.
uint8_t MixChannel(uint8_t a, uint8_t b, int32_t weight) {
  return LowByte(int64_t(a) + int64_t(weight) * (int32_t(b) - int32_t(a)) / 256);
}

}  // namespace

// Rounds halves to the even neighbour: 2.5 gives 2, 3.5 gives 4. NaN gives 0 and values beyond the
// range give its ends, because converting them to int64_t would be undefined.
int64_t RoundEven(long double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775807.0L) return INT64_MAX;
  if (x <= -9223372036854775808.0L) return INT64_MIN;
  const long double f = std::floor(x);
  const long double rest = x - f;
  int64_t i = int64_t(f);
  // Since floor was used, this holds below zero too: -2.5 splits into -3 and 0.5, and the odd -3
  // steps up to -2.
  if (rest > 0.5L || (rest == 0.5L && (i & 1) != 0)) ++i;
  return i;
}

// ---------------------------------------------------------------------------------------------
// Records

std::u16string TFColor::ToHex() const {
  return IntToHex(int64_t(R) << 16 | int64_t(G) << 8 | B, 6);
}

std::u16string TFColorA::ToHex() const {
  return IntToHex(int64_t(Value()), 8);
}

bool TFColorA::IsEqual(const TFColorA& other, bool transparentEqual) const {
  return Value() == other.Value() || (transparentEqual && A == 0 && other.A == 0);
}

TFColorA TFColorA::Premul() const {
  if (A == 0) return CLA_TRANSPARENT;
  // Opaque colours must bypass the shift, which would turn 255 into 255 * 255 >> 8 = 254.
  if (A == 255) return *this;
  return TFColorA{uint8_t(B * A >> 8), uint8_t(G * A >> 8), uint8_t(R * A >> 8), A};
}

// Undoes premultiplication by scaling with 255 / A: a channel of 64 at alpha 128 gives 127.5,
// rounded to the even 128. Channels must not exceed A, or the result passes 255 and wraps.
TFColorA TFColorA::Depremul() const {
  if (A == 0 || A == 255) return *this;
  const double f = 255.0 / A;
  TFColorA c = *this;
  for (int32_t i = 0; i < 3; ++i) c[i] = LowByte(RoundEven(c[i] * f));
  return c;
}

bool TFColor16::IsEqual(const TFColor16& other, bool transparentEqual) const {
  return Value() == other.Value() || (transparentEqual && A == 0 && other.A == 0);
}

// ---------------------------------------------------------------------------------------------
// Building

TFColorA ChangeAlpha(const TFColorA& c, int32_t alpha) {
  TFColorA r = c;
  r.A = CutAlpha(alpha);
  return r;
}

TFColor RandomFColor() {
  TFColor c;
  c.B = uint8_t(Random(255));
  c.G = uint8_t(Random(255));
  c.R = uint8_t(Random(255));
  return c;
}

TFColorA RandomFColorA(uint8_t a) {
  return FColorToFColorA(RandomFColor(), a);
}

// ---------------------------------------------------------------------------------------------
// Text

TByteString FColorAToByteStr(const TFColorA& c, TStringColorFormat format, bool withAlpha) {
  TByteStringBuilder b;
  switch (format) {
    case cfInt:
      b.InsertInt(-1, FColorAToInt(c));
      break;
    case cfHex:
      b.AddByte('#');
      b.InsertHex(-1, c.R, 2);
      b.InsertHex(-1, c.G, 2);
      b.InsertHex(-1, c.B, 2);
      break;
    case cfByteList:
      b.InsertInt(-1, c.R);
      b.AddByte(',');
      b.InsertInt(-1, c.G);
      b.AddByte(',');
      b.InsertInt(-1, c.B);
      break;
    default:
      ORV_ASSERT_FAIL("");
      break;
  }
  // An opaque colour gets no alpha item, and ByteStrToFColorA fills in 255 for a missing one.
  // Alpha is decimal even after a hexadecimal colour: "#102030,128".
  if (withAlpha && c.A < 255) {
    b.AddByte(',');
    b.InsertInt(-1, c.A);
  }
  return b.Close();
}

// One or two items are a whole colour and an alpha; three or four are the channels R, G, B, A. def
// is returned just for a wrong number of items.
TFColorA ByteStrToFColorA(const TByteString& s, const TFColorA& def) {
  const TCommaList list = CommaList(s, ',');
  const int32_t n = list.GetCount();
  if (n == 0 || n > 4) return def;
  if (n >= 3) {
    return FColorA(LowByte(list.ToInt(0, 0)), LowByte(list.ToInt(1, 0)), LowByte(list.ToInt(2, 0)),
                   LowByte(list.ToInt(3, 255)));
  }
  bool hex;
  const int32_t v = ReadColorItem(list, 0, 0, hex);
  // The hexadecimal form is written red first, the decimal one red lowest.
  const TFColor c = hex ? FColor(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)) : IntToFColor(v);
  // The alpha may carry its own "#", so "#80" reads as 128.
  return FColorToFColorA(c, CutAlpha(ReadColorItem(list, 1, 255, hex)));
}

TFColorA ByteStrToFColorA(const TByteString& s) {
  return ByteStrToFColorA(s, CLA_TRANSPARENT);
}

TFColorA StringToFColorA(std::u16string_view s) {
  return ByteStrToFColorA(StringToByteString(s));
}

// ---------------------------------------------------------------------------------------------
// Mixing and compositing

TFColor MixFColors(const TFColor& a, const TFColor& b) {
  return TFColor{uint8_t((a.B + b.B) / 2), uint8_t((a.G + b.G) / 2), uint8_t((a.R + b.R) / 2)};
}

TFColorA MixFColorsA(const TFColorA& a, const TFColorA& b) {
  return FColorToFColorA(MixFColors(a.Color(), b.Color()), uint8_t((a.A + b.A) / 2));
}

TFColor MixFColorsEx(const TFColor& a, const TFColor& b, int32_t weight) {
  return TFColor{MixChannel(a.B, b.B, weight), MixChannel(a.G, b.G, weight), MixChannel(a.R, b.R, weight)};
}

TFColorA MixFColorsExA(const TFColorA& a, const TFColorA& b, int32_t weight) {
  return FColorToFColorA(MixFColorsEx(a.Color(), b.Color(), weight), MixChannel(a.A, b.A, weight));
}

int32_t MixIntColors(int32_t a, int32_t b) {
  return FColorToInt(MixFColors(IntToFColor(a), IntToFColor(b)));
}

int32_t MixIntColorsEx(int32_t a, int32_t b, int32_t weight) {
  return FColorToInt(MixFColorsEx(IntToFColor(a), IntToFColor(b), weight));
}

TFColor InvertFColor(const TFColor& c) {
  return TFColor{uint8_t(255 - c.B), uint8_t(255 - c.G), uint8_t(255 - c.R)};
}

TFColorA InvertFColorA(const TFColorA& c) {
  return FColorToFColorA(InvertFColor(c.Color()), c.A);
}

// Divides by 255 where TFColorA::Premul shifts by 8, so the two can differ by one: 255 at alpha
// 128 gives 128 here and 127 there.
TFColorA PremulColor(const TFColorA& c) {
  if (c.A == 255) return c;
  if (c.A == 0) return CLA_TRANSPARENT;
  return TFColorA{uint8_t(c.B * c.A / 255), uint8_t(c.G * c.A / 255), uint8_t(c.R * c.A / 255), c.A};
}

void DrawPremulFColorA(TFColorA& dest, const TFColorA& src) {
  if (src.A == 0) return;
  if (src.A == 255 || dest.A == 0) {
    dest = src;
    return;
  }
  const int32_t inv = 255 - src.A;
  // The sum fits a byte as long as the src channels do not exceed src.A: dest 200 under src 64 at
  // alpha 128 gives (200 * 127 >> 8) + 64 = 163.
  for (int32_t i = 0; i < 4; ++i) dest[i] = LowByte((dest[i] * inv >> 8) + src[i]);
}

void DrawFColorAToFColorA(TFColorA& dest, const TFColorA& src) {
  if (src.A == 0) return;
  if (src.A == 255 || dest.A == 0) {
    dest = src;
    return;
  }
  const int32_t sa = src.A;
  // Alpha stays 255 here and the colours move toward src by sa / 256: 200 toward 100 at 128 gives
  // 150.
  if (dest.A == 255) {
    // An arithmetic shift, so a darkening step rounds toward minus infinity like a lightening one.
    for (int32_t i = 0; i < 3; ++i) dest[i] = LowByte(dest[i] + (sa * (src[i] - dest[i]) >> 8));
    return;
  }
  const int32_t da = dest.A;
  // Joint coverage: 128 over 128 gives 256 - 64 = 192. Neither alpha is 0 here, so a can be
  // divided by.
  const int32_t a = sa + da - (sa * da >> 8);
  const int64_t f = 65536 / a;
  for (int32_t i = 0; i < 3; ++i) {
    const int64_t t = int64_t(dest[i]) * da;
    // With src 200 over dest 100, both at alpha 128, t is 12800 and f is 341, so the channel
    // becomes (150 * 128 + 12800) * 341 >> 16 = 166.
    dest[i] = LowByte((((src[i] - (t >> 8)) * sa + t) * f) >> 16);
  }
  // The shift rounds down, so a can reach 256 (254 over 254 gives 508 - 252), whose low byte would
  // be 0.
  dest.A = a < 256 ? uint8_t(a) : 255;
}

// ---------------------------------------------------------------------------------------------
// Screen depth

namespace qxColorTypes {

int32_t PixelFormat2BPP(TPixelFormat format) {
  switch (format) {
    case pf_8:
      return 8;
    case pf_24:
      return 24;
    case pf_32:
      return 32;
    case pf_15:
      return 15;
    case pf_16:
      return 16;
  }
  ORV_ASSERT_FAIL("Unsupported pixel format");
  return -1;
}

TPixelFormat BPP2PixelFormat(int32_t bits) {
  switch (bits) {
    case 8:
      return pf_8;
    case 15:
      return pf_15;
    case 16:
      return pf_16;
    case 24:
      return pf_24;
    case 32:
      return pf_32;
    default:
      ORV_ASSERT_FAIL("Unsupported pixel format");
      return pf_24;
  }
}

}  // namespace qxColorTypes

// ---------------------------------------------------------------------------------------------
// Fonts

int32_t FontStyles2Int(TFontStyleSet styles) {
  return styles.Bits();
}

// Just the four lowest bits count: 21 gives the set of 5.
TFontStyleSet FontStyleIntValue2FontStyles(int32_t value) {
  return TFontStyleSet::FromBits(uint8_t(value & 15));
}

TFontColors FontColors(const TFColor& text, const TFColor& back, bool transparent) {
  return TFontColors{text, back, transparent};
}

TFontColors FontColorsTransparent(const TFColor& text) {
  TFontColors r{text, TFColor{}, true};
  // Each channel takes the opposite end of the range: text 200 gives 0, text 100 gives 255.
  // IsEqualFontColors ignores this Back while Transparent is set.
  for (int32_t i = 0; i < 3; ++i) r.Back[i] = text[i] < 128 ? 255 : 0;
  return r;
}

TFontParams FontParams(std::u16string_view name, float size, TFontStyleSet style, const TFColor& text,
                       const TFColor& back, bool transparent) {
  TFontParams p;
  p.Name = name;
  p.Size = size;
  p.Style = style;
  p.Colors = FontColors(text, back, transparent);
  return p;
}

bool AssignFontParams(TFontParams& dest, const TFontParams& source, TFontParamSet members) {
  bool changed = false;
  if (members.Contains(fp_Name) && dest.Name != source.Name) {
    dest.Name = source.Name;
    changed = true;
  }
  if (members.Contains(fp_Size) && !(dest.Size == source.Size)) {
    dest.Size = source.Size;
    changed = true;
  }
  if (members.Contains(fp_Style) && dest.Style != source.Style) {
    dest.Style = source.Style;
    changed = true;
  }
  // Between two transparent colour sets, a difference in Back alone is neither copied nor
  // reported.
  if (members.Contains(fp_Color) && !IsEqualFontColors(dest.Colors, source.Colors)) {
    dest.Colors = source.Colors;
    changed = true;
  }
  return changed;
}

// Sizes are compared exactly, so even a tiny rounding difference makes two fonts unequal.
bool IsEqualFontMetricParams(const TFontParams& a, const TFontParams& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Style == b.Style;
}

bool IsEqualFontColors(const TFontColors& a, const TFontColors& b) {
  return a.Transparent == b.Transparent && a.Text.IsEqual(b.Text) &&
         (a.Transparent || a.Back.IsEqual(b.Back));
}

bool IsEqualFontColorParams(const TFontParams& a, const TFontParams& b) {
  return IsEqualFontColors(a.Colors, b.Colors);
}

bool IsEqualFonts(const TFontParams& a, const TFontParams& b) {
  return IsEqualFontMetricParams(a, b) && IsEqualFontColorParams(a, b);
}

}  // namespace orv
