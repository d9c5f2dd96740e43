/*
 * Covers a rectangle with triangles whose vertices carry a value V: 0 where a hand turning
 * clockwise from the top has swept, 255 where it has not, and soft bands between. Generator stores
 * the angle, its tangent and the band edges in fields, then walks ten strips across the bands.
 * VesCount reads those fields, so they must be set first. DrawOuters comes last and fills the flat
 * areas outside the bands. Triangles leave one by one through OnTriangle.
 */
#include "drawing/ArrowGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;

TFloatPointV PV(double x, double y, double v) {
  return TFloatPointV{float(x), float(y), float(v)};
}

// The point at fraction F of the way from A to B.
TFloatPointV Between(const TFloatPointV& a, const TFloatPointV& b, double f) {
  // V comes back as 0 whatever a and b hold, so it has to be set afterwards, as corner does
  // through VesCount.
  return PV(a.X + (double(b.X) - a.X) * f, a.Y + (double(b.Y) - a.Y) * f, 0);
}

TFloatPointV Mid(const TFloatPointV& a, const TFloatPointV& b) {
  return Between(a, b, 0.5);
}

TFloatPointV WithV(TFloatPointV p, double v) {
  p.V = float(v);
  return p;
}

}  // namespace

TEaseRamp MakeEaseRamp() {
  TEaseRamp ramp{};
  for (int32_t i = 0; i < 128; ++i) {
    // Integer division drops the fraction before the conversion. Entry 64 is 32 and its mirror,
    // entry 191, is 223; the ends are exactly 0 and 255.
    ramp[size_t(i)] = float(i * i / 128);
    ramp[size_t(255 - i)] = 255 - ramp[size_t(i)];
  }
  return ramp;
}

float RampLookup(const TEaseRamp& ramp, double position) {
  // NaN would pass through clamp and has no valid conversion to an index.
  if (std::isnan(position)) return ramp[0];
  const double i = std::clamp(std::nearbyint(position), 0.0, 255.0);
  return ramp[size_t(i)];
}

const TEaseRamp& TArrow::Ramp() {
  static const TEaseRamp ramp = MakeEaseRamp();
  return ramp;
}

// Soft is a divisor in VesCount, so a width of exactly 0 becomes 0.001.
TArrow::TArrow(const TBD& bounds, float centerX, float centerY, float soft)
    : Bounds(bounds), CenterX(centerX), CenterY(centerY), Soft(soft == 0 ? 0.001f : soft) {}

void TArrow::Emit(const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3) {
  if (OnTriangle) OnTriangle(p1, p2, p3);
}

void TArrow::VesCount(TFloatPointV& p) const {
  const TEaseRamp& ramp = Ramp();
  const double s = Soft, angle = Angle;
  // Position across the fixed column: with CenterX 50 and Soft 10, x 45 looks up 0, x 50 looks up
  // 127.5 and x 55 looks up 255.
  const double a = RampLookup(ramp, (0.5 * s + p.X - CenterX) * 255 / s);
  // Slides the point parallel to the hand down to the bottom edge, where EdgeX1 and EdgeX2 are
  // measured.
  const double d = p.X - (double(Bounds.Top) + Bounds.Height - p.Y) * TanAngle;
  double b;
  if (angle <= kPi / 2 || angle >= 3 * kPi / 2)
    b = RampLookup(ramp, (d - EdgeX1) * 255 / (double(EdgeX2) - EdgeX1));
  else
    b = RampLookup(ramp, (d - EdgeX2) * 255 / (double(EdgeX1) - EdgeX2));
  // With a = 200 and b = 100, v starts near 45 for a small angle, is 100 at 0.9 pi and 200 at 1.1
  // pi, and reaches 300 near the full turn, which the clamp cuts to 255.
  const double lo = std::min(a, b), hi = std::max(a, b);
  double v;
  // Early in the turn the swept sector is where both bands agree, late in it where either does; the
  // blend between the two runs smoothly round the half turn.
  if (angle < 0.9 * kPi) {
    const double k = (0.9 * kPi - angle) / (0.9 * kPi);
    v = lo + (a + b - 255 - lo) * k * k;
  } else if (angle > 1.1 * kPi) {
    const double k = (angle - 1.1 * kPi) / (0.9 * kPi);
    v = hi + (a + b - hi) * k * k;
  } else {
    v = angle >= kPi ? hi : lo;
  }
  p.V = float(255 - std::clamp(v, 0.0, 255.0));
}

