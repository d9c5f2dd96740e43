/*
 * Answers the effect manager's questions by looking things up in a borrowed project tree without
 * caching, so edits to the tree count at once. The base class supplies the store folder,
 * slide-name parsing and empty notifications, the project class adds the lookups, and the last
 * class replaces only the frame size. Slides count from 0 in calls but from 1 in section names;
 * IndexOfSlide and GetSlideSource make that shift in opposite directions.
 */
#include "show/loading/ZylEffManagerData.h"

#include "foundation/qxStringUtils.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

namespace {

bool StartsWithSlide(std::u16string_view name) {
  static constexpr std::u16string_view prefix = u"slide";
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::u16string TEffectManagerData::GetStoreFolder() {
  return StoreFolder;
}

void TEffectManagerData::SetStoreFolder(std::u16string_view folder) {
  StoreFolder = std::u16string(folder);
}

int32_t TEffectManagerData::GetTracksCount() {
  return 1;
}

bool TEffectManagerData::IndexOfSlide(std::u16string_view name, int32_t& track, int32_t& slide) {
  track = 0;
  slide = 0;
  if (!StartsWithSlide(name)) return false;
  // 5 is the length of the prefix: "Slide12" gives 12 - 1 = 11, while "Slide" alone gives 0 - 1 =
  // -1 and still answers true, so a caller has to test for a negative slide.
  slide = StrToIntDef(name.substr(5), 0) - 1;
  return true;
}

void TEffectManagerData::UpdateSlide(int32_t, int32_t) {}

void TEffectManagerData::UpdateEffectList() {}

void TEffectManagerData::UpdateEffectSource(std::u16string_view) {}

TIniEffectManagerData::TIniEffectManagerData(TIniFile* ini) : Ini(ini) {
  ORV_ASSERT(ini, "");
}

int32_t TIniEffectManagerData::GetSlidesCount(int32_t) {
  if (!Ini) return 0;
  return ReadSlidesCount(Ini->GetSection(u"Times"));
}

TIniList* TIniEffectManagerData::GetSlideSource(int32_t, int32_t slide, bool) {
  if (!Ini) return nullptr;
  // slide + 1 in 64 bits: the largest index must not wrap into a negative section number.
  const int64_t number = int64_t(slide) + 1;
  if (number > INT32_MAX) return nullptr;
  return Ini->FindSectionNum(u"Slide", int32_t(number));
}

TIniList* TIniEffectManagerData::GetEffectsSource() {
  if (!Ini) return nullptr;
  // GetSection adds a missing section, so merely asking for the container can change the tree.
  TIniSection* main = Ini->GetSection(u"Main");
  if (TIniObject* found = main->FindObject(u"TheEffect")) return found;
  TRef<TIniObject> made = TIniObject::Create(main, u"TheEffect", u"AnEffect");
  made->SetString(u"time", u"2000");
  // The local reference ends here, so the raw pointer relies on main, the given parent, keeping
  // the object.
  return made.Get();
}

TIniList* TIniEffectManagerData::GetSourceByID(std::u16string_view id, bool create) {
  // An empty id would name the root's own items, which are no section of an effect.
  if (!Ini || id.empty()) return nullptr;
  return create ? Ini->GetSection(id) : Ini->FindSection(id);
}

bool TIniEffectManagerData::SaveToFile(const std::u16string& fileName) {
  return Ini && Ini->SaveToFile(fileName);
}

bool TIniEffectManagerData::HasNextEffect(int32_t track, int32_t slide) {
  // Of 5 slides, slide 3 gives 4 < 5 and has a successor; slide 4 gives 5 < 5 and depends on
  // "opt_repeat".
  if (int64_t(slide) + 1 < GetSlidesCount(track)) return true;
  if (!Ini) return false;
  return ToInt(FindIdent(Ini->GetSection(u"Main"), u"opt_repeat"), 2) == 0;
}

int32_t TIniEffectManagerData::Width() {
  if (!Ini) return 1920;
  return ToInt(FindIdent(Ini->GetSection(u"Main"), u"opt_scr_width"), 1920);
}

int32_t TIniEffectManagerData::Height() {
  if (!Ini) return 1080;
  return ToInt(FindIdent(Ini->GetSection(u"Main"), u"opt_scr_height"), 1080);
}

TEffManagerData_Size::TEffManagerData_Size(TIniFile* ini, TSize size)
    : TIniEffectManagerData(ini), Size(size) {}

int32_t TEffManagerData_Size::Width() {
  return Size.cx;
}

int32_t TEffManagerData_Size::Height() {
  return Size.cy;
}

}  // namespace orv
