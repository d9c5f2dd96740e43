/*
 * Turns shader text into linked OpenGL programs that carry their blending with them. A shader
 * stores its text and marks it changed; MakePipeline then fills in options and a descriptor and
 * hands them to CreateGLPipeline, which gets the libraries, links the two entry functions and
 * wires blocks and samplers to fixed binding points by name. The result is kept on the shader
 * until the text, target format or attachment count differs, and Apply makes it current for a
 * draw. Programs are built and deleted only on the thread recorded in GLThread.
 */
#include "render3d/gl/GLShader.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "render3d/gl/GLApi.h"
#include "render3d/gl/GLFatal.h"
#include "render3d/gl/GLWrapper.h"

namespace orv {

namespace {

// GL_INFO_LOG_LENGTH counts the terminating zero while the written count does not, so the text is
// cut to the latter and then stripped of trailing newlines and spaces.
std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) return {};
  std::vector<char> log(size_t(length) + 1, '\0');
  GLsizei written = 0;
  glGetProgramInfoLog(program, length, &written, log.data());
  std::string text(log.data(), size_t(std::max(written, 0)));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The number a name ends with; -1 when it ends with no digit.
int32_t TrailingNumber(std::string_view name) {
  size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == name.size()) return -1;
  int32_t n = -1;
  const auto [ptr, ec] = std::from_chars(name.data() + i, name.data() + name.size(), n);
  // A number too large for int32_t makes from_chars fail, which gives -1 just like a name without
  // digits. "VertexConstants12" gives 12.
  return ec == std::errc() ? n : -1;
}

// Binds the blocks and samplers of a linked program to the binding points of the conventions.
void BindProgramResources(GLuint program) {
  GLint blocks = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint i = 0; i < blocks; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    glGetActiveUniformBlockName(program, GLuint(i), sizeof(name), &length, name);
    const std::string_view n(name, size_t(length));
    int32_t binding = -1;
    if (n == "Viewport") {
      binding = int32_t(ViewportBinding);
    } else if (n == "Uniforms") {
      binding = int32_t(UniformsBinding);
    } else {
      const int32_t reg = TrailingNumber(n);
      if (reg >= 0 && reg < MaxConstantRegister) {
        // The length test accepts only the prefix followed directly by the plain number.
        // "VertexConstants3" has 15 + 1 characters and passes; "VertexConstants03" also yields 3
        // but has 17 and is left alone.
        if (n.starts_with("VertexConstants") && n.size() == 15 + std::to_string(reg).size())
          binding = int32_t(ConstantBinding(reg, true));
        else if (n.starts_with("FragmentConstants") && n.size() == 17 + std::to_string(reg).size())
          binding = int32_t(ConstantBinding(reg, false));
      }
    }
    // A block whose name matches no convention stays at the binding GL gave it when linking.
    if (binding >= 0) glUniformBlockBinding(program, GLuint(i), GLuint(binding));
  }
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  GLint previous = 0;
  // glUniform1i writes to the current program, so this one is made current for the loop and the
  // caller's program is restored afterwards.
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  glUseProgram(program);
  for (GLint i = 0; i < uniforms; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(i), sizeof(name), &length, &size, &type, name);
    const bool sampler = type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_2D_ARRAY ||
                         type == GL_SAMPLER_CUBE;
    if (!sampler) continue;
    const GLint location = glGetUniformLocation(program, name);
    const int32_t stage = TrailingNumber(std::string_view(name, size_t(length)));
    // The number at the end of a sampler's name is its texture unit; a name without one reads unit
    // 0.
    if (location >= 0) glUniform1i(location, stage >= 0 ? stage : 0);
  }
  glUseProgram(GLuint(previous));
}

TRef<TGLLibrary> LibraryFrom(const TRef<TGLLibrary>& given, const TGLLibraryOptions& options) {
  return given ? given : LoadGLLibrary(options.FileName, options.Source);
}

}  // namespace

// Vertex registers take points 0 to 15 and fragment registers 16 to 31, so register 3 is point 3
// for the vertex side and 19 for the fragment side. The register must already be in range; nothing
// is checked here.
uint32_t ConstantBinding(int32_t reg, bool vertex) {
  return vertex ? uint32_t(reg) : uint32_t(MaxConstantRegister + reg);
}

