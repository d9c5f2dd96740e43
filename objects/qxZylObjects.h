#pragma once
// The live object tree of a slide. Every object of a slide's description becomes one TZylObject: it
// holds the parsed description (TZylObjectProps) with its key frames, its children in drawing order,
// the settings read from its description, its place in 3D slide space and the flags that tell the
// scene drawer whether it changed. TZylParams is the thin layer between the drawer's TDrawItem and
// the object: it reads the description's current animated values. The slide (qxZylSlide) is the
// root of the tree; the object kinds derive from TZylObject.
//
// Ownership: a description holds the one reference of its live object (Props->LiveObject), which the
// constructor sets; the parent's Items list holds no references. Freeing a parent frees every child
// whose description still holds it; freeing a description frees its live object.
//
// Threads: a tree is built, loaded, preloaded and measured on the slide loader thread, then handed
// to the main thread, where it is set to a time, drawn and hit-tested. Nothing here locks.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/DrawManager3D3.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxLists.h"
#include "generators/BorderGenerator.h"
#include "generators/ShadowGenerator2.h"
#include "show/props/qxZylObjectProps.h"

namespace orv {

class TZylSlide;
class TZylSlideHost;
class TZylObject;
// An extra test a hit candidate must pass.
using TExtHitTestFunc = TMethod<bool(TZylObject* obj)>;
class TColorGradeWrapper;

enum TFitMode : uint8_t { fm_None, fm_PlaceInto, fm_Cover };
enum TPosMode : uint8_t { pm_Absolute, pm_Percent };

// Rows are the object's axes in slide space.
struct TCoordMatrix {
  float M[3][3];
};

// The indices of the seventeen animated values.
enum : int32_t {
  af_Opacity,
  af_PosX,
  af_PosY,
  af_PosZ,
  af_ScaleX,
  af_ScaleY,
  af_Angle,
  af_AngleX,
  af_AngleY,
  af_CenterX,
  af_CenterY,
  af_Blur,
  af_BlurDir,
  af_BlurBokeh,
  af_FrameS,
  af_FrameX,
  af_FrameY
};

// The depth coefficient of the visual-size pass: an object at twice the camera's depth behind the
// slide plane counts as seen through the camera's own plane.
inline constexpr double VISSIZEDEPTHCOEFF = 0.5;
// The image scale coefficient: visual size to wanted picture pixels.
inline constexpr float DEFLOADIMAGESCALECOEFF = 1.3333f;

// 0 when Inner has a zero (or not positive) side, else min(Outer.W / Inner.W, Outer.H / Inner.H)
// in single precision; values that are not finite give 0.
double GetFitInZoomF(const TFloatSize& outer, const TFloatSize& inner);
// The same for integer sizes: each ratio in double precision, the result stored in single precision.
double GetFitInZoom(const TSize& outer, const TSize& inner);
// The index of the item's value among Names (letter case ignored); Def for a nil item or another value.
int32_t SelectOf(const TIniItem* item, std::initializer_list<std::u16string_view> names, int32_t def);
// The 32-bit integer nearest to V (halves to even); NaN gives 0, values beyond the range its limit.
int32_t RoundToInt32(double v);

class TZylParams : public TDrawItem {
 public:
  // The object's description; not owned.
  TZylObjectProps* Props = nullptr;

  float GetOpacity() override;
  // The animated values at the description's time.
  TFloatPoint GetPosition() const { return TFloatPoint{Value(af_PosX), Value(af_PosY)}; }
  float GetZPosition() const { return Value(af_PosZ); }
  float GetScaleX() const { return Value(af_ScaleX); }
  float GetScaleY() const { return Value(af_ScaleY); }
  float GetAngle() const { return Value(af_Angle); }
  float GetAngleX() const { return Value(af_AngleX); }
  float GetAngleY() const { return Value(af_AngleY); }
  TFloatPoint GetCenterPos() const { return TFloatPoint{Value(af_CenterX), Value(af_CenterY)}; }
  float GetFrameZoom() const { return Value(af_FrameS); }
  float GetFrameOfsX() const { return Value(af_FrameX); }
  float GetFrameOfsY() const { return Value(af_FrameY); }

