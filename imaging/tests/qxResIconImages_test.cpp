/*
 * Checks how icon images are picked and decoded from a container file. The fixture puts icon
 * groups and their images into a memory source, has the container writer copy them to a stream and
 * saves that as a file, which the tests reopen by path. They then go from group to image, by index
 * or wanted size, or straight from a location string to an image. Missing or damaged input has to
 * give a null result at whichever step it is met.
 */
#include "imaging/qxResIconImages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/tests/IconTestUtils.h"
#include "imaging/tests/PngTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Chunk;
using test::Deflate;
using test::GroupData;
using test::IHDR;
using test::PngFile;
using test::SolidIconBitmap;

// A W x W RGBA PNG filled with one colour.
TBytes SolidPng(uint32_t w, uint8_t r, uint8_t g, uint8_t b) {
  TBytes raw;
  for (uint32_t y = 0; y < w; ++y) {
    // Every PNG row starts with its filter type; 0 means the row is stored unfiltered.
    raw.push_back(0);
    for (uint32_t x = 0; x < w; ++x) raw.insert(raw.end(), {r, g, b, 255});
  }
  // Bit depth 8 with colour type 6 is PNG's form for RGBA.
  return PngFile({IHDR(w, w, 8, 6), Chunk("IDAT", Deflate(raw)), Chunk("IEND", {})});
}

// A container file in a temporary folder, written by the container writer: group 101 lists a 48-pixel
// PNG, a 32-pixel and a 16-pixel bitmap-form image; group 102 lists the PNG under an entry claiming 4
// bits; group 7 lists one entry whose data is damaged.
class IconImages : public ::testing::Test {
 protected:
  void SetUp() override {
    TRef<TMemoryResSource> src = New<TMemoryResSource>();
    // Each entry gives size, bits and the number of the icon resource holding the data, so {32,
    // 32, 2} leads to icon "2" below.
    src->Put(RESTYPE_ICONGROUP, u"101", GroupData({{48, 32, 1}, {32, 32, 2}, {16, 32, 3}}));
    src->Put(RESTYPE_ICONGROUP, u"102", GroupData({{48, 4, 1}}));
    src->Put(RESTYPE_ICON, u"1", SolidPng(48, 255, 0, 0));
    src->Put(RESTYPE_ICON, u"2", SolidIconBitmap(32, 0, 255, 0));
    src->Put(RESTYPE_ICON, u"3", SolidIconBitmap(16, 0, 0, 255));
    src->Put(RESTYPE_ICONGROUP, u"7", GroupData({{16, 32, 9}}));
    src->Put(RESTYPE_ICON, u"9", TBytes{40, 0, 0, 0, 1, 2, 3});
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    {
      // The inner block ends the writer's life before the stream it writes to is read back.
      TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
      ASSERT_TRUE(writer->Add(src.Get(), RESTYPE_ICONGROUP, u"101", u""));
      ASSERT_TRUE(writer->Add(src.Get(), RESTYPE_ICONGROUP, u"102", u""));
      ASSERT_TRUE(writer->Add(src.Get(), RESTYPE_ICONGROUP, u"7", u""));
      ASSERT_TRUE(writer->Finish());
    }
    std::string bytes(size_t(stream->GetSize()), '\0');
    // Writing left the position at the end, so reading has to start by going back to 0.
    stream->SetPosition(0);
    stream->ReadBuffer(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    FPath = FDir.File("icons.qxres");
    test::MakeFile(FPath, bytes);
  }

  // Reopens the file on each call, and gives null both when the file cannot be opened and when it
  // has no such group.
  TRef<TResIconGroup> Group(const std::u16string& name) {
    TRef<TResSource> source = OpenRes(test::U(FPath));
    if (!source) return nullptr;
    TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
    if (!group->OpenGroup(name)) return nullptr;
    return group;
  }

  test::TTempDir FDir;
  std::string FPath;
};

TFColorA Level0Pixel(TImage* image) {
  std::vector<TFColorA> px(1);
  TBitmap* bmp = image->Store->GetBitmap(0, PF_BGRA8, nullptr);
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a colour. The check below then keeps a null bitmap from being read.
  EXPECT_TRUE(bmp);
  if (bmp) bmp->GetPixels32(px, 0, 0, 0, 1);
  return px[0];
}

TEST_F(IconImages, NearestImageForTheWantedSize) {
  TRef<TResIconGroup> group = Group(u"101");
  ASSERT_TRUE(group);
  struct TCase {
    int32_t Want, Size;
  };
  // A wanted 20 gives 32 although 16 is closer, so a larger image is preferred to enlarging a
  // smaller one. A wanted 64 exceeds them all and gives the largest, 48.
  for (const TCase& c : {TCase{32, 32}, TCase{20, 32}, TCase{64, 48}, TCase{16, 16}, TCase{48, 48}}) {
    SCOPED_TRACE(c.Want);
    TRef<TImage> image = GetNearestImage(group.Get(), c.Want, c.Want);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Size, (TSize{c.Size, c.Size}));
  }
  EXPECT_FALSE(GetNearestImage(nullptr, 32, 32));
  // This group was created but never opened, so it has no images to offer.
  EXPECT_FALSE(GetNearestImage(New<TResIconGroup>(OpenRes(test::U(FPath)).Get(), false).Get(), 32, 32));
}

