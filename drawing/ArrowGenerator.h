#pragma once
// The clock transition's mesh: a hand sweeping once round a pivot from twelve o'clock, clockwise on
// screen. The swept sector is shown, the rest hidden, and both of its edges (the fixed one at twelve
// and the moving hand) are soft over a band of a given width. The generator cuts the rectangle into
// at most 888 triangles whose vertices carry a value V (0 shown .. 255 hidden) and hands each one to
// its owner through a callback; the two soft bands are cut into ten strips each and their crossing
// near the pivot into a finer grid whose values blend both bands.
//
// Also the point and bounds records the mesh generators share, and the eased 256-entry ramp that
// turns a linear position across a soft band into its value. Main (drawing) thread only.

#include <array>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

// A mesh point with its value V, 0..255.
struct TFloatPointV {
  float X;
  float Y;
  float V;
};

// Bounds in the order Top, Height, Left, Width.
struct TBD {
  float Top;
  float Height;
  float Left;
  float Width;
};

// Receives one triangle of a generated mesh.
using TOnTriangleV = TMethod<void(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3)>;

using TEaseRamp = std::array<float, 256>;
// Entry i = floor(i * i / 128) for i = 0..127 and entry 255 - i = 255 - entry i.
TEaseRamp MakeEaseRamp();
// The entry at Position rounded to the nearest integer (ties to even), the index held to 0..255 (an
// unknown position reads entry 0).
float RampLookup(const TEaseRamp& ramp, double position);

class TArrow : public TRefObject {
 public:
  // A soft width of exactly 0 is taken as 0.001.
  TArrow(const TBD& bounds, float centerX, float centerY, float soft);

  // The whole mesh for the hand at Angle (radians from twelve o'clock, 0..2 pi): nothing below 1e-6,
  // two triangles over the rectangle within 1e-6 of 2 pi, else 880 band triangles and the outer
  // regions.
  void Generator(float angle);
  // The four large regions of constant value beside the bands.
  void DrawOuters();
  // P.V from P's place across both soft bands.
  void VesCount(TFloatPointV& p) const;

  // The arrows' ramp table.
  static const TEaseRamp& Ramp();

  TBD Bounds;
  float CenterX;
  float CenterY;
  float Soft;
  float Angle = 0;
  float TanAngle = 0;
  // Where the two borders of the hand's soft band cross the bottom edge.
  float EdgeX1 = 0;
  float EdgeX2 = 0;
  TOnTriangleV OnTriangle;

 private:
  void Emit(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3);
};

}  // namespace orv
