/*
 * Evaluates the animation of one glyph and converts glyph styles to and from JSON. SetTime eases
 * the time into Phase, resets Values to the rest values and, between the two ends, lets each
 * non-empty list overwrite its own entry; GetGlyphParams then turns Values into drawing
 * parameters, so it must follow SetTime. AddParam raises Modified, and the next SetTime relinks
 * the non-empty lists. Built-in styles are set up in a temporary animator and handed out as JSON,
 * like presets. The operation table must be filled before any list is made, because lists keep
 * plain pointers into it.
 */
#include "text/qxTextTransformUtils.h"

#include <cmath>
#include <numbers>

#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"

namespace orv {

TPresetStore* PRESETS = nullptr;

// The position is the style index that MakeBuildInStyle switches on and callers store as
// StyleIndex, so SlideUp at 4 must stay matched with case 4.
const std::array<std::u16string_view, BuildInGlyphStyleCount> BUILDINGLYPHSTYLES = {
    u"Fade",      u"ZoomIn",    u"ZoomOut",    u"ZoomRotate", u"SlideUp",
    u"SlideDown", u"SlideLeft", u"SlideRight", u"RotateX",    u"RotateY",
};

namespace {

// Made at unit start and freed at unit end; index = operation.
std::array<TRefObject*, GlyphOperationCount> OpInfos{};

// Detach hands the counted reference to the table, and EndTextTransformUtils gives it back. Each
// operation is added once; a second call would overwrite the pointer without releasing the first
// object.
void AddOpInfo(TGlyphOperation op, std::u16string_view id, std::u16string_view caption, int32_t dim,
               std::u16string_view caps, int32_t rangeMin, int32_t rangeMax) {
  TRef<TGlyphOpInfo> info = New<TGlyphOpInfo>();
  info->Id = id;
  info->Caption = caption;
  info->Op = op;
  info->Dim = dim;
  info->Caps = caps;
  info->RangeMin = rangeMin;
  info->RangeMax = rangeMax;
  OpInfos[op] = info.Detach();
}

// The second argument is the stem of the JSON member names, so changing one makes ReadJSON skip
// that operation in stored styles. The fourth is Dim, which limits the components that are
// interpolated, read and written.
void StartTextTransformUtils() {
  constexpr int32_t lo = -2147483647, hi = 2147483647;
  AddOpInfo(go_Pan, u"pan", u"Pan", 3, u"", lo, hi);
  AddOpInfo(go_Zoom, u"sz", u"Zoom", 2, u"", lo, hi);
  // The captions follow the way GetGlyphParams uses the components: X turns in the plane (C), Y
  // about the y axis and Z about the x axis.
  AddOpInfo(go_Rotate, u"rot", u"Rotate", 3, u"CYX", lo, hi);
  AddOpInfo(go_Center, u"ctr", u"Center", 2, u"", lo, hi);
  // The range is only recorded here; SetListValue does not clamp values to it.
  AddOpInfo(go_Opacity, u"op", u"Opacity", 1, u"A", 0, 100);
  AddOpInfo(go_Blur, u"blr", u"Blur", 1, u"R", 0, 100);
}

void EndTextTransformUtils() {
  for (TRefObject*& info : OpInfos) {
    Free(info);
    // With the entry back at null, GetGlyphOpInfo gives nil after unit end instead of a dangling
    // pointer.
    info = nullptr;
  }
}

TUnitRegistration TextTransformUtilsUnit(uo_qxTextTransformUtils, "qxTextTransformUtils",
                                         StartTextTransformUtils, EndTextTransformUtils);

// The rest value of every operation: where each returns at time 1.
T3DPoint RestValue(TGlyphOperation op) {
  switch (op) {
    case go_Zoom:
      // Values are percentages, so 100 is natural size; a rest value of 0 would collapse both axes
      // in GetGlyphParams.
      return {100, 100, 0};
    case go_Opacity:
      return {100, 0, 0};
    default:
      return {0, 0, 0};
  }
}

double Ease(TSmoothMode mode, double t) {
  switch (mode) {
    case sm_Accel:
      return t * t;
    case sm_Deaccel:
      return 1 - (1 - t) * (1 - t);
    case sm_Smooth:
      return t <= 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    default:
      return t;
  }
}

// Rotates (a, b) by angle: a' = a cos - b sin, b' = a sin + b cos.
void Turn(float& a, float& b, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Both results are formed before either is stored, because the new b still needs the old a.
  const double na = a * c - b * s, nb = a * s + b * c;
  a = float(na);
  b = float(nb);
}

// The leading text and the trailing decimal digits of a member name; no digits give key 0, and a
// number beyond 32 bits is held at the largest key (which reads as time 1).
void SplitParamName(const std::u16string& name, std::u16string& stem, int32_t& key) {
  size_t n = name.size();
  while (n > 0 && name[n - 1] >= u'0' && name[n - 1] <= u'9') --n;
  // "rot12" splits into "rot" and 12; a name made only of digits leaves an empty stem.
  stem = name.substr(0, n);
  int64_t k = 0;
  for (size_t i = n; i < name.size(); ++i) {
    k = k * 10 + (name[i] - u'0');
    // Testing after each digit keeps k far below the 64-bit limit, however long the digit string
    // is.
    if (k > INT32_MAX) {
      k = INT32_MAX;
      break;
    }
  }
  key = int32_t(k);
}

// The constructor has already added key frame 0 with opacity 0, so each style also fades in, and
// the parameters added here share that key frame at index 0. They give the starting pose; the rest
// value is the end.
TRef<TJSONItem> MakeBuildInStyle(int32_t index, bool mirror) {
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(nullptr);
  if (index > 0) a->Smooth = sm_Deaccel;
  switch (index) {
    case 1:
      // The Mirror sign in GetGlyphParams does not touch zoom, so the mirrored form is made here:
      // the scale runs from 200 down to 100 instead of from 0 up to 100.
      TGlyphParam::SetValue(a->AddParam(go_Zoom, 0), mirror ? 200 : 0, mirror ? 200 : 0, 0);
      break;
    case 2:
      TGlyphParam::SetValue(a->AddParam(go_Zoom, 0), mirror ? 0 : 200, mirror ? 0 : 200, 0);
      break;
    case 3:
      TGlyphParam::SetValue(a->AddParam(go_Zoom, 0), 0, 0, 0);
      TGlyphParam::SetValue(a->AddParam(go_Rotate, 0), -360, 0, 0);
      break;
    case 4:
      // Pan counts in percent of half the glyph size, so 200 is one full glyph height.
      TGlyphParam::SetValue(a->AddParam(go_Pan, 0), 0, 200, 0);
      break;
    case 5:
      TGlyphParam::SetValue(a->AddParam(go_Pan, 0), 0, -200, 0);
      break;
    case 6:
      TGlyphParam::SetValue(a->AddParam(go_Pan, 0), 200, 0, 0);
      // An aspect of 1 makes the horizontal distance follow the glyph's height instead of its
      // width, so narrow and wide glyphs of equal height slide equally far.
      a->GlyphAspect = 1.0f;
      break;
    case 7:
      TGlyphParam::SetValue(a->AddParam(go_Pan, 0), -200, 0, 0);
      a->GlyphAspect = 1.0f;
      break;
    case 8:
      // The third component turns about the x axis, so 90 degrees starts the glyph edge-on.
      TGlyphParam::SetValue(a->AddParam(go_Rotate, 0), 0, 0, 90);
      break;
    case 9:
      TGlyphParam::SetValue(a->AddParam(go_Rotate, 0), 0, 90, 0);
      break;
    default:
      break;
  }
  // Mirror is not written to the JSON, so whoever builds an animator from it has to set Mirror
  // again.
  return TGlyphAnimator::GetJSON(a.Get());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Operations

std::u16string TGlyphOpInfo::GetCaption(int32_t i) const {
  if (i < 0) return {};
  // Rotate gives "C" for index 0. Opacity has one caption only, so its index 1 falls through to
  // "Y".
  if (size_t(i) < Caps.size()) return Caps.substr(size_t(i), 1);
  static constexpr std::u16string_view xyz = u"XYZ";
  if (size_t(i) < xyz.size()) return std::u16string(xyz.substr(size_t(i), 1));
  return {};
}

TGlyphOpInfo* GetGlyphOpInfo(TGlyphOperation op) {
  if (op == go_Unknown) return nullptr;
  if (op >= GlyphOperationCount) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  // The result is borrowed from the table, not counted. The downcast holds because only AddOpInfo
  // fills the entries.
  return static_cast<TGlyphOpInfo*>(OpInfos[op]);
}

int32_t Op2Index(TGlyphOperation op) {
  if (op >= GlyphOperationCount) {
    ORV_ASSERT_FAIL("");
    return 0;
  }
  return int32_t(op);
}

TGlyphOperation Index2Op(int32_t index) {
  return index >= 0 && index < GlyphOperationCount ? TGlyphOperation(index) : go_Unknown;
}

// ---------------------------------------------------------------------------------------------
// TKeyFrames

int32_t TKeyFrames::Add(double t) {
  // If Items was emptied directly, a stale Count would leave a gap before the new time, so
  // counting starts again. Times are kept in call order and are not sorted.
  if (Items.empty()) Count = 0;
  if (size_t(Count) >= Items.size()) Items.resize(Items.empty() ? 4 : Items.size() * 2);
  Items[size_t(Count)] = t;
  return Count++;
}

double TKeyFrames::GetItem(int32_t i) const {
  if (i < 0) return 0.0;
  if (i >= Count) return 1.0;
  return Items[size_t(i)];
}

void TKeyFrames::Clear() {
  Items.clear();
  Count = 0;
}

// ---------------------------------------------------------------------------------------------
// TGlyphParam

double TGlyphParam::GetTime() const {
  // The time is looked up on each call, but a list sorts only in Insert. A key frame therefore has
  // to exist before a parameter that refers to it is inserted.
  return Animator ? Animator->KeyFrames.GetItem(KeyIndex) : 0.0;
}

TGlyphParam* TGlyphParam::SetValue(TGlyphParam* param, float x, float y, float z) {
  if (param) param->Value = T3DPoint{x, y, z};
  return param;
}

// ---------------------------------------------------------------------------------------------
// TGlyphParamList

TGlyphParamList::TGlyphParamList(TGlyphOperation op) : OpInfo(GetGlyphOpInfo(op)) {}

void TGlyphParamList::Dispose() {
  for (int32_t i = 0; i < Count; ++i) {
    // A parameter may live on through another reference; without this its List would point to a
    // freed list, which a later Insert would then use.
    Items[size_t(i)]->List = nullptr;
    Free(Items[size_t(i)]);
  }
  Items.clear();
  Count = 0;
  TRefObject::Dispose();
}

void TGlyphParamList::Renumber(int32_t from) {
  for (int32_t i = from; i < Count; ++i) Items[size_t(i)]->Index = i;
}

void TGlyphParamList::Insert(TGlyphParam* param) {
  if (!param) return;
  // Keeps the parameter alive while Delete gives up the old list's reference; the same reference
  // is later handed to this list by Detach.
  TRef<TGlyphParam> held(param);
  if (param->List) {
    TGlyphParamList* old = param->List;
    if (old->GetItem(param->Index) == param)
      old->Delete(param->Index);
    else {
      ORV_ASSERT_FAIL("");
      // The back pointer and the old list disagree, so only the pointer is dropped. Deleting by
      // Index would remove some other parameter.
      param->List = nullptr;
    }
  }
  if (size_t(Count) >= Items.size()) Items.resize(Items.empty() ? 4 : Items.size() * 2);
  int32_t i = Count++;
  // GetTime needs Animator and KeyIndex, so AddParam sets both before inserting. With times 0, 0.5
  // and 1, a new 0.5 moves only the last entry and lands at index 2.
  const double t = param->GetTime();
  while (i > 0 && Items[size_t(i - 1)]->GetTime() > t) {
    Items[size_t(i)] = Items[size_t(i - 1)];
    --i;
  }
  Items[size_t(i)] = held.Detach();
  param->List = this;
  Renumber(i);
}

TRef<TGlyphParam> TGlyphParamList::Delete(int32_t i) {
  if (i < 0 || i >= Count) return nullptr;
  // Adopt takes over the reference the list held, so the count does not change; the caller decides
  // whether the parameter survives.
  TRef<TGlyphParam> p = TRef<TGlyphParam>::Adopt(Items[size_t(i)]);
  for (int32_t k = i; k + 1 < Count; ++k) Items[size_t(k)] = Items[size_t(k + 1)];
  --Count;
  Items[size_t(Count)] = nullptr;
  Renumber(i);
  p->List = nullptr;
  return p;
}

TGlyphParam* TGlyphParamList::GetItem(int32_t i) const {
  return i >= 0 && i < Count ? Items[size_t(i)] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TGlyphAnimator

TGlyphAnimator::TGlyphAnimator(TJSONItem* json) {
  if (json) ReadJSON(json);
  // Add returns the index of the new key frame, so the default parameter refers to the right one
  // even when the JSON brought key frames but no parameters.
  if (ParamCount == 0) AddParam(go_Opacity, KeyFrames.Add(0));
}

void TGlyphAnimator::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TGlyphAnimator::Clear() {
  // The chain holds uncounted pointers and has to go before the lists they point to are freed.
  ActiveLists = nullptr;
  for (TRef<TGlyphParamList>& list : Lists) {
    if (!list) continue;
    // Parameters still referenced elsewhere must not reach back to this animator; their GetTime
    // then gives 0.
    for (int32_t i = 0; i < list->Count; ++i) list->Items[size_t(i)]->Animator = nullptr;
    list = nullptr;
  }
  KeyFrames.Clear();
  ParamCount = 0;
  Modified = true;
}

TGlyphAnimator* TGlyphAnimator::SetSmooth(TGlyphAnimator* animator, TSmoothMode mode) {
  if (animator) animator->Smooth = mode;
  return animator;
}

TGlyphParam* TGlyphAnimator::AddParam(TGlyphOperation op, int32_t keyIndex) {
  if (op == go_Unknown || op >= GlyphOperationCount) {
    ORV_ASSERT_FAIL("");
    return nullptr;
  }
  TRef<TGlyphParamList>& list = Lists[op];
  if (!list) list = New<TGlyphParamList>(op);
  TRef<TGlyphParam> p = New<TGlyphParam>();
  p->Animator = this;
  p->KeyIndex = keyIndex;
  // The list takes its own reference, which is what keeps the returned pointer valid once p goes
  // out of scope.
  list->Insert(p.Get());
  ++ParamCount;
  Modified = true;
  return p.Get();
}

// Pushing at the head makes the chain run from blur down to pan. The order does not matter, since
// each list writes only its own entry of Values.
void TGlyphAnimator::RebuildChain() {
  ActiveLists = nullptr;
  for (int32_t op = go_Pan; op <= go_Blur; ++op) {
    TGlyphParamList* list = Lists[size_t(op)].Get();
    if (!list || list->Count == 0) continue;
    list->Next = ActiveLists;
    ActiveLists = list;
  }
  Modified = false;
}

// Expects Values to hold the rest value and Phase to lie strictly between 0 and 1. It interpolates
// from the last parameter at or before Phase to the next one, or to the rest value at time 1. The
// default animator at Phase 0.25 has opacity 0 at time 0 and no next parameter, so it gives 25 on
// the way to 100.
void TGlyphAnimator::SetListValue(TGlyphParamList* list) {
  if (list->Count == 0 || !list->OpInfo) {
    ORV_ASSERT_FAIL("");
    return;
  }
  const TGlyphOperation op = list->OpInfo->Op;
  T3DPoint& value = Values[op];
  TGlyphParam* first = list->Items[0];
  // Before the first key frame its value is held, not approached from the rest value.
  if (Phase <= first->GetTime()) {
    value = first->Value;
    return;
  }
  int32_t i = 0;
  while (i + 1 < list->Count && list->Items[size_t(i + 1)]->GetTime() <= Phase) ++i;
  TGlyphParam* p = list->Items[size_t(i)];
  TGlyphParam* next = list->GetItem(i + 1);
  const double t0 = p->GetTime();
  const double len = (next ? next->GetTime() : 1.0) - t0;
  const double f = len > 0 ? (Phase - t0) / len : 0.0;
  if (f > 0 && f < 1) {
    const T3DPoint a = p->Value;
    const T3DPoint b = next ? next->Value : value;  // value holds the rest value here
    const int32_t dim = list->OpInfo->Dim;
    if (dim < 1 || dim > 3) ORV_ASSERT_FAIL("");
    auto mix = [f](float x, float y) { return float(x + (y - x) * f); };
    value.X = mix(a.X, b.X);
    value.Y = dim > 1 ? mix(a.Y, b.Y) : 0;
    value.Z = dim > 2 ? mix(a.Z, b.Z) : 0;
  } else if (f >= 1 && next) {
    value = next->Value;
  } else {
    value = p->Value;
  }
}

void TGlyphAnimator::SetTime(double t) {
  Time = t;
  // The ends are set to exactly 0 and 1, because the tests on Phase here and in GetGlyphParams
  // compare for equality.
  Phase = t <= 0 ? 0 : t >= 1 ? 1 : Ease(Smooth, t);
  for (int32_t op = 0; op < GlyphOperationCount; ++op) Values[size_t(op)] = RestValue(TGlyphOperation(op));
  if (Modified) RebuildChain();
  // At the ends the glyph is simply hidden or at rest. Without any parameters it fades linearly
  // with Phase: 0.3 gives opacity 30.
  if (Phase == 0 || Phase == 1 || !ActiveLists) {
    Values[go_Opacity] = T3DPoint{float(Phase * 100), 0, 0};
    return;
  }
  for (TGlyphParamList* list = ActiveLists; list; list = list->Next) SetListValue(list);
}

// The pivot is the top-left corner here and the centre in GetGlyphParams; at rest both put the
// glyph in the same place.
void TGlyphAnimator::SetDefParams(TGlyphDrawParams& params, TPoint pos, float opacity) {
  params.Opacity = opacity;
  params.Pos = T3DPoint{float(pos.X), float(pos.Y), 0};
  params.Center = TFloatPoint{0, 0};
  params.AxisX = UNIT3DVECTORX;
  params.AxisY = UNIT3DVECTORY;
  params.Blur = 0;
}

void TGlyphAnimator::GetGlyphParams(TGlyphDrawParams& params, TPoint pos, TFloatSize size) const {
  if (Phase == 0 || Phase == 1) {
    SetDefParams(params, pos, float(Phase));
    return;
  }
  const float s = Mirror ? -1.0f : 1.0f;
  const float hw = size.CX / 2, hh = size.CY / 2;
  // Pixels per percent of half the size. A 20 x 40 glyph has kx 0.1 and ky 0.2, so pan 200 moves
  // it 20 pixels across; with GlyphAspect 1 kx becomes 0.2 and the same pan moves it 40.
  const float kx = (GlyphAspect > 0 ? size.CY / GlyphAspect / 2 : hw) * 0.01f;
  const float ky = hh * 0.01f;
  const T3DPoint& pan = Values[go_Pan];
  const T3DPoint& ctr = Values[go_Center];
  const T3DPoint& zoom = Values[go_Zoom];
  const T3DPoint& rot = Values[go_Rotate];
  params.Pos = T3DPoint{pan.X * kx * s + float(pos.X) + hw, pan.Y * ky * s + float(pos.Y) + hh, pan.Z * ky};
  params.Center = TFloatPoint{ctr.X * kx * s + hw, ctr.Y * ky * s + hh};
  params.AxisX = T3DVector{zoom.X * 0.01f, 0, 0};
  params.AxisY = T3DVector{0, zoom.Y * 0.01f, 0};
  // Angles are in degrees. Each turn works on the axes left by the one before, so swapping the
  // blocks changes the pose when more than one angle is set.
  constexpr double rad = std::numbers::pi / 180;
  if (rot.Z != 0) {  // about the x axis
    const double a = rot.Z * rad * s;
    Turn(params.AxisX.Z, params.AxisX.Y, a);
    Turn(params.AxisY.Z, params.AxisY.Y, a);
  }
  if (rot.Y != 0) {  // about the y axis
    const double a = rot.Y * rad * s;
    Turn(params.AxisX.X, params.AxisX.Z, a);
    Turn(params.AxisY.X, params.AxisY.Z, a);
  }
  if (rot.X != 0) {  // in the plane
    const double a = rot.X * rad * s;
    Turn(params.AxisX.X, params.AxisX.Y, a);
    Turn(params.AxisY.X, params.AxisY.Y, a);
  }
  params.Opacity = Values[go_Opacity].X * 0.01f;
  params.Blur = Values[go_Blur].X;
}

void TGlyphAnimator::ReadJSON(TJSONItem* json) {
  Clear();
  const int32_t sm = TJSONItem::ToInt(TJSONItem::FindID(json, TByteString("sm")), int32_t(Smooth));
  // A mode this program does not know eases nothing rather than being cast into the enumeration.
  Smooth = sm >= sm_None && sm <= sm_Smooth ? TSmoothMode(sm) : sm_None;
  GlyphAspect = float(TJSONItem::ToFloat(TJSONItem::FindID(json, TByteString("glasp")), 0));
  TJSONItem* kf = TJSONItem::FindID(json, TByteString("kf"));
  // Key frames are read before the parameters, because AddParam sorts each parameter by the time
  // of its key frame.
  if (TJSONItem::IsArray(kf)) {
    TJSONList* items = TJSONItem::_GetItems(kf);
    for (int32_t i = 0; i < TJSONList::GetCount(items); ++i)
      KeyFrames.Add(TJSONItem::ToFloat(TJSONList::GetItem(items, i), 0));
  }
  TJSONItem* par = TJSONItem::FindID(json, TByteString("par"));
  // Called directly, this leaves an animator without parameters, which SetTime treats as a plain
  // fade; the constructor adds the default parameter instead.
  if (!TJSONItem::IsObject(par)) return;
  TJSONList* members = TJSONItem::_GetItems(par);
  for (int32_t i = 0; i < TJSONList::GetCount(members); ++i) {
    TJSONItem* m = TJSONList::GetItem(members, i);
    if (!TJSONItem::IsObject(m)) continue;  // an empty object counts too
    std::u16string stem;
    int32_t key = 0;
    SplitParamName(TJSONList::GetKey(members, i), stem, key);
    // A member "rot1" with x 90 becomes a rotate parameter at key frame 1; a stem that matches no
    // operation is skipped.
    for (int32_t op = go_Pan; op <= go_Blur; ++op) {
      TGlyphOpInfo* info = GetGlyphOpInfo(TGlyphOperation(op));
      if (!info || info->Id != stem) continue;
      auto comp = [m](const char* k) {
        return float(TJSONItem::ToFloat(TJSONItem::FindID(m, TByteString(k)), 0));
      };
      const float x = comp("x");
      const float y = info->Dim > 1 ? comp("y") : 0;
      const float z = info->Dim > 2 ? comp("z") : 0;
      TGlyphParam::SetValue(AddParam(TGlyphOperation(op), key), x, y, z);
      break;
    }
  }
}

bool TGlyphAnimator::ReadJSONStr(const TByteString& text) {
  if (text.IsEmpty()) return false;
  TRef<TJSONItem> json = ParseJSON(text);
  if (!json) return false;
  // Reached only after the text has parsed, so a failed read leaves the animator as it was.
  ReadJSON(json.Get());
  return true;
}

TRef<TJSONItem> TGlyphAnimator::GetJSON(TGlyphAnimator* animator) {
  if (!animator) return nullptr;
  TRef<TJSONItem> root = JSONObject();
  // An absent "sm" makes the reader keep its own Smooth, which is sm_None in a new animator.
  if (animator->Smooth != sm_None) root->SetValue(u"sm", JSONInt(int32_t(animator->Smooth)));
  if (animator->GlyphAspect > 0) root->SetValue(u"glasp", JSONFloat(animator->GlyphAspect, 5));
  TRef<TJSONItem> kf = JSONArray();
  // Key frames keep their order, since the number at the end of each parameter name is an index
  // into this array.
  for (int32_t i = 0; i < animator->KeyFrames.Count; ++i)
    TJSONList::AddItem(kf->GetItems(), JSONFloat(animator->KeyFrames.Items[size_t(i)], 5));
  root->SetValue(u"kf", std::move(kf));
  TRef<TJSONItem> par;
  for (int32_t op = go_Pan; op <= go_Blur; ++op) {
    TGlyphParamList* list = animator->Lists[size_t(op)].Get();
    if (!list || list->Count == 0) continue;
    if (!par) par = JSONObject();
    for (int32_t i = 0; i < list->Count; ++i) {
      TGlyphParam* p = list->Items[size_t(i)];
      TRef<TJSONItem> v = JSONObject();
      v->SetValue(u"x", JSONFloat(p->Value.X, 5));
      if (p->Value.Y != 0 && list->OpInfo->Dim > 1) v->SetValue(u"y", JSONFloat(p->Value.Y, 5));
      if (p->Value.Z != 0 && list->OpInfo->Dim > 2) v->SetValue(u"z", JSONFloat(p->Value.Z, 5));
      std::string name = WideStringToUTF8(list->OpInfo->Id) + std::to_string(p->KeyIndex);
      TJSONList::AddID(par->GetItems(), TByteString(name), std::move(v));
    }
  }
  if (par) root->SetValue(u"par", std::move(par));
  return root;
}

std::string TGlyphAnimator::GetJSONString(TGlyphAnimator* animator) {
  if (!animator) return {};
  TRef<TJSONItem> json = GetJSON(animator);
  return JSONItemToCompactStr(json.Get());
}

// ---------------------------------------------------------------------------------------------
// Styles

TRef<TJSONItem> GetGlyphAnimationEx(std::u16string_view name, bool mirror, int32_t& styleIndex) {
  // Built-in names come first, so a preset with the same name is not reached.
  for (int32_t i = 0; i < BuildInGlyphStyleCount; ++i)
    if (BUILDINGLYPHSTYLES[size_t(i)] == name) {
      styleIndex = i;
      return MakeBuildInStyle(i, mirror);
    }
  styleIndex = -1;
  if (name.empty()) return nullptr;
  std::u16string text;
  // Fetching the name serves as the test that the preset exists.
  PresetStore_GetString(PRESETS, text, GlyphStylePresetKind, name, pdt_Name);
  if (text.empty()) return nullptr;
  PresetStore_GetString(PRESETS, text, GlyphStylePresetKind, name, pdt_Data);
  TRef<TGlyphAnimator> a = New<TGlyphAnimator>(nullptr);
  // ReadJSON keeps this mode when the preset has no "sm", so such presets decelerate, and GetJSON
  // writes the mode out explicitly.
  a->Smooth = sm_Deaccel;
  if (!a->ReadJSONStr(TByteString(WideStringToUTF8(text)))) return nullptr;
  return TGlyphAnimator::GetJSON(a.Get());
}

TRef<TJSONItem> GetGlyphAnimation(std::u16string_view name) {
  int32_t styleIndex = -1;
  return GetGlyphAnimationEx(name, false, styleIndex);
}

std::string GetGlyphAnimationStr(std::u16string_view name) {
  TRef<TJSONItem> json = GetGlyphAnimation(name);
  return json ? JSONItemToCompactStr(json.Get()) : std::string();
}

}  // namespace orv
