// Key frames of object descriptions and the description's key-frame operations.

#include <cmath>

#include "foundation/qxSort2.h"
#include "show/props/qxZylObjectProps.h"

namespace orv {

// Keeps the key frames of an object description in step with their "KeyPoint" blocks in the INI
// tree. SetSrc parses a block into times, values, modifiers and filters; SetValue and SetGroups
// write to the block at once, while SetTime and SetOrigin change memory alone until WriteTime or
// WriteTimes stores the result. Time is held as an absolute slide time, and an origin only shapes
// how it is written. Each change raises the owner's list revision. Code that changes a Time must
// run ReorderKeyFrames before relying on order; the blocks are moved later, when NeedIniReorder is
// seen on writing.
const char16_t* const KFORIGINNAMES[4] = {u"SlideBegin", u"PrevEffectEnd", u"NextEffectBegin", u"SlideEnd"};

namespace {

// These kinds carry no groups at all: SetSrc gives their key frames an empty set, and SetValue,
// SetGroups and AddKeyFrame do nothing for them. A null description is not fixed.
bool IsFixedKind(const TZylObjectProps* props) {
  return props && (props->ObjType == pot_Splitter || props->ObjType == pot_MaskStencil ||
                   props->ObjType == pot_MaskContent);
}

// Drops the group bits that a kind can't animate. For a requested set of 255, audio keeps 6 (bits
// 1 and 2), text keeps 127 and an unknown kind keeps 63. Without a description there is nothing to
// mask by, so the set passes through.
TGroupSet MaskGroups(const TZylObjectProps* props, int32_t groups) {
  if (!props) return TGroupSet(groups);
  switch (props->ObjType) {
    case pot_Splitter:
    case pot_MaskStencil:
    case pot_MaskContent:
      return 0;
    case pot_Audio:
      return TGroupSet(groups & 6);
    case pot_StaticImage:
    case pot_Video:
      return TGroupSet(groups);
    case pot_Frame:
    case pot_Box:
    case pot_AniImage:
    case pot_Text:
    case pot_Button:
    case pot_MaskRoot:
      return TGroupSet(groups & 127);
    default:
      return TGroupSet(groups & 63);
  }
}

// Whole milliseconds, halves to even; clamped to the 32-bit range.
int32_t RoundMs(double x) {
  const double r = std::nearbyint(x);
  // The test is negated so that NaN, which fails every comparison, also ends here and never
  // reaches the cast, which would be undefined for it.
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return int32_t(r);
}

TByteString FixedText(double value, int32_t decimals) {
  TByteStringBuilder b;
  b.InsertFloat(-1, value, decimals);
  return b.Close();
}

std::u16string KeyPointName(int32_t n) {
  std::u16string name = u"KeyPoint";
  name += IntToStr(n);
  return name;
}

void CountRevision(TZylObjectProps* owner) {
  if (owner) owner->KeyFrames.SetModified(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TZylKeyFrame

void TZylKeyFrame::ClearModsAndFilters() {
  ModListClear(GroupMods);
  ModListClear(ValueMods);
  FreeFilters(Filters);
  if (Mods) Mods->Clear();
}

void TZylKeyFrame::Dispose() {
  // A key frame still in a list takes itself out by Index, which must therefore equal its
  // position. The list's Delete hands back the pointer without freeing it, so the object isn't
  // freed a second time. Clenup clears Owner beforehand and so skips this branch.
  if (TZylObjectProps* owner = Owner) {
    Owner = nullptr;
    CountRevision(owner);
    TZylKeyFrame* removed = owner->KeyFrames.Delete(Index);
    if (removed != this) ORV_ASSERT_FAIL(ClassName() + " Index mismatch");
    if (owner->KeyFrames.Count <= 1) owner->ResetKFGroups();
  }
  ClearModsAndFilters();
  Mods = nullptr;
  TRefObject::Dispose();
}

// Fields with a component slot are read from the already split Components, the others straight
// from their own ident. Components must be up to date before this runs, or slot fields keep their
// former values.
void TZylKeyFrame::ReadValues() {
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
    const TAnimatedFieldDesk& f = ANIFIELDS[i];
    if (CompSlot[i] >= 0)
      FValues[i] = float(Components[CompSlot[i]].ToFloat(f.Component, f.Default));
    else
      FValues[i] = float(ToFloat(orv::FindIdent(Src, f.IniKey), f.Default));
  }
}

void TZylKeyFrame::SetSrc(TIniList* block, const TZylSlideTimes& times) {
  Smooth = 0;
  Src = block;
  Groups = IsFixedKind(Owner) ? 0 : MaskGroups(Owner, ToInt(orv::FindIdent(Src, u"grps"), DEFGROUPSET));
  static const std::u16string_view OriginWords[4] = {KFORIGINNAMES[0], KFORIGINNAMES[1], KFORIGINNAMES[2],
                                                     KFORIGINNAMES[3]};
  Origin = TKeyFrameOrigin(Select(orv::FindIdent(Src, u"Origin"), OriginWords, true, kfo_SlideBegin));
  const TByteString timeText = GetData(orv::FindIdent(Src, u"Time"));
  const TCodeSet dot{'.'};
  const int32_t dotPos = timeText.ScanTo(0, dot);
  // The stored number is an offset from the origin, so the origin's slide time is added to make
  // Time absolute. With Duration 8000, EffectOut 1500, origin NextEffectBegin and a stored -200,
  // Time becomes 8000 - 1500 - 200 = 6300. Text from the first dot on is ignored.
  const double originTime = Origin == kfo_SlideBegin      ? 0
                            : Origin == kfo_PrevEffectEnd ? times.EffectIn
                            : Origin == kfo_SlideEnd      ? times.Duration
                                                          : double(times.Duration) - times.EffectOut;
  Time = timeText.ToIntDef(0, 0, dotPos) + originTime;
  for (int32_t slot = 0; slot < COMPSLOTCOUNT; ++slot)
    Components[slot] = CommaList(GetData(ParsePath(Src, ANIFIELDS[SlotBase[slot]].IniKey)), ',');
  ReadValues();

  // Modifiers and filters: the old ones are offered for reuse in load order.
  if (Mods) Mods->Clear();
  // The old ranges are saved before the reset because they decide below whether a field or group
  // had a chain to reuse.
  const TByteRange oldValueRange = ValueMods.Range;
  const TByteRange oldGroupRange = GroupMods.Range;
  std::vector<TRef<TObjectFilter>> oldValue = std::move(ValueMods.Items);
  std::vector<TRef<TObjectFilter>> oldGroup = std::move(GroupMods.Items);
  ValueMods.Items.clear();
  GroupMods.Items.clear();
  ValueMods.Range = EMPTYRANGE;
  GroupMods.Range = EMPTYRANGE;
  for (auto& chain : oldValue) chain = InvertFiltersList(std::move(chain));
  for (auto& chain : oldGroup) chain = InvertFiltersList(std::move(chain));
  TRef<TObjectFilter> oldFilters = InvertFiltersList(std::move(Filters));

  // Fills a new or reused modifier from its block; false means the modifier doesn't accept the
  // block. A modifier without a field acts on a whole group, and applies to the value only if it
  // is a time modifier. An enabled "smooth" group modifier also sets the key frame's Smooth, 50
  // giving 0.5; with several of them, the last one wins.
  auto configure = [this](TZylObjectMod* mod, TIniList* modBlock, const TModDst& dst) {
    mod->IsTime = dst.IsTime;
    mod->IsGroupMod = dst.Field < 0;
    mod->AppliesToValue = !mod->IsGroupMod || dst.IsTime;
    if (!UpdateSrc(mod, modBlock)) return false;
    if (!mod->Disabled && mod->IsGroupMod &&
        GetData(orv::FindIdent(modBlock, u"fn")).IsEqual(TByteString("smooth")))
      Smooth = float(ToInt(orv::FindIdent(modBlock, u"Smooth"), 0) / 100.0);
    return true;
  };

  TObjectList* children = Src ? Src->Objects() : nullptr;
  for (int32_t c = 0; c < GetCount(children); ++c) {
    TIniList* child = children->GetItem(c);
    if (child->Data.CompareStringFoldCase(u"Filter") == 0) {
      TRef<TObjectFilter> f;
      // Only the head of the remaining old chain is offered to each block. If it accepts, it is
      // cut off and reused; if not, the whole rest is freed and later blocks get new filters. With
      // old filters A, B, C and blocks A, X, C, A is reused, B and C are freed, and X and C are
      // created.
      if (oldFilters && UpdateSrc(oldFilters.Get(), child)) {
        TRef<TObjectFilter> rest = CutTail(oldFilters.Get());
        f = std::move(oldFilters);
        oldFilters = std::move(rest);
      } else {
        FreeFilters(oldFilters);
        f = GetObjectFilter(child);
      }
      if (f) Filters = BindTo(std::move(f), std::move(Filters));
    } else if (child->Data.CompareStringFoldCase(u"Mod") == 0) {
      TModDst dst;
      if (!ParseDst(GetData(orv::FindIdent(child, u"dst")), dst)) continue;
      TRef<TObjectFilter>* slot = nullptr;
      if (dst.Field >= 0 && InByteRange(dst.Field, oldValueRange) && dst.Field < int32_t(oldValue.size()))
        slot = &oldValue[size_t(dst.Field)];
      else if (InByteRange(dst.Group, oldGroupRange) && dst.Group < int32_t(oldGroup.size()))
        slot = &oldGroup[size_t(dst.Group)];
      TRef<TZylObjectMod> mod;
      if (slot && *slot) {
        auto* head = dynamic_cast<TZylObjectMod*>(slot->Get());
        ORV_ASSERT(head, "");
        if (head && configure(head, child, dst)) {
          TRef<TObjectFilter> rest = CutTail(head);
          // Takes a reference to the head before the slot is overwritten, since the slot's own
          // reference is dropped by that assignment.
          mod = TRef<TZylObjectMod>(head);
          *slot = std::move(rest);
        } else {
          FreeFilters(*slot);
        }
      }
      if (!mod) {
        mod = New<TZylObjectMod>();
        if (Owner) mod->OnGetParam = TOnGetParam::Of<&TZylObjectProps::OnGetParam>(Owner);
        // A new modifier that refuses its block is released here and enters neither Mods nor a
        // chain.
        if (!configure(mod.Get(), child, dst)) continue;
        mod->DstGroup = dst.Group;
      }
      if (!Mods) Mods = New<TList>();
      // The bare pointer has to be stored before the move below, which leaves mod empty.
      Mods->Add(mod.Get());
      if (dst.Field >= 0)
        ModListAdd(ValueMods, dst.Field, std::move(mod));
      else
        ModListAdd(GroupMods, dst.Group, std::move(mod));
    }
  }
  // What no block claimed is freed, so modifiers and filters whose blocks have gone don't outlive
  // the reload.
  for (auto& chain : oldValue) FreeFilters(chain);
  for (auto& chain : oldGroup) FreeFilters(chain);
  FreeFilters(oldFilters);
}

bool TZylKeyFrame::GetValue(int32_t field, float& value) const {
  if (field < 0 || field >= ANIFIELDCOUNT) {
    ORV_ASSERT_FAIL("");
    value = 0;
    return false;
  }
  if (Groups & (1u << ANIFIELDS[field].Group)) {
    value = FValues[field];
    return true;
  }
  // FValues may hold a number from the block even though the group is off; it is ignored here. The
  // false result lets AddKeyFrame fall back to the current value.
  value = ANIFIELDS[field].Default;
  return false;
}

// Writes the value into the block first and then rereads, so memory holds what the text holds. For
// a field without a slot that means rounding to 6 decimals.
void TZylKeyFrame::SetValue(int32_t field, float value) {
  if (field < 0 || field >= ANIFIELDCOUNT) {
    ORV_ASSERT_FAIL("");
    return;
  }
  if (IsFixedKind(Owner) || !Src) return;
  const TAnimatedFieldDesk& f = ANIFIELDS[field];
  const int32_t slot = CompSlot[field];
  if (slot < 0) {
    Src->GetIdent(f.IniKey)->Data = FixedText(value, 6);
  } else {
    const TCommaList& old = Components[slot];
    // A list too short for the component is lengthened, and the other entries keep their text.
    // Setting component 2 of "10,20" gives n = Max(2, 3) = 3: 10, 20 and the new number.
    const int32_t n = Max(old.GetCount(), f.Component + 1);
    TByteStringBuilder b;
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) b.AddByte(',');
      if (i == f.Component)
        b.InsertFloat(-1, value, 16);
      else
        b.Insert(-1, old.GetByteString(i));
    }
    const TByteString text = b.Close();
    Src->GetIdent(ANIFIELDS[SlotBase[slot]].IniKey)->Data = text;
    // ReadValues takes slot fields from Components, not from the block, so the split list has to
    // be replaced together with the text.
    Components[slot] = CommaList(text, ',');
  }
  ReadValues();
  // Setting one field turns on its whole group. The group's other fields then also count as set,
  // with their block values or defaults.
  Groups = TGroupSet(Groups | (1u << f.Group));
  Src->GetIdent(u"grps")->SetInt(Groups);
  CountRevision(Owner);
}

// Neither the block nor the list order follows; the caller has to reorder and write.
void TZylKeyFrame::SetTime(double time) {
  Time = time;
  CountRevision(Owner);
}

// The key frame doesn't move, as Time is absolute; only its distance to the origin changes. Time
// 6300 measured from SlideEnd of an 8000 slide is -1700.
void TZylKeyFrame::SetOrigin(TKeyFrameOrigin origin) {
  Origin = origin;
  CountRevision(Owner);
}

double TZylKeyFrame::GetOriginTime(TKeyFrameOrigin origin) const {
  if (!Owner) return 0;
  const TZylSlideTimes& t = Owner->SlideTimes;
  switch (origin) {
    case kfo_PrevEffectEnd:
      return t.EffectIn;
    case kfo_NextEffectBegin:
      return double(t.Duration) - t.EffectOut;
    case kfo_SlideEnd:
      return t.Duration;
    default:
      return 0;
  }
}

void TZylKeyFrame::SetGroups(TGroupSet groups) {
  if (IsFixedKind(Owner)) return;
  groups = MaskGroups(Owner, groups);
  // Compared after masking, so asking for groups the kind can't have doesn't count as a change.
  if (groups == Groups) return;
  Groups = groups;
  if (Src) Src->GetIdent(u"grps")->SetInt(Groups);
  CountRevision(Owner);
}

// The colour group is answered by the filter chain, the others by value modifiers on the group's
// fields, with Hi exclusive.
bool TZylKeyFrame::IsAssignedGroupValueMods(int32_t group) const {
  if (group == COLORGROUP) return bool(Filters);
  if (group < 0 || group >= GROUPCOUNT) return false;
  const TByteRange r = GROUPRANGES[group];
  for (int32_t i = r.Lo; i < r.Hi; ++i)
    if (IsModAssigned(ValueMods, i)) return true;
  return false;
}

TZylObjectMod* TZylKeyFrame::GetMod(int32_t i) const {
  return Mods ? static_cast<TZylObjectMod*>(Mods->GetItems(i)) : nullptr;
}

int32_t TZylKeyFrame::GetModsCount() const {
  return Mods ? Mods->Count() : 0;
}

// The origin is chosen afresh from where Time lies, in the order listed; the Origin field is not
// consulted. With EffectIn 2000, a Time of 2000 is written as PrevEffectEnd with 0, and 2500 as
// SlideBegin with 2500. Under AbsoluteOrigins, SlideBegin is used throughout.
void TZylKeyFrame::WriteTime() {
  if (!Src) return;
  TKeyFrameOrigin origin = kfo_SlideBegin;
  if (!Owner || !Owner->AbsoluteOrigins) {
    for (TKeyFrameOrigin o : {kfo_PrevEffectEnd, kfo_NextEffectBegin, kfo_SlideEnd})
      if (std::fabs(GetOriginTime(o) - Time) < 1e-4) {
        origin = o;
        break;
      }
  }
  ParsePath(Src, u"Origin")->SetValue(KFORIGINNAMES[origin]);
  ParsePath(Src, u"Time")->SetInt(RoundMs(Time - GetOriginTime(origin)));
  if (Owner && Owner->KeyFrames.NeedIniReorder) Owner->IniReorderKF();
}

TRef<TIniItem> TZylKeyFrame::Delete() {
  // The last remaining key frame keeps its block, as does one whose block is not in a tree; both
  // give nil. After success the key frame stays in the list with a null Src, which the block loops
  // below skip.
  if (!Owner || Owner->KeyFrames.Count <= 1 || !Src || !Src->Owner()) return nullptr;
  TIniList* block = Src;
  Src = nullptr;
  block->Remove();
  return TRef<TIniItem>::Adopt(block);
}

// ---------------------------------------------------------------------------------------------
// TZylKeyFrameList

int32_t TZylKeyFrameList::Alloc() {
  // Items.size() is the capacity (8, 16, 32 and so on) and Count the number in use, so loops must
  // run to Count.
  if (Count >= int32_t(Items.size())) {
    const size_t capacity = Items.empty() ? 8 : Items.size() * 2;
    ORV_ASSERT(capacity > Items.size(), "Key frame list can't grow");
    Items.resize(capacity, nullptr);
  }
  Items[size_t(Count)] = nullptr;
  return Count++;
}

TZylKeyFrame* TZylKeyFrameList::GetItem(int32_t i) const {
  return i >= 0 && i < Count ? Items[size_t(i)] : nullptr;
}

void TZylKeyFrameList::SetModified(bool on) {
  if (on)
    ++Revision;
  else
    SavedRevision = Revision;
}

// Works from the end, so no entry has to be shifted or renumbered. Owner is cleared before Free to
// keep Dispose from calling back into this list. A negative first empties the list.
void TZylKeyFrameList::Clenup(int32_t first) {
  first = Max(first, 0);
  while (Count > first) {
    TZylKeyFrame* kf = Items[size_t(Count - 1)];
    Items[size_t(Count - 1)] = nullptr;
    --Count;
    if (!kf) continue;
    kf->ClearModsAndFilters();
    kf->Owner = nullptr;
    Free(kf);
  }
}

TZylKeyFrame* TZylKeyFrameList::Delete(int32_t i) {
  if (i < 0 || i >= Count) return nullptr;
  TZylKeyFrame* kf = Items[size_t(i)];
  for (int32_t j = i; j + 1 < Count; ++j) {
    Items[size_t(j)] = Items[size_t(j + 1)];
    // Index must stay equal to the position, because Dispose finds its entry by it.
    if (Items[size_t(j)]) Items[size_t(j)]->Index = j;
  }
  --Count;
  Items[size_t(Count)] = nullptr;
  SetModified(true);
  return kf;
}

// ---------------------------------------------------------------------------------------------
// Key-frame operations of the description

TZylKeyFrame* TZylObjectProps::AllocKeyFrame() {
  TRef<TZylKeyFrame> kf = New<TZylKeyFrame>();
  kf->Owner = this;
  kf->Index = KeyFrames.Alloc();
  KeyFrames.Items[size_t(kf->Index)] = kf.Get();
  return kf.Detach();
}

TZylKeyFrame* TZylObjectProps::InsertKeyFrame(TKeyFrameOrigin /*origin*/, double time) {
  if (!Src) return nullptr;
  TZylKeyFrame* kf = AllocKeyFrame();
  // AllocKeyFrame has already raised Count, so it is the new number itself: a fourth key frame
  // becomes KeyPoint4.
  TRef<TIniObject> block = TIniObject::Create(Src, KeyPointName(KeyFrames.Count), u"KeyPoint");
  block->GetIdent(u"Origin")->SetValue(KFORIGINNAMES[kfo_SlideBegin]);
  block->GetIdent(u"Time")->SetInt(RoundMs(time));
  kf->SetSrc(block.Get(), SlideTimes);
  KeyFrames.SetModified(true);
  ReorderKeyFrames();
  return kf;
}

void TZylObjectProps::ReorderKeyFrames() {
  if (KeyFrames.Count < 2) return;
  struct TSorter {
    TZylKeyFrameList* List;
    int32_t Compare(int32_t i, int32_t j) {
      const TZylKeyFrame* a = List->Items[size_t(i)];
      const TZylKeyFrame* b = List->Items[size_t(j)];
      if (a->Time < b->Time) return -1;
      if (a->Time > b->Time) return 1;
      // During the sort Index still holds the old position, which keeps key frames with equal
      // times in their former order. For that reason Exchange swaps only the pointers, and
      // renumbering waits until the sort is done.
      return a->Index < b->Index ? -1 : (a->Index > b->Index ? 1 : 0);
    }
    void Exchange(int32_t i, int32_t j) { std::swap(List->Items[size_t(i)], List->Items[size_t(j)]); }
  } sorter{&KeyFrames};
  QuickSort(SortMethods(TCompareItemsFunc::Of<&TSorter::Compare>(&sorter),
                        TExchangeItemsProc::Of<&TSorter::Exchange>(&sorter)),
            0, KeyFrames.Count - 1);
  bool changed = false;
  for (int32_t i = 0; i < KeyFrames.Count; ++i) {
    TZylKeyFrame* kf = KeyFrames.Items[size_t(i)];
    if (kf->Index != i) changed = true;
    kf->Index = i;
  }
  // Only the list is in order now; the blocks follow in IniReorderKF when times are next written.
  if (changed) KeyFrames.NeedIniReorder = true;
}

void TZylObjectProps::IniReorderKF() {
  if (!Src) return;
  int32_t p = INT32_MAX;
  std::vector<TIniList*> blocks;
  for (int32_t i = 0; i < KeyFrames.Count; ++i) {
    TIniList* block = KeyFrames.Items[size_t(i)]->Src;
    if (!block || block->Owner() != Src) continue;
    // Blocks leave in key-frame order, yet the smallest index seen is still the place of the first
    // block in the tree, as nothing before it has been removed. All blocks are put back side by
    // side from there: blocks at 2 and 5 end up at 2 and 3.
    p = Min(p, block->Index());
    block->Remove();  // the tree's reference passes to us
    blocks.push_back(block);
  }
  int32_t pos = p;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // A refused block's reference is released by the list.
    if (!Src->Insert(pos, TRef<TIniItem>::Adopt(blocks[i]))) continue;
    blocks[i]->SetName(KeyPointName(int32_t(i) + 1));
    ++pos;
  }
  KeyFrames.NeedIniReorder = false;
}

void TZylObjectProps::UpdateIniKFNames() {
  int32_t j = 0;
  for (int32_t i = 0; i < KeyFrames.Count; ++i) {
    TIniList* block = KeyFrames.Items[size_t(i)]->Src;
    if (!block || !Src || block->Owner() != Src) continue;
    // While i equals j no block has been missed and names are left alone. If the second of three
    // key frames has lost its block, the third arrives with i = 2 and j = 1 and is renamed
    // KeyPoint2.
    if (i > j) block->SetName(KeyPointName(j + 1));
    ++j;
  }
}

void TZylObjectProps::WriteTimes(bool recursive, bool visDeltas) {
  // Done up front so that the WriteTime calls below don't each have to check out of order blocks.
  if (KeyFrames.NeedIniReorder) IniReorderKF();
  for (int32_t i = 0; i < KeyFrames.Count; ++i) KeyFrames.Items[size_t(i)]->WriteTime();
  if (visDeltas) {
    // Both deltas are read while the old TimeScale still stands, then stored as whole numbers once
    // it is 1.
    const double d0 = GetVisDelta(0);
    const double d1 = GetVisDelta(1);
    TimeScale = 1;
    SetVisDelta(0, std::nearbyint(d0));
    SetVisDelta(1, std::nearbyint(d1));
  }
  if (recursive)
    for (int32_t i = 0; i < Items.Count; ++i) Items.GetItem(i)->WriteTimes(true, visDeltas);
}

