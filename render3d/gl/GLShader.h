#pragma once
// Shader programs on OpenGL: TGLShader keeps a program's text and turns it into a pipeline (a linked
// program with the blending of its BlendFactor and the format and count of the targets it writes),
// cached until the text, the target format or the attachment count changes; TGLOperator binds it to a
// renderer; TGLPipeline with TGLPipelineOptions is the general builder underneath.
//
// Blending by BlendFactor (add for colour and alpha, on every attachment):
//   bf_Alpha  source colour × source alpha, alpha × 1; destination × (1 − source alpha)
//   bf_One    source × 1 (premultiplied);             destination × (1 − source alpha)
//   bf_Bokeh  source × 1;                              destination × 0 (the source replaces it)

#include <cstdint>
#include <string>
#include <thread>

#include "foundation/SysObj.h"
#include "render3d/Dev3DCore.h"
#include "render3d/gl/GLLibrary.h"

namespace orv {

// The colour targets a pipeline writes and how it blends into them.
struct TGLPipelineDescriptor {
  bool Wide = false;             // GL_RGBA16F targets, else GL_RGBA8
  int32_t ColorAttachments = 1;  // 1 to MaxColorAttachments
  bool BlendingEnabled = false;
  uint32_t SourceRGBBlendFactor = 0;  // GL_ONE etc.
  uint32_t SourceAlphaBlendFactor = 0;
  uint32_t DestinationRGBBlendFactor = 0;
  uint32_t DestinationAlphaBlendFactor = 0;
  int32_t SampleCount = 1;
};

// The most colour attachments a pipeline can write (the draw buffers of OpenGL 3.3).
constexpr int32_t MaxColorAttachments = 8;
// Binding points of the uniform blocks the texts declare (GLShaders.h).
constexpr uint32_t ViewportBinding = 1;
constexpr uint32_t UniformsBinding = 2;
// SetShaderConstantF registers 0 to MaxConstantRegister − 1 have a block each per side.
constexpr int32_t MaxConstantRegister = 16;
// The binding point of a register's block; vertex registers share the points of the renderer's own
// blocks, as their buffer indices do on the original platform.
uint32_t ConstantBinding(int32_t reg, bool vertex);

class TGLPipeline : public TRefObject {
 public:
  void Dispose() override;
  // Makes the program current with its blending; Blend false writes the fragments as they come
  // (for draws whose source alpha is 1, where the blending would leave them as they are).
  void Apply(bool blend = true) const;

  uint32_t RenderPipeline = 0;  // the linked program, owned
  uint32_t ComputePipeline = 0;
  TGLPipelineDescriptor Descriptor;
  TRef<TGLLibrary> VertexLibrary;
  TRef<TGLLibrary> FragmentLibrary;
  TRef<TGLLibrary> KernelLibrary;
  std::thread::id GLThread = std::this_thread::get_id();  // the thread that linked it
};

struct TGLPipelineOptions {
  TGLLibraryOptions VertexLibraryOptions;
  TRef<TGLLibrary> VertexLibrary;
  TGLLibraryOptions FragmentLibraryOptions;
  TRef<TGLLibrary> FragmentLibrary;
  TGLLibraryOptions KernelLibraryOptions;
  TRef<TGLLibrary> KernelLibrary;
  std::string VertexFunction;
  std::string FragmentFunction;
  std::string KernelFunction;
  const TGLPipelineDescriptor* PipelineDescriptor = nullptr;

  static TGLPipelineOptions Default();
};

// A descriptor of count colour attachments in the wide or the 8-bit format, without blending; stops
// with "Failed to create pipeline descriptor" for a count outside 1 to MaxColorAttachments.
TGLPipelineDescriptor NewPipelineDescriptor(bool wide, int32_t count);
// The blending of the factor set on the descriptor.
void SetBlending(TGLPipelineDescriptor& d, TSrcBlendFactor blend);
// Whether the factor's blending gives exactly the source wherever the source alpha is 1.
bool BlendKeepsOpaqueSource(TSrcBlendFactor blend);
// Builds the program: libraries from the options, the vertex and fragment functions found by name
// ("vertex function not found.", "fragment function not found."), linked ("pipeline creation
// failed."). A kernel function stops with "kernel function not found.": OpenGL 3.3 has no compute
// programs.
TRef<TGLPipeline> CreateGLPipeline(TGLPipelineOptions& options);

class TGLShader : public TDevShader {
 public:
  using TDevShader::TDevShader;
  void Dispose() override;

  // sct_VS and sct_PS store the text; sct_CS is an assertion and stores nothing.
  bool SetSource(TShaderCodeType kind, const std::string& text) override;
  // Builds the pipeline now (so a bad text stops here) and binds the shader to the renderer.
  TRef<TDrawOperator> GetOperator(T3DRenderer* renderer) override;
  // The cached pipeline when the target format, the attachment count and the text are unchanged, else
  // a new one.
  TGLPipeline* MakePipeline(bool wide, int32_t attachments);

  bool SourceChanged = false;
  bool PipelineWide = false;
  int32_t PipelineAttachments = 1;
  TRef<TGLPipeline> Pipeline;
  std::string VertexSource;
  std::string FragmentSource;
  std::thread::id GLThread = std::this_thread::get_id();  // the thread that builds its pipelines
};

class TGLOperator : public TDrawOperator {
 public:
  TGLOperator(TGLShader* shader, T3DRenderer* renderer) : TDrawOperator(shader, renderer), GLShader(shader) {}

  TGLShader* GLShader;  // the same shader as Shader, typed
};

}  // namespace orv
