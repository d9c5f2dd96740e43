#pragma once
// The roll transition's mesh: a sheet of paper lying rolled up on a cylinder of a given radius, the
// roll travelling across the slide along an axis or a diagonal and leaving the flat paper behind.
// The generator cuts the sheet into strips across the direction of travel (50 pixels where the paper
// lies flat, a few pixels where it is wound), each vertex carrying a brightness from the paper's
// angle to the viewer, and tells which strips show the paper's back; the mapping places a sheet
// point on the roll, flat (an orthographic view of the bent sheet) or in depth.
//
// Kinds: 1 left to right, 2 right to left, 3 bottom to top, 4 top to bottom; 5..8 along the
// diagonals from the top-left, bottom-left, top-right and bottom-right corner. Main (drawing) thread
// only.

#include <array>
#include <cstdint>

#include "drawing/ArrowGenerator.h"
#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

// One triangle of the sheet, and whether it shows the paper's back.
using TOnRollTriangle =
    TMethod<void(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3, bool back)>;
// Visits one cell of a grid (column, row).
using TOnBlock = TMethod<void(int32_t col, int32_t row)>;

// The angle past which the paper turns away from a viewer above the slide's centre, for the roll's
// radius A, the viewer's height above the roll's far side B and its offset C across the travel:
// pi / 2 when the quadratic (2A - B) r^2 + 2C r + B has no real root, else the smaller of
// pi - 2 atan(1 / r) over its roots. An undefined root counts as pi / 2.
double SilhouetteAngle(double a, double b, double c);

class TRoller3 : public TRefObject {
 public:
  // Kinds outside 1..8 roll as kind 1.
  TRoller3(float left, float top, float right, float bottom, int32_t kind, bool use3D, float depth);

  void SetRadius(float radius) { Radius = radius; }
  // Where Position starts (the whole sheet wound, just before the start edge) and ends (all flat).
  void GetPositionInterval(float& startPos, float& endPos) const;
  // The sheet's strips for the roll at Position.
  void Generator(float position);
  // Calls Proc for every cell, columns in the outer loop, each from the side the roll starts on.
  void EnumBlocks(const TOnBlock& proc, int32_t columns, int32_t rows) const;
  // The two ends of the strip line at S with their brightness: across an axis roll, or the 45 degree
  // line of a diagonal one.
  void CountPoint(double s, TFloatPointV& p1, TFloatPointV& p2) const;
  void CountDiagPoint(double s, TFloatPointV& p1, TFloatPointV& p2) const;

  // The sheet point's place on the roll.
  T3DPoint MapingNotDiag(const TFloatPoint& p);
  T3DPoint MapingNotDiag3D(const TFloatPoint& p);
  T3DPoint MapingDiag(const TFloatPoint& p);
  T3DPoint MapingDiag3D(const TFloatPoint& p);

  bool IsDiagonal() const { return FKind >= 5; }

  float DirX = 1;
  float DirY = 0;
  float Position = 0;
  float StartX = 0;
  float StartY = 0;
  float Width = 0;
  float Height = 0;
  float EndX = 0;
  float EndY = 0;
  float BreakA = 0;
  float BreakB = 0;
  float PosShift = 0;
  float AxisSign = 1;
  float Radius = 2;
  bool Use3D;
  float Depth;
  // Pi, or 2 pi with a pipe; generating caps it at 1.5 pi.
  float RollAngle = 0;
  float MaxLight = 255;
  float MinLight = 50;
  int32_t Step = 3;
  TOnRollTriangle OnTriangle;
  TMethod<T3DPoint(const TFloatPoint&)> Mapping;

 private:
  void Generate();
  void GenerateDiag();
  // MinLight up to MaxLight by |cos Phi|, Phi held to 0..RollAngle.
  float Light(double phi) const;
  // The paper of U beyond Base wound round the roll: the travel coordinate (in the walk's own unit,
  // Dir per unit of distance) and the depth.
  void Wind(double base, double dir, double u, double& c, double& z) const;
  // The wound part turned further about the start edge Edge by A radians.
  void TurnAbout(double edge, double dir, double a, double& c, double& z) const;
  // The strips from From to To along Sign: 50 pixels wide while the next 50 lie before Line or the
  // strip lies past SEnd (the wound length), else Step; a strip stops at the first of Stops it would
  // cross; strips from SSil on show the back.
  void WalkStrips(double from, double to, double sign, double line, double sEnd,
                  const std::array<double, 3>& stops, double sSil, bool forward);
  // The strip between the lines P1-P2 and Q1-Q2 as two triangles (turned by Forward), then the
  // next strip starts at the Q line.
  void EmitStrip(TFloatPointV& p1, TFloatPointV& p2, const TFloatPointV& q1, const TFloatPointV& q2,
                 bool forward, bool back);

  int32_t FKind;
};

}  // namespace orv
