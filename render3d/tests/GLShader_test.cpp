/*
 * Exercises shader texts on a live GL context: it builds them into pipelines, draws small quads
 * with them and reads the pixels back. The fixture makes the context current before each test and
 * supplies the renderer that textures and operators are created with. A shader takes its text
 * first and compiles it only when a pipeline or operator is asked for, so the failure tests run
 * that later step inside StopOf, which gathers the printed line and the exception. The drawing
 * tests share one path: create a target, fill it, draw a quad through a pipeline, then compare
 * single pixels.
 */
#include "render3d/gl/GLShader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/BaseShaders.h"
#include "render3d/gl/GLShaders.h"
#include "render3d/tests/GLDeviceObjectsSupport.h"
#include "testsupport/DevicePictures.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

class GLShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so no GL call runs without a
    // context.
    ASSERT_TRUE(test::MakeGLContextCurrent());
    Renderer = New<test::TTextureOnlyRenderer>();
  }
  // Success here means only that the text was accepted. A text that does not compile passes this
  // step too and stops later, in MakePipeline or GetOperator.
  TRef<TGLShader> Shader(const char* text, TSrcBlendFactor blend = bf_Alpha) {
    TRef<TGLShader> s = New<TGLShader>(blend, 1);
    EXPECT_TRUE(s->SetCodeStr(text));
    return s;
  }
  // The colour (blue, green, red, alpha) at (x, y) of a render target.
  static TFColorA Pixel(TGLTex* target, int32_t x, int32_t y) {
    return test::SurfacePixel(target->GetSurface(0), x, y);
  }
  TRef<test::TTextureOnlyRenderer> Renderer;
};

// A text's failure: the line it printed and the exception it raised.
struct TStop {
  std::string Line;
  std::string Message;
};

// The capture starts before f runs, and its text is read while the capture still exists. When
// nothing is thrown, Message becomes "no exception", so a comparison with "fatal" fails instead of
// passing by accident. An exception of a type other than Exception is not caught here and reaches
// the test framework.
template <class F>
TStop StopOf(F f) {
  test::TStdOutCapture out;
  try {
    f();
  } catch (const Exception& e) {
    return TStop{out.Text(), e.Message()};
  }
  return TStop{out.Text(), "no exception"};
}

TEST_F(GLShaderTest, EveryTextBuildsForEveryTargetKind) {
  const std::pair<const char*, const char*> texts[] = {{"COLOR", COLOR},         {"TEXTURE", TEXTURE},
                                                       {"FLATCOLOR", FLATCOLOR}, {"FLATTEXTURE", FLATTEXTURE},
                                                       {"BASE1", BASE1},         {"BASE2", BASE2},
                                                       {"BASE3", BASE3},         {"BASE4", BASE4},
                                                       {"BASEPREM1", BASEPREM1}, {"BASEPREM2", BASEPREM2},
                                                       {"BASEPREM3", BASEPREM3}};
  for (const auto& [name, text] : texts) {
    TRef<TGLShader> s = Shader(text);
    // The first value asks for a 64-bit target, the second is the number of colour attachments.
    // One shader serves all three combinations in turn, so this covers rebuilding as well as the
    // first build.
    for (auto [wide, attachments] : {std::pair{false, 1}, std::pair{true, 1}, std::pair{false, 3}}) {
      TGLPipeline* p = nullptr;
      ASSERT_NO_THROW(p = s->MakePipeline(wide, attachments)) << name;
      EXPECT_NE(p->RenderPipeline, 0u) << name;
      EXPECT_EQ(p->Descriptor.Wide, wide);
      EXPECT_EQ(p->Descriptor.ColorAttachments, attachments);
      // The renderer's blocks are bound where it uploads them.
      const GLuint block = glGetUniformBlockIndex(p->RenderPipeline, "Uniforms");
      // This compares addresses, not characters, which works because the table took its pointers
      // from these same constants. The two flat texts are not required to have a Uniforms block;
      // for the others a missing block ends the test before the binding is queried.
      const bool flat = text == FLATCOLOR || text == FLATTEXTURE;
      if (!flat) {
        ASSERT_NE(block, GL_INVALID_INDEX) << name;
        GLint binding = -1;
        glGetActiveUniformBlockiv(p->RenderPipeline, block, GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, GLint(UniformsBinding)) << name;
      }
    }
  }
  // These compare the characters: the two names must stand for the same text.
  EXPECT_STREQ(BASE1, BASE3);
  EXPECT_STREQ(BASEPREM1, BASEPREM3);
}

