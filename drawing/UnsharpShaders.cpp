/*
 * Composes GLSL texts for blurring, sharpening, blending, pixelizing and noise from string macros
 * that are undefined again before the public pointers are set. The separable blurs come as a
 * horizontal and a vertical text meant to run one on the other's result, and the mixing texts
 * blend a blurred picture with another in the same draw. U0 and U1 have no common meaning: they
 * hold a step and counts for the boxes, cell counts for PIXELIZATION, and a strength with seeds
 * for NOISE. The caller must therefore fill them for the text in use.
 */
#include "drawing/UnsharpShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

// The axis argument is a string literal pasted into the text, and both directions read the
// distance from Step.x, so it has to be set for each pass. Four weights serve seven taps by
// symmetry, with Weights.w at the centre. Nothing is normalised here: brightness is kept only when
// 2 * (x + y + z) + w = 1, as with 0.05, 0.1, 0.2 and 0.3.
#define ORV_GAUSS_PASS(axis)                                                                  \
  ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS                                          \
      "uniform sampler2D Texture;\n"                                                          \
      "layout(std140) uniform FragmentConstants0 { vec4 Weights; };\n"                        \
      "layout(std140) uniform FragmentConstants1 { vec4 Step; };\n"                           \
      "void fragmentShader() {\n"                                                             \
      "  vec2 p = vin.texpos.xy;\n"                                                           \
      "  vec2 d = " axis                                                                      \
      " * Step.x;\n"                                                                          \
      "  float k[7] = float[7](Weights.x, Weights.y, Weights.z, Weights.w, Weights.z,\n"      \
      "                        Weights.y, Weights.x);\n"                                      \
      "  vec4 sum = vec4(0.0);\n"                                                             \
      "  for (int i = 0; i < 7; ++i) sum += texture(Texture, p + float(i - 3) * d) * k[i];\n" \
      "  fragColor = sum;\n"                                                                  \
      "}\n" ORV_SHADER_END

// Seven taps across followed by seven down equal a 49 tap kernel at the cost of 14 reads.
constexpr const char* GaussHorText = ORV_GAUSS_PASS("vec2(1.0, 0.0)");
constexpr const char* GaussVertText = ORV_GAUSS_PASS("vec2(0.0, 1.0)");

#undef ORV_GAUSS_PASS

// A factor of 0 gives the first picture and 1 the second. Values outside 0..1 extrapolate: with c1
// = 0.6, c2 = 0.5 and a factor of -1 the result is 0.7, which sharpens when c2 is a blurred c1.
constexpr const char* GaussMixText = ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS
    "uniform sampler2D Texture;\n"
    "uniform sampler2D Texture1;\n"
    "layout(std140) uniform FragmentConstants0 { vec4 Factor; };\n"
    "void fragmentShader() {\n"
    "  vec4 c1 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 c2 = texture(Texture1, vin.texpos.zw);\n"
    "  fragColor = c1 + Factor.x * (c2 - c1);\n"
    "}\n" ORV_SHADER_END;

// The inputs of the box family: the picture (and a second one), the step and the counts.
#define ORV_BOX_INPUTS                                                         \
  ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS                           \
      "uniform sampler2D Texture;\n"                                           \
      "uniform sampler2D Texture1;\n"                                          \
      "layout(std140) uniform FragmentConstants0 { vec4 U0; };\n"              \
      "layout(std140) uniform FragmentConstants1 { vec4 U1; };\n"              \
      "// The passes ask for at most 20 taps; this only bounds a bad count.\n" \
      "const int kMaxTaps = 256;\n"

// The second output of the two-attachment passes.
#define ORV_SECOND_OUTPUT "layout(location = 1) out vec4 fragColor1;\n"

// A count of no taps leaves the picture as it is: the limit of a box whose length goes to 0.
constexpr const char* BoxBlurText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 d = U0.xy;\n"
    "  float n = U1.x;\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = 0; i < kMaxTaps && float(i) <= n - 1.0; ++i) sum += texture(Texture, p + float(i) * d);\n"
    "  sum += fract(n) * texture(Texture, p + (U1.y - 1.0) * d);\n"
    "  fragColor = n > 0.0 ? sum / n : texture(Texture, p);\n"
    "}\n" ORV_SHADER_END;

