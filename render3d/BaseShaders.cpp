/*
 * Joins string literals into five GLSL texts, each a shared prologue followed by its own fragment
 * body and a closing #endif. Seven exported pointers name these five texts, so two pairs point at
 * the same string. Nothing is compiled here.
 */
#include "render3d/BaseShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

// The parts every base text shares: the common vertex program and the fragment side's inputs with
// texture 0.
#define ORV_BASE_PROLOGUE ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS "uniform sampler2D Texture;\n"

// Undoes the premultiplication of c0; a texel of alpha 0 has no colour to recover and gives 0.
#define ORV_UNPREMULTIPLY "  c0.rgb = c0.a > 0.0 ? c0.rgb / c0.a : vec3(0.0);\n"

constexpr const char* Base1Text = ORV_BASE_PROLOGUE
    "void fragmentShader() {\n"
    "  vec4 c0 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 res = c0 * vin.color;\n"
    "  fragColor = res;\n"
    "}\n"
    "#endif\n";

constexpr const char* Base2Text = ORV_BASE_PROLOGUE
    "void fragmentShader() {\n"
    "  vec4 c0 = texture(Texture, vin.texpos.xy);\n"
    "  vec4 res = c0;\n"
    "  res = vec4(res.r, res.g, res.b, res.a * vin.color.a);\n"
    "  fragColor = res;\n"
    "}\n"
    "#endif\n";

// The prologue still declares Texture, but this body takes no sample from it.
constexpr const char* Base4Text = ORV_BASE_PROLOGUE
    "void fragmentShader() {\n"
    "  fragColor = vin.color;\n"
    "}\n"
    "#endif\n";

// A texel (0.25, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5). White with alpha 0.5 turns that into (0.5,
// 0, 0, 0.25), and premultiplying writes red as 0.125.
constexpr const char* BasePrem1Text = ORV_BASE_PROLOGUE
    "void fragmentShader() {\n"
    "  vec4 c0 = texture(Texture, vin.texpos.xy);\n" ORV_UNPREMULTIPLY
    "  vec4 res = vin.color;\n"
    "  res = c0 * res;\n"
    "  res.rgb = res.rgb * res.a;\n"
    "  fragColor = res;\n"
    "}\n"
    "#endif\n";

// The vertex colour's rgb is ignored; its alpha lowers both the alpha and, through the last
// multiplication, the colour.
constexpr const char* BasePrem2Text = ORV_BASE_PROLOGUE
    "void fragmentShader() {\n"
    "  vec4 c0 = texture(Texture, vin.texpos.xy);\n" ORV_UNPREMULTIPLY
    "  vec4 res = vec4(c0.rgb, c0.a * vin.color.a);\n"
    "  res.rgb = res.rgb * res.a;\n"
    "  fragColor = res;\n"
    "}\n"
    "#endif\n";

#undef ORV_UNPREMULTIPLY
#undef ORV_BASE_PROLOGUE

}  // namespace

const char* const BASE1 = Base1Text;
const char* const BASE2 = Base2Text;
// Shares BASE1's pointer, so comparing pointers cannot tell the two apart.
const char* const BASE3 = Base1Text;
const char* const BASE4 = Base4Text;
const char* const BASEPREM1 = BasePrem1Text;
const char* const BASEPREM2 = BasePrem2Text;
const char* const BASEPREM3 = BasePrem1Text;

}  // namespace orv
