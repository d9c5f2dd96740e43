#pragma once
// Projection between an object's 3D plane and the screen: the camera sits at negative depth in
// front of the depth-0 screen plane, and K scales depth into scene units. Slide objects use these
// for outlines and hit testing; the anti-aliased quads use them to find where edges land.

#include "foundation/qxFloatTypes.h"

namespace orv {

// The screen point where the line from Camera through P meets depth 0. A point at depth 0 maps to
// itself; a point level with the camera (P.Z * K = Camera.Z) uses the factor 1000000 instead of
// dividing by zero.
TFloatPoint Dev_ProjectPoint(const T3DPoint& p, const T3DPoint& camera, double k);

// True when the camera sees the front of Basis's plane (the side its third axis points away from).
bool FrontSide(const T3DBasis& basis, const T3DPoint& camera);

// The point of Basis's plane that the screen point S covers, seen from Camera. Camera.Z = 0 is
// reported and gives S itself at depth 0, since no line of sight can be formed.
T3DPoint Dev_ProjectScreenPointToObjectPlane(const TFloatPoint& s, const T3DBasis& basis,
                                             const T3DPoint& camera, double k);

// True when the line of sight from Camera through the screen point S runs inside Basis's plane (the
// plane seen exactly edge-on there): every point of the plane then projects onto that line.
bool Dev_SightInObjectPlane(const TFloatPoint& s, const T3DBasis& basis, const T3DPoint& camera, double k);

}  // namespace orv