// The last tap sits at n - 1 even when n is fractional, so the reach grows smoothly with the
// count. For n = 4.5 the loop reads steps 0 to 3 and the first line reads step 3.5; for n = 1 the
// loop does not run and the point itself is returned.
constexpr const char* BoxBlurMaxText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 d = U0.xy;\n"
    "  float n = U1.x;\n"
    "  vec4 c = texture(Texture, p + (n - 1.0) * d);\n"
    "  for (int i = 0; i < kMaxTaps && float(i) < n - 1.0; ++i) c = max(c, texture(Texture, p + float(i) * "
    "d));\n"
    "  fragColor = c;\n"
    "}\n" ORV_SHADER_END;

constexpr const char* BoxUnitedText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 d = U0.xy;\n"
    "  float n = U1.x;\n"
    "  vec4 last = texture(Texture, p + (n - 1.0) * d);\n"
    "  vec4 sum = fract(n) * last;\n"
    "  vec4 c = last;\n"
    "  for (int i = 0; i < kMaxTaps && float(i) <= n - 1.0; ++i) {\n"
    "    vec4 t = texture(Texture, p + float(i) * d);\n"
    "    sum += t;\n"
    "    c = max(c, t);\n"
    "  }\n"
    "  vec4 a = n > 0.0 ? sum / n : texture(Texture, p);\n"
    "  fragColor = a + U1.y * (c - a);\n"
    "}\n" ORV_SHADER_END;

// Level 0 of the optimized bokeh: the box and the maximum of one picture, into two attachments.
constexpr const char* Bokeh2OutText = ORV_BOX_INPUTS ORV_SECOND_OUTPUT
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 d = U0.xy;\n"
    "  float n = U1.x;\n"
    "  vec4 sum = vec4(0.0);\n"
    "  vec4 c = texture(Texture, p + (n - 1.0) * d);\n"
    "  for (int i = 0; i < kMaxTaps && float(i) <= n - 1.0; ++i) {\n"
    "    vec4 t = texture(Texture, p + float(i) * d);\n"
    "    sum += t;\n"
    "    c = max(c, t);\n"
    "  }\n"
    "  sum += fract(n) * texture(Texture, p + (U1.y - 1.0) * d);\n"
    "  fragColor = n > 0.0 ? sum / n : texture(Texture, p);\n"
    "  fragColor1 = c;\n"
    "}\n" ORV_SHADER_END;

// Later levels: the box goes on over the average so far, the maximum over the maximum so far.
constexpr const char* Bokeh2In2OutText = ORV_BOX_INPUTS ORV_SECOND_OUTPUT
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 q = vin.texpos.zw;\n"
    "  vec2 d = U0.xy;\n"
    "  float n = U1.x;\n"
    "  vec4 sum = vec4(0.0);\n"
    "  vec4 c = texture(Texture1, q + (n - 1.0) * d);\n"
    "  for (int i = 0; i < kMaxTaps && float(i) <= n - 1.0; ++i) {\n"
    "    sum += texture(Texture, p + float(i) * d);\n"
    "    c = max(c, texture(Texture1, q + float(i) * d));\n"
    "  }\n"
    "  sum += fract(n) * texture(Texture, p + (U1.y - 1.0) * d);\n"
    "  fragColor = n > 0.0 ? sum / n : texture(Texture, p);\n"
    "  fragColor1 = c;\n"
    "}\n" ORV_SHADER_END;

// The five binomial taps around a point along a step.
#define ORV_BINOMIAL5                                                                     \
  "vec4 Binomial5(sampler2D t, vec2 p, vec2 u) {\n"                                       \
  "  return (texture(t, p - 2.0 * u) + 4.0 * texture(t, p - u) + 6.0 * texture(t, p) +\n" \
  "          4.0 * texture(t, p + u) + texture(t, p + 2.0 * u)) / 16.0;\n"                \
  "}\n"

// The 3 x 3 binomial kernel around a point.
#define ORV_BINOMIAL3X3                                                                     \
  "vec4 Binomial3x3(sampler2D t, vec2 p, vec2 o) {\n"                                       \
  "  vec4 corners = texture(t, p + vec2(-o.x, -o.y)) + texture(t, p + vec2(o.x, -o.y)) +\n" \
  "                 texture(t, p + vec2(-o.x, o.y)) + texture(t, p + vec2(o.x, o.y));\n"    \
  "  vec4 edges = texture(t, p + vec2(0.0, -o.y)) + texture(t, p + vec2(-o.x, 0.0)) +\n"    \
  "               texture(t, p + vec2(o.x, 0.0)) + texture(t, p + vec2(0.0, o.y));\n"       \
  "  return (corners + 2.0 * edges + 4.0 * texture(t, p)) / 16.0;\n"                        \
  "}\n"

