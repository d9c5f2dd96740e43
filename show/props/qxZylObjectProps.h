#pragma once
// Parsed descriptions of show objects. Every object of a slide is one nested block of the project's
// INI tree; TZylObjectProps is its live form: kind, GUID, key frames ("KeyPoint" child blocks), child
// descriptions, the slide times that key-frame origins refer to, and the seventeen animated values
// that SetTime fills for a slide time. Reloading reuses child descriptions by position and GUID, key
// frames by position, and modifiers and filters by their "id" and "$rev".
//
// Key frames keep their values parsed from their block (read on SetSrc, rewritten by SetValue), so
// SetTime reads no text and allocates nothing once the modifier stacks have grown.
//
// Ownership: a description holds one reference to each child and each key frame; Src and the key
// frames' blocks belong to the project tree. Freeing a key frame that is still in its owner's list
// takes it out of the list. One description must not be evaluated from two threads at once.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxLists.h"
#include "show/props/qxZylAniFields.h"
#include "show/props/qxZylObjectFilters.h"
#include "show/props/qxZylObjectMods.h"
#include "storage/qxIni.h"

namespace orv {

class TZylObjectProps;

struct TZylSlideTimes {
  int32_t Duration = 0;
  int32_t EffectIn = 0;
  int32_t EffectOut = 0;
};

enum TZylObjectType : int32_t {
  pot_Unknown,
  pot_Frame,
  pot_Box,
  pot_Splitter,
  pot_StaticImage,
  pot_AniImage,
  pot_Text,
  pot_Button,
  pot_Video,
  pot_MaskRoot,
  pot_MaskStencil,
  pot_MaskContent,
  pot_Audio,
};
constexpr int32_t OBJECTTYPECOUNT = 13;
// Block type names per kind; empty for pot_Unknown and pot_AniImage.
extern const char16_t* const OBJECTTYPE2NAME[OBJECTTYPECOUNT];
TZylObjectType ObjectName2Type(const TByteString& name);
TZylObjectType ObjectName2Type(std::u16string_view name);

enum TKeyFrameOrigin : int32_t { kfo_SlideBegin, kfo_PrevEffectEnd, kfo_NextEffectBegin, kfo_SlideEnd };
extern const char16_t* const KFORIGINNAMES[4];

enum TTreeNodeState : int32_t {
  tns_Expanded = 0,
  tns_Selected = 1,
  tns_TimeLineLocked = 2,
  tns_Reserved = 31
};
using TTreeNodeStates = uint32_t;
constexpr TTreeNodeStates TreeNodeState(TTreeNodeState s) {
  return TTreeNodeStates(1) << s;
}
constexpr TTreeNodeStates DEFTREENODESTATES = 1;

class TZylKeyFrame : public TRefObject {
 public:
  TZylObjectProps* Owner = nullptr;
  int32_t Index = 0;
  TIniList* Src = nullptr;
  double Time = 0;
  TKeyFrameOrigin Origin = kfo_SlideBegin;
  TCommaList Components[COMPSLOTCOUNT];
  TGroupSet Groups = 0;
  // Every modifier of the key frame (no references: the chains below own them).
  TRef<TList> Mods;
  TModList GroupMods;
  TModList ValueMods;
  TRef<TObjectFilter> Filters;
  float Smooth = 0;

  void Dispose() override;

  void SetSrc(TIniList* block, const TZylSlideTimes& times);
  // The field's value when the key frame sets its group (true), else its default (false).
  bool GetValue(int32_t field, float& value) const;
  void SetValue(int32_t field, float value);
  void SetTime(double time);
  void SetOrigin(TKeyFrameOrigin origin);
  double GetOriginTime(TKeyFrameOrigin origin) const;
  double GetOriginDeltaTime() const { return Time - GetOriginTime(Origin); }
  void SetGroups(TGroupSet groups);
  bool IsAssignedGroupValueMods(int32_t group) const;
  TZylObjectMod* GetMod(int32_t i) const;
  int32_t GetModsCount() const;
  void WriteTime();
  // Takes the block out of the tree when the owner has other key frames; the caller owns it then.
  TRef<TIniItem> Delete();

 private:
  friend class TZylObjectProps;
  friend struct TZylKeyFrameList;
  // The values read from the block, defaults where it has none.
  float FValues[ANIFIELDCOUNT] = {};
  void ReadValues();
  void ClearModsAndFilters();
};

struct TZylKeyFrameList {
  std::vector<TZylKeyFrame*> Items;  // one reference each
  int32_t Count = 0;
  int32_t Revision = 0;
  int32_t SavedRevision = 0;
  bool NeedIniReorder = false;

  int32_t Alloc();
  TZylKeyFrame* GetItem(int32_t i) const;
  bool GetModified() const { return Revision != SavedRevision; }
  void SetModified(bool on);
  // Frees the key frames from first on; Count := first.
  void Clenup(int32_t first);
  // Takes entry i out (its reference passes to the caller); nil outside the list.
  TZylKeyFrame* Delete(int32_t i);
};

struct TZylObjectPropsList {
  std::vector<TZylObjectProps*> Items;  // one reference each; capacity a power of two
  int32_t Count = 0;
  std::vector<int32_t> Hash;

