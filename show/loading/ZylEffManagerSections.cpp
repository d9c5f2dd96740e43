// The sections of custom transitions: how they are numbered, named and found, which variants are
// allowed, and the ready-to-play copies the playback side takes.

#include <string>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxLocal.h"
#include "foundation/ziZevod.h"
#include "show/loading/ZylEffManagerProps.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

bool SameText(std::u16string_view a, std::u16string_view b) {
  // The length test comes first, so texts of different length never match, even where folding
  // might make them alike.
  return a.size() == b.size() && FoldCase(a, 1, int32_t(a.size())) == FoldCase(b, 1, int32_t(b.size()));
}

std::u16string Decimal(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The one-hot code of variant d among l.
std::u16string VariantCode(int32_t d, int32_t l) {
  // For d = 1 and l = 3 this gives "010"; d must lie in 0..l-1.
  std::u16string code(size_t(l), u'0');
  code[size_t(d)] = u'1';
  return code;
}

}  // namespace

// Cuts the definition at each ';' and each part at its first ':', so a value may hold further
// colons but no semicolon. Parts without a colon are skipped and the first matching name wins. For
// "a:1;id:x" and the name "ID" the second part gives "x".
std::u16string UserPropParam(std::u16string_view definition, std::u16string_view name) {
  size_t pos = 0;
  while (pos <= definition.size()) {
    size_t end = definition.find(u';', pos);
    if (end == std::u16string_view::npos) end = definition.size();
    std::u16string_view part = definition.substr(pos, end - pos);
    size_t colon = part.find(u':');
    if (colon != std::u16string_view::npos && SameText(part.substr(0, colon), name))
      return std::u16string(part.substr(colon + 1));
    // After the last part pos becomes size + 1, which ends the loop.
    pos = end + 1;
  }
  return {};
}

// The keys belong to the show effect, so a slide's choice passes the question on and answers with
// an empty list when its effect is missing.
TCommaList TEffectProp::GetSectionKeys() {
  if (IsSlideEffect()) {
    TEffectProp* ref = RefEffect();
    return ref != nullptr ? ref->GetSectionKeys() : EmptyCommaList();
  }
  if (Node == nullptr || Node->GetData().CompareStringFoldCase(u"custom") != 0) return EmptyCommaList();
  TIniItem* field = Node->FindIdent(u"sectionfield");
  // A sectionfield of "checked" counts as no keys, which leaves the effect with the single section
  // that GetSectionRef keeps under "slide_1".
  if (field == nullptr || field->IsEqual(u"checked", false)) return EmptyCommaList();
  return field->GetCommaList(',');
}

// The count is the product of the bitset lengths, not of the allowed variants, since a '0' still
// takes a place in the numbering. Bitsets "10" and "110" give 2 * 3 = 6 sections. A custom effect
// without keys has one, an effect of another type none.
int32_t TEffectProp::GetSectionsCount() {
  if (GetEffType(this).CompareStringFoldCase(u"custom") != 0) return 0;
  TCommaList keys = GetSectionKeys();
  int32_t count = 1;
  for (int32_t i = 0; i < keys.GetCount(); ++i) {
    std::u16string key = keys.GetItem(i);
    if (key.empty()) continue;
    TIniItem* item = FindPropIdent(key, false);
    if (item == nullptr) continue;
    int64_t length = int64_t(item->GetValue().size());
    // A key with an empty bitset offers no variant, so the effect has no section at all.
    if (length == 0) return 0;
    // The product is formed in 64 bits and capped, so many or long bitsets cannot overflow the
    // count.
    if (int64_t(count) * length > INT32_MAX) return INT32_MAX;
    count = int32_t(count * length);
  }
  return count;
}

// Reads the index as a number with one digit per key, the last key changing fastest, and writes
// each digit as a one-hot code. With bitset lengths 2 and 3, index 4 gives 4 % 3 = 1, "010", then
// 4 / 3 = 1 and 1 % 2 = 1, "01", so the item is "slide_01_010". IsBitsetChecked has to split the
// index in the same order.
TIniItem* TEffectProp::GetSectionRef(int32_t index) {
  if (Node == nullptr) return nullptr;
  if (IsSlideEffect()) {
    TEffectProp* ref = RefEffect();
    return ref != nullptr ? ref->GetSectionRef(index) : nullptr;
  }
  TCommaList keys = GetSectionKeys();
  if (keys.GetCount() == 0 || keys.GetItem(0).empty()) {
    if (index != 0) return nullptr;
    TIniItem* item = Node->FindIdent(u"slide_1");
    if (item == nullptr) {
      // Asking for the only section adds a missing "slide_1" to the stored effect, with the
      // effect's own ID as its value. The variant items below are looked up but not added.
      item = Node->GetIdent(u"slide_1");
      item->SetValue(GetEffID(this));
    }
    return item;
  }
  // Past the last section the digits would wrap round to an earlier section's code.
  if (index < 0 || index >= GetSectionsCount()) return nullptr;
  std::u16string code;
  int32_t i = index;
  for (int32_t k = keys.GetCount() - 1; k >= 0; --k) {
    TIniItem* item = Node->FindIdent(keys.GetItem(k));
    if (item == nullptr) return nullptr;
    std::u16string bits = item->GetValue();
    if (bits.empty()) return nullptr;
    int32_t l = int32_t(bits.size());
    // The loop runs from the last key to the first, so each code goes in front; the surplus
    // leading "_" is cut off below.
    code = u"_" + VariantCode(i % l, l) + code;
    i /= l;
  }
  if (code.empty())
    code = u"0";
  else
    code.erase(0, 1);
  return Node->FindIdent(u"slide_" + code);
}

