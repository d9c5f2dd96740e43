/*
 * Feeds image files built in memory to the JPEG, PNG, BMP and HEIC loaders and checks the stores
 * they return. StreamAt2 puts a fixture at offset 2, so a refused load must bring the stream back
 * to 2 and cannot pass by rewinding to 0. For JPEG and PNG, loading and decoding are separate
 * steps: Params is filled by the load, while pixels come when a level is requested. GetOriginal
 * asks the format's own decoder for a level; GetBitmap goes through the store, which can also
 * derive smaller levels.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PixelBudget.h"
#include "imaging/SysBitmapLoader.h"
#include "imaging/SysJpegLoader.h"
#include "imaging/SysPngLoader.h"
#include "imaging/heif/HeifCodec.h"
#include "imaging/macHeicLoader.h"
#include "imaging/qxImage.h"
#include "imaging/tests/JpegTestUtils.h"
#include "imaging/tests/PngTestUtils.h"
#include "resources/qxMusIcoRes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Chunk;
using test::Deflate;
using test::EncodeJpeg;
using test::IHDR;
using test::PngFile;

// A stream holding two junk bytes and then Data, positioned on Data, so a restored position shows.
TRef<TStream> StreamAt2(const TBytes& data) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  TBytes all{0xEE, 0xEE};
  all.insert(all.end(), data.begin(), data.end());
  s->WriteBuffer(all);
  // Writing moves the position on, so it is set back to the first data byte. With empty data that
  // is the end of the stream, which gives the loaders an input with nothing left to read.
  s->SetPosition(2);
  return TRef<TStream>(std::move(s));
}

// A 2 x 2 RGB PNG, optionally with a tRNS chunk.
TBytes SmallRgbPng(bool trns) {
  // A row starts with filter byte 0 (no filter), followed by three bytes per pixel; the first row
  // is red, then green.
  const TBytes raw{0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 9, 9, 9};
  // For an RGB image tRNS names one transparent colour as three 16-bit samples, here (9, 9, 9). It
  // has to stand before IDAT.
  if (trns)
    return PngFile({IHDR(2, 2, 8, 2), Chunk("tRNS", {0, 9, 0, 9, 0, 9}), Chunk("IDAT", Deflate(raw)),
                    Chunk("IEND", {})});
  return PngFile({IHDR(2, 2, 8, 2), Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})});
}

// ICC bytes: with the sRGB description inside the first 512 bytes, or without it.
TBytes IccData(bool srgb) {
  TBytes icc(600, 0x11);
  if (srgb) {
    // The marker's 17 characters land at offsets 100 to 116 of the 600 bytes, well within the
    // first 512. The rest stays 0x11, so only the description tells the two variants apart.
    const std::string marker = "sRGB IEC61966-2.1";
    std::copy(marker.begin(), marker.end(), icc.begin() + 100);
  }
  return icc;
}

// The JPEG with an APP2 "ICC_PROFILE" segment holding Icc right after its start marker.
TBytes WithJpegIcc(const TBytes& jpeg, const TBytes& icc) {
  TBytes seg{0xFF, 0xE2};
  // The segment length counts its own two bytes, the 12-byte identifier, the two chunk numbers and
  // the profile, but not the FF E2 marker. For 600 bytes of ICC it is 616, stored as 02 68. It
  // must fit 16 bits, so a profile over 65519 bytes would need several segments.
  const size_t len = 2 + 12 + 2 + icc.size();
  seg.push_back(uint8_t(len >> 8));
  seg.push_back(uint8_t(len));
  const char id[] = "ICC_PROFILE";
  // Twelve bytes are copied for eleven letters because the terminating zero belongs to the
  // identifier.
  seg.insert(seg.end(), id, id + 12);
  // Chunk number 1 of 1: the whole profile sits in this segment.
  seg.insert(seg.end(), {1, 1});
  seg.insert(seg.end(), icc.begin(), icc.end());
  // The first two bytes are the start marker, and the segment goes between them and the rest. The
  // JPEG passed in must therefore have at least two bytes.
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The 2 x 2 RGB PNG with an iCCP chunk holding Icc.
TBytes PngWithIcc(const TBytes& icc) {
  const TBytes raw{0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 9, 9, 9};
  // The chunk opens with the profile name "p", its terminating zero and compression method 0
  // (deflate); the compressed profile follows.
  TBytes iccp{'p', 0, 0};
  const TBytes packed = Deflate(icc);
  iccp.insert(iccp.end(), packed.begin(), packed.end());
  return PngFile({IHDR(2, 2, 8, 2), Chunk("iCCP", iccp), Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})});
}

// Reads a single pixel as 24-bit colour whatever format the bitmap has been given, so the tests
// can compare colours without knowing its byte layout.
TFColor Pixel24(TBitmap* bmp, int32_t x, int32_t y) {
  std::vector<TFColor> px(1);
  bmp->GetPixels24(px, 0, x, y, 1);
  return px[0];
}

// A level halves the size once per step, so level 2 of 4000 x 3000 must be 1000 x 750. Odd sizes
// round up: level 5 would be 93.75 rows high and must come out as 94. One flat grey keeps the
// large fixture small once compressed.
TEST(JpegStore, LevelsOneToThreeComeFromTheScaledDecode) {
  const TBytes jpeg =
      EncodeJpeg(4000, 3000, 3, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 128; });
  TRef<TStream> src = StreamAt2(jpeg);
  TRef<TBitmapStore> store = LoadJpegImage(src, u"big.jpg", false, nullptr);
  ASSERT_TRUE(store);
  auto* jpegStore = dynamic_cast<TJpegBitmapStore*>(store.Get());
  ASSERT_TRUE(jpegStore);
  EXPECT_EQ(store->Params.FileName, u"big.jpg");
  EXPECT_EQ(store->Params.Size, (TSize{4000, 3000}));
  EXPECT_EQ(store->Params.PixelFormat, PF_BGR8);

  TMipLevelResult level2 = jpegStore->GetOriginal(2);
  ASSERT_TRUE(level2.Bitmap);
  EXPECT_TRUE(level2.Owned);
  EXPECT_EQ(level2.Level, 2);
  EXPECT_EQ(level2.Bitmap->Width, 1000);
  EXPECT_EQ(level2.Bitmap->Height, 750);
  // Level 4 and beyond are not decoded; the store halves level 3 for them.
  EXPECT_FALSE(jpegStore->GetOriginal(4).Bitmap);
  // A negative level must give an empty result too.
  EXPECT_FALSE(jpegStore->GetOriginal(-1).Bitmap);
  // Unlike GetOriginal, GetBitmap serves this level, and it hands out a plain pointer that the
  // test does not release.
  TBitmap* level5 = store->GetBitmap(5, PF_BGR8, nullptr);
  ASSERT_TRUE(level5);
  EXPECT_EQ(level5->Width, 125);
  EXPECT_EQ(level5->Height, 94);
  EXPECT_EQ(store->GetBitmap(3, PF_BGR8, nullptr)->Width, 500);
}

TEST(JpegStore, GreyAndCmykGiveTwentyFourBitBitmaps) {
  // The ramp reaches 63 * 4 = 252 and so does not wrap around within a row.
  const TBytes grey = EncodeJpeg(64, 32, 1, [](int32_t x, int32_t, uint8_t* p) { p[0] = uint8_t(x * 4); });
  TRef<TBitmapStore> store = LoadJpegImage(StreamAt2(grey), u"g.jpg", false, nullptr);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Params.PixelFormat, PF_BGR8);
  for (int32_t level : {0, 1}) {
    TMipLevelResult res = dynamic_cast<TJpegBitmapStore*>(store.Get())->GetOriginal(level);
    ASSERT_TRUE(res.Bitmap);
    EXPECT_EQ(res.Bitmap->PixelFormat, PF_BGR8);
    // The middle column keeps the same place in the ramp at both levels: x = 32 of 64 was written
    // as 128, and x = 16 of 32 covers the same part of the picture. Both lie far above the limit
    // of 40, which leaves room for lossy coding, while an undecoded black bitmap would fail.
    const TFColor c = Pixel24(res.Bitmap.Get(), res.Bitmap->Width / 2, 3);
    EXPECT_EQ(c.B, c.G);
    EXPECT_EQ(c.G, c.R);
    EXPECT_GT(c.R, 40);
  }

  const TBytes cmyk =
      EncodeJpeg(40, 24, 4, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 200; });
  store = LoadJpegImage(StreamAt2(cmyk), u"c.jpg", false, nullptr);
  ASSERT_TRUE(store);
  // CMYK pictures are not scaled by the decoder: levels 0 to 3 must all come back at the full 40 x
  // 24. The pixels are read in the last corner and inside, so a partly converted bitmap shows.
  for (int32_t level = 0; level <= 3; ++level) {
    SCOPED_TRACE(level);
    TMipLevelResult res = dynamic_cast<TJpegBitmapStore*>(store.Get())->GetOriginal(level);
    ASSERT_TRUE(res.Bitmap);
    EXPECT_EQ(res.Bitmap->Width, 40);
    EXPECT_EQ(res.Bitmap->Height, 24);
    EXPECT_EQ(res.Bitmap->PixelFormat, PF_BGR8);
    EXPECT_EQ(Pixel24(res.Bitmap.Get(), 39, 23), (TFColor{0, 0, 0}));
    EXPECT_EQ(Pixel24(res.Bitmap.Get(), 5, 7), (TFColor{0, 0, 0}));
  }
}

TEST(JpegStore, OtherDataIsRefusedAndFailedDecodesAreReported) {
  // A PNG, half a start marker and no data at all: none may give a store, and the position must be
  // back at 2 after each.
  for (const TBytes& data : {SmallRgbPng(false), TBytes{0xFF}, TBytes{}}) {
    TRef<TStream> src = StreamAt2(data);
    EXPECT_FALSE(LoadJpegImage(src, u"x.jpg", false, nullptr));
    EXPECT_EQ(src->GetPosition(), 2);
  }
  // Damaged right after the start marker.
  TRef<TStream> damaged = StreamAt2(TBytes{0xFF, 0xD8, 0x00, 0x01, 0x02});
  // The capture starts before the damaged load and stays active for the failed decode further
  // down.
  test::TStdOutCapture out;
  EXPECT_FALSE(LoadJpegImage(damaged, u"x.jpg", false, nullptr));
  EXPECT_EQ(damaged->GetPosition(), 2);

  const TBytes jpeg = EncodeJpeg(64, 64, 3, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 1; });
  TRef<TBitmapStore> store = LoadJpegImage(StreamAt2(jpeg), u"x.jpg", false, nullptr);
  ASSERT_TRUE(store);
  const int64_t budget = MaxImagePixels;
  // The store was created under the normal budget, so the limit first bites in the decode: 64 x 64
  // is 4096 pixels, over 100. This separates a failed decode from a refused load.
  MaxImagePixels = 100;
  // Drops what earlier steps may have printed, so the message found below must come from this
  // decode.
  out.Clear();
  TMipLevelResult res = dynamic_cast<TJpegBitmapStore*>(store.Get())->GetOriginal(0);
  // The budget is a global shared with the other tests. It is restored before the checks, so it is
  // back in place whatever they find.
  MaxImagePixels = budget;
  EXPECT_FALSE(res.Bitmap);
  EXPECT_TRUE(out.Contains("Error Get Original JPEG Image")) << out.Text();
}

TEST(JpegStore, ProgressRunsFromTheDecodeToOne) {
  const TBytes jpeg =
      EncodeJpeg(64, 48, 3, [](int32_t x, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(x); });
  TRef<TBitmapStore> store = LoadJpegImage(StreamAt2(jpeg), u"p.jpg", false, nullptr);
  ASSERT_TRUE(store);
  std::vector<float> seen;
  // The callback is set after loading, so the values recorded come from the GetOriginal call
  // alone.
  store->OnProgress = [&](float v) {
    seen.push_back(v);
    return true;
  };
  ASSERT_TRUE(dynamic_cast<TJpegBitmapStore*>(store.Get())->GetOriginal(1).Bitmap);
  ASSERT_FALSE(seen.empty());
  // The last report must be exactly 1, and all reports must stay within 0 to 1. Whether they rise
  // steadily is not checked.
  EXPECT_EQ(seen.back(), 1.0f);
  for (float v : seen) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

// A file is refused when its data cannot hold the picture its header declares (the header was
// changed, or the file was cut far before its end), and loads, with the decoder's fill for what never
// arrived, while it can: the most compressed pictures of real encoders included.
TEST(LoaderStores, DataThatCannotHoldItsPictureIsRefused) {
  auto flat = [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 77; };
  // A JPEG of 16 x 16 whose frame header declares W x H.
  auto jpegDeclaring = [&](int32_t w, int32_t h) {
    TBytes b = EncodeJpeg(16, 16, 3, flat);
    // Looks for the baseline frame header, FF C0. After the marker come a two-byte length and one
    // precision byte, so the height is at offset 5 and the width at offset 7, high byte first:
    // 6000 is written as 17 70. The compressed data still covers only 16 x 16.
    for (size_t i = 2; i + 9 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        b[i + 5] = uint8_t(h >> 8), b[i + 6] = uint8_t(h), b[i + 7] = uint8_t(w >> 8), b[i + 8] = uint8_t(w);
        break;
      }
    return b;
  };
  // A busy pattern compresses poorly, so half of the file still holds a good share of the picture.
  // The cut keeps the headers at the front and loses the tail with the end marker.
  TBytes cutJpeg = EncodeJpeg(320, 240, 3, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(x * 7 ^ y * 13), p[1] = uint8_t(x * y), p[2] = uint8_t(x + y * 3);
  });
  cutJpeg.resize(cutJpeg.size() / 2);
  // Grey rows of zeros, each filter byte 0: the deflater's best case.
  auto zeroPng = [](uint32_t w, uint32_t h, uint32_t rowsHeld) {
    // A row takes one filter byte and 3 * w sample bytes. With w = 8000 one row is 24,001 bytes,
    // against 144,006,000 for the declared 6000 rows; the 2000 x 2000 case holds all its rows.
    return PngFile({IHDR(w, h, 8, 2), Chunk("IDAT", Deflate(TBytes(size_t(rowsHeld) * (3 * w + 1), 0))),
                    Chunk("IEND", {})});
  };
  const struct {
    const char* Name;
    TBytes File;
    std::u16string FileName;
    bool Loads;
  } cases[] = {
      {"JPEG declaring 8000 x 6000 with the data of 16 x 16", jpegDeclaring(8000, 6000), u"a.jpg", false},
      {"JPEG cut in half", cutJpeg, u"a.jpg", true},
      {"JPEG of one colour, 2400 x 1600", EncodeJpeg(2400, 1600, 3, flat), u"a.jpg", true},
      {"progressive JPEG of one colour", EncodeJpeg(2400, 1600, 3, flat, true), u"a.jpg", true},
      {"PNG declaring 8000 x 6000 with one row", zeroPng(8000, 6000, 1), u"a.png", false},
      {"PNG of zeros, 2000 x 2000", zeroPng(2000, 2000, 2000), u"a.png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TStream> stream = StreamAt2(c.File);
    TRef<TBitmapStore> store = LoadStore(stream, c.FileName, false, nullptr);
    ASSERT_EQ(bool(store), c.Loads);
    if (!store) {
      EXPECT_EQ(stream->GetPosition(), 2);
      continue;
    }
    // Asking for level 0 forces the pixels to be decoded, so a case marked as loading has to do
    // more than get its header accepted.
    TBitmap* level0 = store->GetBitmap(0, nullptr, nullptr);
    ASSERT_TRUE(level0);
    EXPECT_EQ(level0->Width, store->Params.Size.cx);
  }
}

TEST(PngStore, DecodesLevelZeroOnceAndKeepsSizeOnFailure) {
  TRef<TStream> src = StreamAt2(SmallRgbPng(false));
  TRef<TBitmapStore> store = LoadPngImage(src, u"a.png", false, nullptr);
  ASSERT_TRUE(store);
  auto* pngStore = dynamic_cast<TPngBitmapStore*>(store.Get());
  ASSERT_TRUE(pngStore);
  EXPECT_EQ(store->Params.Size, (TSize{2, 2}));
  // PNG has no scaled decode, so only level 0 is served. Asking for level 1 first also shows that
  // the refusal does not use up the decoder needed next.
  EXPECT_FALSE(pngStore->GetOriginal(1).Bitmap);
  TMipLevelResult first = pngStore->GetOriginal(0);
  ASSERT_TRUE(first.Bitmap);
  EXPECT_TRUE(first.Owned);
  // The file's first pixel is red, and TFColor lists blue first, hence {0, 0, 255}.
  EXPECT_EQ(Pixel24(first.Bitmap.Get(), 0, 0), (TFColor{0, 0, 255}));
  // The decoder object is dropped after the first decode, so a second request for level 0 finds
  // nothing. A caller has to keep the bitmap it was given.
  EXPECT_FALSE(pngStore->Png);
  EXPECT_FALSE(pngStore->GetOriginal(0).Bitmap);

  // An RGB image with tRNS: the copy is refused, so the level is a blank bitmap of its size and format.
  store = LoadPngImage(StreamAt2(SmallRgbPng(true)), u"t.png", false, nullptr);
  ASSERT_TRUE(store);
  TMipLevelResult blank = dynamic_cast<TPngBitmapStore*>(store.Get())->GetOriginal(0);
  ASSERT_TRUE(blank.Bitmap);
  EXPECT_EQ(blank.Bitmap->Width, 2);
  EXPECT_EQ(blank.Bitmap->Height, 2);
  EXPECT_EQ(blank.Bitmap->PixelFormat, store->Params.PixelFormat);
  // The buffer for one row of two pixels starts as 0xAA, so zeros can only come from the bitmap
  // itself.
  std::vector<uint8_t> bytes(size_t(2 * store->Params.PixelFormat->BytesPerPixel), 0xAA);
  for (int32_t y = 0; y < 2; ++y) {
    blank.Bitmap->GetPixels(bytes, 0, 0, y, 2);
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
  }

  // The start of a JPEG, a PNG signature with no chunks after it, and an empty input.
  for (const TBytes& data : {TBytes{0xFF, 0xD8, 0xFF}, TBytes{137, 80, 78, 71, 13, 10, 26, 10}, TBytes{}}) {
    TRef<TStream> bad = StreamAt2(data);
    EXPECT_FALSE(LoadPngImage(bad, u"b.png", false, nullptr));
    EXPECT_EQ(bad->GetPosition(), 2);
  }
}

TEST(BmpStore, LoadsThroughTheRegistryAndTurnsErrorsIntoNil) {
  // 1 x 1, 32 bits, alpha 0: opaque, since the loader fixes alpha.
  TBytes bmp{'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
             0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 32, 0};
  // The headers take 14 + 40 = 54 bytes, which is also the pixel offset stored at byte 10. The
  // fields not listed above become zero, and the four pixel bytes bring the file to its declared
  // 58.
  bmp.resize(54, 0);
  bmp.insert(bmp.end(), {10, 20, 30, 0});
  TRef<TImage> image = LoadImage(StreamAt2(bmp).Get(), u"one.bmp");
  ASSERT_TRUE(image);
  TBitmap* level0 = image->GetOriginalBitmap();
  ASSERT_TRUE(level0);
  std::vector<TFColorA> px(1);
  level0->GetPixels32(px, 0, 0, 0, 1);
  EXPECT_EQ(px[0], (TFColorA{10, 20, 30, 255}));

  // An 8-bit file whose colour table is cut short: the stream error becomes nil, position restored.
  TBytes shortTable = bmp;
  // Byte 28 is the bit depth. With 8 bits and a colour count of 0 the table should have 256
  // entries of four bytes, but only 6 bytes follow the headers.
  shortTable[28] = 8;
  shortTable.resize(60);
  shortTable[2] = 60;
  TRef<TStream> src = StreamAt2(shortTable);
  EXPECT_FALSE(LoadBmpImage(src, u"s.bmp", false, nullptr));
  EXPECT_EQ(src->GetPosition(), 2);
  // A container image under a ".bmp" name is left to the container loader.
  TRef<TStream> gfx = StreamAt2(TBytes{'Q', 'X', 'G', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(LoadBmpImage(gfx, u"g.bmp", false, nullptr));
  EXPECT_EQ(gfx->GetPosition(), 2);
}

// 16 x 8: left half (200, 40, 40), right half (40, 60, 200); with alpha the top half is 255, the
// bottom half 96.
TBytes HeicFixture(bool alpha, const TBytes& icc = {}) {
  std::vector<uint8_t> rgba(16 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
      const bool left = x < 8;
      p[0] = left ? 200 : 40;
      p[1] = left ? 40 : 60;
      p[2] = left ? 40 : 200;
      // Without alpha the fourth byte is 255 throughout; with it, rows 4 to 7 get 96.
      p[3] = alpha && y >= 4 ? 96 : 255;
    }
  TBytes out;
  std::string error;
  // A fatal assertion cannot be used in a function that returns a value, so a failed encode is
  // recorded and the output is still returned. The decode test checks it for emptiness.
  EXPECT_TRUE(EncodeHeic(16, 8, rgba, alpha, out, error, icc)) << error;
  return out;
}

TEST(HeicStore, DecodesTestEncodedImages) {
  struct TCase {
    bool Alpha;
    TPixelFormat* Format;
  };
  for (const TCase& c : {TCase{false, PF_BGRX8}, TCase{true, PF_RGBA8}}) {
    SCOPED_TRACE(c.Alpha);
    const TBytes heic = HeicFixture(c.Alpha);
    ASSERT_FALSE(heic.empty());
    TRef<TBitmapStore> store = LoadStore(StreamAt2(heic), u"pic.heic", false, nullptr);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Params.Size, (TSize{16, 8}));
    EXPECT_EQ(store->Params.PixelFormat, c.Format);
    TBitmap* bmp = store->GetBitmap(0, nullptr, nullptr);
    ASSERT_TRUE(bmp);
    // Rows as R, G, B, A (or padding) bytes.
    auto near = [&](int32_t x, int32_t y, int r, int g, int b, int a) {
      std::vector<uint8_t> px(4);
      bmp->GetPixels(px, 0, x, y, 1);
      EXPECT_NEAR(px[0], r, 4) << x << "," << y;
      EXPECT_NEAR(px[1], g, 4) << x << "," << y;
      EXPECT_NEAR(px[2], b, 4) << x << "," << y;
      if (c.Alpha) {
        EXPECT_NEAR(px[3], a, 4) << x << "," << y;
      }
    };
    near(2, 1, 200, 40, 40, 255);
    near(13, 2, 40, 60, 200, 255);
    near(3, 6, 200, 40, 40, 96);
    near(12, 7, 40, 60, 200, 96);
  }
  // Besides a PNG and no data, this tries a well-formed 12-byte "ftyp" box whose brand is "xxxx":
  // the box type alone must not be enough.
  for (const TBytes& data :
       {SmallRgbPng(false), TBytes{0, 0, 0, 12, 'f', 't', 'y', 'p', 'x', 'x', 'x', 'x'}, TBytes{}}) {
    TRef<TStream> src = StreamAt2(data);
    EXPECT_FALSE(LoadHeicImage(src, u"x.heic", false, nullptr));
    EXPECT_EQ(src->GetPosition(), 2);
  }
}

TEST(LoaderStores, EmbeddedProfilesGoOnTheStore) {
  const TBytes jpeg = EncodeJpeg(16, 16, 3, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 90; });
  struct TCase {
    const char* Name;
    TBytes Data;
    std::u16string FileName;
    int Kind;  // 0 none, 1 the shared sRGB, 2 a profile of its own named after the file
  };
  const std::vector<TCase> cases = {
      {"JPEG without", jpeg, u"a.jpg", 0},
      {"JPEG sRGB", WithJpegIcc(jpeg, IccData(true)), u"b.jpg", 1},
      {"JPEG other", WithJpegIcc(jpeg, IccData(false)), u"c.jpg", 2},
      {"PNG without", SmallRgbPng(false), u"d.png", 0},
      {"PNG sRGB", PngWithIcc(IccData(true)), u"e.png", 1},
      {"PNG other", PngWithIcc(IccData(false)), u"f.png", 2},
      {"HEIC without", HeicFixture(false), u"g.heic", 0},
      {"HEIC other", HeicFixture(false, IccData(false)), u"h.heic", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TStream> src = StreamAt2(c.Data);
    TRef<TBitmapStore> store = LoadStore(src, c.FileName, false, nullptr);
    ASSERT_TRUE(store);
    // The stream stays after the image data, not where the profile search left it.
    EXPECT_GT(src->GetPosition(), 2);
    switch (c.Kind) {
      case 0:
        EXPECT_FALSE(store->ColorProfile);
        break;
      case 1:
        // Compares pointers, not contents: a recognised sRGB profile must resolve to the one
        // shared object instead of a new copy.
        EXPECT_EQ(store->ColorProfile.Get(), sRGB.Get());
        break;
      default:
        ASSERT_TRUE(store->ColorProfile);
        EXPECT_NE(store->ColorProfile.Get(), sRGB.Get());
        // A profile of its own carries the file name given to the loader, which is why the cases
        // use different names.
        EXPECT_EQ(store->ColorProfile->Name, c.FileName);
    }
  }
}

TEST(LoaderStores, AudioPictureLoadsFromItsString) {
  // Runs the built-in picture through the general loading path, including the search for an
  // embedded profile.
  TRef<TImage> image = LoadImageFromStrRes(MUSICO_PNG, u"x.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.Size, (TSize{256, 256}));
  ASSERT_TRUE(image->Params.PixelFormat);
  EXPECT_TRUE(image->Params.PixelFormat->HasAlpha);
  EXPECT_EQ(image->Store->ColorProfile.Get(), sRGB.Get());
  // The corner outside the sheet is transparent, the sheet's middle is opaque.
  TBitmap* bmp = image->Store->GetBitmap(0, PF_BGRA8, nullptr);
  ASSERT_TRUE(bmp);
  std::vector<TFColorA> px(1);
  // x = 255 in row 0 is the last pixel of the top row in this 256 x 256 picture.
  bmp->GetPixels32(px, 0, 255, 0, 1);
  EXPECT_EQ(px[0].A, 0);
  bmp->GetPixels32(px, 0, 60, 200, 1);
  EXPECT_EQ(px[0].A, 255);
}

}  // namespace
}  // namespace orv
