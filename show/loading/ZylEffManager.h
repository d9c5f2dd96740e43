#pragma once
// The effects of one show over its project tree: the show-wide effects (child objects of the
// effects container), the three built-in effects "default", "defowntime" and "quick", each slide's
// choice, transition times and the editing operations. The tree is reached only through a data
// object, so the same manager serves a show project or any tree a data object describes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "show/loading/ZylEffManagerData.h"
#include "show/loading/ZylEffManagerProps.h"
#include "storage/qxIni.h"

namespace orv {

class TZYLEffectManager : public TRefObject {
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
  // While set every editing operation does nothing and reports failure.
  bool ReadOnly = false;
  // Whether the three built-in effects are counted and found.
  bool WithVirtualEffects = true;

  // A nil data object fails the assertion "There is no IniFile for EffectRuller"; the manager then
  // answers as over an empty show (no effects but the built-in ones, no slides, time 0).
  explicit TZYLEffectManager(TRef<TEffectManagerData> data);
  void Dispose() override;

  virtual int32_t GetSlidesCount(int32_t track);
  virtual int32_t GetWidth();
  virtual int32_t GetHeight();
  virtual TRef<TEffectProp> CreateEffectProp(TIniList* node, TZYLEffectManager* manager);
  // Tells the data object that the effect list changed.
  virtual void DoChange();
  // Forgets every cached show and slide prop; the built-in ones stay.
  virtual void ClearCache();
  // Removes a show effect from the container; false when read-only or the effect is not stored.
  virtual bool DeleteEffect(TEffectProp* prop);

  // The effects container; nil without a data object.
  TIniList* EffectsIni();
  std::u16string GetStoreFolder();
  void SetStoreFolder(std::u16string_view folder);
  // The id with a trailing delimiter; empty for an empty id.
  static std::u16string GetEffectSubFolder(std::u16string_view id);
  // Where an effect's resource files live: the store folder (when set) and the effect's sub-folder.
  std::u16string GetEffectFolder(std::u16string_view id);

  int32_t GetCountEx(bool withVirtual);
  int32_t GetCount() { return GetCountEx(WithVirtualEffects); }
  bool IsVirtualEffect(int32_t index);
  // Stored effects first, then the built-in ones without a stored object of their name; nil
  // outside the range.
  TEffectProp* GetEffect(int32_t index);
  // The position of the container's child object named id (any case), -1 when none.
  int32_t IndexOfEffect(std::u16string_view id);
  int32_t IndexOfEffect(TEffectProp* prop);
  TEffectProp* FindEffect(std::u16string_view id);
  // The built-in effect of that name (any case), made on first use; nil for any other name.
  TEffectProp* GetVirtualEffect(const TByteString& id);
  // Whether some effect is in the random pool (checked or partly checked).
  bool HasRandomEffects();
  // In the random pool, or chosen by some slide.
  bool IsEffectUsed(std::u16string_view id);
  // A new custom show effect; nil when read-only or without a container.
  TEffectProp* AllocEffect();

  // The container's "time" text, empty when missing.
  std::u16string GetEffectTime();
  // The container's "time", default 0.
  int32_t GetTime();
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

}  // namespace orv
