// What one picture may cost: the byte budget over every copy of a picture, checked before a decoder
// allocates (tiny files that declare huge pictures), and memory running out while a store makes a
// level or a loader reads a file. This test program replaces the allocation functions
// (testsupport/AllocationProbe.cpp) to measure and to fail allocations.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxByteString.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxImageTags.h"
#include "imaging/tests/GifTestUtils.h"
#include "imaging/tests/JpegTestUtils.h"
#include "imaging/tests/PngTestUtils.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TAllocationProbe;

void PutLE(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

// A 24-bit BMP of W x H whose pixel rows are Data (the rest missing); the file-size field is the
// file's own size.
std::string Bmp24(int32_t w, int32_t h, const std::string& data) {
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  PutLE(s, 10, 54, 4);
  PutLE(s, 14, 40, 4);
  PutLE(s, 18, uint32_t(w), 4);
  PutLE(s, 22, uint32_t(h), 4);
  PutLE(s, 26, 1, 2);
  PutLE(s, 28, 24, 2);
  s += data;
  PutLE(s, 2, uint32_t(s.size()), 4);
  return s;
}

std::string Str(const TBytes& b) {
  return std::string(b.begin(), b.end());
}

// A JPEG of 16 x 16 whose frame header is made to declare W x H: the scan data ends long before.
std::string JpegDeclaring(int32_t w, int32_t h) {
  std::string s =
      Str(test::EncodeJpeg(16, 16, 3, [](int32_t, int32_t, uint8_t* px) { px[0] = px[1] = px[2] = 90; }));
  for (size_t i = 2; i + 9 < s.size(); ++i) {
    if (uint8_t(s[i]) == 0xFF && uint8_t(s[i + 1]) == 0xC0) {
      s[i + 5] = char(h >> 8);
      s[i + 6] = char(h);
      s[i + 7] = char(w >> 8);
      s[i + 8] = char(w);
      break;
    }
  }
  return s;
}

// A GIF whose screen and one frame are W x H, with a few bytes of pixel data.
std::string GifDeclaring(int32_t w, int32_t h) {
  test::TGifWriter g;
  g.Header(w, h, test::GifPalette(4));
  g.Frame(0, 0, w, h, std::vector<uint8_t>(4, 1), 2);
  g.Trailer();
  return g.Data;
}

// An RGB PNG of W x H whose compressed rows hold one row only.
std::string PngDeclaring(uint32_t w, uint32_t h) {
  return Str(
      test::PngFile({test::IHDR(w, h, 8, 2), test::Chunk("IDAT", test::Deflate(TBytes(1 + 3 * size_t(w), 0))),
                     test::Chunk("IEND", {})}));
}

TRef<TImage> Load(const std::string& bytes, const std::u16string& name) {
  return LoadImageFromStrRes(TByteString(bytes), name);
}

TEST(ImageBudget, TinyFilesDeclaringHugePicturesCostLittle) {
  // A valid BMP whose third height byte was changed: 200 x 1048577 stays within the pixel budget.
  std::string changed = Bmp24(200, 1, std::string(600, 0x40));
  changed[24] = 0x10;
  const struct {
    const char* What;
    std::string Bytes;
    std::u16string Name;
  } cases[] = {
      {"PNG 16384 x 16384", PngDeclaring(16384, 16384), u"huge.png"},
      {"BMP 16384 x 16384", Bmp24(16384, 16384, std::string(16, '\x10')), u"huge.bmp"},
      {"GIF 16384 x 16384", GifDeclaring(16384, 16384), u"huge.gif"},
      {"JPEG 16384 x 16384", JpegDeclaring(16384, 16384), u"huge.jpg"},
      {"BMP with a changed height byte", changed, u"changed.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_LT(c.Bytes.size(), 1000u);
    TAllocationProbe probe;
    TRef<TImage> image = Load(c.Bytes, c.Name);
    if (image) {
      TBitmap* level0 = image->Store->GetBitmap(0, nullptr, nullptr);
      EXPECT_TRUE(level0);
    }
    EXPECT_LT(probe.PeakBytes(), int64_t(100) << 20) << (image ? "loaded" : "refused");
  }
}

// A BMP of W x H at Bits bits a pixel, with a grey colour table below 16 bits, whose pixel data is
// Data; the file-size field is the file's own size.
std::string Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::string& data) {
  std::string table;
  for (int32_t i = 0; bits <= 8 && i < (1 << bits); ++i)
    table += std::string{char(i), char(i), char(i), '\0'};
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  PutLE(s, 10, uint32_t(54 + table.size()), 4);
  PutLE(s, 14, 40, 4);
  PutLE(s, 18, uint32_t(w), 4);
  PutLE(s, 22, uint32_t(h), 4);
  PutLE(s, 26, 1, 2);
  PutLE(s, 28, bits, 2);
  PutLE(s, 30, compression, 4);
  s += table + data;
  PutLE(s, 2, uint32_t(s.size()), 4);
  return s;
}

// The file with the top byte of its BMP height set: 2 rows become -16777214, a top-down picture of
// 16777214 rows whose data holds two.
std::string TopHeightByteSet(std::string bmp) {
  bmp[25] = char(0xFF);
  return bmp;
}

// Files whose data ends long before the picture their header declares, each within the pixel and
// byte budgets (8000 x 6000, or 3 x 16777214): the picture costs what its data holds, never its
// declared size, whether it loads with the rest filled or is refused.
TEST(ImageBudget, APictureWhoseDataEndsEarlyCostsWhatItsDataHolds) {
  const struct {
    const char* What;
    std::string Bytes;
    std::u16string Name;
  } cases[] = {
      {"BMP", TopHeightByteSet(Bmp(3, 2, 24, 0, std::string(24, '\x40'))), u"plain.bmp"},
      // Two rows of runs and the end of a line each; the end-of-picture code never comes.
      {"BMP RLE8", TopHeightByteSet(Bmp(3, 2, 8, 1, std::string("\x03\x01\x00\x00\x03\x02\x00\x00", 8))),
       u"rle8.bmp"},
      {"BMP RLE4", TopHeightByteSet(Bmp(3, 2, 4, 2, std::string("\x03\x12\x00\x00\x03\x34\x00\x00", 8))),
       u"rle4.bmp"},
      {"PNG", PngDeclaring(8000, 6000), u"cut.png"},
      {"GIF", GifDeclaring(8000, 6000), u"cut.gif"},
      {"JPEG", JpegDeclaring(8000, 6000), u"cut.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_LT(c.Bytes.size(), 2000u);
    TAllocationProbe probe;
    TRef<TImage> image = Load(c.Bytes, c.Name);
    if (image) {
      EXPECT_TRUE(image->Store->GetBitmap(0, nullptr, nullptr));
    }
    EXPECT_LT(probe.PeakBytes(), int64_t(100) << 20) << (image ? "loaded" : "refused");
  }
}

TEST(ImageBudget, TheBudgetCountsEveryCopyOfThePicture) {
  // 16384 x 16384 is within the pixel budget but its copies are not within the byte budget.
  EXPECT_TRUE(WithinPixelBudget(16384, 16384));
  EXPECT_FALSE(WithinImageBudget(16384, 16384, 1));
  // A 24-megapixel photo with its copies fits; so does the largest atlas of GIF frames.
  EXPECT_TRUE(WithinImageBudget(6000, 4000, 8));
  EXPECT_TRUE(WithinImageBudget(7240, 7241, 4));
  // The setting moves the limit.
  const int64_t saved = MaxImageBytes;
  MaxImageBytes = 100 * (3 + StoreCopyBytesPerPixel);
  EXPECT_TRUE(WithinImageBudget(10, 10, 3));
  EXPECT_FALSE(WithinImageBudget(10, 11, 3));
  MaxImageBytes = saved;
}

TEST(ImageBudget, ATwentyFourMegapixelPhotoLoadsAtEveryLevel) {
  const std::string photo = Str(test::EncodeJpeg(6000, 4000, 3, [](int32_t x, int32_t y, uint8_t* px) {
    px[0] = uint8_t(x / 24);
    px[1] = uint8_t(y / 16);
    px[2] = uint8_t((x + y) / 40);
  }));
  TRef<TImage> image = Load(photo, u"photo.jpg");
  ASSERT_TRUE(image);
  int32_t w = 6000;
  int32_t h = 4000;
  for (int32_t level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    TBitmap* b = image->Store->GetBitmap(level, PF_BGRA8, nullptr);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width, w);
    EXPECT_EQ(b->Height, h);
    std::vector<TFColorA> px(1);
    b->GetPixels32(px, 0, w / 2, h / 2, 1);
    EXPECT_NEAR(px[0].R, 125, 4);
    EXPECT_NEAR(px[0].G, 125, 4);
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
}

TRef<TBitmapStore> LoadStoreOf(const std::string& bytes, const std::u16string& name) {
  TRef<TStringStream> stream = New<TStringStream>(bytes);
  return LoadStore(TRef<TStream>(stream.Get()), name, false, nullptr);
}

std::string Gif(int32_t w, int32_t h, int32_t frames) {
  test::TGifWriter g;
  g.Header(w, h, test::GifPalette(4));
  if (frames > 1) g.Netscape(0);
  for (int32_t i = 0; i < frames; ++i)
    g.Frame(0, 0, w, h, std::vector<uint8_t>(size_t(w) * size_t(h), uint8_t(1 + i % 3)), 2);
  g.Trailer();
  return g.Data;
}

std::string Png(uint32_t w, uint32_t h) {
  TBytes raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < 3 * w; ++x) raw.push_back(uint8_t(x * 7 + y));
  }
  return Str(test::PngFile(
      {test::IHDR(w, h, 8, 2), test::Chunk("IDAT", test::Deflate(raw)), test::Chunk("IEND", {})}));
}

