/*
 * Expands the slide and image macros in a text by cutting each one out and putting the owner's
 * value in its place. Parse works on a copy and runs one pass for each slide macro, then one for
 * the image macros. The image pass pairs a prefix with the nearest suffix behind it, reads the
 * number between them, and asks GetImageValue, which may derive the value from another one.
 */
#include "text/Zyl_MacrosToTextParser.h"

#include <charconv>

#include "foundation/roDeroVidod.h"

namespace orv {

namespace {

constexpr std::u16string_view ImagePrefix = u"<%MainImg";
constexpr std::u16string_view SlideIndexMacro = u"<%SlideIndex%>";
constexpr std::u16string_view SlidesCountMacro = u"<%SlidesCount%>";

constexpr std::u16string_view ImageSuffixes[] = {
    u".PathNameExt%>",
    u".FileNameExt%>",
    u".PathName%>",
    u".FileName%>",
    u".FolderPath%>",
    u".FolderName%>",
    u".Width%>",
    u".Height%>",
    u".Exif.Date%>",
    u".Exif.Time%>",
    u".Exif.Comment%>",
    u".Exif.Description%>",
    u".IPTC.DocumentTitle%>",
    u".IPTC.SpecialInstructions%>",
    u".IPTC.AuthorByline%>",
    u".IPTC.AuthorTitle%>",
    u".IPTC.City%>",
    u".IPTC.Sublocation%>",
    u".IPTC.ProvinceState%>",
    u".IPTC.Country%>",
    u".IPTC.OTR%>",
    u".IPTC.Headline%>",
    u".IPTC.Credits%>",
    u".IPTC.Source%>",
    u".IPTC.Copyright%>",
    u".IPTC.CaptionDescription%>",
    u".IPTC.CaptionWriter%>",
};

// Rows of ImageSuffixes that GetImageValue treats apart. The numbers are positions in that table,
// so the two must change together.
enum : int32_t {
  ms_PathNameExt = 0,
  ms_FileNameExt = 1,
  ms_PathName = 2,
  ms_FileName = 3,
  ms_FolderPath = 4,
  ms_FolderName = 5,
  ms_ExifDate = 8,
  ms_ExifTime = 9,
};

char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The first position at or after From where Pattern stands, letters compared without regard to case.
// Unit by unit, so a position found is a position in S itself (a whole-string case mapping may change
// the length of the text before it).
size_t FindFold(const std::u16string& s, std::u16string_view pattern, size_t from) {
  if (pattern.empty() || s.size() < pattern.size()) return std::u16string::npos;
  for (size_t i = from; i + pattern.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && FoldAscii(s[i + k]) == FoldAscii(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::u16string::npos;
}

// An optional sign and decimal digits within 32 bits; anything else gives -1.
int32_t ImageNumber(std::u16string_view text) {
  if (text.empty()) return -1;
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) return -1;
    narrow.push_back(char(c));
  }
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  // from_chars takes a minus sign but no plus, so a plus is stepped over here. A lone plus then
  // leaves first equal to last and gives -1.
  if (*first == '+') ++first;
  int32_t n = 0;
  auto res = std::from_chars(first, last, n);
  if (res.ec != std::errc() || res.ptr != last || first == last) return -1;
  return n;
}

// The text between the last two separators ("\" or "/"); empty when there are fewer than two.
std::u16string FolderName(const std::u16string& path) {
  const size_t last = path.find_last_of(u"\\/");
  // With the last separator at 0 nothing stands before it, and last - 1 would wrap round into a
  // search of the whole path. As an example, C:\Photos\Trip\a.jpg gives Trip, and C:\a.jpg gives
  // nothing.
  if (last == std::u16string::npos || last == 0) return {};
  const size_t before = path.find_last_of(u"\\/", last - 1);
  if (before == std::u16string::npos) return {};
  return path.substr(before + 1, last - before - 1);
}

}  // namespace

TMTParser::TMTParser() : Suffixes(New<TStringList>()) {
  for (std::u16string_view suffix : ImageSuffixes) Suffixes->Add(suffix);
}

void TMTParser::Dispose() {
  Suffixes = nullptr;
  TRefObject::Dispose();
}

std::u16string TMTParser::GetValue(const std::u16string& macro, int32_t num) {
  std::u16string value;
  if (OnGetValue) OnGetValue(macro, num, value);
  return value;
}

std::u16string TMTParser::Parse(const std::u16string& text) {
  ORV_ASSERT(bool(OnGetValue), "");
  std::u16string s = text;
  // The passes follow one another over the same string, so a value put in here that holds a macro
  // of a later pass still gets that one expanded. Image values come last and are not searched for
  // slide macros.
  ConvertCommon(s, SlideIndexMacro);
  ConvertCommon(s, SlidesCountMacro);
  ConvertMacroImage(s);
  return s.empty() ? std::u16string(u" ") : s;
}

void TMTParser::ConvertCommon(std::u16string& s, std::u16string_view macro) {
  const std::u16string name(macro);
  size_t from = 0;
  for (;;) {
    const size_t pos = FindFold(s, macro, from);
    if (pos == std::u16string::npos) break;
    s.erase(pos, macro.size());
    const std::u16string value = GetValue(name, 1);
    s.insert(pos, value);
    from = pos + value.size();
  }
}

std::u16string TMTParser::GetImageValue(int32_t row, int32_t num) {
  // These rows are cut from the full path, so the owner is asked for .PathNameExt%> and not for
  // their own suffixes.
  if (row >= ms_FileNameExt && row <= ms_FolderName) {
    const std::u16string full = GetValue(Suffixes->GetString(ms_PathNameExt), num);
    switch (row) {
      case ms_FileNameExt:
        return ExtractFn4Presentation(full);
      case ms_PathName:
        return ChangeFileExt(full, u"");
      case ms_FileName:
        return ChangeFileExt(ExtractFn4Presentation(full), u"");
      case ms_FolderPath:
        return ExtractFilePath4Presentation(full, true);
      default:
        return FolderName(full);
    }
  }
  std::u16string value = GetValue(Suffixes->GetString(row), num);
  if (row == ms_ExifDate || row == ms_ExifTime) {
    // The owner may answer either row with date and time in one text, which is split at the first
    // space. Without a space the date row keeps the whole value and the time row is empty.
    const size_t space = value.find(u' ');
    if (row == ms_ExifDate) return space == std::u16string::npos ? value : value.substr(0, space);
    return space == std::u16string::npos ? std::u16string() : value.substr(space + 1);
  }
  return value;
}

void TMTParser::ConvertMacroImage(std::u16string& s) {
  size_t from = 0;
  for (;;) {
    const size_t p = FindFold(s, ImagePrefix, from);
    if (p == std::u16string::npos) break;
    s.erase(p, ImagePrefix.size());
    size_t best = std::u16string::npos;
    int32_t row = -1;
    for (int32_t i = 0; i < Suffixes->GetCount(); ++i) {
      // The suffix nearest to the prefix wins, whatever its row. A missing one gives npos, the
      // largest value, which never beats best, so row stays -1 when none is found.
      const size_t q = FindFold(s, Suffixes->GetString(i), p);
      if (q < best) {
        best = q;
        row = i;
      }
    }
    if (row < 0) {
      from = p;  // only the prefix goes
      continue;
    }
    // For <%MainImg2.Width%> the prefix is already gone and the 2 between p and best is the
    // number. Other text there gives -1 and is erased below together with the suffix.
    const int32_t num = ImageNumber(std::u16string_view(s).substr(p, best - p));
    const std::u16string value = GetImageValue(row, num);
    s.erase(p, best - p + Suffixes->GetString(row).size());
    s.insert(p, value);
    from = p + value.size();
  }
}

}  // namespace orv
