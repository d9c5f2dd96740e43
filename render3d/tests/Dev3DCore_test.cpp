#include "render3d/Dev3DCore.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A renderer that only counts its reinitialisations.
class TCountingRenderer : public T3DRenderer {
 public:
  using T3DRenderer::T3DRenderer;
  int ReInits = 0;
  void ReInit() override { ++ReInits; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  bool Present(std::span<const TRect>, std::span<const TRect>, int32_t) override { return true; }
  bool Clear(std::span<const TRect>, int32_t, const TFColorA&, float, TClearFlags) override { return true; }
  bool BugFixNvidiaInvisibleTriangle() override { return false; }
  bool SetRenderTarget(T3DSurface*, bool) override { return true; }
  bool BindRenderTargets(std::span<T3DSurface* const>, int32_t) override { return true; }
  T3DSurface* GetRenderTarget() override { return nullptr; }
  bool GetBackBuffer(T3DSurface*&) override { return false; }
  bool SetClipCube(const TRect&, float, float) override { return true; }
  bool DrawPrimitive(std::span<T3DTexture* const>, int32_t, T3DVertexList*, TDrawOperator*) override {
    return true;
  }
  bool SetTextureOnStage(int32_t, T3DTexture*) override { return true; }
  TRef<T3DTexture> CreateTexture(TTextureType, TSize, TSize, bool) override { return nullptr; }
  TRef<T3DTexture> CreateVolumeTexture(int32_t, int32_t, int32_t) override { return nullptr; }
  TRef<T3DVertexList> CreateVertexList(int32_t, TVertexFormat, int32_t) override { return nullptr; }
  bool CopyRects(T3DSurface*, T3DSurface*, std::span<const TRect>, std::span<const TRect>, int32_t) override {
    return false;
  }
  bool SetMatrix(TMatrixType, const TTransformMatrix&) override { return true; }
  bool ReverseTrianglesSwitch(bool) override { return true; }
  TFloatPoint GetScreenPixelCenter() override { return {0, 0}; }
  bool SetShader(TDrawOperator*) override { return true; }
  bool SetShaderConstantF(int32_t, std::span<const float>, int32_t, bool) override { return true; }
};

// A shader that records the sources it is given and fails the kinds it is told to fail.
class TRecordingShader : public TDevShader {
 public:
  using TDevShader::TDevShader;
  std::vector<std::pair<TShaderCodeType, std::string>> Calls;
  bool FailVertex = false;
  bool SetSource(TShaderCodeType kind, const std::string& text) override {
    // Recorded before the result is decided, so a failed attempt shows up in Calls as well.
    Calls.emplace_back(kind, text);
    return !(kind == sct_VS && FailVertex);
  }
  TRef<TDrawOperator> GetOperator(T3DRenderer* renderer) override {
    return New<TDrawOperator>(this, renderer);
  }
};

// Counts its disposal in an integer owned by the test, which can still be read after the probe
// itself is gone.
class TProbe : public TRefObject {
 public:
  explicit TProbe(int* disposed) : Disposed(disposed) {}
  void Dispose() override {
    ++*Disposed;
    TRefObject::Dispose();
  }
  int* Disposed;
};

// Each case gets a fresh device, so none depends on the values left by another. The first
// rectangle has Left 10 and Right 5 and is therefore empty; it counts as equal to the empty
// starting rectangle although the numbers differ. Two renderers are attached to show that a change
// reaches both, once each.
TEST(DrawDevice, SetParamsReinitialisesOnlyOnChange) {
  struct TCase {
    const char* what;
    TRect bounds;
    TPoint origin;
    bool fullScreen;
    int reInits;
  };
  // The device starts at (0, 0, 0, 0), origin (0, 0), windowed.
  const TCase cases[] = {
      {"new empty rectangle over an empty one", {10, 10, 5, 20}, {0, 0}, false, 0},
      {"same values", {0, 0, 0, 0}, {0, 0}, false, 0},
      {"only the full-screen flag", {0, 0, 0, 0}, {0, 0}, true, 1},
      {"only the origin", {0, 0, 0, 0}, {3, 4}, false, 1},
      {"a real rectangle", {0, 0, 640, 480}, {0, 0}, false, 1},
  };
  for (const TCase& c : cases) {
    auto device = New<TDrawDevice>(7);
    auto r1 = New<TCountingRenderer>(device.Get());
    auto r2 = New<TCountingRenderer>(device.Get());
    device->SetParams(c.bounds, c.origin, c.fullScreen);
    EXPECT_EQ(r1->ReInits, c.reInits) << c.what;
    EXPECT_EQ(r2->ReInits, c.reInits) << c.what;
    EXPECT_EQ(device->Handle, 7u);
  }
}

// The bounds give the size, 110 - 10 = 100 by 70 - 20 = 50, and the origin gives the position. The
// absolute rectangle thus runs from (300, 400) to (400, 450), and the bounds' own offset of (10,
// 20) plays no part.
TEST(DrawDevice, SizeAndAbsoluteRect) {
  auto device = New<TDrawDevice>(0);
  device->SetParams(TRect{10, 20, 110, 70}, TPoint{300, 400}, false);
  EXPECT_EQ(device->GetSize(), (TSize{100, 50}));
  EXPECT_EQ(device->GetAbsoluteRect(), (TRect{300, 400, 400, 450}));
}

TEST(DrawDevice, FreedBeforeItsRendererLeavesTheRendererAlive) {
  int disposed = 0;
  auto device = New<TDrawDevice>(1);
  // Detach hands the probe's reference to the list, so the device's end is what disposes of it.
  device->Listeners->Add(New<TProbe>(&disposed).Detach());
  auto renderer = New<TCountingRenderer>(device.Get());
  // The renderer entered the list in its constructor; nothing here adds it.
  ASSERT_EQ(device->Renderers->Count(), 1);
  // A renderer does not keep its device alive, so this frees the device while the renderer still
  // exists. The device has to clear the renderer's Device pointer on its way out.
  device.Reset();
  EXPECT_EQ(disposed, 1) << "the listeners are released with the device";
  EXPECT_EQ(renderer->Device, nullptr);
  renderer.Reset();  // must not touch the freed device
}

// A freed renderer must take itself off the device's list, or the SetParams call below would reach
// a dead object. The surviving renderer moves up to index 0 and still gets its ReInit.
TEST(DrawDevice, RendererLeavesTheListWhenFreed) {
  auto device = New<TDrawDevice>(1);
  auto a = New<TCountingRenderer>(device.Get());
  auto b = New<TCountingRenderer>(device.Get());
  a.Reset();
  ASSERT_EQ(device->Renderers->Count(), 1);
  EXPECT_EQ(device->Renderers->GetItems(0), b.Get());
  device->SetParams(TRect{0, 0, 1, 1}, TPoint{0, 0}, false);
  EXPECT_EQ(b->ReInits, 1);
}

// SetCodeStr feeds the same text to both steps and gives up at the first failure, hence two
// recorded calls against one. SetCode takes the kind from its caller and records a single call for
// it.
TEST(DevShader, CodeStrRunsTheFragmentStepOnlyAfterTheVertexStep) {
  auto ok = New<TRecordingShader>(bf_Alpha, 1);
  EXPECT_TRUE(ok->SetCodeStr("text"));
  ASSERT_EQ(ok->Calls.size(), 2u);
  EXPECT_EQ(ok->Calls[0].first, sct_VS);
  EXPECT_EQ(ok->Calls[1].first, sct_PS);
  EXPECT_EQ(ok->Calls[1].second, "text");

  auto failing = New<TRecordingShader>(bf_One, 2);
  failing->FailVertex = true;
  EXPECT_FALSE(failing->SetCodeStr("text"));
  ASSERT_EQ(failing->Calls.size(), 1u);
  EXPECT_EQ(failing->Calls[0].first, sct_VS);

  // SetCode passes the bytes as text of the same length, zero bytes included.
  auto code = New<TRecordingShader>(bf_Bokeh, 1);
  const uint8_t bytes[] = {'a', 0, 'b'};
  EXPECT_TRUE(code->SetCode(sct_PS, bytes));
  EXPECT_TRUE(code->SetCode(sct_VS, {}));
  ASSERT_EQ(code->Calls.size(), 2u);
  // The length is given explicitly because a string built from the bare literal would end at the
  // zero byte and hold just "a".
  EXPECT_EQ(code->Calls[0].second, std::string("a\0b", 3));
  EXPECT_EQ(code->Calls[1].second, "");
}

TEST(DrawOperator, HoldsItsShaderAndAssertsOnNil) {
  auto device = New<TDrawDevice>(0);
  auto renderer = New<TCountingRenderer>(device.Get());
  TDrawOperator* op = nullptr;
  {
    // The local reference ends with this block, so after it the operator's own reference is what
    // keeps the shader.
    auto shader = New<TRecordingShader>(bf_Alpha, 1);
    op = shader->GetOperator(renderer.Get()).Detach();
  }
  ASSERT_NE(op->Shader, nullptr) << "the operator keeps the shader alive";
  EXPECT_EQ(op->Shader->BlendFactor, bf_Alpha);
  EXPECT_EQ(op->Renderer, renderer.Get());
  // The operator was detached from its reference above, so the test has to free it by hand.
  Free(op);

  // The capture must begin before the constructor runs, since the assertion is written there.
  // Construction carries on after the assertion, which is why the next check is reached.
  test::TStdOutCapture out;
  auto bad = New<TDrawOperator>(nullptr, renderer.Get());
  EXPECT_TRUE(out.Contains("Assertion"));
}

// The engine hook is swapped for the test; the back end's allocator is restored afterwards.
class EngineSingleton : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = ALLOCENGINE;
    // Drops an engine made by an earlier test; otherwise _3DEngine would return it and not consult
    // the hook.
    Free3DEngine();
  }
  void TearDown() override {
    // The stub engine goes as well as the hook, so that a later test does not receive it.
    Free3DEngine();
    ALLOCENGINE = FSaved;
  }
  TAllocEngineProc FSaved = nullptr;
};

