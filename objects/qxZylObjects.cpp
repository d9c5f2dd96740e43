/*
 * Implements the common base of a slide's live objects: a tree that mirrors the descriptions, with
 * loading, timing, change tracking, drawing and hit testing. An object made from a description is
 * held by it, while Items lists the children in drawing order. A typical pass is LoadParams, then
 * SetTime, which moves the values to a time and updates the coordinates, then GetModified, then
 * DrawTo, which draws an object before its children and takes the snapshot the next GetModified
 * compares with. What depends on the slide, such as times and camera, is reached by climbing the
 * parents to the root.
 */
#include "objects/qxZylObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/qxColorTypes.h"
#include "foundation/wpExceptions.h"
#include "objects/qxZylObjFactory.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/ScreenProjection.h"
#include "show/loading/ZylConversionUtils2.h"

namespace orv {

// The smaller of the two ratios is the largest zoom at which inner still fits: 200 x 100 around 50
// x 50 gives min(4, 2) = 2. The negated tests also catch NaN, and an empty inner size gives 0.
double GetFitInZoomF(const TFloatSize& outer, const TFloatSize& inner) {
  if (!(inner.CX > 0) || !(inner.CY > 0)) return 0;
  const float z = std::min(outer.CX / inner.CX, outer.CY / inner.CY);
  return std::isfinite(z) ? double(z) : 0.0;
}

double GetFitInZoom(const TSize& outer, const TSize& inner) {
  if (inner.cx <= 0 || inner.cy <= 0) return 0;
  const double z = std::min(double(outer.cx) / inner.cx, double(outer.cy) / inner.cy);
  // Narrowed to float on purpose of the result's type alone: the value returned carries float
  // precision, as in GetFitInZoomF.
  return double(float(z));
}

int32_t SelectOf(const TIniItem* item, std::initializer_list<std::u16string_view> names, int32_t def) {
  return item ? item->Select(names, true, def) : def;
}

// The limits are tested before the cast because converting a double outside the int32_t range is
// undefined in C++. Too large or too small values stop at the nearest limit, and NaN gives 0.
int32_t RoundToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(RoundEven(v));
}

// The field's default stands unless the key frame supplies a value; without a key frame the
// default is returned, and an index outside the table gives 0.
float GetKFValue(TZylKeyFrame* keyFrame, int32_t index) {
  float v = index >= 0 && index < ANIFIELDCOUNT ? ANIFIELDS[index].Default : 0.0f;
  if (keyFrame && index >= 0 && index < ANIFIELDCOUNT) keyFrame->GetValue(index, v);
  return v;
}

// All three answers are the same: whether some key frame lies at exactly t. The comparison has no
// tolerance, so t must be the stored time itself.
void GetEditionParams(const TZylKeyFrameList& keyFrames, double t, bool& a, bool& b, bool& c) {
  bool at = false;
  for (int32_t i = 0; i < keyFrames.Count && !at; ++i)
    if (TZylKeyFrame* kf = keyFrames.GetItem(i)) at = kf->Time == t;
  a = b = c = at;
}

// ---------------------------------------------------------------------------------------------
// TZylParams

float TZylParams::GetOpacity() {
  return Value(af_Opacity);
}

// ---------------------------------------------------------------------------------------------
// Tree

TZylObject::TZylObject(TZylObject* parent, TZylObjectProps* props) {
  Parent = parent;
  Props = props;
  if (props) {
    ORV_ASSERT(!props->LiveObject, "TZylObject: the description already has a live object");
    // The description holds the object's one reference from now on.
    props->LiveObject = TRef<TRefObject>(this);
  }
  Items = New<TList>();
  ColorGradeWrappers = New<TList>();
  if (Parent) Parent->AddItem(this);
  FitMode = fm_PlaceInto;
  PosMode = pm_Percent;
  CenterMode = pm_Percent;
  SetShadowEnable(false);
  ShadowParams.SetSize(16);
  ShadowColor = DEF_SHADOWCOLOR;
  ShadowProfileColor = DEF_SHADOWCOLOR;
  ShadowOpacity = 59;
  SetShadowDistance(1.5f);
  SetShadowAngle(45);
  ShadowParams.SetSpread(0);
  Shadow3D = false;
  ShadowParams.SetMulti(false);
  SetTreeNode(true);
}

