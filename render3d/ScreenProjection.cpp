/*
 * Converts between points in space and the screen by following lines of sight from the camera.
 * Dev_ProjectPoint goes from a point to the screen, and Dev_ProjectScreenPointToObjectPlane goes
 * back by meeting the sight line with a basis's plane. The plane functions share PlaneNormal, so
 * both measure depth in the same scaled units.
 */
#include "render3d/ScreenProjection.h"

#include <cmath>

#include "foundation/SysObj.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

TFloatPoint Dev_ProjectPoint(const T3DPoint& p, const T3DPoint& camera, double k) {
  const double d = double(p.Z) * k - double(camera.Z);
  const double f = std::fabs(d) < 1e-6 ? 1000000.0 : 1.0 / d;
  // With the camera at (0, 0, -10), K 1 and P (5, 0, 10), the divisor is 20 and X becomes -5 * -10
  // / 20 = 2.5.
  return TFloatPoint{float(camera.X + f * (double(camera.X) - p.X) * camera.Z),
                     float(camera.Y + f * (double(camera.Y) - p.Y) * camera.Z)};
}

bool FrontSide(const T3DBasis& basis, const T3DPoint& camera) {
  // The camera's depth is already scaled, so it is divided back into the basis's own units first.
  const T3DPoint c{camera.X, camera.Y, float(camera.Z / DEPTHCOEFF)};
  return _3DPointToNewBasis(basis, c).Z < 0;
}

namespace {

// The normal of Basis's plane, with its in-screen components scaled into depth units.
void PlaneNormal(const T3DBasis& basis, double k, double& nx, double& ny, double& nz) {
  const T3DVector& ax = basis.AxisX;
  const T3DVector& ay = basis.AxisY;
  // This equals the cross product of the axes after their Z is multiplied by K.
  nx = (double(ax.Y) * ay.Z - double(ax.Z) * ay.Y) * k;
  ny = (double(ax.Z) * ay.X - double(ax.X) * ay.Z) * k;
  nz = double(ax.X) * ay.Y - double(ax.Y) * ay.X;
}

}  // namespace

bool Dev_SightInObjectPlane(const TFloatPoint& s, const T3DBasis& basis, const T3DPoint& camera, double k) {
  if (camera.Z == 0) return false;
  double nx, ny, nz;
  PlaneNormal(basis, k, nx, ny, nz);
  const double cz = -double(camera.Z);
  const double dx = (double(s.X) - camera.X) / cz, dy = (double(s.Y) - camera.Y) / cz;
  const double along = dx * nx + dy * ny + nz;
  const double scale = std::sqrt(nx * nx + ny * ny + nz * nz) * std::sqrt(dx * dx + dy * dy + 1);
  // Dividing out both lengths makes the tolerance one on the angle, independent of axis length.
  return std::fabs(along) <= 1e-6 * scale;
}

T3DPoint Dev_ProjectScreenPointToObjectPlane(const TFloatPoint& s, const T3DBasis& basis,
                                             const T3DPoint& camera, double k) {
  if (camera.Z == 0) {
    ORV_ASSERT_FAIL("  Camera.Z = 0  ");
    return T3DPoint{s.X, s.Y, 0};
  }
  double nx, ny, nz;
  PlaneNormal(basis, k, nx, ny, nz);
  const double cz = -double(camera.Z);
  double den = (double(s.Y) - camera.Y) / cz * ny + (double(s.X) - camera.X) / cz * nx + nz;
  // A nearly edge-on plane gives a very distant point instead of a division by zero.
  if (std::fabs(den) < 1e-6) den = 1e-6;
  const T3DPoint& o = basis.Origin;
  // The depth, returned as Z, is already multiplied by K: a screen-parallel plane at Z 10 with K 2
  // gives 20.
  const double depth = (double(o.Z) * nz * k + (double(o.Y) - s.Y) * ny + (double(o.X) - s.X) * nx) / den;
  return T3DPoint{float(camera.X + (double(s.X) - camera.X) * (depth - camera.Z) / cz),
                  float(camera.Y + (double(s.Y) - camera.Y) * (depth - camera.Z) / cz), float(depth)};
}

}  // namespace orv
