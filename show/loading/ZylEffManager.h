#pragma once
// The effects of one show over its project tree: the show-wide effects (child objects of the
// effects container), the three built-in effects "default", "defowntime" and "quick", each slide's
// choice, transition times and the editing operations. The tree is reached only through a data
// object, so the same manager serves a show project or any tree a data object describes.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxHashLists.h"
#include "show/loading/ZylEffManagerData.h"
#include "show/loading/ZylEffManagerProps.h"
#include "storage/qxIni.h"

namespace orv {

class TZYLEffectManager : public TEffectPropOwner {
 public:
  // Props of the show effects; index = the object's position among the container's child objects.
  std::vector<TRef<TEffectProp>> EffectCache;
  // One table per track, keyed by slide. Only slides that have a prop hold an entry, so a slide
  // count taken from the file never sizes an allocation.
  std::vector<std::map<int32_t, TRef<TEffectProp>>> SlideEffectCache;
  TRef<TEffectProp> DefaultEffect;
  TRef<TEffectProp> DefOwnTimeEffect;
  TRef<TEffectProp> QuickEffect;
  // Owned: the manager takes over the creator's reference.
  TRef<TEffectManagerData> Data;
  // Whether the three built-in effects are counted and found.
  bool WithVirtualEffects = true;

  // A nil data object fails the assertion "There is no IniFile for EffectRuller"; the manager then
  // answers as over an empty show (no effects but the built-in ones, no slides, time 0).
  explicit TZYLEffectManager(TRef<TEffectManagerData> data);
  void Dispose() override;

  virtual int32_t GetSlidesCount(int32_t track);
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  TEffectManagerData* GetManagerData() override { return Data.Get(); }
  virtual TRef<TEffectProp> CreateEffectProp(TIniList* node, TZYLEffectManager* manager);
  // Tells the data object that the effect list changed.
  void DoChange() override;
  // Forgets every cached show and slide prop; the built-in ones stay.
  virtual void ClearCache();
  // Removes a show effect from the container; false when read-only or the effect is not stored.
  virtual bool DeleteEffect(TEffectProp* prop);

  // The effects container; nil without a data object.
  TIniList* EffectsIni() override;
  std::u16string GetStoreFolder();
  void SetStoreFolder(std::u16string_view folder);
  // The id with a trailing delimiter; empty for an empty id.
  static std::u16string GetEffectSubFolder(std::u16string_view id);
  // Where an effect's resource files live: the store folder (when set) and the effect's sub-folder.
  std::u16string GetEffectFolder(std::u16string_view id) override;

  int32_t GetCountEx(bool withVirtual);
  int32_t GetCount() { return GetCountEx(WithVirtualEffects); }
  bool IsVirtualEffect(int32_t index);
  // Stored effects first, then the built-in ones without a stored object of their name; nil
  // outside the range.
  TEffectProp* GetEffect(int32_t index) override;
  // The position of the container's child object named id (any case), -1 when none.
  int32_t IndexOfEffect(std::u16string_view id) override;
  int32_t IndexOfEffect(TEffectProp* prop);
  TEffectProp* FindEffect(std::u16string_view id) override;
  // The built-in effect of that name (any case), made on first use; nil for any other name.
  TEffectProp* GetVirtualEffect(const TByteString& id);
  // Whether some effect is in the random pool (checked or partly checked).
  bool HasRandomEffects() override;
  // In the random pool, or chosen by some slide.
  bool IsEffectUsed(std::u16string_view id);
  // A new custom show effect; nil when read-only or without a container.
  TEffectProp* AllocEffect() override;

  // The container's "time" text, empty when missing.
  std::u16string GetEffectTime() override;
  // The container's "time", default 0.
  int32_t GetTime() override;
  void SetEffectTime(std::u16string_view text);
  // The show-wide time for a negative slide, else the slide's transition time (0 without a prop).
  int32_t GetEffectTimeEx(int32_t track, int32_t slide);
  // Gives a slide its own time, switching between "default" and "defowntime" as needed.
  void SetEffectTimeEx(int32_t track, int32_t slide, int32_t ms);

  // The cached prop of the slide's choice; nil outside the slides or without a slide section.
  TEffectProp* GetSlideEffect(int32_t track, int32_t slide);
  // A new prop over the slide's "TheEffect" object (made with "ref" = "default" when missing).
  TRef<TEffectProp> AllocSlideEffect(int32_t track, int32_t slide);
  // Gives a slide the effect prop (from this or another manager), bringing the effect into this show.
  void SetSlideEffect(int32_t track, int32_t slide, TEffectProp* prop, bool withSections);

