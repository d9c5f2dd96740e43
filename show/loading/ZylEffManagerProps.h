#pragma once
// The view of one stored transition: a show effect (a child object of the effects container, or one
// of the built-in effects) or a slide's choice that refers to one. A slide's choice overrides some
// parameters of the effect it refers to and inherits the rest; the rules for where each value comes
// from live here. Part of the effect manager unit, split out so the prop can be read on its own.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxHashLists.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "show/loading/ZylEffManagerData.h"
#include "storage/qxIni.h"

namespace orv {

class TEffectProp;
class TZylFileScanner;

// The state of one option bitset ('1' per allowed variant): all allowed checked, none (or an empty
// text) unchecked, a mix neutral. Characters other than '0' and '1' change nothing.
TCheckBoxState BitsetState(std::u16string_view text);
// The bitset rewritten for a state: all '0', all '1', or for cbs_Neutral exactly one variant allowed
// (the first allowed one, else the first). An empty text counts as "0".
std::u16string SetBitsetState(std::u16string_view text, TCheckBoxState state);

// What a prop asks of the manager that made it: the other effects, the effects container and the
// show's data object, the frame size, the show-wide time and the change notice. The effect manager
// (ZylEffManager) is the one kind; it is declared here so that the prop needs nothing of the manager's unit.
class TEffectPropOwner : public TRefObject {
 public:
  // While set every editing operation does nothing and reports failure.
  bool ReadOnly = false;

  // Tells the data object that the effect list changed.
  virtual void DoChange() = 0;
  // The effects container; nil without a data object.
  virtual TIniList* EffectsIni() = 0;
  // Where the slides, the effects container and the custom sections are found; may be nil.
  virtual TEffectManagerData* GetManagerData() = 0;
  // The frame size the custom transitions are made for.
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  // Where an effect's resource files live.
  virtual std::u16string GetEffectFolder(std::u16string_view id) = 0;
  // Stored effects first, then the built-in ones; nil outside the range.
  virtual TEffectProp* GetEffect(int32_t index) = 0;
  // The position of the stored effect named id (any case), -1 when none.
  virtual int32_t IndexOfEffect(std::u16string_view id) = 0;
  virtual TEffectProp* FindEffect(std::u16string_view id) = 0;
  // A new custom show effect; nil when read-only or without a container.
  virtual TEffectProp* AllocEffect() = 0;
  // Whether some effect is in the random pool.
  virtual bool HasRandomEffects() = 0;
  // The container's "time" text, and its value (default 0).
  virtual std::u16string GetEffectTime() = 0;
  virtual int32_t GetTime() = 0;
};

class TEffectProp : public TRefObject {
 public:
  // The option keys; set by the constructor and CopyFields.
  TCommaList KeyList;
  // Cache of IsSlideEffect: 0 not asked yet, 1 slide choice, -1 show effect.
  int32_t SlideKind = 0;
  // Not owned.
  TEffectPropOwner* Manager = nullptr;
  // The stored object; the prop holds a reference.
  TRef<TIniList> Node;

  TEffectProp(TIniList* node, TEffectPropOwner* manager);
  void Dispose() override;

  virtual TIniList* GetResource(int32_t index, bool create);
  virtual TIniList* GetResourceEx(std::u16string_view name, bool create);
  virtual int32_t GetTime();
  virtual bool CopyFields(TEffectProp* src, bool withSections);
  virtual void SaveEffect() {}
  virtual void UpdateCustomize(TIniList* section);
  virtual void SetEffectData(std::u16string_view name, std::u16string_view value);

  bool IsSlideEffect();
  // The referenced effect of a slide choice in its manager; nil for a show effect or when missing.
  TEffectProp* RefEffect();

  TIniItem* FindPropIdent(std::u16string_view name, bool create);
  std::u16string GetPropValue(std::u16string_view name);
  bool SetPropValue(std::u16string_view name, std::u16string_view value);

  TCommaList GetKeyList();
  TCheckBoxState GetChecked();
  void SetChecked(TCheckBoxState state);
  void Uncheck() { SetChecked(cbs_Unchecked); }
  bool IsUsed() { return GetChecked() != cbs_Unchecked; }

  void Clear();
  void Assign(TEffectProp* src, bool withSections);

  // Sections of custom transitions.
  TCommaList GetSectionKeys();
  int32_t GetSectionsCount();
  TIniItem* GetSectionRef(int32_t index);
  bool IsBitsetChecked(int32_t index);
  // A free-standing copy of section Index with the user's settings and the background written in;
  // the caller owns it. Nil when the section is missing and cannot be made.
  TRef<TIniSection> GetEffectSection(int32_t index);

 private:
  bool IsReadOnly() const;
  void Changed();
};

// The queries every reader makes; each answers empty, 0, nil or cbs_Unchecked for a nil prop.
std::u16string GetEffID(TEffectProp* prop);
TByteString GetEffType(TEffectProp* prop);
bool GetIsLocal(TEffectProp* prop);
double GetRevision(TEffectProp* prop);
int32_t GetStdEffectNum(TEffectProp* prop);
std::u16string PathToResource(TEffectProp* prop);
// The parameter named name (any case) of a user property definition ("a:1;id:x;..."); empty when
// missing.
std::u16string UserPropParam(std::u16string_view definition, std::u16string_view name);

}  // namespace orv

namespace orv {

// The layout of a new custom transition section: "CoverMode", a root holding the images standing
// for the outgoing (buffer 2) and incoming (buffer 1) slide, "ScaleMode".
void InitCustomSection(TIniList* section);
void AddEffectBufferToSection(TIniList* root, int32_t n);
// The prop's GetResource and GetResourceEx; nil for a nil prop.
TIniList* GetEffectSourceSection(TEffectProp* prop, int32_t index, bool create);
TIniList* GetEffectSourceSectionEx(TEffectProp* prop, std::u16string_view name, bool create);

}  // namespace orv

namespace orv {

enum TEffResManagerMode : int32_t {
  emmCount,
  emmCopyRes,
  emmRepair,
};

// Counts, copies and repairs the media files the sections of a custom transition name. Its lists
// live only for the duration of one operation.
class TEffResourceManager : public TRefObject {
 public:
  // File names met in the current scan, each holding one item whose value is the file's target name.
  TRef<THashList> SeenFiles;
  // Target file names already given in the current scan.
  TRef<TStringList> UsedNames;
  int32_t FileCount = 0;
  std::u16string TargetFolder;
  bool ForceRepair = false;
  TEffResManagerMode Mode = emmCount;

  void Dispose() override;

  // Copies every distinct file into folder under unique names; the number of distinct files met.
  int32_t CopyResource(TEffectProp* prop, std::u16string_view folder);
  bool HasResource(TEffectProp* prop);
  // Points every missing file (every file with force) into folder; the number of distinct files met.
  int32_t RepairResource(TEffectProp* prop, std::u16string_view folder, bool force);

  void DoScanResource(TEffectProp* prop);
  void OnFindFile(TZylFileScanner* sender, TIniList* currentSection, std::u16string& filePath, bool& replace,
                  bool replaceOnly, bool mainClip);
  // Folder joined with a name unique within the current scan: base_1.ext, base_2.ext, ... after the
  // first use. The disk is not consulted.
  std::u16string GenerateFileName(std::u16string_view folder, std::u16string_view name);

 private:
  int32_t RunScan(TEffectProp* prop, TEffResManagerMode mode, std::u16string_view folder, bool force);
  void ReleaseLists();
};

}  // namespace orv
