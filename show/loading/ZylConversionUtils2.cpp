/*
 * Reads typed values out of the items of a project description, writes some back as text, and
 * rescales the key points of a text object when its text changes. The comma readers split a value
 * with ValueParts and answer the caller's default as a whole when the number of parts is wrong.
 * Lists separated by "|" share one walker, so counting, filling and searching agree on positions.
 * The rescaling reads the font from the description, measures the old and the new text with it,
 * and multiplies the key points' scales by the ratio.
 */
#include "show/loading/ZylConversionUtils2.h"

#include <cmath>
#include <limits>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxStringUtils.h"
#include "text/qxTextIdentParser.h"
#include "text/qxTextProducer2.h"
#include "text/qxTextVectorizer.h"

namespace orv {

namespace {

// A number of a file as a single: values beyond the single range become an infinity of their sign
// rather than an undefined conversion.
float ToSingle(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  // The comparison is done in double, before the conversion, whose result would be undefined for a
  // finite value outside the range of float.
  if (std::fabs(v) > std::numeric_limits<float>::max()) {
    const float inf = std::numeric_limits<float>::infinity();
    return v > 0 ? inf : -inf;
  }
  return static_cast<float>(v);
}

// The items of the value split at ","; a nil item has none.
TCommaList ValueParts(const TIniItem* item) {
  return GetCommaList(item, ',');
}

float PartToSingle(const TCommaList& parts, int32_t index, float def) {
  return ToSingle(parts.ToFloat(index, def));
}

// Every ","-separated word of the value that equals one of the four words (exact case), as the set
// of the styles in the order fs_Bold, fs_Italic, fs_Underline, fs_StrikeOut.
TFontStyleSet ReadStyleWords(const TIniItem* item, const std::u16string_view (&words)[4]) {
  // Words that match none of the four are passed over, and a nil item leaves the set empty.
  TFontStyleSet result;
  const TCommaList parts = ValueParts(item);
  for (int32_t i = 0; i < parts.GetCount(); ++i) {
    const std::u16string word = parts.GetItem(i);
    for (int32_t w = 0; w < 4; ++w)
      if (word == words[w]) result.Include(static_cast<TFontStyle>(w));
  }
  return result;
}

// The position of a word is cast straight to TFontStyle, so the order in both arrays must follow
// that enumeration.
constexpr std::u16string_view STYLE_WORDS[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};
constexpr std::u16string_view OLD_STYLE_WORDS[4] = {u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut"};

// Calls f for every non-empty piece of the text between "|" characters, in order, until f answers
// false.
template <class F>
void ForEachVertLinePiece(std::u16string_view text, F&& f) {
  // Running up to and including the size lets the last piece end the loop: for "a||b" start goes
  // 0, 2, 3 and then 5, which is past the size of 4. The empty piece at 2 is skipped.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'|', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start && !f(text.substr(start, end - start))) return;
    start = end + 1;
  }
}

// The font a text object's description names, and its line spacing.
struct TDescriptionFont {
  TFontParams Font;
  float LineSpacing;
};

// Starts from the default font, so that the old and the new text are measured on the same footing
// when a description leaves something out.
TDescriptionFont ReadDescriptionFont(TIniList* description) {
  TDescriptionFont r{DEFFONTPARAMS, static_cast<float>(DEFTEXTPARAMS.LineSpacing)};
  r.Font.Name = GetString(description, u"FontName", DEFFONTPARAMS.Name);
  // Unlike the name, the style has no default to fall back on: without FontStyle the set is empty.
  r.Font.Style = ReadFontStyle(FindIdent(description, u"FontStyle"), {});
  r.LineSpacing = ToSingle(ToFloat(FindIdent(description, u"LineSpacing"), r.LineSpacing));
  return r;
}

// The height of the bitmap the lines need at scale 1; 0 for no lines, whose bitmap would be the bare
// margin and no measure of a text.
double TextHeight(const TDescriptionFont& font, TStringList* lines) {
  if (!lines || lines->GetCount() == 0) return 0;
  // When no vector text can be made the height is 0 as well, which ScaleKeyPoints takes as no
  // measure and leaves the key points alone.
  TRef<TVectorText> text = AllocVectorText(font.Font, lines);
  if (!text) return 0;
  return text->GetBmpSize(1.0, font.LineSpacing).CY;
}

// Splits the text into lines and measures these with the overload above; the reference frees the
// list on return.
double TextHeight(const TDescriptionFont& font, const std::u16string& text) {
  TRef<TStringList> lines = New<TStringList>();
  Str2Strings(text, lines.Get());
  return TextHeight(font, lines.Get());
}

void ScaleKeyPoints(TIniList* description, double oldHeight, double newHeight) {
  // An empty text on either side gives no ratio: scaling by it would blow the key points up or
  // shrink them to nothing (and an old height of 0 would divide by zero).
  if (!(oldHeight > 0) || !(newHeight > 0) || !std::isfinite(oldHeight) || !std::isfinite(newHeight)) return;
  // A text that grows from a height of 50 to 100 gives the factor 2, and a scale of 100 becomes
  // 200. Both axes take this one factor from the height, which keeps the proportions of a key
  // point.
  const double factor = newHeight / oldHeight;
  // Visits the objects directly in the description. A null description has none, so nothing is
  // changed.
  for (TIniObject* obj = description ? description->FindFirstObject() : nullptr; obj;
       obj = description->FindNextObject(obj)) {
    if (!CompareFold(obj->GetValue(), u"keypoint")) continue;
    TIniItem* scaleX = obj->GetIdent(u"ScaleX");
    TIniItem* scaleY = obj->GetIdent(u"ScaleY");
    scaleX->SetFloat(factor * scaleX->ToFloat(100));
    scaleY->SetFloat(factor * scaleY->ToFloat(100));
  }
}

}  // namespace

std::u16string Bool2Str_(bool value) {
  return value ? u"1" : u"0";
}

// Exactly the text "1" is true. Anything else, the empty text and " 1" included, is false.
bool Str2Bool_(std::u16string_view s) {
  return s == u"1";
}

std::u16string Float2Str_(double value) {
  return FloatToStr(value, 6);
}

// Accepts a comma or a dot as the decimal separator, and answers 0 for a text that WideVal cannot
// read.
float Str2Float_(std::u16string_view s) {
  std::u16string t(s);
  const size_t sep = t.find_first_of(u",.");
  if (sep != std::u16string::npos) {
    t[sep] = u'.';
    // Keeps at most three characters after the separator, cut off and not rounded: "1,23456"
    // becomes "1.234". A text without a separator is not shortened.
    if (t.size() > sep + 4) t.resize(sep + 4);
  }
  double v = 0;
  if (WideVal(t, v) != 0) return 0;
  return ToSingle(v);
}

// Needs exactly two parts: "10" and "1,2,3" both give the whole default, not a mixture. With two
// parts, each has its own half of the default to fall back on.
TSize ReadSize(const TIniItem* item, const TSize& def) {
  const TCommaList parts = ValueParts(item);
  if (parts.GetCount() != 2) return def;
  return TSize{parts.ToInt(0, def.cx), parts.ToInt(1, def.cy)};
}

TPoint ReadPoint(TIniList* list, std::u16string_view ident, const TPoint& def) {
  const TCommaList parts = ValueParts(FindIdent(list, ident));
  if (parts.GetCount() != 2) return def;
  return TPoint{parts.ToInt(0, def.X), parts.ToInt(1, def.Y)};
}

TFloatPoint ReadFloatPoint(TIniList* list, std::u16string_view ident, const TFloatPoint& def) {
  const TCommaList parts = ValueParts(FindIdent(list, ident));
  if (parts.GetCount() != 2) return def;
  return TFloatPoint{PartToSingle(parts, 0, def.X), PartToSingle(parts, 1, def.Y)};
}

// The order in the text is left, top, right, bottom, and a count other than four gives def.
TFloatRect ReadFloatRect(const TIniItem* item, const TFloatRect& def) {
  const TCommaList parts = ValueParts(item);
  if (parts.GetCount() != 4) return def;
  return TFloatRect{PartToSingle(parts, 0, def.Left), PartToSingle(parts, 1, def.Top),
                    PartToSingle(parts, 2, def.Right), PartToSingle(parts, 3, def.Bottom)};
}

T3DPoint Read3DPoint(const TIniItem* item, const T3DPoint& def) {
  const TCommaList parts = ValueParts(item);
  if (parts.GetCount() != 3) return def;
  return T3DPoint{PartToSingle(parts, 0, def.X), PartToSingle(parts, 1, def.Y),
                  PartToSingle(parts, 2, def.Z)};
}

TFColor ReadRGB(const TIniItem* item, const TFColor& def) {
  // The shared reader works with four channels, so the default goes in as opaque and the alpha of
  // the result is dropped again.
  return ByteStrToFColorA(GetData(item), FColorToFColorA(def, 255)).Color();
}

TFColorA ReadRGBA(const TIniItem* item, const TFColorA& def) {
  return ByteStrToFColorA(GetData(item), def);
}

TFColor IntToColor(int32_t value) {
  return IntToFColor(value);
}

// The default is not used: a missing item gives the empty set, so a caller that wants another
// style for that case must look for the item itself.
TFontStyleSet ReadFontStyle(const TIniItem* item, [[maybe_unused]] TFontStyleSet def) {
  return ReadStyleWords(item, STYLE_WORDS);
}

// The same reading for the words with the "fs" prefix. The two spellings do not mix: "Bold" is not
// recognised here, nor "fsBold" in ReadFontStyle.
TFontStyleSet ReadOldFontStyle(TIniList* list, std::u16string_view ident,
                               [[maybe_unused]] TFontStyleSet def) {
  return ReadStyleWords(FindIdent(list, ident), OLD_STYLE_WORDS);
}

// The list may be null when just the number is wanted; otherwise its former items are dropped
// first. Empty pieces are neither added nor counted, so "a||b" gives 2.
int32_t ReadVertLineList(std::u16string_view text, IStrings* list) {
  if (list) list->Clear();
  int32_t count = 0;
  ForEachVertLinePiece(text, [&](std::u16string_view piece) {
    if (list) list->Add(piece);
    ++count;
    return true;
  });
  return count;
}

// The index counts non-empty pieces, as ReadVertLineList does: "b" in "a||b" is at 1. The first
// match ends the walk. An empty value is never found and gives -1.
int32_t GetPosInVertLineList(std::u16string_view value, std::u16string_view text) {
  int32_t index = 0, found = -1;
  ForEachVertLinePiece(text, [&](std::u16string_view piece) {
    if (piece == value) {
      found = index;
      return false;
    }
    ++index;
    return true;
  });
  return found;
}

std::u16string IntsToString(std::span<const int32_t> values) {
  // Equal values at the end are written once: 5, 3, 3, 3 becomes "5,3" and 0, 0 becomes "0".
  // Whoever reads the text back has to repeat the last value and must know the full count. An
  // empty span gives an empty text.
  size_t count = values.size();
  while (count > 1 && values[count - 1] == values[count - 2]) --count;
  std::u16string r;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) r += u',';
    r += IntToStr(values[i]);
  }
  return r;
}

