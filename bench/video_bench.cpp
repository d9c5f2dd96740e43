// Video frames and GIF clips.
//   BM_YUVFrame / BM_BGRAFrame (1920 x 1080, offscreen device on llvmpipe unless SDL_VIDEODRIVER says
//     otherwise): one decoded frame written into the three planes of a frame image (lock, fill,
//     unlock) and drawn with COLORGRADEVIDEO, against the same picture uploaded as one BGRA texture
//     and drawn with the screen's DrawQuad; each frame ends with a one-pixel read-back so the GPU's
//     work is inside the time (goal: YUV within 1.0x BGRA: 1.5 bytes a pixel against 4). On llvmpipe
//     the GPU is the CPU: the CPU column is the whole process's time, the rasterizer's threads
//     included, which a busy machine disturbs less than the wall time.
//   BM_GifClipForward / BM_GiflibCompose (480 x 360, 100 frames): every frame of the clip composed in
//     order through TGifVideoSource, against giflib decoding the same file and composing its frames
//     onto a BGRA canvas (goal: the clip within 1.5x giflib).

#include <cstring>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include "app/qxApplication.h"
#include "bench/BenchDrawer.h"
#include "bench/BenchGif.h"
#include "bench/BenchVideoSource.h"
#include "drawing/DrawManager3D3.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "media/GifVideoSource.h"
#include "media/qxVideoFrameUtils.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

using TFixture = bench::TBenchDrawer<W, H>;

// A decoded frame as a decoder leaves it: the Y plane and the two half-size chroma planes.
struct TDecodedFrame {
  std::vector<uint8_t> Y = std::vector<uint8_t>(size_t(W) * H);
  std::vector<uint8_t> U = std::vector<uint8_t>(size_t(W / 2) * (H / 2));
  std::vector<uint8_t> V = std::vector<uint8_t>(size_t(W / 2) * (H / 2));
  TDecodedFrame() {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) Y[size_t(y) * W + x] = uint8_t(16 + (x + y) % 220);
    for (size_t i = 0; i < U.size(); ++i) {
      U[i] = uint8_t(64 + i % 128);
      V[i] = uint8_t(192 - i % 128);
    }
  }
};

// The frame's planes written into a frame image, as a frame source does.
void WritePlanes(T3DYUV* yuv, const TDecodedFrame& frame) {
  for (TFrameComponent c : {fc_y, fc_u, fc_v}) {
    TRef<TSysBitmap> b = yuv->LockTexture(c);
    if (!b) continue;
    const std::vector<uint8_t>& src = c == fc_y ? frame.Y : c == fc_u ? frame.U : frame.V;
    const int32_t w = c == fc_y ? W : W / 2, h = c == fc_y ? H : H / 2;
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(b->ScanLines[size_t(y)], src.data() + size_t(y) * w, size_t(w));
    yuv->UnlockTexture(c, std::move(b));
  }
}

