#include "render3d/gl/GLShaders.h"

namespace orv {

namespace {

#define ORV_TARGET_POSITION                                                      \
  "// Both programs of one text; ORV_VERTEX or ORV_FRAGMENT selects the side.\n" \
  "vec4 TargetPosition(vec4 p) {\n"                                              \
  "  // Row 0 of every target is its top, and depth runs from 0 to w.\n"         \
  "  return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);\n"                            \
  "}\n"

#define ORV_VERTEX_INPUTS                                                  \
  "#ifdef ORV_VERTEX\n"                                                    \
  "layout(location = 0) in vec4 position;\n"                               \
  "layout(location = 1) in vec4 texpos;\n"                                 \
  "layout(location = 2) in vec4 color;\n"                                  \
  "layout(std140) uniform Viewport { uvec2 viewportSize; };\n"             \
  "layout(std140) uniform Uniforms { mat4 modelViewProjectionMatrix; };\n" \
  "out VertexOut { vec4 texpos; vec4 color; } vout;\n"

#define ORV_MATRIX_VERTEX                                                             \
  ORV_VERTEX_INPUTS                                                                   \
  "void vertexShader() {\n"                                                           \
  "  vec4 pixelSpacePosition = position;\n"                                           \
  "  gl_Position = TargetPosition(modelViewProjectionMatrix * pixelSpacePosition);\n" \
  "  vout.texpos = texpos;\n"                                                         \
  "  vout.color = color;\n"                                                           \
  "}\n"                                                                               \
  "#endif\n"

#define ORV_FLAT_VERTEX                                                         \
  ORV_VERTEX_INPUTS                                                             \
  "void vertexShader() {\n"                                                     \
  "  vec4 pixelSpacePosition = position;\n"                                     \
  "  vec2 viewport = vec2(viewportSize);\n"                                     \
  "  vec3 clipSpacePosition = vec3(pixelSpacePosition.xy / (viewport / 2.0),\n" \
  "                                pixelSpacePosition.z / viewport.y);\n"       \
  "  gl_Position = TargetPosition(vec4(clipSpacePosition, 1.0));\n"             \
  "  vout.texpos = texpos;\n"                                                   \
  "  vout.color = color;\n"                                                     \
  "}\n"                                                                         \
  "#endif\n"

#define ORV_FRAGMENT_INPUTS                          \
  "#ifdef ORV_FRAGMENT\n"                            \
  "in VertexOut { vec4 texpos; vec4 color; } vin;\n" \
  "layout(location = 0) out vec4 fragColor;\n"

constexpr const char* ColorText = ORV_TARGET_POSITION ORV_MATRIX_VERTEX ORV_FRAGMENT_INPUTS
    "void fragmentShader() {\n"
    "  fragColor = vin.color;\n"
    "}\n"
    "#endif\n";

constexpr const char* TextureText = ORV_TARGET_POSITION ORV_MATRIX_VERTEX ORV_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = texture(pngTexture, vin.texpos.xy);\n"
    "}\n"
    "#endif\n";

constexpr const char* FlatColorText = ORV_TARGET_POSITION ORV_FLAT_VERTEX ORV_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = vin.color;\n"
    "}\n"
    "#endif\n";

constexpr const char* FlatTextureText = ORV_TARGET_POSITION ORV_FLAT_VERTEX ORV_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = textureLod(pngTexture, vin.texpos.xy, 0.0);\n"
    "}\n"
    "#endif\n";

#undef ORV_FRAGMENT_INPUTS
#undef ORV_FLAT_VERTEX
#undef ORV_MATRIX_VERTEX
#undef ORV_VERTEX_INPUTS
#undef ORV_TARGET_POSITION

}  // namespace

const char* const COLOR = ColorText;
const char* const TEXTURE = TextureText;
const char* const FLATCOLOR = FlatColorText;
const char* const FLATTEXTURE = FlatTextureText;

}  // namespace orv
