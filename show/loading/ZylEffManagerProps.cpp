/*
 * Puts one interface over two kinds of tree node: a slide's choice, of type "AnEffect", which
 * names its effect in "ref", and a show effect, which holds the settings itself. Reads and writes
 * branch on IsSlideEffect and reach the referenced effect through the owner, Manager. The kind and
 * the key list are kept in the prop, so code that retypes or refills the node has to refresh them.
 * Edits to a show effect are reported through Changed; a slide's own items change without a
 * report.
 */
#include "show/loading/ZylEffManagerProps.h"

#include "foundation/qxCaseFolding.h"

namespace orv {

namespace {

std::u16string Fold(std::u16string_view s) {
  return FoldCase(s, 1, int32_t(s.size()));
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && Fold(a) == Fold(b);
}

// Without a "key" item the list is empty, which GetChecked and SetChecked take as the sign to use
// the single "checked" item.
TCommaList KeysOf(TIniList* node) {
  TIniItem* key = node != nullptr ? node->FindIdent(u"key") : nullptr;
  return key != nullptr ? key->GetCommaList(',') : EmptyCommaList();
}

std::u16string ValueOf(TIniItem* item) {
  return item != nullptr ? item->GetValue() : std::u16string();
}

}  // namespace

// Each character is one option. "111" is checked, "000" and the empty text are unchecked, and
// "101" turns neutral at its second character, where the loop ends.
TCheckBoxState BitsetState(std::u16string_view text) {
  if (text.empty()) return cbs_Unchecked;
  TCheckBoxState state = text[0] == u'1' ? cbs_Checked : cbs_Unchecked;
  for (size_t i = 1; i < text.size() && state != cbs_Neutral; ++i) {
    if (state == cbs_Checked && text[i] == u'0')
      state = cbs_Neutral;
    else if (state == cbs_Unchecked && text[i] == u'1')
      state = cbs_Neutral;
  }
  return state;
}

// The length is kept, so each option stays at its position; an empty text is treated as one
// switched-off option.
std::u16string SetBitsetState(std::u16string_view text, TCheckBoxState state) {
  std::u16string bits(text.empty() ? std::u16string_view(u"0") : text);
  switch (state) {
    case cbs_Unchecked:
      bits.assign(bits.size(), u'0');
      break;
    case cbs_Checked:
      bits.assign(bits.size(), u'1');
      break;
    // Neutral leaves exactly one option on: "0110" becomes "0100" and "000" becomes "100". A
    // one-character text becomes "1", which BitsetState reads as checked.
    case cbs_Neutral: {
      size_t first = bits.find(u'1');
      if (first == std::u16string::npos) {
        bits[0] = u'1';
      } else {
        for (size_t i = first + 1; i < bits.size(); ++i)
          if (bits[i] == u'1') bits[i] = u'0';
      }
      break;
    }
  }
  return bits;
}

TEffectProp::TEffectProp(TIniList* node, TEffectPropOwner* manager) : Manager(manager), Node(node) {
  if (IsSlideEffect()) {
    TEffectProp* ref = Manager != nullptr ? Manager->FindEffect(GetEffID(this)) : nullptr;
    // A choice whose effect cannot be found falls back to the one key "checked", so its list is
    // not empty.
    KeyList =
        ref != nullptr ? KeysOf(ref->Node.Get()) : CommaList(TByteString(std::string_view("checked")), ',');
  } else {
    KeyList = KeysOf(Node.Get());
  }
}

void TEffectProp::Dispose() {
  Node = nullptr;
  TRefObject::Dispose();
}

bool TEffectProp::IsReadOnly() const {
  return Manager == nullptr || Manager->ReadOnly;
}

void TEffectProp::Changed() {
  if (!IsSlideEffect() && Manager != nullptr) Manager->DoChange();
}

bool TEffectProp::IsSlideEffect() {
  // 0 means not determined yet. A prop without a node is settled as -1, and the answer stays until
  // SlideKind is set to 0 again.
  if (SlideKind == 0)
    SlideKind = Node != nullptr && Node->GetData().CompareStringFoldCase(u"AnEffect") == 0 ? 1 : -1;
  return SlideKind == 1;
}

TEffectProp* TEffectProp::RefEffect() {
  if (!IsSlideEffect() || Manager == nullptr) return nullptr;
  return Manager->FindEffect(GetEffID(this));
}

// The id is case-folded, which is why callers may compare it with lower-case literals such as
// "quick".
std::u16string GetEffID(TEffectProp* prop) {
  if (prop == nullptr || prop->Node == nullptr) return {};
  if (prop->IsSlideEffect()) return Fold(ValueOf(prop->Node->FindIdent(u"ref")));
  return Fold(prop->Node->GetName());
}

TByteString GetEffType(TEffectProp* prop) {
  if (prop == nullptr || prop->Node == nullptr) return {};
  if (!prop->IsSlideEffect()) return prop->Node->GetData();
  TIniItem* ref = prop->Node->FindIdent(u"ref");
  if (ref == nullptr) return {};
  if (prop->Manager != nullptr) {
    int32_t index = prop->Manager->IndexOfEffect(ref->GetValue());
    if (index >= 0) {
      TEffectProp* effect = prop->Manager->GetEffect(index);
      if (effect != nullptr && effect->Node != nullptr) return effect->Node->GetData();
    }
  }
  // Reached when no stored effect has that name, as for a built-in one without a stored object;
  // the type kept on the "ref" item itself then answers.
  return ref->GetData();
}

bool GetIsLocal(TEffectProp* prop) {
  // For a slide choice this looks at the slide's own item; the referenced effect is not asked.
  TIniItem* item = prop != nullptr ? prop->FindPropIdent(u"islocal", false) : nullptr;
  return item != nullptr && item->ToBool(false);
}

double GetRevision(TEffectProp* prop) {
  if (prop == nullptr) return 0;
  if (prop->IsSlideEffect()) {
    // A choice reports the revision its effect has now, not a "revision" item of its own.
    TEffectProp* ref = prop->RefEffect();
    return ref != nullptr ? GetRevision(ref) : 0;
  }
  TIniItem* item = prop->FindPropIdent(u"revision", false);
  return item != nullptr ? item->ToFloat(0) : 0;
}

int32_t GetStdEffectNum(TEffectProp* prop) {
  if (prop == nullptr || prop->Node == nullptr) return 3;
  if (prop->IsSlideEffect()) {
    if (prop->Manager != nullptr) {
      TIniItem* ref = prop->Node->FindIdent(u"ref");
      int32_t index = ref != nullptr ? prop->Manager->IndexOfEffect(ref->GetValue()) : -1;
      // A stored effect answers with its own "stdidx" before names are considered, so the fixed
      // numbers below serve only ids without a stored object.
      if (index >= 0) return GetStdEffectNum(prop->Manager->GetEffect(index));
    }
    std::u16string id = GetEffID(prop);
    if (id == u"default") return 0;
    if (id == u"defowntime") return 1;
    if (id == u"quick") return 3;
    return 2;
  }
  TIniItem* item = prop->Node->FindIdent(u"stdidx");
  return item != nullptr ? item->ToInt(-1) : -1;
}

std::u16string PathToResource(TEffectProp* prop) {
  if (prop == nullptr || prop->Manager == nullptr) return {};
  return prop->Manager->GetEffectFolder(GetEffID(prop));
}

// Nil is possible even with create: "time" belongs to the node's owner, and a node without one has
// no place for it.
TIniItem* TEffectProp::FindPropIdent(std::u16string_view name, bool create) {
  if (Node == nullptr) return nullptr;
  TIniList* holder = Node.Get();
  // A show effect has no time of its own: its time is the show-wide one of the container.
  if (!IsSlideEffect() && SameText(name, u"time")) holder = Node->Owner();
  if (holder == nullptr) return nullptr;
  return create ? holder->GetIdent(name) : holder->FindIdent(name);
}

std::u16string TEffectProp::GetPropValue(std::u16string_view name) {
  if (Node == nullptr) return {};
  if (IsSlideEffect()) {
    if (SameText(name, u"caption")) {
      TEffectProp* ref = RefEffect();
      return ref != nullptr && ref->Node != nullptr ? ValueOf(ref->Node->FindIdent(u"caption"))
                                                    : std::u16string();
    }
    // The slide's own item wins, then the stored effect, then the container. For "time" on a slide
    // without its own, a stored effect reads its owner's "time", and an id without a stored object
    // reads the container directly. An item missing from a stored effect gives an empty text, with
    // no further fallback.
    if (TIniItem* own = Node->FindIdent(name)) return own->GetValue();
    if (Manager == nullptr) return {};
    TIniItem* ref = Node->FindIdent(u"ref");
    int32_t index = ref != nullptr ? Manager->IndexOfEffect(ref->GetValue()) : -1;
    if (index >= 0) {
      TEffectProp* effect = Manager->GetEffect(index);
      return effect != nullptr ? effect->GetPropValue(name) : std::u16string();
    }
    TIniList* container = Manager->EffectsIni();
    return container != nullptr ? ValueOf(container->FindIdent(name)) : std::u16string();
  }
  if (SameText(name, u"time")) {
    if (GetEffID(this) == u"defowntime" && Node->Owner() == nullptr)
      return Manager != nullptr ? Manager->GetEffectTime() : std::u16string();
    TIniList* owner = Node->Owner();
    return owner != nullptr ? ValueOf(owner->FindIdent(u"time")) : std::u16string();
  }
  return ValueOf(Node->FindIdent(name));
}

bool TEffectProp::SetPropValue(std::u16string_view name, std::u16string_view value) {
  if (Node == nullptr || IsReadOnly()) return false;
  if (IsSlideEffect()) {
    // Names are compared exactly here, while the readers fold case, so pass "caption", "group" and
    // "time" in lower case.
    if (name == u"caption" || name == u"group") {
      if (TEffectProp* ref = RefEffect()) ref->SetPropValue(name, value);
    }
    Node->GetIdent(name)->SetValue(value);
    return true;
  }
  // Writing "time" through one show effect changes it for all effects under the same owner.
  TIniList* holder = name == u"time" ? Node->Owner() : Node.Get();
  // A built-in effect has no container to hold the time: report that nothing was written.
  if (holder == nullptr) return false;
  holder->GetIdent(name)->SetValue(value);
  Changed();
  return true;
}

void TEffectProp::SetEffectData(std::u16string_view name, std::u16string_view value) {
  if (Node == nullptr || IsReadOnly()) return;
  if (IsSlideEffect()) {
    // The slide's object must stay its "TheEffect" choice: renaming and retyping it would drop the
    // slide's transition. The referenced effect is renamed and the slide keeps referring to it.
    if (TEffectProp* ref = RefEffect()) {
      // An effect without an owner, such as a built-in one, is neither renamed nor retyped, and
      // "ref" then stays as it is.
      if (ref->Node != nullptr && ref->Node->Owner() != nullptr) {
        ref->SetEffectData(name, value);
        Node->GetIdent(u"ref")->SetValue(name);
      }
    }
    return;
  }
  Node->SetName(name);
  Node->Data = StringToByteString(value);
  // The new type may change the kind, and Changed asks for the kind at once, so the cached answer
  // has to go first.
  SlideKind = 0;
  Changed();
}

int32_t TEffectProp::GetTime() {
  if (Node == nullptr || Manager == nullptr) return 0;
  if (IsSlideEffect()) {
    std::u16string id = GetEffID(this);
    // With an empty random pool there is nothing to play, so the time is 0 whatever the container
    // says.
    if (id == u"default") return Manager->HasRandomEffects() ? Manager->GetTime() : 0;
    if (id == u"quick") return 0;
    if (id == u"defowntime") {
      if (!Manager->HasRandomEffects()) return 0;
      TIniItem* own = Node->FindIdent(u"time");
      if (own != nullptr) return own->ToInt(0);
      // This getter writes: the show-wide time is fixed into the slide on first asking. With a
      // container time of 2000 the slide keeps 2000 even if the container later changes to 3000.
      Node->GetIdent(u"time")->SetValue(Manager->GetEffectTime());
      return Manager->GetTime();
    }
    TIniItem* own = Node->FindIdent(u"time");
    return own != nullptr ? own->ToInt(0) : 0;
  }
  TIniItem* time = FindPropIdent(u"time", false);
  return time != nullptr ? time->ToInt(0) : Manager->GetTime();
}

TCommaList TEffectProp::GetKeyList() {
  if (IsSlideEffect()) {
    // The effect's present list is returned, whereas the slide's own KeyList, used by GetChecked,
    // dates from construction or the last CopyFields.
    TEffectProp* ref = RefEffect();
    return ref != nullptr ? ref->KeyList : EmptyCommaList();
  }
  return KeyList;
}

TCheckBoxState TEffectProp::GetChecked() {
  if (Node == nullptr) return cbs_Unchecked;
  if (KeyList.GetCount() == 0) {
    TIniItem* checked = FindPropIdent(u"checked", false);
    return checked != nullptr && checked->ToBool(false) ? cbs_Checked : cbs_Unchecked;
  }
  TCheckBoxState state = cbs_Checked;
  for (int32_t i = 0; i < KeyList.GetCount(); ++i) {
    TCheckBoxState keyState = BitsetState(ValueOf(FindPropIdent(KeyList.GetItem(i), false)));
    // One key with all options off decides the whole: "11" with "00" is unchecked, while "11" with
    // "10" is neutral. A missing item counts as off.
    if (keyState == cbs_Unchecked) return cbs_Unchecked;
    if (keyState == cbs_Neutral) state = cbs_Neutral;
  }
  return state;
}

void TEffectProp::SetChecked(TCheckBoxState state) {
  if (Node == nullptr || IsReadOnly()) return;
  // Neutral is applied even when already neutral, because "0110" still has to be cut down to
  // "0100".
  if (state != cbs_Neutral && GetChecked() == state) return;
  if (KeyList.GetCount() > 0) {
    for (int32_t i = 0; i < KeyList.GetCount(); ++i) {
      std::u16string key = KeyList.GetItem(i);
      // GetIdent makes missing items, so an empty key would add one without a name.
      if (key.empty()) continue;
      TIniItem* item = Node->GetIdent(key);
      item->SetValue(SetBitsetState(item->GetValue(), state));
    }
  } else {
    // A single item has no neutral form; neutral is stored as "1" and reads back as checked.
    SetPropValue(u"checked", state == cbs_Unchecked ? u"0" : u"1");
  }
  Changed();
}

void TEffectProp::Clear() {
  if (Node != nullptr) Node->Clear();
}

void TEffectProp::Assign(TEffectProp* src, bool withSections) {
  if (src == nullptr || IsReadOnly()) return;
  // Name and type come before the fields because CopyFields branches on this prop's kind, which
  // the type decides. The name passed on is the folded id, for a slide source that of its effect.
  SetEffectData(GetEffID(src), GetEffType(src).ToString());
  CopyFields(src, withSections);
  SlideKind = 0;
}

bool TEffectProp::CopyFields(TEffectProp* src, bool withSections) {
  if (src == nullptr || src == this || Node == nullptr || src->Node == nullptr || IsReadOnly()) return false;
  // The items are copied first, since the effect lookup, section references and key list below are
  // read from the copied node.
  Node->Assign(src->Node.Get());
  // When one prop is a choice and the other a show effect, only the items are taken over; sections
  // and KeyList stay untouched.
  if (IsSlideEffect() && src->IsSlideEffect()) {
    TEffectProp* ref = RefEffect();
    ORV_ASSERT(ref != nullptr, "");
    KeyList = ref != nullptr ? KeysOf(ref->Node.Get()) : EmptyCommaList();
  } else if (!IsSlideEffect() && !src->IsSlideEffect()) {
    if (withSections) {
      int32_t count = src->GetSectionsCount();
      // The walk stops at the first index for which this prop has no section reference; a section
      // absent in the source is skipped before one is made here.
      for (int32_t i = 0; i < count && GetSectionRef(i) != nullptr; ++i) {
        TIniList* from = src->GetResource(i, false);
        if (from == nullptr) continue;
        TIniList* to = GetResource(i, true);
        if (to != nullptr) to->Assign(from);
      }
    }
    KeyList = KeysOf(Node.Get());
  }
  Changed();
  return false;
}

}  // namespace orv