// InitParams is virtual and is called from here because a call in the constructor would not reach
// a derived class's version.
void TZylObject::AfterConstruction() {
  TZylParams::AfterConstruction();
  InitParams();
}

void TZylObject::Dispose() {
  // The list holds bare references detached in GetColorGrade, so they must be given up here before
  // the list goes.
  if (ColorGradeWrappers) ColorGradeWrappers->FreeItems();
  ColorGradeWrappers = nullptr;
  std::u16string guid;
  if (Props) {
    guid = GetGUID();
    // The reference being released now is the description's own (or the description is gone).
    if (Props->LiveObject.Get() == this) (void)Props->LiveObject.Detach();
  }
  // The children are taken out first, so that their own removal from this object finds no list;
  // they keep their parent while they go, so that they still reach the slide's host.
  TRef<TList> items = std::move(Items);
  // A child is owned when its description still points at it. With a count of 2 the description's
  // reference and one outside are left, so the child outlives this call and its Parent must be
  // cleared.
  if (items) {
    for (int32_t i = 0; i < items->Count(); ++i) {
      auto* child = static_cast<TZylObject*>(items->GetItems(i));
      if (!child) continue;
      const bool owned = child->Props && child->Props->LiveObject.Get() == child;
      // A child someone else still holds lives on without a parent.
      if (!owned || child->RefCount() > 1) child->Parent = nullptr;
      if (!owned) continue;
      // Moving the reference out first leaves the description empty, so the child's own Dispose
      // does not find itself there and detach a second time.
      TRef<TRefObject> held = std::move(child->Props->LiveObject);
      held.Reset();
    }
    items->Clear();
  }
  if (Parent) Parent->RemoveItem(this);
  Parent = nullptr;
  // The host is reached through the slide, which may be gone already; only a live root is asked.
  TZylObject* root = this;
  while (root->Parent) root = root->Parent;
  if (TZylSlide* slide = root->AsSlide(); slide && slide->Host && slide->Host->AsyncTextProducer)
    slide->Host->AsyncTextProducer->ForgetReceiver(guid);
  TZylParams::Dispose();
}

void TZylObject::AddItem(TZylObject* obj) {
  if (!Items) Items = New<TList>();
  Items->Add(obj);
}

void TZylObject::RemoveItem(TZylObject* obj) {
  if (Items) Items->Remove(obj);
}

int32_t TZylObject::GetCount() const {
  return Items ? Items->Count() : 0;
}

TZylObject* TZylObject::GetItem(int32_t i) const {
  return Items ? static_cast<TZylObject*>(Items->GetItems(i)) : nullptr;
}

// The list order is the drawing order, and HitTestEx walks it backwards, so a move changes both
// what covers what and what is hit first. Indices out of range are ignored.
void TZylObject::MoveItem(int32_t from, int32_t to) {
  if (!Items || from < 0 || to < 0 || from >= Items->Count() || to >= Items->Count()) return;
  Items->Move(from, to);
}

int32_t TZylObject::GetIndex() const {
  return Parent && Parent->Items ? Parent->Items->IndexOf(this) : -1;
}

// Searches depth first, the object itself before its children, so with equal identifiers the first
// in that order is returned.
TZylObject* TZylObject::FindObjByID(const TByteString& id) {
  if (Props && Props->GUID.IsEqual(id)) return this;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i))
      if (TZylObject* found = child->FindObjByID(id)) return found;
  return nullptr;
}

std::u16string TZylObject::GetGUID() const {
  return Props ? Props->GUID.ToString() : std::u16string();
}

