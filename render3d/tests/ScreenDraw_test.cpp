/*
 * Draws quads, antialiased cells and clears through a T3DScreen on the recording engine, then
 * compares the vertices, colours and clear calls that the fake renderer kept. The shader tests put
 * a hook in place of the shader compiler and follow GetShader from the generated text to the
 * device shader and its operator. The fixture assigns the device and begins the scene before a
 * test body draws, and undoes this in reverse order. The hook's settings and the refused source
 * are statics that outlive a test, so they have to be reset around their use.
 */
#include <string>

#include <gtest/gtest.h>

#include "render3d/AntialiasGrid.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

class TPlainTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  // Fills in no picture, since the tests compare vertices, colours and shader texts, not texels.
  void DoUpdateTexture(TSysBitmap*) override {}
};

// Engine is declared first, so the fake allocator is in place before the constructor body makes
// the device. Members are destroyed in reverse, so the previous allocator returns after the
// destructor body has released screen and device.
struct TDrawFixture {
  TDrawFixture() {
    Device = New<TDrawDevice>(1);
    // The clear tests depend on this 64 by 64 area: grown by one pixel on each side it gives their
    // expected rectangle, -1 to 65.
    Device->SetParams(TRect{0, 0, 64, 64}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Screen->BeginScene();
  }
  ~TDrawFixture() {
    Screen->EndScene(false);
    // The screen is released before the device it was assigned to.
    Screen.Reset();
    Device.Reset();
  }
  test::TFakeRenderer* R() { return test::FakeRenderer(Screen.Get()); }
  // The caller must hold the returned reference for as long as the raw pointer from Get() is in
  // use.
  TRef<TPlainTexture> Texture(uint8_t alpha) {
    TRef<TPlainTexture> t = New<TPlainTexture>(Screen.Get());
    t->SetSize(TSize{32, 32});
    t->Alpha = alpha;
    return t;
  }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
};

// Unit axes make rectangle sizes equal to distances at depth 0: a width of 10 starting at X 5 ends
// at X 15.
constexpr T3DVector AX{1, 0, 0}, AY{0, 1, 0};

TEST(ScreenDraw, QuadTakesTheTexturesOpacity) {
  TDrawFixture f;
  TRef<TPlainTexture> hidden = f.Texture(0);
  f.Screen->DrawQuad(hidden.Get(), T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, AX, AY, TFloatRect{0, 0, 10, 10});
  // Opacity 0 must not even reach the renderer, which is why the next draw is expected to be the
  // first one recorded.
  EXPECT_TRUE(f.R()->Draws.empty());
  TRef<TPlainTexture> half = f.Texture(128);
  f.Screen->DrawQuad(half.Get(), T3DPoint{5, 6, 0}, TFloatPoint{0, 0}, AX, AY, TFloatRect{0, 0, 10, 20});
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const auto& v = f.R()->Draws[0].Vertices;
  ASSERT_EQ(v.size(), 6u);
  // The texture's Alpha of 128 arrives as vertex alpha, while the other three components stay at
  // 255.
  for (const TVertexParams& p : v) EXPECT_EQ(p.Color, (TFColorA{255, 255, 255, 128}));
  // Corners A, B, C then C, B, D: left-bottom, left-top, right-bottom, right-top.
  EXPECT_EQ(v[0].Position.Y, 26);
  // The origin (5, 6) plus the rectangle's 10 by 20 gives left 5, right 15, top 6 and bottom 26.
  EXPECT_EQ(v[1].Position.Y, 6);
  EXPECT_EQ(v[2].Position.X, 15);
  EXPECT_EQ(v[5].Position.X, 15);
  EXPECT_EQ(v[5].Position.Y, 6);
  test::TStdOutCapture out;
  // A nil texture has to be reported in the output and must not throw, or the test would end here.
  f.Screen->DrawQuad(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, AX, AY, TFloatRect{0, 0, 1, 1});
  EXPECT_TRUE(out.Contains("Assertion"));
}

TEST(ScreenDraw, ClearsReachTheRenderer) {
  const TFColorA red{0, 0, 255, 255}, clear{0, 0, 0, 0};
  struct TCase {
    const char* Name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*Act)(T3DScreen*, const TFColorA&);
    TFColorA Color;
    TRect Rect;
    float Depth;
    TClearFlags Flags;
  } cases[] = {
      // The whole target and one pixel beyond every side, so no edge row is left uncleared.
      {"colour only",
       [](T3DScreen* s, const TFColorA& c) { s->Clear(c, false); },
       red,
       {-1, -1, 65, 65},
       1.0f,
       TClearFlags{cf_BackBuffer}},
      {"with depth",
       [](T3DScreen* s, const TFColorA& c) { s->Clear(c, true); },
       clear,
       {-1, -1, 65, 65},
       1.0f,
       TClearFlags{cf_BackBuffer, cf_ZBuffer}},
      {"rectangle",
       [](T3DScreen* s, const TFColorA& c) {
         s->ClearEx(c, TRect{2, 3, 10, 12});
       },
       red,
       {2, 3, 10, 12},
       0.0f,
       TClearFlags{cf_BackBuffer}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fixture for each case starts with an empty Clears, so the count of one below also
    // shows that BeginScene adds no clear of its own.
    TDrawFixture f;
    c.Act(f.Screen.Get(), c.Color);
    ASSERT_EQ(f.R()->Clears.size(), 1u);
    const test::TClearCall& call = f.R()->Clears[0];
    ASSERT_EQ(call.Rects.size(), 1u);
    EXPECT_EQ(call.Rects[0], c.Rect);
    EXPECT_EQ(call.Color, c.Color);
    EXPECT_EQ(call.Depth, c.Depth);
    EXPECT_TRUE(call.Flags == c.Flags);
  }
}

TEST(ScreenDraw, ClearWithoutRendererDoesNothing) {
  test::TFakeEngineScope engine;
  TRef<TDrawDevice> device = New<TDrawDevice>(1);
  // With an empty area the screen gets no renderer, as the nullptr check below confirms. Every
  // call in between must therefore cope with a missing one without an assertion.
  device->SetParams(TRect{0, 0, 0, 0}, TPoint{0, 0}, false);
  TRef<T3DScreen> screen = New<T3DScreen>();
  screen->AssignDevice(device.Get());
  test::TStdOutCapture out;
  screen->BeginScene();
  screen->Clear(TFColorA{1, 2, 3, 4}, true);
  screen->ClearEx(TFColorA{1, 2, 3, 4}, TRect{0, 0, 4, 4});
  screen->EndScene(false);
  EXPECT_EQ(test::FakeRenderer(screen.Get()), nullptr);
  EXPECT_FALSE(out.Contains("Assertion"));
  screen.Reset();
  device.Reset();
}

TEST(ScreenDraw, TooManyTexturesAreReported) {
  TDrawFixture f;
  // Holds the references, because the list handed to DrawColoredQuad has raw pointers only.
  std::vector<TRef<TPlainTexture>> keep;
  std::vector<TCustomTexture*> textures;
  // One rectangle per texture, so the lists agree in length and the number of textures is what
  // gets reported.
  std::vector<TFloatRect> rects(8, TFloatRect{0, 0, 4, 4});
  for (int i = 0; i < 8; ++i) {
    keep.push_back(f.Texture(255));
    textures.push_back(keep.back().Get());
  }
  test::TStdOutCapture out;
  const TFColorA w{255, 255, 255, 255};
  f.Screen->DrawColoredQuad(textures, 8, rects, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, AX, AY, w, w, w, w);
  EXPECT_TRUE(out.Contains("Assertion: Too Many Textures at T3DScreen.DrawColoredQuad"));
}

TEST(ScreenDraw, UntexturedQuadAndAntialiasedCells) {
  TDrawFixture f;
  const TFColorA c0{1, 0, 0, 255}, c1{2, 0, 0, 255}, c2{3, 0, 0, 255}, c3{4, 0, 0, 255};
  f.Screen->Draw2Triangles(T3DPoint{0, 0, 0}, T3DPoint{0, 1, 0}, T3DPoint{1, 0, 0}, T3DPoint{1, 1, 0}, c0, c1,
                           c2, c3);
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const auto& v = f.R()->Draws[0].Vertices;
  ASSERT_EQ(v.size(), 6u);
  // The first triangle takes corners 0, 1, 2 and the second 1, 3, 2, so the last three colours are
  // c1, c3, c2.
  EXPECT_EQ(v[3].Color, c1);
  EXPECT_EQ(v[4].Color, c3);
  EXPECT_EQ(v[5].Color, c2);
  // Anti-aliased: no sides draw the inner cell, the top side adds its strip.
  struct TCase {
    TAASides Sides;
    // Each cell is two triangles, or 6 vertices. One side adds one strip, 6 + 6 = 12; all sides
    // give a 3 by 3 grid of inner cell, four strips and four corners, 9 * 6 = 54.
    size_t Vertices;
  } cases[] = {{TAASides{}, 6}, {TAASides{as_Top}, 12}, {ALLSIDES, 54}};
  TRef<TPlainTexture> t = f.Texture(255);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Vertices);
    // The screen is shared by the cases, so earlier draws are dropped before counting.
    f.R()->Draws.clear();
    T3DBasis b{};
    // The origin (10, 10) and a 20 by 20 rectangle put the inner corners at 10 and 30 on both
    // axes, the values tested below.
    _3DInitBasis(b, T3DPoint{10, 10, 0}, AX, AY, T3DVector{0, 0, 1});
    TAntialiaseCoords coords{};
    f.Screen->CalcAntialiaseCoords(coords, b, c.Sides, TFloatPoint{0, 0}, T3DPoint{32, 32, -100},
                                   TFloatRect{0, 0, 20, 20});
    TCustomTexture* list[1] = {t.Get()};
    const TFColorA w{255, 255, 255, 255};
    // The sides must be the same set that the coordinates were calculated for.
    f.Screen->DrawAntialiaseCoords(list, 1, coords, w, w, w, w, c.Sides);
    ASSERT_EQ(f.R()->Draws.size(), 1u);
    const auto& av = f.R()->Draws[0].Vertices;
    ASSERT_EQ(av.size(), c.Vertices);
    // Only the inner corners are opaque.
    for (const TVertexParams& p : av) {
      const bool inner =
          (p.Position.X == 10 || p.Position.X == 30) && (p.Position.Y == 10 || p.Position.Y == 30);
      // Alpha falls from 255 at the inner corners to 0 at the outer ones, which gives the soft
      // edge.
      EXPECT_EQ(p.Color.A, inner ? 255 : 0) << p.Position.X << "," << p.Position.Y;
    }
  }
  test::TStdOutCapture out;
  TAntialiaseCoords coords{};
  TCustomTexture* two[2] = {t.Get(), t.Get()};
  f.Screen->DrawAntialiaseCoords(two, 2, coords, c0, c1, c2, c3, TAASides{});
  EXPECT_TRUE(out.Contains("Assertion"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Installs a compiler hook for one test: it keeps the texts it was given and answers Answer (the
// text itself behind "CODE:" when Answer is empty); the previous hook comes back at the end.
struct TCompilerScope {
  // The hook captures nothing, so what it reads and records has to be static. The constructor
  // resets all three values to keep one test's settings out of the next.
  static inline std::vector<std::string> Texts;
  static inline std::string Answer;
  static inline bool Succeed = true;
  // Saved takes the old hook in the initialiser, before the body overwrites SHADERCOMPILER.
  TCompilerScope() : Saved(SHADERCOMPILER) {
    Texts.clear();
    Answer.clear();
    Succeed = true;
    SHADERCOMPILER = [](const std::string& source, TShaderCodeType kind, TBytes& code) {
      EXPECT_EQ(kind, sct_PS);
      Texts.push_back(source);
      const std::string out = Answer.empty() ? "CODE:" + source : Answer;
      code.assign(out.begin(), out.end());
      // The code is filled in even when Succeed is false, so a caller that looked only at the code
      // would miss the failure.
      return Succeed;
    };
  }
  ~TCompilerScope() { SHADERCOMPILER = Saved; }
  TShaderCompilerProc Saved;
};

// The expected texts are compared character by character, so spacing here counts too.
const std::string HEAD = "float4 main_ps(float2 coord: TEXCOORD0, float4 cl: COLOR0): COLOR{ float4 res=cl;";

TEST(ScreenShaders, GeneratedShadersForFlagsWithoutABaseShader) {
  TDrawFixture f;
  TCompilerScope compiler;
  TRef<T3DTexture> plain = New<test::TFakeTexture>(tt_Managed, TSize{32, 32}, 1);
  TRef<T3DTexture> prem = New<test::TFakeTexture>(tt_Managed, TSize{32, 32}, 1);
  // The flag makes the generated text divide the sampled colour by its alpha, as c1 and c0 show in
  // the first two cases.
  prem->Premultiplied = true;
  struct TCase {
    const char* what;
    TDrawFlags flags;
    std::vector<T3DTexture*> textures;
    std::string text;
    // Where the program itself multiplies colour by alpha, in the lighting case, the blend must be
    // bf_One, or alpha would be applied twice. The other cases leave that to bf_Alpha.
    TSrcBlendFactor blend;
  };
  const TCase cases[] = {
      {"textures and colour, the second premultiplied",
       TDrawFlags{df_Textures, df_Color},
       {plain.Get(), prem.Get()},
       "sampler s0: register(s0);sampler s1: register(s1);" + HEAD +
           "float4 c0=tex2D(s0, coord);res= c0*res;float4 c1=tex2D(s1, coord);c1.rgb=c1.rgb/c1.a;res= "
           "c1*res;return res;}",
       bf_Alpha},
      {"a premultiplied texture with alpha and lighting",
       TDrawFlags{df_Textures, df_Alpha, df_Lighting},
       {prem.Get()},
       "sampler s0: register(s0);" + HEAD +
           "float4 c0=tex2D(s0, coord);c0.rgb=c0.rgb/c0.a;res= c0;res=float4(res.rgb, "
           "res.a*cl.a);res.rgb=res.rgb*res.a;return res;}",
       bf_One},
      {"colour alone", TDrawFlags{df_Color}, {}, HEAD + "return res;}", bf_Alpha},
      {"textures without df_Textures sample nothing",
       TDrawFlags{df_Alpha},
       {plain.Get()},
       HEAD + "res=float4(res.rgb, res.a*cl.a);return res;}",
       bf_Alpha},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t n = int32_t(c.textures.size());
    EXPECT_EQ(GenerateShaderText(c.flags, c.textures, n), c.text);
    // Drops the previous case's text, so the counts below belong to this case alone.
    compiler.Texts.clear();
    TShader* s = f.Screen->GetShader(c.flags, c.textures, n);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(compiler.Texts.size(), 1u);
    EXPECT_EQ(compiler.Texts[0], c.text);
    // The cast holds because the fake engine's CreateDevShader makes TFakeShader objects.
    auto* dev = static_cast<test::TFakeShader*>(s->DevShader.Get());
    EXPECT_EQ(dev->Source, "CODE:" + c.text) << "the compiled code is the program";
    EXPECT_EQ(dev->BlendFactor, c.blend);
    EXPECT_EQ(dev->Attachments, 1);
    ASSERT_NE(s->GetOperator(), nullptr);
    EXPECT_EQ(s->Operator->Shader->Flags, c.flags);
    EXPECT_EQ(f.Screen->GetShader(c.flags, c.textures, n), s) << "one shader per text";
    EXPECT_EQ(compiler.Texts.size(), 1u) << "compiled once";
  }
}

TEST(ScreenShaders, CompilerErrorsGiveNoShaderAndBaseShadersRecordTheirFlags) {
  TDrawFixture f;
  {
    TCompilerScope compiler;
    // Succeed is still true here, so the error text in the answer alone must lead to nullptr.
    compiler.Answer = "Error: X3000 syntax error";
    EXPECT_EQ(f.Screen->GetShader(TDrawFlags{df_Textures, df_Color}, {}, 0), nullptr);
    compiler.Answer.clear();
    compiler.Succeed = false;
    EXPECT_EQ(f.Screen->GetShader(TDrawFlags{df_Color}, {}, 0), nullptr) << "a failed compile";
    EXPECT_EQ(compiler.Texts.size(), 2u) << "each asked the compiler";
    // Code the device refuses to build.
    compiler.Succeed = true;
    compiler.Answer = "BROKEN";
    // The compile succeeds, but TFakeShader::GetOperator throws on this source, which tests the
    // clean-up after the device shader was made.
    test::TFakeShader::RefusedSource = "BROKEN";
    const int32_t objects = f.Screen->ObjList->Count();
    EXPECT_EQ(f.Screen->GetShader(TDrawFlags{df_Color}, {}, 0), nullptr);
    EXPECT_EQ(f.Screen->ObjList->Count(), objects) << "nothing half made stays behind";
    // Static, so the default has to be restored for later tests.
    test::TFakeShader::RefusedSource = "\x01never";
    // A later answer without the error mark is used.
    compiler.Answer.clear();
    // The same flags failed twice above, so this also shows that a failure is not remembered.
    EXPECT_NE(f.Screen->GetShader(TDrawFlags{df_Color}, {}, 0), nullptr);
  }
  // The scope has put the previous hook back by now, and these two flag sets still yield shaders,
  // whereas the set in the last check yields none.
  TShader* five = f.Screen->GetShader(TDrawFlags{df_Textures, df_Alpha}, {}, 0);
  ASSERT_NE(five, nullptr);
  ASSERT_NE(five->Operator, nullptr);
  EXPECT_EQ(five->Operator->Shader->Flags, (TDrawFlags{df_Textures, df_Alpha}));
  TShader* six = f.Screen->GetShader(TDrawFlags{df_Color, df_Alpha}, {}, 0);
  EXPECT_EQ(six->Operator->Shader->Flags, (TDrawFlags{df_Color, df_Alpha}));
  EXPECT_EQ(f.Screen->GetShader(TDrawFlags{df_Textures, df_Color}, {}, 0), nullptr) << "no hook, no shader";
}

}  // namespace
}  // namespace orv
