/*
 * Checks PNG decoding against independent references: libpng for files on disk, hand-built images
 * for filters, bit depths and transparency, and zlib for the ICC profile. Most file tests run
 * through Decode, which loads a TPNGObject and copies it into a TSysBitmap, then compare PixelsOf
 * that bitmap with the rows of ReadWithLibpng after applying GammaTable. The inflate tests switch
 * the global UseFastInflate to run both paths over the same bytes, so each switch has to be undone
 * before other code decodes. Tests that need the picture directories skip themselves when these
 * are absent.
 */
#include "imaging/SysPngUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "imaging/tests/PngTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Chunk;
using test::Deflate;
using test::IHDR;
using test::PngFile;
using test::PutBE;
using test::StreamOfBytes;

const TBytes IEND = Chunk("IEND", {});

std::filesystem::path SuiteDir() {
  return std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "pngsuite";
}

// A file that cannot be opened gives an empty vector, because the stream then yields no
// characters.
TBytes ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), {});
}

// Pixels of a bitmap as rows of blue, green, red, alpha.
using TPixels = std::vector<std::vector<TFColorA>>;

// Reads bytes 0 to 2 of each pixel as blue, green and red, so it suits 3- and 4-byte formats.
// Pixels without an alpha byte get 255, which lets both formats be compared with the same expected
// values.
TPixels PixelsOf(TSysBitmap* bmp) {
  TPixels out(size_t(bmp->Height), std::vector<TFColorA>(size_t(bmp->Width)));
  const int32_t bpp = bmp->PixelFormat->BytesPerPixel;
  for (int32_t y = 0; y < bmp->Height; ++y)
    for (int32_t x = 0; x < bmp->Width; ++x) {
      const uint8_t* p = bmp->ScanLines[size_t(y)] + x * bpp;
      out[size_t(y)][size_t(x)] = TFColorA{p[0], p[1], p[2], bpp == 4 ? p[3] : uint8_t(255)};
    }
  return out;
}

// The decoder's result for a file: false when the copy refused.
bool Decode(TPNGObject& png, const TBytes& bytes, TRef<TSysBitmap>& bmp) {
  TRef<TMemoryStream> s = StreamOfBytes(bytes);
  png.LoadFromStream(s.Get());
  bmp = AllocSysBitmap(png.GetWidth(), png.GetHeight(), GetDstPixelFormat(&png, true));
  return CopyPngToSysBitmap(&png, bmp.Get());
}

// The reference: libpng's samples as red, green, blue, alpha with palette and grey expanded,
// 16-bit samples cut to their high byte, no gamma.
struct TReference {
  int32_t Width = 0, Height = 0, ColorType = 0;
  // The gAMA value as stored in the file, 100000 times the real gamma; 0 when the chunk is absent.
  double Gamma = 0;
  std::vector<std::vector<uint8_t>> Rows;  // 4 bytes a pixel
  std::vector<uint8_t> Indices;            // palette images: the index of each pixel, row by row
};

