/*
 * Exercises JPEG decoding, the growing byte stream TJStream and the search for an embedded ICC
 * profile. Pictures are encoded in memory from a pixel function, loaded with LoadFromStream and
 * decoded with GetBitmap, then probed at single pixels or compared byte for byte with a direct
 * libjpeg decode. Much of the input is damaged on purpose: cut scan data must still give a full
 * bitmap, a library error must raise EJPEGError with the library's code, and a search that finds
 * no profile must return no bytes.
 */
#include "imaging/qxJpegPas.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zuVed.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxJStream.h"
#include "imaging/qxJpegIccExtractor.h"
#include "imaging/tests/JpegTestUtils.h"
#include "testsupport/TestSupport.h"

// The library's message codes (libjpeg-turbo's numbering).
#include <jerror.h>
#include <jpeglib.h>

namespace orv {
namespace {

using test::EncodeJpeg;
using test::TPixelFn;

// Writing leaves the position at the end, so the stream is rewound for the reader; empty input
// skips the write and gives an empty stream.
TRef<TMemoryStream> StreamOf(const TBytes& bytes) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  if (!bytes.empty()) s->WriteBuffer(bytes);
  s->SetPosition(0);
  return s;
}

// The local stream reference ends on return while the tests decode later, so the loader has to
// keep the data available by itself. The count is the largest 32-bit integer, so the end of the
// stream sets the limit.
TRef<TJpegLoader> LoaderOf(const TBytes& bytes) {
  TRef<TJpegLoader> loader = New<TJpegLoader>();
  TRef<TMemoryStream> s = StreamOf(bytes);
  loader->LoadFromStream(s.Get(), 2147483647);
  return loader;
}

// The encoder takes red first. Pictures of up to 300 rows come out entirely red, which the small
// ones below rely on.
void RedTopBlueBottom(int32_t, int32_t y, uint8_t* px) {
  const bool top = y < 300;
  px[0] = top ? 255 : 0;
  px[1] = 0;
  px[2] = top ? 0 : 255;
}

TEST(JpegLoader, ScalesRoundUpAndScaleIsRestored) {
  TRef<TJpegLoader> loader = LoaderOf(EncodeJpeg(1001, 601, 3, RedTopBlueBottom));
  EXPECT_EQ(loader->GetSize().cx, 1001);
  EXPECT_EQ(loader->GetSize().cy, 601);
  EXPECT_FALSE(loader->Image->Grayscale);
  struct Case {
    TJpegScale scale;
    int32_t w, h;
  };
  // Set to a value that most of the cases do not ask for, so the test in the loop shows that
  // GetBitmap puts the scale back after decoding at another.
  loader->Scale = js_Half;
  // Sides round up: 1001 / 2 = 500.5 gives 501, 601 / 4 = 150.25 gives 151 and 1001 / 8 = 125.1
  // gives 126.
  for (const Case& c : {Case{js_FullSize, 1001, 601}, Case{js_Half, 501, 301}, Case{js_Quarter, 251, 151},
                        Case{js_Eighth, 126, 76}}) {
    SCOPED_TRACE(int(c.scale));
    TRef<TDibBitmap> bmp = loader->GetBitmap(c.scale);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->Width, c.w);
    EXPECT_EQ(bmp->Height, c.h);
    EXPECT_EQ(bmp->PixelFormat, PF_BGR8);
    EXPECT_EQ(int64_t(bmp->DIB->Info.Header.Bpp), 24);
    EXPECT_EQ(loader->Scale, js_Half);
    // View row 0 is the top of the picture: red, stored blue, green, red.
    const TFColor top = bmp->Pixels24[0][c.w / 2];
    // Bounds stand in for exact values because JPEG is lossy.
    EXPECT_LT(top.B, 20);
    EXPECT_LT(top.G, 20);
    EXPECT_GT(top.R, 235);
    const TFColor bottom = bmp->Pixels24[c.h - 1][c.w / 2];
    EXPECT_GT(bottom.B, 235);
    EXPECT_LT(bottom.R, 20);
  }
}