  TZylObjectPropsList() = default;
  TZylObjectPropsList(const TZylObjectPropsList&) = delete;
  TZylObjectPropsList& operator=(const TZylObjectPropsList&) = delete;
  ~TZylObjectPropsList() { Clear(true); }

  int32_t GetCount() const { return Count; }
  TZylObjectProps* GetItem(int32_t i) const { return i >= 0 && i < Count ? Items[size_t(i)] : nullptr; }
  int32_t Alloc();
  // Takes over the caller's reference.
  int32_t Add(TRef<TZylObjectProps> props);
  bool Insert(int32_t index, TRef<TZylObjectProps> props);
  // Frees count entries from from on; the number removed.
  int32_t Delete(int32_t from, int32_t count);
  // Takes entry i out without freeing it; nil outside the list.
  TRef<TZylObjectProps> Extract(int32_t i);
  int32_t IndexOf(const TZylObjectProps* props) const;
  int32_t Find(const TByteString& guid);
  int32_t FindPartial(const TByteString& guid, int32_t from);
  void NeedHash();
  void Clear(bool freeItems);

 private:
  void Renumber(int32_t from);
  void HashAdd(int32_t i);
};

class TZylObjectProps : public TRefObject {
 public:
  TZylObjectPropsList Items;
  TIniList* Src = nullptr;
  TByteString GUID;
  TByteString Name;
  TZylObjectType ObjType = pot_Unknown;
  TZylObjectProps* Parent = nullptr;
  int32_t Index = 0;
  TZylKeyFrameList KeyFrames;
  int32_t LastKFRevision = 0;
  TKFGroups Groups;
  TKFValues Values = {};
  double LastTime = -1;
  TZylSlideTimes SlideTimes;
  TTreeNodeStates TreeNode = DEFTREENODESTATES;
  TByteRange GroupModRange = EMPTYRANGE;
  TByteRange ValueModRange = EMPTYRANGE;
  bool AbsoluteOrigins = false;
  float FramingScaleX = 0.01f;
  float FramingScaleY = 0.01f;
  double TimeScale = 1.0;
  double DeltaTime[2] = {0, 0};
  TRef<TRefObject> LiveObject;

  TZylObjectProps();
  void Dispose() override;

  void Load(TIniList* src, const TZylSlideTimes& times);
  void Clear();
  TZylObjectProps* FindItem(const TByteString& guid);
  TIniItem* FindIdent(std::u16string_view ident) const;
  TIniItem* GetField(std::u16string_view ident);
  std::u16string GetString(std::u16string_view ident, std::u16string_view def) const;
  bool GetBool(std::u16string_view ident, bool def) const;

  TByteString GetTextTransformParams(double& baseTime) const;
  bool SetTextTransformParams(const TByteString& params, bool enabled, double baseTime);
  void GetTextTransformRange(double& start, double& length) const;
  bool GetMinMax(int32_t& first, int32_t& last) const;
  double GetVisDelta(int32_t i) const;
  void SetVisDelta(int32_t i, double value);
  bool GetVisInterval(int32_t& from, int32_t& to) const;
  void SetFramingSize(const TFloatSize& size);
  void SetKF(int32_t field, float value);

  TRef<TZylObjectProps> AddItem(std::u16string_view ident, std::u16string_view typeName);
  TRef<TZylObjectProps> InsertItem(int32_t index, std::u16string_view ident, std::u16string_view typeName);
  TRef<TCalcFunc> OnGetParam(const TByteString& name, int32_t start, int32_t length, bool isTime);

  void SetNodeStateValue(TTreeNodeStates states);
  bool SetNodeState(TTreeNodeStates states, bool on);
  bool GetSel() const;
  void SetSel(bool on);
  bool GetSelFrames(std::u16string& text) const;
  void SetSelFrames(const std::u16string& text);

  // Key frames.
  void SetSlideTimes(const TZylSlideTimes& times, float scale, bool keepOrigins);
  TZylKeyFrame* InsertKeyFrame(TKeyFrameOrigin origin, double time);
  TZylKeyFrame* AllocKeyFrame();
  void ReorderKeyFrames();
  void IniReorderKF();
  void UpdateIniKFNames();
  void WriteTimes(bool recursive, bool visDeltas);
  void ResetKFGroups();
  void UpdateKeyFrames(bool reorder);

  // Animated values.
  void SetTime(double time, bool recursive);
  float GetValueByGroup(int32_t field, const TKFGroupInfo& group, double time) const;
  void UpdateModRanges();

 private:
  void UpdateObjType();
  void InitGroupInfo(int32_t g);
  void UpdateGroupInterval(int32_t g, double t);
};

// True for the "TextTransform" flag; false for nil.
bool IsTextTransform(const TZylObjectProps* props);
// The description in the tree of root with the same GUID path as props; nil when none.
TZylObjectProps* FindReflectedProp(TZylObjectProps* root, TZylObjectProps* props);
// Editor insertion of a key frame at time, with the values of template (or the current values).
TZylKeyFrame* AddKeyFrame(TZylObjectProps* props, double time, TZylKeyFrame* templ);

// Whether the modifiers run at all.
constexpr bool MODENABLED = true;

}  // namespace orv