// Takes apart what TextAndSize2String builds: after the prefix, "100:50:Hello" gives the size 100
// by 50 and the text "Hello".
std::u16string String2TextAndSize(std::u16string_view text, TSize& size) {
  // The caller has recognised the prefix; it is passed over unread.
  const size_t prefixLen = TEXT_WITH_SIZE_PREFIX.size();
  if (text.size() <= prefixLen) return {};
  const auto readNumber = [](std::u16string_view field) {
    while (!field.empty() && IsSpaceOrTab(field.front())) field.remove_prefix(1);
    // Blanks before the number are skipped, and a field that is no number counts as 0.
    return StrToIntDef(field, 0);
  };
  const size_t widthEnd = text.find(u':', prefixLen);
  if (widthEnd == std::u16string_view::npos) return {};
  size.cx = readNumber(text.substr(prefixLen, widthEnd - prefixLen));
  const size_t heightEnd = text.find(u':', widthEnd + 1);
  // By now the width has been stored, so a text with one colon returns empty but leaves size half
  // changed. With no colon at all size stays as it was.
  if (heightEnd == std::u16string_view::npos) return {};
  size.cy = readNumber(text.substr(widthEnd + 1, heightEnd - widthEnd - 1));
  // Only the first two colons separate fields, so the text may contain more of them.
  return std::u16string(text.substr(heightEnd + 1));
}