TEST_F(GLShaderTest, PipelineCacheAndRebuilds) {
  TRef<TGLShader> s = Shader(BASE1);
  // The reference keeps the first pipeline alive after the shader replaces it. Without it the next
  // pipeline could be allocated at the same address, and the inequality check below would fail for
  // no real reason.
  TRef<TGLPipeline> first(s->MakePipeline(false, 1));
  // With text, width and attachment count unchanged, the same object must come back, not an equal
  // copy.
  EXPECT_EQ(s->MakePipeline(false, 1), first.Get());

  // A new text rebuilds even with the same target.
  s->SetSource(sct_PS, BASE4);
  TRef<TGLPipeline> second(s->MakePipeline(false, 1));
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(s->MakePipeline(false, 1), second.Get());

  // Alternating a 64-bit and a 32-bit target rebuilds at each switch, as does the attachment count.
  std::vector<TRef<TGLPipeline>> seen{second};
  for (auto [wide, attachments] :
       {std::pair{true, 1}, std::pair{false, 1}, std::pair{true, 1}, std::pair{true, 2}}) {
    TRef<TGLPipeline> p(s->MakePipeline(wide, attachments));
    EXPECT_NE(p.Get(), seen.back().Get()) << wide << " " << attachments;
    seen.push_back(p);
  }
  // The shader remembers the last pair asked for, (true, 2), and GetOperator, which is given no
  // target, relies on that.
  EXPECT_TRUE(s->PipelineWide);
  EXPECT_EQ(s->PipelineAttachments, 2);

  // The operator builds the pipeline for the last target and keeps the shader alive.
  TRef<TDrawOperator> op = s->GetOperator(Renderer.Get());
  ASSERT_TRUE(op);
  auto* gop = dynamic_cast<TGLOperator*>(op.Get());
  ASSERT_NE(gop, nullptr);
  EXPECT_EQ(gop->GLShader, s.Get());
  EXPECT_EQ(op->Renderer, Renderer.Get());
  // A null renderer gives a null operator; it does not stop with an exception.
  EXPECT_FALSE(s->GetOperator(nullptr));
}