  virtual void UpdateCoord(bool recursive) = 0;
  // Absolute show time in milliseconds of a key-frame origin.
  virtual double GetTimes(TKeyFrameOrigin origin) = 0;

 protected:
  float Value(int32_t field) const { return Props ? Props->Values[field] : ANIFIELDS[field].Default; }
};

// The corners of the quads an object's own drawing covers, in the slide's space: a picture or a box
// and its shadow.
struct TDrawnCorners {
  std::array<T3DPoint, 8> Points{};
  int32_t Count = 0;
  void Add(const T3DPoint (&quad)[4]);
};

class TZylObject : public TZylParams {
 public:
  // Links the description to the new object (it must have none yet) and appends the object to the
  // parent's children.
  TZylObject(TZylObject* parent, TZylObjectProps* props);
  void AfterConstruction() override;
  void Dispose() override;

  // Draw item. Besides its two flags an object counts as modified while its animated values differ
  // from those it was last drawn with; with the coordinate update, which raises the flags for a new
  // place, size, opacity, blur, crop or colour phase, it tells every change the time brings. What
  // changed in an object whose own drawing lay wholly outside the slide when it was last drawn, and
  // lies wholly outside it still, changes nothing on the screen and does not count; its children
  // answer for themselves.
  bool GetModified() override;
  bool TellsTimedChanges() override;
  float GetBlur() override;
  float GetOpacity() override;
  bool IsOpacityInheritable() override;
  bool IsColorisationInheritable() override;
  bool IsInEditor() override;
  int32_t GetBlurType() override;
  double GetBokehCoeff() override;
  double GetBokehAngle() override;
  TColorGradeParams GetColorGrade(T3DDrawer* drawer) override;
  void DrawTo(T3DDrawer* drawer) override;
  void PreloadEx(T3DDrawer* drawer, double time1, double time2) override;
  void UpdateCoord(bool recursive) override;
  double GetTimes(TKeyFrameOrigin origin) override;

  virtual TFloatSize GetParentSize();
  virtual T3DBasis GetParentCoord();
  // Whether the point (slide pixels) hits the object's own rectangle, edges included; X, Y get the
  // point in the object's local coordinates.
  virtual bool SelfHitTest(const TFloatPoint& p, float& x, float& y);
  // With Recursive the topmost hit of the subtree, else the object itself when it is hit.
  virtual TZylObject* HitTest(float x, float y, TFloatPoint& p, bool recursive);
  // The topmost hit of the subtree (the last child first) that passes Func when given.
  virtual TZylObject* HitTestEx(float x, float y, TFloatPoint& p, const TExtHitTestFunc& func);
  // Draws the object itself; every visible kind overrides it.
  virtual void InternalDraw(T3DDrawer* drawer);
  // The corners, in the slide's space, of the quads the object's own drawing (its children aside)
  // covers as it stands now: none when it draws nothing. False when the kind cannot tell; its drawing
  // is then taken to reach anywhere.
  virtual bool GetOwnDrawnCorners(TDrawnCorners& corners);
  // Draws every child through the drawer, in order.
  void DrawChildren(T3DDrawer* drawer);
  // A colour look-up volume of the object's own picture; nil here.
  virtual TSysBitmap* GetEmbeddedProfile();
  virtual void LoadSubObjects();
  virtual void ReadParams(TZylObjectProps* props, bool reload);
  virtual void LoadParams(TZylObjectProps* props, bool reload);
  virtual void InternalSetTime(double t, bool flag, bool recursive);
  // Initial values of a kind's own fields; runs once construction is complete.
  virtual void InitParams();
  // The pixel size of the object's own picture; (0, 0) here.
  virtual TSize GetOrigSize();
  virtual void SetPressed(bool value);
  virtual TZylSlideHost* GetHost();
  // The root of the tree; nil (with an assertion) when the root is no slide.
  virtual TZylSlide* GetSlide();
  // The object as a slide; nil for every other kind.
  virtual TZylSlide* AsSlide();
  virtual bool IsSelected();
  virtual TFloatSize GetPixelSize();
  virtual void Preload(T3DDrawer* drawer);
  virtual bool IsPreloaded(double t);
  virtual void SetTime(double t, bool flag, bool recursive);
  virtual void ResetModifiedFlags(bool recursive);
  // Picture kinds: the object shows the slide-effect buffer (its size follows the slide), its
  // picture is animated (mip level 0), and its crop size follows its size.
  virtual bool IsReplacedWithEffectBuffer();
  virtual bool IsAnimatedPicture();
  virtual void UpdateCropSize();
  // The visual size moved: text objects render again.
  virtual void VisSizeChanged();

