// The effect library: moving effects between a show and the library files with their sections and
// media files, keeping copies in step by revision, bringing slides that hold an outdated copy of a
// custom effect up to date, and trimming effects.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxDateTimeUtils.h"
#include "foundation/qxHashUtils.h"
#include "foundation/roDeroVidod.h"
#include "foundation/viViroDazar.h"
#include "foundation/ziZevod.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxVirtFileResSys.h"

namespace orv {

TGetUserEffManager GetUserEffManager = nullptr;
TGetUserEffManagerEx GetUserEffManagerEx = nullptr;

namespace {

bool IsCustom(TEffectProp* prop) {
  return GetEffType(prop).CompareStringFoldCase(u"custom") == 0;
}

bool CanEdit(TEffectProp* prop) {
  return prop && prop->Node && prop->Manager && !prop->Manager->ReadOnly;
}

// The stamp the prop's own object holds (a slide choice's copy has its own).
double OwnRevision(TEffectProp* prop) {
  return prop && prop->Node ? ToFloat(prop->Node->FindIdent(u"revision"), 0) : 0;
}

// The id as stored: a slide choice's "ref", a show effect's object name.
std::u16string StoredId(TEffectProp* prop) {
  if (!prop || !prop->Node) return {};
  return prop->IsSlideEffect() ? GetValue(prop->Node->FindIdent(u"ref")) : prop->Node->GetName();
}

// The user property definitions "prop<k>" of the prop's object for k from 1 to its "userprops", in
// the order of k (of two items of one name the later, as a look-up finds it). Found by one pass over
// the object, so a huge "userprops" costs nothing.
std::vector<TIniItem*> UserPropItems(TEffectProp* prop) {
  std::vector<TIniItem*> result;
  if (!prop || !prop->Node) return result;
  const int32_t count = ToInt(prop->FindPropIdent(u"userprops", false), 0);
  std::map<int32_t, TIniItem*> byNumber;
  TIniList* node = prop->Node.Get();
  for (int32_t i = 0; i < node->Count(); ++i) {
    TIniItem* item = node->GetItem(i);
    if (!item || !item->IsIdent()) continue;
    const std::u16string name = item->GetName();
    if (name.size() < 5 || !CompareFold(std::u16string_view(name).substr(0, 4), u"prop") || name[4] == u'0')
      continue;
    int64_t k = 0;
    bool digits = true;
    for (size_t p = 4; p < name.size() && digits; ++p) {
      digits = name[p] >= u'0' && name[p] <= u'9';
      if (digits) k = k * 10 + (name[p] - u'0');
      if (k > INT32_MAX) digits = false;
    }
    if (digits && k >= 1 && k <= count) byNumber[int32_t(k)] = item;
  }
  for (const auto& entry : byNumber) result.push_back(entry.second);
  return result;
}

// Up to this many sections every index is visited; beyond it only the indices that have a reference
// item, found from the items themselves.
constexpr int32_t MaxSectionWalk = 4096;

// The section index a reference item "slide_<code>" stands for: one one-hot part per section key,
// the last key counting fastest; -1 when the name is no such code.
int64_t SectionIndexOfCode(std::u16string_view code, TIniList* node, const TCommaList& keys) {
  int64_t index = 0;
  size_t pos = 0;
  for (int32_t k = 0; k < keys.GetCount(); ++k) {
    const std::u16string bits = GetValue(FindIdent(node, keys.GetItem(k)));
    if (bits.empty() || pos > code.size()) return -1;
    const size_t end = std::min(code.find(u'_', pos), code.size());
    const std::u16string_view part = code.substr(pos, end - pos);
    if (part.size() != bits.size() || std::count(part.begin(), part.end(), u'1') != 1 ||
        std::count(part.begin(), part.end(), u'0') != std::ptrdiff_t(part.size()) - 1)
      return -1;
    index = index * int64_t(bits.size()) + int64_t(part.find(u'1'));
    if (index > INT32_MAX) return -1;
    pos = end + 1;
  }
  return pos == code.size() + 1 ? index : -1;
}

// The section indices of a show effect that can have a section. An effect whose option keys
// multiply to a huge count holds only as many sections as it has reference items, so a walk over
// every index would stall on a crafted effect.
std::vector<int32_t> SectionIndices(TEffectProp* prop) {
  std::vector<int32_t> indices;
  const int32_t count = prop ? prop->GetSectionsCount() : 0;
  if (count <= MaxSectionWalk) {
    for (int32_t i = 0; i < count; ++i) indices.push_back(i);
    return indices;
  }
  TIniList* node = prop->Node.Get();
  const TCommaList keys = prop->GetSectionKeys();
  for (int32_t i = 0; node && i < node->Count(); ++i) {
    TIniItem* item = node->GetItem(i);
    if (!item || !item->IsIdent()) continue;
    const std::u16string name = item->GetName();
    if (name.size() < 6 || !CompareFold(std::u16string_view(name).substr(0, 6), u"slide_")) continue;
    const int64_t index = SectionIndexOfCode(std::u16string_view(name).substr(6), node, keys);
    if (index >= 0 && index < count && prop->GetSectionRef(int32_t(index)) == item)
      indices.push_back(int32_t(index));
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

std::u16string LibraryFileName(std::u16string_view name) {
  return FilePathModifier(AddPathDelimiter(EffectsEnvVar) + std::u16string(name));
}

}  // namespace

uint32_t THashListIgnoreCase::GetHash(const std::u16string& key) {
  if (key.empty()) return 0;
  const std::u16string folded = FoldCase(key, 1, int32_t(key.size()));
  uint32_t h = 0;
  for (char16_t unit : folded) h = PJWStep(h, uint8_t(unit & 0xFF));
  return h;
}

bool THashListIgnoreCase::CompareKeyValues(const std::u16string& key1, const std::u16string& key2) {
  return CompareFold(key1, key2);
}

std::u16string GetEffectFileName() {
  return LibraryFileName(u"effectstore.ini");
}

std::u16string GetUserEffectFileName() {
  return LibraryFileName(u"effectuser.ini");
}

std::u16string GenerateResourceFileName(std::u16string_view folder, std::u16string_view name) {
  // An empty folder names the current one, not the file system's root.
  const std::u16string dir = folder.empty() ? std::u16string() : AddPathDelimiter(folder);
  std::u16string path = dir + std::u16string(name);
  if (!FileExists(path)) return path;
  const std::u16string base = ChangeFileExt(name, u"");
  const std::u16string ext = ExtractFileExt(name);
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    path = dir + base + u"_" + IntToStr(n) + ext;
    if (!FileExists(path)) break;
  }
  return path;
}

int32_t CopyEffects(TZYLEffectManager* source, TZYLEffectManager* target, bool withSections) {
  if (!source || !target) return 0;
  const int32_t count = source->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* effect = source->GetEffect(i);
    if (!effect) continue;
    TEffectProp* copy = target->FindEffect(GetEffID(effect));
    if (!copy) copy = target->AllocEffect();
    if (copy) copy->Assign(effect, withSections);
  }
  return 0;
}

TEffectProp* CloneEffect(TZYLEffectManager* manager, TEffectProp* prop, std::u16string_view caption) {
  if (prop && prop->IsSlideEffect()) prop = prop->RefEffect();
  if (!prop || !CanEdit(prop)) return nullptr;
  TEffectProp* clone = prop->Manager->AllocEffect();
  if (!clone) return nullptr;
  // Without a store folder an effect has no resource folder: a bare id would name a folder
  // relative to wherever the process happens to run.
  if (manager && !manager->GetStoreFolder().empty())
    CopyResourceFolder(manager->GetEffectFolder(GetEffID(prop)), manager->GetEffectFolder(GetEffID(clone)));
  clone->CopyFields(prop, false);
  // The copied reference items still name the source's sections: each gets a section of its own.
  for (int32_t i : SectionIndices(clone)) {
    TIniItem* ref = clone->GetSectionRef(i);
    if (!ref) continue;
    const std::u16string id = GUID2Str(CreateGUID());
    ref->SetValue(id);
    TIniList* section = clone->GetResourceEx(id, true);
    if (!section) continue;
    if (TIniList* from = prop->GetResource(i, false))
      section->Assign(from);
    else
      InitCustomSection(section);
  }
  clone->SetPropValue(u"caption", caption);
  return clone;
}

bool WriteSlideEffect(TEffectProp* src, TEffectProp* dst) {
  if (!src || !dst || !CanEdit(dst)) return false;
  TEffectProp* stored = src->Manager ? src->Manager->FindEffect(GetEffID(src)) : nullptr;
  if (!stored) stored = src;
  if (!IsCustom(src)) {
    const std::u16string group = dst->GetPropValue(u"group");
    const std::u16string caption = dst->GetPropValue(u"caption");
    dst->Assign(src, false);
    dst->SetPropValue(u"group", group);
    dst->SetPropValue(u"caption", caption);
    return true;
  }
  dst->SetPropValue(u"time", dst->GetPropValue(u"time"));
  const TCommaList keys = stored->GetSectionKeys();
  for (int32_t i = 0; i < keys.GetCount(); ++i) {
    const std::u16string key = keys.GetItem(i);
    if (!key.empty()) dst->SetPropValue(key, src->GetPropValue(key));
  }
  for (TIniItem* definition : UserPropItems(stored)) {
    const std::u16string id = UserPropParam(definition->GetValue(), u"id");
    if (!id.empty()) dst->SetPropValue(id, src->GetPropValue(id));
  }
  return true;
}

int32_t ClearEffect(TEffectProp* prop, std::span<const std::u16string> keep) {
  if (!CanEdit(prop)) return 0;
  TRef<THashListIgnoreCase> names = New<THashListIgnoreCase>(251);
  for (const std::u16string& name : keep) names->GetKeyItem(name);
  TIniList* node = prop->Node.Get();
  int32_t removed = 0;
  for (int32_t i = node->Count() - 1; i >= 0; --i) {
    TIniItem* item = node->GetItem(i);
    if (!item || names->IsKeyExists(item->GetName())) continue;
    Delete(node, i);
    ++removed;
  }
  if (removed > 0 && !prop->IsSlideEffect()) prop->Manager->DoChange();
  return removed;
}

TIniItem* NewEffectRevision(TEffectProp* prop) {
  if (!prop) return nullptr;
  TEffectProp* target = prop;
  if (GetIsLocal(prop)) target = prop->Manager ? prop->Manager->FindEffect(GetEffID(prop)) : nullptr;
  if (!CanEdit(target)) return nullptr;
  TIniItem* item = target->FindPropIdent(u"revision", true);
  SetFloat(item, DateTime2VCLDateTime(GetGlobalTime()));
  return item;
}

int32_t SyncEffects(TZYLEffectManager* a, TZYLEffectManager* b) {
  if (!a || !b) return 0;
  int32_t result = 0;
  const int32_t count = a->GetCount();
  for (int32_t n = 0; n < count; ++n) {
    TEffectProp* p = a->GetEffect(n);
    TEffectProp* q = p ? b->FindEffect(GetEffID(p)) : nullptr;
    if (!q || q == p) continue;
    const double ra = OwnRevision(p);
    const double rb = OwnRevision(q);
    // A read-only side is left as it is and not reported updated.
    if (rb < ra && CanEdit(q)) {
      q->CopyFields(p, true);
      q->SetChecked(cbs_Unchecked);
      result |= 2;
    } else if (ra < rb && CanEdit(p)) {
      const TCheckBoxState checked = p->GetChecked();
      p->CopyFields(q, true);
      p->SetChecked(checked);
      result |= 1;
    }
    for (int32_t i : SectionIndices(p)) {
      TIniList* sa = p->GetResource(i, false);
      TIniList* sb = q->GetResource(i, false);
      // A side's new-section layout holds two entries: only more than that is content.
      const bool filledA = sa && sa->Count() > 1;
      const bool filledB = sb && sb->Count() > 2;
      if (filledB && !filledA && CanEdit(p)) {
        if (!sa) sa = p->GetResource(i, true);
        if (sa) sa->Assign(sb);
      } else if (filledA && !filledB && CanEdit(q)) {
        if (!sb) sb = q->GetResource(i, true);
        if (sb) sb->Assign(sa);
      }
      if (!sa && CanEdit(p)) p->GetResource(i, true);
      if (!sb && CanEdit(q)) q->GetResource(i, true);
    }
  }
  return result;
}

void DoSynchSlideEffect(int32_t track, int32_t slide, TZYLEffectManager* manager, TEffectProp* effect) {
  if (!manager || !effect || !effect->Node || manager->ReadOnly) return;
  TEffectProp* choice = manager->GetSlideEffect(track, slide);
  if (!choice || !choice->Node) return;
  if (!CompareFold(GetEffID(choice), GetEffID(effect)) || !(OwnRevision(choice) < OwnRevision(effect)))
    return;

  TRef<TIniSection> bits = New<TIniSection>();
  StoreBitset(choice, bits.Get());
  TRef<TIniSection> extras = New<TIniSection>();
  for (std::u16string_view name : {std::u16string_view(u"time"), std::u16string_view(u"smoothline")})
    if (TIniItem* own = choice->FindPropIdent(name, false))
      extras->GetIdent(own->GetName())->Data = own->Data;

  // The slide's object keeps its own name and type: only the contents are replaced.
  choice->Node->Assign(effect->Node.Get());
  choice->SetPropValue(u"ref", StoredId(effect));
  RestoreBitset(choice, bits.Get());
  for (int32_t i = 0; i < extras->Count(); ++i) {
    TIniItem* item = extras->GetItem(i);
    if (!item || item->Id().IsEmpty() || item->Data.IsEmpty()) continue;
    choice->SetPropValue(item->GetName(), item->GetValue());
  }
}

int32_t RepairLocalEffects(TZYLEffectManager* manager) {
  if (!manager || !manager->Data) return 0;
  const int32_t tracks = manager->Data->GetTracksCount();
  for (int32_t track = 0; track < tracks; ++track) {
    for (int32_t slide : ExistingSlideIndices(manager, track)) {
      TEffectProp* choice = manager->GetSlideEffect(track, slide);
      if (!choice || !IsCustom(choice)) continue;
      TEffectProp* effect = manager->FindEffect(GetEffID(choice));
      if (effect && OwnRevision(effect) > OwnRevision(choice))
        DoSynchSlideEffect(track, slide, manager, effect);
    }
  }
  return 0;
}

int32_t RemoveUnusedEffects_(TZYLEffectManager*) {
  return 0;
}

TRef<TIniSection> KeysToSection(TEffectProp* prop, const TCommaList& keys) {
  if (!prop) return nullptr;
  TRef<TIniSection> section = New<TIniSection>();
  for (int32_t i = 0; i < keys.GetCount(); ++i) {
    const std::u16string key = keys.GetItem(i);
    if (key.empty()) continue;
    if (TIniItem* item = prop->FindPropIdent(key, false))
      section->GetIdent(item->GetName())->Data = item->Data;
  }
  return section;
}

void SectionToEffect(TEffectProp* prop, TIniList* list) {
  if (!prop || !list) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIniItem* item = list->GetItem(i);
    if (item && item->IsIdent() && !item->Id().IsEmpty())
      prop->SetPropValue(item->GetName(), item->GetValue());
  }
}

TIniItem* FindItemByPath(TIniList* list, std::u16string_view path) {
  TIniList* current = list;
  size_t start = 0;
  while (current) {
    const size_t dot = path.find(u'.', start);
    const std::u16string_view part =
        path.substr(start, dot == std::u16string_view::npos ? path.npos : dot - start);
    if (part.empty()) return nullptr;
    if (dot == std::u16string_view::npos) return current->FindIdent(part);
    current = current->FindObject(part);
    start = dot + 1;
  }
  return nullptr;
}

TIniItem* FindUserProp(TEffectProp* prop, const TByteString& id) {
  const std::u16string wanted = id.ToString();
  for (TIniItem* definition : UserPropItems(prop))
    if (CompareFold(UserPropParam(definition->GetValue(), u"id"), wanted)) return definition;
  return nullptr;
}

void AddMissingItems(TIniList* source, TIniList* target) {
  if (!source || !target) return;
  for (int32_t i = 0; i < source->Count(); ++i) {
    TIniItem* item = source->GetItem(i);
    if (!item || !item->IsIdent() || item->Id().IsEmpty()) continue;
    const std::u16string name = item->GetName();
    if (!target->FindIdent(name)) target->GetIdent(name)->Data = item->Data;
  }
}

}  // namespace orv
