#include "imaging/SysGifLoader.h"

#include <functional>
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

// GIF files cut short, made of frames packed as literals so that a share of a frame's data is that
// share of its pixels. Frame I of a file is palette entry I + 1 all over.
struct TCutGif {
  TGifWriter W;
  size_t LastFrameData = 0;  // where the last frame's pixel data starts
  TCutGif(int32_t w, int32_t h, int32_t frames, bool interlaced, bool animated = false) {
    W.Header(w, h, Pal());
    if (animated) W.Netscape(0);
    for (int32_t i = 0; i < frames; ++i) {
      W.Control(1, 10);
      W.Descriptor(0, 0, w, h, {}, interlaced);
      W.Byte(8);
      LastFrameData = W.Data.size();
      W.SubBlocks(test::GifLiteralPack(std::vector<uint8_t>(size_t(w) * size_t(h), uint8_t(i + 1))));
    }
    W.Trailer();
  }
  // The file cut at Share of the last frame's data.
  std::string Cut(double share) const {
    return W.Data.substr(0, LastFrameData + size_t(double(W.Data.size() - LastFrameData) * share));
  }
};

// Whether the rows of a 64 x 36 picture (from column CellX on) are as Row(y) says: 'y' there (opaque
// entry Index), 'n' transparent, '?' where the cut lands (entry Index from the left, then
// transparent).
::testing::AssertionResult RowsAre(TDirectBitmap* b, int32_t cellX, uint8_t index,
                                   const std::function<char(int32_t)>& row) {
  const TGifRGB want = Pal()[index];
  for (int32_t y = 0; y < 36; ++y) {
    bool ended = row(y) == 'n';
    for (int32_t x = 0; x < 64; ++x) {
      const TFColorA got = b->Rows32[size_t(y)][size_t(cellX + x)];
      const bool picture = got.A == 255 && got.R == want.R && got.G == want.G && got.B == want.B;
      if (row(y) == '?' && !picture) ended = true;
      if (ended ? got.A != 0 : !picture)
        return ::testing::AssertionFailure() << "row " << y << ", column " << x << " ('" << row(y) << "')";
    }
  }
  return ::testing::AssertionSuccess();
}

// A GIF cut short is a picture of what its data gave, in the rows the reader fills with it, the rest
// transparent; interlaced, the rows of the passes that came. The still and the atlas loader agree.
TEST(GifCutShort, ThePictureHoldsTheRowsItsDataGave) {
  const struct {
    const char* What;
    bool Interlaced;
    double Share;
    std::function<char(int32_t)> Row;
  } cases[] = {
      // Half the data is half the rows.
      {"plain, at half", false, 0.5, [](int32_t y) { return y < 17   ? 'y'
                                                            : y < 20 ? '?'
                                                                     : 'n'; }},
      // Passes one and two are a quarter of the rows (every 4th from 0); 30 % of the data goes on into
      // the third pass (every 4th from 2) up to row 6 or 10.
      {"interlaced, at 30 %", true, 0.3,
       [](int32_t y) { return y % 4 == 0 || y == 2 ? 'y'
                              : y == 6 || y == 10  ? '?'
                                                   : 'n'; }},
  };
  for (const auto& c : cases) {
    for (const bool asAtlas : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (asAtlas ? ", atlas" : ", still"));
      TRef<TBitmapStore> store = Load(TCutGif(64, 36, 1, c.Interlaced).Cut(c.Share), asAtlas);
      ASSERT_TRUE(store);
      TDirectBitmap* b = Pixels(store.Get());
      ASSERT_TRUE(b);
      ASSERT_EQ(b->Width, 64);
      ASSERT_EQ(b->Height, 36);
      EXPECT_TRUE(RowsAre(b, 0, 1, c.Row));
    }
  }
}

// A GIF none of whose frames holds anything of its data is no picture: the loaders refuse it, with
// the stream where it was, and its user shows its error picture. Such are a frame cut before its
// first pixel, and a frame whose data ends long before its size (2400 x 1600 cut at a quarter), which
// the reader refuses as it refuses a frame above the pixel budget.
TEST(GifCutShort, AFileThatGaveNoPixelIsNoPicture) {
  const struct {
    const char* What;
    std::string Data;
  } cases[] = {
      {"64 x 36, cut after its code size", TCutGif(64, 36, 1, false).Cut(0)},
      {"2400 x 1600, cut at a quarter", TCutGif(2400, 1600, 1, false).Cut(0.25)},
      {"2400 x 1600 interlaced, cut at a quarter", TCutGif(2400, 1600, 1, true).Cut(0.25)},
      {"animated 2400 x 1600, cut at a quarter", TCutGif(2400, 1600, 1, false, true).Cut(0.25)},
  };
  for (const auto& c : cases) {
    for (const bool asAtlas : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (asAtlas ? ", atlas" : ", still"));
      TRef<TStringStream> s;
      EXPECT_FALSE(Load(c.Data, asAtlas, &s));
      EXPECT_EQ(s->GetPosition(), 0);
    }
  }
}

// An animation whose last frame is cut keeps all its frames: the cut one shows the rows it gave over
// the frame before it. One cut in its first frame is a still of what came.
TEST(GifCutShort, AnAnimationKeepsPlaying) {
  TCutGif three(64, 36, 3, false, true);
  TRef<TBitmapStore> store = Load(three.Cut(0.5), true);
  ASSERT_TRUE(store);
  TTilesTag* tag = TBitmapStore::FindTag<TTilesTag>(store.Get());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->Count, 3);
  TDirectBitmap* atlas = Pixels(store.Get());
  ASSERT_TRUE(atlas);
  EXPECT_TRUE(RowsAre(atlas, 64, 2, [](int32_t) { return 'y'; }));
  // The last cell: the third frame's rows down to the cut, the second frame's below.
  const TGifRGB third = Pal()[3], second = Pal()[2];
  for (const int32_t y : {0, 10, 16, 20, 28, 35}) {
    const TGifRGB want = y < 17 ? third : second;
    EXPECT_EQ(atlas->Rows32[size_t(y)][128 + 63].R, want.R) << y;
    EXPECT_EQ(atlas->Rows32[size_t(y)][128 + 63].B, want.B) << y;
    EXPECT_EQ(atlas->Rows32[size_t(y)][128 + 63].A, 255) << y;
  }

  TCutGif one(64, 36, 1, false, true);
  TRef<TBitmapStore> first = Load(one.Cut(0.5), true);
  ASSERT_TRUE(first);
  TDirectBitmap* b = Pixels(first.Get());
  ASSERT_TRUE(b);
  ASSERT_EQ(b->Width, 64);
  EXPECT_EQ(b->Rows32[0][0].A, 255);
  EXPECT_EQ(b->Rows32[35][63].A, 0);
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
