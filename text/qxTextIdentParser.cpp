/*
 * Turns text parameters and lines into ident strings and back. An ident is a prefix followed by
 * fields separated by colons, with the quoted lines last; the writers fix the field order and the
 * readers reach the fields by number through SplitIdent, so both sides must change together. Lines
 * pass through Strings2Str on the way out and Str2Strings on the way in. The case marks are a
 * separate step: MarkUpperCase works on a list of lines before an ident is written, and
 * UnMarkUpperCase takes the marks off one string.
 */
#include "text/qxTextIdentParser.h"

#include <cmath>
#include <vector>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "text/qxTextElementEx.h"
#include "text/qxTextVectorizer.h"

namespace orv {

const std::u16string TEXT_IDENT_PREFIX = u"Text: ";
const std::u16string SHORT_TEXT_IDENT_PREFIX = u"VectTxt2: ";

namespace {

// Indexed by TFontStyle value, so the order must match that enumeration.
constexpr const char16_t* STYLE_NAMES[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};

// Number of the lines field, counted from 0; it must equal the number of fields written ahead of
// the lines, nine in the long ident and two in the short one.
constexpr int32_t LONG_LINES_FIELD = 9;
constexpr int32_t SHORT_LINES_FIELD = 2;

// Fields of an ident: the text after the prefix cut at every ":", except that the field LinesField
// runs to the end of the text. Fields the text does not reach are absent.
std::vector<std::u16string> SplitIdent(const std::u16string& s, size_t prefixLength, int32_t linesField) {
  std::vector<std::u16string> fields;
  // The added colon ends the last field, so the search below finds one for every pos inside t.
  const std::u16string t = s + u":";
  // The prefix is skipped by length and not compared. Text shorter than it yields one empty field.
  size_t pos = std::min(prefixLength, s.size());
  while (pos < t.size()) {
    if (static_cast<int32_t>(fields.size()) == linesField) {
      // Taken from s, which lacks the added colon; colons within the lines survive, so "a:b" stays
      // one field.
      fields.push_back(s.substr(pos));
      break;
    }
    const size_t colon = t.find(u':', pos);
    fields.push_back(t.substr(pos, colon - pos));
    pos = colon + 1;
  }
  return fields;
}

// Leaves value untouched on failure, so the caller chooses the default; infinities and NaN count
// as failures.
bool ParseDouble(const std::u16string& s, double& value) {
  double v = 0;
  if (s.empty() || WideVal(s, v) != 0 || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool ParseInt(const std::u16string& s, int32_t& value) {
  int32_t v = 0;
  if (s.empty() || WideVal(s, v) != 0) return false;
  value = v;
  return true;
}

// A letter counts as upper case when lower-casing changes it, so digits and signs do not.
bool IsUpperCase(char16_t c) {
  const std::u16string one(1, c);
  return WideLowerCase(one) != one;
}

}  // namespace

std::u16string ToStyle(TFontStyleSet style) {
  std::u16string r;
  for (int i = 0; i < 4; ++i)
    if (style.Contains(TFontStyle(i))) {
      if (!r.empty()) r += u",";
      r += STYLE_NAMES[i];
    }
  return r;
}

TFontStyleSet StringToFontStyle(const std::u16string& s) {
  TFontStyleSet r{};
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t comma = s.find(u',', pos);
    if (comma == std::u16string::npos) comma = s.size();
    const std::u16string_view item = std::u16string_view(s).substr(pos, comma - pos);
    for (int i = 0; i < 4; ++i)
      if (item == STYLE_NAMES[i]) r.Include(TFontStyle(i));
    pos = comma + 1;
  }
  return r;
}

std::u16string GenerateFontID(const std::u16string& name, TFontStyleSet style) {
  return name + u":" + ToStyle(style);
}

// Only name and style are taken over; the size and the rest keep the values of DEFFONTPARAMS.
TFontParams TextParamsToFontParams(const TTextParams& params) {
  TFontParams r = DEFFONTPARAMS;
  r.Name = params.FontName;
  r.Style = params.Style;
  return r;
}

std::u16string Strings2Str(IStrings* lines) {
  std::u16string r = u"\"";
  const int32_t n = lines ? lines->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) r += u"\r\n";
    r += lines->GetString(i);
  }
  return r + u"\"";
}

void Str2Strings(const std::u16string& s, IStrings* lines) {
  if (!lines) return;
  std::u16string_view t = s;
  // A lone quote stays as text; from two characters on, a quote at either end is dropped, whether
  // or not the other end has one.
  if (t.size() > 1) {
    if (t.front() == u'"') t.remove_prefix(1);
    if (!t.empty() && t.back() == u'"') t.remove_suffix(1);
  }
  // The line splitter works on bytes, so start and len count UTF-8 bytes and each line is
  // converted back by itself.
  const TUTF8String utf8 = WideStringToUTF8(t);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
  int32_t start = 0, len = 0;
  if (!FirstLine(bytes, start, len)) return;
  do {
    lines->Add(UTF8ToWideStringB(bytes, start, len));
  } while (NextLine(bytes, start, len));
}

