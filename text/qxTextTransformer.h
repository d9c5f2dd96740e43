#pragma once
// Per-letter text animation. A JSON description says how a text object enters ("in") and leaves
// ("out"): each effect's share of the object's time, the glyph style that moves each glyph, and in
// which order glyphs, words and lines take their turn. The transformer receives the laid-out glyphs,
// spreads each effect's time over them through a chain of rules (line rule, word rule, glyph rule,
// each present only when enabled) and at every show time fills one set of drawing parameters per
// glyph.
//
// No locks: a transformer belongs to one text object and is used on the thread that draws it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"
#include "storage/qxJSON.h"
#include "text/qxTextTransformUtils.h"

namespace orv {

class TImage;
class TTextTransformer;
class TAnimateRule;

enum TRangeType : uint8_t {
  rt_Glyph = 0,
  rt_Word = 1,
  rt_Line = 2,
};

enum TAnimateDir : uint8_t {
  ad_First2Last = 0,
  ad_Last2First = 1,
  ad_Center2Sides = 2,
  ad_Sides2Cener = 3,
  as_AllInOne = 4,
};

// The most groups a rule reads: a show's group count only sizes JSON objects and arrays, so an
// absurd one must not exhaust memory.
constexpr int32_t MaxAnimateGroups = 256;

struct TTimeRange {
  double Start = 0;
  double Stop = 0;

  double Len() const { return Stop - Start; }
  double GetPropTime(double x) const { return Start + Len() * x; }
  // The I-th of N equal parts; the whole range when N < 1.
  TTimeRange GetSubRange(int32_t i, int32_t n) const;
  // N ranges of length L spread evenly, the first starting at Start and the last ending at Stop; the
  // whole range when N < 2.
  TTimeRange GetSubRangeEx(int32_t i, int32_t n, double l) const;
  // Both ends with 2 decimals joined by ":".
  std::u16string ToString() const;
};

struct TTimeRangeEx {
  double Start = 0;
  double Stop = 0;
  double InvLen = 0;

  // InvLen = 1 / (B - A) when A < B, else 0.
  void Init(double a, double b);
  // Phase: 0 at or before Start, 1 at or after Stop, the share in between; true when it changed.
  bool SetPropTime(double t, double& phase) const;
};

// One group of a rule.
struct TAnimateOrderParams {
  TAnimateDir Dir = ad_First2Last;
  float Time = 0;  // the group's total animation time as a share of the range; 1 = back to back

  int32_t GetRangeSize(int32_t n) const;
  double GetAniTime(double total, int32_t steps) const;
  int32_t Num2Index(int32_t i, int32_t n) const;
};

// Glyph ranges by line or word number.
struct TGlyphRangeList {
  std::vector<TRange> Items;
  int32_t Count = 0;

  // Makes entry I exist: grows Items to at least 4 or to 2 x I entries and raises Count to I + 1.
  // A negative I is an assertion and does nothing.
  void NeedRange(int32_t i);
  // Entry I, empty when it does not exist.
  TRange Get(int32_t i) const;
  void Free();
};

// One glyph of the text.
class TGlyphTransform : public TRefObject {
 public:
  TTextTransformer* Owner = nullptr;  // not counted
  int32_t Index = 0;
  TFloatSize Size{0, 0};  // glyph bitmap width and height
  TPoint Pos{0, 0};       // top-left in the text bitmap
  int32_t WordNum = 0;
  int32_t IndexInWord = 0;
  int32_t LineNum = 0;
  int32_t IndexInLine = 0;
  std::array<TTimeRangeEx, 2> Ranges{};        // in, out
  std::array<double, 2> Phases{1, 0};          // in, out
  std::array<TGlyphAnimator*, 2> Animators{};  // looked up on first use, not counted

  // Sets LineNum and IndexInLine and renumbers the following glyphs of that line.
  void SetLineNum(int32_t lineNum);
  // The effect's time range; the phase waits for the first time (or is final for an empty range)
  // and the glyph is hidden.
  void SetGlyphTimeRange(int32_t effect, double start, double stop);
  void SetGlyphTime(double t);

  static float GetOpacity(const TGlyphTransform* glyph);
  // Without owner: rest parameters with opacity 1.
  static TGlyphDrawParams GetParams(const TGlyphTransform* glyph);
  static TGlyphTransform* Prev(const TGlyphTransform* glyph);
  static TGlyphTransform* Next(const TGlyphTransform* glyph);

 private:
  TGlyphAnimator* FindAnimator(int32_t effect);
};

// Hands a glyph range its time range for an effect: a rule's spread, or the transformer's glyphs.
using TRangeTimeSetter = std::function<void(const TRange& glyphs, const TTimeRange& time, int32_t effect)>;

struct TEffectParams {
  int32_t Index = 0;
  int32_t StyleIndex = -1;
  bool Reverse = false;
  double Duration = 0;
  TRef<TAnimateRule> Rules;  // the chain, owned
  TRangeTimeSetter Setter;
  TRef<TGlyphAnimator> Animator;

