#pragma once
// How one glyph moves while it enters or leaves a text object: a glyph animator holds key frames on a
// 0 .. 1 time axis and, per operation (pan, zoom, rotate, centre, opacity, blur), parameter values at
// those key frames. Given a phase it eases the time, interpolates every operation and turns the
// result into the glyph's drawing parameters. Also the ten built-in glyph styles, the look-up of other
// styles in the preset store, and the JSON form of a glyph style.
//
// No locks: an animator belongs to the text object that drives it. The operation table is made at
// unit start, so look-ups from several threads only read it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"
#include "storage/qxJSON.h"
#include "text/qxPresetStoreHook.h"

namespace orv {

enum TGlyphOperation : uint8_t {
  go_Unknown = 0,
  go_Pan = 1,
  go_Zoom = 2,
  go_Rotate = 3,
  go_Center = 4,
  go_Opacity = 5,
  go_Blur = 6,
};
constexpr int32_t GlyphOperationCount = 7;

enum TSmoothMode : uint8_t {
  sm_None = 0,
  sm_Accel = 1,
  sm_Deaccel = 2,
  sm_Smooth = 3,
};

// What one operation is: its JSON key stem, caption, used components and their captions. One shared
// instance per operation; go_Unknown has none.
class TGlyphOpInfo : public TRefObject {
 public:
  std::u16string Id;
  std::u16string Caption;
  TGlyphOperation Op = go_Unknown;
  int32_t Dim = 1;
  int32_t RangeMin = -2147483647;
  int32_t RangeMax = 2147483647;
  std::u16string Caps;

  // Character I of Caps, or of "XYZ" when Caps is unset or shorter; empty past that.
  std::u16string GetCaption(int32_t i) const;
};

// Nil for go_Unknown and for values outside the enumeration (an assertion for those).
TGlyphOpInfo* GetGlyphOpInfo(TGlyphOperation op);
// The identity between the operations and 0 .. 6; an unknown operation is an assertion and gives 0,
// indices outside 0 .. 6 give go_Unknown.
int32_t Op2Index(TGlyphOperation op);
TGlyphOperation Index2Op(int32_t index);

using TKeyFramesArray = std::vector<double>;

// Key-frame times. Items may hold more entries than Count.
struct TKeyFrames {
  TKeyFramesArray Items;
  int32_t Count = 0;

  // Appends and gives the index; the array starts at 4 entries and doubles.
  int32_t Add(double t);
  // Items[I] for 0 <= I < Count, 1.0 for a larger index, 0.0 for a negative one.
  double GetItem(int32_t i) const;
  void Clear();
};

class TGlyphAnimator;
class TGlyphParamList;

// One value of an operation at one key frame.
class TGlyphParam : public TRefObject {
 public:
  TGlyphAnimator* Animator = nullptr;  // owner, not counted
  int32_t KeyIndex = 0;
  TGlyphParamList* List = nullptr;  // the list holding it; not counted
  int32_t Index = 0;
  T3DPoint Value{0, 0, 0};

  // The time of its key frame; 0 without an animator.
  double GetTime() const;
  // Sets Value and gives the parameter back, so calls chain; nil stays nil.
  static TGlyphParam* SetValue(TGlyphParam* param, float x, float y, float z);
};

// The parameters of one operation, sorted by time; the list holds one reference to each.
class TGlyphParamList : public TRefObject {
 public:
  explicit TGlyphParamList(TGlyphOperation op);
  void Dispose() override;

  // Takes P out of any list it is in, appends it, then moves it down past every parameter with a
  // later time (equal times keep their order: the new one goes after them). Nil does nothing.
  void Insert(TGlyphParam* param);
  // Takes the parameter at I out (the caller gets the list's reference) and renumbers the rest; nil
  // for an index out of range.
  TRef<TGlyphParam> Delete(int32_t i);
  TGlyphParam* GetItem(int32_t i) const;

  TGlyphOpInfo* OpInfo = nullptr;
  std::vector<TGlyphParam*> Items;  // one counted reference each; the first Count are used
  int32_t Count = 0;
  TGlyphParamList* Next = nullptr;  // the animator's active chain

 private:
  void Renumber(int32_t from);
};

// The drawing parameters of one glyph.
struct TGlyphDrawParams {
  float Opacity = 0;         // 0 .. 1
  T3DPoint Pos{0, 0, 0};     // where the pivot goes, in the text's pixels, z towards the viewer
  TFloatPoint Center{0, 0};  // the pivot, in pixels from the glyph's top-left corner
  T3DVector AxisX{1, 0, 0};  // the glyph's axes, scaled by the zoom
  T3DVector AxisY{0, 1, 0};
  float Blur = 0;
};
using TGlyphParamsArray = std::vector<TGlyphDrawParams>;

class TGlyphAnimator : public TRefObject {
 public:
  // Reads JSON when given; when no parameter exists afterwards, adds key frame 0 and an opacity
  // parameter at it with value (0, 0, 0), so the default animator fades the glyph in.
  explicit TGlyphAnimator(TJSONItem* json = nullptr);
  void Dispose() override;

  // Frees the lists, empties the key frames; Smooth, Mirror and GlyphAspect stay.
  void Clear();
  // Chainable; nil stays nil.
  static TGlyphAnimator* SetSmooth(TGlyphAnimator* animator, TSmoothMode mode);
  // A new parameter of the operation at that key frame, inserted by time; nil for go_Unknown.
  TGlyphParam* AddParam(TGlyphOperation op, int32_t keyIndex);
  void SetTime(double t);
  // Pos is the glyph's top-left corner, Size its width and height.
  void GetGlyphParams(TGlyphDrawParams& params, TPoint pos, TFloatSize size) const;
  // The rest parameters with the given opacity.
  static void SetDefParams(TGlyphDrawParams& params, TPoint pos, float opacity);

  // Clear, then the glyph style from JSON; "sm" keeps the present Smooth when absent.
  void ReadJSON(TJSONItem* json);
  // False for an empty text or one that is no JSON.
  bool ReadJSONStr(const TByteString& text);
  static TRef<TJSONItem> GetJSON(TGlyphAnimator* animator);
  // Compact JSON text; empty for nil.
  static std::string GetJSONString(TGlyphAnimator* animator);

  std::array<TRef<TGlyphParamList>, GlyphOperationCount> Lists;
  std::array<T3DPoint, GlyphOperationCount> Values{};
  TGlyphParamList* ActiveLists = nullptr;
  bool Modified = false;
  int32_t ParamCount = 0;
  double Phase = 0;
  double Time = 0;
  TSmoothMode Smooth = sm_None;
  TKeyFrames KeyFrames;
  bool Mirror = false;
  float GlyphAspect = 0;

 private:
  void RebuildChain();
  void SetListValue(TGlyphParamList* list);
};

constexpr int32_t BuildInGlyphStyleCount = 10;
extern const std::array<std::u16string_view, BuildInGlyphStyleCount> BUILDINGLYPHSTYLES;

// The store further glyph styles are looked up in; set by the application.
extern TPresetStore* PRESETS;
// The preset kind of glyph styles.
constexpr std::u16string_view GlyphStylePresetKind = u"TextGlyphStyle";

// The JSON of a glyph style: a built-in one (StyleIndex its index) or a preset of PRESETS (StyleIndex
// -1); nil when neither has it or the preset text is no JSON.
TRef<TJSONItem> GetGlyphAnimationEx(std::u16string_view name, bool mirror, int32_t& styleIndex);
TRef<TJSONItem> GetGlyphAnimation(std::u16string_view name);
std::string GetGlyphAnimationStr(std::u16string_view name);

}  // namespace orv