TEST_F(GLShaderTest, BadTextsStop) {
  // One text carries both stages, split by ORV_VERTEX and ORV_FRAGMENT. Here the fragment side is
  // valid GLSL but lacks a function called fragmentShader, so the lookup fails and not the
  // compiler.
  const std::string noFragment =
      "#ifdef ORV_VERTEX\nvoid vertexShader() { gl_Position = vec4(0.0); }\n#endif\n"
      "#ifdef ORV_FRAGMENT\nout vec4 c;\nvoid otherShader() { c = vec4(1.0); }\n#endif\n";
  const std::string noVertex =
      "#ifdef ORV_FRAGMENT\nout vec4 c;\nvoid fragmentShader() { c = vec4(1.0); }\n#endif\n";
  // vertexShader defined on the fragment side only is not a vertex function.
  const std::string vertexOnWrongSide =
      "#ifdef ORV_FRAGMENT\nout vec4 c;\nvoid vertexShader() { c = vec4(0.0); }\n"
      "void fragmentShader() { c = vec4(1.0); }\n#endif\n";
  // The added line follows a text that builds on its own, so it alone causes the compile error.
  const std::string broken = std::string(BASE1) + "\nthis is not GLSL;\n";
  // Both sides compile, but what the vertex side hands on does not match what the fragment side reads.
  const std::string mismatched =
      "#ifdef ORV_VERTEX\nout vec4 shade;\nvoid vertexShader() { gl_Position = vec4(0.0); shade = vec4(1.0); "
      "}\n"
      "#endif\n#ifdef ORV_FRAGMENT\nin vec3 shade;\nout vec4 c;\n"
      "void fragmentShader() { c = vec4(shade, 1.0); }\n#endif\n";
  struct TCase {
    std::string Text;
    std::string LinePrefix;
  };
  // Each case stops at a different point: loading the text, compiling it, finding the two
  // functions, or joining the stages. In the mismatched text shade is a vec4 on one side and a
  // vec3 on the other, so only the joining can fail.
  for (const TCase& c :
       {TCase{noFragment, "fragment function not found."}, TCase{noVertex, "vertex function not found."},
        TCase{vertexOnWrongSide, "vertex function not found."},
        TCase{broken, "error compiling library:  -> "}, TCase{mismatched, "pipeline creation failed. -> "},
        TCase{"", "no metal shaders could be loaded."}}) {
    TRef<TGLShader> s = New<TGLShader>(bf_Alpha, 1);
    s->SetCodeStr(c.Text);
    // GetOperator builds the pipeline itself, so the failure of a text set earlier surfaces in
    // this call.
    const TStop stop = StopOf([&] { s->GetOperator(Renderer.Get()); });
    EXPECT_EQ(stop.Message, "fatal") << c.LinePrefix;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // What follows the arrow is the driver's log, whose wording varies.
    EXPECT_EQ(stop.Line.rfind(c.LinePrefix, 0), 0u) << stop.Line;
    // A failed build must not leave a pipeline behind in the shader.
    EXPECT_FALSE(s->Pipeline);
  }
  // The compiler's own log follows the arrow.
  TRef<TGLShader> s = Shader(("int x = " + std::string("undefinedName") + ";\n").c_str());
  const TStop stop = StopOf([&] { s->MakePipeline(false, 1); });
  EXPECT_NE(stop.Line.find("undefinedName"), std::string::npos) << stop.Line;

  // A compute text is not stored: an assertion, and the sources stay.
  {
    TRef<TGLShader> c = Shader(BASE4);
    c->MakePipeline(false, 1);
    test::TStdOutCapture out;
    // The call returns true although the text is not kept, and SourceChanged is set afterwards, so
    // callers cannot tell from the result that nothing was stored.
    EXPECT_TRUE(c->SetSource(sct_CS, "kernel"));
    EXPECT_TRUE(out.Contains("Assertion"));
    EXPECT_EQ(c->VertexSource, BASE4);
    EXPECT_EQ(c->FragmentSource, BASE4);
    EXPECT_TRUE(c->SourceChanged);
  }

  // Attachment counts OpenGL cannot write stop at the descriptor.
  EXPECT_EQ(StopOf([] { NewPipelineDescriptor(false, MaxColorAttachments + 1); }).Line,
            "Failed to create pipeline descriptor");
  EXPECT_EQ(StopOf([] { NewPipelineDescriptor(false, 0); }).Message, "fatal");
}