TEST(JpegLoader, GreyCmykProgressiveAndOneRowImages) {
  // The ramp reaches 39 x 6 = 234 in the last column, so it stays within a byte and does not start
  // again from black.
  TRef<TJpegLoader> grey =
      LoaderOf(EncodeJpeg(40, 30, 1, [](int32_t x, int32_t, uint8_t* p) { *p = uint8_t(x * 6); }));
  EXPECT_TRUE(grey->Image->Grayscale);
  TRef<TDibBitmap> g = grey->GetBitmap(js_FullSize);
  EXPECT_EQ(g->PixelFormat, PF_GRAY8);
  EXPECT_EQ(int64_t(g->DIB->Info.Header.Bpp), 8);
  // The palette runs from black at 0 to white at 235, and the loop below requires that no entry is
  // darker than the one before it.
  EXPECT_EQ(grey->PaletteCount, 236);
  EXPECT_EQ(grey->Palette[0], (TFColor{0, 0, 0}));
  EXPECT_EQ(grey->Palette[235], (TFColor{255, 255, 255}));
  for (int i = 1; i < 236; ++i) ASSERT_GE(grey->Palette[i].B, grey->Palette[i - 1].B);
  // The forced 8-bit form of a colour file is quantised too.
  TRef<TJpegLoader> colour = LoaderOf(EncodeJpeg(16, 16, 3, RedTopBlueBottom));
  colour->PixelFormat = jf_8Bit;
  EXPECT_EQ(int64_t(colour->GetBitmap(js_FullSize)->DIB->Info.Header.Bpp), 8);
  EXPECT_GT(colour->PaletteCount, 0);

  TRef<TJpegLoader> cmyk =
      LoaderOf(EncodeJpeg(20, 10, 4, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 9; }));
  // Loading a four-channel file succeeds and reports its size; the flags tell the caller
  // beforehand that GetBitmap will raise.
  EXPECT_TRUE(cmyk->Image->Cmyk);
  EXPECT_TRUE(cmyk->Image->UnsupportedColorSpace);
  EXPECT_EQ(cmyk->GetSize().cx, 20);
  EXPECT_EQ(cmyk->GetSize().cy, 10);
  // Decoding it anyway is a library error, never rows of four bytes in a three-byte DIB.
  test::TStdOutCapture out;
  EXPECT_THROW(cmyk->GetBitmap(js_FullSize), EJPEGError);

  TRef<TJpegLoader> progressive = LoaderOf(EncodeJpeg(33, 17, 3, RedTopBlueBottom, true));
  EXPECT_TRUE(progressive->ProgressiveEncoding);
  // Progressive display must not change the outcome: the returned bitmap is still the finished
  // picture.
  progressive->ProgressiveDisplay = true;
  TRef<TDibBitmap> p = progressive->GetBitmap(js_FullSize);
  EXPECT_EQ(p->Width, 33);
  EXPECT_GT(p->Pixels24[0][5].R, 235);

  // With a single row, the top and bottom rows of the DIB are the same one.
  TRef<TJpegLoader> oneRow = LoaderOf(EncodeJpeg(7, 1, 3, RedTopBlueBottom));
  TRef<TDibBitmap> r = oneRow->GetBitmap(js_FullSize);
  EXPECT_EQ(r->Height, 1);
  EXPECT_GT(r->Pixels24[0][3].R, 235);
}

