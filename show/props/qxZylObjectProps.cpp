/*
 * Builds and maintains the tree of object descriptions that mirrors the blocks of a project. Load
 * walks the child blocks of its source, turns "KeyPoint" blocks into key frames and the others
 * into child descriptions, and calls itself for each child. It can run again on a loaded tree and
 * then reuses children by GUID, so references to them stay valid. TZylObjectPropsList owns the
 * children, numbers them and finds them through a hash that is dropped when positions change. Most
 * setters write to the source block, and OnGetParam hands expressions getters that point into the
 * description.
 */
#include "show/props/qxZylObjectProps.h"

#include <cmath>

#include "foundation/qxUnits.h"

namespace orv {

// Indexed by the type's number; an empty entry has no name here and is skipped by the start check.
// The spelling may differ in case from TypeNames ("ViewPort" and "Viewport"), since the lookup
// ignores case.
const char16_t* const OBJECTTYPE2NAME[OBJECTTYPECOUNT] = {
    u"",       u"Frame", u"Box",      u"Splitter",    u"Image",       u"",     u"Text",
    u"Button", u"Video", u"ViewPort", u"MaskStencil", u"MaskContent", u"Audio"};

namespace {

struct TTypeName {
  const char16_t* Name;
  TZylObjectType Type;
};
constexpr TTypeName TypeNames[] = {
    {u"Frame", pot_Frame},
    {u"Box", pot_Box},
    {u"Splitter", pot_Splitter},
    {u"Image", pot_StaticImage},
    {u"AniImage", pot_AniImage},
    {u"Text", pot_Text},
    {u"Button", pot_Button},
    {u"Video", pot_Video},
    {u"Viewport", pot_MaskRoot},
    {u"MaskStencil", pot_MaskStencil},
    {u"MaskContent", pot_MaskContent},
    {u"Audio", pot_Audio},
};

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Checks that each name in OBJECTTYPE2NAME leads back to its own index through TypeNames, so a new
// named type has to be entered in both tables.
void StartObjectProps() {
  for (int32_t t = 0; t < OBJECTTYPECOUNT; ++t)
    if (OBJECTTYPE2NAME[t][0] != 0)
      ORV_ASSERT(ObjectName2Type(std::u16string_view(OBJECTTYPE2NAME[t])) == t, "");
}

TUnitRegistration ObjectPropsUnit(uo_qxZylObjectProps, "qxZylObjectProps", StartObjectProps, nullptr);

int32_t FindGroupSlice(const TByteString& name, int32_t start, int32_t length) {
  for (int32_t g = 0; g < GROUPCOUNT; ++g)
    if (name.CompareSubStringFoldCase(start, length, GROUPNAMES[g]) == 0) return g;
  return -1;
}

}  // namespace

TZylObjectType ObjectName2Type(std::u16string_view name) {
  if (name.empty()) return pot_Unknown;
  const char16_t first = LowerAscii(name[0]);
  for (const TTypeName& t : TypeNames) {
    // Comparing the first letters first spares building a byte string for entries that can't
    // match.
    if (LowerAscii(t.Name[0]) != first) continue;
    if (StringToByteString(t.Name).CompareStringFoldCase(name) == 0) return t.Type;
  }
  return pot_Unknown;
}

TZylObjectType ObjectName2Type(const TByteString& name) {
  return ObjectName2Type(name.ToString());
}

// ---------------------------------------------------------------------------------------------
// Child lists

int32_t TZylObjectPropsList::Alloc() {
  // The capacity starts at 8 and doubles, which keeps it the power of two that NeedHash asserts.
  // The hash is laid out by capacity, so growth drops it. The new slot is nil and already counted,
  // so the caller must fill it before anything walks the list.
  if (Items.empty()) {
    Items.assign(8, nullptr);
    Hash.clear();
  } else if (Count >= int32_t(Items.size())) {
    const size_t capacity = Items.size() * 2;
    ORV_ASSERT(capacity > Items.size(), "Object list can't grow");
    Items.resize(capacity, nullptr);
    Hash.clear();
  }
  Items[size_t(Count)] = nullptr;
  return Count++;
}

void TZylObjectPropsList::HashAdd(int32_t i) {
  // The first half of Hash holds the link of each item, the second half the bucket heads. Entries
  // are index + 1, with 0 as the end. With capacity 8, item 3 in bucket 5 puts 4 into Hash[13] and
  // the former head into Hash[3].
  const size_t capacity = Items.size();
  const uint32_t bucket = HashBucket(Items[size_t(i)]->GUID.GetUTF8Hash(), uint32_t(capacity));
  int32_t& head = Hash[capacity + bucket];
  Hash[size_t(i)] = head;
  head = i + 1;
}

void TZylObjectPropsList::NeedHash() {
  // The hash is built on the first search that wants it; a non-empty one is taken as current, so
  // whatever moves items must clear it.
  if (!Hash.empty() || Items.empty()) return;
  const size_t capacity = Items.size();
  ORV_ASSERT((capacity & (capacity - 1)) == 0, "Object list capacity is not a power of two");
  Hash.assign(capacity * 2, 0);
  for (int32_t i = 0; i < Count; ++i) HashAdd(i);
}

int32_t TZylObjectPropsList::Add(TRef<TZylObjectProps> props) {
  const int32_t i = Alloc();
  // The list takes over the caller's reference as a raw pointer; it is given back by Extract or
  // released by Clear.
  Items[size_t(i)] = props.Detach();
  Items[size_t(i)]->Index = i;
  if (!Hash.empty()) HashAdd(i);
  return i;
}

bool TZylObjectPropsList::Insert(int32_t index, TRef<TZylObjectProps> props) {
  if (index < 0 || index > Count || !props) return false;
  Alloc();
  // Alloc has already raised Count, so the shift starts at the new last slot and runs downwards to
  // avoid overwriting items. Renumber then also sets the Index of the inserted one.
  for (int32_t j = Count - 1; j > index; --j) Items[size_t(j)] = Items[size_t(j - 1)];
  Items[size_t(index)] = props.Detach();
  Renumber(index);
  Hash.clear();
  return true;
}

TRef<TZylObjectProps> TZylObjectPropsList::Extract(int32_t i) {
  if (i < 0 || i >= Count) return nullptr;
  TZylObjectProps* p = Items[size_t(i)];
  // The reference passes to the caller, and the extracted object keeps its old Index. The hash
  // must go, because the items behind it have moved down.
  for (int32_t j = i; j + 1 < Count; ++j) Items[size_t(j)] = Items[size_t(j + 1)];
  --Count;
  Items[size_t(Count)] = nullptr;
  Renumber(i);
  Hash.clear();
  return TRef<TZylObjectProps>::Adopt(p);
}

int32_t TZylObjectPropsList::Delete(int32_t from, int32_t count) {
  if (from < 0 || from >= Count || count < 1) return 0;
  count = Min(count, Count - from);
  // The position stays at from because the rest moves down each time; the returned reference is
  // dropped at once. With 5 items, from 3 and count 10, two are removed.
  for (int32_t k = 0; k < count; ++k) Extract(from);
  return count;
}

void TZylObjectPropsList::Renumber(int32_t from) {
  for (int32_t j = Max(from, 0); j < Count; ++j) Items[size_t(j)]->Index = j;
}

int32_t TZylObjectPropsList::IndexOf(const TZylObjectProps* props) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[size_t(i)] == props) return i;
  return -1;
}