TEST_F(GLShaderTest, LibrariesFromTextAndFiles) {
  test::TTempDir dir;
  const std::string good = dir.File("base.metal");
  // The path is converted because the writer takes a wide string while LoadGLLibrary takes UTF-8.
  // The length from strlen leaves the terminating zero out of the file.
  ASSERT_TRUE(WriteBytesToFile(UTF8ToWideString(good),
                               std::span(reinterpret_cast<const uint8_t*>(BASE1), std::strlen(BASE1))));
  const std::string notUtf8 = dir.File("bad.metal");
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so decoding fails. The
  // bytes sit in a line comment, which keeps the compiler from being the one to object.
  const uint8_t badBytes[] = {'/', '/', ' ', 0xC3, 0x28, '\n'};
  ASSERT_TRUE(WriteBytesToFile(UTF8ToWideString(notUtf8), badBytes));

  TRef<TGLLibrary> fromFile = LoadGLLibrary(good, "");
  ASSERT_TRUE(fromFile);
  const TGLFunction* v = fromFile->GetFunction("vertexShader");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Stage, GLenum(GL_VERTEX_SHADER));
  const TGLFunction* f = fromFile->GetFunction("fragmentShader");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Stage, GLenum(GL_FRAGMENT_SHADER));
  EXPECT_EQ(fromFile->GetFunction("fragmentShader"), f);        // kept
  EXPECT_EQ(fromFile->GetFunction("TargetPosition"), nullptr);  // takes an argument: no entry point
  EXPECT_EQ(fromFile->GetFunction("missing"), nullptr);
  // A name that is not a plain identifier gives null, just like a name that is missing.
  EXPECT_EQ(fromFile->GetFunction("main(); }\nvoid x"), nullptr);

  // Source text wins over the file name.
  EXPECT_TRUE(LoadGLLibrary("ignored.txt", BASE4));

  struct TCase {
    std::string FileName;
    std::string Line;
  };
  // A .metal name leads to reading the file, so a missing file and undecodable bytes give the same
  // line. The .metallib, .glsl and extensionless files are never created, yet they do not report a
  // loading error: the name alone decides their outcome.
  for (const TCase& c : {TCase{dir.File("missing.metal"), "error loading library file -> "},
                         TCase{notUtf8, "error loading library file -> "},
                         TCase{dir.File("lib.metallib"), "no metal shaders could be loaded. -> "},
                         TCase{"", "no metal shaders could be loaded. -> "},
                         TCase{dir.File("shader.glsl"), "invalid library name"},
                         TCase{dir.File("noext"), "invalid library name"}}) {
    const TStop stop = StopOf([&] { LoadGLLibrary(c.FileName, ""); });
    EXPECT_EQ(stop.Message, "fatal") << c.FileName;
    EXPECT_EQ(stop.Line.rfind(c.Line, 0), 0u) << c.FileName << ": " << stop.Line;
  }

  // Compiling needs a current context.
  test::ReleaseGLContext();
  const TStop noContext = StopOf([] { LoadGLLibrary("", BASE4); });
  // The context comes back before the results are checked, and with an assertion, because the
  // pipelines below need it.
  ASSERT_TRUE(test::MakeGLContextCurrent());
  EXPECT_EQ(noContext.Line, "no current context");
  EXPECT_EQ(noContext.Message, "fatal");

  // A pipeline from a library file, by the options.
  TGLPipelineOptions o = TGLPipelineOptions::Default();
  o.VertexLibraryOptions = TGLLibraryOptions::Create(good, "");
  o.FragmentLibraryOptions = TGLLibraryOptions::Create(good, "");
  TRef<TGLPipeline> p = CreateGLPipeline(o);
  EXPECT_NE(p->RenderPipeline, 0u);
  EXPECT_EQ(p->VertexLibrary.Get(), p->FragmentLibrary.Get());  // one text, compiled once
  // The kernel library itself loads, since it is the same good file; the stop comes from looking
  // up kernelShader, which that text does not define.
  o.KernelLibraryOptions = TGLLibraryOptions::Create(good, "");
  o.KernelFunction = "kernelShader";
  EXPECT_EQ(StopOf([&] { CreateGLPipeline(o); }).Line, "kernel function not found.");
}

// Draws one quad of the colour over a white target with the blend factor; the pixel read back.
TEST_F(GLShaderTest, BlendModesOverWhite) {
  struct TCase {
    TSrcBlendFactor Blend;
    std::array<uint8_t, 4> Rgba;
    TFColorA Want;  // blue, green, red, alpha
  };
  // Half-transparent red over white with bf_Alpha keeps 127/255 of the white, so green and blue
  // become 127 and red 128 + 127 = 255. With bf_One the source is already multiplied, so red 128
  // gives the same pixel. bf_Bokeh ignores the target and stores the source as it is, alpha 128
  // included. Alpha 0 with bf_Alpha leaves white.
  const TCase cases[] = {
      {bf_Alpha, {255, 0, 0, 128}, TFColorA{127, 127, 255, 255}},
      {bf_One, {128, 0, 0, 128}, TFColorA{127, 127, 255, 255}},
      {bf_Bokeh, {255, 0, 0, 128}, TFColorA{0, 0, 255, 128}},
      {bf_Alpha, {10, 20, 30, 0}, TFColorA{255, 255, 255, 255}},
  };
  for (const TCase& c : cases) {
    TRef<TGLTex> target = CreateGLTexture(Renderer.Get(), tt_RenderTarget, TSize{8, 8}, TSize{8, 8}, false);
    test::TTestTarget fbo(target.Get());
    fbo.Fill(1, 1, 1, 1);
    TRef<TGLShader> s = Shader(BASE4, c.Blend);
    // The quad covers 2 up to 6 in both directions of an 8 by 8 target, so (3, 3) lies inside it
    // and (0, 0) outside.
    fbo.Draw(s->MakePipeline(false, 1), test::PixelQuad(2, 2, 6, 6, c.Rgba));
    const TFColorA in = Pixel(target.Get(), 3, 3);
    const TFColorA out = Pixel(target.Get(), 0, 0);
    EXPECT_NEAR(in.B, c.Want.B, 1) << int(c.Blend);
    EXPECT_NEAR(in.G, c.Want.G, 1) << int(c.Blend);
    EXPECT_NEAR(in.R, c.Want.R, 1) << int(c.Blend);
    EXPECT_NEAR(in.A, c.Want.A, 1) << int(c.Blend);
    EXPECT_EQ(out.R, 255);  // outside the quad nothing changed
    EXPECT_EQ(out.B, 255);
  }
}

