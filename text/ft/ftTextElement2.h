#pragma once
// The glyph-level text element over the installed fonts: for one line in one font it asks, code unit
// by code unit, for a glyph, its outline and advance and its x in the laid-out line, taking each
// character the font lacks from the first font of a fixed fallback list that has it, and after the
// list from any installed font that covers it (TFontSelector).

#include <cstdint>
#include <string>
#include <vector>

#include "text/ft/ftFontLibrary.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxTextElementEx.h"

namespace orv {

class TFontSelector : public TRefObject {
 public:
  TFontSelector();
  void SetHelperFonts();
  // The first candidate (FontName, then the helpers, then any covering font) with a glyph for Ch in
  // the style; nil when none. Glyph then holds that glyph.
  TRef<TFtFont> GetFont(char16_t ch, float size, TFontStyleSet style);
  // True for a helper name; false when no font answers the name; else appended as a helper.
  bool AddFont(const std::u16string& name);
  // The last helper for an index at or beyond Count.
  std::u16string GetFontAtIndex(uint16_t index);
  // Kept empty: the helper list is fixed.
  void ListOfFonts(uint16_t count, const std::vector<std::u16string>& names);

  std::vector<std::u16string> HelperFonts;
  uint16_t Count = 34;
  uint16_t Glyph = 0;
  float ProbeSize = 0;
  std::u16string FontName;
};

class TTextElement2 : public TTextElementEx {
 public:
  // Flag is accepted for the interface and not used.
  TTextElement2(const TFontParams& font, const std::u16string& text, bool flag);
  void Dispose() override;

  TFontSize GetFontSize() override;
  TCaretPos GetCaretPos(int32_t index) override;
  bool GetLigature(int32_t index) override;
  int32_t GetUnderlineWidth() override;
  int32_t GetUnderlinePos() override;
  int32_t GetWidthEx(int32_t start, int32_t count) override;
  TTextSize GetTextSize() override;
  TRef<TTextElement> Copy(int32_t start, int32_t count) override;
  int32_t GetGlyphCount() override;
  void GetGlyphsInfo(int32_t index, TGlyphInfo& info) override;

  // A copy of the outline of the last code unit equal to Ch; a lone move to (0, 0) when none is.
  TPath GetGlyphPath(uint16_t ch);
  // The outline of one character in the font ID names, independent of this element's text.
  TPath GetGlyphPath2(const TGlyphID& id);
  uint16_t GetGlyph(uint16_t index);
  TFtFont* GetFont() const { return Font2.Get(); }
  float GetSize() const { return Params.Size; }

  TRef<TFtFont> Font2;  // the primary face
  uint16_t GlyphCount = 0;
  TFontParams Params;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  std::u16string Text;
  std::vector<TGlyphInfo> Glyphs;
  std::vector<TPath> Paths;  // in units of the requested size, y up from the baseline
  std::vector<uint16_t> GlyphIDs;
  std::vector<int32_t> CaretX;
  double LineWidth = 0;  // the typographic width of the laid-out line
  TRef<TFontSelector> Selector;

 private:
  void BuildGlyphTable();
};

// The outline of one glyph of a face; an empty glyph gives a move to (0, 0) and a close at (Size, 0).
TPath GlyphOutline(TFtFont* font, uint32_t glyph, float size);
// The ink box of a path and an advance, as the element stores it per glyph.
void GlyphBox(const TPath& path, double advance, TTextSize& textSize, TFontSize& fontSize);

}  // namespace orv
