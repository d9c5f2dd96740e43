/*
 * Lays props over the nodes of an effect tree and over the slides' effect choices, makes them on
 * first request and keeps them in two caches. A stored effect is addressed by its position among
 * the container's child objects, so EffectCache runs parallel to that list and has to shift with
 * it; a look-up by id finds the position first. Built-in names that the tree does not hold are
 * numbered after the stored effects. A slide's choice is the object "TheEffect" in the slide's
 * source, whose "ref" names an effect. SetSlideEffect brings this manager's copy of the effect in
 * step before it rewrites the choice, and StoreBitset and RestoreBitset carry the checked state
 * over that copying.
 */
#include "show/loading/ZylEffManager.h"

#include <algorithm>

#include "foundation/qxCaseFolding.h"
#include "foundation/roDeroVidod.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

// The order is shared: GetVirtualEffect pairs entry i with its i-th field, and GetEffect numbers
// the virtual effects in this order, so a change here has to be made there too.
constexpr std::u16string_view VirtualNames[] = {u"default", u"defowntime", u"quick"};

bool SameFold(const TByteString& a, std::u16string_view b) {
  return a.CompareStringFoldCase(b) == 0;
}

bool SameFold(std::u16string_view a, std::u16string_view b) {
  return SameFold(StringToByteString(a), b);
}

bool IsCustomType(TEffectProp* prop) {
  return SameFold(GetEffType(prop), u"custom");
}

// Removes an ident of a list when present; the tree's reference goes with the taken-out item.
void RemoveIdent(TIniList* list, std::u16string_view name) {
  if (TIniItem* item = FindIdent(list, name)) list->Delete(item->Index());
}

}  // namespace

TZYLEffectManager::TZYLEffectManager(TRef<TEffectManagerData> data) : Data(std::move(data)) {
  // The methods below still test Data, because Dispose resets it.
  ORV_ASSERT(Data, "There is no IniFile for EffectRuller");
}

// The props are released before Data, which gives access to the tree their nodes stand in.
void TZYLEffectManager::Dispose() {
  DefaultEffect.Reset();
  DefOwnTimeEffect.Reset();
  QuickEffect.Reset();
  EffectCache.clear();
  ClearCache();
  Data.Reset();
  TRefObject::Dispose();
}

int32_t TZYLEffectManager::GetSlidesCount(int32_t track) {
  return Data ? Data->GetSlidesCount(track) : 0;
}

int32_t TZYLEffectManager::GetWidth() {
  return Data ? Data->Width() : 0;
}

int32_t TZYLEffectManager::GetHeight() {
  return Data ? Data->Height() : 0;
}

TRef<TEffectProp> TZYLEffectManager::CreateEffectProp(TIniList* node, TZYLEffectManager* manager) {
  return New<TEffectProp>(node, manager);
}

void TZYLEffectManager::DoChange() {
  if (Data) Data->UpdateEffectList();
}

// A prop returned as a plain pointer is held by these caches, so the pointer may dangle after this
// call. The three virtual props stay, as their nodes are not part of the tree.
void TZYLEffectManager::ClearCache() {
  EffectCache.clear();
  SlideEffectCache.clear();
}

TIniList* TZYLEffectManager::EffectsIni() {
  return Data ? Data->GetEffectsSource() : nullptr;
}

std::u16string TZYLEffectManager::GetStoreFolder() {
  return Data ? Data->GetStoreFolder() : std::u16string();
}

void TZYLEffectManager::SetStoreFolder(std::u16string_view folder) {
  if (Data) Data->SetStoreFolder(folder);
}

std::u16string TZYLEffectManager::GetEffectSubFolder(std::u16string_view id) {
  return id.empty() ? std::u16string() : AddPathDelimiter(id);
}

// Without a store folder the result is the id alone with a delimiter, a relative path; an empty id
// gives the store folder itself.
std::u16string TZYLEffectManager::GetEffectFolder(std::u16string_view id) {
  const std::u16string store = GetStoreFolder();
  if (store.empty()) return GetEffectSubFolder(id);
  return AddPathDelimiter(store) + GetEffectSubFolder(id);
}

// The index is not checked here: GetEffect has already tested it against GetCountEx(false), which
// counts the same list.
TIniList* TZYLEffectManager::ContainerChild(int32_t index) {
  TIniList* container = EffectsIni();
  if (!container || !container->Objects()) return nullptr;
  return container->Objects()->GetItem(index);
}