void TGLPipeline::Dispose() {
  // Off its thread the programs stay with the context rather than reach GL from here.
  if ((RenderPipeline || ComputePipeline) && CheckGLThread(GLThread)) {
    if (RenderPipeline) glDeleteProgram(RenderPipeline);
    if (ComputePipeline) glDeleteProgram(ComputePipeline);
  }
  // Zeroing the names keeps a repeated Dispose from deleting the programs twice.
  RenderPipeline = ComputePipeline = 0;
  VertexLibrary = nullptr;
  FragmentLibrary = nullptr;
  KernelLibrary = nullptr;
  TRefObject::Dispose();
}

void TGLPipeline::Apply(bool blend) const {
  glUseProgram(RenderPipeline);
  if (blend && Descriptor.BlendingEnabled) {
    // One blending for every attachment: each attachment of a pipeline blends alike.
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(Descriptor.SourceRGBBlendFactor, Descriptor.DestinationRGBBlendFactor,
                        Descriptor.SourceAlphaBlendFactor, Descriptor.DestinationAlphaBlendFactor);
  } else {
    // Blending is context state, not program state, so it must be switched off here or the
    // previous pipeline's setting would carry over.
    glDisable(GL_BLEND);
  }
}

TGLPipelineOptions TGLPipelineOptions::Default() {
  TGLPipelineOptions o;
  o.VertexFunction = "vertexShader";
  o.FragmentFunction = "fragmentShader";
  return o;
}

TGLPipelineDescriptor NewPipelineDescriptor(bool wide, int32_t count) {
  Fatal(count < 1 || count > MaxColorAttachments, "Failed to create pipeline descriptor");
  TGLPipelineDescriptor d;
  d.Wide = wide;
  d.ColorAttachments = count;
  d.SampleCount = 1;
  return d;
}

// With bf_Alpha, a source of colour 0.8 and alpha 0.5 over an opaque 0.2 gives 0.8 × 0.5 + 0.2 ×
// 0.5 = 0.5. Its alpha factor is one rather than source alpha so that coverage adds up: 0.5 + 1 ×
// 0.5 = 1, where squaring the source alpha would leave 0.75.
void SetBlending(TGLPipelineDescriptor& d, TSrcBlendFactor blend) {
  d.BlendingEnabled = true;
  switch (blend) {
    case bf_Alpha:
      d.SourceRGBBlendFactor = GL_SRC_ALPHA;
      d.SourceAlphaBlendFactor = GL_ONE;
      d.DestinationRGBBlendFactor = GL_ONE_MINUS_SRC_ALPHA;
      d.DestinationAlphaBlendFactor = GL_ONE_MINUS_SRC_ALPHA;
      return;
    case bf_One:
      d.SourceRGBBlendFactor = GL_ONE;
      d.SourceAlphaBlendFactor = GL_ONE;
      d.DestinationRGBBlendFactor = GL_ONE_MINUS_SRC_ALPHA;
      d.DestinationAlphaBlendFactor = GL_ONE_MINUS_SRC_ALPHA;
      return;
    case bf_Bokeh:
      d.SourceRGBBlendFactor = GL_ONE;
      d.SourceAlphaBlendFactor = GL_ONE;
      d.DestinationRGBBlendFactor = GL_ZERO;
      d.DestinationAlphaBlendFactor = GL_ZERO;
      return;
  }
  // Reached only by a value outside the cases above; the descriptor then ends up with blending
  // off.
  ORV_ASSERT_FAIL("SetBlending: unknown blend factor");
  d.BlendingEnabled = false;
}

bool BlendKeepsOpaqueSource(TSrcBlendFactor blend) {
  switch (blend) {
    case bf_Alpha:  // source × 1 + destination × 0
    case bf_One:    // source + destination × 0
    case bf_Bokeh:  // the source in any case
      return true;
  }
  return false;
}