TReference ReadWithLibpng(const std::filesystem::path& file) {
  TReference ref;
  FILE* f = std::fopen(file.c_str(), "rb");
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  // Makes libpng use chunks whose CRC is wrong without a warning. The decoder under test does not
  // check CRCs either, so both sides accept the same data.
  png_set_crc_action(p, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  // Packing spreads samples of 1, 2 and 4 bits over a byte each, and the strip drops the low byte
  // of 16-bit ones. After that a sample is one byte at any depth, which the indexing by x in the
  // loop below relies on.
  png_read_png(p, info, PNG_TRANSFORM_PACKING | PNG_TRANSFORM_STRIP_16, nullptr);
  ref.Width = int32_t(png_get_image_width(p, info));
  ref.Height = int32_t(png_get_image_height(p, info));
  ref.ColorType = png_get_color_type(p, info);
  // The file's own depth (the info reports the depth after the transforms).
  const int depth = ReadAll(file)[24];
  png_fixed_point g = 0;
  if (png_get_gAMA_fixed(p, info, &g)) ref.Gamma = g;
  png_colorp palette = nullptr;
  int paletteCount = 0;
  png_get_PLTE(p, info, &palette, &paletteCount);
  png_bytep trans = nullptr;
  int transCount = 0;
  png_get_tRNS(p, info, &trans, &transCount, nullptr);
  png_bytepp rows = png_get_rows(p, info);
  for (int32_t y = 0; y < ref.Height; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < ref.Width; ++x) {
      const uint8_t* s = rows[y];
      uint8_t r = 0, gr = 0, b = 0, a = 255;
      switch (ref.ColorType) {
        case 0: {
          const int v = s[x];  // unpacked to one byte a sample
          // Scales a low-depth grey to the full byte: at depth 2 the value 2 becomes 2 * 255 / 3 =
          // 170. Deeper samples are already bytes.
          r = gr = b = uint8_t(depth < 8 ? v * 255 / ((1 << depth) - 1) : v);
          break;
        }
        case 2:
          r = s[x * 3], gr = s[x * 3 + 1], b = s[x * 3 + 2];
          break;
        case 3: {
          const int i = s[x];
          ref.Indices.push_back(uint8_t(i));
          // An index past the palette stays black, and one past the end of tRNS is opaque, as tRNS
          // may be shorter than the palette.
          if (i < paletteCount) r = palette[i].red, gr = palette[i].green, b = palette[i].blue;
          a = i < transCount ? trans[i] : 255;
          break;
        }
        case 4:
          r = gr = b = s[x * 2];
          a = s[x * 2 + 1];
          break;
        case 6:
          r = s[x * 4], gr = s[x * 4 + 1], b = s[x * 4 + 2], a = s[x * 4 + 3];
          break;
      }
      row.insert(row.end(), {r, gr, b, a});
    }
    ref.Rows.push_back(row);
  }
  // The row pointers belong to info and die with it, so the pixels must have been copied into ref
  // by now.
  png_destroy_read_struct(&p, &info, nullptr);
  std::fclose(f);
  return ref;
}

// The decoder's gamma table for a gAMA value, computed here on its own.
std::vector<uint8_t> GammaTable(double gamma) {
  std::vector<uint8_t> t(256);
  for (int i = 0; i < 256; ++i)
    t[size_t(i)] = gamma == 0
                       ? uint8_t(i)
                       : uint8_t(std::nearbyint(255.0 * std::pow(i / 255.0, 1.0 / (gamma / 100000.0 * 2.2))));
  return t;
}