std::u16string TextAndSize2String(std::u16string_view text, const TSize& size) {
  std::u16string r(TEXT_WITH_SIZE_PREFIX);
  r += IntToStr(size.cx);
  r += u':';
  r += IntToStr(size.cy);
  r += u':';
  // Goes last and unescaped, since the reader takes everything after the second colon as it is.
  r += text;
  return r;
}

// Call this while the description still holds the old text, because the old height is measured
// from it. Both texts are measured with the font of this one description, and its key points are
// changed in place.
void ScaleTextComment(TIniList* description, TStringList* newLines) {
  const TDescriptionFont font = ReadDescriptionFont(description);
  const double oldHeight = TextHeight(font, IniValue2Text(GetData(FindIdent(description, u"Text"))));
  const double newHeight = TextHeight(font, newLines);
  ScaleKeyPoints(description, oldHeight, newHeight);
}

// For two complete descriptions: each text is measured with its own font and line spacing, so a
// change of font alone rescales too. Only the key points of the new description are changed.
void ScaleTextCommentEx(TIniList* oldDescription, TIniList* newDescription) {
  const double oldHeight =
      TextHeight(ReadDescriptionFont(oldDescription), GetValue(FindIdent(oldDescription, u"Text")));
  const double newHeight =
      TextHeight(ReadDescriptionFont(newDescription), GetValue(FindIdent(newDescription, u"Text")));
  ScaleKeyPoints(newDescription, oldHeight, newHeight);
}

}  // namespace orv