bool TZYLEffectManager::HasChildNamed(std::u16string_view name) {
  return FindObject(EffectsIni(), name) != nullptr;
}

// A virtual name counts only while the tree has no object of that name: five stored objects, one
// of them "quick", give 5 + 2 = 7.
int32_t TZYLEffectManager::GetCountEx(bool withVirtual) {
  TIniList* container = EffectsIni();
  int32_t count = container && container->Objects() ? container->Objects()->GetCount() : 0;
  if (withVirtual)
    for (std::u16string_view name : VirtualNames)
      if (!HasChildNamed(name)) ++count;
  return count;
}

// Tells only that the index is outside the stored range, so -1 and indices past the last virtual
// effect answer true as well.
bool TZYLEffectManager::IsVirtualEffect(int32_t index) {
  return index < 0 || index >= GetCountEx(false);
}

TEffectProp* TZYLEffectManager::GetEffect(int32_t index) {
  if (index >= 0 && index < GetCountEx(false)) {
    if (size_t(index) < EffectCache.size() && EffectCache[size_t(index)])
      return EffectCache[size_t(index)].Get();
    TIniList* node = ContainerChild(index);
    if (!node) return nullptr;
    TRef<TEffectProp> prop = CreateEffectProp(node, this);
    // The cache grows just far enough for this index; slots skipped on the way stay empty and are
    // filled when their own index is asked for.
    if (EffectCache.size() < size_t(index) + 1) EffectCache.resize(size_t(index) + 1);
    EffectCache[size_t(index)] = prop;
    return prop.Get();
  }
  if (!WithVirtualEffects || index < 0) return nullptr;
  // The rest counts through the virtual names missing from the tree: with five stored objects and
  // none of these names among them, index 6 gives k = 1, which passes "default" and answers
  // "defowntime".
  int32_t k = index - GetCountEx(false);
  for (std::u16string_view name : VirtualNames) {
    if (HasChildNamed(name)) continue;
    if (k == 0) return FindEffect(name);
    --k;
  }
  return nullptr;
}

int32_t TZYLEffectManager::IndexOfEffect(std::u16string_view id) {
  TIniObject* found = FindObject(EffectsIni(), id);
  return found ? found->ObjectIndex() : -1;
}

int32_t TZYLEffectManager::IndexOfEffect(TEffectProp* prop) {
  return IndexOfEffect(GetEffID(prop));
}

// An id that is not stored gives index -1, for which GetEffect answers null. A stored object
// therefore wins over the built-in effect of the same name.
TEffectProp* TZYLEffectManager::FindEffect(std::u16string_view id) {
  TEffectProp* found = GetEffect(IndexOfEffect(id));
  if (!found && WithVirtualEffects) found = GetVirtualEffect(StringToByteString(id));
  return found;
}

TEffectProp* TZYLEffectManager::GetVirtualEffect(const TByteString& id) {
  TRef<TEffectProp>* fields[] = {&DefaultEffect, &DefOwnTimeEffect, &QuickEffect};
  for (size_t i = 0; i < 3; ++i) {
    const std::u16string_view word = VirtualNames[i];
    if (!SameFold(id, word)) continue;
    TRef<TEffectProp>& field = *fields[i];
    if (!field) {
      // The node is made without an owner, so it never joins the container's objects and
      // GetCountEx goes on treating the name as virtual.
      TRef<TIniObject> node = TIniObject::Create(nullptr, word, word);
      node->SetString(u"caption", word);
      node->SetString(u"group", word == u"quick" ? u"GroupBasic" : u"GroupFromProjectOptions");
      node->SetString(u"islocal", u"1");
      field = New<TEffectProp>(node.Get(), this);
    }
    return field.Get();
  }
  return nullptr;
}

bool TZYLEffectManager::HasRandomEffects() {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* prop = GetEffect(i);
    // A neutral state counts like a full check.
    if (prop && prop->GetChecked() != cbs_Unchecked) return true;
  }
  return false;
}