void BM_YUVFrame(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  TRef<TVideoFrameFactory3D> factory = New<TVideoFrameFactory3D>(f.Screen.Get(), true);
  TRef<bench::TBenchSource> source = New<bench::TBenchSource>(W, H);
  TRef<TVideoFrame> slot = factory->AllocVideoFrame(source.Get());
  auto* frame = static_cast<TVideoFrame3D*>(slot.Get());
  TRef<TCustomColorGradeTexture> identity = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Volume);
  qxVideoFrameUtils::TVideoExtParams p;
  p.TexRect = TFloatRect{0, 0, float(W), float(H)};
  p.ColorGrade = TColorGradeParams{0, identity.Get(), identity.Get(), cgt_Cube};
  const TDecodedFrame decoded;
  auto draw = [&](T3DDrawer*) {
    frame->DrawEx(nullptr, T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, p);
  };
  WritePlanes(frame->YUV.Get(), decoded);
  f.Frame(draw);  // shaders and tables before the timing
  for (auto _ : state) {
    WritePlanes(frame->YUV.Get(), decoded);
    f.Frame(draw);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 3 / 2);
}
BENCHMARK(BM_YUVFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same picture as BGRA, put into its texture by the texture's own upload.
class TBGRAFrameTexture : public TCustomTexture {
 public:
  TBGRAFrameTexture(T3DScreen* screen, const std::vector<TFColorA>& picture)
      : TCustomTexture(screen), Picture(picture) {
    SetSize(TSize{W, H});
  }
  void DoUpdateTexture(TSysBitmap* b) override {
    for (int32_t y = 0; y < H; ++y)
      std::memcpy(b->ScanLines[size_t(y)], Picture.data() + size_t(y) * W, size_t(W) * 4);
  }
  const std::vector<TFColorA>& Picture;
};

void BM_BGRAFrame(benchmark::State& state) {
  TFixture f;
  if (!f.Make()) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  std::vector<TFColorA> picture(size_t(W) * H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) picture[size_t(y) * W + x] = TFColorA{uint8_t(x), uint8_t(y), 128, 255};
  TRef<TBGRAFrameTexture> texture = New<TBGRAFrameTexture>(f.Screen.Get(), picture);
  auto draw = [&](T3DDrawer* d) {
    d->Screen->DrawQuad(texture.Get(), T3DPoint{0, 0, 0}, TFloatPoint{0, 0}, T3DVector{1, 0, 0},
                        T3DVector{0, 1, 0}, TFloatRect{0, 0, float(W), float(H)});
  };
  f.Frame(draw);
  for (auto _ : state) {
    texture->RefillTexture();  // new content, uploaded here on the GL thread
    f.Frame(draw);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
}
BENCHMARK(BM_BGRAFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

constexpr int32_t kGifWidth = 480;
constexpr int32_t kGifHeight = 360;
constexpr int32_t kGifFrames = 100;

const std::string& GifClip() {
  static const std::string file = bench::WriteBenchAnimation(kGifWidth, kGifHeight, kGifFrames);
  return file;
}

void BM_GifClipForward(benchmark::State& state) {
  const std::string& file = GifClip();
  TRef<TSysBitmap> plane = AllocSysBitmap(kGifWidth, kGifHeight, PF_BGRA8);
  for (auto _ : state) {
    TRef<TGifVideoSource> source =
        New<TGifVideoSource>(New<TStringStream>(file).Detach(), true, u"bench.gif");
    if (!source->Init() || int32_t(source->Frames.size()) != kGifFrames) {
      state.SkipWithError("the clip did not open");
      return;
    }
    for (int32_t i = 0; i < kGifFrames; ++i) {
      source->DecodeFrame(i);
      source->GetFrameRGB(plane.Get());
    }
    benchmark::DoNotOptimize(plane->ScanLines[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kGifFrames);
}
BENCHMARK(BM_GifClipForward)->Unit(benchmark::kMillisecond);

void BM_GiflibCompose(benchmark::State& state) {
  const std::string& file = GifClip();
  std::vector<TFColorA> canvas(size_t(kGifWidth) * kGifHeight);
  TRef<TSysBitmap> plane = AllocSysBitmap(kGifWidth, kGifHeight, PF_BGRA8);
  for (auto _ : state) {
    bench::TGifMemoryInput in{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, bench::ReadGifFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kGifFrames) {
      state.SkipWithError("giflib failed");
      if (gif) DGifCloseFile(gif, &error);
      return;
    }
    // Each frame drawn over the canvas through its palette and transparency, then handed on.
    for (int32_t i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      GraphicsControlBlock gcb{};
      DGifSavedExtensionToGCB(gif, i, &gcb);
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      const GifImageDesc& d = image.ImageDesc;
      for (int32_t y = 0; y < d.Height && d.Top + y < kGifHeight; ++y)
        for (int32_t x = 0; x < d.Width && d.Left + x < kGifWidth; ++x) {
          const int32_t index = image.RasterBits[size_t(y) * d.Width + x];
          if (index == gcb.TransparentColor) continue;
          const GifColorType c = map->Colors[index];
          canvas[size_t(d.Top + y) * kGifWidth + d.Left + x] = TFColorA{c.Blue, c.Green, c.Red, 255};
        }
      for (int32_t y = 0; y < kGifHeight; ++y)
        std::memcpy(plane->ScanLines[size_t(y)], canvas.data() + size_t(y) * kGifWidth,
                    size_t(kGifWidth) * 4);
    }
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(plane->ScanLines[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kGifFrames);
}
BENCHMARK(BM_GiflibCompose)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