  // Tree.
  void AddItem(TZylObject* obj);
  void RemoveItem(TZylObject* obj);
  int32_t GetCount() const;
  TZylObject* GetItem(int32_t i) const;
  void MoveItem(int32_t from, int32_t to);
  int32_t GetIndex() const;
  TZylObject* FindObjByID(const TByteString& id);
  std::u16string GetGUID() const;
  TZylObject* GetNearestMaskContainer();

  // Setters that raise the properties flag on a change.
  void SetShadowEnable(bool value);
  void SetShadowDistance(float value);
  void SetShadowAngle(double value);
  void SetShadowParams(TShadowParams& value);
  void SetHideFront(bool value);
  void SetHideBack(bool value);
  void SetChildInvisible(bool value);
  void SetTreeNode(bool value);
  void SetSize(const TFloatSize& value);
  // The slide's visual sizes must be measured again.
  void SetSizeChanged();

  void RereadParams(bool recursive);
  double GetVisTimeBegin();
  double GetVisTimeEnd();
  void SetVisTimes(double tBegin, double tEnd);
  bool PropertiesModified();
  bool ModifiedDueToColor();
  bool IsVisibleSide();

  // Geometry steps, public for kinds that override UpdateCoord.
  void ImplementParentsCoords(T3DVector& x, T3DVector& y, T3DVector& z);
  TCoordMatrix CalcSelfMatrix();
  T3DPoint ImplementParentZ();
  // Basis (and BasisValid) from the parents' axes and the object's place on its parent.
  void BuildBasis();
  // Top-left, top-right, bottom-right, bottom-left; Corners must hold at least four entries.
  void GetAroundBox3D(T3DPoint* corners, int32_t count, float border);
  void GetAroundBoxFlat(TFloatPoint* points, int32_t count, float border);
  T3DPoint _3DPointToPos(const T3DPoint& p);
  float MouseMoveToZPos(const T3DPoint& p, float dz);

  // Visual size.
  void RecResetKxKyMinZ();
  void RecUpdVisSize();
  void RecImplementVisSize(bool check, bool& changed);
  void RecGetTimes(std::vector<double>& list);

  // Tree and identity.
  TZylObject* Parent = nullptr;  // not owned
  TRef<TList> Items;             // children in drawing order; no references
  TByteString Name;

  // Settings.
  TFitMode FitMode = fm_PlaceInto;
  TPosMode PosMode = pm_Percent;
  TPosMode CenterMode = pm_Percent;
  bool TranspForClick = false;
  std::u16string Action;
  bool TreeNode = true;
  int32_t BlurMode = 0;
  bool NestedOpacity = false;
  bool NestedColorisation = false;
  bool ShadowEnable = false;
  float ShadowDistance = 1.5f;
  double ShadowAngle = 45;
  TFColor ShadowColor = DEF_SHADOWCOLOR;
  TFColor ShadowProfileColor = DEF_SHADOWCOLOR;
  float ShadowOpacity = 59;
  bool Shadow3D = false;
  TShadowParams ShadowParams;
  bool HideFront = false;
  bool HideBack = false;
  bool ChildInvisible = false;