// Sections named "Slide" and a number stand for the slides a project holds; a slide without one has
// no choice to visit.
std::vector<int32_t> ExistingSlideIndices(TZYLEffectManager* manager, int32_t track) {
  std::vector<int32_t> indices;
  const int32_t count = manager->GetSlidesCount(track);
  auto* data = dynamic_cast<TIniEffectManagerData*>(manager->Data.Get());
  TSectionList* sections = data && data->Ini ? data->Ini->Sections() : nullptr;
  // Visiting every index is cheap when there are no more slides than sections, and the only way
  // when the sections cannot be reached. Otherwise the sections are scanned, so a huge slide count
  // costs nothing.
  if (!data || count <= GetCount(sections)) {
    for (int32_t i = 0; i < count; ++i) indices.push_back(i);
    return indices;
  }
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    TIniSection* section = sections->GetItem(i);
    const std::u16string name = section ? section->GetName() : std::u16string();
    // Six to fifteen characters leave one to ten digits after "slide", which cannot overflow the
    // 64-bit number. A leading zero is refused, so "Slide07" does not pass for slide 7.
    if (name.size() < 6 || name.size() > 15 ||
        !CompareFold(std::u16string_view(name).substr(0, 5), u"slide") || name[5] == u'0')
      continue;
    int64_t n = 0;
    bool digits = true;
    for (size_t p = 5; p < name.size() && digits; ++p) {
      digits = name[p] >= u'0' && name[p] <= u'9';
      n = n * 10 + (name[p] - u'0');
    }
    // Section names count from 1 and indices from 0: "Slide3" gives 2.
    if (digits && n >= 1 && n <= count) indices.push_back(int32_t(n - 1));
  }
  // Sections may stand in any order, and names that differ only in case give the same index twice.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

// An effect counts as used when it is checked at all or when a slide's choice on any track refers
// to it. An id that FindEffect does not know is unused at once, without a look at the slides.
bool TZYLEffectManager::IsEffectUsed(std::u16string_view id) {
  TEffectProp* found = FindEffect(id);
  if (!found) return false;
  if (found->GetChecked() != cbs_Unchecked) return true;
  const int32_t tracks = Data ? Data->GetTracksCount() : 0;
  for (int32_t track = 0; track < tracks; ++track) {
    for (int32_t slide : ExistingSlideIndices(this, track))
      if (TEffectProp* choice = GetSlideEffect(track, slide); choice && SameFold(GetEffID(choice), id))
        return true;
  }
  return false;
}

TEffectProp* TZYLEffectManager::AllocEffect() {
  if (ReadOnly) return nullptr;
  TIniList* container = EffectsIni();
  if (!container) return nullptr;
  const std::u16string id = GUID2Str(CreateGUID());
  TRef<TIniObject> node = TIniObject::Create(container, id, u"custom");
  node->SetString(u"caption", u"TransitionEffectName");
  node->SetString(u"group", u"GroupCustom");
  // The first section reference takes the effect's own id as its value, whereas CloneEffect draws
  // a fresh id for each section.
  node->SetString(u"slide_1", id);
  node->SetString(u"key", u"checked");
  TRef<TEffectProp> prop = CreateEffectProp(node.Get(), this);
  const size_t index = size_t(node->ObjectIndex());
  // The new object may stand before objects already cached: their props move up with them.
  if (index < EffectCache.size())
    EffectCache.insert(EffectCache.begin() + std::ptrdiff_t(index), prop);
  else {
    // The slots between the old end and the new effect stay empty until GetEffect fills them.
    EffectCache.resize(index + 1);
    EffectCache[index] = prop;
  }
  return prop.Get();
}

// The prop only supplies the id, so passing a slide's choice deletes the effect it refers to.
bool TZYLEffectManager::DeleteEffect(TEffectProp* prop) {
  if (ReadOnly || !prop) return false;
  const int32_t index = IndexOfEffect(prop);
  TEffectProp* found = GetEffect(index);
  // A virtual effect has no stored object, so its index is -1 and it cannot be deleted.
  if (!found || index < 0) return false;
  // Hold the prop while its object leaves the tree and its cache entry goes.
  TRef<TEffectProp> keep(found);
  // Index() is the position among all items of the owner, while the cache slot is the position
  // among the objects only; the two must not be exchanged.
  if (TIniList* owner = found->Node->Owner()) owner->Delete(found->Node->Index());
  // Erasing the slot, not just emptying it, moves the later props down together with their
  // objects.
  if (size_t(index) < EffectCache.size()) EffectCache.erase(EffectCache.begin() + index);
  return true;
}

