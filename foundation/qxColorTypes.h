#pragma once
// The colour values of the whole program: a 24-bit and a 32-bit colour laid out blue, green, red
// (alpha), as in the rows of bitmaps, and a colour of four 16-bit channels; their constants,
// integer and text forms, averaging, weighted mixing, premultiplying and compositing of single
// colours; the font parameter records with their comparisons; and the screen-depth enumeration.
//
// Integer colours keep red in the lowest byte (R + 256·G + 65536·B), while the 32-bit value of a
// TFColorA is its memory image with blue lowest; the two are not interchangeable.
//
// Colour texts of show and description files come in three forms: a byte list "255,0,0", a
// hexadecimal "#FF0000" and a plain number "255" (red lowest), each optionally followed by "," and
// an alpha. Reading never fails: malformed items read as their defaults, and a text with no item or
// with more than four gives the caller's default. Numbers are read and written without regard to
// the process locale.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/qxByteString.h"
#include "foundation/qxSets.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Colour records

// Three bytes, so that an array of them is a row of 24-bit pixels.
struct TFColor {
  uint8_t B;
  uint8_t G;
  uint8_t R;

  // The bytes in memory order (0 = B).
  uint8_t& operator[](int32_t i) { return reinterpret_cast<uint8_t*>(this)[i]; }
  uint8_t operator[](int32_t i) const { return reinterpret_cast<const uint8_t*>(this)[i]; }

  // Six upper-case hexadecimal digits, red first, without "#".
  std::u16string ToHex() const;
  bool IsEqual(const TFColor& other) const { return B == other.B && G == other.G && R == other.R; }
  bool operator==(const TFColor&) const = default;
};
static_assert(sizeof(TFColor) == 3 && alignof(TFColor) == 1);

struct TFColorA {
  uint8_t B;
  uint8_t G;
  uint8_t R;
  uint8_t A;  // 255 opaque, 0 fully transparent

  uint8_t& operator[](int32_t i) { return reinterpret_cast<uint8_t*>(this)[i]; }
  uint8_t operator[](int32_t i) const { return reinterpret_cast<const uint8_t*>(this)[i]; }
  // The first three bytes.
  TFColor Color() const { return TFColor{B, G, R}; }
  void SetColor(const TFColor& c) {
    B = c.B;
    G = c.G;
    R = c.R;
  }
  // The four bytes as one number: B + 256·G + 65536·R + 16777216·A.
  uint32_t Value() const { return uint32_t(B) | uint32_t(G) << 8 | uint32_t(R) << 16 | uint32_t(A) << 24; }
  void SetValue(uint32_t v) {
    B = uint8_t(v);
    G = uint8_t(v >> 8);
    R = uint8_t(v >> 16);
    A = uint8_t(v >> 24);
  }

  // Eight upper-case hexadecimal digits: alpha, red, green, blue.
  std::u16string ToHex() const;
  // All four bytes equal, or, with transparentEqual, both alphas 0.
  bool IsEqual(const TFColorA& other, bool transparentEqual) const;
  // Each colour channel times alpha, divided by 256 (the fast form; PremulColor divides by 255).
  TFColorA Premul() const;
  // Each colour channel times 255 / alpha, rounded to even; alpha 0 and 255 change nothing.
  TFColorA Depremul() const;
  bool operator==(const TFColorA&) const = default;
};
static_assert(sizeof(TFColorA) == 4 && alignof(TFColorA) == 1);

struct TFColor16 {
  uint16_t B;
  uint16_t G;
  uint16_t R;
  uint16_t A;

  uint16_t& operator[](int32_t i) { return reinterpret_cast<uint16_t*>(this)[i]; }
  uint16_t operator[](int32_t i) const { return reinterpret_cast<const uint16_t*>(this)[i]; }
  // The four channels as one number, A in the most significant 16 bits.
  int64_t Value() const {
    return int64_t(uint64_t(B) | uint64_t(G) << 16 | uint64_t(R) << 32 | uint64_t(A) << 48);
  }
  void SetValue(int64_t v) {
    const uint64_t u = uint64_t(v);
    B = uint16_t(u);
    G = uint16_t(u >> 16);
    R = uint16_t(u >> 32);
    A = uint16_t(u >> 48);
  }
  // All four channels equal, or, with transparentEqual, both alphas 0.
  bool IsEqual(const TFColor16& other, bool transparentEqual) const;
  bool operator==(const TFColor16&) const = default;
};
static_assert(sizeof(TFColor16) == 8);

