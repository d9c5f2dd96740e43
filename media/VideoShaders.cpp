/*
 * Builds the GLSL texts at compile time from macros whose adjacent string literals are joined: the
 * shared inputs and YUV conversion, one form of Grade, the field and key functions where needed,
 * then the main function. That order matters, as GLSL wants a function declared before its call.
 * In each text the samples become RGB, the RGB passes through Grade, and the alpha is set beside
 * it. The table names given to the inputs and to Grade must match.
 */
#include "media/VideoShaders.h"

#include "render3d/ShaderText.h"

namespace orv {

namespace {

// The planes of one frame, the two tables on the stages given, and the constants every text reads.
#define ORV_VIDEO_INPUTS(lutA, lutB)                                        \
  ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS                        \
      "uniform sampler2D TexY0;\n"                                          \
      "uniform sampler2D TexU1;\n"                                          \
      "uniform sampler2D TexV2;\n"                                          \
      "uniform sampler3D " lutA                                             \
      ";\n"                                                                 \
      "uniform sampler3D " lutB                                             \
      ";\n"                                                                 \
      "layout(std140) uniform FragmentConstants0 { vec4 Coefficients; };\n" \
      "layout(std140) uniform FragmentConstants1 { vec4 MixWeight; };\n"    \
      "vec3 YUVToRGB(float y, float u, float v) {\n"                        \
      "  float s = (y - 0.0625) * 1.16438;\n"                               \
      "  float cu = u - 0.50196;\n"                                         \
      "  float cv = v - 0.50196;\n"                                         \
      "  return vec3(s + cv * Coefficients.x,\n"                            \
      "              s - cv * Coefficients.y - cu * Coefficients.z,\n"      \
      "              s + cu * Coefficients.w);\n"                           \
      "}\n"                                                                 \
      "vec3 TableAt(vec3 rgb) {\n"                                          \
      "  vec3 c = rgb * 0.96875 + 0.015625;\n"                              \
      "  return vec3(c.r, 1.0 - c.g, 1.0 - c.b);\n"                         \
      "}\n"

// TableAt maps 0 .. 1 to 0.015625 .. 0.984375, the centres of the first and last texels of a table
// 32 texels wide, and reverses green and blue: black is read at (0.015625, 0.984375, 0.984375).
// Both tables are read at this one position, so they must share a layout.
#define ORV_VIDEO_GRADE(lutA, lutB)       \
  "vec3 Grade(vec3 rgb) {\n"              \
  "  vec3 at = TableAt(rgb);\n"           \
  "  vec3 a = texture(" lutA              \
  ", at).rgb;\n"                          \
  "  vec3 b = texture(" lutB              \
  ", at).rgb;\n"                          \
  "  return a + (b - a) * MixWeight.x;\n" \
  "}\n"

// The grade for a mix of 0: a + (b - a) * 0 is a, and the second lookup, the dearest part of a
// software rasterizer's frame, is not made.
#define ORV_VIDEO_GRADE_ONE(lutA) \
  "vec3 Grade(vec3 rgb) {\n"      \
  "  return texture(" lutA        \
  ", TableAt(rgb)).rgb;\n"        \
  "}\n"

// Tables that hold the identity give back the colour they are read at, clamped to their range as the
// look-up's edges clamp it: the conversion alone, without the look-up.
#define ORV_VIDEO_GRADE_NONE         \
  "vec3 Grade(vec3 rgb) {\n"         \
  "  return clamp(rgb, 0.0, 1.0);\n" \
  "}\n"

// Y of one field: the rows of the field around the position, interpolated.
#define ORV_VIDEO_FIELD(reg)                                                   \
  "layout(std140) uniform FragmentConstants" reg                               \
  " { vec4 Field; };\n"                                                        \
  "float FieldY(vec2 t) {\n"                                                   \
  "  float r = Field.x * t.y + Field.w;\n"                                     \
  "  float m = floor(r * 0.5) * 2.0 + 0.5;\n"                                  \
  "  float y0 = texture(TexY0, vec2(t.x, (m + Field.z) * Field.y)).r;\n"       \
  "  float y1 = texture(TexY0, vec2(t.x, (m + Field.z + 2.0) * Field.y)).r;\n" \
  "  return y0 + (y1 - y0) * (r - m) * 0.5;\n"                                 \
  "}\n"

// The key: the absolute value of the summed chroma differences, not a distance.
#define ORV_VIDEO_KEY(reg)                              \
  "layout(std140) uniform FragmentConstants" reg        \
  " { vec4 Key; };\n"                                   \
  "float KeyAlpha(float u, float v, float a) {\n"       \
  "  float d = abs((u - Key.x) + (v - Key.y)) * 0.5;\n" \
  "  if (d < Key.z) {\n"                                \
  "    float k = d * Key.w;\n"                          \
  "    return k * k * a;\n"                             \
  "  }\n"                                               \
  "  return a;\n"                                       \
  "}\n"

// Both arguments are GLSL expressions pasted into the body. The alpha one may use the locals u and
// v, which hold the chroma before conversion and grading, so a grade does not move the key. The
// colour is not multiplied by the alpha. This piece closes the text and must come last.
#define ORV_VIDEO_MAIN(y, alpha)                        \
  "void fragmentShader() {\n"                           \
  "  float y = " y                                      \
  ";\n"                                                 \
  "  float u = texture(TexU1, vin.texpos.zw).r;\n"      \
  "  float v = texture(TexV2, vin.texpos.zw).r;\n"      \
  "  fragColor = vec4(Grade(YUVToRGB(y, u, v)), " alpha \
  ");\n"                                                \
  "}\n" ORV_SHADER_END

constexpr const char* VideoText = ORV_VIDEO_INPUTS("LutA3", "LutB4") ORV_VIDEO_GRADE("LutA3", "LutB4")
    ORV_VIDEO_MAIN("texture(TexY0, vin.texpos.xy).r", "vin.color.a");
// LutB4 is still declared by the shared inputs but not sampled, so MixWeight.x has no effect here.
constexpr const char* VideoOneTableText = ORV_VIDEO_INPUTS("LutA3", "LutB4") ORV_VIDEO_GRADE_ONE("LutA3")
    ORV_VIDEO_MAIN("texture(TexY0, vin.texpos.xy).r", "vin.color.a");
// The clamp matters because the conversion can leave the range: with neutral chroma a Y sample of
// 1 gives (1 - 0.0625) * 1.16438, about 1.09.
constexpr const char* VideoPlainText = ORV_VIDEO_INPUTS("LutA3", "LutB4")
    ORV_VIDEO_GRADE_NONE ORV_VIDEO_MAIN("texture(TexY0, vin.texpos.xy).r", "vin.color.a");
// With H = 576 and the first field, the centre of row 5 gives r = 5.5 and m = 4.5, so rows 4 and 6
// are averaged; row 4 gives r = m = 4.5 and is returned as it is. For the second field the odd
// rows are kept instead. Only Y is rebuilt, U and V are read as usual.
constexpr const char* DeinterText = ORV_VIDEO_INPUTS("LutA3", "LutB4") ORV_VIDEO_GRADE("LutA3", "LutB4")
    ORV_VIDEO_FIELD("2") ORV_VIDEO_MAIN("FieldY(vin.texpos.xy)", "vin.color.a");
// With a tolerance of 0.1, d = 0.05 gives k = 0.5 and a quarter of the vertex alpha; k nears 1 at
// the tolerance, so the edge has no jump. A tolerance of 0 keys nothing, as d is never below 0.
constexpr const char* ChromaKeyText = ORV_VIDEO_INPUTS("LutA3", "LutB4") ORV_VIDEO_GRADE("LutA3", "LutB4")
    ORV_VIDEO_KEY("2") ORV_VIDEO_MAIN("texture(TexY0, vin.texpos.xy).r", "KeyAlpha(u, v, vin.color.a)");
// The key moves to constant block 3 because the field already takes block 2, and one text cannot
// declare both under the same name.
constexpr const char* ChromaDeinterText =
    ORV_VIDEO_INPUTS("LutA3", "LutB4") ORV_VIDEO_GRADE("LutA3", "LutB4") ORV_VIDEO_FIELD("2")
        ORV_VIDEO_KEY("3") ORV_VIDEO_MAIN("FieldY(vin.texpos.xy)", "KeyAlpha(u, v, vin.color.a)");
// MixWeight.y blends the frames (0 is the current one, 1 the next) while MixWeight.x still blends
// the tables. Blending before the conversion costs one conversion and one grade instead of two.
// The next frame's planes take stages 3 to 5, hence the other table names.
constexpr const char* Video2Text =
    ORV_VIDEO_INPUTS("LutA6", "LutB7") ORV_VIDEO_GRADE("LutA6", "LutB7")
    "uniform sampler2D NextY3;\n"
    "uniform sampler2D NextU4;\n"
    "uniform sampler2D NextV5;\n"
    "void fragmentShader() {\n"
    "  float w = MixWeight.y;\n"
    "  float y = mix(texture(TexY0, vin.texpos.xy).r, texture(NextY3, vin.texpos.xy).r, w);\n"
    "  float u = mix(texture(TexU1, vin.texpos.zw).r, texture(NextU4, vin.texpos.zw).r, w);\n"
    "  float v = mix(texture(TexV2, vin.texpos.zw).r, texture(NextV5, vin.texpos.zw).r, w);\n"
    "  fragColor = vec4(Grade(YUVToRGB(y, u, v)), vin.color.a);\n"
    "}\n" ORV_SHADER_END;

#undef ORV_VIDEO_MAIN
#undef ORV_VIDEO_KEY
#undef ORV_VIDEO_FIELD
#undef ORV_VIDEO_GRADE_NONE
#undef ORV_VIDEO_GRADE_ONE
#undef ORV_VIDEO_GRADE
#undef ORV_VIDEO_INPUTS

}  // namespace

// The header's extern declarations give these constants external linkage; without that include
// they would be private to this file. They point at string literals, which live as long as the
// program and must not be freed.
const char* const COLORGRADEVIDEO = VideoText;
const char* const COLORGRADEVIDEOONETABLE = VideoOneTableText;
const char* const COLORGRADEVIDEOPLAIN = VideoPlainText;
const char* const COLORGRADEDEINTER = DeinterText;
const char* const COLORGRADECHROMAKEY = ChromaKeyText;
const char* const COLORGRADECHROMADEINTER = ChromaDeinterText;
const char* const COLORGRADEVIDEO2 = Video2Text;

}  // namespace orv