std::u16string TZYLEffectManager::GetEffectTime() {
  return GetString(EffectsIni(), u"time", u"");
}

int32_t TZYLEffectManager::GetTime() {
  return ToInt(FindIdent(EffectsIni(), u"time"), 0);
}

void TZYLEffectManager::SetEffectTime(std::u16string_view text) {
  if (ReadOnly) return;
  TIniList* container = EffectsIni();
  if (!container) return;
  container->SetString(u"time", text);
  DoChange();
}

// A negative slide stands for the shared time of the container.
int32_t TZYLEffectManager::GetEffectTimeEx(int32_t track, int32_t slide) {
  if (slide < 0) return GetTime();
  TEffectProp* prop = GetSlideEffect(track, slide);
  return prop ? prop->GetTime() : 0;
}

// A "default" choice follows the shared time and a "defowntime" choice holds its own, so setting a
// time can switch between them. With a shared time of 2000, setting 3000 turns "default" into
// "defowntime" with time 3000; setting 2000 again turns it back and removes the slide's own time.
// A "quick" choice ignores the call, and other types just store the value.
void TZYLEffectManager::SetEffectTimeEx(int32_t track, int32_t slide, int32_t ms) {
  if (ReadOnly) return;
  if (slide < 0) {
    SetEffectTime(IntToStr(ms));
    return;
  }
  TEffectProp* prop = GetSlideEffect(track, slide);
  if (!prop) return;
  const TByteString type = GetEffType(prop);
  TIniList* node = prop->Node.Get();
  if (SameFold(type, u"default")) {
    if (ms != GetTime()) {
      prop->SetPropValue(u"ref", u"defowntime");
      prop->SetPropValue(u"stdidx", u"1");
      SetInt(node->GetIdent(u"time"), ms);
    }
  } else if (SameFold(type, u"defowntime")) {
    if (ms == GetTime()) {
      prop->SetPropValue(u"ref", u"default");
      RemoveIdent(node, u"time");
    } else {
      SetInt(node->GetIdent(u"time"), ms);
    }
  } else if (!SameFold(type, u"quick")) {
    SetInt(node->GetIdent(u"time"), ms);
  }
}

TEffectProp* TZYLEffectManager::GetSlideEffect(int32_t track, int32_t slide) {
  if (!Data || slide < 0 || track < 0 || track >= Data->GetTracksCount() ||
      slide >= Data->GetSlidesCount(track))
    return nullptr;
  const size_t tracks = size_t(Data->GetTracksCount());
  if (SlideEffectCache.size() < tracks) SlideEffectCache.resize(tracks);
  // The map holds only slides that were asked for, so its size does not depend on the slide count.
  std::map<int32_t, TRef<TEffectProp>>& list = SlideEffectCache[size_t(track)];
  if (auto found = list.find(slide); found != list.end()) return found->second.Get();
  // A slide without a prop gets no entry, so the next call tries again.
  TRef<TEffectProp> made = AllocSlideEffect(track, slide);
  if (!made) return nullptr;
  return list.emplace(slide, std::move(made)).first->second.Get();
}

TRef<TEffectProp> TZYLEffectManager::AllocSlideEffect(int32_t track, int32_t slide) {
  TIniList* source = Data ? Data->GetSlideSource(track, slide, false) : nullptr;
  if (!source) return TRef<TEffectProp>();
  TIniList* node = source->FindObject(u"TheEffect");
  TRef<TIniObject> made;
  // A slide source without a choice gets one that refers to "default". A mere look-up can thus add
  // an object to the tree.
  if (!node) {
    made = TIniObject::Create(source, u"TheEffect", u"AnEffect");
    made->SetString(u"ref", u"default");
    node = made.Get();
  }
  return CreateEffectProp(node, this);
}

