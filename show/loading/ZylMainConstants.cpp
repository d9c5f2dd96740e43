/*
 * Recognises files by extension and builds file-dialog filters from the blank-separated lists in
 * the header. ForEachWord does the splitting for both: CheckExtList stops it at the first match,
 * while the list converters run through to the end. GetDialogFilter picks caption and pattern for
 * one kind, and GetDialogFilterList strings several of them together. Nothing here keeps state
 * between calls.
 */
#include "show/loading/ZylMainConstants.h"

#include "foundation/qxCaseFolding.h"
#include "foundation/qxLocal.h"
#include "foundation/roDeroVidod.h"

namespace orv {

namespace {

// Calls visit(word) for each word of the list; anything up to code 32 separates.
template <class F>
void ForEachWord(std::u16string_view list, F visit) {
  // The visitor returns false to stop early. Words are views into the list, so they must not
  // outlive it, and leading, trailing or doubled blanks produce no empty words.
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] <= u' ') ++i;
    const size_t start = i;
    while (i < list.size() && list[i] > u' ') ++i;
    if (i > start && !visit(list.substr(start, i - start))) return;
  }
}

std::u16string Filter(const char16_t* key, const char16_t* caption, std::u16string_view pattern) {
  return Lang(u"Messages", key, caption) + u"|" + std::u16string(pattern);
}

}  // namespace

int32_t CheckExtList(std::u16string_view fileName, std::u16string_view extList) {
  const int32_t dot = GetFileExtPos(fileName);
  // GetFileExtPos is 1-based and gives length + 1 when there is no extension. The second test
  // rejects a name ending in a dot, such as "a.", whose extension would be empty.
  if (dot > int32_t(fileName.size()) || dot == int32_t(fileName.size())) return -1;
  // The 1-based position of the dot is also the 0-based index of the character after it. For
  // "a.JPG" dot is 2 and ext is "JPG", which is found at index 4 of ImageExtList.
  const std::u16string_view ext = fileName.substr(size_t(dot));
  int32_t index = 0;
  int32_t found = -1;
  ForEachWord(extList, [&](std::u16string_view word) {
    if (word.size() == ext.size() && CompareFold(word, ext)) {
      found = index;
      return false;
    }
    ++index;
    return true;
  });
  return found;
}

// ZylShow becomes "*.orvandel;*.vorshow;*.exe", and the "*" of OpenDocExt becomes "*.*". An empty
// list gives an empty pattern.
std::u16string ExtList2DotComFilter(std::u16string_view extList) {
  std::u16string out;
  ForEachWord(extList, [&](std::u16string_view word) {
    if (!out.empty()) out += u';';
    out += u"*.";
    out += word;
    return true;
  });
  return out;
}

std::vector<std::u16string> ExtList2DynArray(std::u16string_view extList, std::u16string_view prefix) {
  std::vector<std::u16string> out;
  ForEachWord(extList, [&](std::u16string_view word) {
    out.push_back(std::u16string(prefix) + std::u16string(word));
    return true;
  });
  return out;
}

std::u16string GetDialogFilter(TDialogFilesFilter kind) {
  switch (kind) {
    case dff_Images:
      return Filter(u"OpenDialogImages", u"Graphic Files", ExtList2DotComFilter(ImageExtList));
    case dff_Audio:
      return Filter(u"OpenDialogAudio", u"Audio Files", ExtList2DotComFilter(AudioExtList));
    case dff_Video:
      return Filter(u"OpenDialogVideo", u"Video Files", ExtList2DotComFilter(VideoExtList));
    case dff_AllImagesVideo:
      return Filter(u"OpenDialogAllFormats", u"All Supported",
                    ExtList2DotComFilter(ImageExtList) + u";" + ExtList2DotComFilter(VideoExtList));
    case dff_Effect:
      return Filter(u"OpenDialogEffects", u"Effect Files", ExtList2DotComFilter(EffectExtList));
    case dff_Zip:
      return Filter(u"SaveDialogZip", u"Zip archives", u"*.zip");
    case dff_NewEffect:
      return Filter(u"OpenDialogEffects", u"Effect Files", ExtList2DotComFilter(ZylEffExt));
    case dff_AllEffect:
      return Filter(u"OpenDialogAllFormats", u"All Supported",
                    ExtList2DotComFilter(u"zip") + u";" + ExtList2DotComFilter(EffectExtList) + u";" +
                        ExtList2DotComFilter(ZylEffExt));
    case dff_OpenDoc:
      return Filter(u"OpenDialogApplicationFiles", u"Applications", ExtList2DotComFilter(OpenDocExt));
    case dff_Zyl:
      return Filter(u"SaveDialogZyl", u"Tessaloom Projects", u"*.zyl");
    case dff_Scr:
      return Filter(u"SaveDialogScr", u"ScreenSavers", u"*.scr");
    case dff_ColorProfile:
      return Filter(u"OpenDialogColorProfiles", u"Color Profiles", ExtList2DotComFilter(ColorProfExt));
    case dff_ZylShow:
      return Filter(u"SaveDialogVorshow", u"Orvandel Show", ExtList2DotComFilter(ZylShow));
    // Values outside the enumeration also end up here, so a caller gets a usable filter in any
    // case.
    case dff_All:
    default:
      return Filter(u"OpenDialogAllFiles", u"All Files", u"*.*");
  }
}

// Every kind adds a caption and a pattern, so zip and screen saver with untranslated captions give
// "Zip archives|*.zip|ScreenSavers|*.scr". The order of the kinds is kept.
std::u16string GetDialogFilterList(std::initializer_list<TDialogFilesFilter> kinds) {
  if (kinds.size() == 0) return GetDialogFilter(dff_All);
  std::u16string out;
  for (TDialogFilesFilter kind : kinds) {
    if (!out.empty()) out += u'|';
    out += GetDialogFilter(kind);
  }
  return out;
}

}  // namespace orv
