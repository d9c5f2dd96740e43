#include "render3d/TileLayout.h"

#include <vector>

#include <gtest/gtest.h>

#include "imaging/wpLoadCallBack.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

struct TPlaced {
  TSize Tile;
  TPoint Offset;
  TSize Used;
};

// Covers W x H with the best tile for every request, as the texture manager does.
std::vector<TPlaced> Cover(int32_t w, int32_t h) {
  std::vector<TPlaced> out;
  CoverWithTiles(0, 0, w, h, [&](int32_t rw, int32_t rh, TPoint offset) {
    const int32_t i = BestTileSizeIndex(rw, rh);
    if (i < 0) return TSize{0, 0};
    const TSize used{std::min(rw, TILESIZES[i].cx), std::min(rh, TILESIZES[i].cy)};
    out.push_back({TILESIZES[i], offset, used});
    return used;
  });
  return out;
}

TEST(TileLayout, BestTileSize) {
  struct TCase {
    int32_t W, H;
    TSize Tile;
  } cases[] = {
      // Most covered area first, then least waste; 256 x 128 and 128 x 256 tie and the first wins.
      {102, 102, {256, 128}}, {602, 302, {512, 512}}, {92, 302, {256, 512}},    {30, 30, {64, 64}},
      {300, 60, {512, 256}},  {60, 300, {256, 512}},  {2000, 2000, {512, 512}}, {257, 129, {512, 256}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    const int32_t i = BestTileSizeIndex(c.W, c.H);
    ASSERT_GE(i, 0);
    EXPECT_EQ(TILESIZES[i], c.Tile);
  }
  EXPECT_EQ(BestTileSizeIndex(0, 10), -1);
  EXPECT_EQ(BestTileSizeIndex(10, -5), -1);
}

TEST(TileLayout, CoversKnownImages) {
  const std::vector<TPlaced> small = Cover(100, 100);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_EQ(small[0].Tile, (TSize{256, 128}));
  EXPECT_EQ(small[0].Offset, (TPoint{-1, -1}));
  EXPECT_EQ(small[0].Used, (TSize{102, 102}));
  const std::vector<TPlaced> wide = Cover(600, 300);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].Tile, (TSize{512, 512}));
  EXPECT_EQ(wide[0].Used, (TSize{512, 302}));  // 510 x 300 image pixels
  EXPECT_EQ(wide[1].Tile, (TSize{256, 512}));
  EXPECT_EQ(wide[1].Offset, (TPoint{509, -1}));
  EXPECT_EQ(wide[1].Used, (TSize{92, 302}));  // the remaining 90 x 300
}

TEST(TileLayout, EveryImagePixelInExactlyOneTileInterior) {
  const TSize sizes[] = {{1, 1}, {511, 1}, {1300, 700}, {1920, 1080}, {63, 1025}};
  for (const TSize& s : sizes) {
    SCOPED_TRACE(std::to_string(s.cx) + "x" + std::to_string(s.cy));
    std::vector<int32_t> hits(size_t(s.cx) * size_t(s.cy), 0);
    for (const TPlaced& p : Cover(s.cx, s.cy)) {
      ASSERT_LE(p.Used.cx, p.Tile.cx);
      ASSERT_LE(p.Used.cy, p.Tile.cy);
      for (int32_t y = p.Offset.Y + 1; y < p.Offset.Y + p.Used.cy - 1; ++y)
        for (int32_t x = p.Offset.X + 1; x < p.Offset.X + p.Used.cx - 1; ++x) {
          ASSERT_TRUE(x >= 0 && y >= 0 && x < s.cx && y < s.cy) << x << "," << y;
          ++hits[size_t(y) * size_t(s.cx) + size_t(x)];
        }
    }
    for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i], 1) << i;
  }
}

TEST(TileLayout, CoveringStopsOnUselessTiles) {
  int32_t calls = 0;
  CoverWithTiles(0, 0, 50, 50, [&](int32_t, int32_t, TPoint) {
    ++calls;
    return TSize{2, 2};  // carries no image pixel
  });
  EXPECT_EQ(calls, 1);
  calls = 0;
  CoverWithTiles(0, 0, 0, 50, [&](int32_t, int32_t, TPoint) { return TSize{10, 10}; });
  EXPECT_EQ(calls, 0);
}

