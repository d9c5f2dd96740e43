/*
 * Draws the overturn and two-slides transitions, one frame per phase value PhaseOffs * PhaseScale.
 * A frame starts as black tiles; the filter then walks the controller's grid, cuts each tile to
 * TargetRect and submits the visible piece as two mapped triangles. Source points stay flat while
 * their placed twins carry the movement, and both arrays share one corner order. The overturn
 * finishes a frame in one GenPhase call. The two-slides filter needs two calls a frame and tells
 * them apart by the parity of CallCounter, so its calls must stay paired.
 */
#include "drawing/qxDrawFilter2.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace orv {

const std::array<TFColorA, 3> BLACKFILL = {CLA_BLACK, CLA_BLACK, CLA_BLACK};

// Both branches give 0.5 at f = 0.5, so the curve has no jump. 0.25 gives 2 * 0.0625 = 0.125 and
// 0.75 gives 1 - 2 * 0.0625 = 0.875: the two halves are symmetrical, which lets the two-slides
// filter use 1 - e for the other card.
double EaseInOut(double f) {
  return f < 0.5 ? 2 * f * f : 1 - 2 * (1 - f) * (1 - f);
}

namespace {

// Every tile of the controller covered with opaque black: the background the cards move over.
void FillBlack(TEffController* controller, TEffTile*& current) {
  for (int32_t col = 0; col < controller->ColsCount; ++col)
    for (int32_t row = 0; row < controller->RowsCount; ++row) {
      TEffTile* tile = controller->GetTile(col, row);
      if (!tile) continue;
      current = tile;
      const TRect& r = tile->Rect;
      const float l = float(r.Left), t = float(r.Top), rr = float(r.Right), b = float(r.Bottom);
      // The rectangle is cut along the diagonal from top right to bottom left; both triangles hold
      // those two corners, so together they cover it without a gap.
      const TPointInfo first[3] = {{l, t, 255}, {rr, t, 255}, {l, b, 255}};
      const TPointInfo second[3] = {{rr, t, 255}, {rr, b, 255}, {l, b, 255}};
      tile->BeginDraw(false, false);
      tile->AddColorTriangle(first, BLACKFILL);
      tile->AddColorTriangle(second, BLACKFILL);
      tile->EndDraw();
    }
  current = nullptr;
}

// The four corners of R as source points with grey V: top-left, bottom-left, top-right, bottom-right.
std::array<TPointInfo, 4> CornerPoints(const TRect& r, float v) {
  // The index triples passed to AddCorners are written against this order, and the placed points
  // must follow it too; a change here means changing those calls.
  const float l = float(r.Left), t = float(r.Top), rr = float(r.Right), b = float(r.Bottom);
  return {TPointInfo{l, t, v}, TPointInfo{l, b, v}, TPointInfo{rr, t, v}, TPointInfo{rr, b, v}};
}

// The triangle of the corners I, J, K (indices into the four) mapped onto the card.
void AddCorners(TEffTile* tile, const std::array<TPointInfo, 4>& src, const std::array<T3DPointInfo, 4>& dst,
                int i, int j, int k) {
  const TPointInfo s[3] = {src[size_t(i)], src[size_t(j)], src[size_t(k)]};
  const T3DPointInfo d[3] = {dst[size_t(i)], dst[size_t(j)], dst[size_t(k)]};
  tile->AddMapTriangle3D(s, d);
}

// MapHorTile and MapVertTile divide by the card's width and height, so GenPhase asks this first;
// an empty or inverted rectangle leaves just the background.
bool HasArea(const TRect& r) {
  return r.Right > r.Left && r.Bottom > r.Top;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOverturnEffect

TOverturnEffect::TOverturnEffect(int32_t direction, float depth, bool centred, bool smooth)
    : Direction(centred ? direction + 4 : direction), Smooth(smooth), Depth(depth) {
  ExpandEdges = true;
}

// Corners 0 and 1 are the top and bottom of the picture's right edge, 2 and 3 those of its left
// edge, and MapHorTile reads them that way. The edges stand dx either side of the centre: a
// rectangle from 0 to 200 turned by 60 degrees has dx = 100 * 0.5 = 50, so they land at 150 and
// 50.
void TOverturnEffect::MapHor2(const TRect& rect, float angle, std::array<T3DPointInfo, 4>& corners,
                              bool centred) const {
  const double c = (double(rect.Left) + rect.Right) / 2, h = (double(rect.Right) - rect.Left) / 2;
  // Past a quarter turn the back face shows: the sign keeps it unmirrored.
  const double sigma = std::fabs(angle) >= std::numbers::pi / 2 ? -1 : 1;
  // At 120 degrees the cosine is -0.5 and sigma is -1, so dx is +50 again and the right edge stays
  // on the right. The sign of dz flips as well, which makes the other edge the nearer one.
  const double dx = sigma * h * std::cos(angle), dz = sigma * Depth * h * std::sin(angle);
  // Centred, the edges lie at equal depths on both sides of the plane. Otherwise |dz| is added to
  // both, which brings the nearer one to 0: dz = 30 gives 0 and 60, dz = -30 gives 60 and 0.
  const double z1 = centred ? -dz : std::fabs(dz) - dz, z2 = centred ? dz : std::fabs(dz) + dz;
  const float t = float(rect.Top), b = float(rect.Bottom);
  corners[0] = T3DPointInfo{float(c + dx), t, float(z1), 0};
  corners[1] = T3DPointInfo{float(c + dx), b, float(z1), 0};
  corners[2] = T3DPointInfo{float(c - dx), t, float(z2), 0};
  corners[3] = T3DPointInfo{float(c - dx), b, float(z2), 0};
}

// The same turn with the axes exchanged. Corners 0 and 2 are the bottom edge here and 1 and 3 the
// top one, so this array belongs with MapVertTile and not with MapHorTile.
void TOverturnEffect::MapVert2(const TRect& rect, float angle, std::array<T3DPointInfo, 4>& corners,
                               bool centred) const {
  const double c = (double(rect.Top) + rect.Bottom) / 2, h = (double(rect.Bottom) - rect.Top) / 2;
  const double sigma = std::fabs(angle) >= std::numbers::pi / 2 ? -1 : 1;
  const double dy = sigma * h * std::cos(angle), dz = sigma * Depth * h * std::sin(angle);
  const double z1 = centred ? -dz : std::fabs(dz) - dz, z2 = centred ? dz : std::fabs(dz) + dz;
  const float l = float(rect.Left), r = float(rect.Right);
  corners[0] = T3DPointInfo{l, float(c + dy), float(z1), 0};
  corners[1] = T3DPointInfo{l, float(c - dy), float(z2), 0};
  corners[2] = T3DPointInfo{r, float(c + dy), float(z1), 0};
  corners[3] = T3DPointInfo{r, float(c - dy), float(z2), 0};
}

// Three corners suffice, since the card's opposite edges stay parallel: X and Z run with fx from
// the left edge (corner 2) to the right one (corner 0), Y with fy from corner 0 to corner 1. On a
// card from 0 to 200 whose edges now stand at 50 and 150, x = 50 has fx = 0.25 and lands at 75.
void TOverturnEffect::MapHorTile(const TRect& card, const std::array<T3DPointInfo, 4>& corners,
                                 const std::array<TPointInfo, 4>& src, std::array<T3DPointInfo, 4>& dst) {
  const T3DPointInfo &c0 = corners[0], &c1 = corners[1], &c2 = corners[2];
  const double w = double(card.Right) - card.Left, h = double(card.Bottom) - card.Top;
  for (size_t k = 0; k < 4; ++k) {
    const double fx = (src[k].X - double(card.Left)) / w, fy = (src[k].Y - double(card.Top)) / h;
    dst[k] = T3DPointInfo{float((double(c0.X) - c2.X) * fx + c2.X), float((double(c1.Y) - c0.Y) * fy + c0.Y),
                          float((double(c0.Z) - c2.Z) * fx + c2.Z), 0};
  }
}

// Depth follows fy here, because the top and bottom edges are the ones that differ in it: fy = 0
// gives corner 1, the top edge, and fy = 1 gives corner 0.
void TOverturnEffect::MapVertTile(const TRect& card, const std::array<T3DPointInfo, 4>& corners,
                                  const std::array<TPointInfo, 4>& src, std::array<T3DPointInfo, 4>& dst) {
  const T3DPointInfo &c0 = corners[0], &c1 = corners[1], &c2 = corners[2];
  const double w = double(card.Right) - card.Left, h = double(card.Bottom) - card.Top;
  for (size_t k = 0; k < 4; ++k) {
    const double fx = (src[k].X - double(card.Left)) / w, fy = (src[k].Y - double(card.Top)) / h;
    dst[k] = T3DPointInfo{float((double(c2.X) - c0.X) * fx + c0.X), float((double(c0.Y) - c1.Y) * fy + c1.Y),
                          float((double(c0.Z) - c1.Z) * fy + c1.Z), 0};
  }
}

void TOverturnEffect::GenPhase(TEffController* controller) {
  if (!controller) return;
  // A direction outside the table has no turn to draw.
  const bool known = Direction >= 1 && Direction <= 8;
  ORV_ASSERT(known, "");
  if (!known) return;
  const double f = PhaseOffs * PhaseScale;
  // The phase covers half a revolution. At 0.25 the plain turn is 45 degrees, the eased one 0.125
  // * 180 = 22.5.
  const float theta = float(std::numbers::pi * (Smooth ? EaseInOut(f) : f));
  const TRect card = controller->GetBounds();
  FillBlack(controller, CurTile);
  if (!HasArea(card)) return;

  const bool centred = Direction > 4;
  // Undoes the constructor's packing: direction 3 with centred is stored as 7, which gives (7 - 1)
  // % 4 + 1 = 3 here and centred above.
  const int32_t turn = (Direction - 1) % 4 + 1;
  const bool aboutVertical = turn <= 2;
  // A negated angle changes the sine but not the cosine, so the card is just as wide or high while
  // the opposite edge recedes.
  if (aboutVertical)
    MapHor2(card, turn == 1 ? -theta : theta, Corners, centred);
  else
    MapVert2(card, turn == 3 ? -theta : theta, Corners, centred);
  // 255 when the card lies flat, 100 when it stands edge on; the absolute value brightens it again
  // in the second half of the turn.
  const float light = float(std::nearbyint(100 + 155 * std::fabs(std::cos(double(theta)))));

  for (int32_t col = 0; col < controller->ColsCount; ++col)
    for (int32_t row = 0; row < controller->RowsCount; ++row) {
      TEffTile* tile = controller->GetTile(col, row);
      TRect r;
      // The cut piece is still placed by its fractions of the whole card, so neighbouring tiles
      // compute the same position for the border they share.
      if (!tile || !IntersectRect(r, tile->Rect, TargetRect)) continue;
      CurTile = tile;
      const std::array<TPointInfo, 4> src = CornerPoints(r, light);
      std::array<T3DPointInfo, 4> dst{};
      tile->BeginDraw(true, true);
      if (aboutVertical) {
        MapHorTile(card, Corners, src, dst);
        // Both branches split the piece along the diagonal from corner 0 to corner 3 and list the
        // corners in the same rotational sense.
        AddCorners(tile, src, dst, 2, 3, 0);
        AddCorners(tile, src, dst, 0, 3, 1);
      } else {
        MapVertTile(card, Corners, src, dst);
        AddCorners(tile, src, dst, 1, 0, 3);
        AddCorners(tile, src, dst, 3, 0, 2);
      }
      tile->EndDraw();
    }
  CurTile = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TTwoSlidesEffect

TTwoSlidesEffect::TTwoSlidesEffect(int32_t direction, float recede, float travel, float tiltDegrees)
    : Direction(direction),
      Recede(recede),
      Travel(travel),
      Tilt(float(tiltDegrees / 180.0 * std::numbers::pi)) {
  ExpandEdges = true;
}

void TTwoSlidesEffect::GenPhase(TEffController* controller) {
  if (!controller) return;
  // The parity of the calls tells the first call of a frame; it wraps to an even count.
  CallCounter = CallCounter == INT32_MAX ? 0 : CallCounter + 1;
  // The count has already moved on, so a call that stops at one of the checks below still takes
  // its turn in the pair.
  const bool known = Direction >= 1 && Direction <= 4;
  ORV_ASSERT(known, "");
  if (!known) return;
  const TRect card = controller->GetBounds();
  const double f = PhaseOffs * PhaseScale;
  const float e = float(EaseInOut(f));
  const bool odd = CallCounter % 2 == 1;
  // Filling on the even call too would wipe out the card drawn by the first.
  if (odd) FillBlack(controller, CurTile);
  if (!HasArea(card)) return;
  // The card nearer its place is drawn second, in front.
  if ((f >= 0.5) == odd)
    Draw1(e, controller, TSize{card.Right - card.Left, card.Bottom - card.Top});
  else
    Draw1(1 - e, controller, TSize{card.Left - card.Right, card.Top - card.Bottom});
}

void TTwoSlidesEffect::Maping2(float t, const std::array<TPointInfo, 4>& points,
                               std::array<T3DPointInfo, 4>& out, const TSize& offset) const {
  // One axis is zeroed and directions 2 and 4 reverse the other, so the signs tested below tell
  // both the axis and the side.
  double ox = offset.cx, oy = offset.cy;
  switch (Direction) {
    case 1:
      oy = 0;
      break;
    case 2:
      ox = -ox;
      oy = 0;
      break;
    case 3:
      ox = 0;
      break;
    case 4:
      ox = 0;
      oy = -oy;
      break;
    default:
      ORV_ASSERT_FAIL("");
      break;
  }
  // The sideways travel is 0 at t = 0 and t = 1 and greatest at 0.5, so a card moves out and comes
  // back, while the swing grows with t towards Tilt.
  const double d = Travel * std::sin(std::numbers::pi * t), s = std::sin(double(t) * Tilt);
  for (size_t k = 0; k < 4; ++k) {
    const TPointInfo& p = points[k];
    // Receding steadily, and swinging about the leading edge.
    double z = t * std::fabs(double(offset.cy)) * Recede;
    // The pivot is the coordinate ox, or 0 for a negative offset, where the added depth is zero;
    // it grows linearly with the distance from there.
    if (ox > 0) z += (ox - p.X) * s;
    if (ox < 0) z += p.X * s;
    if (oy > 0) z += (oy - p.Y) * s;
    if (oy < 0) z += p.Y * s;
    out[k] = T3DPointInfo{float(ox * d + p.X), float(oy * d + p.Y), float(z), 0};
  }
}

void TTwoSlidesEffect::Draw1(float t, TEffController* controller, const TSize& offset) {
  if (!controller) return;
  const double bottom = TargetRect.Bottom;
  // The bottom coordinate divides in the brightness formula below, so it has to be above zero.
  const bool reflect = (Direction == 1 || Direction == 2) && bottom > 0;
  const float yR = float(TargetRect.Top + 0.33 * (double(TargetRect.Bottom) - TargetRect.Top));
  for (int32_t col = 0; col < controller->ColsCount; ++col)
    for (int32_t row = 0; row < controller->RowsCount; ++row) {
      TEffTile* tile = controller->GetTile(col, row);
      TRect r;
      if (!tile || !IntersectRect(r, tile->Rect, TargetRect)) continue;
      CurTile = tile;
      const std::array<TPointInfo, 4> src = CornerPoints(r, 255);
      // Corners holds the points of a single tile here and is overwritten for the next one, unlike
      // in the overturn, where it describes the whole card.
      Maping2(t, src, Corners, offset);
      tile->BeginDraw(true, true);
      AddCorners(tile, src, Corners, 0, 2, 1);
      AddCorners(tile, src, Corners, 1, 2, 3);
      if (reflect) {
        // Mirrored about the bottom edge, fading from half brightness there to nothing a third of the
        // way down from the top.
        std::array<TPointInfo, 4> mirror = src;
        // Points above the limit are pulled down to it, so a tile wholly above collapses to a line
        // and adds no visible reflection.
        for (TPointInfo& p : mirror) p.Y = std::max(p.Y, yR);
        std::array<T3DPointInfo, 4> placed{};
        Maping2(t, mirror, placed, offset);
        for (size_t k = 0; k < 4; ++k) {
          // The card is placed first and flipped afterwards, so the reflection follows its travel
          // and swing: with the bottom at 600, a placed Y of 500 becomes 700.
          placed[k].Y = float(2 * bottom - placed[k].Y);
          // At the bottom edge this is 192 - 64 = 128, and it reaches 0 where Y is a third of the
          // bottom coordinate.
          mirror[k].A = float(192 * mirror[k].Y / bottom - 64);
        }
        AddCorners(tile, mirror, placed, 0, 2, 1);
        AddCorners(tile, mirror, placed, 1, 2, 3);
      }
      tile->EndDraw();
    }
  CurTile = nullptr;
}

}  // namespace orv
