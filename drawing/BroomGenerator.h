#pragma once
// The broom transition's mesh: a straight edge turning about a pivot beside one side or corner of the
// rectangle, like a wiper, sweeping once across it. The mesh is a fan of triangles about the pivot,
// one per ten rays away from the edge's soft band and one per ray near it, whose vertices carry a
// value V (0 swept and shown .. 255 hidden). The eight direction classes differ only in where the
// pivot lies and over which angles the edge sweeps.
//
// Angles are measured from the upward direction, growing clockwise on screen. Main (drawing) thread
// only.

#include "drawing/ArrowGenerator.h"
#include "foundation/SysObj.h"

namespace orv {

class TBroom : public TRefObject {
 public:
  // The fan for the edge at Position (radians): 1001 rays at 2 pi / 1000.
  void Generator(float position);
  void GetPositionInterval(float& startPos, float& endPos) const;
  // The pivot divided by the width, and by the height (0 for a rectangle without that extent).
  float GetCenterX() const;
  float GetCenterY() const;

  // The brooms' ramp table.
  static const TEaseRamp& Ramp();

  TBD Bounds;
  float CenterX = 0;
  float CenterY = 0;
  float SoftAngle = 0;
  float Position = 0;
  float StartPos = 0;
  float EndPos = 0;
  float Distance;
  TOnTriangleV OnTriangle;
  // The sweep passes through the upward direction: rays below pi count as lying past 2 pi.
  bool Wrap = false;

 protected:
  TBroom(const TBD& bounds, float distance) : Bounds(bounds), Distance(distance) {}
  // The pivot, the soft angle from the soft width over the soft distance D, and the interval: the
  // first ray that touches the rectangle less the soft angle, and the last one.
  void Place(double cx, double cy, float soft, double d, double firstTouch, double lastTouch);
};

// The pivot D above the top edge's middle, sweeping from the right downwards to the left.
class TBroomUp : public TBroom {
 public:
  TBroomUp(const TBD& bounds, float distance, float soft);
};
class TBroomRight : public TBroom {
 public:
  TBroomRight(const TBD& bounds, float distance, float soft);
};
class TBroomDown : public TBroom {
 public:
  TBroomDown(const TBD& bounds, float distance, float soft);
};
class TBroomLeft : public TBroom {
 public:
  TBroomLeft(const TBD& bounds, float distance, float soft);
};
// The pivot D beyond the top-right corner along both axes.
class TBroomUpRight : public TBroom {
 public:
  TBroomUpRight(const TBD& bounds, float distance, float soft);
};
class TBroomDownRight : public TBroom {
 public:
  TBroomDownRight(const TBD& bounds, float distance, float soft);
};
class TBroomDownLeft : public TBroom {
 public:
  TBroomDownLeft(const TBD& bounds, float distance, float soft);
};
class TBroomUpLeft : public TBroom {
 public:
  TBroomUpLeft(const TBD& bounds, float distance, float soft);
};

}  // namespace orv