TEST(JpegLoader, ErrorsRaiseWithTheLibraryCode) {
  test::TStdOutCapture out;
  TRef<TJpegLoader> loader = New<TJpegLoader>();
  TRef<TMemoryStream> notJpeg = StreamOf(TBytes{'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g'});
  // The exception is caught by hand because its message, which carries the library's code, has to
  // be compared.
  try {
    loader->LoadFromStream(notJpeg.Get(), 2147483647);
    FAIL() << "no exception";
  } catch (const EJPEGError& e) {
    EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_NO_SOI));
  }
  EXPECT_TRUE(out.Contains("Assertion: JPEG error #" + std::to_string(JERR_NO_SOI) + " at qxJpegPas.cpp"))
      << out.Text();
  // An empty stream leaves an empty image; decoding it is the library's empty-input error.
  TRef<TMemoryStream> empty = StreamOf({});
  // The loader that has just failed is used again, so a failed load must leave it able to take new
  // input.
  loader->LoadFromStream(empty.Get(), 2147483647);
  EXPECT_EQ(loader->GetSize().cx, 0);
  EXPECT_EQ(loader->GetSize().cy, 0);
  try {
    loader->GetBitmap(js_Half);
    FAIL() << "no exception";
  } catch (const EJPEGError& e) {
    EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_INPUT_EMPTY));
  }
  // The code becomes part of the message text, here "JPEG error #42", so its number is pinned.
  EXPECT_EQ(JERR_INPUT_EMPTY, 42);
  // The decode asked for js_Half and failed, yet the scale is back at full size.
  EXPECT_EQ(loader->Scale, js_FullSize);
}

TEST(JpegLoader, CutScanDataStillGivesAFullBitmapAndProgressBrackets) {
  // Busy pixels make the scan data most of the file, so half of it ends inside the scan.
  TBytes bytes = EncodeJpeg(320, 240, 3, [](int32_t x, int32_t y, uint8_t* p) {
    // Multiplication binds tighter than ^, so at 1, 1 this is 7 ^ 13 = 10. The casts keep the low
    // eight bits, which makes the values jump from pixel to pixel.
    p[0] = uint8_t(x * 7 ^ y * 13);
    p[1] = uint8_t(x * y);
    p[2] = uint8_t(x + y * 3);
  });
  bytes.resize(bytes.size() / 2);
  TRef<TJpegLoader> loader = LoaderOf(bytes);
  std::vector<TProgressStage> stages;
  // The callback refers to the local list, so the list has to outlive each decode made with this
  // loader.
  loader->OnProgress = [&](TRefObject*, TProgressStage s, uint8_t, bool, const TRect&, const std::string&) {
    stages.push_back(s);
  };
  TRef<TDibBitmap> bmp = loader->GetBitmap(js_FullSize);
  EXPECT_EQ(bmp->Width, 320);
  EXPECT_EQ(bmp->Height, 240);
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages.front(), ps_Starting);
  EXPECT_EQ(stages.back(), ps_Ending);
  // A decode that fails once started (here: above the pixel budget) still ends with ps_Ending.
  stages.clear();
  // The budget is a global that other decodes share. EXPECT_THROW lets the test go on even when it
  // fails, so the line that restores the value is reached either way.
  const int64_t budget = MaxImagePixels;
  MaxImagePixels = 100;
  loader->Scale = js_Quarter;
  EXPECT_THROW(loader->GetBitmap(js_FullSize), EJPEGError);
  MaxImagePixels = budget;
  EXPECT_EQ(loader->Scale, js_Quarter);
  // Exactly two calls: the picture has 320 x 240 = 76800 pixels against a budget of 100, so the
  // decode ends before it reports progress on a row.
  ASSERT_EQ(stages.size(), 2u);
  EXPECT_EQ(stages.front(), ps_Starting);
  EXPECT_EQ(stages.back(), ps_Ending);
}

