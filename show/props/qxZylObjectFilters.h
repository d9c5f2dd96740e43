#pragma once
// Colour filters of key frames and the chain machinery that the expression modifiers share.
//
// A key frame holds its filters as a chain linked through Next, newest block first; Transform runs
// the rest of a chain before its head, so the filters act in the order of their blocks. The
// colour-grade texture of the renderer fills a look-up bitmap with an identity ramp (one row) or
// an identity colour cube (all rows) and hands it to Transform. Filter kinds are found by block name
// in a registry filled at the unit start.
//
// Ownership: a filter owns the rest of its chain (Next); Src is the filter's block, owned by the
// project tree.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "imaging/SysBitmap.h"
#include "storage/qxIni.h"

namespace orv {

enum TFilterType : int32_t { ft_None = 0, ft_Value = 1, ft_Linear = 2, ft_Cube = 3 };

enum TFilterParamTyp : int32_t { fpt_String, fpt_Int, fpt_Float, fpt_Color, fpt_Combo };

struct TFilterParamInfo {
  TByteString Name;  // the INI key
  std::u16string Caption;
  TFilterParamTyp Typ = fpt_String;
  double Min = 0;
  double Max = 0;
  double Def = 0;
  std::vector<std::u16string> Values;
  std::vector<std::u16string> Captions;
};
using TFilterParamInfoArray = std::vector<TFilterParamInfo>;

class TObjectFilter : public TRefObject {
 public:
  TByteString Id;
  TIniList* Src = nullptr;
  TRef<TObjectFilter> Next;
  int64_t Rev = 0;
  int64_t InitedRev = 0;
  std::u16string Caption;
  bool NotReady = false;
  bool Disabled = false;
  bool IsGroupMod = false;
  bool AppliesToValue = false;

  void Dispose() override;

  // Processes rows 0 .. rows - 1, width pixels each, of a 32-bit look-up bitmap.
  virtual void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows);
  virtual double ExecInt(double value);
  virtual void ExecGroupInt(int32_t keyFrameIndex, double& value);
  virtual bool Init_() = 0;
  virtual TFilterType GetTypeInt();
  virtual int32_t GetParamsCount();
  virtual TFilterParamInfoArray GetParamsInfo();
  virtual std::u16string GetCaption();
  virtual std::u16string GetParam(int32_t i);
  // 1 when a new text was written (the revision counted), else 0.
  virtual int32_t SetParam(int32_t i, const std::u16string& text);

  std::u16string GetID() const { return Id.ToString(); }
  // Counts the revision and writes it as "$rev".
  void PreformChange();
  bool GetExpanded();
  void SetExpanded(bool on);

 protected:
  // The block's key, nil without a block.
  TIniItem* Key(std::u16string_view name) const;
  int32_t KeyInt(std::u16string_view name, int32_t def, int32_t lo, int32_t hi) const;
};

// Chain operations; each accepts a nil chain.
// Next of filter := other; the filter, or other for a nil filter (chain := BindTo(f, chain)).
TRef<TObjectFilter> BindTo(TRef<TObjectFilter> filter, TRef<TObjectFilter> other);
// Binds the filter to its block and re-initialises it when the revision changed.
bool UpdateSrc(TObjectFilter* filter, TIniList* block);
void Transform(TObjectFilter* chain, TSysBitmap* bitmap, int32_t width, int32_t rows);
void Exec(TObjectFilter* chain, double& value);
void ExecFloat(TObjectFilter* chain, float& value);
double ExecGroup(TObjectFilter* chain, int32_t keyFrameIndex, double value);
TFilterType GetFilterType(TObjectFilter* chain);
TByteString GetFilterListRevision(TObjectFilter* chain);
bool UpdUID(TObjectFilter* chain, TByteString& uid);
TRef<TObjectFilter> InvertFiltersList(TRef<TObjectFilter> chain);
// The filter's Next, cut from it.
TRef<TObjectFilter> CutTail(TObjectFilter* filter);
void FreeFilters(TRef<TObjectFilter>& chain);

using TFilterClass = TRef<TObjectFilter> (*)();
void RegisterFilter(TFilterClass cls, const std::u16string& name, const std::u16string* caption);
// A filter of the kind named by the block's name, bound to it; nil for an unknown kind.
TRef<TObjectFilter> GetObjectFilter(TIniList* block);

// Maps every channel c to clamp(trunc(c * K + D), 0, 255).
class TLinearGenerator : public TObjectFilter {
 public:
  float K[3] = {1, 1, 1};
  float D[3] = {0, 0, 0};
  void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) override;
  bool Init_() override;
};

class TLevelsGenerator : public TObjectFilter {
 public:
  uint8_t Table[256] = {};
  void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) override;
  bool Init_() override;
  TFilterParamInfoArray GetParamsInfo() override;
  int32_t GetParamsCount() override;
};

class TBrightContrastGenerator : public TLinearGenerator {
 public:
  bool Init_() override;
  TFilterParamInfoArray GetParamsInfo() override;
  int32_t GetParamsCount() override;
};

class TInvertColor : public TLinearGenerator {
 public:
  bool Init_() override;
};

class TColorizationGenerator : public TObjectFilter {
 public:
  double Amount = 1;
  uint8_t Cb = 0, Cg = 0, Cr = 0;
  void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) override;
  bool Init_() override;
  TFilterType GetTypeInt() override;
  TFilterParamInfoArray GetParamsInfo() override;
  int32_t GetParamsCount() override;
  std::u16string GetCaption() override;
  // 2 after a change (the preset no longer applies and is deleted), else 0.
  int32_t SetParam(int32_t i, const std::u16string& text) override;

  // The presets "GrayScale", "Sepia", "Cyan" and "Custom" (no colour).
  static int32_t GetPresetCount();
  static std::u16string GetPresetCaption(int32_t i);
  // Writes the preset's colour (when it has one) and its name as "Preset"; false outside the list.
  bool ApplyPreset(int32_t i);

 protected:
  // The new channel value for channel c and colour byte C; lum and r as computed per pixel.
  virtual int32_t Mix(int32_t c, int32_t C, int32_t lum, int32_t r) const;
};

class TColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Mix(int32_t c, int32_t C, int32_t lum, int32_t r) const override;
};

class TDoubleColorMultiply : public TColorizationGenerator {
 protected:
  int32_t Mix(int32_t c, int32_t C, int32_t lum, int32_t r) const override;
};

class THSLGenerator : public TObjectFilter {
 public:
  int32_t HueShift = 0;
  int32_t SatShift = 0;
  int32_t LightShift = 0;
  void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) override;
  bool Init_() override;
  TFilterType GetTypeInt() override;
  TFilterParamInfoArray GetParamsInfo() override;
  int32_t GetParamsCount() override;
};

}  // namespace orv
