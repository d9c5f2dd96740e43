#pragma once
// Text idents: the names under which text pictures and their vector outlines travel. The long ident
// ("Text: ") names the picture of a text object and carries everything needed to draw it; the short
// ident ("VectTxt2: ") names the outlines and keeps only what decides them (font name, style, text).
// The names are compared without regard to case elsewhere, so runs of upper-case letters are marked
// with "<" and ">" before the lines go into an ident.

#include <string>

#include "foundation/qxColorTypes.h"
#include "foundation/qxStrings.h"
#include "text/qxTextProducer2.h"

namespace orv {

struct TTextTransformParams {
  bool PerGlyph = false;  // the text is animated glyph by glyph and rendered one bitmap per glyph
};

extern const std::u16string TEXT_IDENT_PREFIX;        // "Text: "
extern const std::u16string SHORT_TEXT_IDENT_PREFIX;  // "VectTxt2: "

// The long ident; the lines are expected already marked by MarkUpperCase.
std::u16string TxtParamsToString(TStringList* lines, const TTextParams& params,
                                 const TTextTransformParams& transform);
// Reads a long ident. Fields absent from S keep the values preset in Params and Transform; a field
// that is not a number takes its default; the text lines are added to Lines.
void StringToTextParams(const std::u16string& s, TStringList* lines, TTextParams& params,
                        TTextTransformParams& transform);
std::u16string TextParamsToShortIdent2(TStringList* lines, const TFontParams& font);
// Reads a short ident into the name, the style and Lines; Font's other members stay.
void ShortIdentToTextParams(const std::u16string& s, TStringList* lines, TFontParams& font);
// The short ident of the text a long ident names (the case marks stay in it).
std::u16string LongIdentToShortIdent(const std::u16string& s);

// Quoted lines: a double quote, the lines joined by CR LF, a double quote (inner quotes unescaped).
void Str2Strings(const std::u16string& s, IStrings* lines);
std::u16string Strings2Str(IStrings* lines);

// "Bold", "Italic", "Underline", "StrikeOut" as they apply, joined by ",".
std::u16string ToStyle(TFontStyleSet style);
// Items of S split at "," that equal a style word exactly; other items are ignored.
TFontStyleSet StringToFontStyle(const std::u16string& s);
// The font identity of glyphs: name, ":", style words.
std::u16string GenerateFontID(const std::u16string& name, TFontStyleSet style);
TFontParams TextParamsToFontParams(const TTextParams& params);

// A new list (owned by the caller) with every run of upper-case letters enclosed in "<" and ">" and
// every literal "<" and ">" doubled.
TRef<TStringList> MarkUpperCase(TStringList* lines);
std::u16string UnMarkUpperCase(const std::u16string& s);

}  // namespace orv