TZylObject* TZylObject::GetNearestMaskContainer() {
  for (TZylObject* o = this; o; o = o->Parent)
    if (o->Props && o->Props->ObjType == pot_MaskRoot) return o;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Setters

void TZylObject::SetShadowEnable(bool value) {
  if (ShadowEnable == value) return;
  ShadowEnable = value;
  PropsFlag() = true;
}

void TZylObject::SetShadowDistance(float value) {
  if (ShadowDistance == value) return;
  ShadowDistance = value;
  PropsFlag() = true;
}

void TZylObject::SetShadowAngle(double value) {
  if (ShadowAngle == value) return;
  ShadowAngle = value;
  PropsFlag() = true;
}

void TZylObject::SetShadowParams(TShadowParams& value) {
  if (IsEqualShadowParams(ShadowParams, value)) return;
  ShadowParams = value;
  PropsFlag() = true;
}

void TZylObject::SetHideFront(bool value) {
  if (HideFront == value) return;
  HideFront = value;
  PropsFlag() = true;
}

void TZylObject::SetHideBack(bool value) {
  if (HideBack == value) return;
  HideBack = value;
  PropsFlag() = true;
}

void TZylObject::SetChildInvisible(bool value) {
  if (ChildInvisible == value) return;
  ChildInvisible = value;
  PropsFlag() = true;
}

// Unlike the setters above, this one and the two after it store the value without raising a flag.
void TZylObject::SetTreeNode(bool value) {
  TreeNode = value;
}

void TZylObject::SetSize(const TFloatSize& value) {
  Size = value;
}

void TZylObject::SetPressed(bool value) {
  Pressed = value;
}

void TZylObject::SetSizeChanged() {
  if (TZylSlide* slide = GetSlide()) slide->VisSizeValid = false;
}

// ---------------------------------------------------------------------------------------------
// Draw item

bool TZylObject::GetModified() {
  // Asked only of a change, so that an object that stands costs no more than its flags.
  if (OwnModified() && !(FLastOutOfView && DrawsOutOfView())) return true;
  // When this object's own change was passed over as out of view, the children must still be
  // asked, since they can lie in view while their parent does not.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i); child && child->GetModified()) return true;
  return false;
}

// The flags tell of changed settings or coordinates; ValuesMoved catches animated values that
// moved without raising either.
bool TZylObject::OwnModified() {
  return ModifiedFlag1 || ModifiedFlag2 || ValuesMoved();
}

void TDrawnCorners::Add(const T3DPoint (&quad)[4]) {
  if (Count + 4 > int32_t(Points.size())) {
    ORV_ASSERT_FAIL("TDrawnCorners.Add: more quads than it holds");
    return;
  }
  for (const T3DPoint& p : quad) Points[size_t(Count++)] = p;
}

// False means that the extent is not known, so DrawsOutOfView cannot drop a change. It differs
// from true with no corners, which says that nothing is drawn.
bool TZylObject::GetOwnDrawnCorners(TDrawnCorners&) {
  return false;
}

bool TZylObject::DrawsOutOfView() {
  TZylObject* root = this;
  while (root->Parent) root = root->Parent;
  TZylSlide* slide = root->AsSlide();
  // The root has no view to lie outside of, and without a slide there is neither a camera nor a
  // size to test against.
  if (!slide || root == this) return false;
  // The object's group or blur reaches past what it covers itself, or tints its children.
  if (GetBlur() != 0 || IsOpacityInheritable() || IsColorisationInheritable()) return false;
  // A viewport places its content elsewhere, a blurred object spreads it.
  for (TZylObject* above = Parent; above && above != root; above = above->Parent)
    if (above->GetBlur() != 0 ||
        (above->Props && (above->Props->ObjType == pot_MaskRoot || above->Props->ObjType == pot_MaskStencil ||
                          above->Props->ObjType == pot_MaskContent)))
      return false;
  TDrawnCorners corners;
  if (!GetOwnDrawnCorners(corners)) return false;
  // An object that draws nothing counts as out of view. Its appearing is not lost, because this
  // test then no longer holds and GetModified needs it both at the last reset and now.
  if (!Visible || Hidden || !IsVisibleSide() || GetOpacity() == 0 || corners.Count == 0) return true;
  // For a 1920 x 1080 slide the margin below is 0.02 * 1920 + 2 = 40.4.
  const T3DPoint camera = slide->GetCamera();
  // Room for what an edge's smoothing adds, however far the slide is scaled down on the screen.
  const float margin = 0.02f * std::max(slide->Size.CX, slide->Size.CY) + 2;
  // The box starts inside out, left and top at plus infinity, right and bottom at minus infinity,
  // so the first projected corner sets all four sides.
  float left = std::numeric_limits<float>::infinity(), top = left, right = -left, bottom = -left;
  for (int32_t i = 0; i < corners.Count; ++i) {
    const T3DPoint& c = corners.Points[size_t(i)];
    // At or behind the camera the projection says nothing.
    if (!(c.Z > camera.Z)) return false;
    const TFloatPoint p = Dev_ProjectPoint(c, camera, DEPTHCOEFF);
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
    left = std::min(left, p.X);
    right = std::max(right, p.X);
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  // Only a box wholly past one edge is out. With a margin of 40.4, a right side at -41 is out and
  // one at -40 is not.
  return right < -margin || bottom < -margin || left > slide->Size.CX + margin ||
         top > slide->Size.CY + margin;
}

bool TZylObject::TellsTimedChanges() {
  return true;
}

// Compares bytes with the copy taken by the last ResetModifiedFlags, so the smallest change
// counts, with no tolerance. Without a description nothing can move.
bool TZylObject::ValuesMoved() const {
  return Props && std::memcmp(Props->Values, FLastValues, sizeof FLastValues) != 0;
}

// The value is a fraction of the slide's width, so the blur keeps its look at other slide sizes:
// 0.01 on a width of 1920 gives 19.2.
float TZylObject::GetBlur() {
  TZylSlide* slide = GetSlide();
  return Value(af_Blur) * (slide ? slide->Size.CX : 0.0f);
}

// Both factors are percentages and so is the result: a slide at 50 and an object at 50 give 25.
float TZylObject::GetOpacity() {
  TZylSlide* slide = GetSlide();
  const float k = slide ? slide->SlideOpacity() : 100.0f;
  return k * Value(af_Opacity) / 100;
}

// Treating the object as a group matters only when there is something besides its own picture to
// fade with it, a child or a shadow.
bool TZylObject::IsOpacityInheritable() {
  return NestedOpacity && (GetCount() > 0 || ShadowEnable);
}

bool TZylObject::IsColorisationInheritable() {
  return NestedColorisation && (GetCount() > 0 || ShadowEnable);
}

bool TZylObject::IsInEditor() {
  TZylSlide* slide = GetSlide();
  return slide && slide->InEditor;
}

int32_t TZylObject::GetBlurType() {
  return BlurMode;
}

double TZylObject::GetBokehCoeff() {
  return Value(af_BlurBokeh) / 100.0;
}

double TZylObject::GetBokehAngle() {
  return Value(af_BlurDir) * M_PI / 180.0;
}

TSysBitmap* TZylObject::GetEmbeddedProfile() {
  return nullptr;
}

// Picks the textures of the two key frames around the current time and the mix between them.
// Wrapper i belongs to key frame i, so the two lists must stay in step. The defaults are returned
// when no texture is needed or can be made.
TColorGradeParams TZylObject::GetColorGrade(T3DDrawer* drawer) {
  TColorGradeParams result = DEFCOLORGRADEPARAMS;
  if (!Props || !ColorGradeWrappers) return result;
  TSysBitmap* lut = GetEmbeddedProfile();
  const TKFGroupInfo& g = Props->Groups[COLORGROUP];
  const bool groupActive = g.Last >= 0;
  const int32_t count = Props->KeyFrames.Count;
  auto wrapperAt = [&](int32_t i) {
    return static_cast<TColorGradeWrapper*>(ColorGradeWrappers->GetItems(i));
  };
  for (int32_t i = 0; i < count; ++i) {
    TZylKeyFrame* kf = Props->KeyFrames.GetItem(i);
    TObjectFilter* f = kf ? kf->Filters.Get() : nullptr;
    TColorGradeWrapper* w = wrapperAt(i);
    // A frame without filter or look-up volume needs no wrapper, but an existing one must go on to
    // SetFilter so that it drops a filter that was removed.
    if (!f && !lut && !w) continue;
    // While the colour group is inactive the filters are ignored, and only the embedded profile
    // can still call for a texture.
    if (!groupActive) f = nullptr;
    if (w) {
      w->SetFilter(f);
    } else {
      TRef<TColorGradeWrapper> made = New<TColorGradeWrapper>(f);
      // Detach hands the reference to the list, which keeps it until Dispose.
      ColorGradeWrappers->Put(i, made.Detach());
    }
  }
  const int32_t a = g.Prev, b = g.Next;
  const bool valid = a >= 0 && a < count && b >= 0 && b < count;
  if (!valid || !(groupActive || lut)) return result;
  TFilterType type = ft_None;
  if (lut) {
    type = ft_Cube;
  } else {
    TZylKeyFrame* ka = Props->KeyFrames.GetItem(a);
    TZylKeyFrame* kb = Props->KeyFrames.GetItem(b);
    const TFilterType ta = GetFilterType(ka ? ka->Filters.Get() : nullptr);
    const TFilterType tb = GetFilterType(kb ? kb->Filters.Get() : nullptr);
    // The higher type is used for both frames, so that their textures are of one kind and can be
    // mixed. This relies on the order of the TFilterType values.
    type = std::max(ta, tb);
  }
  if (type <= ft_Value || !drawer) return result;
  // The loop above can leave a frame without a wrapper, as when the picture goes from no filter to
  // one. Both ends need a texture, so an empty wrapper stands in.
  for (int32_t i : {a, b})
    if (!wrapperAt(i)) {
      TRef<TColorGradeWrapper> made = New<TColorGradeWrapper>(nullptr);
      ColorGradeWrappers->Put(i, made.Detach());
    }
  TColorGradeWrapper* wa = wrapperAt(a);
  TColorGradeWrapper* wb = wrapperAt(b);
  // SetType must run before Texture is read, as it may make or replace it. When both frames are
  // the same, the second call finds the wrapper fresh and does nothing.
  wa->SetType(drawer->Screen, type, lut);
  wb->SetType(drawer->Screen, type, lut);
  result.LutA = wa->Texture.Get();
  result.LutB = wb->Texture.Get();
  result.Mix = float(g.K);
  result.Type = type == ft_Cube ? cgt_Cube : cgt_Linear;
  return result;
}

void TZylObject::DrawTo(T3DDrawer* drawer) {
  // The whole group is invisible, so the children are not drawn either. Their flags are reset
  // here, or they would go on reporting a change that no drawing clears.
  if (IsOpacityInheritable() && GetOpacity() == 0) {
    ResetModifiedFlags(true);
    return;
  }
  if (Visible && IsVisibleSide() && !Hidden) {
    try {
      InternalDraw(drawer);
    } catch (const std::exception&) {
      // A kind that fails to draw is skipped for this frame; its children and siblings still draw.
    }
  }
  // The flags are reset even if the object was hidden or failed to draw, so it does not ask for a
  // redraw forever. The children keep theirs until their own turn.
  ResetModifiedFlags(false);
  DrawChildren(drawer);
}

void TZylObject::DrawChildren(T3DDrawer* drawer) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) drawer->DrawItemWithoutScreenState(child);
}