class PngSuite : public testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the tests of this fixture can
    // open suite files without checking for the directory again.
    if (!std::filesystem::is_directory(SuiteDir()))
      GTEST_SKIP() << "PngSuite not found at " << SuiteDir()
                   << " (the shared test data beside the source tree)";
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(SuiteDir()))
      if (e.path().extension() == ".png") names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting makes runs and their failure output
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PngSuite, PixelsMatchLibpngThroughTheGammaTable) {
  const std::vector<std::string> rgbWithTrns{"tbbn2c16.png", "tbgn2c16.png", "tbrn2c08.png"};
  int checked = 0;
  for (const std::string& name : Files()) {
    // Names starting with x are the damaged files, which CorruptFilesAreRefusedCleanly handles.
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    TPNGObject png;
    TRef<TSysBitmap> bmp;
    test::TStdOutCapture out;
    bool copied = false;
    ASSERT_NO_THROW(copied = Decode(png, ReadAll(SuiteDir() / name), bmp));
    // The three listed files must load without an exception and then be refused by the copy, with
    // the assertion text on standard output. They have no pixels to compare and are not counted in
    // checked.
    const bool refused = std::find(rgbWithTrns.begin(), rgbWithTrns.end(), name) != rgbWithTrns.end();
    if (refused) {
      EXPECT_FALSE(copied);
      EXPECT_TRUE(out.Contains("Assertion: Unsupported PNG Image format  at SysPngUtils.cpp")) << out.Text();
      continue;
    }
    ASSERT_TRUE(copied);
    const TReference ref = ReadWithLibpng(SuiteDir() / name);
    ASSERT_EQ(bmp->Width, ref.Width);
    ASSERT_EQ(bmp->Height, ref.Height);
    const std::vector<uint8_t> g = GammaTable(ref.Gamma);
    const TPixels px = PixelsOf(bmp.Get());
    // Alpha from tRNS is expected in palette images just when the decoder reports partial
    // transparency; otherwise their pixels are opaque apart from the zeroed ones accepted below.
    const bool partial = png.GetTransparencyMode() == ptmPartial;
    for (int32_t y = 0; y < ref.Height; ++y)
      for (int32_t x = 0; x < ref.Width; ++x) {
        const uint8_t* r = &ref.Rows[size_t(y)][size_t(x) * 4];
        const TFColorA got = px[size_t(y)][size_t(x)];
        TFColorA want{r[2], r[1], r[0], 255};
        switch (ref.ColorType) {
          case 2:
            want = TFColorA{g[r[2]], g[r[1]], g[r[0]], 255};
            break;
          case 3:
            // Palette colours are expected to pass through the table twice. With gAMA 100000 a
            // palette value of 128 becomes 186 and then 221, so a single lookup here would fail
            // for files whose table is not the identity.
            want = TFColorA{g[g[r[2]]], g[g[r[1]]], g[g[r[0]]], partial ? r[3] : uint8_t(255)};
            // The palette's transparent index is drawn as four zero bytes.
            if (got == TFColorA{0, 0, 0, 0} && r[3] == 0) want = got;
            break;
          case 4:
          case 6:
            // Colour with alpha goes through the table once, while grey with alpha is expected
            // unchanged, as is plain grey in the default case. Alpha itself is never
            // gamma-corrected.
            want = ref.ColorType == 6 ? TFColorA{g[r[2]], g[r[1]], g[r[0]], r[3]}
                                      : TFColorA{r[2], r[1], r[0], r[3]};
            break;
          default:
            break;
        }
        ASSERT_EQ(got, want) << "pixel " << x << "," << y;
      }
    ++checked;
  }
  // Guards against a pass that compared little or nothing, for instance with a nearly empty suite
  // directory.
  EXPECT_GT(checked, 150);
}

// The benchmark's photos and pictures: whole images of every row filter, long runs of Paeth rows
// among them, decode as libpng decodes them.
TEST(PngPixels, BenchPicturesMatchLibpng) {
  const std::filesystem::path dir = std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "png";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no bench pictures at " << dir;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(e.path().filename().string());
    TPNGObject png;
    TRef<TSysBitmap> bmp;
    ASSERT_TRUE(Decode(png, ReadAll(e.path()), bmp));
    const TReference ref = ReadWithLibpng(e.path());
    ASSERT_TRUE(ref.ColorType == 2 || ref.ColorType == 6);
    ASSERT_EQ(bmp->Width, ref.Width);
    ASSERT_EQ(bmp->Height, ref.Height);
    const std::vector<uint8_t> g = GammaTable(ref.Gamma);
    const TPixels px = PixelsOf(bmp.Get());
    for (int32_t y = 0; y < ref.Height; ++y)
      for (int32_t x = 0; x < ref.Width; ++x) {
        const uint8_t* r = &ref.Rows[size_t(y)][size_t(x) * 4];
        // ReadWithLibpng gives colour type 2 an alpha of 255, so one expected value serves images
        // with and without alpha.
        ASSERT_EQ(px[size_t(y)][size_t(x)], (TFColorA{g[r[2]], g[r[1]], g[r[0]], r[3]}))
            << "pixel " << x << "," << y;
      }
  }
}

// The raw decoded image (rows and alpha plane) or the class of the exception.
std::string DecodeRaw(const TBytes& bytes, bool fast) {
  const bool saved = UseFastInflate;
  UseFastInflate = fast;
  std::string out;
  try {
    TPNGObject png;
    TRef<TMemoryStream> s = StreamOfBytes(bytes);
    png.LoadFromStream(s.Get());
    TChunkIHDR* h = png.GetHeader();
    // Reads the rows as one block from ImageData, BytesPerRow times the height, so any padding
    // bytes within rows are compared as well.
    out.assign(reinterpret_cast<const char*>(h->ImageData), size_t(h->BytesPerRow) * h->IHDRData.Height);
    if (h->ImageAlpha)
      out.append(reinterpret_cast<const char*>(h->ImageAlpha),
                 size_t(h->IHDRData.Width) * h->IHDRData.Height);
    out += "/" + std::to_string(png.Chunks.Count());
  } catch (const std::exception& e) {
    out = std::string("error ") + typeid(e).name() + e.what();
  }
  UseFastInflate = saved;
  return out;
}