// ---------------------------------------------------------------------------------------------
// Building and converting

constexpr TFColor FColor(uint8_t r, uint8_t g, uint8_t b) {
  return TFColor{b, g, r};
}
constexpr TFColorA FColorA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return TFColorA{b, g, r, a};
}
constexpr TFColorA FColorToFColorA(const TFColor& c, uint8_t a) {
  return TFColorA{c.B, c.G, c.R, a};
}
constexpr TFColor FColorAToFColor(const TFColorA& c) {
  return TFColor{c.B, c.G, c.R};
}
// The same channels with alpha 0.
constexpr TFColorA Transparent(const TFColorA& c) {
  return TFColorA{c.B, c.G, c.R, 0};
}
// Alpha below 255 is taken (a negative one by its low byte), anything above as 255.
TFColorA ChangeAlpha(const TFColorA& c, int32_t alpha);
// R + 256·G + 65536·B.
constexpr int32_t FColorToInt(const TFColor& c) {
  return int32_t(c.R) | int32_t(c.G) << 8 | int32_t(c.B) << 16;
}
constexpr int32_t FColorAToInt(const TFColorA& c) {
  return FColorToInt(FColorAToFColor(c));
}
// Red from bits 0-7, green 8-15, blue 16-23; higher bits are ignored.
constexpr TFColor IntToFColor(int32_t v) {
  return TFColor{uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8), uint8_t(v)};
}
constexpr TFColorA IntToFColorA(int32_t v, uint8_t a) {
  return FColorToFColorA(IntToFColor(v), a);
}
// Blue, green and red drawn in that order from the run time's Random(255): 0 to 254, never 255.
TFColor RandomFColor();
TFColorA RandomFColorA(uint8_t a);

// ---------------------------------------------------------------------------------------------
// Constants

constexpr TFColor CL_RED = FColor(255, 0, 0);
constexpr TFColor CL_GREEN = FColor(0, 255, 0);
constexpr TFColor CL_GREENDARK = FColor(0, 128, 0);
constexpr TFColor CL_BLUE = FColor(0, 0, 255);
constexpr TFColor CL_BLACK = FColor(0, 0, 0);
constexpr TFColor CL_WHITE = FColor(255, 255, 255);
constexpr TFColor CL_GRAY = FColor(128, 128, 128);
constexpr TFColor CL_YELLOW = FColor(255, 255, 0);
constexpr TFColor CL_NAVY = FColor(0, 0, 128);

constexpr TFColorA CLA_RED = FColorA(255, 0, 0, 255);
constexpr TFColorA CLA_GREEN = FColorA(0, 255, 0, 255);
constexpr TFColorA CLA_BLUE = FColorA(0, 0, 255, 255);
constexpr TFColorA CLA_GRAY = FColorA(128, 128, 128, 255);
constexpr TFColorA CLA_BLACK = FColorA(0, 0, 0, 255);
constexpr TFColorA CLA_WHITE = FColorA(255, 255, 255, 255);
constexpr TFColorA CLA_YELLOW = FColorA(255, 255, 0, 255);
constexpr TFColorA CLA_NAVY = FColorA(0, 0, 128, 255);
constexpr TFColorA CLA_TRANSPARENT = FColorA(0, 0, 0, 0);

// ---------------------------------------------------------------------------------------------
// Text

enum TStringColorFormat : uint8_t { cfInt, cfHex, cfByteList };

// The colour in the given form; with withAlpha and an alpha below 255, "," and the alpha in decimal
// follow. An opaque colour never gets an alpha part. An unknown form fails an assertion and writes
// only the alpha part.
TByteString FColorAToByteStr(const TFColorA& c, TStringColorFormat format, bool withAlpha);
TFColorA ByteStrToFColorA(const TByteString& s, const TFColorA& def);
// With the default CLA_TRANSPARENT.
TFColorA ByteStrToFColorA(const TByteString& s);
TFColorA StringToFColorA(std::u16string_view s);

// ---------------------------------------------------------------------------------------------
// Mixing and compositing. Every result channel keeps the low byte of its value.

