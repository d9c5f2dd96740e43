#pragma once
// Transition filters. A slide change is drawn as a mesh of triangles through which the buffered slide
// picture shows over the other slide; a filter knows the transition rectangle, its length and the
// current position in it, and emits the mesh of that position into a controller's tiles. This unit
// holds the base and the planar filters: the cross-fade, the shapes growing with a soft edge (circle,
// bands, diagonal bands, rhomb, square), the mosaic of cells fading in at their own times, and slide
// and push, which move the picture in from a side.
//
// Phases are milliseconds of show time; filters work with the normalised phase
// p = PhaseOffs x PhaseScale, 0 at the start and 1 at the end. Main (drawing) thread only.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "drawing/qxTriController.h"
#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"

namespace orv {

class TDrawFilter : public TRefObject {
 public:
  // Stores FilterRect, SoftWidth and PhaseLength, computes PhaseScale and starts at phase 0.
  virtual void Init(const TRect& rect, float phaseLength, float softWidth);
  // The position in the transition, held within [0, PhaseLength].
  virtual void SetPhaseOffs(float phase);
  // Emits the triangles of the current phase into the controller's tiles; nothing for nil.
  virtual void GenPhase(TEffController* controller) = 0;
  virtual void PerformEndDraw() {}

  // The transition's length in the unit of the phase.
  float PhaseLength = 0;
  // 1 / PhaseLength, or 0 when the length cannot be inverted.
  double PhaseScale = 0;
  float PhaseOffs = 0;
  // Width in pixels of the alpha-ramped edge of the revealed area.
  float SoftWidth = 0;
  TRect FilterRect{0, 0, 0, 0};
  // The buffer holds the outgoing slide: growing areas shrink instead.
  bool Reverse = false;
  // The filter moves the buffered picture: its edges are repeated outward.
  bool ExpandEdges = false;
  // The rectangle the drawer made the filter for; set by the drawer after the filter is made.
  TRect TargetRect{0, 0, 0, 0};
};

// The cross-fade: the buffered picture over the whole target with alpha 255 x p.
class TAlphaFilter : public TDrawFilter {
 public:
  void GenPhase(TEffController* controller) override;
};

// The soft-edge ramp: 15 positions i x 18.214285 and their eased values.
struct TSoftRamp {
  std::array<float, 15> Positions;
  std::array<float, 15> Values;
};
const TSoftRamp& SoftRamp();

// The base of the shape filters: a shape around Center whose offset from it grows from 0 to MaxOffs,
// fully shown inside and ramped over SoftWidth at its edge.
class TCommonFilter : public TDrawFilter {
 public:
  // The centre as fractions of the transition rectangle (values outside put it outside).
  TCommonFilter(float centerX, float centerY) : CenterX(centerX), CenterY(centerY) {}

  // The inherited Init, then Center, then InitMaxOffs.
  void Init(const TRect& rect, float phaseLength, float softWidth) override;
  void GenPhase(TEffController* controller) override;

  // MaxOffs (and the shape's own data); the base takes the distance from Center to the farthest
  // corner of (0, 0)-(W, H) plus SoftWidth.
  virtual void InitMaxOffs();
  // The band of offsets R0..R1, alpha A0 at R0 and A1 at R1; Index counts the bands from 0, the
  // fully shown core is -1.
  virtual void DrawPart(int32_t index, float r0, float r1, float a0, float a1) = 0;

  // The core up to R0 and the soft band from R0 to R1 in ramp steps (steps of 2 pixels or less merge
  // into the next; the last always ends at R1).
  void Generate(float r0, float r1);
  // Maps the triangle from FilterRect to TargetRect about the centre and hands it on.
  void FOnTriangle(std::span<const TPointInfo> points);
  // The axis-aligned quad (X0, Y0)-(X1, Y1) with the corner alphas top-left, top-right,
  // bottom-right, bottom-left.
  void DrRect(float x0, float y0, float x1, float y1, float a00, float a10, float a11, float a01);
  // The quad P0 P1 P2 P3 as (P0, P1, P3) and (P1, P2, P3).
  void DrRectEx(const TPointInfo& p0, const TPointInfo& p1, const TPointInfo& p2, const TPointInfo& p3);