void TZylObjectProps::SetSlideTimes(const TZylSlideTimes& times, float scale, bool keepOrigins) {
  SlideTimes = times;
  AbsoluteOrigins = !keepOrigins;
  // Zero, negative and tiny scales count as 1, and the children receive the corrected value.
  if (scale < 1e-4f) scale = 1;
  TimeScale = scale;
  const bool wasModified = KeyFrames.GetModified();
  bool broken = false;
  for (int32_t i = 0; i < KeyFrames.Count; ++i) {
    TZylKeyFrame* kf = KeyFrames.Items[size_t(i)];
    // Times are stretched from the slide's beginning and rounded, halves to even: 1001 at scale
    // 0.5 gives 500.5 and so 500. The blocks keep their old text until times are written.
    kf->SetTime(std::nearbyint(double(scale) * kf->Time));
    if (i > 0 && KeyFrames.Items[size_t(i - 1)]->Time > kf->Time) broken = true;
  }
  if (broken) ReorderKeyFrames();
  // SetTime raised the revision for each key frame; a list that was unmodified before is marked
  // saved again, so rescaling alone doesn't count as an edit.
  if (!wasModified) KeyFrames.SetModified(false);
  ResetKFGroups();
  for (int32_t i = 0; i < Items.Count; ++i) Items.GetItem(i)->SetSlideTimes(times, scale, keepOrigins);
}