// A picture drawn at its own size samples mip level 0; the texture's level-of-detail bias moves the
// choice one level down per unit (each level here has a colour of its own), and a negative bias never
// goes above level 0.
TEST_F(GLShaderTest, MipLodBiasChoosesTheLevel) {
  TRef<TGLTex> tex = CreateGLTexture(Renderer.Get(), tt_Managed, TSize{16, 16}, TSize{16, 16}, true);
  // Halving 16 down to 1 gives sizes 16, 8, 4, 2 and 1, hence five levels.
  ASSERT_EQ(tex->GetLevelsCount(), 5);
  // Levels 3 and 4 are both white, so a bias of 3 shows that the choice left level 2 but cannot
  // tell those two apart.
  const TFColorA colours[] = {
      {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  for (int32_t level = 0; level < 5; ++level) {
    const int32_t n = 16 >> level;
    TRef<TSysBitmap> b = tex->GetSurface(level)->Lock(Rect(0, 0, n, n), false);
    ASSERT_TRUE(b);
    // Pixels are written through the row pointers, four bytes each, so nothing here depends on how
    // far apart the rows lie in memory.
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) std::memcpy(b->ScanLines[size_t(y)] + x * 4, &colours[level], 4);
    ASSERT_TRUE(tex->GetSurface(level)->Unlock(b));
  }
  // Nearest filtering keeps neighbouring texels from mixing, which allows the exact comparisons
  // below.
  tex->SetFiltering(tf_Nearest);
  tex->SetMipLevelsUsage(true);
  struct TCase {
    float Bias;
    TFColorA Want;  // blue, green, red, alpha
  };
  // The quad maps one texel to one pixel, so the level before the bias is log2(1) = 0. A bias of 2
  // therefore picks level 2, the blue one, while -3 would give -3 and is held at 0.
  for (const TCase& c : {TCase{0, colours[0]}, TCase{1, colours[1]}, TCase{2, colours[2]},
                         TCase{-3, colours[0]}, TCase{3, colours[3]}}) {
    tex->SetMipLodBias(c.Bias);
    TRef<TGLTex> target =
        CreateGLTexture(Renderer.Get(), tt_RenderTarget, TSize{16, 16}, TSize{16, 16}, false);
    test::TTestTarget fbo(target.Get());
    fbo.Fill(0, 0, 0, 1);
    TRef<TGLShader> s = Shader(BASE1);
    fbo.Draw(s->MakePipeline(false, 1), test::PixelQuad(0, 0, 16, 16, {255, 255, 255, 255}), tex.Get());
    for (const TPoint p : {TPoint{0, 0}, TPoint{7, 9}, TPoint{15, 15}}) {
      const TFColorA got = Pixel(target.Get(), p.X, p.Y);
      EXPECT_EQ(got.R, c.Want.R) << "bias " << c.Bias << " at " << p.X << "," << p.Y;
      EXPECT_EQ(got.G, c.Want.G) << "bias " << c.Bias << " at " << p.X << "," << p.Y;
      EXPECT_EQ(got.B, c.Want.B) << "bias " << c.Bias << " at " << p.X << "," << p.Y;
    }
  }
}

// A texture of four quadrants drawn over the whole target comes back the right way up.
TEST_F(GLShaderTest, TexturedQuadKeepsTheTopAtRowZero) {
  TRef<TGLTex> tex = CreateGLTexture(Renderer.Get(), tt_Managed, TSize{4, 4}, TSize{4, 4}, false);
  TRef<TSysBitmap> b = tex->GetSurface(0)->Lock(Rect(0, 0, 4, 4), false);
  ASSERT_TRUE(b);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // In blue, green, red, alpha order the quadrants are red and green on top, blue and white
      // below. All four differ, so a flip or a mirroring along either axis shows up in the
      // corners.
      TFColorA c = y < 2 ? (x < 2 ? TFColorA{0, 0, 255, 255} : TFColorA{0, 255, 0, 255})
                         : (x < 2 ? TFColorA{255, 0, 0, 255} : TFColorA{255, 255, 255, 255});
      std::memcpy(b->ScanLines[size_t(y)] + x * 4, &c, 4);
    }
  ASSERT_TRUE(tex->GetSurface(0)->Unlock(b));

  for (const char* text : {BASE1, BASEPREM1}) {
    TRef<TGLTex> target =
        CreateGLTexture(Renderer.Get(), tt_RenderTarget, TSize{16, 12}, TSize{16, 12}, false);
    test::TTestTarget fbo(target.Get());
    fbo.Fill(0, 0, 0, 1);
    // Each text is paired with the blend factor that fits its output: BASEPREM1 writes colour
    // already multiplied by alpha, so it needs bf_One. Texture and tint are opaque, so both pairs
    // must give the same corners.
    TRef<TGLShader> s = Shader(text, text == BASE1 ? bf_Alpha : bf_One);
    fbo.Draw(s->MakePipeline(false, 1), test::PixelQuad(0, 0, 16, 12, {255, 255, 255, 255}), tex.Get());
    const TFColorA topLeft = Pixel(target.Get(), 0, 0);
    const TFColorA topRight = Pixel(target.Get(), 15, 0);
    const TFColorA bottomLeft = Pixel(target.Get(), 0, 11);
    const TFColorA bottomRight = Pixel(target.Get(), 15, 11);
    EXPECT_EQ(topLeft.R, 255);
    EXPECT_EQ(topLeft.G, 0);
    EXPECT_EQ(topRight.G, 255);
    EXPECT_EQ(topRight.R, 0);
    EXPECT_EQ(bottomLeft.B, 255);
    EXPECT_EQ(bottomLeft.R, 0);
    EXPECT_EQ(bottomRight.R, 255);
    EXPECT_EQ(bottomRight.G, 255);
    EXPECT_EQ(bottomRight.B, 255);
  }
}

