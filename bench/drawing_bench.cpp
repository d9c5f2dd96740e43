// The scene drawer at 1920 x 1080 on an offscreen device (SDL's offscreen driver, llvmpipe, unless
// SDL_VIDEODRIVER says otherwise). Each measured frame ends with a one-pixel read-back, so the GPU's
// work is inside the time.
//   BM_ItemFrameDirect / BM_ItemFrameGroup: a frame of one full-screen textured item, drawn directly
//     and in an opacity group (goal: the group within 3x the direct frame).
//   BM_PlainTexturedPass: one full-screen textured pass of a pooled target onto the frame.
//   BM_GaussianBlur/50, /800: TBlurFilter.Draw of a full-screen item (goals: radius 50 within 16x the
//     plain pass, radius 800 within 2.5x radius 50).
//   BM_ImagesDrawImage / BM_ImagesDrawQuad: 200 images of 256 x 256 drawn with DrawImage, and their
//     tiles drawn straight with the screen's DrawQuad (goal: DrawImage within 1.2x).
//   BM_BokehBlur/25, /400: TDirectionBlurFilter.Draw of a full-screen item with tdt_BokehOptimized at
//     R 25 and R 400, two levels each (goal: R 400 within 1.3x R 25); BM_BokehLargeAgainstSmall
//     gives that ratio from one run, the two radii alternating on one device.
//   BM_ViewportMode0: a full-screen DrawViewport in mode 0, content and mask items included (goal:
//     within 4x the plain pass).

#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/qxApplication.h"
#include "bench/BenchDrawer.h"
#include "bench/BenchRatio.h"
#include "drawing/DrawManager3D3.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxPixelFormat.h"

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

using TFixture = bench::TBenchDrawer<W, H>;
using bench::TBenchItem;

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

// 200 images of 256 x 256, each of its own colours, placed in a grid over the screen.
std::vector<TRef<TImage>> MakeImages() {
  std::vector<TRef<TImage>> images;
  for (int32_t i = 0; i < 200; ++i) {
    TRef<TSysBitmap> b = AllocSysBitmap(256, 256, PF_BGRA8);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x)
        reinterpret_cast<TFColorA*>(b->ScanLines[size_t(y)])[x] =
            TFColorA{uint8_t(x), uint8_t(y), uint8_t(i), 255};
    images.push_back(AllocImageFromBitmap(std::move(b), u"bench"));
  }
  return images;
}

T3DPoint GridPlace(int32_t i) {
  return T3DPoint{float(i % 20 * 96), float(i / 20 * 108), 0};
}

void BM_ImagesDrawImage(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  const std::vector<TRef<TImage>> images = MakeImages();
  auto frame = [&](T3DDrawer* d) {
    for (size_t i = 0; i < images.size(); ++i)
      d->DrawImage(images[i].Get(), DEFBITMAPEXTPARAMS, GridPlace(int32_t(i)), TFloatPoint{0, 0},
                   T3DVector{1, 0, 0}, T3DVector{0, 1, 0});
  };
  f.Frame(frame);  // uploads before the timing
  for (auto _ : state) f.Frame(frame);
}
BENCHMARK(BM_ImagesDrawImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImagesDrawQuad(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  const std::vector<TRef<TImage>> images = MakeImages();
  std::vector<TMultiTexture6*> textures;
  for (const TRef<TImage>& image : images) {
    TMultiTexture6* t = f.Drawer->TextureSource->GetTexture(image.Get(), TTextureParams{});
    t->Anisotropic = true;  // the textures as DrawImage sets them up
    t->Preload();
    textures.push_back(t);
  }
  // The same tiles, each drawn over the image part it holds.
  auto frame = [&](T3DDrawer* d) {
    for (size_t i = 0; i < textures.size(); ++i) {
      const T3DPoint at = GridPlace(int32_t(i));
      for (int32_t k = 0; k < textures[i]->GetCount(); ++k) {
        auto* tile = static_cast<TTextureTile*>(textures[i]->GetTile(k));
        const TFloatRect part{1, 1, float(tile->UsedSize.cx - 1), float(tile->UsedSize.cy - 1)};
        d->Screen->DrawQuad(tile, at, TFloatPoint{float(-tile->SourceOffset.X), float(-tile->SourceOffset.Y)},
                            T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, part);
      }
    }
  };
  f.Frame(frame);
  for (auto _ : state) f.Frame(frame);
}
BENCHMARK(BM_ImagesDrawQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BokehBlur(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRenderTargetTexture> source = MakeSource(f);
  // SetParams quarters the radius of the bokeh types.
  const double radius = 4.0 * double(state.range(0));
  auto pass = [&](T3DDrawer* d) {
    d->DirectionBlurFilter->SetParams(radius, TRect{0, 0, W, H}, TFloatRect{0, 0, float(W), float(H)},
                                      tdt_BokehOptimized, false, false, 0.5, 0, false);
    d->DirectionBlurFilter->Draw(source.Get(), d->CurState);
  };
  f.Frame(pass);
  for (auto _ : state) f.Frame(pass);
}
BENCHMARK(BM_BokehBlur)->Arg(25)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BokehLargeAgainstSmall(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRenderTargetTexture> source = MakeSource(f);
  auto pass = [&](double radius) {
    return [&, radius](T3DDrawer* d) {
      d->DirectionBlurFilter->SetParams(radius, TRect{0, 0, W, H}, TFloatRect{0, 0, float(W), float(H)},
                                        tdt_BokehOptimized, false, false, 0.5, 0, false);
      d->DirectionBlurFilter->Draw(source.Get(), d->CurState);
    };
  };
  // SetParams quarters the radius of the bokeh types: R 400 and R 25.
  const std::function<void(T3DDrawer*)> large = pass(1600), small = pass(100);
  f.Frame(large);
  f.Frame(small);
  RunInterleaved(
      state, [&] { f.Frame(large); }, [&] { f.Frame(small); });
}
BENCHMARK(BM_BokehLargeAgainstSmall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewportMode0(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TRampTexture> texture = New<TRampTexture>(f.Screen.Get());
  texture->SetSize(TSize{W, H});
  TRef<TBenchItem> content = New<TBenchItem>();
  content->Content = [&](T3DDrawer* d) { DrawFullScreen(d, texture.Get()); };
  TRef<TBenchItem> mask = New<TBenchItem>();
  mask->Content = [](T3DDrawer* d) {
    TBoxExtParams params = DEFBOXEXTPARAMS;
    params.Color1 = TFColorA{128, 128, 128, 255};
    params.Size = TFloatSize{float(W), float(H)};
    d->DrawBox(T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, params);
  };
  auto frame = [&](T3DDrawer* d) {
    d->DrawViewport(mask.Get(), content.Get(), nullptr, 100, 0, TFlatVector{0, 0}, {1, 1, 1});
  };
  f.Frame(frame);
  for (auto _ : state) f.Frame(frame);
}
BENCHMARK(BM_ViewportMode0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv
