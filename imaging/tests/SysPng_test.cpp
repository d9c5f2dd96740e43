/*
 * Checks the PNG reader on files assembled in memory chunk by chunk, with sound or deliberately
 * broken contents. A file is put into a stream and loaded; then either the class and text of the
 * exception or the resulting chunk list, scanlines, alpha plane, transparency mode and gamma table
 * are examined. Two tests at the end call the zlib helper and the pointer list directly, without a
 * file.
 */
#include "imaging/SysPng.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/PixelBudget.h"
#include "imaging/tests/PngTestUtils.h"

namespace orv {
namespace {

using test::Chunk;
using test::Deflate;
using test::IHDR;
using test::PngFile;
using test::PutBE;
using test::StreamOfBytes;

const TBytes IEND = Chunk("IEND", {});

// A 2 × 2 8-bit grey image (rows filter 0).
TBytes GreyIDAT() {
  // Six raw bytes: two rows of a filter byte and two samples. Some tests pair it with a header of
  // another size or type, where loading has to fail anyway.
  return Chunk("IDAT", Deflate(TBytes{0, 10, 20, 0, 30, 40}));
}

void Load(TPNGObject& png, const TBytes& bytes) {
  TRef<TMemoryStream> s = StreamOfBytes(bytes);
  png.LoadFromStream(s.Get());
}

// Runs a load and returns the exception's text; Check tells whether it is of the expected class.
template <class E>
std::string LoadError(const TBytes& bytes) {
  // A new object for each call, so a load that breaks off cannot influence the next case.
  TPNGObject png;
  try {
    Load(png, bytes);
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    // The prefix makes the comparison with the expected text fail and shows which exception came
    // instead.
    return std::string("wrong class: ") + typeid(e).name() + ": " + e.what();
  }
  return "no exception";
}

TEST(PngReader, FormatErrorsRaiseTheirClassAndText) {
  TBytes badSig = PngFile({IHDR(2, 2, 8, 0), GreyIDAT(), IEND});
  // Flips the lowest bit of the G in the signature, 71 to 70.
  badSig[3] ^= 1;
  EXPECT_EQ(LoadError<EPNGInvalidFileHeader>(badSig), EPNGInvalidFileHeaderText);
  EXPECT_EQ(std::string(EPNGInvalidFileHeaderText).substr(0, 37), "The file being readed is not a valid ");
  EXPECT_EQ(LoadError<EPngUnexpectedEnd>(PngFile({})), EPngUnexpectedEndText);
  EXPECT_EQ(
      LoadError<EPNGIHDRNotFirst>(PngFile({Chunk("gAMA", {0, 0, 0, 1}), IHDR(2, 2, 8, 0), GreyIDAT(), IEND})),
      EPNGIHDRNotFirstText);
  // 65536 is one above the largest accepted width; 65535 is loaded successfully in the next test.
  EXPECT_EQ(LoadError<EPNGSizeExceeds>(PngFile({IHDR(65536, 1, 8, 0), GreyIDAT(), IEND})),
            EPNGSizeExceedsText);
  EXPECT_EQ(LoadError<EPNGNoImageData>(PngFile({IHDR(2, 2, 8, 3), Chunk("PLTE", TBytes(6, 1)), IEND})),
            EPNGNoImageDataText);
  // 10 is not a multiple of 3, and 769 is one more than 256 entries of 3 bytes.
  for (size_t n : {10u, 769u})
    EXPECT_EQ(LoadError<EPNGInvalidPalette>(PngFile({IHDR(2, 2, 8, 3), Chunk("PLTE", TBytes(n, 1)), IEND})),
              EPNGInvalidPaletteText);
  // 257 transparency values are more than a palette can have entries.
  EXPECT_EQ(LoadError<EPNGInvalidPalette>(PngFile(
                {IHDR(2, 2, 8, 3), Chunk("PLTE", TBytes(6, 1)), Chunk("tRNS", TBytes(257, 1)), IEND})),
            EPNGInvalidPaletteText);
  // An upper-case first letter marks a chunk as critical, so an unknown one must stop the load.
  // The unknown teSt chunk in ChunkListRules is optional and gets through.
  EXPECT_EQ(
      LoadError<EPNGUnknownCriticalChunk>(PngFile({IHDR(2, 2, 8, 0), Chunk("ABCD", {1}), GreyIDAT(), IEND})),
      EPNGUnknownCriticalChunkText);
  // Byte 10 of the header is the compression method, here 1 while PNG defines only 0. The error
  // comes up at the header, so the file needs no further chunks.
  EXPECT_EQ(
      LoadError<EPNGUnknownCompression>(PngFile({Chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 1, 0, 0})})),
      EPNGUnknownCompressionText);
  // The last argument is the interlace method; PNG defines only 0 and 1.
  EXPECT_EQ(LoadError<EPNGUnknownInterlace>(PngFile({IHDR(2, 2, 8, 0, 2)})), EPNGUnknownInterlaceText);
  EXPECT_EQ(LoadError<EPngInvalidIHDR>(PngFile({Chunk("IHDR", {0, 0, 0, 2})})), EPngInvalidIHDRText);
  TBytes broken = Deflate(TBytes{0, 10, 20, 0, 30, 40});
  // Byte 2 is the first after the two-byte zlib header. 0xFF there selects the reserved deflate
  // block type 3, which zlib reports as a data error.
  broken[2] = 0xFF;
  const std::string z = LoadError<EPNGZLIBError>(PngFile({IHDR(2, 2, 8, 0), Chunk("IDAT", broken), IEND}));
  // Only the beginning is compared with the fixed text, because zlib's own description ends the
  // message.
  EXPECT_EQ(z.substr(0, 75), std::string(EPNGZLIBErrorText).substr(0, 75));
  EXPECT_TRUE(z.ends_with(" Description: data error")) << z;
  const TBytes good = Deflate(TBytes{0, 10, 20, 0, 30, 40});
  // The zlib stream breaks off after 3 bytes and a different chunk follows, so the rows cannot be
  // completed.
  EXPECT_EQ(LoadError<EPNGMissingMultipleIDAT>(
                PngFile({IHDR(2, 2, 8, 0), Chunk("IDAT", TBytes(good.begin(), good.begin() + 3)),
                         Chunk("tEXt", {}), IEND})),
            EPNGMissingMultipleIDATText);
}

TEST(PngReader, HeadersWithoutALayoutAreRefusedBeforeAllocation) {
  struct Case {
    uint32_t w, h;
    uint8_t depth, type;
  };
  // RGB at 4 bits, the colour types 1 and 9 that do not exist, a zero width, a zero height, a
  // palette at 16 bits and a depth of 3.
  for (const Case& c : {Case{2, 2, 4, 2}, Case{2, 2, 8, 1}, Case{2, 2, 8, 9}, Case{0, 2, 8, 0},
                        Case{2, 0, 8, 0}, Case{2, 2, 16, 3}, Case{2, 2, 3, 0}}) {
    SCOPED_TRACE(std::to_string(c.depth) + "/" + std::to_string(c.type) + " " + std::to_string(c.w));
    TPNGObject png;
    EXPECT_THROW(Load(png, PngFile({IHDR(c.w, c.h, c.depth, c.type), GreyIDAT(), IEND})), EPngInvalidIHDR);
    // The header chunk is already in the list when the load fails. Its null image pointer shows
    // that the check came before the pixel buffer was made.
    ASSERT_EQ(png.Chunks.Count(), 1);
    EXPECT_EQ(static_cast<TChunkIHDR*>(png.Chunks.GetItem(0))->ImageData, nullptr);
  }
  // A chunk length of 2^31 or more is refused, not allocated.
  TBytes huge = PngFile({IHDR(2, 2, 8, 0)});
  // Appended as the length of a tEXt chunk that has only three bytes behind it.
  PutBE(huge, 0x80000000u);
  huge.insert(huge.end(), {'t', 'E', 'X', 't', 1, 2, 3});
  EXPECT_THROW(Load(*std::make_unique<TPNGObject>(), huge), EPngError);
  // An image above the pixel budget raises the codec's out-of-memory error.
  EXPECT_EQ(LoadError<EPNGOutMemory>(PngFile({IHDR(65535, 65535, 8, 6), GreyIDAT(), IEND})),
            EPNGOutMemoryText);
  // 65535 is a valid width.
  TPNGObject wide;
  // 65536 raw bytes are one filter byte and 65535 samples.
  Load(wide, PngFile({IHDR(65535, 1, 8, 0), Chunk("IDAT", Deflate(TBytes(65536, 0))), IEND}));
  EXPECT_EQ(wide.GetWidth(), 65535);
}