 private:
  TIniList* ContainerChild(int32_t index);
  bool HasChildNamed(std::u16string_view name);
};

// The option state of an effect saved into a scratch section and put back: the values of its option
// keys, or for a custom effect one "1" item per allowed section under that section's id.
void StoreBitset(TEffectProp* prop, TIniList* section);
void RestoreBitset(TEffectProp* prop, TIniList* section);

// The slide numbers of a track worth visiting: all of them, unless the slide count the project
// states exceeds the sections present; then only the slides that have a section, so a damaged count
// cannot stall a walk over the slides.
std::vector<int32_t> ExistingSlideIndices(TZYLEffectManager* manager, int32_t track);

// ---------------------------------------------------------------------------------------------
// The effect library: effects moved between a show and the library files, kept in step by their
// revision stamps ("revision", days since 30 December 1899 UTC; missing counts as 0, the larger is
// the newer copy). Editing through a read-only manager does nothing.

// A hash list whose keys match without regard to case.
class THashListIgnoreCase : public THashList {
 public:
  using THashList::THashList;
  // PJW over the low byte of each unit of the key's simple case folding.
  uint32_t GetHash(const std::u16string& key) override;
  bool CompareKeyValues(const std::u16string& key1, const std::u16string& key2) override;
};

// The stock and the user's library files: "effectstore.ini" and "effectuser.ini" in the folder of
// the path variable "%effects%", resolved.
std::u16string GetEffectFileName();
std::u16string GetUserEffectFileName();
// Folder/name, or when that file exists folder/base_1.ext, folder/base_2.ext, ... the first free.
std::u16string GenerateResourceFileName(std::u16string_view folder, std::u16string_view name);

// Every effect of source is assigned to target's effect of the same id (made when missing). 0.
int32_t CopyEffects(TZYLEffectManager* source, TZYLEffectManager* target, bool withSections);
// A new effect in the manager that holds prop (a slide choice stands for its effect), with prop's
// items, the resource files of its folder, copies of its sections under new ids and the caption.
// Nil when there is no such effect or its manager is read-only.
TEffectProp* CloneEffect(TZYLEffectManager* manager, TEffectProp* prop, std::u16string_view caption);
// Writes src's settings into dst: a standard effect is assigned with dst's group and caption kept,
// a custom one gives its section keys and user properties. False when either is nil or dst cannot
// be edited.
bool WriteSlideEffect(TEffectProp* src, TEffectProp* dst);
// Removes every item and child object of the prop's object whose name (any case) is not in keep;
// the number removed.
int32_t ClearEffect(TEffectProp* prop, std::span<const std::u16string> keep);
// Stamps the effect (for a local prop, the manager's effect of its id) with the current time; the
// "revision" item, nil when there is nothing to stamp.
TIniItem* NewEffectRevision(TEffectProp* prop);
// Brings the namesakes of two managers in step by revision and completes missing sections on both
// sides; bit 0 set when an effect of a was updated, bit 1 when one of b was.
int32_t SyncEffects(TZYLEffectManager* a, TZYLEffectManager* b);
// Gives the slide the newer version of effect when its choice refers to it with an older revision;
// the slide keeps its variant choice, "time" and "smoothline".
void DoSynchSlideEffect(int32_t track, int32_t slide, TZYLEffectManager* manager, TEffectProp* effect);
// DoSynchSlideEffect for every slide whose custom effect has a newer version in the manager. 0.
int32_t RepairLocalEffects(TZYLEffectManager* manager);
// Does nothing: effects stay stored whether used or not. 0.
int32_t RemoveUnusedEffects_(TZYLEffectManager* manager);

// A new section with the ident and value of each key the prop has an item for; nil for nil.
TRef<TIniSection> KeysToSection(TEffectProp* prop, const TCommaList& keys);
// Writes every ident of the list into the prop.
void SectionToEffect(TEffectProp* prop, TIniList* list);
// The item at a "."-separated path: child objects down from list, the last part an ident; nil when a
// part is empty or missing.
TIniItem* FindItemByPath(TIniList* list, std::u16string_view path);
// The first user property definition "prop<k>" (k from 1 to "userprops") whose "id" parameter equals
// id without regard to case; nil when none.
TIniItem* FindUserProp(TEffectProp* prop, const TByteString& id);
// Adds to target every ident of source that target lacks, with its value.
void AddMissingItems(TIniList* source, TIniList* target);

// Hooks through which an editor may hand out the manager of the user's effect library; nothing in
// the player sets or calls them.
using TGetUserEffManager = TZYLEffectManager* (*)();
using TGetUserEffManagerEx = TZYLEffectManager* (*)(bool create);
extern TGetUserEffManager GetUserEffManager;
extern TGetUserEffManagerEx GetUserEffManagerEx;

}  // namespace orv