TEST_F(IconImages, PngByItsSignatureBitmapFormOwnedByTheImage) {
  TRef<TResIconGroup> pngGroup = Group(u"102");
  ASSERT_TRUE(pngGroup);
  // The entry claims 4 bits, yet the data is a PNG; getting the right size and colour shows that
  // the data decides how it is decoded.
  TRef<TImage> png = GetImage(pngGroup.Get(), 0);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->Params.Size, (TSize{48, 48}));
  EXPECT_EQ(Level0Pixel(png.Get()), (TFColorA{0, 0, 255, 255}));

  TRef<TResIconGroup> group = Group(u"101");
  ASSERT_TRUE(group);

  TRef<TImage> icon = GetImage(group.Get(), 2);
  group = nullptr;  // the image does not depend on the group or the container
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Params.Size, (TSize{16, 16}));
  EXPECT_EQ(icon->Params.PixelFormat, PF_BGRA8);
  auto* wrapper = dynamic_cast<TWrapperBitmapStore*>(icon->Store.Get());
  ASSERT_TRUE(wrapper);
  auto* direct = dynamic_cast<TSysDirectWrapper*>(wrapper->Bitmap.Get());
  ASSERT_TRUE(direct);
  ASSERT_TRUE(direct->Bitmap);
  // The bitmap is reached through the store and its wrapper to show that the image holds the
  // pixels itself. Blue comes first in the braces, and the alpha of 200 has to survive.
  EXPECT_EQ(direct->Bitmap->Rows32[15][15], (TFColorA{255, 0, 0, 200}));
  EXPECT_EQ(Level0Pixel(icon.Get()), (TFColorA{255, 0, 0, 200}));
}

TEST_F(IconImages, OpenIconAndWhatIsMissing) {
  const std::u16string file = test::U(FPath);
  // The minus sign makes 101 the name of the group, and the wanted size then picks its 32-pixel
  // green image.
  TRef<TImage> image = OpenIcon(file + u",-101", 32, 32);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.Size, (TSize{32, 32}));
  EXPECT_EQ(Level0Pixel(image.Get()), (TFColorA{0, 255, 0, 200}));

  for (const std::u16string& missing :
       {file + u",-103", test::U(FDir.File("none.qxres")) + u",-101", file + u",5", std::u16string(u"")}) {
    SCOPED_TRACE(test::N(missing));
    EXPECT_FALSE(OpenIcon(missing, 32, 32));
  }
  TRef<TResIconGroup> group = Group(u"101");
  ASSERT_TRUE(group);
  // The group lists three images, so 3 is the first index past the end.
  EXPECT_FALSE(GetImage(group.Get(), 3));
  EXPECT_FALSE(GetImage(group.Get(), -1));
  EXPECT_FALSE(GetImage(nullptr, 0));
  // Damaged image data gives nil.
  TRef<TResIconGroup> damaged = Group(u"7");
  // The group itself opens, since its list is intact; the failure belongs to the image data alone.
  ASSERT_TRUE(damaged);
  EXPECT_FALSE(GetImage(damaged.Get(), 0));
  EXPECT_FALSE(OpenIcon(file + u",-7", 16, 16));
}

}  // namespace
}  // namespace orv