std::u16string TxtParamsToString(TStringList* lines, const TTextParams& params,
                                 const TTextTransformParams& transform) {
  // The order below is the format: StringToTextParams reads the name as field 0, the style as 4
  // and the lines as 9.
  std::u16string r = TEXT_IDENT_PREFIX;
  r += params.FontName + u":";
  r += FloatToStr(params.Scale, 6) + u":";
  r += FloatToStr(params.Shift.X, 6) + u":";
  r += FloatToStr(params.Shift.Y, 6) + u":";
  r += ToStyle(params.Style) + u":";
  r += IntToStr(static_cast<int32_t>(params.Align)) + u":";
  r += FloatToStr(params.Zoom, 6) + u":";
  r += FloatToStr(params.LineSpacing, 2) + u":";
  r += std::u16string(transform.PerGlyph ? u"1" : u"0") + u":";
  r += Strings2Str(lines);
  return r;
}

void StringToTextParams(const std::u16string& s, TStringList* lines, TTextParams& params,
                        TTextTransformParams& transform) {
  const std::vector<std::u16string> f = SplitIdent(s, TEXT_IDENT_PREFIX.size(), LONG_LINES_FIELD);
  const auto has = [&](int32_t i) { return static_cast<int32_t>(f.size()) > i; };
  double d = 0;
  int32_t n = 0;
  if (has(0)) params.FontName = f[0];
  if (has(1)) params.Scale = ParseDouble(f[1], d) ? d : DEFTEXTPARAMS.Scale;
  if (has(2)) params.Shift.X = ParseDouble(f[2], d) ? static_cast<float>(d) : 0.0f;
  if (has(3)) params.Shift.Y = ParseDouble(f[3], d) ? static_cast<float>(d) : 0.0f;
  if (has(4)) params.Style = StringToFontStyle(f[4]);
  // Values outside the enumeration render as left; those beyond its byte are stored as left outright.
  if (has(5))
    params.Align = !ParseInt(f[5], n)     ? DEFTEXTPARAMS.Align
                   : (n >= 0 && n <= 255) ? static_cast<TTextAlign>(n)
                                          : ta_Left;
  if (has(6)) params.Zoom = ParseDouble(f[6], d) ? d : 1.0;
  if (has(7)) params.LineSpacing = ParseInt(f[7], n) ? n : DEFTEXTPARAMS.LineSpacing;
  if (has(8)) transform.PerGlyph = f[8] == u"1";
  if (has(LONG_LINES_FIELD)) Str2Strings(f[LONG_LINES_FIELD], lines);
}

std::u16string TextParamsToShortIdent2(TStringList* lines, const TFontParams& font) {
  return SHORT_TEXT_IDENT_PREFIX + font.Name + u":" + ToStyle(font.Style) + u":" + Strings2Str(lines);
}

void ShortIdentToTextParams(const std::u16string& s, TStringList* lines, TFontParams& font) {
  const std::vector<std::u16string> f = SplitIdent(s, SHORT_TEXT_IDENT_PREFIX.size(), SHORT_LINES_FIELD);
  if (f.size() > 0) font.Name = f[0];
  if (f.size() > 1) font.Style = StringToFontStyle(f[1]);
  if (f.size() > 2) Str2Strings(f[2], lines);
}

std::u16string LongIdentToShortIdent(const std::u16string& s) {
  // The fields are copied unparsed and missing ones come out empty: Text:
  // Sans:1:0:0:Bold:0:1:0:0:"a:b" becomes VectTxt2: Sans:Bold:"a:b".
  const std::vector<std::u16string> f = SplitIdent(s, TEXT_IDENT_PREFIX.size(), LONG_LINES_FIELD);
  const auto field = [&](size_t i) { return i < f.size() ? f[i] : std::u16string(); };
  return SHORT_TEXT_IDENT_PREFIX + field(0) + u":" + field(4) + u":" + field(LONG_LINES_FIELD);
}

TRef<TStringList> MarkUpperCase(TStringList* lines) {
  TRef<TStringList> r = New<TStringList>();
  const int32_t n = lines ? lines->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const std::u16string line = lines->GetString(i);
    std::u16string out;
    bool open = false;
    for (char16_t c : line) {
      // An open run must be closed before a character that is not upper case: "ABc<D" becomes
      // "<AB>c<<<D>".
      const std::u16string close = open ? u">" : u"";
      if (c == u'<') {
        out += close + u"<<";
        open = false;
      } else if (c == u'>') {
        out += close + u">>";
        open = false;
      } else if (IsUpperCase(c)) {
        if (!open) out += u"<";
        out += c;
        open = true;
      } else {
        out += close;
        out += c;
        open = false;
      }
    }
    if (open) out += u">";
    r->Add(out);
  }
  return r;
}

std::u16string UnMarkUpperCase(const std::u16string& s) {
  std::u16string r;
  size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    const bool hasNext = i + 1 < s.size();
    // The doubled sign is tested first; otherwise "<<" would be read as the start of a run.
    if (c == u'<' && hasNext && s[i + 1] == u'<') {
      r += u'<';
      i += 2;
    } else if (c == u'<' && hasNext) {
      const size_t close = s.find(u'>', i + 1);
      // A run without its end mark takes the rest of the string and loses only the "<".
      if (close == std::u16string::npos) {
        r += s.substr(i + 1);
        break;
      }
      r += s.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (c == u'>' && hasNext && s[i + 1] == u'>') {
      r += u'>';
      i += 2;
    } else {
      // Ordinary characters, and a single ">" or a "<" at the very end, are kept.
      r += c;
      ++i;
    }
  }
  return r;
}

}  // namespace orv