// The premultiplied texts undo the premultiplication; texels of alpha 0 give colour 0, never NaN.
TEST_F(GLShaderTest, PremultipliedTextsOnTransparentTexels) {
  TRef<TGLTex> tex = CreateGLTexture(Renderer.Get(), tt_Managed, TSize{2, 1}, TSize{2, 1}, false);
  TRef<TSysBitmap> b = tex->GetSurface(0)->Lock(Rect(0, 0, 2, 1), false);
  ASSERT_TRUE(b);
  const TFColorA texels[2] = {TFColorA{0, 0, 0, 0}, TFColorA{0, 0, 64, 128}};  // transparent; half red
  std::memcpy(b->ScanLines[0], texels, 8);
  ASSERT_TRUE(tex->GetSurface(0)->Unlock(b));
  // Without nearest filtering the transparent texel could pick up some of its red neighbour and no
  // longer be exactly zero.
  tex->SetFiltering(tf_Nearest);

  for (const char* text : {BASEPREM1, BASEPREM2}) {
    test::TTestTarget fbo(2, 1);  // float target: NaN would come back as NaN
    fbo.Fill(0.25f, 0.25f, 0.25f, 0.25f);
    // bf_Bokeh stores the shader's output without mixing in the target. The 0.25 fill would
    // therefore remain only if nothing was drawn, and a zero really comes from the shader.
    TRef<TGLShader> s = Shader(text, bf_Bokeh);
    fbo.Draw(s->MakePipeline(false, 1), test::PixelQuad(0, 0, 2, 1, {255, 255, 255, 255}), tex.Get());
    const std::array<float, 4> clear = fbo.ReadFloat(0, 0);
    for (float v : clear) {
      // Dividing colour 0 by alpha 0 would give NaN. The equality below would fail on it as well,
      // but this check names the cause.
      EXPECT_FALSE(std::isnan(v));
      EXPECT_EQ(v, 0.0f);
    }
    const std::array<float, 4> red = fbo.ReadFloat(1, 0);
    // The texel holds red 64 at alpha 128, which is about half red once divided. The white tint
    // changes nothing, and multiplying by 128/255 again returns 64/255, about 0.25.
    EXPECT_NEAR(red[0], 64.0 / 255.0, 0.01);  // premultiplied again after the tint
    EXPECT_NEAR(red[1], 0.0, 0.01);
    EXPECT_NEAR(red[3], 128.0 / 255.0, 0.01);
  }
}

}  // namespace
}  // namespace orv