int32_t TZylObjectPropsList::Find(const TByteString& guid) {
  return FindPartial(guid, 0);
}

int32_t TZylObjectPropsList::FindPartial(const TByteString& guid, int32_t from) {
  from = Max(from, 0);
  // Up to three candidates are compared directly, without building a hash.
  if (Count - from > 3) {
    NeedHash();
    const size_t capacity = Items.size();
    int32_t found = -1;
    // Items enter the hash in rising order at the head of their chain, so a chain runs from high
    // to low index. The loop goes on after a match to end at the lowest index, the same answer as
    // the plain scan below for duplicate GUIDs.
    for (int32_t k = Hash[capacity + HashBucket(guid.GetUTF8Hash(), uint32_t(capacity))]; k > 0;
         k = Hash[size_t(k - 1)])
      if (k - 1 >= from && Items[size_t(k - 1)]->GUID.IsEqual(guid)) found = k - 1;
    return found;
  }
  for (int32_t i = from; i < Count; ++i)
    if (Items[size_t(i)]->GUID.IsEqual(guid)) return i;
  return -1;
}

void TZylObjectPropsList::Clear(bool freeItems) {
  // Without freeItems the pointers are merely forgotten, and their references must be held
  // elsewhere.
  if (freeItems)
    for (int32_t i = 0; i < Count; ++i) Free(Items[size_t(i)]);
  Items.clear();
  Hash.clear();
  Count = 0;
}

// ---------------------------------------------------------------------------------------------
// Descriptions

TZylObjectProps::TZylObjectProps() {
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) Values[i] = ANIFIELDS[i].Default;
}

void TZylObjectProps::Dispose() {
  LiveObject = nullptr;
  Clear();
  TRefObject::Dispose();
}

void TZylObjectProps::Clear() {
  Src = nullptr;
  Items.Clear(true);
  KeyFrames.Clenup(0);
  KeyFrames.SetModified(false);
}

void TZylObjectProps::UpdateObjType() {
  ObjType = Src ? ObjectName2Type(Src->Data) : pot_Unknown;
  // An image block with "AnimEnable" set becomes the animated type, although its type name stays
  // "Image".
  if (ObjType == pot_StaticImage && orv::GetBool(Src, u"AnimEnable", false)) ObjType = pot_AniImage;
}

void TZylObjectProps::Load(TIniList* src, const TZylSlideTimes& times) {
  Src = src;
  SlideTimes = times;
  Name = src ? src->Id() : TByteString();
  UpdateObjType();
  // Holds the old children that no longer match by position until their GUID turns up; those still
  // here at the end are released.
  TZylObjectPropsList setAside;
  TimeScale = 1;
  DeltaTime[0] = ToFloat(orv::FindIdent(src, u"DeltaTime1"), 0);
  DeltaTime[1] = ToFloat(orv::FindIdent(src, u"DeltaTime2"), 0);
  TreeNode = TTreeNodeStates(ToInt(orv::FindIdent(src, u"TreeNode"), 1));

  int32_t kfCount = 0;
  bool needSort = false;
  int32_t childPos = 0;  // children placed so far
  bool inOrder = true;   // the old children still match position by position
  bool anyChild = false;
  TObjectList* blocks = src ? src->Objects() : nullptr;
  for (int32_t b = 0; b < GetCount(blocks); ++b) {
    TIniList* block = blocks->GetItem(b);
    if (block->Data.CompareStringFoldCase(u"KeyPoint") == 0) {
      // Key frames are reused by position, not by identity; SetSrc binds the frame to the block
      // now at that place.
      TZylKeyFrame* kf = KeyFrames.GetItem(kfCount);
      if (!kf) kf = AllocKeyFrame();
      kf->SetSrc(block, times);
      // Comparing neighbours is enough to notice a wrong order: times 0, 500, 300 set the flag at
      // the third frame.
      if (kfCount > 0 && KeyFrames.Items[size_t(kfCount - 1)]->Time > kf->Time) needSort = true;
      ++kfCount;
      KeyFrames.SetModified(true);
      continue;
    }
    anyChild = true;
    TIniItem* guidItem = block->GetIdent(u"GUID");
    // The new GUID is written into the block, so the next Load can match the child by it.
    if (guidItem->Data.IsEmpty()) {
      ORV_ASSERT_FAIL("ZylObject GUID not Assigned");
      guidItem->Data = GuidToByteString(CreateGUID());
    }
    const TByteString guid = guidItem->Data;
    TZylObjectProps* child = nullptr;
    // With old children A, B, C and blocks A, C, B, A matches in place. At C the old B and C are
    // set aside, then both are found again by GUID and appended in the new order.
    if (inOrder) {
      TZylObjectProps* old = Items.GetItem(childPos);
      if (old && old->GUID.IsEqual(guid)) {
        child = old;
      } else {
        // First mismatch: the old children from here on are set aside and searched by GUID.
        inOrder = false;
        while (Items.Count > childPos) setAside.Add(Items.Extract(childPos));
      }
    }
    if (!child) {
      TRef<TZylObjectProps> found;
      const int32_t k = setAside.FindPartial(guid, 0);
      if (k >= 0) found = setAside.Extract(k);
      if (!found) {
        found = New<TZylObjectProps>();
        found->GUID = guid;
      }
      found->Parent = this;
      child = found.Get();
      // After a mismatch Items holds exactly childPos entries, so adding at the end puts the child
      // at its block's position.
      Items.Add(std::move(found));
    }
    ++childPos;
    child->GUID = guid;
    child->Load(block, times);
  }
  // While the order held, surplus old children can only be at the end: old A, B, C with blocks A,
  // B leaves childPos 2 and deletes one. After a mismatch the surplus is in setAside.
  if (!anyChild)
    Items.Clear(true);
  else if (inOrder)
    Items.Delete(childPos, Items.Count - childPos);
  setAside.Clear(true);

  // Surplus frames go before the sort, so frames of an earlier load don't take part in it.
  KeyFrames.Clenup(kfCount);
  if (needSort) ReorderKeyFrames();
  KeyFrames.Revision = 1;
  KeyFrames.SavedRevision = 0;
  ResetKFGroups();
  UpdateModRanges();
  // The current values start from the first frame in time order, or from the field defaults
  // without frames.
  if (TZylKeyFrame* first = KeyFrames.GetItem(0)) {
    for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) first->GetValue(i, Values[i]);
  } else {
    for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) Values[i] = ANIFIELDS[i].Default;
  }
  LastTime = -1;
  SetTime(0, false);
}

TZylObjectProps* TZylObjectProps::FindItem(const TByteString& guid) {
  // Direct children are tried before the deeper levels, so a child wins over a grandchild with the
  // same GUID. The object itself is not compared.
  const int32_t i = Items.Find(guid);
  if (i >= 0) return Items.GetItem(i);
  for (int32_t j = 0; j < Items.Count; ++j)
    if (TZylObjectProps* p = Items.GetItem(j)->FindItem(guid)) return p;
  return nullptr;
}

TIniItem* TZylObjectProps::FindIdent(std::u16string_view ident) const {
  return orv::FindIdent(Src, ident);
}

TIniItem* TZylObjectProps::GetField(std::u16string_view ident) {
  return orv::GetIdent(Src, ident);
}

std::u16string TZylObjectProps::GetString(std::u16string_view ident, std::u16string_view def) const {
  return orv::GetString(Src, ident, def);
}

bool TZylObjectProps::GetBool(std::u16string_view ident, bool def) const {
  return orv::GetBool(Src, ident, def);
}

bool IsTextTransform(const TZylObjectProps* props) {
  return props && props->GetBool(u"TextTransform", false);
}

TByteString TZylObjectProps::GetTextTransformParams(double& baseTime) const {
  // While the transform is off, the result is empty with base time 0, even if the block still
  // holds parameters.
  baseTime = 0;
  if (!IsTextTransform(this)) return TByteString();
  baseTime = ToInt(FindIdent(u"TextBaseTime"), 0);
  return GetData(FindIdent(u"TextParams"));
}

bool TZylObjectProps::SetTextTransformParams(const TByteString& params, bool enabled, double baseTime) {
  if (!Src) return false;
  // Switching off keeps the parameters in the block. The base time is stored as a whole number, so
  // 12.6 becomes 13.
  Src->GetIdent(u"TextTransform")->SetBool(enabled);
  Src->GetIdent(u"TextParams")->Data = params;
  Src->GetIdent(u"TextBaseTime")->SetInt(int32_t(std::nearbyint(baseTime)));
  return true;
}