class TStubEngine : public T3DEngine {
 public:
  // Static because the allocator that counts is a plain function without captures; it outlives the
  // engines, so the test zeroes it first.
  static inline int Made = 0;
  TRef<TRendererDevice> AllocOffscreenDevice(int32_t, int32_t) override { return nullptr; }
  int32_t GetMonitorIndex(const TRect&) override { return 0; }
  uint32_t GetInfoValue(const std::u16string&, int32_t) override { return 0; }
  std::u16string GetInfoChar(const std::u16string&, int32_t) override { return {}; }
  bool GetDisplayMode(TDisplayMode&, int32_t) override { return true; }
  TRef<T3DRenderer> CreateRenderer(TDrawDevice*, const TRendererParams&) override { return nullptr; }
  TRef<TDevShader> CreateDevShader(TSrcBlendFactor blend, int32_t attachments) override {
    return New<TRecordingShader>(blend, attachments);
  }
  TShaderAwaliability CanUseShader(int32_t) override { return sha_Ok; }
  bool HasLuminance(int32_t) override { return true; }
};

// Goes from no allocator to a counting one. The engine appearing after two nil answers shows that
// a nil result is not remembered, while Made staying at 1 shows that a made engine is.
TEST_F(EngineSingleton, MadeOnceAndNilWithoutAllocator) {
  ALLOCENGINE = nullptr;
  EXPECT_EQ(_3DEngine(), nullptr);
  EXPECT_EQ(_3DEngine(), nullptr);
  auto device = New<TDrawDevice>(0);
  auto renderer = New<TCountingRenderer>(device.Get());
  // The shader has to come from the engine, so without one there is no operator either.
  EXPECT_EQ(renderer->CreateDrawOperator("x", bf_Alpha, 1), nullptr);

  TStubEngine::Made = 0;
  ALLOCENGINE = [] {
    ++TStubEngine::Made;
    return TRef<T3DEngine>(New<TStubEngine>());
  };
  T3DEngine* first = _3DEngine();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(_3DEngine(), first);
  EXPECT_EQ(TStubEngine::Made, 1);
  EXPECT_TRUE(first->CanInit());

  // CreateDrawOperator: a shader from the engine with the text in both programs.
  auto op = renderer->CreateDrawOperator("both", bf_One, 2);
  ASSERT_NE(op, nullptr);
  // The cast holds because TStubEngine makes its shaders as TRecordingShader.
  auto* shader = static_cast<TRecordingShader*>(op->Shader.Get());
  EXPECT_EQ(shader->BlendFactor, bf_One);
  EXPECT_EQ(shader->Attachments, 2);
  ASSERT_EQ(shader->Calls.size(), 2u);
  EXPECT_EQ(shader->Calls[0].second, "both");
}

TEST(Device3D, RenderTargetKindsAndDefaults) {
  for (TTextureType t : {tt_RenderTarget, tt_AlphaRenderTarget, tt_AlphaRenderTargetTransparent, tt_RT64bit})
    EXPECT_TRUE(IsRenderTargetType(t));
  for (TTextureType t : {tt_Managed, tt_8bit, tt_16bit, tt_Volume, tt_CopyBuffer, tt_16bitAlpha})
    EXPECT_FALSE(IsRenderTargetType(t));
  // Called directly and not through the IS3DENABLED hook, so an installed back end does not affect
  // the answer.
  EXPECT_FALSE(DefaultIs3DEnabled());
  TDrawFlags f{df_Textures, df_Alpha};
  EXPECT_TRUE(f.Contains(df_Alpha));
  EXPECT_FALSE(f.Contains(df_Color));
}

}  // namespace
}  // namespace orv