// Channel averages, rounded down.
TFColor MixFColors(const TFColor& a, const TFColor& b);
TFColorA MixFColorsA(const TFColorA& a, const TFColorA& b);
// a + weight·(b − a) / 256 per channel, truncated toward zero: weight 0 gives a, 256 gives b.
TFColor MixFColorsEx(const TFColor& a, const TFColor& b, int32_t weight);
TFColorA MixFColorsExA(const TFColorA& a, const TFColorA& b, int32_t weight);
int32_t MixIntColors(int32_t a, int32_t b);
int32_t MixIntColorsEx(int32_t a, int32_t b, int32_t weight);
TFColor InvertFColor(const TFColor& c);
// Red, green and blue inverted, alpha kept.
TFColorA InvertFColorA(const TFColorA& c);
// Each colour channel times alpha, divided by 255; alpha 0 gives CLA_TRANSPARENT.
TFColorA PremulColor(const TFColorA& c);
// Premultiplied source over premultiplied destination.
void DrawPremulFColorA(TFColorA& dest, const TFColorA& src);
// Straight-alpha source over straight-alpha destination.
void DrawFColorAToFColorA(TFColorA& dest, const TFColorA& src);

// The nearest integer, halves to even, whatever the process's floating-point rounding mode; the
// colour routines round this way. A NaN gives 0, values beyond 64 bits the nearest limit.
int64_t RoundEven(long double x);

// ---------------------------------------------------------------------------------------------
// Comparison

inline bool IsEqualColors(const TFColor& a, const TFColor& b) {
  return a.IsEqual(b);
}
inline bool IsEqualColorsA(const TFColorA& a, const TFColorA& b, bool transparentEqual) {
  return a.IsEqual(b, transparentEqual);
}

// ---------------------------------------------------------------------------------------------
// Screen depth. The imaging subsystem owns the name TPixelFormat for its pixel-format objects, so
// the screen-depth enumeration lives under the unit's name: qxColorTypes::TPixelFormat.

namespace qxColorTypes {

enum TPixelFormat : int32_t { pf_8, pf_24, pf_32, pf_15, pf_16 };

// Bits per pixel; -1, with the assertion "Unsupported pixel format", for a value outside the list.
int32_t PixelFormat2BPP(TPixelFormat format);
// The format of 8, 15, 16, 24 or 32 bits; pf_24, with the assertion, for any other count.
TPixelFormat BPP2PixelFormat(int32_t bits);

}  // namespace qxColorTypes

// ---------------------------------------------------------------------------------------------
// Fonts

enum TFontStyle : uint8_t { fs_Bold, fs_Italic, fs_Underline, fs_StrikeOut };
using TFontStyleSet = TSet<TFontStyle, fs_StrikeOut + 1>;
static_assert(sizeof(TFontStyleSet) == 1);

enum TFontParam : uint8_t { fp_Name, fp_Size, fp_Style, fp_Color };
using TFontParamSet = TSet<TFontParam, fp_Color + 1>;

struct TFontColors {
  TFColor Text;
  TFColor Back;
  // No background is painted; the background colour then plays no part in comparisons.
  bool Transparent;
};
static_assert(sizeof(TFontColors) == 7);

struct TFontParams {
  std::u16string Name;
  float Size = 0;
  TFontStyleSet Style;
  TFontColors Colors{};
};

// Font metrics that the text subsystem measures; it fills the first three with the ascent, the
// descent and the line height in pixels.
struct TFontSize {
  int32_t Ascent;
  int32_t Descent;
  int32_t Height;
  int32_t Other[3];
};

constexpr TFontSize NULLFONTSIZE{0, 0, 0, {0, 0, 0}};

// fs_Bold 1, fs_Italic 2, fs_Underline 4, fs_StrikeOut 8.
int32_t FontStyles2Int(TFontStyleSet styles);
// The low four bits as a set.
TFontStyleSet FontStyleIntValue2FontStyles(int32_t value);
TFontColors FontColors(const TFColor& text, const TFColor& back, bool transparent);
// The text colour on a contrasting background (per channel 255 under a text channel below 128, else
// 0), marked transparent.
TFontColors FontColorsTransparent(const TFColor& text);
TFontParams FontParams(std::u16string_view name, float size, TFontStyleSet style, const TFColor& text,
                       const TFColor& back, bool transparent);
// Copies each chosen member of source that differs from dest (fp_Color copies all the colours);
// true when anything was copied. A NaN size always counts as different.
bool AssignFontParams(TFontParams& dest, const TFontParams& source, TFontParamSet members);
// Same name (case-sensitive), size and style.
bool IsEqualFontMetricParams(const TFontParams& a, const TFontParams& b);
// Same flag and text colour, and the same background unless a's is transparent.
bool IsEqualFontColors(const TFontColors& a, const TFontColors& b);
bool IsEqualFontColorParams(const TFontParams& a, const TFontParams& b);
bool IsEqualFonts(const TFontParams& a, const TFontParams& b);

}  // namespace orv