// When memory runs out while a store makes a level, the level is nil with the store's message and a
// later request tries again; nothing escapes to the thread that asked.
TEST(OutOfMemory, AStoreLevelAnswersNilAndALaterRequestTriesAgain) {
  const struct {
    const char* What;
    std::string Bytes;
    std::u16string Name;
    int32_t Level;
  } cases[] = {
      {"PNG store, level 0", Png(512, 512), u"p.png", 0},
      {"GIF still, level 1", Gif(512, 512, 1), u"s.gif", 1},
      {"GIF atlas, level 1", Gif(256, 256, 3), u"a.gif|framesatlas", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TRef<TBitmapStore> store = LoadStoreOf(c.Bytes, c.Name);
    ASSERT_TRUE(store);
    {
      test::TStdOutCapture out;
      TAllocationProbe probe;
      probe.FailFrom(500000);
      TBitmap* level = nullptr;
      EXPECT_NO_THROW(level = store->GetBitmap(c.Level, nullptr, nullptr));
      EXPECT_FALSE(level);
      EXPECT_GT(probe.Failures(), 0);
      EXPECT_TRUE(out.Contains("Not Assigned") || out.Contains("Invalid Combination")) << out.Text();
    }
    TBitmap* again = store->GetBitmap(c.Level, nullptr, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Width, (store->Params.Size.cx + (c.Level ? 1 : 0)) >> c.Level);
  }
}

TEST(OutOfMemory, LoadStoreAnswersNil) {
  // The frames are read, then the atlas of their three cells cannot be made.
  const std::string gif = Gif(8000, 4, 3);
  {
    TAllocationProbe probe;
    probe.FailFrom(90000);  // above what reading a frame takes, below one row of the atlas
    TRef<TBitmapStore> store;
    EXPECT_NO_THROW(store = LoadStoreOf(gif, u"a.gif|framesatlas"));
    EXPECT_FALSE(store);
    EXPECT_GT(probe.Failures(), 0);
  }
  TRef<TBitmapStore> store = LoadStoreOf(gif, u"a.gif|framesatlas");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Params.Size.cx, 24000);
}

}  // namespace
}  // namespace orv
