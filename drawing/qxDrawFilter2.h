#pragma once
// Transition filters that move whole slides as cards in depth, drawn tile by tile as mapped 3D
// triangles over a black background. The overturn turns one card half a revolution about its
// vertical or horizontal centre line (the outgoing slide its front, the incoming one its back); in
// the two-slides transition both slides are cards that swing past each other, with a dim reflection
// below each for the horizontal directions.
//
// Main (drawing) thread only.

#include <array>
#include <cstdint>

#include "drawing/qxDrawFilter.h"

namespace orv {

// 2f^2 below 0.5, else 1 - 2(1 - f)^2: slow at both ends.
double EaseInOut(double f);

// The vertex colours of the background fill: opaque black.
extern const std::array<TFColorA, 3> BLACKFILL;

class TOverturnEffect : public TDrawFilter {
 public:
  // Direction 1..4 (about the vertical line: 1 and 2, about the horizontal one: 3 and 4; the odd
  // ones turn the other way), plus 4 when Centred. Depth scales the card's swing in depth; Smooth
  // eases the turn in and out.
  TOverturnEffect(int32_t direction, float depth, bool centred, bool smooth);
  void GenPhase(TEffController* controller) override;

  // The card's corners for a turn by Angle about the vertical (Hor) or horizontal (Vert) centre line
  // of Rect: without Centred the card stays at or behind the screen plane, its nearer edge on it.
  void MapHor2(const TRect& rect, float angle, std::array<T3DPointInfo, 4>& corners, bool centred) const;
  void MapVert2(const TRect& rect, float angle, std::array<T3DPointInfo, 4>& corners, bool centred) const;
  // Points of the slide placed on the turned card, interpolated from its corners.
  static void MapHorTile(const TRect& card, const std::array<T3DPointInfo, 4>& corners,
                         const std::array<TPointInfo, 4>& src, std::array<T3DPointInfo, 4>& dst);
  static void MapVertTile(const TRect& card, const std::array<T3DPointInfo, 4>& corners,
                          const std::array<TPointInfo, 4>& src, std::array<T3DPointInfo, 4>& dst);

  TEffTile* CurTile = nullptr;  // the tile being drawn
  int32_t Direction;
  bool Smooth;
  float Depth;
  std::array<T3DPointInfo, 4> Corners{};
};

class TTwoSlidesEffect : public TDrawFilter {
 public:
  // Direction 1..4; Recede: depth per unit of phase as a fraction of the card height; Travel: the
  // sideways travel as a fraction of the card size; TiltDegrees: the largest swing.
  TTwoSlidesEffect(int32_t direction, float recede, float travel, float tiltDegrees);
  // Called twice a frame, once per slide: the first call paints the background.
  void GenPhase(TEffController* controller) override;
  // One card at T with the offset it slides towards.
  void Draw1(float t, TEffController* controller, const TSize& offset);
  // The card's four points placed at T.
  void Maping2(float t, const std::array<TPointInfo, 4>& points, std::array<T3DPointInfo, 4>& out,
               const TSize& offset) const;

  TEffTile* CurTile = nullptr;
  int32_t Direction;
  float Recede;
  float Travel;
  float Tilt;  // radians
  int32_t CallCounter = 0;
  std::array<T3DPointInfo, 4> Corners{};
};

}  // namespace orv