void TZylObject::InternalDraw(T3DDrawer*) {}

void TZylObject::PreloadEx(T3DDrawer* drawer, double time1, double time2) {
  if (!drawer || !drawer->GetInited()) return;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->PreloadEx(drawer, time1, time2);
}

void TZylObject::Preload(T3DDrawer* drawer) {
  if (!drawer || !drawer->GetInited()) return;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->Preload(drawer);
}

// One child that is not ready makes the whole branch not ready; an object without children counts
// as preloaded.
bool TZylObject::IsPreloaded(double t) {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i); child && !child->IsPreloaded(t)) return false;
  return true;
}

double TZylObject::GetTimes(TKeyFrameOrigin origin) {
  TZylSlide* slide = GetSlide();
  return slide ? slide->GetTimes(origin) : 0.0;
}

TFloatSize TZylObject::GetParentSize() {
  return Parent ? Parent->Size : TFloatSize{0, 0};
}

// Without a parent the coordinates are the identity: origin at zero, unit axes and an inverse
// determinant of 1.
T3DBasis TZylObject::GetParentCoord() {
  if (Parent) return Parent->Basis;
  return T3DBasis{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1};
}

bool TZylObject::SelfHitTest(const TFloatPoint& p, float& x, float& y) {
  x = 0;
  y = 0;
  TZylSlide* slide = GetSlide();
  T3DBasis basis = Basis;
  if (!BasisValid) {
    // An edge-on object is hit only while the editor has it selected, through a stand-in scale.
    if (!IsSelected() || !slide) return false;
    // This is the object's scaled width times its scaled height, with the scales in percent. At
    // 100 and 100 on 1920 x 1080 it is 2073600, which makes InvDet about 0.48; zero must be
    // refused before the division.
    const double d = double(slide->GetScaleY()) *
                     (double(slide->GetScaleX()) * slide->Size.CX / 100 * slide->Size.CY) / 100;
    if (d == 0 || !std::isfinite(d)) return false;
    basis.InvDet = 1000000 / d;
  }
  const T3DPoint camera = slide ? slide->GetCamera() : T3DPoint{0, 0, -1};
  // An object turned exactly edge-on would answer on the one line its whole plane projects onto,
  // though nothing of it is seen there.
  if (Dev_SightInObjectPlane(p, basis, camera, VISSIZEDEPTHCOEFF)) return false;
  // The point is first carried along the line of sight onto the object's plane, then expressed in
  // the object's own axes, so the test is against a plain rectangle however the object is turned.
  const T3DPoint onPlane = Dev_ProjectScreenPointToObjectPlane(p, basis, camera, VISSIZEDEPTHCOEFF);
  const T3DPoint local = _3DPointToNewBasisEx(basis, onPlane, VISSIZEDEPTHCOEFF);
  x = local.X;
  y = local.Y;
  // The edges belong to the object: an OriginShift.X of -50 with a width of 100 accepts x from -50
  // to 50, both included.
  return OriginShift.X <= x && x <= OriginShift.X + Size.CX && OriginShift.Y <= y &&
         y <= OriginShift.Y + Size.CY;
}

