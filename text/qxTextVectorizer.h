#pragma once
// The vectorizer: the platform service that turns text into glyph-level elements, a glyph identity
// into its outline (y pointing down from the baseline) and a font into the metrics of vector text.
// Made through the ALLOCVECTORIZER hook of text/TextPorting.h, which the back end fills at start-up.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "text/TextPorting.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxTextElementEx.h"

namespace orv {

// Pixels at the font's size; the positions are offsets from the baseline, negative below it. A line
// is drawn from y = -position down by its width.
struct TFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  float UnderlinePos = 0;
  float UnderlineWidth = 0;
  float StrikeOutPos = 0;
  float StrikeOutWidth = 0;
};

// The font glyph outlines of vector texts are made at; they are scaled at render time.
extern const TFontParams DEFFONTPARAMS;

class TVectorizer : public TRefObject {
 public:
  virtual TRef<TTextElementEx> AllocText(const TFontParams& font, const std::u16string& text, int32_t start,
                                         int32_t count) = 0;
  virtual bool GetGlyph(const TGlyphID& id, TPath& path) = 0;
  virtual TFontMetrics GetFontMetrics(const TFontParams& font) = 0;
  virtual bool TrueTypeCheck(const TFontParams& font) = 0;
};

// The hook ALLOCVECTORIZER (text/TextPorting.h) makes one; nil until the back end installs it.

}  // namespace orv