// A W x H BGRA view whose pixel (x, y) is (x, y, 7, 200).
TRef<TSysDirectWrapper> MakeView(int32_t w, int32_t h) {
  TRef<TSysDirectWrapper> v = AllocDirectSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) v->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 7, 200};
  return v;
}

TEST(TileLayout, FillRepeatsEdgesOverTheWholeTile) {
  // A view of the tile's own format is copied directly, one of another format through the
  // converting copy: both fill the tile alike.
  TRef<TSysDirectWrapper> same = MakeView(3, 2);
  TRef<TSysDirectWrapper> other = AllocDirectSysBitmap(3, 2, PF_RGBA8);
  other->AssignPixels(TRect{0, 0, 3, 2}, same.Get(), TPoint{0, 0}, PremultiplyNone);
  ASSERT_NE(other->ScanLines[0][0], same->ScanLines[0][0]);  // the bytes do differ
  struct TCase {
    TPoint Offset;
    TSize Used;
  } cases[] = {{{-1, -1}, {5, 4}}, {{1, 0}, {8, 8}}, {{-3, -2}, {8, 8}}};
  for (const TCase& c : cases)
    for (TSysDirectWrapper* view : {same.Get(), other.Get()}) {
      SCOPED_TRACE(c.Offset.X * 10 + c.Offset.Y);
      SCOPED_TRACE(view == same.Get() ? "same format" : "converted");
      TRef<TSysDirectWrapper> tile = AllocDirectSysBitmap(8, 6, PF_BGRA8);
      tile->FillRect(TRect{0, 0, 8, 6}, TFColorA{99, 99, 99, 99});
      ASSERT_TRUE(FillTileFromView(tile.Get(), view, c.Offset, c.Used, nullptr));
      // Every tile pixel holds the view pixel nearest to where it lies.
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
          const int32_t vx = std::clamp(x + c.Offset.X, 0, 2), vy = std::clamp(y + c.Offset.Y, 0, 1);
          ASSERT_EQ(tile->Pixels32[y][x], (TFColorA{uint8_t(vx), uint8_t(vy), 7, 200})) << x << "," << y;
        }
    }
}

TEST(TileLayout, FillStopsAndRefuses) {
  TRef<TSysDirectWrapper> view = MakeView(3, 2);
  // Outside the view: nothing copied, nothing repeated.
  TRef<TSysDirectWrapper> tile = AllocDirectSysBitmap(4, 4, PF_BGRA8);
  tile->FillRect(TRect{0, 0, 4, 4}, TFColorA{99, 99, 99, 99});
  EXPECT_TRUE(FillTileFromView(tile.Get(), view.Get(), TPoint{10, 10}, TSize{4, 4}, nullptr));
  EXPECT_EQ(tile->Pixels32[2][2], (TFColorA{99, 99, 99, 99}));
  // The tile's progress callback stops the edge work.
  tile->OnProgress = [](float) { return false; };
  EXPECT_FALSE(FillTileFromView(tile.Get(), view.Get(), TPoint{-1, -1}, TSize{4, 4}, nullptr));
  tile->OnProgress = nullptr;
  // The load callback in abort mode stops before anything is copied.
  tile->FillRect(TRect{0, 0, 4, 4}, TFColorA{99, 99, 99, 99});
  SetPreloadMode(pm_Abort);
  EXPECT_FALSE(FillTileFromView(tile.Get(), view.Get(), TPoint{0, 0}, TSize{4, 4}, nullptr));
  SetPreloadMode(pm_Realtime);
  EXPECT_EQ(tile->Pixels32[0][0], (TFColorA{99, 99, 99, 99}));
  // Tiles other than 4 bytes per pixel are refused.
  test::TStdOutCapture out;
  TRef<TSysDirectWrapper> rgb = AllocDirectSysBitmap(4, 4, PF_BGR8);
  EXPECT_FALSE(FillTileFromView(rgb.Get(), view.Get(), TPoint{0, 0}, TSize{4, 4}, nullptr));
  EXPECT_TRUE(out.Contains("Assertion"));
}

}  // namespace
}  // namespace orv
