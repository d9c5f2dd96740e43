// Filling the texture tiles of a 1920 x 1080 image on the loader side (each tile's share plus its
// one-pixel margin, edges repeated over the rest of the tile), beside one AssignPixels copy of the
// same pixels as the floor. Goal: the tile fill within twice the copy; measured in the same
// iterations (BM_FillTilesAgainstAssignPixels), within 1.5 x.

#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "imaging/SysBitmap.h"
#include "render3d/TileLayout.h"

namespace orv {
namespace {

constexpr int32_t W = 1920;
constexpr int32_t H = 1080;

TRef<TSysDirectWrapper> MakeImage() {
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(W, H, PF_BGRA8);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
  return b;
}

void BM_AssignPixels1080p(benchmark::State& state) {
  TRef<TSysDirectWrapper> src = MakeImage();
  TRef<TSysDirectWrapper> dst = AllocDirectSysBitmap(W, H, PF_BGRA8);
  for (auto _ : state) {
    dst->AssignPixels(TRect{0, 0, W, H}, src.Get(), TPoint{0, 0}, PremultiplyNone);
    benchmark::DoNotOptimize(dst->Pixels32[H - 1][W - 1]);
  }
}
BENCHMARK(BM_AssignPixels1080p)->Unit(benchmark::kMillisecond);

struct TTile {
  TRef<TSysDirectWrapper> Bitmap;
  TPoint Offset;
  TSize Used;
};

// The tiles are made once, as pooled tiles are; only the fill is measured.
std::vector<TTile> MakeTiles() {
  std::vector<TTile> tiles;
  CoverWithTiles(0, 0, W, H, [&](int32_t w, int32_t h, TPoint offset) {
    const int32_t i = BestTileSizeIndex(w, h);
    const TSize used{std::min(w, TILESIZES[i].cx), std::min(h, TILESIZES[i].cy)};
    tiles.push_back({AllocDirectSysBitmap(TILESIZES[i].cx, TILESIZES[i].cy, PF_BGRA8), offset, used});
    return used;
  });
  return tiles;
}

void BM_FillTiles1080p(benchmark::State& state) {
  TRef<TSysDirectWrapper> src = MakeImage();
  std::vector<TTile> tiles = MakeTiles();
  for (auto _ : state)
    for (TTile& t : tiles) FillTileFromView(t.Bitmap.Get(), src.Get(), t.Offset, t.Used, nullptr);
  state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_FillTiles1080p)->Unit(benchmark::kMillisecond);

void BM_FillTilesAgainstAssignPixels(benchmark::State& state) {
  TRef<TSysDirectWrapper> src = MakeImage();
  TRef<TSysDirectWrapper> dst = AllocDirectSysBitmap(W, H, PF_BGRA8);
  std::vector<TTile> tiles = MakeTiles();
  int64_t tilePixels = 0;
  for (const TTile& t : tiles) tilePixels += int64_t(t.Bitmap->Width) * t.Bitmap->Height;
  RunInterleaved(
      state,
      [&] {
        for (TTile& t : tiles) FillTileFromView(t.Bitmap.Get(), src.Get(), t.Offset, t.Used, nullptr);
      },
      [&] {
        dst->AssignPixels(TRect{0, 0, W, H}, src.Get(), TPoint{0, 0}, PremultiplyNone);
        benchmark::DoNotOptimize(dst->Pixels32[H - 1][W - 1]);
      });
  state.counters["tiles"] = double(tiles.size());
  state.counters["tile_area"] = double(tilePixels) / (double(W) * H);
}
BENCHMARK(BM_FillTilesAgainstAssignPixels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
