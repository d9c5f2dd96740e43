// Colour-grade textures on the recording screen: when the device texture is made, refreshed and
// filled, and what reaches it.

#include <thread>

#include <gtest/gtest.h>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxPixelFormat.h"

namespace orv {
namespace {

using test::TFakeDrawer;
using test::TFakeSurface;
using test::TFakeTexture;

// A filter that records how it was run and marks the first pixel of each row it touched.
class TRecordingFilter : public TObjectFilter {
 public:
  bool Init_() override { return true; }
  void Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) override {
    Width = width;
    Rows = rows;
    // Byte 0 of a row is the blue of its first pixel, so the tests recognise a filtered row by B =
    // 77 in column 0.
    for (int32_t y = 0; y < rows; ++y) bitmap->ScanLines[size_t(y)][0] = 77;
  }
  // -1 means the filter has not run; a test can set it back to detect a second run.
  int32_t Width = -1, Rows = -1;
};

TFakeSurface* SurfaceOf(TCustomColorGradeTexture* t) {
  // The cast yields null both when there is no texture and when it is of another kind, such as a
  // volume, so the helper serves flat textures only.
  auto* tex = dynamic_cast<TFakeTexture*>(t->Texture.Get());
  return tex ? tex->Level(0) : nullptr;
}

TEST(ColorGradeTexture, FlatTablesStartAsTheIdentityRamp) {
  TFakeDrawer f;
  auto t = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Flat);
  ASSERT_TRUE(t->GetTexture());
  TFakeSurface* s = SurfaceOf(t.Get());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Locks.back(), (TRect{0, 0, 256, 16}));
  // The first and the last of the 16 rows are probed, since every row has to carry the same ramp:
  // column k holds k in all three colours.
  for (int32_t y : {0, 15})
    for (int32_t k : {0, 1, 128, 255})
      EXPECT_EQ(s->Pixel(k, y), (TFColorA{uint8_t(k), uint8_t(k), uint8_t(k), 255}));
  EXPECT_EQ(t->GetTexture(), t->Texture.Get()) << "made once";
}

TEST(ColorGradeTexture, AProfileIsUsedWhenTheTextureIsNextMadeNotBefore) {
  TFakeDrawer f;
  auto t = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Flat);
  T3DTexture* first = t->GetTexture();
  ASSERT_TRUE(first);
  TRef<TSysBitmap> profile = AllocSysBitmap(256, 16, PF_BGRA8);
  profile->FillRect(TRect{0, 0, 256, 16}, TFColorA{1, 2, 3, 255});
  t->SetProfile(profile.Get(), false);
  EXPECT_EQ(t->Texture.Get(), first) << "not refreshed";
  EXPECT_EQ(SurfaceOf(t.Get())->Pixel(9, 0).B, 9);
  // One reference is the test's own and one the texture's, which lets the profile outlive its
  // caller until the texture is next made.
  EXPECT_EQ(profile->RefCount(), 2) << "the texture holds its own reference";

  t->Clear3DObjects();  // the device lost it
  ASSERT_TRUE(t->GetTexture());
  EXPECT_EQ(SurfaceOf(t.Get())->Pixel(9, 0), (TFColorA{1, 2, 3, 255}));
}

TEST(ColorGradeTexture, ATransformRemakesTheTextureAtOnce) {
  TFakeDrawer f;
  struct TCase {
    TColoringTexType Type;
    int32_t Width, Rows;
  } cases[] = {{ctt_Flat, 256, 1}, {ctt_Volume, 32, 1024}};
  // A flat table hands one row of 256 entries to the filter; a volume hands over 32 * 32 = 1024
  // rows of 32.
  for (const TCase& c : cases) {
    auto t = New<TCustomColorGradeTexture>(f.Screen.Get(), c.Type);
    T3DTexture* before = t->GetTexture();
    ASSERT_TRUE(before);
    auto filter = New<TRecordingFilter>();
    // Counted after the first texture is made, so the single addition expected below can only come
    // from SetTransform.
    const int made = f.R()->TexturesMade;
    t->SetTransform(filter.Get());
    EXPECT_EQ(f.R()->TexturesMade, made + 1) << "dropped and made again";
    EXPECT_TRUE(t->Texture);
    EXPECT_EQ(filter->Width, c.Width) << c.Type;
    EXPECT_EQ(filter->Rows, c.Rows) << "a flat table transforms its first row";
    if (c.Type == ctt_Flat) {
      EXPECT_EQ(SurfaceOf(t.Get())->Pixel(0, 0).B, 77);
      EXPECT_EQ(SurfaceOf(t.Get())->Pixel(0, 1).B, 0) << "only the first row is looked up";
    } else {
      auto* volume = static_cast<test::TFakeVolumeTexture*>(t->Texture.Get())->Volume.Get();
      EXPECT_EQ(volume->Unlocks, 1);
      EXPECT_EQ(volume->Pixel(0, 1023).B, 77) << "every row of the table";
      // The last entry of the last row is white in the identity, and the filter marks column 0
      // only, so it shows that the ramp was laid down before the filter ran.
      EXPECT_EQ(volume->Pixel(31, 1023), (TFColorA{255, 255, 255, 255})) << "the identity below";
    }
  }
}

TEST(ColorGradeTexture, OffTheMainThreadTheTableWaitsForTheNextScene) {
  TFakeDrawer f;
  auto t = New<TCustomColorGradeTexture>(f.Screen.Get(), ctt_Flat);
  auto filter = New<TRecordingFilter>();
  // A value that is neither null nor a texture, so the null checked later must have come from the
  // worker's call.
  T3DTexture* got = reinterpret_cast<T3DTexture*>(1);
  std::thread worker([&] {
    t->SetTransform(filter.Get());
    got = t->GetTexture();
  });
  // Joining first makes the worker's results visible here and keeps the two threads from touching
  // the texture at once.
  worker.join();
  EXPECT_EQ(got, nullptr) << "no device texture off the main thread";
  EXPECT_FALSE(t->Texture);
  EXPECT_EQ(filter->Rows, 1) << "the table is prepared on the worker";
  // Set back so that a second run would show: the scene must build the texture from the table the
  // worker prepared.
  filter->Rows = -1;
  f.Screen->BeginScene();
  f.Screen->EndScene(false);
  ASSERT_TRUE(t->Texture) << "made at the next outermost scene";
  EXPECT_EQ(filter->Rows, -1) << "from the prepared table";
  EXPECT_EQ(SurfaceOf(t.Get())->Pixel(0, 0).B, 77);
  EXPECT_EQ(SurfaceOf(t.Get())->Pixel(5, 0).B, 5);
}

}  // namespace
}  // namespace orv