// Asking recursively may return a descendant; otherwise only this object is tested. The point p is
// in the hit object's coordinates and stays untouched on a miss.
TZylObject* TZylObject::HitTest(float x, float y, TFloatPoint& p, bool recursive) {
  if (recursive) return HitTestEx(x, y, p, TExtHitTestFunc());
  float lx = 0, ly = 0;
  if (!SelfHitTest(TFloatPoint{x, y}, lx, ly)) return nullptr;
  p = TFloatPoint{lx, ly};
  return this;
}

// Children are drawn over their parent and later ones over earlier ones, so the walk goes
// backwards and tries the object itself last.
TZylObject* TZylObject::HitTestEx(float x, float y, TFloatPoint& p, const TExtHitTestFunc& func) {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (TZylObject* child = GetItem(i))
      if (TZylObject* hit = child->HitTestEx(x, y, p, func)) return hit;
  float lx = 0, ly = 0;
  if (!SelfHitTest(TFloatPoint{x, y}, lx, ly)) return nullptr;
  // A refusal is treated as a miss, so the caller goes on to whatever lies beneath.
  if (func && !func(this)) return nullptr;
  p = TFloatPoint{lx, ly};
  return this;
}

TSize TZylObject::GetOrigSize() {
  return TSize{0, 0};
}

