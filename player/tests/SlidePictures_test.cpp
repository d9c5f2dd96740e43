// The pictures of slides a printer would ask for, read from a packed show made by the test: the
// show's image, the provider's picture, and the file itself (a JPEG as stored, anything else decoded
// and written as BMP).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "player/qxZylDialogUtils.h"
#include "player/tests/PlayerTestShows.h"
#include "show/loading/qxZylLoader2.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

using test::U;

TEST(JpegFileNames, ExtensionsAreCaseFolded) {
  const struct {
    const char* Name;
    bool Jpeg;
  } cases[] = {{"a.jpg", true},  {"a.JPEG", true},     {"dir.png/a.Jpe", true},
               {"a.jfif", true}, {"a.png", false},     {"a.jpgx", false},
               {"jpg", false},   {"a.jpg.bmp", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsJpegFileName(U(c.Name)), c.Jpeg) << c.Name;
}

class SlidePicturesForPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 2 x 2 PNG: red, green on the top row, blue, white below.
    FPixels = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    TScanLines lines = {reinterpret_cast<uint8_t*>(&FPixels[0]), reinterpret_cast<uint8_t*>(&FPixels[2])};
    auto bitmap = New<TSysBitmap>(TSize{2, 2}, PF_BGRA8, lines, 8);
    const std::string png = Dir.File("made.png");
    ASSERT_TRUE(test::WritePngFile(bitmap.Get(), png));
    const std::string project =
        "[Main]\nminorversion=34\n[slide1]\npicture=pic.png\n[slide2]\npicture=Photo.JPG\n"
        "[slide3]\npicture=broken.png\n[slide4]\npicture=missing.png\n[slide5]\n";
    const std::string show = test::WritePackedShow(
        Dir.File("print.orvandel"), project,
        {{"pic.png", test::FileContent(png)}, {"Photo.JPG", FJpeg}, {"broken.png", "\x89PNG not really"}});
    std::u16string error;
    Locator = GetExeShow(U(show), error);
    ASSERT_NE(Locator, nullptr) << test::N(error);
  }

  test::TTempDir Dir;
  std::vector<TFColorA> FPixels;
  static constexpr char kJpeg[] = "\xFF\xD8\xFF\xE0 stored as it is, never decoded\xFF\xD9";
  const std::string FJpeg = std::string(kJpeg, sizeof kJpeg - 1);
  TRef<TZylShowLocator> Locator;
};

TEST_F(SlidePicturesForPrinting, AFileIsCopiedOrWrittenAsBmp) {
  TCallBackClass source(Locator.Get());
  EXPECT_EQ(source.SlideIndex, -1);

  // Any other picture is decoded and written as a bottom-up BMP, the name ending in ".bmp".
  source.SlideIndex = 0;
  int32_t slide = -1;
  TRef<TImage> image;
  std::u16string name;
  auto bmp = New<TStringStream>();
  ASSERT_TRUE(source.OnGetImage(2, slide, image, bmp.Get(), name));
  EXPECT_EQ(slide, 0);
  EXPECT_EQ(name, u"pic.bmp");
  EXPECT_EQ(bmp->GetPosition(), 0);
  const std::string bytes = bmp->DataString();
  ASSERT_GE(bytes.size(), 54u + 16u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The first pixel written is the bottom row's left one (blue), stored blue, green, red.
  EXPECT_EQ(uint8_t(bytes[54]), 255);
  EXPECT_EQ(uint8_t(bytes[55]), 0);
  EXPECT_EQ(uint8_t(bytes[56]), 0);

  // A JPEG goes out as stored, whatever the case of its extension.
  source.SlideIndex = 1;
  auto jpeg = New<TStringStream>();
  ASSERT_TRUE(source.OnGetImage(2, slide, image, jpeg.Get(), name));
  EXPECT_EQ(slide, 1);
  EXPECT_EQ(name, u"Photo.JPG");
  EXPECT_EQ(jpeg->DataString(), FJpeg);
  EXPECT_EQ(jpeg->GetPosition(), 0);

  // A picture that does not decode, a missing file, a slide without picture and no stream deliver
  // nothing.
  for (const int32_t index : {2, 3, 4}) {
    source.SlideIndex = index;
    auto none = New<TStringStream>();
    EXPECT_FALSE(source.OnGetImage(2, slide, image, none.Get(), name)) << index;
  }
  source.SlideIndex = 0;
  EXPECT_FALSE(source.OnGetImage(2, slide, image, nullptr, name));
}

TEST_F(SlidePicturesForPrinting, TheShowsImageOrTheProvidersPicture) {
  TCallBackClass source(Locator.Get());
  int32_t slide = 7;
  TRef<TImage> image;
  // Without a slide the caller's name counts; an empty one delivers nothing and leaves the index.
  std::u16string name;
  EXPECT_FALSE(source.OnGetImage(0, slide, image, nullptr, name));
  EXPECT_EQ(slide, 7);
  name = u"pic.png";
  ASSERT_TRUE(source.OnGetImage(0, slide, image, nullptr, name));
  ASSERT_NE(image, nullptr);
  TBitmap* original = image->GetOriginalBitmap();
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->Width, 2);

  // Kind 1 needs a provider.
  TRef<TImage> shown;
  EXPECT_FALSE(source.OnGetImage(1, slide, shown, nullptr, name));
  EXPECT_EQ(shown, nullptr);
  source.ImageProvider = [&image] { return image; };
  EXPECT_TRUE(source.OnGetImage(1, slide, shown, nullptr, name));
  EXPECT_EQ(shown.Get(), image.Get());
}

}  // namespace
}  // namespace orv
