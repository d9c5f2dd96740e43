#pragma once
// The installed fonts as the text units see them, over fontconfig (which family and face), FreeType
// (outlines and metrics, unhinted, at 72 dpi so that one unit is one point) and HarfBuzz (line
// layout). The header names no library type, so that callers outside this folder stay portable.
// Every call runs under one process-wide lock: FreeType faces are not safe to share across threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "text/qxRasterizerTypes.h"

namespace orv {

struct TFtFace;

// One face of an installed font file.
class TFtFont : public TRefObject {
 public:
  explicit TFtFont(std::unique_ptr<TFtFace> face);
  ~TFtFont() override;
  void Dispose() override;

  // 0 when the face has no glyph for the code unit.
  uint32_t GlyphIndex(char16_t ch);
  // The glyph's outline at Size, y up from the baseline: commands 0, 1, 2, 3 and a close (9) whose
  // point is the contour's start after each contour. Nothing for an empty glyph.
  void AppendOutline(uint32_t glyph, float size, TPath& path);
  // The unhinted (linear) advance at Size.
  double Advance(uint32_t glyph, float size);
  // Distances above and below the baseline, both positive for the usual face.
  double Ascent(float size);
  double Descent(float size);
  // Offsets from the baseline (negative below it) and thicknesses.
  double UnderlinePos(float size);
  double UnderlineThickness(float size);
  double StrikeOutPos(float size);
  double StrikeOutSize(float size);
  // The union of the glyphs' outline boxes, each at its own origin, y up; false when a glyph has
  // no outline box at all (Left > Right then).
  TFloatRect GlyphsBox(const std::vector<uint32_t>& glyphs, float size);
  // Lays the text out in this face: UnitX[d] is the x where code unit d's cluster starts, Width the
  // typographic width; Glyphs and GlyphX (when given) the shaped glyphs and their pen x.
  void Layout(const std::u16string& text, float size, std::vector<double>& unitX, double& width,
              std::vector<uint32_t>* glyphs = nullptr, std::vector<TFloatPoint>* glyphPos = nullptr);
  // From one layout of the whole text, the Width that Layout would give each piece of it laid out
  // on its own; piece k ends before code unit Ends[k] (increasing, the last the text's length).
  // A piece whose width one layout cannot promise gets -1: its own script differs from the text's,
  // or an edge of it falls inside a cluster or where shaping reaches across (kerning, ligatures).
  // False when nothing can be promised (a right-to-left text, bad Ends).
  bool LayoutPieces(const std::u16string& text, float size, const std::vector<int32_t>& ends,
                    std::vector<double>& widths);

  std::u16string Family;  // the family name fontconfig gives the face
  bool Bold = false;      // the face really is bold
  bool Italic = false;    // the face really is italic or oblique

 private:
  void SetSize(float size);
  std::unique_ptr<TFtFace> FFace;
};

// The face fontconfig picks for a family and style. With OnlyPresent nil unless the match has that
// family or one of its aliases; with RealStyle nil unless the face really has the bold and italic
// asked for (no synthetic emboldening or slant).
TRef<TFtFont> FtFindFont(const std::u16string& family, bool bold, bool italic, bool onlyPresent,
                         bool realStyle);
// An installed face that has a glyph for the code unit, preferring the style; nil when none.
TRef<TFtFont> FtFindFontForChar(char16_t ch, bool bold, bool italic);
// The family of the system's UI font (fontconfig's "sans-serif"), looked up once.
std::u16string FtSystemUIFontName();
// Makes the fontconfig file at Path the configuration of every later look-up and forgets the
// faces found so far; false when the file cannot be loaded.
bool FtUseFontConfigFile(const std::string& path);
// FreeType's own anti-aliased rasterizer (direct spans, no bitmap) over the path (y down, pixels,
// closes ignored) clipped to W x H: the reference the player's rasterizer is measured against.
// Answers the sum of the span coverages.
int64_t FtRasterizeReference(const TPath& path, int32_t w, int32_t h);

// The same reference with the outline converted once, so that only FreeType's rendering is timed.
class TFtReferenceOutline {
 public:
  // The path (y down, pixels) inside a canvas of height H; empty when FreeType cannot hold it.
  TFtReferenceOutline(const TPath& path, int32_t h);
  ~TFtReferenceOutline();
  TFtReferenceOutline(const TFtReferenceOutline&) = delete;
  TFtReferenceOutline& operator=(const TFtReferenceOutline&) = delete;
  // Direct spans clipped to W x H: the sum of their coverages.
  int64_t RenderSpans(int32_t w, int32_t h) const;
  // Into an 8-bit grey bitmap of W x H bytes (rows top-down), cleared first.
  void RenderBitmap(uint8_t* pixels, int32_t w, int32_t h) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// True when the face fontconfig picks for the family (present or not) has a glyph for Ch.
bool FtFontHasChar(const std::u16string& family, char16_t ch);

}  // namespace orv