TZylSlideHost* TZylObject::GetHost() {
  return Parent ? Parent->GetHost() : nullptr;
}

TZylSlide* TZylObject::AsSlide() {
  return nullptr;
}

// Callers in this unit test the result, because the base AsSlide answers nil and a detached branch
// has no slide.
TZylSlide* TZylObject::GetSlide() {
  TZylObject* root = this;
  while (root->Parent) root = root->Parent;
  TZylSlide* slide = root->AsSlide();
  ORV_ASSERT(slide, "TZylObject.GetSlide: the root of the tree is no slide");
  return slide;
}

bool TZylObject::IsSelected() {
  TZylSlideHost* host = GetHost();
  return host && host->OnIsSelected ? host->OnIsSelected(this) : false;
}

TFloatSize TZylObject::GetPixelSize() {
  return Size;
}

bool TZylObject::IsReplacedWithEffectBuffer() {
  return false;
}

bool TZylObject::IsAnimatedPicture() {
  return false;
}

void TZylObject::UpdateCropSize() {}

void TZylObject::VisSizeChanged() {}

void TZylObject::InitParams() {}

// ---------------------------------------------------------------------------------------------
// Loading

void TZylObject::ReadParams(TZylObjectProps* props, bool) {
  if (!props) return;
  Name = props->Name;
  // The position of the word in the list is cast straight to the enum, so the words must stay in
  // the order of the enum's values. A missing entry gives 1, PlaceInto here and Percent below.
  FitMode = TFitMode(SelectOf(props->FindIdent(u"FitMode"), {u"None", u"PlaceInto", u"Cover"}, 1));
  PosMode = TPosMode(SelectOf(props->FindIdent(u"PosMode"), {u"Absolute", u"Percent"}, 1));
  CenterMode = TPosMode(SelectOf(props->FindIdent(u"CenterMode"), {u"Absolute", u"Percent"}, 1));
  TranspForClick = ToBool(props->FindIdent(u"TranspForClick"), false);
  SetTreeNode(ToBool(props->FindIdent(u"TreeNode"), true));
  NestedOpacity = ToBool(props->FindIdent(u"NestedOpacity"), false);
  NestedColorisation = ToBool(props->FindIdent(u"NestedColorisation"), false);
  BlurMode = ToInt(props->FindIdent(u"BlurMode"), 0);
  // Texts cast a shadow unless told otherwise; every other kind does not.
  SetShadowEnable(ToBool(props->FindIdent(u"ShadowEnable"), ClassName() == "TZylText"));
  ShadowParams.SetSize(float(ToFloat(props->FindIdent(u"ShadowSize"), 16)));
  ShadowColor = ReadRGB(props->FindIdent(u"ShadowColor"), DEF_SHADOWCOLOR);
  ShadowOpacity = float(ToFloat(props->FindIdent(u"ShadowOpacity"), 59));
  SetShadowDistance(float(ToFloat(props->FindIdent(u"ShadowDistance"), 1.5)));
  SetShadowAngle(ToFloat(props->FindIdent(u"ShadowAngle"), 45));
  ShadowParams.SetSpread(ToInt(props->FindIdent(u"ShadowSpreadIndex"), 0));
  Shadow3D = ToBool(props->FindIdent(u"3DShadow"), false);
  const int32_t hideMode = ToInt(props->FindIdent(u"HideMode"), 0);
  // HideMode 0 hides nothing, 1 the back, 2 the front and 3 both: above 1 covers the front, and
  // the lowest bit covers the back.
  SetHideFront(hideMode > 1);
  SetHideBack((hideMode & 1) != 0);
  SetChildInvisible(ToBool(props->FindIdent(u"ChildInvis"), false));
  Action = GetValue(props->FindIdent(u"Action"));
  TZylSlideHost* host = GetHost();
  // Must come after the shadow's switch and colour are read. The conversion is made only for a
  // shadow that is on and with a host at hand.
  ShadowProfileColor = ShadowEnable && host ? host->ProfileColor(ShadowColor) : ShadowColor;
}

