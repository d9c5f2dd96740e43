// Carrying a user's toolbar layout into a new default layout, and trimming a language file down to
// the entries that differ from its base language.

#include <string>
#include <unordered_set>
#include <vector>

#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

constexpr std::u16string_view ToolbarSections[] = {u"top-left", u"top-right", u"bottom-left",
                                                   u"statusbar-left"};

// The entry without its two-character suffix.
std::u16string DropSuffix(std::u16string_view value) {
  return std::u16string(value.substr(0, value.size() >= 2 ? value.size() - 2 : 0));
}

// Appends the values of "item1", "item2", ... up to the first missing number; the number read.
int32_t ReadItemList(TIniList* section, TStringList* list, bool dropSuffix) {
  if (!section) return 0;
  int32_t count = 0;
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    TIniItem* item = section->FindIdentNum(u"item", n);
    if (!item) break;
    const std::u16string value = item->GetValue();
    list->Add(dropSuffix ? DropSuffix(value) : value);
    ++count;
  }
  return count;
}

std::vector<std::u16string> Range(TStringList* list, int32_t first, int32_t count) {
  std::vector<std::u16string> values;
  for (int32_t i = first; i < first + count; ++i) values.push_back(list->GetString(i));
  return values;
}

// One section of the merged layout: the defaults the old layout still holds, in their order,
// followed by the old entries that are no defaults, numbered without a gap.
void MergeToolbarSection(TIniFile* result, std::u16string_view name,
                         const std::vector<std::u16string>& defaults,
                         const std::vector<std::u16string>& oldValues,
                         const std::unordered_set<std::u16string>& allDefaults,
                         const std::unordered_set<std::u16string>& allOldStripped) {
  TIniSection* section = result->FindSection(name);
  std::vector<std::u16string> values;
  bool changed = false;
  for (size_t p = 0; p < defaults.size(); ++p) {
    // The value as the section holds it, suffix included.
    const std::u16string stored = GetValue(FindIdentNum(section, u"item", int32_t(p) + 1));
    if (allOldStripped.count(defaults[p]))
      values.push_back(stored);
    else
      changed = true;
  }
  for (const std::u16string& value : oldValues) {
    if (allDefaults.count(DropSuffix(value))) continue;
    values.push_back(value);
    changed = true;
  }
  if (!changed) return;
  if (!section) section = result->GetSection(name);
  for (size_t i = 0; i < values.size(); ++i)
    section->GetIdentNum(u"item", int32_t(i) + 1)->SetValue(values[i]);
  // The numbers past the new end held defaults that were dropped.
  for (int32_t n = int32_t(values.size()) + 1; n <= int32_t(defaults.size()); ++n)
    if (TIniItem* item = section->FindIdentNum(u"item", n)) Delete(section, item->Index());
}

}  // namespace

TRef<TIniFile> ImportToolbarIni(TIniFile* defaults, TIniFile* old) {
  TRef<TIniFile> result = New<TIniFile>();
  if (defaults) result->Assign(defaults);
  // Without an earlier layout there is nothing to carry over; reading it as an empty one would
  // drop every default entry.
  if (!old) return result;

  TRef<TStringList> d = New<TStringList>();
  TRef<TStringList> o = New<TStringList>();
  int32_t dFirst[4], dCount[4], oFirst[4], oCount[4];
  for (size_t i = 0; i < 4; ++i) {
    dFirst[i] = d->GetCount();
    dCount[i] = ReadItemList(result->FindSection(ToolbarSections[i]), d.Get(), true);
    oFirst[i] = o->GetCount();
    oCount[i] = ReadItemList(old->FindSection(ToolbarSections[i]), o.Get(), false);
  }
  std::unordered_set<std::u16string> allDefaults, allOldStripped;
  for (int32_t i = 0; i < d->GetCount(); ++i) allDefaults.insert(d->GetString(i));
  for (int32_t i = 0; i < o->GetCount(); ++i) allOldStripped.insert(DropSuffix(o->GetString(i)));

  for (size_t i = 0; i < 4; ++i)
    MergeToolbarSection(result.Get(), ToolbarSections[i], Range(d.Get(), dFirst[i], dCount[i]),
                        Range(o.Get(), oFirst[i], oCount[i]), allDefaults, allOldStripped);
  return result;
}

void SubstractLngIni(TIniFile* ini, TIniFile* base) {
  if (!ini || !base) return;
  std::vector<TIniItem*> collected;
  TSectionList* sections = ini->Sections();
  for (int32_t s = 0; s < GetCount(sections); ++s) {
    TIniSection* section = sections->GetItem(s);
    TIniSection* baseSection = section ? base->FindSection(section->GetName()) : nullptr;
    if (!baseSection) continue;
    for (int32_t i = 0; i < section->Count(); ++i) {
      TIniItem* item = section->GetItem(i);
      if (!item || !item->IsIdent() || item->Id().IsEmpty()) continue;
      TIniItem* same = baseSection->FindIdent(item->GetName());
      if (same && same->IsIdent() && same->Data.GetLen() == item->Data.GetLen() &&
          same->Data.IsEqual(item->Data))
        collected.push_back(item);
    }
  }
  // Taken out only after the walk, so the positions walked stay valid.
  for (TIniItem* item : collected) Delete(item->Owner(), item->Index());
}

}  // namespace orv