TEST(PngReader, ChunkListRules) {
  TPNGObject png;
  const TBytes data = Deflate(TBytes{0, 10, 20, 0, 30, 40});
  // Cuts the zlib stream after 4 bytes, so neither part can be inflated alone.
  const TBytes a(data.begin(), data.begin() + 4), b(data.begin() + 4, data.end());
  Load(png, PngFile({IHDR(2, 2, 8, 0), Chunk("cHRM", TBytes(32, 0)), Chunk("teSt", {7, 8, 9}, true),
                     Chunk("IDAT", a, true), Chunk("IDAT", {}), Chunk("IDAT", b), Chunk("IDAT", {}), IEND}));
  std::vector<std::string> names;
  for (int32_t i = 0; i < png.Chunks.Count(); ++i) names.push_back(png.Chunks.GetItem(i)->GetChunkName());
  // The four IDAT chunks, two of them empty, become one list item. cHRM is dropped, while the
  // unknown teSt is kept with its data.
  EXPECT_EQ(names, (std::vector<std::string>{"IHDR", "teSt", "IDAT", "IEND"}));
  EXPECT_EQ(png.Chunks.GetItem(1)->DataSize, 3u);
  EXPECT_EQ(png.Chunks.GetItem(1)->Data[2], 9);
  EXPECT_NE(dynamic_cast<TChunkIDAT*>(png.Chunks.GetItem(2)), nullptr);
  // The first and last samples come out right only if the two parts were joined across the empty
  // chunk between them.
  EXPECT_EQ(png.GetScanline(0)[0], 10);
  EXPECT_EQ(png.GetScanline(1)[1], 40);
  EXPECT_EQ(png.GetAlphaScanline(0), nullptr);
  EXPECT_EQ(png.Chunks.ItemFromClass<TChunkgAMA>(), nullptr);
}

TEST(PngReader, ZlibEndWithRowsMissingStopsTheDecode) {
  // Only the first of four rows is compressed, then more IDAT bytes follow the zlib end.
  TBytes d = Deflate(TBytes{0, 1, 2});
  // Surplus bytes behind the end of the zlib stream, so the input is not used up when inflating is
  // over.
  d.insert(d.end(), {1, 2, 3, 4, 5, 6, 7});
  TPNGObject png;
  Load(png, PngFile({IHDR(2, 4, 8, 0), Chunk("IDAT", d), IEND}));
  EXPECT_EQ(png.GetScanline(0)[1], 2);
  // The load does not throw, and a row that never arrived reads as zero.
  EXPECT_EQ(png.GetScanline(3)[1], 0);
}

TEST(PngReader, TransparencyModes) {
  struct Case {
    uint8_t type;
    TBytes trns;
    TPNGTransparencyMode mode;
  };
  // Values of only 0 and 255 count as bit transparency, and a 128 beside another value as partial.
  // Two short cases differ: a lone 128 is expected as bit, an empty chunk as partial. Grey and RGB
  // images name one colour, which is bit transparency.
  const Case cases[] = {{3, {255, 0, 255}, ptmBit}, {3, {0, 128}, ptmPartial},
                        {3, {128}, ptmBit},         {3, {}, ptmPartial},
                        {0, {0, 5}, ptmBit},        {2, {0, 1, 0, 2, 0, 3}, ptmBit}};
  for (const Case& c : cases) {
    TPNGObject png;
    // Two rows of 1 filter byte plus 2 pixels: 7 bytes each for RGB, 3 for the one-byte types.
    const TBytes idat =
        c.type == 2 ? Chunk("IDAT", Deflate(TBytes(2 * 7, 0))) : Chunk("IDAT", Deflate(TBytes(2 * 3, 0)));
    Load(png,
         PngFile({IHDR(2, 2, 8, c.type), Chunk("PLTE", TBytes(9, 0)), Chunk("tRNS", c.trns), idat, IEND}));
    EXPECT_EQ(png.GetTransparencyMode(), c.mode) << int(c.type) << " " << c.trns.size();
  }
  TPNGObject plain;
  Load(plain, PngFile({IHDR(2, 2, 8, 3), Chunk("PLTE", TBytes(9, 0)), GreyIDAT(), IEND}));
  EXPECT_EQ(plain.GetTransparencyMode(), ptmNone);
}

