#pragma once
// Modifiers of key frames: "Mod" child blocks whose compiled expression bends the animation from
// their key frame on. A time modifier rewrites a group's time fraction K, a field modifier one
// animated value after interpolation, and a "smooth" group modifier turns the position
// interpolation into a spline. A modifier is an object filter of type ft_Value, so it shares the
// chain, binding, revision and enable logic of the colour filters.
//
// Small per-key-frame lists (TModList) hold the modifier chains by group or by field index; the
// getters through which expressions read the value being rewritten, a group's fraction or another
// field's current value are calculator functions.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ziZevod.h"
#include "show/props/qxCalc.h"
#include "show/props/qxZylAniFields.h"
#include "show/props/qxZylObjectFilters.h"

namespace orv {

// Resolves a name the modifier does not know itself: with isTime a group name (its fraction),
// otherwise a field's calculator name (its current value). Nil when unknown.
using TOnGetParam =
    TMethod<TRef<TCalcFunc>(const TByteString& name, int32_t start, int32_t length, bool isTime)>;

// Pushes the input of the current evaluation.
class TValueGetter : public TCalcFunc {
 public:
  double Value = 0;
  void Exec(TCalcStack& stack) override;
};

// Pushes the time fraction of one group of a description.
class TTimeGetter : public TCalcFunc {
 public:
  explicit TTimeGetter(const double* k) : K(k) {}
  const double* K;
  void Exec(TCalcStack& stack) override;
};

// Pushes the current value of one field of a description.
class TFieldGetter : public TCalcFunc {
 public:
  explicit TFieldGetter(const float* value) : Value(value) {}
  const float* Value;
  void Exec(TCalcStack& stack) override;
};

class TZylObjectMod : public TObjectFilter {
 public:
  TCalcCmdList Cmds;
  TCalcStack Stack;
  int32_t ParamsCount = 0;
  TFilterParamInfoArray ParamsInfo;
  bool ParamsInited = false;
  TRef<TValueGetter> ValueGetter;
  TByteString Dst;
  int32_t DstGroup = 0;
  TOnGetParam OnGetParam;
  bool IsTime = false;

  void Dispose() override;
  double ExecInt(double value) override;
  bool Init_() override;
  TFilterType GetTypeInt() override { return ft_Value; }
  int32_t GetParamsCount() override;
  TFilterParamInfoArray GetParamsInfo() override;
  std::u16string GetCaption() override;
  // As the filters' SetParam; a change deletes "Preset" and gives 2.
  int32_t SetParam(int32_t i, const std::u16string& text) override;

  // The compiler's resolver for the names of the expression.
  TRef<TCalcFunc> FindFunc(const TByteString& name, int32_t start, int32_t length);
  TRef<TCalcFunc> GetDstFunc();
  // Dst up to its last dot.
  std::u16string GetGroup() const;

 private:
  void BuildParams();
};

// What a "dst" text names: a group, optionally one of its fields, and the time flag.
struct TModDst {
  int32_t Group = -1;
  int32_t Field = -1;
  bool IsTime = false;
};
// False for a text that names no group, or no field of the named group.
bool ParseDst(const TByteString& dst, TModDst& result);

// Modifier chains by index.
struct TModList {
  std::vector<TRef<TObjectFilter>> Items;
  TByteRange Range = EMPTYRANGE;

  TModList() = default;
  TModList(const TModList&) = delete;
  TModList& operator=(const TModList&) = delete;
};

bool InByteRange(int32_t i, const TByteRange& range);
// Position of the last "." in text[start, start + count), else start + count; a count below 1
// gives min(start, length).
int32_t DotPos(const TByteString& text, int32_t start, int32_t count);
void UnionRange(TByteRange& range, const TByteRange& other);
void ExpandRangeByList(TByteRange& range, const TModList& list);
void ModListClear(TModList& list);
// The chain at i; nil outside the storage.
TObjectFilter* ModListGet(const TModList& list, int32_t i);
bool IsModAssigned(const TModList& list, int32_t i);
// Chains mod in front of the chain at i (i at most 254).
void ModListAdd(TModList& list, int32_t i, TRef<TZylObjectMod> mod);

}  // namespace orv
