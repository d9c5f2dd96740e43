/*
 * Builds the font identity string of glyphs from a name and a style set, and takes such a string
 * apart again.
 */
#include "text/qxTextElementEx.h"

namespace orv {

namespace {

// The order must follow TFontStyle, since the index is cast to it.
const char16_t* const STYLE_WORDS[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

}  // namespace

std::u16string MakeFontID(const std::u16string& name, TFontStyleSet style) {
  std::u16string r = name + u":";
  bool first = true;
  for (int i = 0; i < 4; ++i)
    if (style.Contains(TFontStyle(i))) {
      if (!first) r += u",";
      r += STYLE_WORDS[i];
      first = false;
    }
  return r;
}

void SplitFontID(const std::u16string& fontID, std::u16string& name, TFontStyleSet& style) {
  style = TFontStyleSet{};
  const size_t colon = fontID.find(u':');
  if (colon == std::u16string::npos) {
    name = fontID;
    return;
  }
  name = fontID.substr(0, colon);
  size_t pos = colon + 1;
  // Four items at most are read. Blanks before a word are skipped but not those after it, so in
  // "Sans: Bold,Italic " only Bold is set.
  for (int word = 0; word < 4 && pos <= fontID.size(); ++word) {
    size_t end = fontID.find(u',', pos);
    if (end == std::u16string::npos) end = fontID.size();
    size_t b = pos;
    while (b < end && (fontID[b] == u' ' || fontID[b] == u'\t')) ++b;
    const std::u16string_view w(fontID.data() + b, end - b);
    for (int i = 0; i < 4; ++i)
      if (w == STYLE_WORDS[i]) style.Include(TFontStyle(i));
    pos = end + 1;
  }
}

}  // namespace orv
