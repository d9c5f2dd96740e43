// The coordinate update of slide objects: from the animated values and the parent's placement to a
// 3D basis in slide space, the rectangle's offset from the pivot and, for pictures, the crop and the
// mip level; and the pass that measures the largest on-screen size of every object.

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/wpExceptions.h"
#include "imaging/qxImage.h"
#include "objects/qxZylObjects.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/ScreenProjection.h"

namespace orv {

namespace {

constexpr double DegToRad = M_PI / 180.0;

// A nil description counts as no picture, so callers need no check of their own.
bool IsPictureType(const TZylObjectProps* props) {
  return props && (props->ObjType == pot_StaticImage || props->ObjType == pot_AniImage);
}

// Videos are cropped like pictures but get no mip level, which is why the two tests are separate.
bool IsCropType(const TZylObjectProps* props) {
  return IsPictureType(props) || (props && props->ObjType == pot_Video);
}

// V divided by its length in double precision; an axis shorter than 1e-6 counts as the null vector.
T3DVector UnitVector(const T3DVector& v) {
  const double len = std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
  // The negated comparison also catches a length that is not a number, which would pass a plain
  // "len < 1e-6".
  if (!(len >= 1e-6)) return NULL3DVECTOR;
  return T3DVector{float(v.X / len), float(v.Y / len), float(v.Z / len)};
}

}  // namespace

// Reads the stored sines, cosines and ScaleK, so those must be current before the call. With a Z
// angle of 90 and both scales 1 the rows become (0, 1, 0), (-1, 0, 0) and (0, 0, 1): the X axis
// turns towards +Y.
TCoordMatrix TZylObject::CalcSelfMatrix() {
  const double kx = ScaleK[0], ky = ScaleK[1];
  TCoordMatrix m;
  m.M[0][0] = float(kx * CosY * CosZ);
  m.M[0][1] = float(kx * CosY * SinZ);
  m.M[0][2] = float(kx * SinY);
  m.M[1][0] = float(ky * (SinX * SinY * CosZ - CosX * SinZ));
  m.M[1][1] = float(ky * (CosX * CosZ + SinX * SinY * SinZ));
  m.M[1][2] = float(-ky * SinX * CosY);
  // The depth axis takes the Y scale as well.
  m.M[2][0] = float(-ky * (SinX * SinZ + CosX * SinY * CosZ));
  m.M[2][1] = float(ky * (SinX * CosZ - CosX * SinY * SinZ));
  m.M[2][2] = float(ky * CosX * CosY);
  return m;
}

// Needs ScaleK set for this update and the parent's Matrix already updated. The result is stored
// in Matrix, scale included, so children inherit both the turn and the scale through it.
void TZylObject::ImplementParentsCoords(T3DVector& x, T3DVector& y, T3DVector& z) {
  // Most objects turn about one axis or none: the sines and cosines of an angle that kept its value
  // (to the bit) since the last update are still those.
  const float angles[3] = {GetAngleX(), GetAngleY(), GetAngle()};
  double* sines[3] = {&SinX, &SinY, &SinZ};
  double* cosines[3] = {&CosX, &CosY, &CosZ};
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(angles[i]);
    // The comparison is on bits, so an angle that is not a number still matches itself, while 0
    // and -0 merely cost one more calculation.
    if (SinCosTaken[i] && bits == SinCosAngles[i]) continue;
    const double a = angles[i] * DegToRad;
    *sines[i] = std::sin(a);
    *cosines[i] = std::cos(a);
    SinCosAngles[i] = bits;
    SinCosTaken[i] = true;
  }
  const TCoordMatrix self = CalcSelfMatrix();
  if (Parent) {
    const TCoordMatrix& p = Parent->Matrix;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) {
        double s = 0;
        // The object's matrix stands on the left: each of its axes, given in the parent's axes, is
        // re-expressed in slide space. Swapping the factors would apply the parent's turn in the
        // wrong frame.
        for (int32_t k = 0; k < 3; ++k) s += double(self.M[i][k]) * p.M[k][j];
        Matrix.M[i][j] = float(s);
      }
  } else {
    Matrix = self;
  }
  x = T3DVector{Matrix.M[0][0], Matrix.M[0][1], Matrix.M[0][2]};
  y = T3DVector{Matrix.M[1][0], Matrix.M[1][1], Matrix.M[1][2]};
  z = T3DVector{Matrix.M[2][0], Matrix.M[2][1], Matrix.M[2][2]};
}

