/*
 * Writes small bitmaps, rows and byte arrays into memory streams or temporary files and checks the
 * result byte by byte or by reading it back. Three writers are covered: WriteBmpToStream and
 * WriteBmpToFile for whole bitmaps, TBitmapSaveHelper for pictures handed over row by row between
 * Open and Close, and EncodeTiffRLE for run-length data. The Get helpers and Written pick fields
 * out of the output, and LoadBitmap or DecodeTiffRLE serves as the inverse in the round trips.
 * Refused calls are checked twice: by their result or the assertion text on standard output, and
 * by the output staying unchanged.
 */
#include "imaging/qxBitmapSaver.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxBitmapLoader.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
// sign bit of an int. Nothing checks the range: at + 3 must lie inside b, which is why the tests
// assert the size first.
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}

TBytes Written(TMemoryStream* s) {
  return TBytes(s->Bytes().begin(), s->Bytes().end());
}

// Every byte of the bitmap's storage gets a distinct value, so swapped rows or channels show.
void FillPattern(TDirectBitmap* bmp) {
  // Only pixel bytes are filled, not padding a row may have. Row y starts at 31y + 1 and rises by
  // 7 per byte, so byte 2 of row 1 is 31 + 14 + 1 = 46.
  const int32_t rowBytes = bmp->Width * bmp->PixelFormat->BytesPerPixel;
  for (int32_t y = 0; y < bmp->Height; ++y) {
    uint8_t* row = bmp->RowAddress(y);
    for (int32_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(y * 31 + i * 7 + 1);
  }
}

TEST(BmpWriter, Writes24BitLayoutBottomRowFirst) {
  auto bmp = New<TDirectBitmap>(3, 2, PF_BGR8);
  FillPattern(bmp.Get());
  auto stream = New<TMemoryStream>();
  ASSERT_TRUE(WriteBmpToStream(bmp.Get(), stream.Get()));
  const TBytes b = Written(stream.Get());
  // Three 24-bit pixels take 9 bytes, padded to 12; two such rows after 54 header bytes make 78. A
  // wrong size has to stop the test here, as the reads below index without checks.
  ASSERT_EQ(b.size(), 78u);
  EXPECT_EQ(Get16(b, 0), 0x4D42);
  EXPECT_EQ(Get32(b, 2), 78u);
  EXPECT_EQ(Get32(b, 6), 0u);
  EXPECT_EQ(Get32(b, 10), 54u);
  EXPECT_EQ(Get32(b, 14), 40u);
  EXPECT_EQ(Get32(b, 18), 3u);
  EXPECT_EQ(Get32(b, 22), 2u);
  EXPECT_EQ(Get16(b, 26), 1);
  EXPECT_EQ(Get16(b, 28), 24);
  EXPECT_EQ(Get32(b, 30), 0u);
  EXPECT_EQ(Get32(b, 34), 24u);
  // Resolution and the two colour counts, all zero for a bitmap without a palette.
  for (size_t i = 38; i < 54; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int32_t fileRow = 0; fileRow < 2; ++fileRow) {
    // The positive height in the header means bottom-up rows: file row 0 at byte 54 is bitmap row
    // 1, and file row 1 at byte 66 is bitmap row 0.
    const uint8_t* src = bmp->RowAddress(1 - fileRow);
    const size_t at = 54 + size_t(fileRow) * 12;
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(b[at + i], src[i]) << fileRow << " " << i;
    for (size_t i = 9; i < 12; ++i) EXPECT_EQ(b[at + i], 0) << fileRow << " " << i;
  }
}

// A format the writer does not take, a null bitmap and a null stream all give false rather than an
// exception. The size check would also catch a header written before the format was examined.
TEST(BmpWriter, RefusesWithoutWritingAnything) {
  auto gray = New<TDirectBitmap>(2, 2, PF_GRAY8);
  auto bgr = New<TDirectBitmap>(2, 2, PF_BGR8);
  auto stream = New<TMemoryStream>();
  EXPECT_FALSE(WriteBmpToStream(gray.Get(), stream.Get()));
  EXPECT_FALSE(WriteBmpToStream(nullptr, stream.Get()));
  EXPECT_FALSE(WriteBmpToStream(bgr.Get(), nullptr));
  EXPECT_EQ(stream->GetSize(), 0);
  test::TTempDir dir;
  // The directory does not exist, so the file cannot be created.
  EXPECT_FALSE(WriteBmpToFile(bgr.Get(), test::U(dir.File("missing/x.bmp"))));
}

// The new file replaces the old one only when it is complete: a refused bitmap leaves the old file as
// it was and nothing beside it.
TEST(BmpWriter, FailedWriteKeepsTheOldFile) {
  test::TTempDir dir;
  const std::string path = dir.File("keep.bmp");
  test::MakeFile(path, "old content");
  auto gray = New<TDirectBitmap>(2, 2, PF_GRAY8);
  EXPECT_FALSE(WriteBmpToFile(gray.Get(), test::U(path)));
  EXPECT_EQ(test::FileContent(path), "old content");
  // A default-constructed directory_iterator is the end, so this counts the entries; a temporary
  // file left behind would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  auto bgr = New<TDirectBitmap>(2, 2, PF_BGR8);
  ASSERT_TRUE(WriteBmpToFile(bgr.Get(), test::U(path)));
  // Two 24-bit pixels take 6 bytes, padded to 8, and there are two rows: 16 bytes after the
  // headers.
  EXPECT_EQ(test::FileContent(path).size(), 54u + 16u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(BmpWriter, StoredFormatsRoundTripThroughTheReader) {
  struct TCase {
    TPixelFormat* Format;
    int32_t Width;
    uint16_t Bits;
  };
  // The widths for 24 and 16 bits leave rows that need padding (15 to 16 bytes, 6 to 8), so a
  // reader and writer that disagree about it would shift later rows. Rows of 32 and 64 bits are
  // multiples of four already.
  const TCase cases[] = {{PF_BGR8, 5, 24}, {PF_BGRA8, 3, 32}, {PF_BGRA16, 3, 64}, {PF_RGB555, 3, 16}};
  for (const auto& c : cases) {
    auto bmp = New<TDirectBitmap>(c.Width, 4, c.Format);
    FillPattern(bmp.Get());
    if (c.Format == PF_RGB555) {
      // The reader keeps 5-5-5 words without their unused top bit.
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < c.Width; ++x) bmp->Rows16[size_t(y)][size_t(x)] &= 0x7FFF;
    }
    auto stream = New<TMemoryStream>();
    ASSERT_TRUE(WriteBmpToStream(bmp.Get(), stream.Get()));
    EXPECT_EQ(Get16(Written(stream.Get()), 28), c.Bits);
    // The reader starts at the current position, which is the end of the data after writing.
    stream->SetPosition(0);
    auto back = LoadBitmap(stream.Get(), false);
    ASSERT_NE(back.Get(), nullptr) << c.Bits;
    ASSERT_EQ(back->PixelFormat, c.Format) << c.Bits;
    ASSERT_EQ(back->Width, c.Width);
    ASSERT_EQ(back->Height, 4);
    const int32_t n = c.Width * c.Format->BytesPerPixel;
    for (int32_t y = 0; y < 4; ++y)
      EXPECT_EQ(std::vector<uint8_t>(back->RowAddress(y), back->RowAddress(y) + n),
                std::vector<uint8_t>(bmp->RowAddress(y), bmp->RowAddress(y) + n))
          << c.Bits << " row " << y;
  }
}

// Compression stays 0 and no masks follow the header. LoadBitmap takes such a 16-bit file as
// PF_RGB555, so a round trip would not give this format back and the bytes are checked directly.
// One 2-byte pixel padded to 4 makes 54 + 4 = 58.
TEST(BmpWriter, Rgb565IsWrittenAsStoredWithoutBitFields) {
  auto bmp = New<TDirectBitmap>(1, 1, PF_RGB565);
  bmp->Rows16[0][0] = 0xF81F;
  auto stream = New<TMemoryStream>();
  ASSERT_TRUE(WriteBmpToStream(bmp.Get(), stream.Get()));
  const TBytes b = Written(stream.Get());
  ASSERT_EQ(b.size(), 58u);
  EXPECT_EQ(Get16(b, 28), 16);
  EXPECT_EQ(Get32(b, 30), 0u);
  EXPECT_EQ(Get16(b, 54), 0xF81F);
  EXPECT_EQ(Get16(b, 56), 0);
}

TEST(BmpWriter, SystemBitmapRowsAndFileOutput) {
  // A system bitmap over top-down rows of its own; written bottom row first like any other.
  std::vector<TFColorA> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  // The row pointers lead into the vector, so it must not be resized while they are in use. Two
  // 4-byte pixels per row give the stride of 8 and put row 1 at element 2.
  TScanLines lines = {reinterpret_cast<uint8_t*>(&pixels[0]), reinterpret_cast<uint8_t*>(&pixels[2])};
  auto sys = New<TSysBitmap>(TSize{2, 2}, PF_BGRA8, lines, 8);
  test::TTempDir dir;
  const std::string path = dir.File("out.bmp");
  ASSERT_TRUE(WriteBmpToFile(sys.Get(), test::U(path)));
  const std::string file = test::FileContent(path);
  ASSERT_EQ(file.size(), 54u + 16u);
  // The bottom row comes first, so byte 54 is the blue of the third pixel and byte 62, one 8-byte
  // row on, that of the first. The last byte, 69, is the second pixel's alpha.
  EXPECT_EQ(uint8_t(file[54]), 9);
  EXPECT_EQ(uint8_t(file[62]), 1);
  EXPECT_EQ(uint8_t(file[69]), 8);
}

TEST(BmpWriter, PixelWritersPadShortRows) {
  struct TCase {
    int32_t Count;
    size_t Bytes8, Bytes16, Bytes24;
  };
  // Pixel bytes rounded up to a multiple of four: a count of 3 gives 3, 6 and 9 bytes, stored as
  // 4, 8 and 12. Writing starts at index 1, so the start must not enter the padding.
  const TCase cases[] = {{1, 4, 4, 4}, {2, 4, 4, 8}, {3, 4, 8, 12}, {4, 4, 8, 12}, {5, 8, 12, 16}};
  const std::vector<uint8_t> b8(8, 0xAB);
  const std::vector<uint16_t> b16(8, 0xABCD);
  const std::vector<TFColor> b24(8, TFColor{1, 2, 3});
  for (const auto& c : cases) {
    auto s8 = New<TMemoryStream>(), s16 = New<TMemoryStream>(), s24 = New<TMemoryStream>();
    WritePixels8(b8, 1, c.Count, s8.Get(), true);
    WritePixels16(b16, 1, c.Count, s16.Get(), true);
    WritePixels24(b24, 1, c.Count, s24.Get(), true);
    EXPECT_EQ(size_t(s8->GetSize()), c.Bytes8) << c.Count;
    EXPECT_EQ(size_t(s16->GetSize()), c.Bytes16) << c.Count;
    EXPECT_EQ(size_t(s24->GetSize()), c.Bytes24) << c.Count;
    // The last byte is a pixel only when the count fills whole groups of four; otherwise it is
    // zero padding.
    EXPECT_EQ(Written(s8.Get()).back(), c.Count % 4 == 0 ? 0xAB : 0) << c.Count;
  }
  auto s = New<TMemoryStream>();
  WritePixels8(b8, 3, 3, s.Get(), false);
  EXPECT_EQ(s->GetSize(), 3);
  {
    test::TStdOutCapture out;
    // Start 6 plus count 3 is 9, past the 8 elements. The assertion is reported on standard output
    // and execution goes on, so the size below can show that nothing was written.
    WritePixels8(b8, 6, 3, s.Get(), true);  // beyond the row
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  EXPECT_EQ(s->GetSize(), 3);
}

TEST(BmpRowWriter, WritesHeadersAndRowsInOrder) {
  auto stream = New<TMemoryStream>();
  auto helper = New<TBitmapSaveHelper>();
  // Set before Open, because Open writes the headers.
  helper->XPelsPerMeter = 2835;
  helper->YPelsPerMeter = -1;
  helper->Open(stream.Get(), TSize{3, 3}, 24, true);
  EXPECT_EQ(helper->RowSize, 12);
  const std::vector<TFColor> row = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  helper->WriteFColors(row);  // the fourth colour does not fit the width
  helper->WriteBytes(std::vector<uint8_t>{0xEE, 0xEF});
  const std::vector<TFColorA> wide = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  helper->WriteFColorsA(wide);  // only 3 of 4 bytes per pixel fit: RowSize / 4 = 3 colours
  {
    test::TStdOutCapture out;
    // The call is reported and adds no row: the total below still holds just three rows of 12
    // bytes.
    helper->WriteWords(std::vector<uint16_t>{1});
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  helper->Close();
  const TBytes b = Written(stream.Get());
  ASSERT_EQ(b.size(), 54u + 36u);
  EXPECT_EQ(Get32(b, 2), 54u + 36u);
  // The row writer leaves the image size at 0, which the format permits for uncompressed data,
  // whereas WriteBmpToStream fills it in.
  EXPECT_EQ(Get32(b, 34), 0u);
  EXPECT_EQ(Get32(b, 38), 2835u);
  EXPECT_EQ(Get32(b, 42), 0xFFFFFFFFu);
  EXPECT_EQ(TBytes(b.begin() + 54, b.begin() + 66), (TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
  // Two bytes from the array, the rest of the row as the buffer left it.
  EXPECT_EQ(TBytes(b.begin() + 66, b.begin() + 78), (TBytes{0xEE, 0xEF, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
  EXPECT_EQ(TBytes(b.begin() + 78, b.begin() + 90), (TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(helper->Stream, nullptr);
}

TEST(BmpRowWriter, ReadsBackAndWritesWithoutFileHeader) {
  auto stream = New<TMemoryStream>();
  auto helper = New<TBitmapSaveHelper>();
  helper->Open(stream.Get(), TSize{2, 2}, 32, true);
  helper->WriteFColorsA(std::vector<TFColorA>{{1, 2, 3, 255}, {4, 5, 6, 255}});
  helper->WriteFColorsA(std::vector<TFColorA>{{7, 8, 9, 255}, {10, 11, 12, 255}});
  helper->Close();
  stream->SetPosition(0);
  auto back = LoadBitmap(stream.Get(), false);
  // Rows land in the file in call order and the height is positive, so the row written first is
  // the bottom one: the second call's colours come back as row 0.
  ASSERT_NE(back.Get(), nullptr);
  EXPECT_EQ(back->Rows32[0][0], (TFColorA{7, 8, 9, 255}));
  EXPECT_EQ(back->Rows32[1][1], (TFColorA{4, 5, 6, 255}));

  auto bare = New<TMemoryStream>();
  auto second = New<TBitmapSaveHelper>();
  // Without the file header only the 40-byte info header is written, and no colour table even at 1
  // bit. One pixel still takes a row of 4 bytes.
  second->Open(bare.Get(), TSize{1, 1}, 1, false);
  EXPECT_EQ(second->RowSize, 4);
  EXPECT_EQ(bare->GetSize(), 40);
}

TEST(BmpRowWriter, ReportsCallsOutOfOrder) {
  auto stream = New<TMemoryStream>();
  auto other = New<TMemoryStream>();
  auto helper = New<TBitmapSaveHelper>();
  helper->Open(stream.Get(), TSize{2, 2}, 8, false);
  {
    test::TStdOutCapture out;
    // Opening again before Close is refused, and the helper stays on its first stream.
    helper->Open(other.Get(), TSize{2, 2}, 8, true);
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  EXPECT_EQ(other->GetSize(), 0);
  EXPECT_EQ(helper->Stream, stream.Get());
  helper->WriteBytes(std::vector<uint8_t>{1, 2});
  {
    test::TStdOutCapture out;
    // Just one of the two declared rows was written, so Close reports it, yet it still lets go of
    // the stream.
    helper->Close();
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  EXPECT_EQ(helper->Stream, nullptr);
  {
    test::TStdOutCapture out;
    // Three refused calls share one capture, so one report is enough for the check; the sizes
    // below show that none of them wrote. The first stream keeps its 40-byte header and one 4-byte
    // row.
    helper->WriteBytes(std::vector<uint8_t>{1, 2});  // nothing open any more
    helper->Open(other.Get(), TSize{0, 2}, 8, true);
    helper->Open(nullptr, TSize{2, 2}, 8, true);
    EXPECT_TRUE(out.Contains("Assertion"));
  }
  EXPECT_EQ(other->GetSize(), 0);
  EXPECT_EQ(stream->GetSize(), 40 + 4);
}

TEST(TiffRunLength, EncodesRunsAndLiterals) {
  struct TCase {
    TBytes Src;
    TBytes Expected;
  };
  // A control byte below 128 announces that many plus one literals; from 128 up it repeats the
  // next byte c - 125 times, so 3 to 130 times. A run of 132 thus becomes 130 repeats (255) and a
  // rest of 2, too short for a repeat and stored as literals. 130 literals likewise split into 128
  // and 2.
  TBytes run132(132, 9);
  TBytes expected132 = {255, 9, 1, 9, 9};
  TBytes lit130;
  for (int i = 0; i < 130; ++i) lit130.push_back(uint8_t(i));
  TBytes expectedLit = {127};
  expectedLit.insert(expectedLit.end(), lit130.begin(), lit130.begin() + 128);
  expectedLit.insert(expectedLit.end(), {1, 128, 129});
  const TCase cases[] = {
      {{5, 5, 5, 5, 1, 2}, {129, 5, 1, 1, 2}},
      {{7, 7}, {1, 7, 7}},
      {{7}, {0, 7}},
      {run132, expected132},
      {TBytes(133, 4), {255, 4, 128, 4}},
      {{1, 2, 3, 3, 3}, {1, 1, 2, 128, 3}},
      {{4, 4, 1, 2, 5, 5, 5, 6}, {3, 4, 4, 1, 2, 128, 5, 0, 6}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {lit130, expectedLit},
  };
  for (const auto& c : cases) {
    TBytes dst;
    const int32_t n = EncodeTiffRLE(c.Src, 0, int32_t(c.Src.size()), dst, 0);
    ASSERT_EQ(size_t(n), c.Expected.size()) << c.Src.size();
    // The destination may be longer than the code, so only the n returned bytes count.
    EXPECT_EQ(TBytes(dst.begin(), dst.begin() + n), c.Expected) << c.Src.size();
  }
}

// The TIFF reader's side of the coding.
TBytes DecodeTiffRLE(const TBytes& code) {
  // Expects complete code: a control byte without its data would read past the end.
  TBytes out;
  for (size_t i = 0; i < code.size();) {
    const uint8_t c = code[i++];
    if (c < 128) {
      out.insert(out.end(), code.begin() + long(i), code.begin() + long(i) + c + 1);
      i += size_t(c) + 1;
    } else {
      out.insert(out.end(), size_t(c) - 125, code[i++]);
    }
  }
  return out;
}

TEST(TiffRunLength, MixedDataDecodesToTheInput) {
  // Short alphabets make runs of every length next to literals of every length.
  uint32_t x = 99;
  for (const int alphabet : {2, 3, 16, 256})
    for (const size_t length : {1u, 2u, 3u, 127u, 128u, 129u, 131u, 1000u}) {
      TBytes src(length);
      for (auto& b : src) {
        // A fixed seed and wrapping unsigned arithmetic give the same data each run. The upper
        // bits are used because the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        b = uint8_t((x >> 16) % unsigned(alphabet));
      }
      // Random bits would hardly give a run this long; 300 equal bytes force a split at the 130
      // limit.
      if (alphabet == 2 && length == 1000u) std::fill(src.begin() + 100, src.begin() + 400, 1);
      TBytes dst;
      const int32_t n = EncodeTiffRLE(src, 0, int32_t(src.size()), dst, 0);
      EXPECT_EQ(DecodeTiffRLE(TBytes(dst.begin(), dst.begin() + n)), src) << alphabet << " " << length;
    }
}

TEST(TiffRunLength, RangesAndDestinationPosition) {
  const TBytes src = {0, 0, 8, 8, 8, 8, 0};
  TBytes dst(3, 0xCC);
  // The result counts the bytes added, not the end position. Four 8s become 129 (129 - 125 = 4)
  // and the value.
  EXPECT_EQ(EncodeTiffRLE(src, 2, 4, dst, 3), 2);
  // The destination grows as needed; the bytes before DstPos stay.
  EXPECT_EQ(TBytes(dst.begin(), dst.begin() + 5), (TBytes{0xCC, 0xCC, 0xCC, 129, 8}));
  EXPECT_EQ(EncodeTiffRLE(src, 0, 0, dst, 0), 0);
  // Start 7 is the end of the source, so nothing is left to encode whatever the count.
  EXPECT_EQ(EncodeTiffRLE(src, 7, 5, dst, 0), 0);
  TBytes clipped;
  EXPECT_EQ(EncodeTiffRLE(src, 5, 100, clipped, 0), 3);  // only 8, 0 remain
  EXPECT_EQ(TBytes(clipped.begin(), clipped.begin() + 3), (TBytes{1, 8, 0}));
}

}  // namespace
}  // namespace orv
