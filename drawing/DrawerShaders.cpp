/*
 * Joins string literals at compile time into complete GLSL texts: the shared vertex stage and
 * inputs, helper functions where needed, and one fragmentShader body. Texts that take
 * premultiplied pictures divide by alpha before they tint or fade, and only PREMUL4 multiplies it
 * back. Both samplers and both constant blocks are declared in every text, read or not, so one
 * binding layout serves them all.
 */
#include "drawing/DrawerShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

#define ORV_DRAWER_INPUTS                                         \
  ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS              \
      "uniform sampler2D Texture;\n"                              \
      "uniform sampler2D Texture1;\n"                             \
      "layout(std140) uniform FragmentConstants0 { vec4 U0; };\n" \
      "layout(std140) uniform FragmentConstants1 { vec4 U1; };\n"

// A premultiplied colour made straight; a texel of alpha 0 has no colour to recover.
#define ORV_STRAIGHT "vec3 Straight(vec3 rgb, float a) { return a > 0.0 ? rgb / a : vec3(0.0); }\n"

// The mask composition shared by PREMUL3 and GRADMASK, from the mask's colour and the content.
#define ORV_MASK_COMPOSE                                                                       \
  ORV_STRAIGHT                                                                                 \
  "vec4 Compose(vec3 m, vec4 content) {\n"                                                     \
  "  float gray = (1.0 - abs(m.r - m.g)) * (1.0 - abs(m.g - m.b)) * (1.0 - abs(m.b - m.r));\n" \
  "  vec4 c0 = vec4(m + (vec3(1.0) - m) * gray, max(m.r, max(m.g, m.b)));\n"                   \
  "  vec4 res = c0 * content;\n"                                                               \
  "  return vec4(Straight(res.rgb, content.a), res.a * vin.color.a);\n"                        \
  "}\n"

// Compose divides by the content's alpha alone, because the mask's brightness belongs in the
// result's alpha. A mask of 0.5 grey gives gray = 1 and c0 = (1, 1, 1, 0.5), so content (0.4, 0.2,
// 0, 0.8) becomes (0.5, 0.25, 0) with alpha 0.4 before the vertex alpha.
constexpr const char* Premul3Text = ORV_DRAWER_INPUTS ORV_MASK_COMPOSE
    "void fragmentShader() {\n"
    "  fragColor = Compose(texture(Texture, vin.texpos.xy).rgb, texture(Texture1, vin.texpos.zw));\n"
    "}\n" ORV_SHADER_END;

// The ramp is computed first and overwritten outside the bounds. With U0 = (0.2, 0.7, 2) a channel
// of 0.5 becomes 0.6; the ramp meets 1 at the upper bound only when U0.z is 1 / (U0.y - U0.x).
constexpr const char* GradMaskText = ORV_DRAWER_INPUTS ORV_MASK_COMPOSE
    "void fragmentShader() {\n"
    "  vec3 m = texture(Texture, vin.texpos.xy).rgb;\n"
    "  vec3 g = (m - U0.x) * U0.z;\n"
    "  g = mix(g, vec3(0.0), vec3(lessThan(m, vec3(U0.x))));\n"
    "  g = mix(g, vec3(1.0), vec3(greaterThan(m, vec3(U0.y))));\n"
    "  fragColor = Compose(g, texture(Texture1, vin.texpos.zw));\n"
    "}\n" ORV_SHADER_END;

// A mask value of 0.5 means no shift; red 0.75 with U0.x = 0.1 reads the content 0.025 further
// along x.
constexpr const char* NormalMapText = ORV_DRAWER_INPUTS ORV_STRAIGHT
    "void fragmentShader() {\n"
    "  vec2 shift = texture(Texture, vin.texpos.xy).rg;\n"
    "  vec4 c = texture(Texture1, vin.texpos.zw + (shift - 0.5) * U0.xy);\n"
    "  fragColor = vec4(Straight(c.rgb, c.a), c.a * vin.color.a);\n"
    "}\n" ORV_SHADER_END;

constexpr const char* ChromaMapText = ORV_DRAWER_INPUTS ORV_STRAIGHT
    "void fragmentShader() {\n"
    "  vec2 d = (texture(Texture, vin.texpos.xy).rg - 0.5) * U0.xy;\n"
    "  vec4 c1 = texture(Texture1, vin.texpos.zw + d * U1.r);\n"
    "  vec4 c2 = texture(Texture1, vin.texpos.zw + d * U1.g);\n"
    "  vec4 c3 = texture(Texture1, vin.texpos.zw + d * U1.b);\n"
    "  float a = (c1.a + c2.a + c3.a) * 0.33333;\n"
    "  fragColor = vec4(Straight(vec3(c1.r, c2.g, c3.b), a), a * vin.color.a);\n"
    "}\n" ORV_SHADER_END;

// Equal neighbours give the normal (0, 0, 1), colour (0.5, 0.5, 1). U0.y is both the vertical tap
// distance and the normal's z, so it must be above 0, and a smaller one steepens the slopes.
constexpr const char* HeightMapText = ORV_DRAWER_INPUTS
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  float b1 = texture(Texture, p - vec2(U0.x, 0.0)).b;\n"
    "  float b2 = texture(Texture, p + vec2(U0.x, 0.0)).b;\n"
    "  float b3 = texture(Texture, p - vec2(0.0, U0.y)).b;\n"
    "  float b4 = texture(Texture, p + vec2(0.0, U0.y)).b;\n"
    "  vec3 normal = normalize(vec3((b1 - b2) * 0.5, (b4 - b3) * 0.5, U0.y));\n"
    "  fragColor = vec4(normal * 0.5 + 0.5, texture(Texture, p).a);\n"
    "}\n" ORV_SHADER_END;

// A texel (0.4, 0, 0, 0.5) under a white vertex of alpha 0.5 gives red 0.8 * 0.25 = 0.2 and alpha
// 0.25.
constexpr const char* Premul4Text = ORV_DRAWER_INPUTS ORV_STRAIGHT
    "void fragmentShader() {\n"
    "  vec4 c = texture(Texture, vin.texpos.xy);\n"
    "  vec3 rgb = Straight(c.rgb, c.a) * vin.color.rgb;\n"
    "  float a = c.a * vin.color.a;\n"
    "  fragColor = vec4(rgb * a, a);\n"
    "}\n" ORV_SHADER_END;

// The clamp comes before the inversion, so with U0.x in 0..1 the result stays in 0..1: 0.5 becomes
// about 0.509, or 0.491 when inverted.
constexpr const char* VideoMaskText = ORV_DRAWER_INPUTS
    "void fragmentShader() {\n"
    "  float y = clamp((texture(Texture, vin.texpos.xy).x - 0.0625) * 1.164384, 0.0, 1.0);\n"
    "  y = U0.x + (1.0 - 2.0 * U0.x) * y;\n"
    "  fragColor = vec4(y, y, y, vin.color.a * y);\n"
    "}\n" ORV_SHADER_END;

#undef ORV_MASK_COMPOSE
#undef ORV_STRAIGHT
#undef ORV_DRAWER_INPUTS

}  // namespace

// A const pointer at namespace scope is internal by default; the extern declarations in the header
// give these names external linkage.
const char* const PREMUL3 = Premul3Text;
const char* const GRADMASK = GradMaskText;
const char* const NORMALMAP = NormalMapText;
const char* const CHROMAMAP = ChromaMapText;
const char* const HEIGHTMAP = HeightMapText;
const char* const PREMUL4 = Premul4Text;
const char* const VIDEOMASK = VideoMaskText;

}  // namespace orv