void TArrow::Generator(float angle) {
  Angle = angle;
  if (std::fabs(double(Angle)) < 1e-6) return;
  // A vertical hand would have no finite slope.
  if (std::fabs(Angle - kPi) < 1e-6) Angle = float(kPi - 1e-6);
  const double l = Bounds.Left, t = Bounds.Top, w = Bounds.Width, h = Bounds.Height;
  const double r = l + w, bottom = t + h;
  if (std::fabs(Angle - 2 * kPi) < 1e-6) {
    Emit(PV(l, t, 0), PV(l, bottom, 0), PV(r, t, 0));
    Emit(PV(r, t, 0), PV(l, bottom, 0), PV(r, bottom, 0));
    return;
  }
  const double A = Angle, S = Soft, cx = CenterX, cy = CenterY;
  TanAngle = float(std::tan(A));
  // The point half a soft width ahead of the hand, slid along the hand's direction to the bottom
  // edge.
  const double e = cx + 0.5 * S * std::cos(A) - double(TanAngle) * ((bottom - cy) - 0.5 * S * std::sin(A));
  // In both branches the band looks up 0 at e and 255 at e - S / cos(A). Only the fields swap, and
  // VesCount picks its formula by the same quarter-turn limits.
  if (A >= kPi / 2 && A <= 3 * kPi / 2) {
    EdgeX2 = float(e);
    EdgeX1 = float(e - S / std::cos(A));
  } else {
    EdgeX1 = float(e);
    EdgeX2 = float(e - S / std::cos(A));
  }

  const TEaseRamp& ramp = Ramp();
  const bool firstHalf = A < kPi;
  const double s = std::sin(A);
  // Below the half turn: the bands' lines have the slope -cot(A) and the hand band lies right of the
  // column; from the half turn on it lies left of it.
  const double tHalf = firstHalf ? std::tan(A / 2) : 1 / std::tan(kPi - A / 2);
  const double k = firstHalf ? 1 / std::tan(A) : 1 / std::tan(2 * kPi - A);
  const double cotA = 1 / std::tan(A);
  // The flat value beyond the bands: still unswept in the first half, already swept in the second.
  const double c = firstHalf ? 255 : 0;
  const double left = cx - S / 2, right = cx + S / 2;
  const double u00 = cy - tHalf * S / 2;
  double x0 = left, x1 = left, u0 = u00, u1 = u00, e0 = 0, e1 = 0;
  for (int32_t i = 0; i < 10; ++i) {
    x0 = i == 0 ? left : x1;
    // The last strip takes the exact edge instead of the running sum, so rounding leaves no gap to
    // DrawOuters' triangles.
    x1 = i == 9 ? right : x0 + S / 10;
    // Strip 0 runs from position 255 to 229.5 and strip 9 from 25.5 to 0. One strip's r1 is the
    // next one's r0, so the shading joins.
    const double r0 = RampLookup(ramp, (10 - i) * 25.5), r1 = RampLookup(ramp, (9 - i) * 25.5);
    u0 = i == 0 ? u00 : u1;
    TFloatPointV U0, U1, C0, C1, Q0, Q1, F0, F1, X0, X1, Y0, Y1;
    if (firstHalf) {
      u1 = i == 9 ? u00 - k * S : u0 - k * S / 10;
      e0 = i == 0 ? cy + tHalf * S / 2 : e1;
      // Needs u1 from just above: on the last strip the column and the hand's band end in the same
      // corner point.
      e1 = i == 9 ? u1 : e0 - S / (10 * s);
      C0 = PV(right, e0, 0);
      C1 = PV(right, e1, 0);
      Q0 = PV(x0, u0 + S / s, c);
      Q1 = PV(x1, u1 + S / s, c);
      F0 = PV(left, e0 + k * S, c);
      F1 = PV(left, e1 + k * S, c);
      X0 = PV(r, e0 - (r - right) * k, r0);
      X1 = PV(r, e1 - (r - right) * k, r1);
      Y0 = PV(l, F0.Y - (l - left) * k, c);
      Y1 = PV(l, F1.Y - (l - left) * k, c);
    } else {
      u1 = i == 9 ? u00 + k * S : u0 + k * S / 10;
      e0 = i == 0 ? u00 : e1;
      e1 = i == 9 ? u00 - S / s : e0 + S / (10 * std::sin(2 * kPi - A));
      C0 = PV(left, e0, 0);
      C1 = PV(left, e1, 0);
      Q0 = PV(x0, u0 - S / s, c);
      Q1 = PV(x1, u1 - S / s, c);
      F0 = PV(right, e0 + k * S, c);
      F1 = PV(right, e1 + k * S, c);
      X0 = PV(l, e0 - (l - left) * cotA, r0);
      X1 = PV(l, e1 - (l - left) * cotA, r1);
      Y0 = PV(r, F0.Y - (r - right) * cotA, c);
      Y1 = PV(r, F1.Y - (r - right) * cotA, c);
    }
    U0 = PV(x0, u0, 0);
    U1 = PV(x1, u1, 0);

    // The crossing of both bands near the pivot: a finer grid whose values blend them.
    const TFloatPointV M1 = Mid(U0, C0), M2 = Mid(U1, C1), M3 = Mid(F0, Q0), M4 = Mid(F1, Q1);
    // Called twice per strip, from opposite sides towards the same midpoints, so both halves meet
    // there. Each call emits 40 triangles.
    const auto corner = [&](const TFloatPointV& a0, const TFloatPointV& b0, const TFloatPointV& c0,
                            const TFloatPointV& d0, bool flipped) {
      for (int32_t j = 0; j < 10; ++j) {
        const double f = j / 10.0, g = (j + 1) / 10.0;
        TFloatPointV Aj = Between(a0, M1, f), Aj1 = Between(a0, M1, g), Bj = Between(b0, M2, f),
                     Bj1 = Between(b0, M2, g), Cj = Between(c0, M3, f), Cj1 = Between(c0, M3, g),
                     Dj = Between(d0, M4, f), Dj1 = Between(d0, M4, g);
        for (TFloatPointV* p : {&Aj, &Aj1, &Bj, &Bj1, &Cj, &Cj1, &Dj, &Dj1}) VesCount(*p);
        if (!flipped) {
          Emit(Aj, Aj1, Bj);
          Emit(Bj, Aj1, Bj1);
          Emit(Cj, Dj1, Dj);
          Emit(Cj, Cj1, Dj1);
        } else {
          // The first two vertices are exchanged here, which turns the winding round for the
          // opposite half.
          Emit(Aj1, Aj, Bj);
          Emit(Aj1, Bj, Bj1);
          Emit(Dj1, Cj, Dj);
          Emit(Cj1, Cj, Dj1);
        }
      }
    };
    corner(U0, U1, F0, F1, false);
    corner(C0, C1, Q0, Q1, true);

    // The fixed band from the top edge down to the hand's band (cut at the band when it lies above
    // the top).
    const TFloatPointV top0 = PV(x0, t, r0), top1 = t >= u1 ? PV(x1, u1, r1) : PV(x1, t, r1);
    Emit(top0, WithV(U0, r0), top1);
    Emit(top1, WithV(U0, r0), WithV(U1, r1));
    // The hand's band from the column to the side the hand points to.
    Emit(WithV(C1, r1), WithV(C0, r0), X0);
    Emit(X0, X1, WithV(C1, r1));
    // The column below the hand's band, and the hand band's tail on the column's other side.
    Emit(PV(x0, bottom, c), PV(x1, bottom, c), Q1);
    Emit(PV(x0, bottom, c), Q1, Q0);
    Emit(F0, F1, Y1);
    Emit(F0, Y1, Y0);
  }
  DrawOuters();
}