  // State.
  bool Visible = false;
  bool Hidden = false;
  bool Pressed = false;
  TFloatSize Size{0, 0};
  double SinX = 0, CosX = 1, SinY = 0, CosY = 1, SinZ = 0, CosZ = 1;
  // The bits of the angles (degrees: X, Y, Z) the sines and cosines above were taken of, once taken.
  uint32_t SinCosAngles[3] = {0, 0, 0};
  bool SinCosTaken[3] = {false, false, false};
  double ScaleK[2] = {1, 1};
  TCoordMatrix Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  T3DBasis Basis{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1};
  bool BasisValid = false;
  TFloatPoint OriginShift{0, 0};
  TFloatSize VisSize{0, 0};
  double MaxWidth = 0, MaxHeight = 0, MinZ = 1000000;
  // Picture kinds: their own border settings, the crop settings the update hands on, the part of
  // the picture shown (pixels), crop plus border, and the mip level chosen and preloaded.
  TBorderParams BorderParams;
  TBorderParams CropParams;
  TFloatRect CropRect{0, 0, 0, 0};
  TFloatSize ParticleSize{0, 0};
  int32_t MipLevel = 0;
  int32_t PreloadedMipLevel = 0;
  TFColorA BorderProfileColor{255, 255, 255, 255};
  TFloatPoint BorderOffset{0, 0};
  // One per key-frame index, made by GetColorGrade; one reference each.
  TRef<TList> ColorGradeWrappers;

 protected:
  // The properties flag and the coordinates flag of the draw item.
  bool& PropsFlag() { return ModifiedFlag1; }
  bool& CoordFlag() { return ModifiedFlag2; }
  // The colour filter state of the "Color" group.
  struct TColorState {
    bool Active = false;
    int32_t First = -1;
    double Phase = 0;
  };
  TColorState CurrentColorState();
  // RecImplementVisSize with the depth F at which the perspective factor reaches its limit.
  void ImplementVisSize(double f, bool check, bool& changed);
  // The animated values differ from those of the last reset (bit for bit, so that a value that is
  // not a number stays equal to itself).
  bool ValuesMoved() const;
  // What changed in the object itself since its last reset, its children aside.
  virtual bool OwnModified();
  // Whether nothing the object draws itself reaches the slide: it draws nothing (out of its time,
  // hidden, turned away, of no opacity), or all it covers lies outside the slide. False wherever that
  // cannot be told: a kind that cannot tell what it covers, an object whose blur or group spreads or
  // tints its drawing or its children's, one inside a viewport or a blurred object, geometry at or
  // behind the camera.
  bool DrawsOutOfView();

  float FLastOpacity = 0;
  float FLastBlur = 0;
  TFloatRect FLastCropRect{0, 0, 0, 0};
  TColorState FLastColor;
  TKFValues FLastValues = {};
  // Whether the object's own drawing lay outside the slide at the last reset.
  bool FLastOutOfView = false;
};

// The value of one animated field of a key frame (its default when the frame does not set it).
float GetKFValue(TZylKeyFrame* keyFrame, int32_t index);
// All three true when a key frame of the list stands exactly at time T, else all three false.
void GetEditionParams(const TZylKeyFrameList& keyFrames, double t, bool& a, bool& b, bool& c);

// Where Obj's origin must lie so that its local point B lies under the screen point A seen from the
// camera Q, with Obj at the depth value Z (a "Pos.Z" value) and the depth factor K. For editing.
T3DPoint FindOrigin(TZylObject* obj, const TFloatPoint& a, const TFloatPoint& b, float z, float k,
                    const T3DPoint& q);

}  // namespace orv
