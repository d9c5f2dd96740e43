#pragma once
// Shader texts of the scene drawer's leaf drawing: the mask compositions of viewport objects, the
// premultiplied image text, the height map of images drawn as normals, and the luminance mask of
// video planes (GLSL 330, conventions of render3d/gl/GLShaders.h; u0, u1 = fragment constants 0, 1;
// a_v = the vertex alpha).
//
// The mask texts read the mask c_m on stage 0 (xy) and the content c_c, premultiplied, on stage 1
// (zw), and write straight colour:
//   PREMUL3    gray := (1 - |r - g|)(1 - |g - b|)(1 - |b - r|) of c_m; c0 := (c_m.rgb + (1 - c_m.rgb)
//              gray, max(r, g, b) of c_m); res := c0 c_c; (res.rgb / c_c.a, res.a a_v): a grey mask
//              passes the content with alpha = its brightness, a coloured one also tints it
//   GRADMASK   each mask channel below u0.x becomes 0, above u0.y 1, else (c - u0.x) u0.z; then as
//              PREMUL3
//   NORMALMAP  the content read at zw + (c_m.rg - 0.5) u0.xy; (rgb / a, a a_v)
//   CHROMAMAP  red, green and blue read as NORMALMAP with the shift scaled by u1.r, u1.g, u1.b;
//              a := the mean of the three alphas; (r / a, g / a, b / a, a a_v)
// The others read one picture on stage 0:
//   HEIGHTMAP  b1..b4 := blue at xy -+ (u0.x, 0) and xy -+ (0, u0.y); the normal
//              normalize((b1 - b2) / 2, (b4 - b3) / 2, u0.y) as colour n / 2 + 1 / 2, alpha at xy
//   PREMUL4    rgb := rgb / a times the vertex colour; a := a a_v; rgb := rgb a
//   VIDEOMASK  y := (x - 0.0625) 1.164384 (video range to full range, within 0..1); y := u + (1 - 2u) y
//              with u = u0.x (1 inverts); (y, y, y, a_v y)

namespace orv {

extern const char* const PREMUL3;
extern const char* const GRADMASK;
extern const char* const NORMALMAP;
extern const char* const CHROMAMAP;
extern const char* const HEIGHTMAP;
extern const char* const PREMUL4;
extern const char* const VIDEOMASK;

}  // namespace orv