// In percent mode a position of 100 lies half the parent's size from the parent's origin: with a
// parent 800 wide, X = 50 gives 800 * 50 * 0.005 = 200.
T3DPoint TZylObject::ImplementParentZ() {
  const TFloatSize ps = GetParentSize();
  const TFloatPoint p = GetPosition();
  TFloatPoint xy = p;
  if (PosMode == pm_Percent) xy = TFloatPoint{float(ps.CX * p.X * 0.005), float(ps.CY * p.Y * 0.005)};
  // Depth is a percentage of the parent's height whatever PosMode says: Z = 100 on a parent 600
  // high gives 300.
  const float z = float(GetZPosition() * double(ps.CY) / 200);
  const T3DBasis b = GetParentCoord();
  return _3DPointAtBasis(b, T3DPoint{xy.X, xy.Y, z});
}

void TZylObject::BuildBasis() {
  T3DVector ax, ay, az;
  ImplementParentsCoords(ax, ay, az);
  const T3DPoint origin = ImplementParentZ();
  BasisValid = _3DInitBasis(Basis, origin, ax, ay, az);
}

// A parent must be updated before its children, because they read its Matrix, its placement and
// its Hidden flag; the recursion therefore comes last. Within one object the order matters too:
// size feeds the zoom, the zoom feeds the basis, and the crop feeds the mip level.
void TZylObject::UpdateCoord(bool recursive) {
  // 1. A picture standing in for the slide-effect buffer has the slide's size.
  if (IsReplacedWithEffectBuffer())
    if (TZylSlide* slide = GetSlide()) {
      SetSize(slide->Size);
      UpdateCropSize();
    }
  // 2, 3. Fit zoom and scale.
  ORV_ASSERT(FitMode != fm_None, "TZylObject.UpdateCoord: no fit mode");
  const TFloatSize ps = GetParentSize();
  double zoom = 0;
  if (FitMode == fm_PlaceInto) {
    zoom = GetFitInZoomF(ps, Size);
  } else {
    // Cover needs the larger of the two side ratios, obtained as the reciprocal of the smaller
    // inverse ratio. For an object of 400 x 200 in a parent of 800 x 600, min(0.5, 0.333) gives a
    // zoom of 3, where fm_PlaceInto gives min(2, 3) = 2. A zero side gives zoom 0 in both modes.
    const double inner = GetFitInZoomF(Size, ps);
    zoom = inner > 0 ? 1 / inner : 0;
  }
  ScaleK[0] = GetScaleX() * zoom * 0.01;
  ScaleK[1] = GetScaleY() * zoom * 0.01;
  // 4 to 6. Axes, origin and basis.
  const T3DBasis prevBasis = Basis;
  BuildBasis();
  // 7. The rectangle about the pivot; only percent centres exist.
  const TFloatPoint prevShift = OriginShift;
  ORV_ASSERT(CenterMode == pm_Percent, "TZylObject.UpdateCoord: the centre is not in percent");
  const TFloatPoint c = GetCenterPos();
  // A centre of 0 puts the pivot in the middle, -100 on the left or top edge, 100 on the right or
  // bottom one. With a width of 400 and X = 100 the left edge lies at -200 - 200 = -400 from the
  // pivot.
  OriginShift = TFloatPoint{float(-Size.CX * c.X * 0.005 - Size.CX * 0.5),
                            float(-Size.CY * c.Y * 0.005 - Size.CY * 0.5)};
  // 9 (before 8, which reads the crop). The part of the picture shown.
  if (IsCropType(Props)) {
    CropParams = BorderParams;
    // EnableAspect may be switched on below for zoom or offset alone; clearing the ratio keeps a
    // disabled one from being handed on with it.
    if (!BorderParams.EnableAspect) CropParams.Aspect = 0;
    const double frameS = GetFrameZoom() * 0.01;
    // A frame zoom of 200 shows 50 percent of the picture; zero or a negative zoom shows all of
    // it.
    CropParams.SizePercent = frameS > 0 ? float(100 / frameS) : 100.0f;
    CropParams.Offset = TFloatPoint{GetFrameOfsX(), GetFrameOfsY()};
    CropParams.EnableAspect = BorderParams.EnableAspect || CropParams.SizePercent != 100 ||
                              CropParams.Offset.X != 0 || CropParams.Offset.Y != 0;
    float borderWidth = 0;
    CropRect = GetFoolproofRect(CropParams, GetOrigSize(), 1.0f, borderWidth);
    ParticleSize = TFloatSize{CropRect.GetW() + 2 * borderWidth, CropRect.GetH() + 2 * borderWidth};
  }
  // 8. Mip level of pictures.
  if (IsPictureType(Props) && VisSize.CX > 0 && VisSize.CY > 0) {
    // VisSize comes from the separate measuring pass. Until that has given a positive size, this
    // block is skipped and MipLevel keeps its value.
    int32_t level = 0;
    if (!IsAnimatedPicture()) {
      TZylSlideHost* host = GetHost();
      const double k = host ? host->ImageScaleCoeff : DEFLOADIMAGESCALECOEFF;
      const int32_t w = RoundToInt32(std::max(1.0, VisSize.CX * k));
      const int32_t h = RoundToInt32(std::max(1.0, VisSize.CY * k));
      // RoundToInt32 stops at this limit, so reaching it means the wanted size is out of range;
      // level 0 is then kept.
      if (w < 2147483647 && h < 2147483647) {
        const TSize crop{std::max(1, RoundToInt32(CropRect.GetW())),
                         std::max(1, RoundToInt32(CropRect.GetH()))};
        level = GetMipLevelIndex(crop, w, h);
      }
    }
    // The preloaded level is a lower bound, for animated pictures as well.
    if (PreloadedMipLevel > 0) level = std::max(level, PreloadedMipLevel);
    MipLevel = level;
  }
  // 10. Hidden with the parent, or by the side rule.
  Hidden = (ChildInvisible && !IsVisibleSide()) || (Parent && Parent->Hidden);
  // 11. Coordinates flag.
  if (!CoordFlag()) {
    // Opacity, blur, colour and crop are compared with the last recorded values, but basis and
    // shift with those from before this update. The flag is only raised here, so a change found by
    // one update survives later updates that find none.
    const bool same = GetOpacity() == FLastOpacity && GetBlur() == FLastBlur && !ModifiedDueToColor() &&
                      IsEqual3DBasises(prevBasis, Basis) && IsEqualFloatPoints(prevShift, OriginShift) &&
                      IsEqualFloatRects(CropRect, FLastCropRect);
    CoordFlag() = !same;
  }
  // 12.
  if (recursive)
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->UpdateCoord(true);
}