// Splits the index into digits as GetSectionRef does and looks each one up in the bitset of its
// key. With "01" and "110", index 4 has the digits 1 and 1, both '1', and is allowed; index 5 has
// the digits 1 and 2 and fails on the last '0'.
bool TEffectProp::IsBitsetChecked(int32_t index) {
  if (GetEffType(this).CompareStringFoldCase(u"custom") != 0) return false;
  if (index < 0 || index >= GetSectionsCount()) return false;
  TCommaList keys = GetSectionKeys();
  // Without keys there are no bits to test: a slide's choice then counts as allowed, a show effect
  // only if it is not unchecked.
  if (keys.GetCount() <= 1 && keys.GetItem(0).empty())
    return IsSlideEffect() || GetChecked() != cbs_Unchecked;
  bool allowed = true;
  int32_t i = index;
  for (int32_t k = keys.GetCount() - 1; k >= 0; --k) {
    std::u16string key = keys.GetItem(k);
    // An empty key uses up no digit, just as GetSectionsCount leaves it out of the product.
    if (key.empty()) continue;
    TIniItem* item = FindPropIdent(key, false);
    if (item == nullptr) {
      allowed = i == 0;
      continue;
    }
    std::u16string bits = item->GetValue();
    if (bits.empty()) return false;
    int32_t l = int32_t(bits.size());
    int32_t d = i % l;
    i /= l;
    allowed = allowed && bits[size_t(d)] == u'1';
  }
  return allowed;
}

// The index leads to a "slide_" item, whose value after "effect_" names the section in the data
// object. A slide's choice works on the sections of its effect, so changes made through one slide
// reach the effect itself.
TIniList* TEffectProp::GetResource(int32_t index, bool create) {
  if (Node == nullptr || Manager == nullptr) return nullptr;
  if (IsSlideEffect()) {
    TEffectProp* ref = RefEffect();
    return ref != nullptr ? ref->GetResource(index, create) : nullptr;
  }
  TIniItem* ref = GetSectionRef(index);
  if (ref == nullptr) return nullptr;
  std::u16string name = u"effect_" + ref->GetValue();
  TEffectManagerData* data = Manager->GetManagerData();
  if (data == nullptr) return nullptr;
  // The first lookup does not create, so that the default layout goes only into a section made
  // just now; running InitCustomSection on an existing one would add two more images to it.
  TIniList* section = data->GetSourceByID(name, false);
  if (section == nullptr && create) {
    section = data->GetSourceByID(name, true);
    if (section != nullptr) InitCustomSection(section);
  }
  if (section != nullptr) data->UpdateEffectSource(section->GetName());
  return section;
}

// Takes the name directly instead of going through the numbering, and does not call
// InitCustomSection for a section it creates.
TIniList* TEffectProp::GetResourceEx(std::u16string_view name, bool create) {
  if (Node == nullptr || Manager == nullptr) return nullptr;
  if (IsSlideEffect()) {
    TEffectProp* ref = RefEffect();
    return ref != nullptr ? ref->GetResourceEx(name, create) : nullptr;
  }
  TEffectManagerData* data = Manager->GetManagerData();
  if (data == nullptr) return nullptr;
  TIniList* section = data->GetSourceByID(u"effect_" + std::u16string(name), create);
  if (section != nullptr) data->UpdateEffectSource(section->GetName());
  return section;
}

// Settings are written into the copy, so the stored section keeps its own. The stored section may
// still be created on the way, because GetResource is called with create set.
TRef<TIniSection> TEffectProp::GetEffectSection(int32_t index) {
  TIniList* source = GetResource(index, true);
  if (source == nullptr) return nullptr;
  TRef<TIniSection> section = New<TIniSection>();
  section->Assign(source);
  section->SetId(source->Id());

  // The user's settings go into the root, where the section's objects read them.
  TIniList* container = section->FindObjectEx(u"Container", u"Root");
  if (container == nullptr) container = TIniObject::Create(section.Get(), u"Container", u"Root").Get();
  // The keys in sectionfield have already decided which section was taken, so they are not passed
  // on as settings.
  TCommaList excluded = StringToCommaList(GetPropValue(u"sectionfield"), ',');
  TIniItem* userProps = FindPropIdent(u"userprops", false);
  int32_t count = userProps != nullptr ? userProps->ToInt(0) : 0;
  for (int32_t k = 1; k <= count; ++k) {
    TIniItem* definition = FindPropIdent(u"prop" + Decimal(k), false);
    if (definition == nullptr || definition->GetData().IsEmpty()) continue;
    std::u16string id = UserPropParam(definition->GetValue(), u"id");
    bool skip = false;
    for (int32_t e = 0; e < excluded.GetCount() && !skip; ++e) skip = SameText(excluded.GetItem(e), id);
    if (skip) continue;
    // The definition and its value are stored side by side: a "prop3" holding "id:speed" gives the
    // container both "prop3" and "speed". A definition without an id is copied alone.
    container->GetIdent(definition->GetName())->Data = definition->GetData();
    if (!id.empty()) container->GetIdent(id)->SetValue(GetPropValue(id));
  }
  UpdateCustomize(section.Get());
  return section;
}