  void Clear();
  // The effect as an editing tool stores it.
  TRef<TJSONItem> GetJSON() const;
};

class TAnimateRule : public TRefObject {
 public:
  // Json is the whole description; the rule is read from its "in" or "out" object and keeps its own
  // object there ("gl", "wd" or "ln"), made where missing when the rule is enabled.
  TAnimateRule(TTextTransformer* owner, bool fromIn, bool revOrder, TRangeType rangeType, TJSONItem* json);
  void Dispose() override;

  // The rule's setter: spreads Time over the units of Glyphs and hands each its piece.
  void SetRangeTime(const TRange& glyphs, const TTimeRange& time, int32_t effect);
  TRef<TJSONItem> GetJSON() const;

  TTextTransformer* Owner = nullptr;  // not counted
  TRef<TAnimateRule> Next;
  TRangeType RangeType = rt_Glyph;
  bool Enabled = false;
  TJSONItem* JSON = nullptr;  // not owned
  TRangeType SplitType = rt_Glyph;
  std::vector<TAnimateOrderParams> Groups;
  int32_t GroupCount = 0;
  TRangeTimeSetter NextSetter;

 private:
  void LinearSpread(const TRange& glyphs, const TTimeRange& time, int32_t effect);
  void SplitSpread(const TRange& glyphs, const TTimeRange& time, int32_t effect);
  void SetPartRangeTime(const TRange& part, const TAnimateOrderParams& group, const TTimeRange& time,
                        int32_t effect);
};

class TTextTransformer : public TRefObject {
 public:
  // Takes the description over; nil (or no object) uses DEFTEXTANIMATION.
  explicit TTextTransformer(TRef<TJSONItem> json);
  void Dispose() override;

  // Appends a glyph (index = the previous count).
  TGlyphTransform* AddItem(TPoint pos, int32_t lineNum, int32_t wordNum, TFloatSize size);
  // Assigns every glyph its time ranges; call after the last AddItem.
  void Finish();
  void SetTimeRange(double a, double b);
  void SetTime(float t);
  bool IsAnimated(double t) const { return TimeStart <= t && t <= TimeEnd; }
  int32_t GetCount() const { return Count; }
  // Nil out of range.
  TGlyphTransform* GetItem(int32_t i) const;
  bool IsEffEnbl(int32_t i) const { return i >= 0 && i < 32 && ((Mod >> i) & 1) != 0; }

  // The glyph setter at the end of every rule chain.
  void SetGlyphTimeRange(const TRange& glyphs, const TTimeRange& time, int32_t effect);
  // Glyph range of unit U of a type: Words[U], Lines[U] or the single glyph U.
  TRange GetGlyphRange(int32_t u, TRangeType type) const;
  // The units of a type the glyph range covers: numbers from its first glyph's to its last's.
  TRange GetRangeByType(const TRange& glyphs, TRangeType type) const;

  int32_t Count = 0;
  std::vector<TGlyphTransform*> Items;  // one counted reference each; the first Count are used
  TGlyphParamsArray Params;
  TGlyphRangeList Lines;
  TGlyphRangeList Words;
  TRef<TJSONItem> JSON;
  double TimeStart = 0;
  double TimeEnd = 1;
  double InvLen = 1;
  double CurTime;
  int32_t Mod = 0;
  std::array<TEffectParams, 2> Effects;

 private:
  void UpdateGlyphsRanges();
};

// The description used when none is given.
extern const char* const DEFTEXTANIMATION;

// Reads one effect into the transformer's Effects[Index]; false when it stays empty.
bool ReadEffectParams(TTextTransformer* transformer, TJSONItem* json, int32_t index);
// Multiplies "in.dur" and "out.dur" by Scale where above 0, when Scale > 0 and not 1.
void ScaleEffTimes(TJSONItem* json, double scale);

TRef<TTextTransformer> AllocTextTransformer(const TByteString& text);
TRef<TTextTransformer> AllocTextTransformerEx(const TByteString& text, double scale);

// Width and height of the image; (0, 0) for nil.
TFloatSize ImageFloatSize(TImage* image);
// "Glyph", "Word", "Line" or "unknown".
std::u16string Range2Name(TRangeType t);
// "in" or "out".
std::u16string InOut2Prefix(bool in);
// "gl", "wd" or "ln"; empty for anything else.
std::u16string RangeType2JSONPath(TRangeType t);
int32_t GetRangeMask(TRangeType t);

}  // namespace orv