  float CenterX;
  float CenterY;
  TFloatPoint Center{0, 0};
  float MaxOffs = 0;
  TMethod<void(std::span<const TPointInfo>)> OnTriangle;
};

class TCircleFilter : public TCommonFilter {
 public:
  TCircleFilter(float centerX, float centerY, bool reverse) : TCommonFilter(centerX, centerY) {
    Reverse = reverse;
  }
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;

  // Distance from the centre to the rectangle (0 inside) and to its farthest corner.
  float Near = 0;
  float Far = 0;
  int32_t Segments = 128;
};

// A vertical band growing sideways from the centre.
class THLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;
};

// A horizontal band growing up and down from the centre.
class TVLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;
};

enum TStartPos : uint8_t { sp_Left, sp_Center, sp_Right };

// Bands beside a 45 degree line, growing from a corner or from the middle diagonal.
class TDiagLines : public TCommonFilter {
 public:
  TDiagLines(TStartPos startPos, bool flip) : TCommonFilter(0, 0), StartPos(startPos), Flip(flip) {}
  // Mode 8: from the middle diagonal, reversed for corners 1 and 3; mode 10: from corner 1 (top
  // left), 2 (bottom right), 3 (bottom left) or 4 (top right). Other modes set nothing.
  static TRef<TDiagLines> CreateEx(int32_t mode, int32_t corner);
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;

  TStartPos StartPos;
  bool Flip;
  float Start = 0;
  float End = 0;
};

// A rhomb (|dx| + |dy|) growing from the centre.
class TRhombFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;

  float Shift = 0;
};

// A rectangle of the transition rectangle's proportions growing from the centre.
class TSquareFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void InitMaxOffs() override;
  void DrawPart(int32_t index, float r0, float r1, float a0, float a1) override;

  // W / H while MaxOffs is found, H / W afterwards.
  double Aspect = 1;
  float Shift = 0;
};

// The mosaic: a grid of cells, each fading in over 255 levels from its own random start level.
class TRandomFilter : public TDrawFilter {
 public:
  // Negative counts are taken as 0.
  TRandomFilter(int32_t cols, int32_t rows, uint32_t seed);
  // The inherited Init, then the cells' start levels from the seed. Cols and Rows are held to the
  // rectangle's width and height in pixels.
  void Init(const TRect& rect, float phaseLength, float softWidth) override;
  void GenPhase(TEffController* controller) override;
  // The cells drawn at Level over TargetRect.
  void DrawPhase(TEffTile* tile, int32_t level);

  int32_t Cols = 0;
  int32_t Rows = 0;
  std::vector<std::vector<int32_t>> Cells;  // [column][row]
  uint32_t Seed = 0;
  // The spread of the start levels is trunc(Appearance x 100).
  float Appearance = 0;

 private:
  int32_t FCols = 0;  // as the description asked
  int32_t FRows = 0;
};

// Moves the buffered picture in from a side: 1 left, 2 right, 3 top, 4 bottom.
class TSlideFilter : public TDrawFilter {
 public:
  explicit TSlideFilter(int32_t direction);
  void GenPhase(TEffController* controller) override;
  int32_t Direction;
};

// As the slide; the drawer also draws the outgoing picture through it with the phase and direction
// reversed (RevDirOffs before and after), so the old slide is pushed out.
class TPushFilter : public TDrawFilter {
 public:
  explicit TPushFilter(int32_t direction);
  void GenPhase(TEffController* controller) override;
  // PhaseOffs := PhaseLength - PhaseOffs; 1 and 2, 3 and 4 swap. Twice restores the filter.
  void RevDirOffs();
  int32_t Direction;
};

}  // namespace orv