void TZylObject::LoadParams(TZylObjectProps* props, bool reload) {
  ReadParams(props, reload);
  LoadSubObjects();
}

void TZylObject::LoadSubObjects() {
  ORV_ASSERT(Items, "TZylObject.LoadSubObjects: no list of children");
  if (!Items || !Props) return;
  // The list is refilled in the order of the descriptions. Clearing it does not end the children,
  // which their descriptions hold.
  Items->Clear();
  for (int32_t i = 0; i < Props->Items.GetCount(); ++i) {
    TZylObjectProps* child = Props->Items.GetItem(i);
    if (!child) {
      ORV_ASSERT_FAIL("TZylObject.LoadSubObjects: a child description is nil");
      continue;
    }
    if (child->LiveObject) {
      auto* obj = dynamic_cast<TZylObject*>(child->LiveObject.Get());
      if (!obj) {
        ORV_ASSERT_FAIL("TZylObject.LoadSubObjects: the live object is no TZylObject");
        continue;
      }
      // A live object is kept and hung under this parent again, then loaded with reload set, so
      // its state survives a reload.
      obj->Parent = this;
      Items->Add(obj);
      obj->LoadParams(child, true);
      continue;
    }
    TCreateObjFunc make = OBJFUNC;
    // The new object adds itself to Items in its constructor, so adding it here would list it
    // twice. Its description holds a reference too, so it outlives this local one.
    TRef<TZylObject> obj = make ? make(child->ObjType, this, child) : nullptr;
    if (obj) obj->LoadParams(child, false);
  }
}

// Reads the settings again without touching the list of children; added or removed descriptions
// are taken up only by LoadSubObjects.
void TZylObject::RereadParams(bool recursive) {
  ReadParams(Props, true);
  if (!recursive) return;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->RereadParams(true);
}

// ---------------------------------------------------------------------------------------------
// Times and change tracking

double TZylObject::GetVisTimeBegin() {
  return GetTimes(kfo_SlideBegin) + (Props ? Props->GetVisDelta(0) : 0.0);
}

double TZylObject::GetVisTimeEnd() {
  return GetTimes(kfo_SlideEnd) - (Props ? Props->GetVisDelta(1) : 0.0);
}

// Stores distances from the slide's two ends, not absolute times. They are kept at 0 or more, so
// with a slide beginning at 10 a begin of 8 is stored as 0 and reads back as 10.
void TZylObject::SetVisTimes(double tBegin, double tEnd) {
  if (!Props) return;
  Props->SetVisDelta(0, std::max(0.0, tBegin - GetTimes(kfo_SlideBegin)));
  Props->SetVisDelta(1, std::max(0.0, GetTimes(kfo_SlideEnd) - tEnd));
}