void TEffectProp::UpdateCustomize(TIniList* section) {
  if (section == nullptr || Node == nullptr) return;
  // The background comes from the referenced effect even when a slide's choice asks, unlike the
  // user settings above, which are read through the choice.
  if (IsSlideEffect()) {
    if (TEffectProp* ref = RefEffect()) ref->UpdateCustomize(section);
    return;
  }
  auto copy = [&](std::u16string_view ident, std::u16string_view def) {
    // The default stands in only for a missing parameter; one that is present but empty is copied
    // as empty.
    TIniItem* item = FindPropIdent(ident, false);
    section->GetIdent(ident)->SetValue(item != nullptr ? item->GetValue() : std::u16string(def));
  };
  // Written before the switch, because style 4 replaces it with the stored value.
  section->GetIdent(u"CustomEffBg")->SetValue(u"0");
  TIniItem* styleItem = FindPropIdent(u"bstyle", false);
  switch (styleItem != nullptr ? styleItem->ToInt(0) : 0) {
    case 1:
      section->GetIdent(u"bstyle")->SetValue(u"1");
      copy(u"bcolor", u"0");
      break;
    case 2:
      section->GetIdent(u"bstyle")->SetValue(u"2");
      // There is no useful default here, so without a stored "bfn" the section keeps what it has.
      if (FindPropIdent(u"bfn", false) != nullptr) copy(u"bfn", u"");
      copy(u"bsize", u"100");
      break;
    case 3:
      section->GetIdent(u"bstyle")->SetValue(u"3");
      copy(u"bcolor1", u"16711680");
      copy(u"bcolor2", u"0");
      copy(u"bcolorStyle", u"1");
      break;
    case 4:
      section->GetIdent(u"bstyle")->SetValue(u"4");
      copy(u"CustomEffBg", u"3");
      break;
    // Other styles write nothing, so a "bstyle" already in the section stays.
    default:
      break;
  }
  copy(u"TransparentBg", u"0");
  section->GetIdent(u"CoverMode")->SetValue(u"1");
  if (Manager != nullptr) {
    section->GetIdent(u"opt_scr_width")->SetValue(Decimal(Manager->GetWidth()));
    section->GetIdent(u"opt_scr_height")->SetValue(Decimal(Manager->GetHeight()));
  }
}

void InitCustomSection(TIniList* section) {
  if (section == nullptr) return;
  section->ParsePath(u"CoverMode")->SetValue(u"1");
  TIniList* root = GetRootObjectInSlideSection(section);
  AddEffectBufferToSection(root, 2);
  AddEffectBufferToSection(root, 1);
  section->GetIdent(u"ScaleMode")->SetValue(u"1");
}

void AddEffectBufferToSection(TIniList* root, int32_t n) {
  if (root == nullptr) return;
  // The name is translated, so it cannot tell the two images apart in every language; the number
  // in ReplaceWithEffectBuffer can.
  std::u16string name = Lang(u"Objects", u"M_Obj_EffectBufferName", u"EffectBuffer") + Decimal(n);
  TRef<TIniObject> image = TIniObject::Create(root, name, u"Image");
  image->GetIdent(u"ReplaceWithEffectBuffer")->SetValue(Decimal(n));
  image->GetIdent(u"Antialiased")->SetValue(u"0");
  image->GetIdent(u"FitMode")->SetValue(u"PlaceInto");
  // Each image gets a fresh GUID, so the two made for one section do not share an identity.
  image->GetIdent(u"GUID")->SetValue(GUID2Str(CreateGUID()));
  TIniObject::Create(image.Get(), u"KeyPoint1", u"KeyPoint");
  TRef<TIniObject> end = TIniObject::Create(image.Get(), u"KeyPoint2", u"KeyPoint");
  end->GetIdent(u"Origin")->SetValue(u"SlideEnd");
  if (n == 1) end->GetIdent(u"Position")->SetValue(u"0,200");
}

TIniList* GetEffectSourceSection(TEffectProp* prop, int32_t index, bool create) {
  return prop != nullptr ? prop->GetResource(index, create) : nullptr;
}

TIniList* GetEffectSourceSectionEx(TEffectProp* prop, std::u16string_view name, bool create) {
  return prop != nullptr ? prop->GetResourceEx(name, create) : nullptr;
}

}  // namespace orv
