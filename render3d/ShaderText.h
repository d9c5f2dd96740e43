#pragma once
// The parts every drawing shader text shares, as string-literal macros to be joined with a text's own
// fragment program (GLSL 330; the conventions are those of render3d/gl/GLShaders.h: one text for
// both sides, ORV_VERTEX or ORV_FRAGMENT selecting the side, row 0 of every target at its top).
//
// ORV_SHADER_VERTEX_STAGE is the one vertex program of every text: the position times the
// model-view-projection matrix, the texture position (xy for stage 0, zw for stage 1) and the vertex
// colour passed through. ORV_SHADER_FRAGMENT_INPUTS opens the fragment side with those inputs
// (`vin.texpos`, `vin.color`) and the output `fragColor`; ORV_SHADER_END closes it.
//
// A text built from them:
//   ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS
//   "uniform sampler2D Texture;\n"
//   "void fragmentShader() { fragColor = texture(Texture, vin.texpos.xy); }\n" ORV_SHADER_END

// The position every vertex program writes: row 0 of every target at its top, depth from 0 to w.
#define ORV_SHADER_TARGET_POSITION                                               \
  "// Both programs of one text; ORV_VERTEX or ORV_FRAGMENT selects the side.\n" \
  "vec4 TargetPosition(vec4 p) {\n"                                              \
  "  // Row 0 of every target is its top, and depth runs from 0 to w.\n"         \
  "  return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);\n"                            \
  "}\n"

// Opens the vertex side with its inputs, blocks and outputs; the vertex program and "#endif" follow.
#define ORV_SHADER_VERTEX_INPUTS                                           \
  "#ifdef ORV_VERTEX\n"                                                    \
  "layout(location = 0) in vec4 position;\n"                               \
  "layout(location = 1) in vec4 texpos;\n"                                 \
  "layout(location = 2) in vec4 color;\n"                                  \
  "layout(std140) uniform Viewport { uvec2 viewportSize; };\n"             \
  "layout(std140) uniform Uniforms { mat4 modelViewProjectionMatrix; };\n" \
  "out VertexOut { vec4 texpos; vec4 color; } vout;\n"

#define ORV_SHADER_VERTEX_STAGE                                                           \
  ORV_SHADER_TARGET_POSITION ORV_SHADER_VERTEX_INPUTS                                     \
      "void vertexShader() {\n"                                                           \
      "  vec4 pixelSpacePosition = position;\n"                                           \
      "  gl_Position = TargetPosition(modelViewProjectionMatrix * pixelSpacePosition);\n" \
      "  vout.texpos = texpos;\n"                                                         \
      "  vout.color = color;\n"                                                           \
      "}\n"                                                                               \
      "#endif\n"

#define ORV_SHADER_FRAGMENT_INPUTS                   \
  "#ifdef ORV_FRAGMENT\n"                            \
  "in VertexOut { vec4 texpos; vec4 color; } vin;\n" \
  "layout(location = 0) out vec4 fragColor;\n"

#define ORV_SHADER_END "#endif\n"