// The DIB a decode gives, byte for byte, against the library's own decode with the loader's settings
// into a cleared block of the same layout: whole files, files cut inside their scan data (the library
// fills the rest) and progressive ones, at widths whose rows end in padding. The heap is dirtied with
// blocks of the same size first, so bytes a decode never wrote would show.
TEST(JpegLoader, DecodesEqualTheLibraryIntoAClearedBlock) {
  struct TCase {
    int32_t W, H;
    bool Progressive;
    double Kept;  // share of the file's bytes the loader gets
  };
  const TCase cases[] = {
      {1001, 601, false, 1.0}, {322, 240, false, 0.5}, {333, 117, true, 1.0}, {333, 117, true, 0.6}};
  const TPixelFn busy = [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(x * 7 ^ y * 13);
    p[1] = uint8_t(x * y);
    p[2] = uint8_t(x + y * 3);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + (c.Progressive ? " progressive" : "") +
                 " kept " + std::to_string(c.Kept));
    TBytes bytes = EncodeJpeg(c.W, c.H, 3, busy, c.Progressive);
    bytes.resize(size_t(double(bytes.size()) * c.Kept));
    // Rows are padded to a multiple of four bytes: width 333 needs 999 and gets 1000, width 322
    // needs 966 and gets 968.
    const size_t pitch = (size_t(c.W) * 3 + 3) & ~size_t(3);

    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    // Silences the warnings that cut files cause. It has to follow jpeg_std_error, which fills in
    // the whole handler table.
    err.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d);
    // The library reads from this memory without copying it, so bytes must stay unchanged until
    // the decode has finished.
    jpeg_mem_src(&d, bytes.data(), (unsigned long)(bytes.size()));
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    // These settings belong between jpeg_read_header, which resets them to defaults, and
    // jpeg_start_decompress, which acts on them.
    d.out_color_space = JCS_EXT_BGR;
    d.do_block_smoothing = TRUE;
    d.dct_method = JDCT_IFAST;
    d.two_pass_quantize = FALSE;
    d.dither_mode = JDITHER_ORDERED;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> want(pitch * size_t(c.H), 0);
    while (d.output_scanline < d.output_height) {
      // The block is stored bottom up: for 601 rows, scanline 0 goes to row 600. Padding bytes are
      // not written and keep the zeros of the vector.
      JSAMPROW row = want.data() + pitch * size_t(c.H - 1 - int32_t(d.output_scanline));
      ASSERT_EQ(jpeg_read_scanlines(&d, &row, 1), 1u);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);

    {
      // The blocks are freed at the closing brace, before the decode, so its allocation can land
      // on memory full of 0xA5.
      std::vector<std::vector<uint8_t>> dirt(4, std::vector<uint8_t>(want.size(), 0xA5));
      ASSERT_EQ(dirt[3][want.size() / 2], 0xA5);
    }
    // The loader is a temporary that goes away at the end of this statement, so the bitmap must
    // stand on its own afterwards.
    TRef<TDibBitmap> bmp = LoaderOf(bytes)->GetBitmap(js_FullSize);
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->DIB->BWidth, int32_t(pitch));
    ASSERT_EQ(size_t(bmp->DIB->Info.Header.SizeImage), want.size());
    // Looking for the first difference lets the message name its row, counted from the bottom of
    // the picture, and its byte. Padding is compared as well.
    size_t first = 0;
    while (first < want.size() && bmp->DIB->Bits[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "first different byte at row " << first / pitch << ", byte "
                                  << first % pitch;
  }
}

TEST(JpegStream, SizePositionReadWrite) {
  TJStream s;
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_EQ(s.Size, 3);
  EXPECT_EQ(s.Write("defgh", 5), 5);
  EXPECT_EQ(s.Memory.size(), 12u);  // 3 doubled until 8 bytes fit
  // Positions are held between 0 and Size, so -5 becomes 0 and 100 becomes 8, the count of bytes
  // written and not the 12 reserved.
  s.SetPosition(-5);
  EXPECT_EQ(s.Position, 0);
  s.SetPosition(100);
  EXPECT_EQ(s.Position, 8);
  s.SetPosition(6);
  char buf[8] = {};
  // From position 6 only two of the eight bytes are left, which gives a short count and no error;
  // at the end the count is 0. The zeroed buffer ends the string after "gh".
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(std::string(buf), "gh");
  EXPECT_EQ(s.Read(buf, 8), 0);
  // Shrinking to 4 keeps the reserved 12 bytes; only size 0 gives the memory back.
  s.SetSize(4);
  EXPECT_EQ(s.Memory.size(), 12u);
  s.SetSize(0);
  EXPECT_TRUE(s.Memory.empty());
  EXPECT_EQ(s.Write("x", 0), 0);
}

// A stream that claims a larger size than it holds.
class TBigStream : public TMemoryStream {
 public:
  // One more than the limit, the smallest size that exceeds it.
  int64_t GetSize() override { return MaxAllowedJpegSize + 1; }
};