// Rebuilds the band corners from Generator's formulas, so a change to one must be made in the
// other or the areas stop meeting.
void TArrow::DrawOuters() {
  const double l = Bounds.Left, t = Bounds.Top, r = l + double(Bounds.Width), b = t + double(Bounds.Height);
  const double A = Angle, S = Soft, cx = CenterX, cy = CenterY;
  const double a = cx - S / 2, bb = cx + S / 2;
  const TFloatPointV TL = PV(l, t, 0), TR = PV(r, t, 0), BL = PV(l, b, 0), BR = PV(r, b, 0);
  const TFloatPointV Ta = PV(a, t, 0), Tb = PV(bb, t, 0), Ba = PV(a, b, 0), Bb = PV(bb, b, 0);
  const auto tri = [this](const TFloatPointV& p1, const TFloatPointV& p2, const TFloatPointV& p3, double v) {
    Emit(WithV(p1, v), WithV(p2, v), WithV(p3, v));
  };
  // For a 100 by 100 rectangle at 0, 0, centre 50, 50, Soft 10 and a quarter turn, the corners are
  // v 45, 45, u 55, 45, o 55, 55 and w0 45, 55. The top right area gets 0 and the other three 255.
  if (A < kPi) {
    const double th = std::tan(A / 2), k = 1 / std::tan(A);
    const TFloatPointV v = PV(a, cy - th * S / 2, 0), u = PV(bb, v.Y - k * S, 0),
                       o = PV(bb, cy + th * S / 2, 0), w0 = PV(a, o.Y + k * S, 0),
                       P = PV(r, u.Y - k * (r - bb), 0), Q = PV(r, o.Y - k * (r - bb), 0),
                       M = PV(l, v.Y - k * (l - a), 0), N = PV(l, w0.Y - k * (l - a), 0);
    // When the band's upper edge meets the right side at or below the top, the swept area includes
    // the top right corner and takes two triangles; otherwise one is enough.
    if (t <= P.Y) {
      tri(Tb, u, TR, 0);
      tri(TR, u, P, 0);
      tri(Ba, w0, BL, 255);
      tri(BL, w0, N, 255);
    } else {
      tri(Tb, u, P, 0);
      tri(Ba, w0, N, 255);
    }
    if (b < Q.Y) {
      tri(Q, o, Bb, 255);
      tri(M, v, Ta, 255);
    } else {
      tri(BR, o, Bb, 255);
      tri(BR, Q, o, 255);
      tri(TL, v, Ta, 255);
      tri(M, v, TL, 255);
    }
    return;
  }
  const double th = 1 / std::tan(kPi - A / 2), k = 1 / std::tan(2 * kPi - A), cotA = 1 / std::tan(A);
  const double s = std::sin(A);
  const TFloatPointV v = PV(a, cy - th * S / 2, 0), u = PV(bb, v.Y + k * S, 0), w0 = PV(a, v.Y - S / s, 0),
                     o = PV(bb, w0.Y + k * S, 0), P = PV(l, v.Y - cotA * (l - a), 0),
                     Q = PV(l, w0.Y - cotA * (l - a), 0), M = PV(r, u.Y - cotA * (r - bb), 0),
                     N = PV(r, o.Y - cotA * (r - bb), 0);
  // The values are reversed from the first half: at three quarters of a turn just the top left
  // area is still 255.
  if (t <= P.Y) {
    tri(Ta, TL, v, 255);
    tri(TL, P, v, 255);
    tri(BR, o, Bb, 0);
    tri(BR, N, o, 0);
  } else {
    tri(Ta, P, v, 255);
    tri(N, o, Bb, 0);
  }
  if (b < Q.Y) {
    tri(Ba, w0, Q, 0);
    tri(Tb, u, M, 0);
  } else {
    tri(Ba, w0, BL, 0);
    tri(BL, w0, Q, 0);
    tri(Tb, u, TR, 0);
    tri(TR, u, M, 0);
  }
}

}  // namespace orv