// The predictor as the format defines it: of left, up and up-left the one nearest to
// left + up - up-left, ties in that order.
int PaethOf(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Encodes known pixels with the test's own filters, for plain and Adam7 images, and expects the
// decoder to give them back. The widths include 1 and 2, where some interlace passes have no
// columns, and 33, where rows are long.
TEST(PngPixels, FiltersAreUndoneForEveryPixelSize) {
  struct Case {
    uint8_t ColorType, Depth, Channels;
  };
  const Case cases[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {2, 16, 3}, {6, 16, 4}};
  // The filter of each row of a pass in turn: lone rows of each kind and runs of two and three
  // Paeth rows. A pass of three rows ends on a lone Paeth row, with the next pass starting on one.
  const uint8_t filters[] = {4, 1, 4, 4, 3, 4, 4, 4, 2, 0, 4, 3, 3, 1, 1, 2, 4};
  struct TPass {
    int32_t RowStart, ColStart, RowStep, ColStep;
  };
  const TPass whole[] = {{0, 0, 1, 1}};
  const TPass adam7[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                         {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  // The fixed seed makes the noise the same in each run. The result is taken from bits 16 to 23,
  // since the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return uint8_t(seed >> 16);
  };
  for (const Case& c : cases)
    for (const int32_t w : {1, 2, 5, 33})
      for (const uint8_t interlace : {0, 1})
        for (const bool smooth : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << "colour type " << int(c.ColorType) << ", depth " << int(c.Depth) << ", width " << w
                       << ", interlace " << int(interlace) << (smooth ? ", smooth" : ", noise"));
          const int32_t h = 19, bpp = c.Channels * c.Depth / 8;
          // Noise reaches every branch of the predictors; gentle slopes give them ties.
          std::vector<TBytes> image(size_t(h), TBytes(size_t(w * bpp)));
          for (int32_t y = 0; y < h; ++y)
            for (int32_t i = 0; i < w * bpp; ++i)
              image[size_t(y)][size_t(i)] =
                  smooth ? uint8_t(i / bpp * 3 + y * 5 + i % bpp * 40 + next() % 3) : next();
          TBytes raw;
          for (const TPass& pass :
               interlace ? std::span<const TPass>(adam7) : std::span<const TPass>(whole)) {
            // Rounds up the number of columns in the pass. Width 5 with start 4 and step 8 gives
            // (5 - 4 + 7) / 8 = 1; width 1 gives 4 / 8 = 0. An empty pass must add nothing to the
            // stream, not even filter bytes.
            const int32_t count = (w - pass.ColStart + pass.ColStep - 1) / pass.ColStep;
            if (count <= 0) continue;
            // Each pass is filtered as an image of its own, so its first row sees zeros above it
            // and the filter list starts again at Paeth.
            TBytes prev(size_t(count * bpp), 0);
            int32_t row = 0;
            for (int32_t y = pass.RowStart; y < h; y += pass.RowStep, ++row) {
              TBytes line;
              for (int32_t k = 0; k < count; ++k) {
                const auto at = image[size_t(y)].begin() + (pass.ColStart + k * pass.ColStep) * bpp;
                line.insert(line.end(), at, at + bpp);
              }
              const uint8_t f = filters[size_t(row) % sizeof(filters)];
              raw.push_back(f);
              for (int32_t i = 0; i < count * bpp; ++i) {
                // Prediction uses the unfiltered bytes of this row and the row above, taken one
                // whole pixel to the left. Bytes left of the first pixel count as 0.
                const int a = i >= bpp ? line[size_t(i - bpp)] : 0, b = prev[size_t(i)],
                          ul = i >= bpp ? prev[size_t(i - bpp)] : 0;
                const int pred = f == 1   ? a
                                 : f == 2 ? b
                                 : f == 3 ? (a + b) / 2
                                 : f == 4 ? PaethOf(a, b, ul)
                                          : 0;
                // The difference is kept modulo 256: a byte of 5 with prediction 10 is stored as
                // 251, and adding 10 back wraps round to 5.
                raw.push_back(uint8_t(line[size_t(i)] - pred));
              }
              prev = line;
            }
          }
          const TBytes file = PngFile({IHDR(uint32_t(w), uint32_t(h), c.Depth, c.ColorType, interlace),
                                       Chunk("IDAT", Deflate(raw)), IEND});
          for (const bool fast : {true, false}) {
            const bool saved = UseFastInflate;
            UseFastInflate = fast;
            TPNGObject png;
            TRef<TMemoryStream> s = StreamOfBytes(file);
            try {
              png.LoadFromStream(s.Get());
            } catch (const std::exception& e) {
              // Recording the failure instead of letting the exception escape ensures that the
              // line restoring UseFastInflate is reached.
              ADD_FAILURE() << e.what();
            }
            UseFastInflate = saved;
            // Rows as the decoder keeps them: grey, or blue, green, red, with alpha apart; of 16-bit
            // samples the high byte.
            const int32_t step = c.Depth / 8, colours = c.Channels >= 3 ? 3 : 1;
            for (int32_t y = 0; y < h; ++y)
              for (int32_t x = 0; x < w; ++x) {
                const uint8_t* want = image[size_t(y)].data() + x * bpp;
                for (int32_t k = 0; k < colours; ++k) {
                  // The file holds red first and the decoder blue first, so the sample index is
                  // reversed. For 16-bit colour, k = 0 reads want[4], the high byte of blue, as
                  // PNG stores the high byte first.
                  ASSERT_EQ(png.GetScanline(y)[x * colours + k], want[(colours - 1 - k) * step])
                      << "pixel " << x << "," << y << " sample " << k
                      << (fast ? " (one call)" : " (streaming)");
                }
                // Two or four channels mean alpha is present, and it follows the colours: byte 1
                // for 8-bit grey, byte 3 for 8-bit colour, byte 6 for 16-bit colour.
                if (c.Channels % 2 == 0) {
                  ASSERT_EQ(png.GetAlphaScanline(y)[x], want[colours * step])
                      << "pixel " << x << "," << y << " alpha" << (fast ? " (one call)" : " (streaming)");
                }
              }
          }
        }
}

TEST_F(PngSuite, OneCallInflationEqualsTheStreamingPath) {
  for (const std::string& name : Files()) {
    SCOPED_TRACE(name);
    const TBytes bytes = ReadAll(SuiteDir() / name);
    EXPECT_EQ(DecodeRaw(bytes, true), DecodeRaw(bytes, false));
  }
  // Data split over many IDAT chunks, and data cut inside the image, decode alike too.
  TBytes raw;
  for (int y = 0; y < 16; ++y) {
    // The row number modulo 5 runs through the five valid filter types. The 64 bytes after it are
    // 16 pixels of 4 bytes, matching the header below.
    raw.push_back(uint8_t(y % 5));
    for (int x = 0; x < 64; ++x) raw.push_back(uint8_t(x * y + 3));
  }
  const TBytes packed = Deflate(raw);
  TBytes split = PngFile({IHDR(16, 16, 8, 6)});
  for (size_t i = 0; i < packed.size(); i += 7) {
    const TBytes c = Chunk(
        "IDAT", TBytes(packed.begin() + long(i), packed.begin() + long(std::min(i + 7, packed.size()))));
    split.insert(split.end(), c.begin(), c.end());
  }
  split.insert(split.end(), IEND.begin(), IEND.end());
  EXPECT_EQ(DecodeRaw(split, true), DecodeRaw(split, false));
  EXPECT_EQ(DecodeRaw(split, true).substr(0, 5), std::string(DecodeRaw(split, false)).substr(0, 5));
  // Without this the equality above would also hold if both paths failed with the same error.
  EXPECT_NE(DecodeRaw(split, true).substr(0, 5), "error");
  const TBytes file = ReadAll(SuiteDir() / "basn6a08.png");
  for (size_t cut : {file.size() - 20, file.size() / 2, size_t(60), split.size() - 30}) {
    // The cut's value picks its source: the one equal to split.size() - 30 shortens the many-chunk
    // file, the others shorten basn6a08.png. Taking 20 bytes off removes the 12-byte IEND chunk
    // and 8 bytes before it.
    const TBytes& src = cut == split.size() - 30 ? split : file;
    const TBytes part(src.begin(), src.begin() + long(cut));
    EXPECT_EQ(DecodeRaw(part, true), DecodeRaw(part, false)) << cut;
  }
}

TEST_F(PngSuite, InterlacedFilesEqualTheirTwins) {
  for (const std::string& name : Files()) {
    // Picks names with an i in the fourth place that start with bas or s. Replacing that letter by
    // n names the twin, as in basi0g01 and basn0g01.
    if (name.size() < 4 || name[3] != 'i' || (name.substr(0, 3) != "bas" && name[0] != 's')) continue;
    std::string twin = name;
    twin[3] = 'n';
    SCOPED_TRACE(name);
    TPNGObject a, b;
    TRef<TSysBitmap> ba, bb;
    ASSERT_TRUE(Decode(a, ReadAll(SuiteDir() / name), ba));
    ASSERT_TRUE(Decode(b, ReadAll(SuiteDir() / twin), bb));
    // Makes sure the first file really took the interlaced route; otherwise equal pixels would
    // prove nothing.
    EXPECT_EQ(a.InterlaceMethod, imAdam7);
    EXPECT_EQ(PixelsOf(ba.Get()), PixelsOf(bb.Get()));
  }
}

TEST_F(PngSuite, GreyWithTransparencyIsOpaque) {
  for (const char* name : {"tbbn0g04.png", "tbwn0g16.png"}) {
    TPNGObject png;
    TRef<TSysBitmap> bmp;
    ASSERT_TRUE(Decode(png, ReadAll(SuiteDir() / name), bmp)) << name;
    for (const auto& row : PixelsOf(bmp.Get()))
      for (const TFColorA& p : row) {
        ASSERT_EQ(p.A, 255) << name;
        ASSERT_TRUE(p.B == p.G && p.G == p.R) << name;
      }
  }
}

TEST_F(PngSuite, CorruptFilesAreRefusedCleanly) {
  for (const std::string& name : Files()) {
    if (name[0] != 'x') continue;
    SCOPED_TRACE(name);
    TPNGObject png;
    TRef<TSysBitmap> bmp;
    if (name == "xcsn0g01.png" || name == "xhdn0g08.png") {
      // Their only fault is a CRC, which the reader does not check.
      ASSERT_TRUE(Decode(png, ReadAll(SuiteDir() / name), bmp));
      // The tail from position 7 holds the last digit of the depth: xcsn0g01.png gives 1.png and
      // so the twin basn0g01.png.
      std::string twin = "basn0g0" + name.substr(7);
      TPNGObject t;
      TRef<TSysBitmap> tb;
      ASSERT_TRUE(Decode(t, ReadAll(SuiteDir() / twin), tb));
      EXPECT_EQ(PixelsOf(bmp.Get()), PixelsOf(tb.Get()));
      continue;
    }
    // Set when the decode throws one of the listed types. A decode that returns normally, even
    // with false, leaves it unset and fails the test, and an exception of another type escapes to
    // the framework, which reports a failure.
    bool family = false;
    try {
      Decode(png, ReadAll(SuiteDir() / name), bmp);
    } catch (const EStreamReadError&) {
      family = true;
    } catch (const EPngError&) {
      family = true;
    } catch (const EPNGInvalidFileHeader&) {
      family = true;
    } catch (const EPNGUnknownCompression&) {
      family = true;
    } catch (const EPngInvalidIHDR&) {
      family = true;
    } catch (const EPNGZLIBError&) {
      family = true;
    } catch (const EPNGNoImageData&) {
      family = true;
    } catch (const EPngUnexpectedEnd&) {
      family = true;
    } catch (const EPNGUnknownCriticalChunk&) {
      family = true;
    } catch (const EPNGMissingMultipleIDAT&) {
      family = true;
    } catch (const EPNGIHDRNotFirst&) {
      family = true;
    } catch (const EPNGUnknownInterlace&) {
      family = true;
    }
    EXPECT_TRUE(family);
  }
}

TEST(PngPixels, FormatsAndPaletteTransparency) {
  // 8-bit RGB without tRNS.
  TPNGObject rgb;
  TRef<TMemoryStream> s =
      StreamOfBytes(PngFile({IHDR(2, 1, 8, 2), Chunk("IDAT", Deflate(TBytes{0, 1, 2, 3, 4, 5, 6})), IEND}));
  rgb.LoadFromStream(s.Get());
  EXPECT_EQ(GetDstPixelFormat(&rgb, false), PF_BGR8);
  EXPECT_EQ(GetDstPixelFormat(&rgb, true), PF_BGRA8);
  TRef<TSysBitmap> b32 = AllocSysBitmap(2, 1, PF_BGRA8);
  ASSERT_TRUE(CopyPngToSysBitmap(&rgb, b32.Get()));
  EXPECT_EQ(b32->Pixels32[0][1], (TFColorA{6, 5, 4, 255}));
  TRef<TSysBitmap> b24 = AllocSysBitmap(2, 1, PF_BGR8);
  ASSERT_TRUE(CopyPngToSysBitmap(&rgb, b24.Get()));
  EXPECT_EQ(b24->Pixels24[0][0], (TFColor{3, 2, 1}));
  // Another size or format: false, untouched.
  for (TRef<TSysBitmap> other : {AllocSysBitmap(3, 1, PF_BGR8), AllocSysBitmap(2, 1, PF_GRAY8)}) {
    // The marker 77 shows that a refused copy wrote nothing to the start of the bitmap.
    other->ScanLines[0][0] = 77;
    EXPECT_FALSE(CopyPngToSysBitmap(&rgb, other.Get()));
    EXPECT_EQ(other->ScanLines[0][0], 77);
  }
  EXPECT_EQ(GetDstPixelFormat(nullptr, true), nullptr);
  TPNGObject empty;
  EXPECT_EQ(GetDstPixelFormat(&empty, true), nullptr);

  struct Case {
    TBytes trns;
    TFColorA px0, px1, px2;
  };
  const TBytes plte{10, 20, 30, 40, 50, 60, 70, 80, 90};
  // In the first two cases entry 0 has alpha 0 and is drawn as four zero bytes, losing its palette
  // colour. The second also shows alpha 128 kept for entry 1 and entry 2 opaque, having no tRNS
  // byte. In the third, a lone 128 leaves pixel 0 opaque in its own colour.
  const Case cases[] = {
      {{0, 255, 255}, {0, 0, 0, 0}, {60, 50, 40, 255}, {90, 80, 70, 255}},
      {{0, 128}, {0, 0, 0, 0}, {60, 50, 40, 128}, {90, 80, 70, 255}},
      {{128}, {30, 20, 10, 255}, {60, 50, 40, 255}, {90, 80, 70, 255}},
  };
  for (const Case& c : cases) {
    TPNGObject pal;
    // 2-bit indices 0, 1, 2.
    TRef<TMemoryStream> ps =
        StreamOfBytes(PngFile({IHDR(3, 1, 2, 3), Chunk("PLTE", plte), Chunk("tRNS", c.trns),
                               Chunk("IDAT", Deflate(TBytes{0, 0x18})), IEND}));
    pal.LoadFromStream(ps.Get());
    TRef<TSysBitmap> bmp = AllocSysBitmap(3, 1, GetDstPixelFormat(&pal, false));
    ASSERT_EQ(bmp->PixelFormat, PF_BGRA8);
    ASSERT_TRUE(CopyPngToSysBitmap(&pal, bmp.Get()));
    EXPECT_EQ(bmp->Pixels32[0][0], c.px0) << c.trns.size();
    EXPECT_EQ(bmp->Pixels32[0][1], c.px1) << c.trns.size();
    EXPECT_EQ(bmp->Pixels32[0][2], c.px2) << c.trns.size();
  }
  // An index outside the palette makes the copy fail, not read past it.
  TPNGObject bad;
  TRef<TMemoryStream> bs = StreamOfBytes(
      PngFile({IHDR(1, 1, 8, 3), Chunk("PLTE", plte), Chunk("IDAT", Deflate(TBytes{0, 200})), IEND}));
  bad.LoadFromStream(bs.Get());
  TRef<TSysBitmap> bb = AllocSysBitmap(1, 1, PF_BGRA8);
  EXPECT_FALSE(CopyPngToSysBitmap(&bad, bb.Get()));
}

TEST(PngPixels, LowDepthGreySpreadsOverTheByte) {
  struct Case {
    uint8_t depth;
    uint8_t packed;
    std::vector<uint8_t> want;
  };
  for (const Case& c :
       {Case{1, 0xA0, {255, 0, 255, 0}}, Case{2, 0x1B, {0, 85, 170, 255}}, Case{4, 0x3C, {51, 204, 0, 0}}}) {
    TPNGObject png;
    TRef<TMemoryStream> s = StreamOfBytes(
        PngFile({IHDR(4, 1, c.depth, 0), Chunk("IDAT", Deflate(TBytes{0, c.packed, 0})), IEND}));
    png.LoadFromStream(s.Get());
    TRef<TSysBitmap> bmp = AllocSysBitmap(4, 1, PF_BGR8);
    ASSERT_TRUE(CopyPngToSysBitmap(&png, bmp.Get()));
    for (size_t x = 0; x < 4; ++x) EXPECT_EQ(bmp->Pixels24[0][x].R, c.want[x]) << int(c.depth) << " " << x;
  }
}

TEST(PngIcc, ProfileIsInflatedFromTheICCPChunk) {
  const TBytes profile{'a', 'c', 's', 'p', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const TBytes packed = Deflate(profile);
  auto iccp = [&](uint8_t method) {
    // The chunk starts with the profile name, its terminating zero and the compression method; the
    // deflated profile follows directly.
    TBytes d{'s', 'R', 'G', 'B', 0, method};
    d.insert(d.end(), packed.begin(), packed.end());
    return Chunk("iCCP", d);
  };
  const TBytes idat = Chunk("IDAT", Deflate(TBytes{0, 1, 2, 0, 3, 4}));
  auto icc = [](const TBytes& file) {
    TRef<TMemoryStream> s = StreamOfBytes(file);
    return GetPngIcc(s.Get());
  };
  // zlib's own inflate of the chunk's data is the reference.
  TBytes reference(64);
  uLongf size = uLongf(reference.size());
  ASSERT_EQ(uncompress(reference.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
  reference.resize(size);
  // The gAMA chunk in front checks that the search passes over other chunks before it reaches the
  // profile.
  EXPECT_EQ(icc(PngFile({IHDR(2, 2, 8, 0), Chunk("gAMA", {0, 0, 0, 1}), iccp(0), idat, IEND})), reference);
  EXPECT_TRUE(icc(PngFile({IHDR(2, 2, 8, 0), idat, IEND})).empty());
  // A compression method other than 0 yields an empty profile, as do a file with no iCCP chunk and
  // data without the PNG signature.
  EXPECT_TRUE(icc(PngFile({IHDR(2, 2, 8, 0), iccp(1), idat, IEND})).empty());
  EXPECT_TRUE(icc(TBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}).empty());
  // 90 bytes without a zero exceed the 79 that PNG allows for a profile name, so no start of the
  // compressed data can be found and the result must be empty.
  TBytes noName(90, 'n');
  EXPECT_TRUE(icc(PngFile({IHDR(2, 2, 8, 0), Chunk("iCCP", noName), idat, IEND})).empty());
}

}  // namespace
}  // namespace orv