// Builds an APP2 segment: marker, length with the high byte first, id, two bytes of 1 and the
// payload. The length counts its own two bytes but not the marker: an id of 12 and a payload of 3
// give 2 + 12 + 2 + 3 = 19. Only 16 bits of it are written, so the payload must be small enough to
// fit.
TBytes App2(const std::string& id, const TBytes& payload) {
  TBytes seg{0xFF, 0xE2};
  const size_t len = 2 + id.size() + 2 + payload.size();
  seg.push_back(uint8_t(len >> 8));
  seg.push_back(uint8_t(len));
  seg.insert(seg.end(), id.begin(), id.end());
  seg.push_back(1);
  seg.push_back(1);
  seg.insert(seg.end(), payload.begin(), payload.end());
  return seg;
}

class JpegIcc : public testing::Test {
 protected:
  // The log writes to standard output, where TStdOutCapture can collect the messages that the
  // tests compare.
  void SetUp() override { SetLog(New<TStdLog>().Detach()); }
  void TearDown() override { ResetLog(); }

  TBytes Extract(const TBytes& bytes) {
    TRef<TMemoryStream> s = StreamOf(bytes);
    return ExtractIcc(s.Get());
  }
};

TEST_F(JpegIcc, FirstProfileSegmentIsTaken) {
  // The explicit length keeps the closing zero byte as part of the id; without it the string would
  // end before that byte.
  const std::string icc("ICC_PROFILE\0", 12);
  TBytes file{0xFF, 0xD8};
  const TBytes app0{0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  file.insert(file.end(), app0.begin(), app0.end());
  // This segment has the same marker as a profile but another id, so the search must step over it
  // and go on.
  const TBytes mpf = App2(std::string("MPF\0", 4), TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const TBytes p1 = App2(icc, TBytes{10, 20, 30});
  const TBytes p2 = App2(icc, TBytes{40, 50});
  file.insert(file.end(), mpf.begin(), mpf.end());
  file.insert(file.end(), p1.begin(), p1.end());
  file.insert(file.end(), p2.begin(), p2.end());
  test::TStdOutCapture out;
  // Only the first profile's payload comes back: the second segment is not appended to it.
  EXPECT_EQ(Extract(file), (TBytes{10, 20, 30}));
  // Leading duplicate FF bytes are reported and skipped.
  TBytes dup{0xFF, 0xFF, 0xFF};
  // The copy starts after the file's own first FF, so three FF bytes stand before D8, and those at
  // offsets 1 and 2 are the surplus ones.
  dup.insert(dup.end(), file.begin() + 1, file.end());
  out.Clear();
  EXPECT_EQ(Extract(dup), (TBytes{10, 20, 30}));
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"Error: duplicate $FF encountered at 1",
                                                   "Error: duplicate $FF encountered at 2"}));
  // A short APP2 never wraps its length.
  TBytes tiny{0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x05, 'I', 'C', 'C', 0xFF, 0xDA, 0x00, 0x02};
  // Length 5 leaves three bytes after the length field, fewer than the 14 that the id and the two
  // bytes after it take, so there is no profile to return.
  EXPECT_TRUE(Extract(tiny).empty());
}

TEST_F(JpegIcc, NothingForOtherData) {
  test::TStdOutCapture out;
  EXPECT_TRUE(Extract(TBytes{0x89, 'P', 'N', 'G'}).empty());
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"Error: marker expected at 0"}));
  // FF D9 is a well-formed marker, but not the one that starts a picture, so the search gives up
  // without a result.
  EXPECT_TRUE(Extract(TBytes{0xFF, 0xD9, 0, 0}).empty());
  // Drops whatever the previous call printed, so the comparison below sees only the message for a
  // file that ends right after its start marker.
  out.Clear();
  EXPECT_TRUE(Extract(TBytes{0xFF, 0xD8}).empty());
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{"Jpeg Marker expected"}));
  TRef<TBigStream> big = New<TBigStream>();
  const TBytes p = App2(std::string("ICC_PROFILE\0", 12), TBytes{1, 2});
  big->WriteBuffer(TBytes{0xFF, 0xD8});
  big->WriteBuffer(p);
  EXPECT_TRUE(ExtractIcc(big.Get()).empty());
}

}  // namespace
}  // namespace orv