void TZylObjectProps::GetTextTransformRange(double& start, double& length) const {
  // Relies on the frames being sorted by time. A single frame at 200 in a slide of 5000 gives
  // start 200 and length 4800, as the end is then the slide's.
  start = KeyFrames.Count > 0 ? KeyFrames.Items[0]->Time : 0;
  const double end =
      KeyFrames.Count >= 2 ? KeyFrames.Items[size_t(KeyFrames.Count - 1)]->Time : SlideTimes.Duration;
  length = end - start;
}

bool TZylObjectProps::GetMinMax(int32_t& first, int32_t& last) const {
  if (KeyFrames.Count < 1) return false;
  // The bounds round outwards, so frames from 10.7 to 20.2 give 10 and 21. Without frames both
  // outputs stay untouched.
  first = int32_t(std::trunc(KeyFrames.Items[0]->Time));
  last = int32_t(std::ceil(KeyFrames.Items[size_t(KeyFrames.Count - 1)]->Time));
  return true;
}

double TZylObjectProps::GetVisDelta(int32_t i) const {
  // Only the lowest bit of i counts: even is the start offset, odd the end offset. DeltaTime is
  // kept unscaled.
  return DeltaTime[i & 1] * TimeScale;
}

void TZylObjectProps::SetVisDelta(int32_t i, double value) {
  // Refusing a scale that is not positive also rules out a division by zero. At scale 2 a value of
  // 500 is stored as 250. The method writes to the block and leaves DeltaTime as it is; a change
  // of up to 1e-4 is not written.
  if (!Src || !(TimeScale > 0)) return;
  const double stored = value / TimeScale;
  if (std::fabs(DeltaTime[i & 1] - stored) > 1e-4)
    Src->GetIdent((i & 1) ? u"DeltaTime2" : u"DeltaTime1")->SetFloat(stored);
}

bool TZylObjectProps::GetVisInterval(int32_t& from, int32_t& to) const {
  if (!Src) return false;
  // The second offset counts back from the slide's end: offsets 300 and 200 in a slide of 5000
  // give 300 to 4800.
  from = int32_t(std::nearbyint(GetVisDelta(0)));
  to = SlideTimes.Duration - int32_t(std::nearbyint(GetVisDelta(1)));
  return true;
}

void TZylObjectProps::SetFramingSize(const TFloatSize& size) {
  // Both scales start at 0.01 and one of them grows to reach the wanted aspect. For 1920 x 1080,
  // aspect 1 raises X to about 0.0178, and aspect 2 raises Y to 0.01125.
  FramingScaleX = 0.01f;
  FramingScaleY = 0.01f;
  const double a = ToFloat(FindIdent(u"Aspect"), 0);
  if (!GetBool(u"EnableAspect", false) || !(a > 0) || !(size.CX > 0) || !(size.CY > 0)) return;
  const double r = double(size.CX) / size.CY;
  if (a < r)
    FramingScaleX = float(0.01 * size.CX / (size.CY * a));
  else
    FramingScaleY = float(0.01 * size.CY * a / size.CX);
}

void TZylObjectProps::SetKF(int32_t field, float value) {
  if (field >= 0 && field < ANIFIELDCOUNT) Values[field] = value;
}

TRef<TZylObjectProps> TZylObjectProps::AddItem(std::u16string_view ident, std::u16string_view typeName) {
  return InsertItem(Items.Count, ident, typeName);
}

TRef<TZylObjectProps> TZylObjectProps::InsertItem(int32_t index, std::u16string_view ident,
                                                  std::u16string_view typeName) {
  // An index equal to Items.Count appends.
  if (!Src || index < 0 || index > Items.Count) return nullptr;
  TRef<TIniObject> block = New<TIniObject>(ident, typeName);
  TIniObject* raw = block.Get();
  const TZylObjectProps* before = Items.GetItem(index);
  // The child index is no block position, since Src also holds keys and key frame blocks. The new
  // block goes before the block of the child now at index, or to the end when there is none in
  // Src.
  const int32_t pos =
      before && before->Src && before->Src->Owner() == Src ? before->Src->Index() : Src->Count();
  // The block enters the tree first; if that fails, the child list has not been touched.
  if (!Src->Insert(pos, block)) return nullptr;
  const TByteString guid = GuidToByteString(CreateGUID());
  raw->GetIdent(u"GUID")->Data = guid;
  TRef<TZylObjectProps> child = New<TZylObjectProps>();
  child->GUID = guid;
  child->Parent = this;
  Items.Insert(index, child);
  child->Load(raw, SlideTimes);
  return child;
}

