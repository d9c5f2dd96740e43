#pragma once
// The file extension lists by which media files are recognised, and the file-dialog filters made
// from them. Lists are lower-case extensions without dots separated by blanks.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orv {

inline constexpr char16_t ImageExtList[] = u"bmp png gif jpeg jpg jpe jfif qxgfx tif tiff webp heic";
inline constexpr char16_t AudioExtList[] = u"mp3 wma ogg wav m4a flac";
inline constexpr char16_t VideoExtList[] =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v webm ts";
inline constexpr char16_t EffectExtList[] = u"zylf";
inline constexpr char16_t ZylEffExt[] = u"zyleff";
inline constexpr char16_t PackedExt[] = u"zip";
inline constexpr char16_t OpenDocExt[] = u"*";
inline constexpr char16_t ZylShow[] = u"orvandel vorshow exe";
inline constexpr char16_t ZylExt[] = u"zyl";
inline constexpr char16_t ScrExt[] = u"scr";
inline constexpr char16_t Orvandel[] = u"orvandel";
inline constexpr char16_t ColorProfExt[] = u"icc icm";

enum TDialogFilesFilter : uint8_t {
  dff_All,
  dff_Images,
  dff_Audio,
  dff_Video,
  dff_AllImagesVideo,
  dff_Effect,
  dff_Zip,
  dff_NewEffect,
  dff_AllEffect,
  dff_OpenDoc,
  dff_Zyl,
  dff_Scr,
  dff_ColorProfile,
  dff_ZylShow,
};

// The zero-based index of the name's extension among the list's words under case folding; -1 when
// the name has none or the list lacks it.
int32_t CheckExtList(std::u16string_view fileName, std::u16string_view extList);
// "*." before every word, joined by ";".
std::u16string ExtList2DotComFilter(std::u16string_view extList);
// Each word with the prefix in front, in list order.
std::vector<std::u16string> ExtList2DynArray(std::u16string_view extList, std::u16string_view prefix);
// The translated caption, "|" and the pattern of the kind.
std::u16string GetDialogFilter(TDialogFilesFilter kind);
// The filters joined by "|"; none gives the filter of dff_All.
std::u16string GetDialogFilterList(std::initializer_list<TDialogFilesFilter> kinds);

}  // namespace orv