// A library given in the options wins over its file name and source. The pipeline keeps references
// to the libraries it used.
TRef<TGLPipeline> CreateGLPipeline(TGLPipelineOptions& o) {
  TRef<TGLPipeline> p = New<TGLPipeline>();
  p->VertexLibrary = LibraryFrom(o.VertexLibrary, o.VertexLibraryOptions);
  // The same text serves both sides: one compiled library does.
  if (!o.FragmentLibrary && o.FragmentLibraryOptions.Source == o.VertexLibraryOptions.Source &&
      o.FragmentLibraryOptions.FileName == o.VertexLibraryOptions.FileName && !o.VertexLibrary)
    p->FragmentLibrary = p->VertexLibrary;
  else
    p->FragmentLibrary = LibraryFrom(o.FragmentLibrary, o.FragmentLibraryOptions);
  if (!o.KernelFunction.empty()) {
    p->KernelLibrary = LibraryFrom(o.KernelLibrary, o.KernelLibraryOptions);
    Fatal("kernel function not found.");
  }
  const TGLFunction* v = p->VertexLibrary->GetFunction(o.VertexFunction);
  // The stage is checked as well as the name, since one library can serve both sides.
  Fatal(!v || v->Stage != GL_VERTEX_SHADER, "vertex function not found.");
  const TGLFunction* f = p->FragmentLibrary->GetFunction(o.FragmentFunction);
  Fatal(!f || f->Stage != GL_FRAGMENT_SHADER, "fragment function not found.");
  // The descriptor is copied, so the caller's may be a local that ends after the call.
  p->Descriptor = o.PipelineDescriptor ? *o.PipelineDescriptor : NewPipelineDescriptor(false, 1);

  std::string log;
  // The library units supply named functions rather than main, so a small unit per stage declares
  // the function and calls it; for vertexShader its main is just "vertexShader();". Linking joins
  // both units of a stage.
  const GLuint vertexMain =
      CompileUnit(GL_VERTEX_SHADER,
                  "#version 330 core\nvoid " + v->Name + "();\nvoid main() { " + v->Name + "(); }\n", log);
  const GLuint fragmentMain =
      CompileUnit(GL_FRAGMENT_SHADER,
                  "#version 330 core\nvoid " + f->Name + "();\nvoid main() { " + f->Name + "(); }\n", log);
  const GLuint program = glCreateProgram();
  for (GLuint unit : {v->Unit, vertexMain, f->Unit, fragmentMain})
    if (unit) glAttachShader(program, unit);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // The log has to be read before the failed program is deleted below.
  const std::string linkLog = linked == GL_TRUE ? std::string() : ProgramLog(program);
  // Detaching leaves the library's units free for other pipelines and lets the two small main
  // units really go when deleted, as GL keeps an attached shader alive.
  for (GLuint unit : {v->Unit, vertexMain, f->Unit, fragmentMain})
    if (unit) glDetachShader(program, unit);
  if (vertexMain) glDeleteShader(vertexMain);
  if (fragmentMain) glDeleteShader(fragmentMain);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    Fatal("pipeline creation failed.", linkLog);
  }
  p->RenderPipeline = program;
  BindProgramResources(program);
  return p;
}

void TGLShader::Dispose() {
  Pipeline = nullptr;
  TDevShader::Dispose();
}

bool TGLShader::SetSource(TShaderCodeType kind, const std::string& text) {
  switch (kind) {
    case sct_VS:
      VertexSource = text;
      break;
    case sct_PS:
      FragmentSource = text;
      break;
    default:
      ORV_ASSERT_FAIL("");
      break;
  }
  // Nothing is compiled here; the current pipeline stays until the next MakePipeline call replaces
  // it.
  SourceChanged = true;
  return true;
}

// Builds for the format and attachment count last used, at first one 8-bit target. Without a
// renderer it returns nil and builds nothing.
TRef<TDrawOperator> TGLShader::GetOperator(T3DRenderer* renderer) {
  if (!renderer) return nullptr;
  MakePipeline(PipelineWide, PipelineAttachments);
  return New<TGLOperator>(this, renderer);
}

// The returned pointer is borrowed: Pipeline holds the reference, and a later rebuild or Dispose
// drops it. Off the shader's thread a needed rebuild returns nil and leaves the cached state
// untouched, so the change is still pending for the right thread.
TGLPipeline* TGLShader::MakePipeline(bool wide, int32_t attachments) {
  if (Pipeline && attachments == PipelineAttachments && wide == PipelineWide && !SourceChanged)
    return Pipeline.Get();
  // Building compiles and links through GL: only on the shader's own thread, which draws with it.
  if (!CheckGLThread(GLThread)) return nullptr;
  PipelineWide = wide;
  PipelineAttachments = attachments;
  SourceChanged = false;
  // The old pipeline is dropped before the build, so it can't be handed out under the new format
  // and count recorded above.
  Pipeline = nullptr;
  TGLPipelineOptions o = TGLPipelineOptions::Default();
  o.VertexLibraryOptions.Source = VertexSource;
  o.FragmentLibraryOptions.Source = FragmentSource;
  TGLPipelineDescriptor d = NewPipelineDescriptor(wide, attachments);
  SetBlending(d, BlendFactor);
  d.SampleCount = 1;
  o.PipelineDescriptor = &d;
  Pipeline = CreateGLPipeline(o);
  return Pipeline.Get();
}

}  // namespace orv
