// The scene drawer at 1920 x 1080 on an offscreen device (SDL's offscreen driver, llvmpipe, unless
// SDL_VIDEODRIVER says otherwise). Each measured frame ends with a one-pixel read-back, so the GPU's
// work is inside the time.
//   BM_ItemFrameDirect / BM_ItemFrameGroup: a frame of one full-screen textured item, drawn directly
//     and in an opacity group (goal: the group within 3x the direct frame).
//   BM_PlainTexturedPass: one full-screen textured pass of a pooled target onto the frame.
//   BM_GaussianBlur/50, /800: TBlurFilter.Draw of a full-screen item (goals: radius 50 within 16x the
//     plain pass, radius 800 within 2.5x radius 50).

#include <functional>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "drawing/DrawManager3D3.h"
#include "imaging/SysBitmap.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

// A full-size texture of smooth ramps, so that every sample reads other texels than its neighbour.
class TRampTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  void DoUpdateTexture(TSysBitmap* b) override {
    for (int32_t y = 0; y < b->Height; ++y) {
      auto* row = reinterpret_cast<TFColorA*>(b->ScanLines[size_t(y)]);
      for (int32_t x = 0; x < b->Width; ++x)
        row[x] = TFColorA{uint8_t(x * 255 / W), uint8_t(y * 255 / H), 128, 255};
    }
  }
};

class TBenchItem : public TDrawItem {
 public:
  float GetOpacity() override { return Opacity; }
  bool IsOpacityInheritable() override { return Opacity < 100; }
  void DrawTo(T3DDrawer* drawer) override {
    if (Content) Content(drawer);
  }
  float Opacity = 100;
  std::function<void(T3DDrawer*)> Content;
};

struct TFixture {
  TRef<TRendererDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<T3DDrawer> Drawer;
  TRef<TSysBitmap> Pixel = AllocSysBitmap(1, 1, PF_BGRA8);
  TScreenState Full{{0, 0, W, H}, {0, 0, float(W), float(H)}, {float(W), float(H)}, {0, 0}, 0, 0};

  bool Make() {
    // The application starts the platform's video, as in the player.
    if (!App && CreateQxApplication) CreateQxApplication();
    if (!D3D()) return false;
    Device = D3D()->AllocOffscreenDevice(W, H);
    if (!Device) return false;
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Drawer = New<T3DDrawer>(Screen.Get());
    Drawer->Init();
    Drawer->RenderMode = rm_Bitmap;
    return Frame([](T3DDrawer*) {});
  }
  ~TFixture() {
    Drawer.Reset();
    Screen.Reset();
    Device.Reset();
  }
  // One frame of the root item, then a one-pixel read-back that waits for the GPU.
  bool Frame(const std::function<void(T3DDrawer*)>& content) {
    TRef<TBenchItem> root = New<TBenchItem>();
    root->Content = content;
    Drawer->DrawItem(root.Get(), Full);
    return Screen->GetInited() && Drawer->GetBuffer(Pixel.Get());
  }
};

void DrawFullScreen(T3DDrawer* d, TCustomTexture* t) {
  d->Screen->DrawQuad(t, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0},
                      TFloatRect{0, 0, float(W), float(H)});
}

void ItemFrame(benchmark::State& state, float opacity) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRampTexture> texture = New<TRampTexture>(f.Screen.Get());
  texture->SetSize(TSize{W, H});
  TRef<TBenchItem> item = New<TBenchItem>();
  item->Opacity = opacity;
  item->Content = [&](T3DDrawer* d) { DrawFullScreen(d, texture.Get()); };
  auto frame = [&](T3DDrawer* d) {
    d->Clear(CLA_BLACK, false);
    d->DrawItem(item.Get(), f.Full);
  };
  f.Frame(frame);  // uploads before the timing
  for (auto _ : state) f.Frame(frame);
}

void BM_ItemFrameDirect(benchmark::State& state) {
  ItemFrame(state, 100);
}
BENCHMARK(BM_ItemFrameDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemFrameGroup(benchmark::State& state) {
  ItemFrame(state, 50);
}
BENCHMARK(BM_ItemFrameGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pooled target holding a full-screen item, made once for the measured passes.
TRef<TRenderTargetTexture> MakeSource(TFixture& f) {
  TRef<TRampTexture> texture = New<TRampTexture>(f.Screen.Get());
  texture->SetSize(TSize{W, H});
  TRef<TRenderTargetTexture> source = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  f.Frame([&](T3DDrawer* d) {
    d->Screen->SetRenderTarget(source->GetTexture(), 0, 0, false);
    d->Screen->SetScreenState(T3DDrawer::GetStateForRT(d->CurState));
    DrawFullScreen(d, texture.Get());
    d->Screen->SetRenderTarget(nullptr, 0, 0, false);
  });
  return source;
}

void BM_PlainTexturedPass(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRenderTargetTexture> source = MakeSource(f);
  auto pass = [&](T3DDrawer* d) { DrawFullScreen(d, source.Get()); };
  for (auto _ : state) f.Frame(pass);
}
BENCHMARK(BM_PlainTexturedPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GaussianBlur(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRenderTargetTexture> source = MakeSource(f);
  const double blur = double(state.range(0));
  auto pass = [&](T3DDrawer* d) {
    d->BlurFilter->SetParams(blur, TRect{0, 0, W, H}, TFloatRect{0, 0, float(W), float(H)}, false, false,
                             false);
    d->BlurFilter->Draw(source.Get(), d->CurState);
  };
  f.Frame(pass);
  int32_t n = 0;
  float w = 0;
  f.Drawer->BlurFilter->GetLevels(f.Drawer->BlurFilter->Radius, n, w);
  state.counters["levels"] = n + 1;
  for (auto _ : state) f.Frame(pass);
}
BENCHMARK(BM_GaussianBlur)->Arg(50)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv
