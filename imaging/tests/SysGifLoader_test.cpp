#include "imaging/SysGifLoader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxByteString.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxImageTags.h"
#include "imaging/tests/GifTestUtils.h"
#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::GifPalette;
using test::TGifRGB;
using test::TGifWriter;

// Level 0 of a GIF store as the direct bitmap it wraps.
TDirectBitmap* Pixels(TBitmapStore* store) {
  auto* wrapper = dynamic_cast<TWrapperBitmapStore*>(store);
  if (!wrapper) return nullptr;
  auto* view = dynamic_cast<TSysDirectWrapper*>(wrapper->Bitmap.Get());
  return view ? view->Bitmap.Get() : nullptr;
}

TRef<TBitmapStore> Load(const std::string& data, bool asAtlas, TRef<TStringStream>* keep = nullptr) {
  TRef<TStringStream> s = New<TStringStream>(data);
  if (keep) *keep = s;
  const TRef<TStream> src(s.Get());
  return asAtlas ? LoadGifFramesAtlas(src, u"anim.gif|framesatlas", false, nullptr)
                 : LoadGifImage(src, u"anim.gif", false, nullptr);
}

bool Same(const TFColorA& a, const TFColorA& b) {
  return a.B == b.B && a.G == b.G && a.R == b.R && a.A == b.A;
}

// Palette entry 0 is made transparent by every control extension below; 1 and 2 are opaque colours.
std::vector<TGifRGB> Pal() {
  return {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
}

TEST(GifAtlas, CellsSideBySideWithTheirTilesTag) {
  TGifWriter w;
  w.Header(100, 50, Pal());
  w.Netscape(2);
  const int delays[3] = {10, 0, 20};
  for (int i = 0; i < 3; ++i) {
    w.Control(1, delays[i], 0);
    w.Frame(0, 0, 100, 50, std::vector<uint8_t>(5000, uint8_t(i + 1)), 2);
  }
  w.Trailer();
  TRef<TBitmapStore> store = Load(w.Data, true);
  ASSERT_TRUE(store);
  TDirectBitmap* atlas = Pixels(store.Get());
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->Width, 300);
  EXPECT_EQ(atlas->Height, 50);
  EXPECT_EQ(store->Params.Size.cx, 300);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(atlas->Rows32[49][size_t(100 * i + 99)].R, Pal()[size_t(i + 1)].R);
  TTilesTag* tag = TBitmapStore::FindTag<TTilesTag>(store.Get());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->Count, 3);
  EXPECT_EQ(tag->Columns, 3);
  EXPECT_EQ(tag->Rows, 1);
  EXPECT_EQ(tag->TileWidth, 100);
  EXPECT_EQ(tag->TileHeight, 50);
  EXPECT_EQ(tag->Delays.ToString(), u"100,50,200");
  EXPECT_EQ(tag->Duration, 350);
  EXPECT_EQ(tag->FrameDuration, 116);
  EXPECT_EQ(tag->RepCount, 2);
}

TEST(GifAtlas, StopsAtTheFrameLimit) {
  // 2000 x 2000 screen, 20 one-pixel frames: thirteen screens fit in 52428800 pixels, fourteen not.
  TGifWriter w;
  w.Header(2000, 2000, Pal());
  for (int i = 0; i < 20; ++i) {
    w.Control(1, 5, 0);
    w.Frame(i, 0, 1, 1, {1}, 2);
  }
  w.Trailer();
  TRef<TBitmapStore> store = Load(w.Data, true);
  ASSERT_TRUE(store);
  TTilesTag* tag = TBitmapStore::FindTag<TTilesTag>(store.Get());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->Count, 13);
  EXPECT_EQ(Pixels(store.Get())->Width, 26000);
  EXPECT_EQ(tag->Duration, 13 * 50);
  EXPECT_EQ(tag->RepCount, 1);
}

TEST(GifAtlas, StillImagesAndSingleFrames) {
  // A single frame under the atlas name: a plain store of the frame, no tag.
  {
    TGifWriter w;
    w.Header(8, 4, Pal());
    w.Frame(0, 0, 8, 4, std::vector<uint8_t>(32, 2), 2);
    w.Trailer();
    TRef<TBitmapStore> store = Load(w.Data, true);
    ASSERT_TRUE(store);
    EXPECT_EQ(Pixels(store.Get())->Width, 8);
    EXPECT_EQ(TBitmapStore::FindTag<TTilesTag>(store.Get()), nullptr);
  }
  // ".gif" of an animated file: the first frame at its descriptor's size, not the screen's.
  {
    TGifWriter w;
    w.Header(100, 50, Pal());
    w.Frame(5, 5, 40, 30, std::vector<uint8_t>(1200, 3), 2);
    w.Frame(0, 0, 100, 50, std::vector<uint8_t>(5000, 1), 2);
    w.Trailer();
    TRef<TBitmapStore> store = Load(w.Data, false);
    ASSERT_TRUE(store);
    TDirectBitmap* b = Pixels(store.Get());
    EXPECT_EQ(b->Width, 40);
    EXPECT_EQ(b->Height, 30);
    EXPECT_EQ(b->Rows32[0][0].B, 200);
    EXPECT_EQ(TBitmapStore::FindTag<TTilesTag>(store.Get()), nullptr);
  }
}

TEST(GifAtlas, AScreenLargerThanTheAtlasCapGivesTheFirstFrameAsAStill) {
  // A tiny file whose logical screen alone (16384 x 16384, inside the pixel budget) is more than an
  // atlas may hold: no cell fits, so the first frame stands in, at its own size and without a tag.
  TGifWriter w;
  w.Header(16384, 16384, Pal());
  w.Frame(0, 0, 1, 1, {1}, 2);
  w.Frame(0, 0, 1, 1, {2}, 2);
  w.Trailer();
  EXPECT_LT(w.Data.size(), 100u);
  TRef<TBitmapStore> store = Load(w.Data, true);
  ASSERT_TRUE(store);
  TDirectBitmap* b = Pixels(store.Get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 1);
  EXPECT_EQ(b->Height, 1);
  EXPECT_EQ(b->Rows32[0][0].R, Pal()[1].R);
  EXPECT_EQ(TBitmapStore::FindTag<TTilesTag>(store.Get()), nullptr);

  // A screen just within the cap still makes an atlas, of the one cell that fits.
  TGifWriter at;
  at.Header(7240, 7241, Pal());  // 52424840 pixels
  at.Frame(0, 0, 1, 1, {1}, 2);
  at.Frame(0, 0, 1, 1, {2}, 2);
  at.Trailer();
  TRef<TBitmapStore> atlas = Load(at.Data, true);
  ASSERT_TRUE(atlas);
  TTilesTag* tag = TBitmapStore::FindTag<TTilesTag>(atlas.Get());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->Count, 1);
  EXPECT_EQ(Pixels(atlas.Get())->Width, 7240);
}

TEST(GifAtlas, RegisteredForTheThreeExtensions) {
  TGifWriter w;
  w.Header(4, 2, Pal());
  w.Netscape(0);
  w.Frame(0, 0, 4, 2, std::vector<uint8_t>(8, 1), 2);
  w.Frame(0, 0, 4, 2, std::vector<uint8_t>(8, 2), 2);
  w.Trailer();
  struct Case {
    const char16_t* Name;
    int32_t Width;
    bool Tagged;
  };
  for (const Case c : {Case{u"a.gif", 4, false}, Case{u"a.GIF_first_frame", 4, false},
                       Case{u"a.gif|framesatlas", 8, true}}) {
    TRef<TImage> image = LoadImageFromStrRes(TByteString(w.Data), c.Name);
    ASSERT_TRUE(image) << test::Utf8(c.Name);
    EXPECT_EQ(image->Params.Size.cx, c.Width);
    EXPECT_EQ(FindTilesTag(image.Get()) != nullptr, c.Tagged);
  }
}

TEST(GifAtlas, RefusesWhatIsNoGifAndKeepsThePosition) {
  TGifWriter headerOnly;
  headerOnly.Header(4, 4, Pal());
  headerOnly.Trailer();
  for (const std::string& data : {std::string("PNG not a gif"), headerOnly.Data}) {
    for (bool asAtlas : {false, true}) {
      TRef<TStringStream> s;
      EXPECT_FALSE(Load(data, asAtlas, &s));
      EXPECT_EQ(s->GetPosition(), 0);
    }
  }
}

// Frames of a 30 x 30 screen; the value of each pixel of cell I at (X, Y).
class GifDisposal : public ::testing::Test {
 protected:
  TFColorA At(int cell, int x, int y) { return FAtlas->Rows32[size_t(y)][size_t(cell * 30 + x)]; }
  void Compose(const std::string& data) {
    FStore = Load(data, true);
    ASSERT_TRUE(FStore);
    FAtlas = Pixels(FStore.Get());
    ASSERT_TRUE(FAtlas);
  }
  TRef<TBitmapStore> FStore;
  TDirectBitmap* FAtlas = nullptr;
};

TEST_F(GifDisposal, KeptFrameShowsThroughOutsideTheNewSquare) {
  TGifWriter w;
  w.Header(30, 30, Pal());
  w.Control(1, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 1), 2);
  w.Control(1, 5, 0);
  w.Frame(10, 10, 10, 10, std::vector<uint8_t>(100, 2), 2);
  w.Trailer();
  Compose(w.Data);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      if (inside) {
        ASSERT_EQ(At(1, x, y).G, 200) << x << "," << y;
      } else {
        ASSERT_TRUE(Same(At(1, x, y), At(0, x, y))) << x << "," << y;
      }
    }
  }
}

TEST_F(GifDisposal, RestoreToBackgroundLeavesItsSquareTransparentOnEveryRow) {
  TGifWriter w;
  w.Header(30, 30, Pal());
  w.Control(1, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 1), 2);
  w.Control(2, 5, 0);
  w.Frame(10, 10, 10, 10, std::vector<uint8_t>(100, 2), 2);
  w.Control(1, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 0), 2);
  w.Trailer();
  Compose(w.Data);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
      if (inside) {
        ASSERT_EQ(At(2, x, y).A, 0) << x << "," << y;
      } else {
        ASSERT_TRUE(Same(At(2, x, y), At(1, x, y))) << x << "," << y;
        ASSERT_TRUE(Same(At(2, x, y), At(0, x, y))) << x << "," << y;
      }
    }
  }
}

TEST_F(GifDisposal, RestoreToPreviousFillsFromTheLastKeptFrame) {
  TGifWriter w;
  w.Header(30, 30, Pal());
  w.Control(1, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 1), 2);
  w.Control(3, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 2), 2);
  w.Control(1, 5, 0);
  w.Frame(0, 0, 5, 5, std::vector<uint8_t>(25, 3), 2);
  w.Trailer();
  Compose(w.Data);
  EXPECT_TRUE(Same(At(2, 20, 20), At(0, 20, 20)));  // frame 1's paint is gone
  EXPECT_EQ(At(2, 2, 2).B, 200);
}

TEST_F(GifDisposal, FramePastTheScreenStaysInItsOwnCell) {
  // Frame 0 reaches 20 pixels past the right edge; cell 1 (frame 1 transparent) must show only the
  // frame's part inside the screen, and nothing of it may spill into cell 1's left columns.
  TGifWriter w;
  w.Header(30, 30, Pal());
  w.Control(1, 5, 0);
  w.Frame(20, 0, 30, 30, std::vector<uint8_t>(900, 1), 2);
  w.Control(1, 5, 0);
  w.Frame(0, 0, 30, 30, std::vector<uint8_t>(900, 0), 2);
  w.Trailer();
  Compose(w.Data);
  for (int cell = 0; cell < 2; ++cell) {
    for (int x = 0; x < 30; ++x) EXPECT_EQ(At(cell, x, 7).A, x >= 20 ? 255 : 0) << cell << "," << x;
  }
}

}  // namespace
}  // namespace orv