void TZylObject::GetAroundBox3D(T3DPoint* corners, int32_t count, float border) {
  if (count < 4 || !corners) {
    ORV_ASSERT_FAIL("TZylObject.GetAroundBox3D: fewer than four corners");
    return;
  }
  const float l = OriginShift.X, t = OriginShift.Y, r = OriginShift.X + Size.CX, b = OriginShift.Y + Size.CY;
  const TFloatPoint local[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  for (int32_t i = 0; i < 4; ++i) corners[i] = _3DPointAtBasis(Basis, T3DPoint{local[i].X, local[i].Y, 0});
  if (border == 0) return;
  auto unit = [](const T3DVector& v) { return UnitVector(v); };
  const T3DVector x = _3DVectorScale(unit(Basis.AxisX), border);
  const T3DVector y = _3DVectorScale(unit(Basis.AxisY), border);
  const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
  // The border is measured along unit axes, in slide units, so the object's scale does not enlarge
  // it: with an X axis of length 2 and a border of 5 the corner moves 5, not 10. An axis of no
  // length adds nothing.
  for (int32_t i = 0; i < 4; ++i) corners[i] = _3DPointMove(corners[i], _3DVectorSumEx(x, y, sx[i], sy[i]));
}

void TZylObject::GetAroundBoxFlat(TFloatPoint* points, int32_t count, float border) {
  T3DPoint corners[4];
  // A count below four is passed on so that the assertion there fires; the corners then stay
  // unset, and the next line returns before reading them.
  GetAroundBox3D(corners, count < 4 ? count : 4, border);
  if (count < 4 || !points) return;
  TZylSlide* slide = GetSlide();
  const T3DPoint camera = slide ? slide->GetCamera() : T3DPoint{0, 0, -1};
  for (int32_t i = 0; i < 4; ++i) points[i] = Dev_ProjectPoint(corners[i], camera, DEPTHCOEFF);
}

// In percent mode this undoes ImplementParentZ: 200 units along X on a parent 800 wide gives 200 *
// 200 / 800 = 50. A parent with a zero side gives the null point instead of a division by zero.
T3DPoint TZylObject::_3DPointToPos(const T3DPoint& p) {
  const T3DPoint q = _3DPointToNewBasis(GetParentCoord(), p);
  if (PosMode == pm_Absolute) return q;
  const TFloatSize ps = GetParentSize();
  if (ps.CX == 0 || ps.CY == 0) return ZERROPOINT3D;
  return T3DPoint{q.X * 200 / ps.CX, q.Y * 200 / ps.CY, q.Z * 200 / ps.CY};
}

// Moves the point by dz along the slide's depth axis, not the parent's, then reads the resulting
// depth as a percentage of the parent's height.
float TZylObject::MouseMoveToZPos(const T3DPoint& p, float dz) {
  TZylSlide* slide = GetSlide();
  T3DVector axis = UNIT3DVECTORZ;
  if (slide) axis = UnitVector(slide->Basis.AxisZ);
  const T3DPoint moved = _3DPointMove(p, _3DVectorScale(axis, dz));
  const T3DPoint q = _3DPointToNewBasis(GetParentCoord(), moved);
  const TFloatSize ps = GetParentSize();
  if (ps.CX != 0 && ps.CY != 0 && PosMode == pm_Percent) return q.Z * 200 / ps.CY;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Visual size

void TZylObject::RecResetKxKyMinZ() {
  MaxWidth = 0;
  MaxHeight = 0;
  // Starts far above ordinary depths so that the first measured corner replaces it.
  MinZ = 1000000;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->RecResetKxKyMinZ();
}

// Only widens the stored extremes, so it can run at several times after one reset and keep the
// largest size and the smallest depth.
void TZylObject::RecUpdVisSize() {
  T3DPoint c[4];
  GetAroundBox3D(c, 4, 0);
  const double w = std::max(Get3DDistance(c[0], c[1]), Get3DDistance(c[3], c[2]));
  const double h = std::max(Get3DDistance(c[0], c[3]), Get3DDistance(c[1], c[2]));
  const double frameS = GetFrameZoom();
  // Zooming into the frame demands more picture pixels for the same box: at a zoom of 200 the
  // measured width counts double.
  MaxWidth = std::max(MaxWidth, frameS * w * 0.01);
  MaxHeight = std::max(MaxHeight, frameS * h * 0.01);
  for (const T3DPoint& p : c) MinZ = std::min(MinZ, double(p.Z));
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->RecUpdVisSize();
}

void TZylObject::RecImplementVisSize(bool check, bool& changed) {
  TZylSlide* slide = GetSlide();
  ImplementVisSize((slide ? slide->GetCamera().Z : -1.0) / VISSIZEDEPTHCOEFF, check, changed);
}

void TZylObject::ImplementVisSize(double f, bool check, bool& changed) {
  double factor = 10;
  // With f = -2000, a depth of 0 gives factor 1, -1000 gives 2 and 2000 gives 0.5. Depths at or
  // beyond f would divide by zero or turn negative, so they keep 10.
  if (MinZ > f && f != 0) factor = 1 / (1 - MinZ / f);
  if (!std::isfinite(factor)) factor = 10;
  // MinZ holds the factor from here on, no longer a depth, so RecResetKxKyMinZ must run before
  // sizes are measured again.
  MinZ = factor;
  const TFloatSize vis{float(MaxWidth * factor), float(MaxHeight * factor)};
  if (check && !changed) {
    if (std::fabs(double(vis.CX) - VisSize.CX) > 1e-6 || std::fabs(double(vis.CY) - VisSize.CY) > 1e-6)
      changed = true;
  }
  VisSize = vis;
  // The flag is shared by the whole walk: a caller that passes true has VisSizeChanged called on
  // every object of the subtree, even without check.
  if (changed) VisSizeChanged();
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->ImplementVisSize(f, check, changed);
}

void TZylObject::RecGetTimes(std::vector<double>& list) {
  if (Props)
    for (int32_t j = 0; j < Props->KeyFrames.Count; ++j) {
      TZylKeyFrame* kf = Props->KeyFrames.GetItem(j);
      if (!kf) continue;
      // Times are compared exactly and kept in the order found, so the list has no duplicates
      // added here but is not sorted.
      if (std::find(list.begin(), list.end(), kf->Time) == list.end()) list.push_back(kf->Time);
    }
  for (int32_t i = 0; i < GetCount(); ++i)
    if (TZylObject* child = GetItem(i)) child->RecGetTimes(list);
}

// ---------------------------------------------------------------------------------------------

T3DPoint FindOrigin(TZylObject* obj, const TFloatPoint& a, const TFloatPoint& b, float z, float k,
                    const T3DPoint& q) {
  // Solves for the point where the sight line from Q through A meets the plane parallel to the
  // parent's at depth Z, then steps back by B's offset. Q.Z must not be 0. For Q = (0, 0, -1000),
  // A = (100, 0), B = (0, 0), Z = 100, K = 1 and an unturned parent 600 high at the origin, the
  // depth is 300 and X is 100 * 1300 / 1000 = 130.
  const T3DBasis pb = obj->GetParentCoord();
  const double h = obj->GetParentSize().CY;
  const T3DVector n = VectorProduct(pb.AxisX, pb.AxisY);
  const double nx = n.X * k, ny = n.Y * k;
  // The offset from the object's origin to B in slide space; it uses the object's current Basis,
  // which must be up to date.
  const T3DVector s = _3DVectorSumEx(obj->Basis.AxisX, obj->Basis.AxisY, b.X, b.Y);
  const double rx = (a.X - q.X) / -q.Z, ry = (a.Y - q.Y) / -q.Z;
  const double kk = s.Z * k - q.Z;
  const double d = pb.InvDet;
  // The plane's equation multiplied by K. Dividing by InvDet turns the depth along the parent's Z
  // axis into a distance along the unnormalised normal n, which also holds for scaled or skewed
  // axes.
  const double num = (d != 0 ? (z * h * 0.005 / d) * k : 0.0) + k * pb.Origin.Z * n.Z +
                     ny * ((a.Y - q.Y) * kk / q.Z + pb.Origin.Y + s.Y - q.Y) +
                     nx * ((a.X - q.X) * kk / q.Z + pb.Origin.X + s.X - q.X);
  const double den = n.Z + nx * rx + ny * ry;
  // The unknown is K times the origin's Z. A zero denominator means the sight line runs parallel
  // to the plane, and 0 is taken.
  const double l = den != 0 ? num / den : 0.0;
  const double m = s.Z * k + l - q.Z;
  return T3DPoint{float((a.X - q.X) * m / -q.Z + q.X - s.X), float((a.Y - q.Y) * m / -q.Z + q.Y - s.Y),
                  float(k != 0 ? l / k : 0.0)};
}

}  // namespace orv
