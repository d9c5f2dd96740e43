#include "drawing/UnsharpShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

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

constexpr const char* GaussHorText = ORV_GAUSS_PASS("vec2(1.0, 0.0)");
constexpr const char* GaussVertText = ORV_GAUSS_PASS("vec2(0.0, 1.0)");

#undef ORV_GAUSS_PASS

constexpr const char* GaussMixText = ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS
    "uniform sampler2D Texture;\n"
    "uniform sampler2D Texture1;\n"
    "layout(std140) uniform FragmentConstants0 { vec4 Factor; };\n"
    "void fragmentShader() {\n"
    "  vec4 c1 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 c2 = texture(Texture1, vin.texpos.zw);\n"
    "  fragColor = c1 + Factor.x * (c2 - c1);\n"
    "}\n" ORV_SHADER_END;

}  // namespace

const char* const GAUSSBLURHOR7 = GaussHorText;
const char* const GAUSSBLURVERT7 = GaussVertText;
const char* const GAUSSMIX = GaussMixText;

}  // namespace orv