// The weights 1, 4, 6, 4, 1 over 16 keep brightness: a single lit texel of 1 leaves 0.375 in
// place, 0.25 beside it and 0.0625 two steps away.
constexpr const char* SimpleBlurHorText = ORV_BOX_INPUTS ORV_BINOMIAL5
    "void fragmentShader() { fragColor = Binomial5(Texture, vin.texpos.xy, vec2(U0.x, 0.0)); "
    "}\n" ORV_SHADER_END;

// Takes its step from U0.y, so one U0 holding both steps can serve the horizontal and the vertical
// pass.
constexpr const char* SimpleBlurVertText = ORV_BOX_INPUTS ORV_BINOMIAL5
    "void fragmentShader() { fragColor = Binomial5(Texture, vin.texpos.xy, vec2(0.0, U0.y)); "
    "}\n" ORV_SHADER_END;

// Blurs stage 1 horizontally while mixing it over stage 0 by U0.z. When stage 1 already holds a
// vertical blur, this finishes the blur and the mix in one draw.
constexpr const char* SimpleBlurMixText = ORV_BOX_INPUTS ORV_BINOMIAL5
    "void fragmentShader() {\n"
    "  vec4 c2 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 h = Binomial5(Texture1, vin.texpos.zw, vec2(U0.x, 0.0));\n"
    "  fragColor = c2 + (h - c2) * U0.z;\n"
    "}\n" ORV_SHADER_END;

// Corners weigh 1, edges 2 and the centre 4, which adds up to 16. This is the product of a 1, 2, 1
// kernel in each direction, done in a single pass with nine reads.
constexpr const char* SimpleBlurText = ORV_BOX_INPUTS ORV_BINOMIAL3X3
    "void fragmentShader() { fragColor = Binomial3x3(Texture, vin.texpos.xy, U0.xy); }\n" ORV_SHADER_END;

// Only stage 1 is blurred; stage 0 is read once at its own coordinates. U0.z = 0 returns it
// unchanged and U0.z = 1 gives the blur alone.
constexpr const char* SimpleBlurAndMixText = ORV_BOX_INPUTS ORV_BINOMIAL3X3
    "void fragmentShader() {\n"
    "  vec4 c2 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 k = Binomial3x3(Texture1, vin.texpos.zw, U0.xy);\n"
    "  fragColor = c2 + (k - c2) * U0.z;\n"
    "}\n" ORV_SHADER_END;

constexpr const char* AddText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  fragColor = texture(Texture, vin.texpos.xy) * U0.x + texture(Texture1, vin.texpos.zw) * U0.y;\n"
    "}\n" ORV_SHADER_END;

// The larger value is taken per channel, so red (1, 0, 0) and green (0, 1, 0) give yellow (1, 1,
// 0), a colour found in neither picture.
constexpr const char* MaxText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  fragColor = max(texture(Texture, vin.texpos.xy), texture(Texture1, vin.texpos.zw));\n"
    "}\n" ORV_SHADER_END;

// Every point of a cell reads the cell's centre; without cells the picture is read as it is.
constexpr const char* PixelizationText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 cells = U0.xy;\n"
    "  if (cells.x > 0.0 && cells.y > 0.0) p = (floor(p * cells) + 0.5) / cells;\n"
    "  fragColor = texture(Texture, p);\n"
    "}\n" ORV_SHADER_END;

// A hash of the pixel and the three seeds in [0, 1); added to the premultiplied colour, centred on
// 0, and kept within the pixel's alpha so the result stays a valid premultiplied colour.
constexpr const char* NoiseText = ORV_BOX_INPUTS
    "float Hash(vec2 p, vec3 s) {\n"
    "  vec3 q = fract(vec3(p.xyx) * 0.1031 + fract(s * 0.000123457));\n"
    "  q += dot(q, q.yzx + 33.33);\n"
    "  return fract((q.x + q.y) * q.z);\n"
    "}\n"
    "void fragmentShader() {\n"
    "  vec4 c = texture(Texture, vin.texpos.xy);\n"
    "  float n = (Hash(gl_FragCoord.xy, U0.yzw) - 0.5) * 2.0 * U0.x;\n"
    "  fragColor = vec4(clamp(c.rgb + n * c.a, vec3(0.0), vec3(c.a)), c.a);\n"
    "}\n" ORV_SHADER_END;

