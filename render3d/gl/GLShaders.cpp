/*
 * Joins string literals at compile time into four shader texts, each a vertex stage followed by a
 * fragment stage. The macros of render3d/ShaderText.h open the stages, and each fragment string
 * closes its own conditional block with #endif. The exported pointers refer to these literals, so
 * nothing is built or freed at run time.
 */
#include "render3d/gl/GLShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

// The matrix-kind texts take the vertex program every drawing text shares (render3d/ShaderText.h);
// the flat kind maps pixel positions itself.

#define ORV_FLAT_VERTEX                                                             \
  ORV_SHADER_TARGET_POSITION ORV_SHADER_VERTEX_INPUTS                               \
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

constexpr const char* ColorText = ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS
    "void fragmentShader() {\n"
    "  fragColor = vin.color;\n"
    "}\n"
    "#endif\n";

constexpr const char* TextureText = ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = texture(pngTexture, vin.texpos.xy);\n"
    "}\n"
    "#endif\n";

// In an 800 x 600 viewport the flat vertex program divides the pixel position (400, 300) by (400,
// 300), which gives (1, 1), a corner of clip space.
constexpr const char* FlatColorText = ORV_FLAT_VERTEX ORV_SHADER_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = vin.color;\n"
    "}\n"
    "#endif\n";

// textureLod names the level itself, so a shrunken picture does not switch to a smaller mip level.
constexpr const char* FlatTextureText = ORV_FLAT_VERTEX ORV_SHADER_FRAGMENT_INPUTS
    "uniform sampler2D pngTexture;\n"
    "void fragmentShader() {\n"
    "  fragColor = textureLod(pngTexture, vin.texpos.xy, 0.0);\n"
    "}\n"
    "#endif\n";

#undef ORV_FLAT_VERTEX

}  // namespace

// A const pointer at namespace scope is local to its file by default; the extern declarations in
// the included header make these four visible elsewhere.
const char* const COLOR = ColorText;
const char* const TEXTURE = TextureText;
const char* const FLATCOLOR = FlatColorText;
const char* const FLATTEXTURE = FlatTextureText;

}  // namespace orv
