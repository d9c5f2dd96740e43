#include "imaging/qxBitmapLoader.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

void Put16(TBytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

void Put32(TBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void Append(TBytes& b, const TBytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

// A BMP file or icon image made from its parts; the offsets and sizes follow from them unless set.
struct TBmpFile {
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint16_t Planes = 1;
  uint32_t HeaderSize = 40;
  uint32_t ClrUsed = 0;
  TBytes Table;   // colour table or masks, as stored
  TBytes Pixels;  // pixel data, as stored
  bool Icon = false;
  int64_t FileSizeExtra = 0;

  TBytes Build() const {
    TBytes header(HeaderSize < 40 ? 40 : HeaderSize, 0);
    Put32(header, 0, HeaderSize);
    Put32(header, 4, uint32_t(Width));
    Put32(header, 8, uint32_t(Height));
    Put16(header, 12, Planes);
    Put16(header, 14, BitCount);
    Put32(header, 16, Compression);
    Put32(header, 32, ClrUsed);
    TBytes out;
    if (!Icon) {
      out.assign(14, 0);
      out[0] = 'B';
      out[1] = 'M';
      const size_t offset = 14 + header.size() + Table.size();
      Put32(out, 2, uint32_t(int64_t(offset + Pixels.size()) + FileSizeExtra));
      Put32(out, 10, uint32_t(offset));
    }
    Append(out, header);
    Append(out, Table);
    Append(out, Pixels);
    return out;
  }
};

TBytes Bytes(std::initializer_list<int> values) {
  TBytes b;
  for (int v : values) b.push_back(uint8_t(v));
  return b;
}

TBytes Quads(std::initializer_list<TFColorA> colors) {
  TBytes b;
  for (const TFColorA& c : colors) Append(b, Bytes({c.B, c.G, c.R, c.A}));
  return b;
}

// A stream holding Prefix junk bytes and then Data, positioned on Data, so restoring is visible.
TRef<TMemoryStream> StreamOf(const TBytes& data, int prefix = 3) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  TBytes all(size_t(prefix), 0xEE);
  Append(all, data);
  s->WriteBuffer(std::span<const uint8_t>(all));
  s->SetPosition(prefix);
  return s;
}

TFColor Px24(TDirectBitmap* b, int x, int y) {
  return b->Rows24[size_t(y)][size_t(x)];
}

TFColorA Px32(TDirectBitmap* b, int x, int y) {
  return b->Rows32[size_t(y)][size_t(x)];
}

TEST(BmpReading, PositiveHeightIsBottomUpNegativeKeepsFileOrder) {
  TBmpFile f;
  f.Width = 3;
  f.Height = 2;
  // Row length 9 padded to 12. File row 0 holds (1,2,3)(4,5,6)(7,8,9), file row 1 (10..18).
  f.Pixels = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
  for (int32_t height : {2, -2}) {
    SCOPED_TRACE(height);
    f.Height = height;
    TRef<TMemoryStream> s = StreamOf(f.Build());
    TRef<TDirectBitmap> bmp = LoadBitmap(s.Get(), false);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->PixelFormat, PF_BGR8);
    EXPECT_EQ(bmp->Width, 3);
    EXPECT_EQ(bmp->Height, 2);
    const int firstRow = height > 0 ? 1 : 0;
    EXPECT_EQ(Px24(bmp.Get(), 0, firstRow), (TFColor{1, 2, 3}));
    EXPECT_EQ(Px24(bmp.Get(), 2, firstRow), (TFColor{7, 8, 9}));
    EXPECT_EQ(Px24(bmp.Get(), 1, 1 - firstRow), (TFColor{13, 14, 15}));
  }
}

TEST(BmpReading, SixteenBitFormatsFollowTheGreenMask) {
  struct TCase {
    uint32_t Compression, Red, Green, Blue;
    TPixelFormat* Expected;  // nil: refused
  };
  const std::vector<TCase> cases = {
      {3, 0xF800, 0x07E0, 0x001F, PF_RGB565},
      {3, 0x7C00, 0x03E0, 0x001F, PF_RGB555},
      {3, 0xF800, 0x07C0, 0x001F, nullptr},
      {3, 0x0000, 0x0000, 0x0000, nullptr},
      {0, 0, 0, 0, PF_RGB555},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Green);
    TBmpFile f;
    f.Width = 2;
    f.BitCount = 16;
    f.Compression = c.Compression;
    if (c.Compression == 3) {
      f.Table.assign(12, 0);
      Put32(f.Table, 0, c.Red);
      Put32(f.Table, 4, c.Green);
      Put32(f.Table, 8, c.Blue);
    }
    f.Pixels = Bytes({0x34, 0x12, 0xFF, 0x7F});
    // A 124-byte header holds the masks itself, at byte 40; nothing follows it.
    TBmpFile v5 = f;
    v5.HeaderSize = 124;
    v5.Table.clear();
    TBytes v5File = v5.Build();
    if (c.Compression == 3) std::copy(f.Table.begin(), f.Table.end(), v5File.begin() + 14 + 40);
    TRef<TDirectBitmap> fromV5 = LoadBitmap(StreamOf(v5File).Get(), false);
    EXPECT_EQ(bool(fromV5), c.Expected != nullptr);
    if (fromV5) {
      EXPECT_EQ(fromV5->PixelFormat, c.Expected);
      EXPECT_EQ(fromV5->Rows16[0][1], 0x7FFF);
    }
    TRef<TMemoryStream> s = StreamOf(f.Build());
    TRef<TDirectBitmap> bmp = LoadBitmap(s.Get(), false);
    if (!c.Expected) {
      EXPECT_FALSE(bmp);
      EXPECT_EQ(s->GetPosition(), 3);
      continue;
    }
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->PixelFormat, c.Expected);
    // The words go in as stored.
    EXPECT_EQ(bmp->Rows16[0][0], 0x1234);
    EXPECT_EQ(bmp->Rows16[0][1], 0x7FFF);
  }
}