// At holds every read within the rectangle U1.xy to U1.zw, so taps at its border repeat the border
// instead of drawing in what lies outside. Each channel is sharpened only where it differs from
// the 3 x 3 blur by at least U0.z. With a centre of 0.6, a blur of 0.5 and U0.w = 2 the result is
// 0.8 for a threshold of 0.05, and stays 0.6 for one of 0.2. Alpha is passed through.
constexpr const char* UnsharpText = ORV_BOX_INPUTS
    "vec4 At(vec2 p) { return texture(Texture, clamp(p, U1.xy, U1.zw)); }\n"
    "void fragmentShader() {\n"
    "  vec2 p = vin.texpos.xy;\n"
    "  vec2 o = U0.xy;\n"
    "  vec4 centre = At(p);\n"
    "  vec4 corners = At(p + vec2(-o.x, -o.y)) + At(p + vec2(o.x, -o.y)) + At(p + vec2(-o.x, o.y)) +\n"
    "                 At(p + vec2(o.x, o.y));\n"
    "  vec4 edges = At(p + vec2(0.0, -o.y)) + At(p + vec2(-o.x, 0.0)) + At(p + vec2(o.x, 0.0)) +\n"
    "               At(p + vec2(0.0, o.y));\n"
    "  vec3 diff = centre.rgb - ((corners + 2.0 * edges + 4.0 * centre) / 16.0).rgb;\n"
    "  vec3 sharp = centre.rgb + diff * U0.w;\n"
    "  fragColor = vec4(mix(centre.rgb, sharp, vec3(greaterThanEqual(abs(diff) - U0.z, vec3(0.0)))), "
    "centre.a);\n"
    "}\n" ORV_SHADER_END;

// The accumulators are opaque (cleared to opaque black, opaque pictures over it), so the weighted
// sum is written with alpha 1: on a float target a summed alpha above 1 would scale the colour
// through the straight-alpha blending instead of being cut to 1 by the target's range.
constexpr const char* MotionBlurText = ORV_BOX_INPUTS
    "void fragmentShader() {\n"
    "  vec4 res = (texture(Texture, vin.texpos.xy) + texture(Texture1, vin.texpos.zw) * U0.x) * U0.y;\n"
    "  fragColor = vec4(res.rgb, 1.0);\n"
    "}\n" ORV_SHADER_END;

#undef ORV_BINOMIAL3X3
#undef ORV_BINOMIAL5
#undef ORV_SECOND_OUTPUT
#undef ORV_BOX_INPUTS

}  // namespace

const char* const GAUSSBLURHOR7 = GaussHorText;
const char* const GAUSSBLURVERT7 = GaussVertText;
const char* const GAUSSMIX = GaussMixText;
// U1.x is the weight total and U1.y places the fractional tap. With n = 2.5 and U1.y = 3, steps 0
// and 1 count fully and step 2 counts 0.5, and the sum is divided by 2.5.
const char* const BOXBLUR = BoxBlurText;
const char* const BOXBLURMAX = BoxBlurMaxText;
const char* const BOXUNITED = BoxUnitedText;
// Needs a target with two colour attachments: the average goes to location 0 and the maximum to
// location 1. Both use the same taps, so the second result costs little more than the first.
const char* const BOKEH2OUT = Bokeh2OutText;
// Expects the average on stage 0 and the maximum on stage 1, the order in which the first level
// writes them. One step and one count drive both, which keeps the two results covering the same
// area.
const char* const BOKEH2IN2OUT = Bokeh2In2OutText;
const char* const SIMPLEBLURHOR = SimpleBlurHorText;
const char* const SIMPLEBLURVERT = SimpleBlurVertText;
const char* const SIMPLEBLURMIX = SimpleBlurMixText;
const char* const SIMPLEBLUR = SimpleBlurText;
const char* const SIMPLEBLURANDMIX = SimpleBlurAndMixText;
const char* const ADD = AddText;
const char* const MAX = MaxText;
// With 10 cells across, x = 0.37 becomes (3 + 0.5) / 10 = 0.35, as does every x from 0.3 up to
// 0.4.
const char* const PIXELIZATION = PixelizationText;
const char* const NOISE = NoiseText;
const char* const UNSHARPSHADER = UnsharpText;
// U0.x weighs stage 1 and U0.y scales the whole sum. U0.x = 1 with U0.y = 0.5 averages the two;
// for other weights brightness is kept when U0.y = 1 / (1 + U0.x).
const char* const MOTIONBLUR = MotionBlurText;

}  // namespace orv
