/*
 * Checks how format strings become shared format objects and how rows of pixels are converted
 * between formats. Both formats and converters are kept in registries and made on first request,
 * so the tests compare pointers, and a test of a first request needs a string or pair not asked
 * for before. GetConverter picks the converter for a pair, and a later registration replaces the
 * earlier one for the whole process.
 */
#include "imaging/SysPixelFormat.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Converts one row of bytes through the registered converter of the pair.
std::vector<uint8_t> ConvertRow(TPixelFormat* dst, TPixelFormat* src, const std::vector<uint8_t>& in,
                                int32_t count, size_t outBytes) {
  // The fill shows which bytes the converter left alone: with more outBytes than count pixels
  // need, the rest must still be 0xAB.
  std::vector<uint8_t> out(outBytes, 0xAB);
  GetConverter(dst, src)->Convert(out, in, 0, 0, count);
  return out;
}

TEST(PixelFormat, SharedFormatsAndTheirFlags) {
  EXPECT_EQ(GetPixelFormat(u"A8R8G8B8"), PF_BGRA8);
  EXPECT_EQ(GetPixelFormat(u"A8r8g8b8"), PF_PREMULBGRA8);
  EXPECT_NE(PF_BGRA8, PF_PREMULBGRA8);  // the registry is case-sensitive
  EXPECT_EQ(PF_BGRX8->GetFormatStr(), u"X8B8G8R8");
  struct TCase {
    const char16_t* Str;
    int32_t Bytes;
    int32_t Bits;
    bool Color, Gray, Alpha, Premul, Packed;
  };
  // Padding counts as bits, so X1R5G5B5 has 16, and the 12 bits of R4G4B4 round up to 2 bytes.
  // Lower-case colour or grey letters mark a format as premultiplied, even y8, which has no alpha.
  // Parts that are not whole bytes make it bit-packed.
  const std::vector<TCase> cases = {
      {u"R5G6B5", 2, 16, true, false, false, false, true},
      {u"A16R16G16B16", 8, 64, true, false, true, false, false},
      {u"Y16", 2, 16, false, true, false, false, false},
      {u"X1R5G5B5", 2, 16, true, false, false, false, true},
      {u"A8b8g8r8", 4, 32, true, false, true, true, false},
      {u"y8", 1, 8, false, true, false, true, false},
      {u"A8R", 1, 8, false, false, true, false, false},  // the trailing letter without width is dropped
      {u"RA8", 1, 8, false, false, true, false, false},  // a letter followed by a letter is replaced
      {u"R4G4B4", 2, 12, true, false, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Str, c.Str + std::char_traits<char16_t>::length(c.Str)));
    TPixelFormat* f = GetPixelFormat(c.Str);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BytesPerPixel, c.Bytes);
    EXPECT_EQ(f->BitsPerPixel, c.Bits);
    EXPECT_EQ(f->HasColor, c.Color);
    EXPECT_EQ(f->HasGray, c.Gray);
    EXPECT_EQ(f->HasAlpha, c.Alpha);
    EXPECT_EQ(f->Premultiplied, c.Premul);
    EXPECT_EQ(f->IsBitPacked, c.Packed);
  }
  auto* a8r = static_cast<TCommonPixelFormat*>(GetPixelFormat(u"A8R"));
  ASSERT_EQ(a8r->Parts.Count, 1);
  EXPECT_EQ(a8r->Parts.Parts[0].Letter, 'A');
  EXPECT_TRUE(IsFormat(PF_BGR8, u"R8G8B8"));
  EXPECT_TRUE(IsFormat(nullptr, u""));
  EXPECT_FALSE(IsFormat(nullptr, u"Y8"));
}

TEST(PixelFormat, MalformedStringsAreReportedAndGiveAnEmptyFormat) {
  for (const char16_t* s : {u"8A", u"A0", u"a8", u"R8-G8", u"B8 "}) {
    test::TStdOutCapture out;
    TPixelFormat* f = GetPixelFormat(s);
    ASSERT_NE(f, nullptr);
    // The report comes when the format is made, so each string must be new to the process at this
    // point.
    EXPECT_TRUE(out.Contains("Assertion: Invalid Pixel Format String")) << out.Text();
    EXPECT_EQ(f->BitsPerPixel, 0);
    EXPECT_EQ(f->BytesPerPixel, 1);
    EXPECT_FALSE(f->HasAlpha || f->HasColor || f->HasGray);
    out.Clear();
    EXPECT_EQ(GetPixelFormat(s), f);  // made and reported once
    EXPECT_EQ(out.Text(), "");
  }
}

TEST(PixelFormat, ConcurrentRequestsForANewStringGiveOneObject) {
  for (int round = 0; round < 6; ++round) {
    // Only a first request makes an object, so each round needs a new name: R1G8B8A1, R2G8B8A1 and
    // on to R6G8B8A1. The remainder keeps the first width within 1 to 8; a ninth round would go on
    // with R1G8B8A2.
    const std::u16string name = u"R" + std::u16string(1, char16_t(u'1' + round % 8)) + u"G8B8A" +
                                std::u16string(1, char16_t(u'1' + round / 8));
    std::vector<TPixelFormat*> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[size_t(t)] = GetPixelFormat(name); });
    for (auto& th : threads) th.join();
    for (TPixelFormat* f : got) EXPECT_EQ(f, got[0]);
    EXPECT_EQ(GetPixelFormat(name), got[0]);
  }
}

TEST(PixelConverter, ChoiceOfConverter) {
  // Equal formats get the direct converter, bit-packed ones the bit converter, and whole bytes in
  // another order the byte converter. A class made for one pair, as for 565 to BGR8, goes before
  // these general ones.
  EXPECT_NE(dynamic_cast<TDirectConvertor*>(GetConverter(PF_BGRA8, PF_BGRA8)), nullptr);
  EXPECT_NE(dynamic_cast<TBitConvertor*>(GetConverter(PF_BGRA8, PF_RGB565)), nullptr);
  EXPECT_NE(dynamic_cast<TR5G6B5ToBGR8*>(GetConverter(PF_BGR8, PF_RGB565)), nullptr);
  EXPECT_NE(dynamic_cast<TByteConvertor*>(GetConverter(PF_RGBA8, PF_BGRA8)), nullptr);
  EXPECT_NE(dynamic_cast<TPremulBGRAToBGRA*>(GetConverter(PF_BGRA8, PF_PREMULBGRA8)), nullptr);
  EXPECT_EQ(GetConverter(PF_BGRA8, PF_RGB565), GetConverter(PF_BGRA8, PF_RGB565));  // made once
  EXPECT_EQ(GetConvertOperator(nullptr, PF_BGRA8), nullptr);
  EXPECT_EQ(GetConvertOperator(PF_BGRA8, nullptr), nullptr);
}

TEST(PixelConverter, ConcurrentFirstRequestsGiveOneConverter) {
  // Both formats are made before the threads start, so that the race is for the converter alone.
  // No other test here uses this pair, which keeps the request a first one.
  TPixelFormat* src = GetPixelFormat(u"B8G8R8X8");
  TPixelFormat* dst = GetPixelFormat(u"X8R8G8B8");
  std::vector<TPixelConverter*> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { got[size_t(t)] = GetConverter(dst, src); });
  for (auto& th : threads) th.join();
  for (TPixelConverter* c : got) EXPECT_EQ(c, got[0]);
}

TEST(PixelConverter, RowConversions) {
  struct TCase {
    const char* Name;
    TPixelFormat* Dst;
    TPixelFormat* Src;
    std::vector<uint8_t> In;
    int32_t Count;
    std::vector<uint8_t> Out;  // followed by one guard byte that must stay
  };
  // Words are stored low byte first: {0x1F, 0xF8} is 0xF81F, with red and blue at 31, and 31 << 3
  // = 248. Narrowing drops low bits: grey 128 goes into 565 as 16, 32, 16, which makes 0x8410.
  // Premultiplying with alpha 0 clears the colour, while the way back leaves the colour of such a
  // pixel as it is.
  const std::vector<TCase> cases = {
      {"565 magenta to BGR8", PF_BGR8, PF_RGB565, {0x1F, 0xF8}, 1, {248, 0, 248}},
      {"555 to BGR8, bit 15 ignored", PF_BGR8, PF_RGB555, {0xFF, 0xFF}, 1, {248, 248, 248}},
      {"BGR8 to BGRA8 reads 3 bytes a pixel",
       PF_BGRA8,
       PF_BGR8,
       {1, 2, 3, 4, 5, 6},
       2,
       {1, 2, 3, 255, 4, 5, 6, 255}},
      {"BGRA8 to BGR8", PF_BGR8, PF_BGRA8, {1, 2, 3, 9, 4, 5, 6, 9}, 2, {1, 2, 3, 4, 5, 6}},
      {"BGR8 to grey gives full scale", PF_GRAY8, PF_BGR8, {1, 2, 3}, 1, {255}},
      {"grey to BGRA8 fills alpha", PF_BGRA8, PF_GRAY8, {77}, 1, {0, 0, 0, 77}},
      {"grey to BGR8 replicates", PF_BGR8, PF_GRAY8, {77}, 1, {77, 77, 77}},
      {"BGRA8 to RGBA8 swaps", PF_RGBA8, PF_BGRA8, {1, 2, 3, 4}, 1, {3, 2, 1, 4}},
      {"BGRA8 to BGRX8 keeps order of bytes per kind", PF_BGRX8, PF_BGRA8, {1, 2, 3, 4}, 1, {3, 2, 1, 0}},
      {"premultiply",
       PF_PREMULBGRA8,
       PF_BGRA8,
       {200, 100, 50, 128, 9, 9, 9, 0, 7, 8, 9, 255},
       3,
       {100, 50, 25, 128, 0, 0, 0, 0, 7, 8, 9, 255}},
      {"un-premultiply",
       PF_BGRA8,
       PF_PREMULBGRA8,
       {100, 50, 25, 128, 9, 8, 7, 0},
       2,
       {199, 99, 49, 128, 9, 8, 7, 0}},
      {"grey into 565", PF_RGB565, PF_GRAY8, {255, 128}, 2, {0xFF, 0xFF, 0x10, 0x84}},
      {"alpha into 555", PF_RGB555, PF_ALPHA8, {255, 8}, 2, {0xFF, 0x7F, 0x21, 0x04}},
      {"BGRA8 to 565", PF_RGB565, PF_BGRA8, {255, 0, 255, 255}, 1, {0x1F, 0xF8}},
      {"BGRA8 to 555", PF_RGB555, PF_BGRA8, {255, 255, 0, 255}, 1, {0xFF, 0x03}},
      {"565 to BGRA8 widens with ones", PF_BGRA8, PF_RGB565, {0x01, 0x08}, 1, {15, 0, 15, 255}},
      {"BGRA16 to BGRA8",
       PF_BGRA8,
       PF_BGRA16,
       {0xFF, 0xFF, 0, 0x80, 0, 0, 0xFF, 0xFF},
       1,
       {255, 128, 0, 255}},
      {"BGRA8 to BGRA16",
       PF_BGRA16,
       PF_BGRA8,
       {255, 0, 1, 255},
       1,
       {0xFF, 0xFF, 0, 0, 0xFF, 0x01, 0xFF, 0xFF}},
      {"grey16 to grey8", PF_GRAY8, PF_GRAY16, {0x34, 0x12}, 1, {0x12}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> out = ConvertRow(c.Dst, c.Src, c.In, c.Count, c.Out.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.Out);
    EXPECT_EQ(out.back(), 0xAB);
  }
}

TEST(PixelConverter, BitFieldRescaling) {
  // 5-bit values expanded to 8 bits and back.
  TPixelFormat* blue5 = GetPixelFormat(u"X3B5");
  struct TCase {
    uint8_t In;
    uint8_t Out;
  };
  // Widening shifts up and fills the low bits with ones unless the value is 0: 1 gives 1 << 3 | 7
  // = 15, and 16 gives 128 | 7 = 135.
  for (const TCase& c : std::vector<TCase>{{31, 255}, {1, 15}, {0, 0}, {16, 135}}) {
    std::vector<uint8_t> out = ConvertRow(PF_BGR8, blue5, {c.In}, 1, 3);
    EXPECT_EQ(out[0], c.Out) << int(c.In);
  }
  std::vector<uint8_t> back = ConvertRow(blue5, PF_BGR8, {255, 0, 0}, 1, 1);
  // Narrowing just drops the low bits, 255 >> 3 = 31, and the X bits above stay clear.
  EXPECT_EQ(back[0], 31);
  // A 1-bit alpha missing in the source is set.
  std::vector<uint8_t> a1 = ConvertRow(GetPixelFormat(u"A1R5G5B5"), PF_BGR8, {0, 0, 0, 0, 0, 0}, 2, 4);
  // Bytes 1 and 3 are the high bytes of the two words, with A in bit 15.
  EXPECT_EQ(a1[1], 0x80);
  EXPECT_EQ(a1[3], 0x80);
}

TEST(PixelConverter, TypedEntriesWriteAtTheirElementIndex) {
  std::vector<TFColorA> dst(3, TFColorA{1, 1, 1, 1});
  const std::vector<uint8_t> src = {9, 9, 9, 10, 20, 30};
  // The numbers are the element index in dst, the byte offset in src and the pixel count, so
  // offset 3 skips the first pixel.
  GetConverter(PF_BGRA8, PF_BGR8)->ConvertToFColorA(dst, src, 1, 3, 1);
  EXPECT_EQ(dst[0], (TFColorA{1, 1, 1, 1}));
  EXPECT_EQ(dst[1], (TFColorA{10, 20, 30, 255}));
  EXPECT_EQ(dst[2], (TFColorA{1, 1, 1, 1}));
  std::vector<uint16_t> words(2, 7);
  GetConverter(PF_RGB565, PF_BGR8)->ConvertToWords(words, src, 1, 0, 1);
  EXPECT_EQ(words[0], 7);
  // 9 >> 3 = 1 and 9 >> 2 = 2, which makes 2048 + 64 + 1 = 2113.
  EXPECT_EQ(words[1], (9 >> 3) << 11 | (9 >> 2) << 5 | (9 >> 3));
}

TEST(PixelConverter, RegistrationChecksAndLaterRegistrationWins) {
  TPixelFormat* a = GetPixelFormat(u"G8R8");
  TPixelFormat* b = GetPixelFormat(u"R8G8");
  // Asked for first, so that the registration below replaces a converter that is already in place.
  TConvertOperator* generic = GetConvertOperator(b, a);
  auto direct = New<TDirectConvertor>(a);
  TConvertOperator* raw = direct.Get();
  // The replacement is not undone at the end, so other tests must not rely on the general
  // converter for this pair.
  SetConvertOperator(b, a, std::move(direct));
  EXPECT_EQ(GetConvertOperator(b, a), raw);
  EXPECT_NE(generic, raw);
  test::TStdOutCapture out;
  SetConvertOperator(b, a, TRef<TConvertOperator>());
  SetConvertOperator(nullptr, a, New<TDirectConvertor>(a));
  // One line for the null converter and one for the null format; neither call disturbs the
  // registration made above.
  EXPECT_EQ(out.Lines().size(), 2u);
  EXPECT_EQ(GetConvertOperator(b, a), raw);
}

}  // namespace
}  // namespace orv