void TZylObjectProps::ResetKFGroups() {
  for (TKFGroupInfo& g : Groups) g = TKFGroupInfo();
  LastKFRevision = 0;
}

void TZylObjectProps::UpdateKeyFrames(bool reorder) {
  if (reorder) ReorderKeyFrames();
  if (KeyFrames.Count >= 2) ResetKFGroups();
  KeyFrames.SetModified(true);
}

TZylKeyFrame* AddKeyFrame(TZylObjectProps* props, double time, TZylKeyFrame* templ) {
  if (!props || IsFixedKind(props) || !props->Src) return nullptr;
  TIniList* src = props->Src;
  // After the block of the last key frame at or before time; else where the first key frame's block
  // (or the first child block) stands.
  int32_t pos = -1;
  for (int32_t i = 0; i < props->KeyFrames.Count; ++i) {
    TZylKeyFrame* kf = props->KeyFrames.Items[size_t(i)];
    if (kf->Time <= time && kf->Src && kf->Src->Owner() == src) pos = kf->Src->Index() + 1;
  }
  if (pos < 0) {
    TZylKeyFrame* first = props->KeyFrames.GetItem(0);
    if (first && first->Src && first->Src->Owner() == src)
      pos = first->Src->Index();
    else if (TIniObject* child = src->FindFirstObject())
      pos = child->Index();
    else
      pos = 0;
  }
  // Count doesn't include the new key frame yet, hence the + 1, unlike in InsertKeyFrame.
  TRef<TIniObject> block = New<TIniObject>(KeyPointName(props->KeyFrames.Count + 1), u"KeyPoint");
  TIniObject* raw = block.Get();
  // The block goes in before a key frame is allocated, so a refusal leaves the list untouched.
  if (!src->Insert(pos, block)) return nullptr;
  TZylKeyFrame* kf = props->AllocKeyFrame();
  kf->SetSrc(raw, props->SlideTimes);
  // Has to follow SetSrc, which reads Time from the still empty block and would overwrite it.
  kf->SetTime(time);
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
    float v = 0;
    // The template supplies the fields of groups it sets; the rest come from the description's
    // current values.
    if (!(templ && templ->GetValue(i, v))) v = props->Values[i];
    kf->SetValue(i, v);
  }
  // The loop above turned on the group of each field it wrote, so the set is cut back afterwards.
  // Without a template no group stays on, though the values remain in the block.
  kf->SetGroups(templ ? templ->Groups : 0);
  props->ReorderKeyFrames();
  // Stores Origin and Time in the new block and, if the sort moved anything, puts the blocks in
  // time order and renames them.
  props->WriteTimes(false, false);
  return kf;
}

}  // namespace orv
