#pragma once
// The shader texts of video frames (GLSL 330 in the conventions of render3d/gl/GLShaders.h). Every
// text converts Y, U and V samples into colour with the coefficients in fragment constant 0 (Rv, Gv,
// Gu, Bu), then grades it through two 3D tables blended by the mix in constant 1 (x); the alpha is the
// vertex alpha. The Y plane is on stage 0 and read at the texture position's xy, the half-size U and
// V planes on stages 1 and 2 at its zw.
//   COLORGRADEVIDEO          the conversion and the grade; tables on stages 3 and 4
//   COLORGRADEVIDEOONETABLE  COLORGRADEVIDEO for a mix of 0, which leaves the table on stage 3 as it
//                            is: that table alone is read
//   COLORGRADEVIDEOPLAIN     COLORGRADEVIDEO for tables that hold the identity: the conversion alone,
//                            clamped to 0 .. 1, no table read
//   COLORGRADEDEINTER        Y rebuilt from one field: constant 2 = (H, 1 / H, f, g), H the height of
//                            the Y texture in texels; (f, g) = (0, 0) for the first field, (1, -1)
//                            for the second
//   COLORGRADECHROMAKEY      alpha keyed where |(u - key u) + (v - key v)| / 2 lies below the
//                            tolerance: constant 2 = (key u, key v, tolerance, 1 / tolerance)
//   COLORGRADECHROMADEINTER  the field of COLORGRADEDEINTER and the key of COLORGRADECHROMAKEY (key in
//                            constant 3)
//   COLORGRADEVIDEO2         two frames blended before the conversion with the weight in constant 1
//                            (y): the next frame's planes on stages 3 to 5, the tables on 6 and 7

namespace orv {

extern const char* const COLORGRADEVIDEO;
extern const char* const COLORGRADEVIDEOONETABLE;
extern const char* const COLORGRADEVIDEOPLAIN;
extern const char* const COLORGRADEDEINTER;
extern const char* const COLORGRADECHROMAKEY;
extern const char* const COLORGRADECHROMADEINTER;
extern const char* const COLORGRADEVIDEO2;

}  // namespace orv
