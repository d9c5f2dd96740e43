// Still pictures through FFmpeg: TIFF and WebP files made by the ffmpeg program from pixels the test
// writes, loaded through the image-loader registry and compared pixel by pixel.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "media/ff/FFMpegDll2.h"
#include "media/ff/SysFFMpegImageLoader.h"
#include "media/tests/FFmpegTestSupport.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

constexpr int32_t kW = 40;
constexpr int32_t kH = 30;

// Every pixel of the test picture differs from its neighbours in each channel; alpha never reaches
// 0, so the lossless WebP encoder keeps every colour.
TFColorA PicturePixel(int32_t x, int32_t y, bool alpha) {
  return FColorA(uint8_t(x * 6), uint8_t(y * 8), uint8_t(255 - x * 3 - y),
                 alpha ? uint8_t(40 + x * 2 + y * 3) : 255);
}

std::string MakePicture(const std::string& name, bool alpha, const std::string& outputArgs) {
  const std::string input = std::string("-f rawvideo -pix_fmt ") + (alpha ? "rgba" : "rgb24") + " -s " +
                            std::to_string(kW) + "x" + std::to_string(kH);
  return test::MakeWithFFmpeg(name, input, "-frames:v 1 " + outputArgs, [&](FILE* pipe) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const TFColorA c = PicturePixel(x, y, alpha);
        bytes.insert(bytes.end(), {c.R, c.G, c.B});
        if (alpha) bytes.push_back(c.A);
      }
    fwrite(bytes.data(), 1, bytes.size(), pipe);
  });
}

TBytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory stream of Prefix zero bytes and then Bytes, positioned after the prefix.
TRef<TMemoryStream> StreamAt(const TBytes& bytes, int32_t prefix = 0) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteBuffer(TBytes(size_t(prefix), 0));
  s->WriteBuffer(bytes);
  s->SetPosition(prefix);
  return s;
}

class StillPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
  }
};

struct TPictureCase {
  const char* File;
  const char* OutputArgs;
  bool Alpha;
};

TEST_F(StillPictures, RegisteredFormatsDecodeToThePicture) {
  const TPictureCase cases[] = {
      {"still-alpha.webp", "-c:v libwebp -lossless 1", true},
      {"still.tiff", "-c:v tiff -pix_fmt rgb24", false},
      {"still-alpha.tif", "-c:v tiff -pix_fmt rgba", true},
  };
  for (const TPictureCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string path = MakePicture(c.File, c.Alpha, c.OutputArgs);
    ASSERT_FALSE(path.empty());
    // Through the registry by the file's extension, as the slides load pictures.
    TRef<TImage> image = LoadImageEx(StreamAt(FileBytes(path)), UTF8ToWideString(c.File), true);
    ASSERT_NE(image, nullptr);
    TBitmap* level0 = image->Store->GetBitmap(0, nullptr, nullptr);
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(level0->PixelFormat, c.Alpha ? PF_BGRA8 : PF_BGR8);
    EXPECT_EQ(level0->Width, kW);
    EXPECT_EQ(level0->Height, kH);
    // The comparison reads 32-bit pixels: the store converts a 24-bit level for it.
    EXPECT_TRUE(test::MatchesFormula(
        image->Store->GetBitmap(0, PF_BGRA8, nullptr),
        [&](int32_t x, int32_t y) { return PicturePixel(x, y, c.Alpha); }, c.File));
  }
}

TEST_F(StillPictures, UnreadableDataLeavesTheStreamWhereItWas) {
  const std::string tiff = MakePicture("still.tiff", false, "-c:v tiff -pix_fmt rgb24");
  ASSERT_FALSE(tiff.empty());
  TBytes broken{'I', 'I', 42, 0, 8, 0, 0, 0};
  for (int32_t i = 0; i < 200; ++i) broken.push_back(uint8_t(i * 37 + 11));
  TBytes truncated = FileBytes(tiff);
  truncated.resize(24);
  for (const TBytes& bytes : {broken, truncated, TBytes{}}) {
    TRef<TMemoryStream> s = StreamAt(bytes, 5);
    EXPECT_EQ(LoadFFMpegImage(s, u"x.tiff", false, nullptr), nullptr);
    EXPECT_EQ(s->GetPosition(), 5);
  }
}

TEST_F(StillPictures, PictureAboveThePixelBudgetIsRefused) {
  const std::string tiff = MakePicture("still.tiff", false, "-c:v tiff -pix_fmt rgb24");
  ASSERT_FALSE(tiff.empty());
  const int64_t saved = MaxImagePixels;
  auto restore = MakeScopeGuard([&] { MaxImagePixels = saved; });
  MaxImagePixels = kW * kH - 1;
  TRef<TMemoryStream> s = StreamAt(FileBytes(tiff), 3);
  EXPECT_EQ(LoadFFMpegImage(s, u"x.tiff", false, nullptr), nullptr);
  EXPECT_EQ(s->GetPosition(), 3);
  MaxImagePixels = saved;
  EXPECT_NE(LoadFFMpegImage(s, u"x.tiff", false, nullptr), nullptr);
}

TEST_F(StillPictures, WithoutFFmpegNothingLoads) {
  const std::string tiff = MakePicture("still.tiff", false, "-c:v tiff -pix_fmt rgb24");
  ASSERT_FALSE(tiff.empty());
  const auto restore = test::WithoutFFmpeg();
  ASSERT_FALSE(FFmpegInit({}));
  TRef<TMemoryStream> s = StreamAt(FileBytes(tiff), 2);
  EXPECT_EQ(LoadFFMpegImage(s, u"x.tiff", false, nullptr), nullptr);
  EXPECT_EQ(s->GetPosition(), 2);
}

}  // namespace
}  // namespace orv