TRef<TCalcFunc> TZylObjectProps::OnGetParam(const TByteString& name, int32_t start, int32_t length,
                                            bool isTime) {
  if (isTime) {
    const int32_t g = FindGroupSlice(name, start, length);
    if (g < 0) return nullptr;
    // The getter keeps a pointer into this description, so the description must outlive the
    // expressions compiled with it. The same holds for the field getter below.
    TRef<TTimeGetter> getter = New<TTimeGetter>(&Groups[g].K);
    getter->Name = name.Copy(start, length);
    return TRef<TCalcFunc>(std::move(getter));
  }
  // The part before the last dot picks the group and so the fields to search; the whole name is
  // then compared with each CalcName.
  const int32_t d = DotPos(name, start, length);
  const int32_t g = FindGroupSlice(name, start, d - start);
  if (g < 0) return nullptr;
  for (int32_t i = GROUPRANGES[g].Lo; i < GROUPRANGES[g].Hi; ++i)
    if (name.CompareSubStringFoldCase(start, length, ANIFIELDS[i].CalcName) == 0) {
      TRef<TFieldGetter> getter = New<TFieldGetter>(&Values[i]);
      getter->Name = name.Copy(start, length);
      return TRef<TCalcFunc>(std::move(getter));
    }
  return nullptr;
}

void TZylObjectProps::SetNodeStateValue(TTreeNodeStates states) {
  if (states == TreeNode) return;
  TreeNode = states;
  if (!Src) return;
  // The default state is stored by leaving the key out; Load reads a missing key as 1.
  if (states == DEFTREENODESTATES) {
    if (TIniItem* item = Src->FindIdent(u"TreeNode")) Delete(Src, item->Index());
  } else {
    Src->GetIdent(u"TreeNode")->SetInt(int32_t(states));
  }
}

bool TZylObjectProps::SetNodeState(TTreeNodeStates states, bool on) {
  const TTreeNodeStates old = TreeNode;
  // Bits outside the given mask keep their state. The result tells whether anything changed, so
  // setting a bit twice gives false the second time.
  SetNodeStateValue(on ? (TreeNode | states) : (TreeNode & ~states));
  return TreeNode != old;
}

bool TZylObjectProps::GetSel() const {
  return (TreeNode & TreeNodeState(tns_Selected)) != 0;
}

void TZylObjectProps::SetSel(bool on) {
  SetNodeState(TreeNodeState(tns_Selected), on);
  // Deselecting the object also drops its frame selection.
  if (!on) SetSelFrames(u"");
}

bool TZylObjectProps::GetSelFrames(std::u16string& text) const {
  text = orv::GetValue(FindIdent(u"$SelFrames"));
  return !text.empty();
}

void TZylObjectProps::SetSelFrames(const std::u16string& text) {
  if (!Src) return;
  // An empty selection is stored as no key, which GetSelFrames reports as false.
  if (text.empty()) {
    if (TIniItem* item = Src->FindIdent(u"$SelFrames")) Delete(Src, item->Index());
  } else {
    Src->GetIdent(u"$SelFrames")->SetValue(text);
  }
}

TZylObjectProps* FindReflectedProp(TZylObjectProps* root, TZylObjectProps* props) {
  if (!root || !props) return nullptr;
  // Climbs to the top of props' tree, then finds the same GUIDs downwards from root. The two tops
  // correspond by position, without comparing GUIDs. One ancestor missing in the other tree makes
  // the result nil.
  if (!props->Parent) return root;
  TZylObjectProps* parent = FindReflectedProp(root, props->Parent);
  return parent ? parent->FindItem(props->GUID) : nullptr;
}

}  // namespace orv
