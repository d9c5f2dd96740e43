#pragma once
// The glyph layer of text elements: the identity of one glyph outline, everything known about one
// glyph of a run, and the element that answers them.

#include <cstdint>
#include <string>

#include "text/qxTextElement.h"

namespace orv {

struct TGlyphID {
  std::u16string FontID;  // font name, ":", and the style words that apply
  uint16_t Glyph = 0;     // the UTF-16 code unit of the character
  float Size = 0;         // the font size the outline was made at
};

struct TGlyphInfo {
  TGlyphID GlyphID;
  TTextSize TextSize{};
  TFontSize FontSize{};  // ink ascent, ink descent (both >= 0) and their sum
  int32_t Offset = 0;    // the glyph's pen start within the run
};

class TTextElementEx : public TTextElement {
 public:
  using TTextElement::TTextElement;
  virtual int32_t GetGlyphCount() = 0;
  // Index is 0-based.
  virtual void GetGlyphsInfo(int32_t index, TGlyphInfo& info) = 0;
};

// The font identity of glyphs: name, ":", then "Bold", "Italic", "Underline", "StrikeOut" as they
// apply, joined by ",".
std::u16string MakeFontID(const std::u16string& name, TFontStyleSet style);
// The inverse: the name before the first ":" and the style words among the first four after it.
void SplitFontID(const std::u16string& fontID, std::u16string& name, TFontStyleSet& style);

}  // namespace orv
