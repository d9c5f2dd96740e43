#pragma once
// Shader texts of the post filters (GLSL 330, conventions of render3d/gl/GLShaders.h: the picture on
// stage 0, a second one on stage 1 at the texture position's zw, parameters in fragment constants 0
// and 1, read as vec4s).
//
//   GAUSSBLURHOR7   seven taps along x: sum over i = 0..6 of tex0(x + (i - 3) s, y) k(i), with
//                   k = (w.x, w.y, w.z, w.w, w.z, w.y, w.x); w = constant 0, s = constant 1 (x)
//   GAUSSBLURVERT7  the same along y
//   GAUSSMIX        c1 + f (c2 - c1): c1 = tex0 at xy, c2 = tex1 at zw, f = constant 0 (x)

namespace orv {

extern const char* const GAUSSBLURHOR7;
extern const char* const GAUSSBLURVERT7;
extern const char* const GAUSSMIX;

}  // namespace orv