void TZYLEffectManager::SetSlideEffect(int32_t track, int32_t slide, TEffectProp* prop, bool withSections) {
  if (ReadOnly || !prop) return;
  TEffectPropOwner* from = prop->Manager;
  // A choice whose effect is unknown to its own manager is replaced by that manager's "default";
  // if there is none either, nothing is set.
  if (prop->IsSlideEffect() && from && !from->FindEffect(GetEffID(prop))) prop = from->FindEffect(u"default");
  if (!prop) return;
  const std::u16string id = GetEffID(prop);
  TEffectProp* effect = FindEffect(id);
  // The revisions are compared as text and only for difference, not for which is newer.
  if (!effect || effect->GetPropValue(u"revision") != prop->GetPropValue(u"revision")) {
    // The copying below may bring the source's options with it, so the checked state this effect
    // has here is put aside first.
    TRef<TIniSection> scratch = New<TIniSection>();
    const bool existed = effect != nullptr;
    if (existed)
      StoreBitset(effect, scratch.Get());
    else
      effect = AllocEffect();
    if (effect) {
      // For a slide's choice the effect it names is fetched from its manager and copied, not the
      // choice itself.
      TEffectProp* source = prop->IsSlideEffect() && from ? from->FindEffect(id) : prop;
      if (source) effect->Assign(source, true);
      // A freshly made effect keeps the options it was copied with: there is no earlier state.
      if (existed) RestoreBitset(effect, scratch.Get());
    }
  }
  TEffectProp* choice = GetSlideEffect(track, slide);
  // A slide given its own choice keeps it: clearing it first would lose the values being copied.
  if (!choice || choice == prop) return;
  choice->Clear();
  choice->CopyFields(prop, withSections);
  choice->SetPropValue(u"ref", id);
  // The choice now refers to another effect: its option keys are that effect's, as a prop made
  // over the slide now would have them; otherwise the variant choice below works on stale keys.
  TEffectProp* referred = FindEffect(id);
  choice->KeyList = referred ? referred->KeyList : StringToCommaList(u"checked", ',');
  choice->SetPropValue(u"time", prop->GetPropValue(u"time"));
  choice->SetPropValue(u"smoothline", prop->GetPropValue(u"smoothline"));
  // A choice set on a slide is not left unchecked.
  if (choice->GetChecked() == cbs_Unchecked) choice->SetChecked(cbs_Neutral);
}

// An effect that is not custom stores its option values under their keys. A custom one stores "1"
// under the reference of each checked section, so the state is tied to the section and not to its
// position. Sections without a reference are left out.
void StoreBitset(TEffectProp* prop, TIniList* section) {
  if (!prop || !section) return;
  section->Clear();
  if (!IsCustomType(prop)) {
    const TCommaList keys = prop->GetKeyList();
    for (int32_t i = 0; i < keys.GetCount(); ++i) {
      const std::u16string key = keys.GetItem(i);
      if (!key.empty()) section->SetString(key, prop->GetPropValue(key));
    }
    return;
  }
  const int32_t count = prop->GetSectionsCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!prop->IsBitsetChecked(i)) continue;
    const std::u16string ref = GetValue(prop->GetSectionRef(i));
    if (!ref.empty()) section->SetString(ref, u"1");
  }
}

void RestoreBitset(TEffectProp* prop, TIniList* section) {
  if (!prop || !section) return;
  const TCommaList keys = prop->GetKeyList();
  if (!IsCustomType(prop)) {
    for (int32_t i = 0; i < keys.GetCount(); ++i) {
      const std::u16string key = keys.GetItem(i);
      // A key missing from the section is written as empty text, so a value that came with the
      // copying does not stay.
      if (!key.empty()) prop->SetPropValue(key, section->GetString(key, u""));
    }
    return;
  }
  // With several keys a section stands for a combination of options, and the stored references are
  // not turned back into key values: the effect ends up unchecked.
  if (keys.GetCount() >= 2) {
    prop->SetChecked(cbs_Unchecked);
    return;
  }
  const std::u16string first = keys.GetCount() == 1 ? keys.GetItem(0) : std::u16string();
  if (first.empty()) return;
  const int32_t count = prop->GetSectionsCount();
  std::u16string bits(size_t(count > 0 ? count : 0), u'0');
  for (int32_t j = 0; j < count; ++j) {
    const std::u16string ref = GetValue(prop->GetSectionRef(j));
    // If the sections have the references A, B and C, and A and C were stored, the bits become
    // "101". A reference that was not stored, such as that of a new section, gives 0.
    if (!ref.empty() && ToBool(section->FindIdent(ref), false)) bits[size_t(j)] = u'1';
  }
  prop->SetPropValue(first, bits);
}

}  // namespace orv
