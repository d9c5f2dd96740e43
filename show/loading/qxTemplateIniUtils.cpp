/*
 * Searches, walks and rewrites INI trees in place, and converts the small text formats kept in
 * their values. Single items are reached through FindIniItem. Bulk changes go through WalkObjects,
 * which hands objects to a method of TKeyPointParser or TZYLFilePathParser; the parser's fields
 * carry the parameters of the walk, so they must be set before it starts. Key-point times are
 * added in 64 bits and cut to 32. The one changeable global is CIniItems, which is empty until the
 * unit's start routine has run.
 */
#include "show/loading/qxTemplateIniUtils.h"

#include <algorithm>
#include <limits>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "show/loading/ZylConversionUtils2.h"

namespace orv {

// The order must follow TZYLObjectTypes, because GetIniObjectType turns the index of the matching
// name straight into the enum value.
const std::array<std::u16string_view, zylUnknown + 1> CZYL_ObjectTypeNames = {
    u"SLIDE",     u"KEYPOINT", u"TEXT",      u"BUTTON",   u"IMAGE", u"BOX",
    u"MAINIMAGE", u"VIDEO",    u"MAINVIDEO", u"VIEWPORT", u"MASK",  u""};

namespace {
// Shared by images, main images, videos and main videos, so a change here reaches all four types.
constexpr TPropertyTypeSet IMAGE_PROPERTIES{ptShadow, ptAutoImage, ptOpenImage, ptAutoMainImage};
constexpr TPropertyTypeSet TEXT_PROPERTIES{ptText, ptFont, ptShadow};
}  // namespace

// Indexed by object type. A std::array accepts too few initialisers without an error, so an entry
// left out would shift the later sets to the wrong types; a new type needs its entry at the same
// position here and in CZYL_ObjectTypeNames.
const std::array<TPropertyTypeSet, zylUnknown + 1> CZYLObjectTypes = {
    TPropertyTypeSet{},                                    // zylSlide
    TPropertyTypeSet{ptPan, ptZoom, ptRotate, ptOpacity},  // zylKeyPoint
    TEXT_PROPERTIES,                                       // zylText
    TEXT_PROPERTIES,                                       // zylButton
    IMAGE_PROPERTIES,                                      // zylImage
    TPropertyTypeSet{ptShadow},                            // zylBox
    IMAGE_PROPERTIES,                                      // zylMainImage
    IMAGE_PROPERTIES,                                      // zylVideo
    IMAGE_PROPERTIES,                                      // zylMainVideo
    TPropertyTypeSet{},                                    // zylViewPort
    TPropertyTypeSet{},                                    // zylMask
    TPropertyTypeSet{},                                    // zylUnknown
};

const std::array<std::u16string_view, PropertyTypeCount> CZYL_ProprtyTypes = {
    u"Pan",    u"Zoom",    u"Rotate",    u"Opacity",   u"Text",         u"Font",
    u"Shadow", u"AutoKey", u"AutoImage", u"OpenImage", u"AutoMainImage"};

// The ktKeyPoint entry is also the object type that WalkKeyPoints searches for, so changing its
// text changes which objects are relinked.
const std::array<std::u16string_view, ktAutoKey + 1> CZYL_KeyTypes = {u"KeyPoint", u"Shadow", u"Font",
                                                                      u"Text",     u"Image",  u"AutoKey"};

const std::array<std::u16string_view, 3> CIni_FileIdents = {u"ImageName", u"Picture", u"FileName"};

// The order must match TOrigin: StoreKeyPoint writes the name found at an origin's index, and
// KeyPointOrigin compares an index with the enumerators.
const std::array<std::u16string_view, 4> CKeyPointOrigins = {u"SlideBegin", u"PrevEffectEnd",
                                                             u"NextEffectBegin", u"SlideEnd"};

std::vector<std::vector<std::u16string>> CIniItems;

namespace {

enum TOrigin : int32_t { or_SlideBegin = 0, or_PrevEffectEnd, or_NextEffectBegin, or_SlideEnd };

void InitTemplateIniUtils() {
  // Gives each property type a list, so that indexing with ptAutoMainImage finds an empty one and
  // not the end of the vector. It also drops earlier content, so a repeated start builds the same
  // table.
  CIniItems.assign(PropertyTypeCount, {});
  CIniItems[ptPan] = {u"Position"};
  CIniItems[ptZoom] = {u"ScaleX", u"ScaleY"};
  CIniItems[ptRotate] = {u"Angle"};
  CIniItems[ptOpacity] = {u"Opacity"};
  CIniItems[ptText] = {u"Text"};
  CIniItems[ptFont] = {u"TextColor", u"TextColorHover", u"TextColorClick",
                       u"FontName",  u"FontStyle",      u"TextAlign"};
  CIniItems[ptShadow] = {u"ShadowEnable",   u"ShadowColor", u"ShadowOpacity",    u"ShadowAngle",
                         u"ShadowDistance", u"ShadowSize",  u"ShadowSpreadIndex"};
  CIniItems[ptAutoKey] = {u"ImageName"};
  CIniItems[ptAutoImage] = {u"ImageName"};
  CIniItems[ptOpenImage] = {u"Picture"};
  // ptAutoMainImage governs no ident.
}

// After this the outer vector has no entries, so indexing it by property type is valid only
// between the unit's start and its end.
void FinalizeTemplateIniUtils() {
  CIniItems.clear();
  CIniItems.shrink_to_fit();
}

// This object ties the two routines above to the unit; nothing else in the file calls them.
const TUnitRegistration kUnit(uo_qxTemplateIniUtils, "qxTemplateIniUtils", &InitTemplateIniUtils,
                              &FinalizeTemplateIniUtils);

// Sums of stored times leave the 32-bit range only in broken files; they are cut to it rather than
// wrapping (which would also be undefined).
int32_t ClampToInt32(int64_t v) {
  // For example 2147483000 + 1000 = 2147484000 becomes 2147483647. Both limits fit the target
  // type, so the cast loses nothing.
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t KeyPointOrigin(TIniList* keyPoint) {
  return Select(FindIdent(keyPoint, u"Origin"), CKeyPointOrigins, true, or_SlideBegin);
}

// Origin and time are written together because the number has a meaning only with its origin;
// changing one alone would move the key point.
void StoreKeyPoint(TIniList* keyPoint, TOrigin origin, int32_t time) {
  SetString(keyPoint, u"Origin", CKeyPointOrigins[origin]);
  SetInt(ParsePath(keyPoint, u"Time"), time);
}

// The depth-first walk of EnumIniObject and EnumIniObjectType: an object's sub-objects first, then
// the object itself. The stop flag is shared by the whole walk; callAfterStop lets an object whose
// sub-objects set it still be called. Runs on its own stack rather than recursion.
template <class TMatch>
bool WalkObjects(TIniList* list, const TMatch& match, const TIniNotifyEvent& callback, bool callAfterStop) {
  bool stop = false;
  if (!list || !callback) return stop;
  // Child is the sub-object this level entered last, null before the first. It is the place from
  // which the level resumes once that sub-object is finished.
  struct TFrame {
    TIniList* List;
    TIniObject* Child;
  };
  // With A holding A1, and B beside A, the stack grows to list, A, A1. A1 is then called, next A,
  // next B, and the walk ends when the list's own frame is popped.
  std::vector<TFrame> stack{{list, nullptr}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    TIniObject* next = nullptr;
    // Once the flag is set no level hands out another child, so the stack just unwinds. If an
    // enclosing object is still called and clears the flag, its parent goes on with the next
    // sibling.
    if (!stop) next = frame.Child ? frame.List->FindNextObject(frame.Child) : frame.List->FindFirstObject();
    if (next) {
      // Must precede the push: growing the vector may move the frames and leave the reference
      // dangling.
      frame.Child = next;
      stack.push_back({next, nullptr});
      continue;
    }
    // Copied because popping destroys the frame. The parent's frame still points to this object
    // and asks for its successor after the callback, which is why a callback must not remove it.
    TIniList* done = frame.List;
    stack.pop_back();
    if (stack.empty()) break;  // the list itself is no object of the walk
    if ((callAfterStop || !stop) && match(done)) callback(done, stop);
  }
  return stop;
}

// A 32-bit integer as the run time reads it (leading blanks, a sign, base prefixes); false when the
// text is none. StrToIntDef gives its default exactly when reading fails, so two different
// defaults tell a failure from a value.
bool TryStrToInt(std::u16string_view s, int32_t& value) {
  // "7" gives 7 twice and is accepted, "0" gives 0 twice, while a text that is no number gives 0
  // and 1 and is refused. The output is left alone on refusal.
  const int32_t a = StrToIntDef(s, 0);
  const int32_t b = StrToIntDef(s, 1);
  if (a != b) return false;
  value = a;
  return true;
}

// The token from a 1-based position up to the first "(", ")", "." or ":" (or the end).
std::u16string_view ContainerToken(std::u16string_view text, size_t position) {
  // A position past the text must be caught here, since substr would throw. The empty token
  // returned matches none of the kinds and reads as no index.
  if (position < 1 || position > text.size()) return {};
  const std::u16string_view rest = text.substr(position - 1);
  const size_t end = rest.find_first_of(u"().:");
  return end == std::u16string_view::npos ? rest : rest.substr(0, end);
}

// The text from the 1-based Start to Last, both included, cut to the text as every range is.
std::u16string_view RangeOf(std::u16string_view text, int32_t start, int32_t last) {
  // A start below 1 is raised to 1 while the last position stays: start -2 and last 3 give the
  // first three characters. The length is worked out in 64 bits because last may be far below
  // from.
  const int32_t from = std::max(start, 1);
  int32_t count = int32_t(std::clamp<int64_t>(int64_t(last) - from + 1, 0, INT32_MAX));
  const int32_t first = CutStringRange(text.size(), from, count);
  return text.substr(size_t(first), size_t(count));
}

// Shorter than CIni_FileIdents: "Picture" is not among the values that the path conversions
// rewrite.
const std::u16string_view PATH_IDENTS[2] = {u"ImageName", u"FileName"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paths and walks

TIniItem* FindIniItem(TIniList* list, std::u16string_view path, bool create) {
  if (!list) return nullptr;
  // One frame per object level the search stands in: the list, where its part of the path starts,
  // and the last object of the wanted name tried there.
  struct TFrame {
    TIniList* List;
    size_t Start;
    TIniObject* Child;
  };
  std::vector<TFrame> stack{{list, 0, nullptr}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    const std::u16string_view rest = path.substr(frame.Start);
    // Reached for an empty path and also for one that ends with the delimiter: "A:" enters object
    // A with nothing left, so A itself is the answer.
    if (rest.empty()) return frame.List;
    const size_t colon = rest.find(CIniDelimiter);
    const std::u16string_view head = colon == std::u16string_view::npos ? rest : rest.substr(0, colon);
    // Continues after the object tried last, so returning to a level takes up the next object of
    // the same name and does not repeat the failed one.
    TIniObject* next = frame.Child ? frame.List->FindNextObject(frame.Child) : frame.List->FindFirstObject();
    while (next && !CompareFold(next->GetName(), head)) next = frame.List->FindNextObject(next);
    if (next) {
      frame.Child = next;
      // On the last part of the path an object wins over an ident of the same name, because idents
      // are looked up only when no object matches.
      if (colon == std::u16string_view::npos) return next;
      stack.push_back({next, frame.Start + colon + 1, nullptr});
      continue;
    }
    // No object of this level leads further: the rest of the path is one ident here.
    TIniItem* item = create ? frame.List->GetIdent(rest) : frame.List->FindIdent(rest);
    // For "A:B:C", an A without an object B is asked for the ident "B:C". If that gives nothing,
    // the next A is tried, and at last the starting list is asked for "A:B:C". With create, the
    // first item made ends the search.
    if (item) return item;
    stack.pop_back();
  }
  return nullptr;
}

TIniObject* FindIniObject(TIniList* list, std::u16string_view path) {
  TIniItem* item = FindIniItem(list, path, false);
  // An ident at the path gives null, and so does an empty path when the list itself is not an
  // object.
  return item && item->IsInstance(ic_Object) ? static_cast<TIniObject*>(item) : nullptr;
}

// The result is not filtered by kind, so it can be an object or the list itself; a caller that
// needs a plain ident has to test it.
TIniItem* FindIniIdent(TIniList* list, std::u16string_view path, bool create) {
  return FindIniItem(list, path, create);
}

std::u16string BuildIniObjectPath(TIniItem* list) {
  // Names are gathered from the bottom up and joined once, so a deep tree costs no quadratic copying.
  std::vector<std::u16string> names;
  for (TIniItem* item = list; item && !item->IsInstance(ic_Section); item = item->Owner()) {
    if (!item->IsInstance(ic_List)) return {};
    names.push_back(item->GetName());
  }
  std::u16string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    // The second test keeps the delimiter after an empty outermost name: the names "" and "B" give
    // ":B", where testing only the path would give "B".
    if (!path.empty() || it != names.rbegin()) path += CIniDelimiter;
    path += *it;
  }
  return path;
}

TIniItem* GetIniRoot(TIniItem* item) {
  while (item && item->Owner()) item = item->Owner();
  return item;
}

// An object's type is its value, not its name. It is compared after the callbacks of the
// sub-objects have run, so a change they make to the value counts.
bool EnumIniObjectType(TIniList* list, std::u16string_view type, const TIniNotifyEvent& callback) {
  return WalkObjects(
      list, [type](TIniList* obj) { return CompareFold(obj->GetValue(), type); }, callback, true);
}

bool EnumIniObject(TIniList* list, const TIniNotifyEvent& callback) {
  return WalkObjects(
      list, [](TIniList*) { return true; }, callback, false);
}

TIniObject* FindIniObjectByType(TIniList* list, std::u16string_view type, TIniObject* after) {
  // The starting object must be a direct child of this list; one from another level gives null.
  // Passing each result back in as the starting object visits the matches one by one.
  if (!list || (after && after->Owner() != list)) return nullptr;
  for (TIniObject* obj = after ? list->FindNextObject(after) : list->FindFirstObject(); obj;
       obj = list->FindNextObject(obj))
    if (CompareFold(obj->GetValue(), type)) return obj;
  return nullptr;
}

TIniObject* FindIniObjectByExactName(TIniList* list, std::u16string_view name) {
  for (TIniObject* obj = list ? list->FindFirstObject() : nullptr; obj; obj = list->FindNextObject(obj))
    if (obj->GetName() == name) return obj;
  return nullptr;
}

TZYLObjectTypes GetIniObjectType(std::u16string_view name) {
  // Stops before zylUnknown, so the last table entry is never matched. "mainvideo" stops at index
  // 8, which is zylMainVideo.
  for (int32_t t = zylSlide; t < zylUnknown; ++t)
    if (CompareFold(name, CZYL_ObjectTypeNames[t])) return static_cast<TZYLObjectTypes>(t);
  return zylUnknown;
}

bool ExactNameToObjectType(std::u16string_view name, TZYLObjectTypes& type) {
  static constexpr std::u16string_view NAMES[] = {u"Slide",  u"KeyPoint", u"Text",
                                                  u"Button", u"Image",    u"Box"};
  // The bound and the table belong together: NAMES covers the enumerators from zylSlide to zylBox
  // in their order. The output is written only on a match.
  for (int32_t t = zylSlide; t <= zylBox; ++t)
    if (name == NAMES[t]) {
      type = static_cast<TZYLObjectTypes>(t);
      return true;
    }
  return false;
}

std::u16string EscapeObjectPathName(std::u16string_view text) {
  std::u16string r;
  r.reserve(text.size());
  for (char16_t c : text) {
    // "a:b/c" becomes "a/:b//c". The slash is doubled so that a literal one can be told from one
    // that escapes the next character.
    if (c == u':' || c == u'/') r += u'/';
    r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Key points

int32_t GetKeyPointTime(TIniList* keyPoint, int32_t prevEffectEnd, int32_t nextEffectBegin,
                        int32_t nextEffectLength) {
  const int64_t t = ToInt(FindIdent(keyPoint, u"Time"), 0);
  // With an incoming effect ending at 1000, an outgoing one starting at 8000 and lasting 2000, and
  // a stored time of -500, the results are 500 for PrevEffectEnd, 7500 for NextEffectBegin and
  // 9500 for SlideEnd.
  switch (KeyPointOrigin(keyPoint)) {
    case or_PrevEffectEnd:
      return ClampToInt32(int64_t(prevEffectEnd) + t);
    case or_NextEffectBegin:
      return ClampToInt32(int64_t(nextEffectBegin) + t);
    case or_SlideEnd:
      return ClampToInt32(int64_t(nextEffectBegin) + nextEffectLength + t);
    default:
      return static_cast<int32_t>(t);
  }
}

bool SetKeyPointTime(int32_t time, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectLength,
                     TIniList* keyPoint) {
  // The order decides when both ends coincide: the slide's end wins. An incoming end of 0 means
  // there is no such effect; without that test a key point at time 0 would be linked to it.
  // NextEffectBegin is never chosen here.
  if (int64_t(time) == int64_t(nextEffectBegin) + nextEffectLength)
    StoreKeyPoint(keyPoint, or_SlideEnd, 0);
  else if (prevEffectEnd != 0 && time == prevEffectEnd)
    StoreKeyPoint(keyPoint, or_PrevEffectEnd, 0);
  else
    StoreKeyPoint(keyPoint, or_SlideBegin, time);
  return true;
}

void TKeyPointParser::SetAbsoluteTime(TIniList* list, bool& stop) {
  // The time is worked out from the old origin before the store replaces it, since arguments are
  // evaluated before the call.
  StoreKeyPoint(list, or_SlideBegin, GetKeyPointTime(list, PrevEffectEnd, NextEffectBegin, NextEffectLength));
  // Clearing the flag keeps the walk going, so that one key point cannot keep the rest from being
  // converted.
  stop = false;
}

void TKeyPointParser::SetRelativeTime(TIniList* list, bool& stop) {
  // Key points with another origin are already linked and keep their offset. Storing them through
  // SetKeyPointTime could turn such a link into a fixed time.
  if (KeyPointOrigin(list) == or_SlideBegin)
    SetKeyPointTime(GetKeyPointTime(list, PrevEffectEnd, NextEffectBegin, NextEffectLength), PrevEffectEnd,
                    NextEffectBegin, NextEffectLength, list);
  stop = false;
}

namespace {

template <auto Callback>
void WalkKeyPoints(TIniList* list, int32_t prevEffectEnd, int32_t nextEffectBegin, int32_t nextEffectLength) {
  // The callback is bound to the bare pointer, so this reference has to outlive the walk. It does,
  // because the walk finishes before the function returns.
  TRef<TKeyPointParser> parser = New<TKeyPointParser>();
  parser->PrevEffectEnd = prevEffectEnd;
  parser->NextEffectBegin = nextEffectBegin;
  parser->NextEffectLength = nextEffectLength;
  EnumIniObjectType(list, CZYL_KeyTypes[ktKeyPoint], TIniNotifyEvent::Of<Callback>(parser.Get()));
}

}  // namespace

// The timings given here decide where linked key points land. One stored as SlideEnd 0 becomes
// 10000 with an outgoing effect at 8000 lasting 2000, but 12000 when that effect starts at 10000.
void KeyPointLinkOff(TIniList* list, int32_t prevEffectEnd, int32_t nextEffectBegin,
                     int32_t nextEffectLength) {
  WalkKeyPoints<&TKeyPointParser::SetAbsoluteTime>(list, prevEffectEnd, nextEffectBegin, nextEffectLength);
}

void KeyPointLinkOn(TIniList* list, int32_t prevEffectEnd, int32_t nextEffectBegin,
                    int32_t nextEffectLength) {
  WalkKeyPoints<&TKeyPointParser::SetRelativeTime>(list, prevEffectEnd, nextEffectBegin, nextEffectLength);
}

// ---------------------------------------------------------------------------------------------
// Texts and lists

std::u16string StringToIdentName(std::u16string_view text) {
  static constexpr char16_t HEX[] = u"0123456789ABCDEF";
  std::u16string r;
  r.reserve(text.size());
  for (char16_t c : text) {
    // "_" must be escaped because it stands for a space, and "&" because it opens an escape. "a_b
    // c" becomes "a&005Fb_c", which IdentNameToString turns back into the same text.
    const bool escaped =
        c < 128 && (c < 32 || c == u' ' || c == u'&' || c == u';' || c == u'=' || c == u'[' || c == u'_');
    if (!escaped) {
      r += c;
    } else if (c == u' ') {
      r += CUnderline;
    } else {
      r += u'&';
      for (int32_t shift = 12; shift >= 0; shift -= 4) r += HEX[(c >> shift) & 15];
    }
  }
  return r;
}

std::u16string IdentNameToString(std::u16string_view text) {
  std::u16string r;
  r.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'&') {
      uint32_t code = 0;
      // Four positions are used up whatever they hold: "&005F" gives code 95, "_", and a text that
      // stops after "&00" gives code 0. Four digits stay within 65535, so the cast below is exact.
      for (size_t k = 1; k <= 4; ++k) {
        const int32_t digit = i + k < text.size() ? HexValue(text[i + k]) : -1;
        code = code * 16 + static_cast<uint32_t>(std::max(digit, 0));
      }
      r += static_cast<char16_t>(code);
      i += 5;
    } else {
      r += c == CUnderline ? u' ' : c;
      ++i;
    }
  }
  return r;
}

int32_t ReadCommaStrings(std::u16string_view text, std::span<std::u16string> items) {
  return ReadCommaStringsEx(text, items, CComma);
}

int32_t ReadCommaStringsEx(std::u16string_view text, std::span<std::u16string> items, char16_t separator) {
  // Every item, the last one included, ends at a separator: as if one were appended to the text.
  int32_t count = 0;
  size_t pos = 0;
  // Running while pos equals the size is what yields the last empty item. "a, b," gives "a", "b"
  // and "", with pos at 0, 2 and 5, and answers 3.
  while (pos <= text.size()) {
    while (pos < text.size() && IsSpaceOrTab(text[pos])) ++pos;
    size_t end = text.find(separator, pos);
    if (end == std::u16string_view::npos) end = text.size();
    // Entries beyond the number of items found keep their old content, so a caller that reuses the
    // array must go by the returned count.
    if (static_cast<size_t>(count) < items.size()) items[count] = std::u16string(text.substr(pos, end - pos));
    ++count;
    pos = end + 1;
  }
  return count;
}

std::u16string TruncSpace(std::u16string_view text) {
  // A text of blanks alone moves first up to end; the second loop then does nothing and the result
  // is empty.
  size_t first = 0, end = text.size();
  while (first < end && text[first] <= 32) ++first;
  while (end > first && text[end - 1] <= 32) --end;
  return std::u16string(text.substr(first, end - first));
}

// A list with one empty string and an empty list both give an empty text, and WideString2Strings
// turns either into an empty list. A string that contains the bar comes back as several.
std::u16string Strings2WideString(TStringList* list) {
  std::u16string r;
  const int32_t count = list ? list->GetCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) r += CVerticalLine;
    r += list->GetString(i);
  }
  return r;
}

void WideString2Strings(std::u16string_view text, TStringList* list) {
  if (!list) return;
  // Done before the test for an empty text, so that such a text leaves an empty list and not the
  // old strings.
  list->Clear();
  if (text.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t bar = text.find(CVerticalLine, start);
    // A "|" that ends the text belongs to the last part.
    if (bar == std::u16string_view::npos || bar + 1 == text.size()) {
      list->Add(text.substr(start));
      return;
    }
    list->Add(text.substr(start, bar - start));
    start = bar + 1;
  }
}

int32_t ParseIniObject_ImageName(std::u16string_view text, std::span<std::u16string> parts) {
  int32_t count = 0;
  const auto add = [&](std::u16string_view part) {
    if (static_cast<size_t>(count) < parts.size()) parts[count] = std::u16string(part);
    ++count;
  };
  size_t start = 0;
  for (size_t colon = text.find(CIniDelimiter); colon != std::u16string_view::npos;
       colon = text.find(CIniDelimiter, start)) {
    add(text.substr(start, colon - start));
    start = colon + 1;
  }
  // "a:b" counts 2, "a:" counts 1 and an empty text 0, unlike ReadCommaStringsEx, which counts an
  // empty last item.
  if (start < text.size()) add(text.substr(start));
  return count;
}

TRef<TDataTag> AllocDataTag(TRefObject* data, std::u16string_view text) {
  TRef<TDataTag> tag = New<TDataTag>();
  tag->Text = std::u16string(text);
  // Only the pointer is kept, so the caller has to keep the object alive for as long as the tag's
  // Data is used.
  tag->Data = data;
  return tag;
}

// ---------------------------------------------------------------------------------------------
// File paths

void TZYLFilePathParser::Absolute2Relative(TIniList* list, std::u16string_view basePath) {
  // The callback's signature has no room for the folder, so it travels in this field. One parser
  // can therefore serve several walks in turn, but not one inside another.
  BasePath = std::u16string(basePath);
  EnumIniObject(list, TIniNotifyEvent::Of<&TZYLFilePathParser::SetRelativePath>(this));
  BasePath.clear();
}

void TZYLFilePathParser::Relative2Absolute(TIniList* list, std::u16string_view basePath) {
  BasePath = std::u16string(basePath);
  EnumIniObject(list, TIniNotifyEvent::Of<&TZYLFilePathParser::SetAbsolutePath>(this));
  BasePath.clear();
}

void TZYLFilePathParser::SetRelativePath(TIniList* list, bool& stop) {
  for (std::u16string_view ident : PATH_IDENTS) {
    TIniItem* item = FindIdent(list, ident);
    // A missing ident has to read as an empty value here, because the item is used only after the
    // test for one.
    const std::u16string value = GetValue(item);
    // Only absolute paths are rewritten: a relative one would gain "../" steps that lead nowhere,
    // and values with ":" ("TextWithSize:", "PRESETEDMASK:") are names, not paths.
    if (!value.empty() && value.front() == u'/') item->SetValue(ExtractRelativePath(BasePath, value));
  }
  stop = false;
}

void TZYLFilePathParser::SetAbsolutePath(TIniList* list, bool& stop) {
  for (std::u16string_view ident : PATH_IDENTS) {
    TIniItem* item = FindIdent(list, ident);
    const std::u16string value = GetValue(item);
    // This also removes empty values, which makes the look at the first character below valid.
    if (!IsRelativePath(value)) continue;
    // References, container names and path variables are resolved elsewhere; joined to the folder
    // they would name files that do not exist.
    int32_t first = 0, second = 0, index = 0;
    // These variables only receive the parsers' outputs; the decision rests on whether a name
    // parses at all.
    TReferenceType refType = rtUnknown;
    if (value.front() == u'%' || ParseReferenceName(value, first, second) ||
        ParseContainerName(value, index, refType))
      continue;
    item->SetValue(RestoreAbsolutePath(BasePath, value, u'\\'));
  }
  stop = false;
}

bool RemoveAbsolutePath(TIniFile* root) {
  if (!root) return true;
  const std::u16string projectFile = GetString(root->GetSection(u"Main"), u"ProjectFilePath", u"");
  const std::u16string base = ExtractFilePath(projectFile, true);
  TRef<TZYLFilePathParser> parser = New<TZYLFilePathParser>();
  // Numbering must have no gap: with Slide1, Slide2 and Slide4 present the loop ends at 3 and
  // Slide4 keeps its paths.
  for (int32_t n = 1;; ++n) {
    TIniSection* section = root->FindSection(u"Slide" + IntToStr(n));
    if (!section) break;
    parser->Absolute2Relative(section, base);
  }
  return true;
}

bool IsPresetedMask(std::u16string_view text) {
  static constexpr std::u16string_view PREFIX = u"PRESETEDMASK:";
  return text.size() >= PREFIX.size() && CompareFold(text.substr(0, PREFIX.size()), PREFIX);
}

bool IsRelativePath(std::u16string_view text) {
  // The delimiter test excludes drive paths such as "C:/a.jpg" as well as names with a prefix such
  // as "PRESETEDMASK:".
  return !text.empty() && text.front() != u'/' && text.find(u':') == std::u16string_view::npos;
}

std::u16string ExtractObjName(std::u16string_view text, int32_t start, int32_t last) {
  const std::u16string_view range = RangeOf(text, start, last);
  // Without a delimiter find gives npos, which substr takes as the whole range. "A:B:C" from 3 to
  // 5 gives "B".
  return std::u16string(range.substr(0, range.find(CIniDelimiter)));
}

std::u16string ExtractObjectPath(std::u16string_view text, int32_t start, int32_t last, bool withDelimiter) {
  const std::u16string_view range = RangeOf(text, start, last);
  const size_t colon = range.rfind(CIniDelimiter);
  if (colon == std::u16string_view::npos) return {};
  // "A:B:C" from 1 to 5 gives "A:B:" with the delimiter and "A:B" without it.
  return std::u16string(range.substr(0, withDelimiter ? colon + 1 : colon));
}

// ---------------------------------------------------------------------------------------------
// Reference and container names

bool ParseReferenceName(std::u16string_view text, int32_t& first, int32_t& second) {
  static constexpr std::u16string_view PREFIX = u"%reference%";
  if (text.size() < PREFIX.size() || !CompareFold(text.substr(0, PREFIX.size()), PREFIX)) return false;
  const std::u16string_view rest = text.substr(PREFIX.size());
  const size_t comma = rest.find(CComma);
  int32_t a = 0, b = 0;
  // Without a comma npos makes the whole rest the first number. "3,7" gives 3 and 7, while "3" and
  // "3," both give 3 and 0.
  if (!TryStrToInt(rest.substr(0, comma), a)) return false;
  if (comma != std::u16string_view::npos && comma + 1 < rest.size() &&
      !TryStrToInt(rest.substr(comma + 1), b))
    return false;
  // Stored only after both numbers have been read, so a refused text leaves the caller's values as
  // they were.
  first = a;
  second = b;
  return true;
}

bool ParseContainerName(std::u16string_view text, int32_t& index, TReferenceType& refType) {
  if (!CompareFold(ContainerToken(text, 1), u"container")) return false;
  // "container." fills positions 1 to 10, so the kind starts at 11. The index follows the kind and
  // one dot: "Image" ends at 15 and its index starts at 17, "Text" gives 16 and "ViewPort" 20.
  const std::u16string_view kind = ContainerToken(text, 11);
  size_t indexPos = 0;
  if (CompareFold(kind, u"Image")) {
    refType = rtImage;
    indexPos = 17;
  } else if (CompareFold(kind, u"Text")) {
    refType = rtText;
    indexPos = 16;
  } else if (CompareFold(kind, u"ViewPort")) {
    refType = rtViewPort;
    indexPos = 20;
  } else if (CompareFold(kind, u"Video")) {
    refType = rtVideo;
  } else {
    refType = rtUnknown;
  }
  if (indexPos == 0) return false;
  int32_t value = 0;
  if (WideVal(ContainerToken(text, indexPos), value) != 0) return false;
  index = value;
  return true;
}

std::u16string RefType2WStr(TReferenceType refType) {
  // The spellings are those that ParseContainerName compares with, so a change to one belongs in
  // both places.
  switch (refType) {
    case rtImage:
      return u"Image";
    case rtViewPort:
      return u"ViewPort";
    case rtVideo:
      return u"Video";
    case rtText:
      return u"Text";
    default:
      return {};
  }
}

TXMLElement* FindChildByAttribute(TXMLElement* element, const std::u16string& childName,
                                  const std::u16string& attributeName, std::u16string_view value) {
  if (!element) return nullptr;
  // The attribute's presence is tested before its value, so that a missing attribute is not
  // compared as if it had been read.
  for (TXMLElement* child = element->FindFirst(childName); child; child = element->FindNext(childName, child))
    if (child->FindAttribute(attributeName) >= 0 && child->ReadAttribute(attributeName) == value)
      return child;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Slides and sections

int32_t GetSlideStartTime(TIniList* list, int32_t n) {
  return ToInt(FindIdent(list, u"opt_synchpos" + IntToStr(n)), 0);
}

int32_t GetSlideCount(TIniList* list) {
  // Counts up from 1 and stops at the first gap. The limit in the loop keeps n + 1 from
  // overflowing.
  int32_t n = 0;
  while (n < std::numeric_limits<int32_t>::max() && FindIdent(list, u"opt_synchpos" + IntToStr(n + 1))) ++n;
  return n;
}

int32_t GetSlideTime(TIniList* list, int32_t n) {
  // Positions 5000 and 9000 for slides 1 and 2 give times of 5000 and 4000: slide 1 is measured
  // from "opt_synchpos0", which counts as 0 when missing. The difference is taken in 64 bits
  // because stored positions may have opposite signs.
  const int64_t d = int64_t(GetSlideStartTime(list, n)) - GetSlideStartTime(list, n - 1);
  return d > 0 ? ClampToInt32(d) : 0;
}

void AppendIniObject(TIniList* source, TIniList* destination) {
  if (!source || !destination || source == destination) return;
  // The objects are listed first: moving them changes the source's object list.
  std::vector<TIniObject*> objects;
  for (TIniObject* obj = source->FindFirstObject(); obj; obj = source->FindNextObject(obj))
    objects.push_back(obj);
  // An object that holds the destination cannot move into it and stays where it is.
  for (TIniObject* obj : objects) destination->Add(TRef<TIniItem>(obj));
}

void AppendIniSection(TIniList* source, TIniList* destination) {
  if (!source || !destination) return;
  // Takes the source's direct items in order, so of two with the same name the later value stays.
  // An object passes on its own value, not the items inside it.
  for (int32_t i = 0; i < source->Count(); ++i) {
    TIniItem* item = source->GetItem(i);
    const std::u16string name = item->GetName();
    // A line without a name would address the destination itself and overwrite its own value (an
    // object's type) with a comment.
    if (name.empty()) continue;
    if (TIniItem* target = destination->ParsePath(name)) target->Data = item->Data;
  }
}

// ---------------------------------------------------------------------------------------------
// Aspect and placeholders

bool StrSize2Double(std::u16string_view text, double& aspect) {
  // Set first, so that each early return below leaves a usable ratio.
  aspect = 4.0 / 3.0;
  const size_t colon = text.find(CIniDelimiter);
  if (colon == std::u16string_view::npos) return false;
  int32_t w = 0, h = 0;
  if (!TryStrToInt(text.substr(0, colon), w) || !TryStrToInt(text.substr(colon + 1), h) || h == 0)
    return false;
  // The cast has to come before the division: "16:9" gives about 1.778, where whole numbers would
  // give 1.
  aspect = static_cast<double>(w) / h;
  return true;
}

std::u16string ReplaceSharp2Value(std::u16string_view text, std::u16string_view value) {
  const size_t p = text.find(u'#');
  // "Item ##" with the value "5" becomes "Item 5", while "#1 ##" and "###" stay unchanged. The
  // inserted value is not searched again, so it may contain the placeholder itself.
  if (p == std::u16string_view::npos || p + 1 >= text.size() || text[p + 1] != u'#' ||
      (p + 2 < text.size() && text[p + 2] == u'#'))
    return std::u16string(text);
  std::u16string r(text.substr(0, p));
  r += value;
  r += text.substr(p + 2);
  return r;
}

bool GetImageAspectParams(TIniList* list, double& a, double& b, TFloatPoint& point) {
  if (!list || !ToBool(FindIdent(list, u"EnableAspect"), false)) return false;
  TIniItem* params = FindIdent(list, u"AspectParams");
  if (!params) return false;
  // The rectangle only serves to read four numbers at once. "1.5,50,25,75" gives a = 1.5, b = 0.5
  // and the point 0.25, 0.75.
  const TFloatRect r = ReadFloatRect(params, NULLFLOATRECT);
  a = r.Left;
  b = r.Top / 100.0;
  point = TFloatPoint{static_cast<float>(r.Right / 100.0), static_cast<float>(r.Bottom / 100.0)};
  return true;
}

void SetImageAspectParams(TIniList* list, double a, double b, const TFloatPoint& point) {
  if (!list) return;
  // The switch is written along with the numbers because GetImageAspectParams ignores them while
  // it is off.
  SetBool(list->ParsePath(u"EnableAspect"), true);
  std::u16string text = FloatToStr(a, 3);
  // The order and the factor 100 mirror the reading side, and a alone is stored unscaled. b = 0.5
  // with the point 0.25, 0.75 is written as 50, 25 and 75.
  for (double v : {b * 100, point.X * 100.0, point.Y * 100.0}) {
    text += CComma;
    text += FloatToStr(v, 3);
  }
  SetValue(list->ParsePath(u"AspectParams"), text);
}

}  // namespace orv
