#pragma once
// Shader texts of the post filters and of the drawer's sharpening and motion blur (GLSL 330,
// conventions of render3d/gl/GLShaders.h: the picture on stage 0, a second one on stage 1 at the
// texture position's zw, parameters in fragment constants 0 and 1 (u0, u1), read as vec4s).
//
// Notation: p = the texture position's xy, d = u0.xy (a step in texture coordinates), n = u1.x (a tap
// count, possibly fractional), m = u1.y; a loop over i = 0 .. n - 1 runs for whole i while i <= n - 1.
//
//   GAUSSBLURHOR7    seven taps along x: sum over i = 0..6 of tex0(x + (i - 3) s, y) k(i), with
//                    k = (w.x, w.y, w.z, w.w, w.z, w.y, w.x); w = u0, s = u1.x
//   GAUSSBLURVERT7   the same along y
//   GAUSSMIX         c1 + f (c2 - c1): c1 = tex0 at xy, c2 = tex1 at zw, f = u0.x
//   BOXBLUR          (sum over i of tex0(p + i d) + fract(n) tex0(p + (m - 1) d)) / n: a one-sided box
//                    of length n whose fractional last tap sits at m - 1
//   BOXBLURMAX       per channel maximum of tex0(p + i d) for whole i < n - 1 and of tex0(p + (n - 1) d)
//   BOXUNITED        a = the box with its last tap at n - 1, c = the maximum of its taps; a + m (c - a)
//   BOKEH2OUT        two outputs: 0 the box of BOXBLUR, 1 the maximum of the taps i and of (n - 1) d
//   BOKEH2IN2OUT     as BOKEH2OUT, the box over tex0 and the maximum over tex1 at the same places
//   SIMPLEBLURHOR    (1 4 6 4 1) / 16 along x with the step u0.x
//   SIMPLEBLURVERT   the same along y with the step u0.y
//   SIMPLEBLURMIX    c2 + (h - c2) u0.z: c2 = tex0 at xy, h = SIMPLEBLURHOR of tex1 around zw
//   SIMPLEBLUR       the 3 x 3 kernel (1 2 1; 2 4 2; 1 2 1) / 16 with the offsets u0.xy
//   SIMPLEBLURANDMIX c2 + (k - c2) u0.z: k the 3 x 3 kernel of tex1 around zw
//   ADD              tex0(xy) u0.x + tex1(zw) u0.y
//   MAX              per channel maximum of tex0(xy) and tex1(zw)
//   PIXELIZATION     tex0 read at the centre of the cell holding p, u0.xy cells across the texture
//   NOISE            tex0 plus a hash noise of amplitude u0.x seeded by u0.yzw, kept within alpha
//   UNSHARPSHADER    the 3 x 3 binomial blur of the neighbourhood at +-u0.x, +-u0.y (each coordinate
//                    clamped into [u1.x, u1.z] x [u1.y, u1.w]); each of r, g, b whose difference d
//                    from it has |d| >= u0.z becomes centre + d u0.w; alpha is the centre's
//   MOTIONBLUR       (tex0(xy) + tex1(zw) u0.x) u0.y, written opaque (see the text)

namespace orv {

extern const char* const GAUSSBLURHOR7;
extern const char* const GAUSSBLURVERT7;
extern const char* const GAUSSMIX;
extern const char* const BOXBLUR;
extern const char* const BOXBLURMAX;
extern const char* const BOXUNITED;
extern const char* const BOKEH2OUT;
extern const char* const BOKEH2IN2OUT;
extern const char* const SIMPLEBLURHOR;
extern const char* const SIMPLEBLURVERT;
extern const char* const SIMPLEBLURMIX;
extern const char* const SIMPLEBLUR;
extern const char* const SIMPLEBLURANDMIX;
extern const char* const ADD;
extern const char* const MAX;
extern const char* const PIXELIZATION;
extern const char* const NOISE;
extern const char* const UNSHARPSHADER;
extern const char* const MOTIONBLUR;

}  // namespace orv