TEST(PngReader, GammaTables) {
  struct Case {
    uint32_t gamma;
    uint8_t in, out;
  };
  // gAMA holds the gamma times 100000. The results agree with 255 * (in / 255)^(1 / (gamma *
  // 2.2)): for gamma 1 and 128 this gives 186. With 45455 the exponent is practically 1 and
  // nothing changes; 0 leaves the values alone too.
  for (const Case& c : {Case{100000, 128, 186}, Case{45455, 128, 128}, Case{45455, 77, 77}, Case{0, 128, 128},
                        Case{100000, 0, 0}, Case{100000, 255, 255}}) {
    TPNGObject png;
    TBytes g;
    PutBE(g, c.gamma);
    Load(png, PngFile({IHDR(2, 2, 8, 0), Chunk("gAMA", g), GreyIDAT(), IEND}));
    EXPECT_EQ(png.GammaTable[c.in], c.out) << c.gamma;
  }
  TPNGObject png;
  TBytes g;
  PutBE(g, 45455);
  for (int i = 0; i < 256; ++i) g.push_back(0);
  Load(png, PngFile({IHDR(2, 2, 8, 0), Chunk("gAMA", TBytes(g.begin(), g.begin() + 4)), GreyIDAT(), IEND}));
  // Checks the whole table, where the cases above only sample single entries.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(png.GammaTable[i], i);
}

TEST(PngReader, SampleLayouts) {
  // 16-bit RGB keeps the high bytes, stored blue, green, red.
  TPNGObject rgb;
  Load(rgb, PngFile({IHDR(1, 1, 16, 2), Chunk("IDAT", Deflate(TBytes{0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})),
                     IEND}));
  EXPECT_EQ(rgb.GetScanline(0)[0], 0x9A);
  EXPECT_EQ(rgb.GetScanline(0)[1], 0x56);
  EXPECT_EQ(rgb.GetScanline(0)[2], 0x12);
  // 2-bit grey stays packed with a 4-entry grey table.
  TPNGObject grey;
  Load(grey, PngFile({IHDR(4, 1, 2, 0), Chunk("IDAT", Deflate(TBytes{0, 0x1B})), IEND}));
  // 0x1B is 00 01 10 11 in binary, so the four pixels hold the indices 0 to 3.
  EXPECT_EQ(grey.GetScanline(0)[0], 0x1B);
  TChunkIHDR* h = grey.GetHeader();
  EXPECT_EQ(int64_t(h->BitmapInfo.Header.Bpp), 2);
  // 85 is 255 / 3, which spreads the indices 0 to 3 evenly from black to white.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(int(h->BitmapInfo.Colors[size_t(i)].G), i * 85);
  // Grey and alpha: indices and a top-down alpha plane; Sub and Up filters undone.
  TPNGObject ga;
  // Row 0 uses Sub with 2 bytes per pixel: 5 + 10 = 15 and 5 + 200 = 205. Row 1 uses Up: 1 + 10 =
  // 11 and 1 + 200 = 201.
  Load(ga,
       PngFile({IHDR(2, 2, 8, 4), Chunk("IDAT", Deflate(TBytes{1, 10, 200, 5, 5, 2, 1, 1, 1, 1})), IEND}));
  EXPECT_EQ(ga.GetScanline(0)[1], 15);
  EXPECT_EQ(ga.GetAlphaScanline(0)[1], 205);
  EXPECT_EQ(ga.GetScanline(1)[0], 11);
  EXPECT_EQ(ga.GetAlphaScanline(1)[0], 201);
  // A 1 × 1 Adam7 image reads only the first pass.
  TPNGObject one;
  // The data holds a single row of one filter byte and one sample. The other six passes have no
  // pixels and must not ask for input.
  Load(one, PngFile({IHDR(1, 1, 8, 0, 1), Chunk("IDAT", Deflate(TBytes{0, 99})), IEND}));
  EXPECT_EQ(one.GetScanline(0)[0], 99);
}

TEST(PngReader, TextChunks) {
  TBytes z{'k', 'e', 'y', 0, 0};
  const TBytes packed = Deflate(TBytes{'h', 'e', 'l', 'l', 'o'});
  z.insert(z.end(), packed.begin(), packed.end());
  // A valid keyword and method, but the four bytes after them are no zlib stream. The chunk is
  // kept with an empty text and the load goes on.
  TBytes bad{'b', 'a', 'd', 0, 0, 1, 2, 3, 4};
  TPNGObject png;
  Load(png, PngFile({IHDR(2, 2, 8, 0), Chunk("tEXt", {'a', 0, 'b', 'c'}), Chunk("zTXt", z),
                     Chunk("zTXt", bad), Chunk("tIME", {0x07, 0xE9, 12, 31, 23, 59, 58}), GreyIDAT(), IEND}));
  auto* t = dynamic_cast<TChunktEXt*>(png.Chunks.GetItem(1));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Keyword, "a");
  EXPECT_EQ(t->Text, "bc");
  // The search returns the first match in the list.
  EXPECT_EQ(png.Chunks.ItemFromClass<TChunktEXt>(), t);
  auto* zt = dynamic_cast<TChunkzTXt*>(png.Chunks.GetItem(2));
  ASSERT_NE(zt, nullptr);
  EXPECT_EQ(zt->Keyword, "key");
  EXPECT_EQ(zt->Text, "hello");
  EXPECT_EQ(dynamic_cast<TChunkzTXt*>(png.Chunks.GetItem(3))->Text, "");
  auto* time = png.Chunks.ItemFromClass<TChunktIME>();
  ASSERT_NE(time, nullptr);
  // 0x07E9 is 7 * 256 + 233 = 2025.
  EXPECT_EQ(time->Year, 2025);
  EXPECT_EQ(time->Second, 58);
}

TEST(PngReader, WholeBufferInflationIsCapped) {
  TBytes out;
  int32_t n = 0;
  std::string error;
  // The temporary buffer behind the pointer lives until the whole expression is done, so the call
  // can read it.
  ASSERT_TRUE(InflateZlibBuffer(Deflate(TBytes(1000, 7)).data(), int32_t(Deflate(TBytes(1000, 7)).size()),
                                out, n, error));
  EXPECT_EQ(n, 1000);
  // Inflates to one byte more than the limit.
  const TBytes bomb = Deflate(TBytes(MaxInflateZlibBuffer + 1, 0));
  EXPECT_FALSE(InflateZlibBuffer(bomb.data(), int32_t(bomb.size()), out, n, error));
  // The count still held 1000 from the first call, so a failure has to reset it.
  EXPECT_EQ(n, 0);
  // A stream asking for a preset dictionary ends instead of looping.
  const TBytes dict{0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
  EXPECT_FALSE(InflateZlibBuffer(dict.data(), int32_t(dict.size()), out, n, error));
}

TEST(PngReader, PointerList) {
  TPNGPointerList list(nullptr);
  int a = 0, b = 0, c = 0;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  // Insert moves the later items up: the list is now a, c, b, a.
  list.Insert(&c, 1);
  list.Insert(&c, 4);  // not below the count: nothing
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(1), &c);
  EXPECT_EQ(list.Remove(&a), &a);
  // With a in the list twice, Remove takes out the last one: a, c, b remain, so b is still at
  // index 2.
  EXPECT_EQ(list.GetItem(2), &b);
  EXPECT_EQ(list.Count(), 3);
  // An unknown pointer and an index past the end both give null and do not throw.
  EXPECT_EQ(list.Remove(&list), nullptr);
  EXPECT_EQ(list.GetItem(7), nullptr);
}

}  // namespace
}  // namespace orv
