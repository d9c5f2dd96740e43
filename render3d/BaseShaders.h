#pragma once
// The shader texts the 3D screen draws its textured and coloured triangles with, in GLSL 330. Each
// text holds both programs: "vertexShader" and "fragmentShader" (see render3d/gl/GLShaders.h for the
// conventions every text of the program follows: inputs, blocks, the define that selects a side).
//
// BASE1 and BASE3 tint the texture by the vertex colour, BASE2 scales only the texture's alpha by the
// vertex alpha, BASE4 draws the vertex colour alone. The BASEPREM texts read premultiplied textures:
// they undo the premultiplication, tint, and premultiply again; a texel of alpha 0 gives colour 0.

namespace orv {

extern const char* const BASE1;
extern const char* const BASE2;
extern const char* const BASE3;
extern const char* const BASE4;
extern const char* const BASEPREM1;
extern const char* const BASEPREM2;
extern const char* const BASEPREM3;

}  // namespace orv
