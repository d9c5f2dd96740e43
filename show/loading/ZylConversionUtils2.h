#pragma once
// The typed values of show and description files: sizes, points, rectangles, 3D points, colours,
// font styles, small lists and "TextWithSize:" names, read from the text values of the INI tree
// with the caller's default and written back. Numbers are decimal with "." and are read and written
// without regard to the process locale; items are separated by ",". Nothing here raises: a missing
// item, a wrong number of parts or a part that is no number gives the default.
//
// ScaleTextComment and ScaleTextCommentEx serve the editing side: when the text of a text object
// changes, its key points are scaled by the ratio of the new text's height to the old one's, so the
// letters keep their size on the slide.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

// The prefix of image names that carry the size of a text picture.
inline constexpr std::u16string_view TEXT_WITH_SIZE_PREFIX = u"TextWithSize:";

// "1" or "0".
std::u16string Bool2Str_(bool value);
// True exactly for "1".
bool Str2Bool_(std::u16string_view s);
// At most 6 decimals, trailing zeros and a bare "." dropped.
std::u16string Float2Str_(double value);
// The first "," or "." becomes "."; it and at most three characters after it are kept, the rest of
// the text is cut ("3,14159" reads 3.141). A text that is no number gives 0.
float Str2Float_(std::u16string_view s);

// "width,height": exactly two parts, each read as an integer with the default's component as the
// fallback; any other number of parts gives the default.
TSize ReadSize(const TIniItem* item, const TSize& def);
// ReadSize's rule on the ident of the list ("x,y").
TPoint ReadPoint(TIniList* list, std::u16string_view ident, const TPoint& def);
// Two, four and three numbers; a part that is no number gives the default's component, any other
// number of parts (a missing item has none) the whole default.
TFloatPoint ReadFloatPoint(TIniList* list, std::u16string_view ident, const TFloatPoint& def);
TFloatRect ReadFloatRect(const TIniItem* item, const TFloatRect& def);
T3DPoint Read3DPoint(const TIniItem* item, const T3DPoint& def);

// A colour text in any form ByteStrToFColorA reads; the default (opaque) when the item is missing or
// holds no colour.
TFColor ReadRGB(const TIniItem* item, const TFColor& def);
TFColorA ReadRGBA(const TIniItem* item, const TFColorA& def);
// Red from the low byte, green from the second, blue from the third.
TFColor IntToColor(int32_t value);

// The words "Bold", "Italic", "Underline", "StrikeOut" (exact case) of a ","-separated value; other
// words are ignored. The default is not used: a missing or empty value gives the empty set, as the
// stored files expect.
TFontStyleSet ReadFontStyle(const TIniItem* item, TFontStyleSet def);
// The older words "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut" of the ident of the list; the
// default is not used either.
TFontStyleSet ReadOldFontStyle(TIniList* list, std::u16string_view ident, TFontStyleSet def);

// Clears the list and adds the pieces of the text between "|" characters, empty pieces skipped;
// answers the number of pieces (a nil list only counts them).
int32_t ReadVertLineList(std::u16string_view text, IStrings* list);
// The 0-based index of the first piece (as ReadVertLineList splits the text) equal to the value,
// -1 when none is.
int32_t GetPosInVertLineList(std::u16string_view value, std::u16string_view text);
// The numbers joined by ","; entries at the end that repeat the entry before them are dropped
// (1,2,2,2 gives "1,2").
std::u16string IntsToString(std::span<const int32_t> values);

// Reads "TextWithSize:" width ":" height ":" text. The first 13 characters are skipped unread; the
// width and the height are read up to their ":" (leading blanks skipped, 0 when no integer) and the
// rest, colons included, is the result. A field whose ":" is missing leaves its part of the size
// untouched; the result is then empty.
std::u16string String2TextAndSize(std::u16string_view text, TSize& size);
std::u16string TextAndSize2String(std::u16string_view text, const TSize& size);

// Scales "ScaleX" and "ScaleY" (default 100) of every "keypoint" child object of a text object's
// description by the height of the new lines over the height of the description's "Text" (decoded
// from its escapes), both laid out in the description's font ("FontName", "FontStyle",
// "LineSpacing"). Nothing changes when either text is empty: there is no ratio to scale by.
void ScaleTextComment(TIniList* description, TStringList* newLines);
// The same between two descriptions: the old text and font from the old one, the new from the new
// one, the raw "Text" values (escapes not decoded); the key points of the new one are scaled.
void ScaleTextCommentEx(TIniList* oldDescription, TIniList* newDescription);

}  // namespace orv
