// Speed of GIF decoding: the frame reader against giflib's DGifSlurp on the same 640 x 480, 50-frame
// animation, which giflib writes here first. giflib is the reference only, never linked into the
// player. The reader does more per frame than DGifSlurp (it maps every index through the palette
// into a BGRA bitmap), so equal throughput means the LZW decoding itself is faster.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include "foundation/qxStream.h"
#include "imaging/qxFPReadGIF.h"

namespace orv {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 50;

int WriteToVector(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(data), size_t(len));
  return len;
}

// A moving gradient with a band of noise: runs that LZW packs well and noise that fills its table.
std::string WriteAnimation() {
  std::string file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, WriteToVector, &error);
  if (!gif) return {};
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  std::vector<GifPixelType> line(kWidth);
  uint32_t seed = 1;
  for (int f = 0; f < kFrames; ++f) {
    const GifByteType control[4] = {4, 10, 0, 0};  // disposal 1, 100 ms
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        const bool noise = y % 60 < 10;
        line[size_t(x)] = GifPixelType(noise ? (seed >> 16) & 0xFF : ((x + f * 4) / 5 + y / 16) & 0xFF);
      }
      EGifPutLine(gif, line.data(), kWidth);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

const std::string& Animation() {
  static const std::string file = WriteAnimation();
  return file;
}

void BM_GifReader(benchmark::State& state) {
  const std::string& file = Animation();
  for (auto _ : state) {
    TRef<TStringStream> s = New<TStringStream>(file);
    TRef<TFPReaderGif> reader = New<TFPReaderGif>();
    TRef<TDirectBitmap> frame;
    reader->InternalRead(s.Get(), frame);
    int frames = 0;
    while (frame) {
      ++frames;
      benchmark::DoNotOptimize(frame->Rows32[0][0]);
      reader->InternalReadNext(s.Get(), frame);
    }
    if (frames != kFrames) state.SkipWithError("the reader lost frames");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
  state.SetLabel("pixels");
}
BENCHMARK(BM_GifReader)->Unit(benchmark::kMillisecond);

struct TMemoryInput {
  const std::string* Data;
  size_t Pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<TMemoryInput*>(gif->UserData);
  const size_t n = std::min(size_t(len), in->Data->size() - in->Pos);
  std::memcpy(buf, in->Data->data() + in->Pos, n);
  in->Pos += n;
  return int(n);
}

void BM_GiflibSlurp(benchmark::State& state) {
  const std::string& file = Animation();
  for (auto _ : state) {
    TMemoryInput in{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, ReadFromMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) state.SkipWithError("giflib failed");
    if (gif) DGifCloseFile(gif, &error);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight * kFrames);
  state.SetLabel("pixels");
}
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