TEST(BmpReading, FixAlphaOpensOnlyFullyTransparentImages) {
  struct TCase {
    uint8_t Alpha0, Alpha1;
    bool FixAlpha;
    uint8_t Expected0, Expected1;
  };
  const std::vector<TCase> cases = {
      {0, 0, true, 255, 255},
      {0, 0, false, 0, 0},
      {0, 7, true, 0, 7},
  };
  for (const TCase& c : cases) {
    TBmpFile f;
    f.Width = 2;
    f.BitCount = 32;
    f.Pixels = Bytes({10, 20, 30, c.Alpha0, 40, 50, 60, c.Alpha1});
    TRef<TMemoryStream> s = StreamOf(f.Build());
    TRef<TDirectBitmap> bmp = LoadBitmap(s.Get(), c.FixAlpha);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->PixelFormat, PF_BGRA8);
    EXPECT_EQ(Px32(bmp.Get(), 0, 0), (TFColorA{10, 20, 30, c.Expected0}));
    EXPECT_EQ(Px32(bmp.Get(), 1, 0), (TFColorA{40, 50, 60, c.Expected1}));
  }
}

TEST(BmpReading, PaletteImagesUnpackAndLookUp) {
  // 8-bit with colours-used 2: indices past the two entries are black.
  TBmpFile f8;
  f8.Width = 4;
  f8.BitCount = 8;
  f8.ClrUsed = 2;
  f8.Table = Quads({{1, 2, 3, 0}, {4, 5, 6, 0}});
  f8.Pixels = Bytes({1, 0, 2, 255});
  TRef<TMemoryStream> s = StreamOf(f8.Build());
  TRef<TDirectBitmap> bmp = LoadBitmap(s.Get(), false);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(Px24(bmp.Get(), 0, 0), (TFColor{4, 5, 6}));
  EXPECT_EQ(Px24(bmp.Get(), 1, 0), (TFColor{1, 2, 3}));
  EXPECT_EQ(Px24(bmp.Get(), 2, 0), (TFColor{0, 0, 0}));
  EXPECT_EQ(Px24(bmp.Get(), 3, 0), (TFColor{0, 0, 0}));

  // 1-bit, 10 pixels (two bytes, bit 7 first) and 4-bit, 3 pixels (high nibble first).
  TBmpFile f1;
  f1.Width = 10;
  f1.BitCount = 1;
  f1.Table = Quads({{0, 0, 0, 0}, {9, 9, 9, 0}});
  f1.Pixels = Bytes({0b10100000, 0b01000000, 0, 0});
  bmp = LoadBitmap(StreamOf(f1.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  std::string bits;
  for (int x = 0; x < 10; ++x) bits += Px24(bmp.Get(), x, 0).B == 9 ? '1' : '0';
  EXPECT_EQ(bits, "1010000001");

  TBmpFile f4;
  f4.Width = 3;
  f4.BitCount = 4;
  TBytes table(16 * 4, 0);
  for (int i = 0; i < 16; ++i) table[size_t(i) * 4] = uint8_t(i * 10);
  f4.Table = table;
  f4.Pixels = Bytes({0x2F, 0x70, 0, 0});
  bmp = LoadBitmap(StreamOf(f4.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(Px24(bmp.Get(), 0, 0).B, 20);
  EXPECT_EQ(Px24(bmp.Get(), 1, 0).B, 150);
  EXPECT_EQ(Px24(bmp.Get(), 2, 0).B, 70);
}

TEST(BmpReading, SixtyFourBitKeepsSixteenBitChannels) {
  TBmpFile f;
  f.BitCount = 64;
  f.Pixels = Bytes({0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0xFF, 0xFF});
  TRef<TDirectBitmap> bmp = LoadBitmap(StreamOf(f.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->PixelFormat, PF_BGRA16);
  EXPECT_EQ(bmp->Rows16[0], (std::vector<uint16_t>{0x1001, 0x2002, 0x3003, 0xFFFF}));
}

TEST(BmpReading, RleRowsDecode) {
  // RLE8, 4 x 3, bottom-up: run, end of line, odd literal (padded), end of line, delta, run, end.
  TBmpFile f;
  f.Width = 4;
  f.Height = 3;
  f.BitCount = 8;
  f.Compression = 1;
  TBytes table(256 * 4, 0);
  for (int i = 0; i < 256; ++i) table[size_t(i) * 4 + 2] = uint8_t(i);  // red = index
  f.Table = table;
  f.Pixels = Bytes({3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 0, 1, 9, 0, 1});
  TRef<TDirectBitmap> bmp = LoadBitmap(StreamOf(f.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  auto row = [&](int y) {
    std::vector<int> r;
    for (int x = 0; x < 4; ++x) r.push_back(Px24(bmp.Get(), x, y).R);
    return r;
  };
  EXPECT_EQ(row(2), (std::vector<int>{7, 7, 7, 0}));  // file row 0
  EXPECT_EQ(row(1), (std::vector<int>{1, 2, 3, 0}));  // file row 1
  EXPECT_EQ(row(0), (std::vector<int>{0, 0, 9, 0}));  // file row 2, two columns right of its start

  // RLE4, 6 x 1: a run of 3 alternating nibbles, then a literal of 3 nibbles in two bytes.
  TBmpFile f4;
  f4.Width = 6;
  f4.BitCount = 4;
  f4.Compression = 2;
  TBytes table4(16 * 4, 0);
  for (int i = 0; i < 16; ++i) table4[size_t(i) * 4 + 2] = uint8_t(i);
  f4.Table = table4;
  f4.Pixels = Bytes({3, 0xAB, 0, 3, 0xCD, 0xE0, 0, 1});
  bmp = LoadBitmap(StreamOf(f4.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  std::vector<int> r4;
  for (int x = 0; x < 6; ++x) r4.push_back(Px24(bmp.Get(), x, 0).R);
  EXPECT_EQ(r4, (std::vector<int>{0xA, 0xB, 0xA, 0xC, 0xD, 0xE}));
}

TEST(BmpReading, DamagedRleFailsWithThePositionRestored) {
  const std::vector<TBytes> damaged = {
      Bytes({7, 1}),              // a run past the last pixel of 3 x 2
      Bytes({0, 2, 2, 1, 2, 1}),  // delta into the last row, then a run past its end
      Bytes({0, 4, 1, 2}),        // literal cut short
      Bytes({2}),                 // run without its value
  };
  for (const TBytes& data : damaged) {
    TBmpFile f;
    f.Width = 3;
    f.Height = 2;
    f.BitCount = 8;
    f.Compression = 1;
    f.Table = TBytes(256 * 4, 0);
    f.Pixels = data;
    TRef<TMemoryStream> s = StreamOf(f.Build());
    EXPECT_FALSE(LoadBitmap(s.Get(), false));
    EXPECT_EQ(s->GetPosition(), 3);
  }
}

TEST(BmpReading, RefusalsRestoreThePosition) {
  struct TCase {
    const char* Name;
    TBmpFile File;
  };
  auto make = [](auto change) {
    TBmpFile f;
    f.Pixels = TBytes(4, 0);
    change(f);
    return f;
  };
  const std::vector<TCase> cases = {
      {"file size past the data", make([](TBmpFile& f) { f.FileSizeExtra = 1; })},
      {"short header", make([](TBmpFile& f) { f.HeaderSize = 12; })},
      {"width 0", make([](TBmpFile& f) { f.Width = 0; })},
      {"height 0", make([](TBmpFile& f) { f.Height = 0; })},
      {"two planes", make([](TBmpFile& f) { f.Planes = 2; })},
      {"compression 6", make([](TBmpFile& f) { f.Compression = 6; })},
      {"embedded PNG", make([](TBmpFile& f) { f.BitCount = 0, f.Compression = 5; })},
      {"RLE8 on 4 bits",
       make([](TBmpFile& f) { f.BitCount = 4, f.Compression = 1, f.Table = TBytes(64, 0); })},
      {"RLE on 1 bit", make([](TBmpFile& f) { f.BitCount = 1, f.Compression = 2, f.Table = TBytes(8, 0); })},
      {"RLE on 24 bits", make([](TBmpFile& f) { f.Compression = 1; })},
      {"depth 2", make([](TBmpFile& f) { f.BitCount = 2; })},
      {"past the pixel budget", make([](TBmpFile& f) { f.Width = 1 << 15, f.Height = -(1 << 14); })},
      {"rows cut short in a palette image", make([](TBmpFile& f) {
         f.Width = 9, f.BitCount = 8, f.Table = TBytes(1024, 0), f.Pixels = TBytes(3, 0);
       })},
  };
  const int64_t saved = MaxImagePixels;
  MaxImagePixels = int64_t(1) << 28;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TMemoryStream> s = StreamOf(c.File.Build());
    EXPECT_FALSE(LoadBitmap(s.Get(), false));
    EXPECT_EQ(s->GetPosition(), 3);
  }
  MaxImagePixels = saved;

  TRef<TMemoryStream> notBmp = StreamOf(Bytes({'Q', 'X', 'G', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(LoadBitmap(notBmp.Get(), false));
  EXPECT_EQ(notBmp->GetPosition(), 3);
  TRef<TMemoryStream> tiny = StreamOf(Bytes({'B', 'M'}));
  EXPECT_FALSE(LoadBitmap(tiny.Get(), false));
  EXPECT_EQ(tiny->GetPosition(), 3);
}

TEST(BmpReading, NonPaletteRowsTheDataMissesStayZero) {
  TBmpFile f;
  f.Width = 2;
  f.Height = -2;
  f.Pixels = Bytes({1, 2, 3, 4, 5});  // row 0 cut after five bytes, row 1 missing
  TRef<TDirectBitmap> bmp = LoadBitmap(StreamOf(f.Build()).Get(), false);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(Px24(bmp.Get(), 0, 0), (TFColor{1, 2, 3}));
  EXPECT_EQ(Px24(bmp.Get(), 1, 0), (TFColor{4, 5, 0}));
  EXPECT_EQ(Px24(bmp.Get(), 0, 1), (TFColor{0, 0, 0}));
}

// Data that ends before the picture does: what arrived is shown and the rest filled (zero, or colour
// 0 of run-length data) while the data holds about half the picture or the rest is small; a header
// that declares far more than its file holds gives no picture, and nothing of its size is made.
TEST(BmpReading, DataEndingEarlyIsFilledOnlyWhileTheDataHoldsThePicture) {
  // Colour i is red i, except colour 0, which is blue 200: the fill of run-length data shows.
  TBytes table(256 * 4, 0);
  for (int i = 1; i < 256; ++i) table[size_t(i) * 4 + 2] = uint8_t(i);
  table[0] = 200;
  const TFColor fill{200, 0, 0};
  auto rle = [&](int32_t height, uint32_t compression, TBytes pixels) {
    TBmpFile f;
    f.Width = 4;
    f.Height = height;
    f.BitCount = compression == 1 ? 8 : 4;
    f.Compression = compression;
    f.Table = TBytes(table.begin(), table.begin() + (compression == 1 ? 1024 : 64));
    f.Pixels = std::move(pixels);
    return f;
  };
  auto plain = [](int32_t height, TBytes pixels) {
    TBmpFile f;
    f.Width = 4;
    f.Height = height;
    f.Pixels = std::move(pixels);
    return f;
  };
  // A picture that declares 2^22 rows of four pixels: within the budgets, far beyond its data.
  const int32_t tall = -(1 << 22);
  const struct {
    const char* Name;
    TBmpFile File;
    bool Loads;
    int32_t Arrived;  // pixels in file order (top-down files) that the data holds; the rest are the fill
  } cases[] = {
      {"RLE8 cut after its first row", rle(-4, 1, Bytes({4, 7, 0, 0})), true, 4},
      {"RLE4 cut inside its second row", rle(-4, 2, Bytes({4, 0x77, 0, 0, 2, 0x77})), true, 6},
      {"RLE8 ending with the end code early", rle(-4, 1, Bytes({4, 7, 0, 1})), true, 4},
      {"RLE8 cut, declaring 2^22 rows", rle(tall, 1, Bytes({4, 7, 0, 0})), false, 0},
      {"RLE4 cut, declaring 2^22 rows", rle(tall, 2, Bytes({4, 0x77, 0, 0})), false, 0},
      {"24 bits cut after its first row", plain(-4, TBytes(12, 7)), true, 4},
      {"24 bits cut, declaring 2^22 rows", plain(tall, TBytes(12, 7)), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TMemoryStream> s = StreamOf(c.File.Build());
    TRef<TDirectBitmap> bmp = LoadBitmap(s.Get(), false);
    ASSERT_EQ(bool(bmp), c.Loads);
    if (!bmp) {
      EXPECT_EQ(s->GetPosition(), 3);
      continue;
    }
    ASSERT_EQ(bmp->Height, 4);
    const bool runLength = c.File.Compression != 0;
    const TFColor arrived = runLength ? TFColor{0, 0, 7} : TFColor{7, 7, 7};
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) {
        const TFColor want = y * 4 + x < c.Arrived ? arrived : runLength ? fill : TFColor{0, 0, 0};
        ASSERT_EQ(Px24(bmp.Get(), x, y), want) << x << "," << y;
      }
  }
}

TEST(BmpReading, ShortColourTableRaisesTheStreamError) {
  for (bool icon : {false, true}) {
    TBmpFile f;
    f.Icon = icon;
    f.Height = icon ? 2 : 1;
    f.BitCount = 8;
    f.Table = TBytes(100, 0);  // 25 of 256 entries, then the data ends
    TRef<TMemoryStream> s = StreamOf(f.Build());
    if (icon)
      EXPECT_THROW(LoadIcoBitmap(s.Get()), EStreamReadError);
    else
      EXPECT_THROW(LoadBitmap(s.Get(), false), EStreamReadError);
    EXPECT_EQ(s->GetPosition(), 3);
  }
}

TEST(BmpReading, InfoHeaderNeedsFortyBytes) {
  TRef<TMemoryStream> s = StreamOf(TBytes(39, 0), 0);
  TBitmapInfoHeader h;
  EXPECT_FALSE(LoadBitmapInfoHeader(s.Get(), h));
  EXPECT_EQ(s->GetPosition(), 0);
  TBmpFile f;
  f.Icon = true;
  f.Width = 7;
  f.Height = -5;
  f.BitCount = 32;
  s = StreamOf(f.Build(), 0);
  ASSERT_TRUE(LoadBitmapInfoHeader(s.Get(), h));
  EXPECT_EQ(s->GetPosition(), 40);
  EXPECT_EQ(h.Width, 7);
  EXPECT_EQ(h.Height, -5);
  EXPECT_EQ(h.BitCount, 32);
}

// A 16 x 16 4-bit icon: colour rows of index 1 and an AND mask whose only set bit is the leftmost
// of its last file row, which is the image's top row (rows are stored bottom-up).
TEST(IcoReading, AndMaskMakesPixelsTransparent) {
  TBmpFile f;
  f.Icon = true;
  f.Width = 16;
  f.Height = 32;
  f.BitCount = 4;
  f.Table = TBytes(16 * 4, 0);
  f.Table[4] = 50;       // entry 1: blue 50
  f.Table[4 + 3] = 123;  // its reserved byte; the mask decides alpha
  TBytes colour(16 * 8, 0x11);
  TBytes mask(16 * 4, 0);
  mask[15 * 4] = 0x80;  // last file row = top image row, leftmost bit
  f.Pixels = colour;
  Append(f.Pixels, mask);
  TRef<TMemoryStream> s = StreamOf(f.Build());
  TRef<TDirectBitmap> bmp = LoadIcoBitmap(s.Get());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->PixelFormat, PF_BGRA8);
  EXPECT_EQ(bmp->Width, 16);
  EXPECT_EQ(bmp->Height, 16);
  EXPECT_EQ(Px32(bmp.Get(), 0, 0).A, 0);
  EXPECT_EQ(Px32(bmp.Get(), 1, 0), (TFColorA{50, 0, 0, 255}));
  EXPECT_EQ(Px32(bmp.Get(), 0, 15), (TFColorA{50, 0, 0, 255}));
}

TEST(IcoReading, DepthsAndAlpha) {
  // 2 x 1 icons (stored height 2), mask bit set on the second pixel.
  const TBytes mask = Bytes({0x40, 0, 0, 0});
  struct TCase {
    const char* Name;
    uint16_t BitCount;
    TBytes Pixels;
    TFColorA Expected0, Expected1;
  };
  const std::vector<TCase> cases = {
      {"24-bit", 24, Bytes({1, 2, 3, 4, 5, 6, 0, 0}), {1, 2, 3, 255}, {4, 5, 6, 0}},
      {"32-bit with alpha keeps it, no mask",
       32,
       Bytes({1, 2, 3, 9, 4, 5, 6, 200}),
       {1, 2, 3, 9},
       {4, 5, 6, 200}},
      {"32-bit without alpha uses the mask",
       32,
       Bytes({1, 2, 3, 0, 4, 5, 6, 0}),
       {1, 2, 3, 255},
       {4, 5, 6, 0}},
      {"16-bit 555", 16, Bytes({0x1F, 0x00, 0x00, 0x7C}), {255, 0, 0, 255}, {0, 0, 255, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpFile f;
    f.Icon = true;
    f.Width = 2;
    f.Height = 2;
    f.BitCount = c.BitCount;
    f.Pixels = c.Pixels;
    Append(f.Pixels, mask);
    TRef<TDirectBitmap> bmp = LoadIcoBitmap(StreamOf(f.Build()).Get());
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->PixelFormat, PF_BGRA8);
    EXPECT_EQ(Px32(bmp.Get(), 0, 0), c.Expected0);
    EXPECT_EQ(Px32(bmp.Get(), 1, 0), c.Expected1);
  }

  TBmpFile f64;
  f64.Icon = true;
  f64.Height = 2;
  f64.BitCount = 64;
  f64.Pixels = TBytes(16, 0);
  TRef<TMemoryStream> s = StreamOf(f64.Build());
  EXPECT_FALSE(LoadIcoBitmap(s.Get()));
  EXPECT_EQ(s->GetPosition(), 3);
}

TEST(IcoReading, PaletteIconsIgnoreTheCompression) {
  TBmpFile f;
  f.Icon = true;
  f.Width = 2;
  f.Height = 2;
  f.BitCount = 8;
  f.Compression = 1;
  f.ClrUsed = 1;
  f.Table = Quads({{7, 8, 9, 0}});
  f.Pixels = Bytes({0, 1, 0, 0, 0, 0, 0, 0});
  TRef<TDirectBitmap> bmp = LoadIcoBitmap(StreamOf(f.Build()).Get());
  ASSERT_TRUE(bmp);
  EXPECT_EQ(Px32(bmp.Get(), 0, 0), (TFColorA{7, 8, 9, 255}));
  // Entries past colours-used are transparent black; the clear mask bit makes them opaque black.
  EXPECT_EQ(Px32(bmp.Get(), 1, 0), (TFColorA{0, 0, 0, 255}));
}

}  // namespace
}  // namespace orv