void TZylObject::InternalSetTime(double t, bool flag, bool recursive) {
  TZylSlide* slide = GetSlide();
  const double start = slide ? slide->StartTime : 0.0;
  // Key frame times count from the slide's start, so the show time is shifted: t = 12 on a slide
  // starting at 10 sets 2.
  if (Props) Props->SetTime(t - start, false);
  if (recursive)
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->InternalSetTime(t, flag, true);
  const bool was = Visible;
  const double begin =
      (slide ? slide->GetTimes(kfo_SlideBegin) : 0.0) + (Props ? Props->GetVisDelta(0) : 0.0);
  const double end = (slide ? slide->GetTimes(kfo_SlideEnd) : 0.0) - (Props ? Props->GetVisDelta(1) : 0.0);
  // Both ends are included, with a small tolerance for rounding: for a span of 12 to 15, t =
  // 11.999995 is still visible.
  Visible = (t - begin > -0.00001) && (t - end < 0.00001);
  // Appearing or vanishing need not move any value, so it is reported through the coordinates
  // flag.
  if (Visible != was) CoordFlag() = true;
}

// The times are set first, so UpdateCoord works with values that already belong to t, those of the
// children included when recursive.
void TZylObject::SetTime(double t, bool flag, bool recursive) {
  InternalSetTime(t, flag, recursive);
  UpdateCoord(recursive);
}

TZylObject::TColorState TZylObject::CurrentColorState() {
  TColorState s;
  if (!Props) return s;
  const TKFGroupInfo& g = Props->Groups[COLORGROUP];
  if (g.Last < 0) return s;
  auto hasFilter = [&](int32_t i) {
    TZylKeyFrame* kf = Props->KeyFrames.GetItem(i);
    return kf && kf->Filters;
  };
  s.First = g.Prev;
  s.Phase = g.K;
  // At either end of the span only that end's key frame shows; in between, a filter on either one
  // is enough to make the colour active.
  if (g.K <= 0)
    s.Active = hasFilter(g.Prev);
  else if (g.K >= 1)
    s.Active = hasFilter(g.Next);
  else
    s.Active = hasFilter(g.Prev) || hasFilter(g.Next);
  return s;
}

// Compares with the state saved by ResetModifiedFlags. Switching on or off counts as a change, and
// while the colour stays inactive nothing else does.
bool TZylObject::ModifiedDueToColor() {
  const TColorState now = CurrentColorState();
  if (now.Active != FLastColor.Active) return true;
  if (!now.Active) return false;
  if (now.First != FLastColor.First) return true;
  const TKFGroupInfo& g = Props->Groups[COLORGROUP];
  // An active state implies that Props is set. Between two different key frames a new phase
  // changes the mix; when both are the same frame it changes nothing.
  return g.Prev != g.Next && now.Phase != FLastColor.Phase;
}

// Takes the snapshot that later change tests compare with, so it belongs after a drawing, or where
// one is left out. Calling it earlier would lose a change that was not yet shown.
void TZylObject::ResetModifiedFlags(bool recursive) {
  FLastOpacity = GetOpacity();
  FLastBlur = GetBlur();
  FLastCropRect = CropRect;
  FLastColor = CurrentColorState();
  if (Props) std::memcpy(FLastValues, Props->Values, sizeof FLastValues);
  ModifiedFlag1 = false;
  ModifiedFlag2 = false;
  if (Props) Props->KeyFrames.SetModified(false);
  // Saved for GetModified, which passes over a change only if the object was out of view here and
  // still is.
  FLastOutOfView = DrawsOutOfView();
  if (recursive)
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->ResetModifiedFlags(true);
}

// Narrower than GetModified: it looks at the settings flag and edited key frames, not at values
// that merely moved with time.
bool TZylObject::PropertiesModified() {
  if (ModifiedFlag1 || (Props && Props->KeyFrames.GetModified())) return true;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i); child && child->PropertiesModified()) return true;
  return false;
}

bool TZylObject::IsVisibleSide() {
  TZylSlide* slide = GetSlide();
  const T3DPoint camera = slide ? slide->GetCamera() : T3DPoint{0, 0, -1};
  // The side facing the camera decides which switch applies, so an object with only its back
  // hidden disappears once it is turned past edge-on.
  return FrontSide(Basis, camera) ? !HideFront : !HideBack;
}

}  // namespace orv
