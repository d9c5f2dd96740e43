#pragma once
// The renderer's own shader texts in GLSL 330, and the conventions every shader text of the program
// follows.
//
// One text holds both programs. It has no #version line and no main: the compiler (GLLibrary) puts
// "#version 330 core" and "#define ORV_VERTEX 1" or "#define ORV_FRAGMENT 1" before it, so each side
// is compiled on its own, and a main that calls the side's entry point, "vertexShader" or
// "fragmentShader".
//
// Vertex inputs (the 48-byte vertex of the renderer): location 0 `position` (x, y, z, 1), location 1
// `texpos` (u, v of stage 0, then of stage 1), location 2 `color` (red, green, blue, alpha, 0 to 1).
// Uniform blocks (std140), bound by name when a pipeline is built: "Viewport" (a uvec2, the viewport
// size in pixels) at binding 1, "Uniforms" (the mat4 `modelViewProjectionMatrix`, the renderer's
// transform uploaded as stored, so the product is the row vector times the transform) at binding 2,
// and for SetShaderConstantF "VertexConstantsN" / "FragmentConstantsN" for register N (the floats in
// the order given; declare them as vec4s, which std140 packs without gaps). Sampler uniforms: a
// name ending in a number N reads texture stage N, any other name stage 0.
//
// Every target is a framebuffer texture whose row 0 is the top, as the drawing code expects: the
// vertex programs negate y on the way out (and map depth 0..w onto GL's -w..w, so the same points
// are clipped). The copy of the scene to the window flips once.
//
// FLATCOLOR and FLATTEXTURE take pixel positions relative to the viewport's centre, y upward; the
// renderer copies its scene with FLATTEXTURE and clears with FLATCOLOR. COLOR and TEXTURE are the
// matrix-kind plain colour and plain texture programs. The two texture texts read the texture's own
// parameters (linear filtering) instead of a sampler object of a stage; FLATTEXTURE reads level 0.

namespace orv {

extern const char* const COLOR;
extern const char* const TEXTURE;
extern const char* const FLATCOLOR;
extern const char* const FLATTEXTURE;

}  // namespace orv
