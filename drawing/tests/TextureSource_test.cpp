/*
 * Checks how the textures made from an image are shared, kept apart and freed. The fixture sets up
 * two screens on a fake engine, each with its own texture source. A test asks a source for an
 * image's texture with a set of parameters, and the image's store keeps the result under that
 * source's manager and those parameters, so asking again gives the same pointer. The pointers are
 * not owning: releasing the image's textures on a source frees them.
 */
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/qxTextureSource.h"
#include "imaging/SysImage.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/tests/ScreenFakes.h"

namespace orv {
namespace {

// Two screens on the recording engine, each with its texture source.
struct TSourcesFixture {
  TSourcesFixture() {
    for (int i = 0; i < 2; ++i) {
      Devices[i] = New<TDrawDevice>(5 + i);
      Devices[i]->SetParams(TRect{0, 0, 64, 32}, TPoint{0, 0}, false);
      Screens[i] = New<T3DScreen>();
      Screens[i]->AssignDevice(Devices[i].Get());
      Sources[i] = New<TTextureSource>(Screens[i].Get());
    }
  }
  // Takes each set down in the reverse order of its making: the source first, then the screen it
  // was built on, then the device assigned to that screen.
  ~TSourcesFixture() {
    for (int i = 0; i < 2; ++i) {
      Sources[i].Reset();
      Screens[i].Reset();
      Devices[i].Reset();
    }
  }
  // Declared first, so the fake engine is in place before the constructor body makes the devices
  // and goes away only after they are released.
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Devices[2];
  TRef<T3DScreen> Screens[2];
  TRef<TTextureSource> Sources[2];
};

// The default size is even on both sides, so mip level 1 is exactly 20 by 10.
TRef<TImage> MakeImage(TPixelFormat* format, int32_t w = 40, int32_t h = 20) {
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, format);
  b->FillRect(TRect{0, 0, w, h}, TFColorA{10, 20, 30, 128});
  return AllocImageFromBitmap(std::move(b), u"picture");
}

TTextureParams Params(int32_t mip, int32_t cols, bool tiled, bool premultiplied = false) {
  return TTextureParams{mip, cols, 1, tiled, premultiplied};
}

TEST(TextureStore, TexturesAreSharedPerMipLevelAndTiling) {
  TSourcesFixture f;
  TRef<TImage> image = MakeImage(PF_BGRA8);
  TTextureSource* s = f.Sources[0].Get();
  struct TCase {
    const char* What;
    TTextureParams A, B;
    // One image serves all the rows, so each row uses mip levels no other row touches: 0 and 1,
    // then 2, 3 and 4. Otherwise a texture made for an earlier row could answer a later one.
    bool Same;
  } cases[] = {
      {"mip levels 0 and 1", Params(0, 1, false), Params(1, 1, false), false},
      {"untiled, 1 and 3 columns", Params(2, 1, false), Params(2, 3, false), true},
      {"tiled, 1 and 3 columns", Params(3, 1, true), Params(3, 3, true), false},
      {"straight and premultiplied", Params(4, 1, false), Params(4, 1, false, true), false},
  };
  for (const TCase& c : cases) {
    TMultiTexture6* a = s->GetTexture(image.Get(), c.A);
    TMultiTexture6* b = s->GetTexture(image.Get(), c.B);
    ASSERT_TRUE(a && b) << c.What;
    EXPECT_EQ(a == b, c.Same) << c.What;
    EXPECT_EQ(s->GetTexture(image.Get(), c.A), a) << c.What << ": asked again";
  }
  // An image sharing the store shares its textures.
  TRef<TImage> copy = image->Duplicate();
  EXPECT_EQ(s->GetTexture(copy.Get(), Params(0, 1, false)), s->GetTexture(image.Get(), Params(0, 1, false)));
}

TEST(TextureStore, ScreensKeepTheirOwnTexturesAndReleaseThemApart) {
  TSourcesFixture f;
  TRef<TImage> image = MakeImage(PF_BGRA8);
  const TTextureParams p = Params(0, 1, false);
  TMultiTexture6* first = f.Sources[0]->GetTexture(image.Get(), p);
  TMultiTexture6* second = f.Sources[1]->GetTexture(image.Get(), p);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Manager, f.Sources[0]->Manager.Get());
  EXPECT_EQ(second->Manager, f.Sources[1]->Manager.Get());

  f.Sources[0]->ReleaseTextures(image.Get());
  // Passing false looks the store up without making one, so finding it shows that releasing one
  // screen's textures leaves the image's store in place.
  TTexStore* store = GetTexStore(image.Get(), false);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->FindTexture(f.Sources[0]->Manager.Get(), p), nullptr);
  ASSERT_TRUE(store->FindTexture(f.Sources[1]->Manager.Get(), p));
  EXPECT_EQ(store->FindTexture(f.Sources[1]->Manager.Get(), p)->Texture.Get(), second);
  EXPECT_TRUE(f.Sources[0]->Manager->MultiTextures.empty()) << "the released texture is freed";
  EXPECT_EQ(f.Sources[1]->GetTexture(image.Get(), p), second);
}

TEST(TextureStore, ReleasingAnImageNeverDrawnDoesNothing) {
  TSourcesFixture f;
  TRef<TImage> image = MakeImage(PF_BGR8);
  f.Sources[0]->ReleaseTextures(image.Get());
  EXPECT_EQ(GetTexStore(image.Get(), false), nullptr) << "no store is made for it";
  f.Sources[0]->ReleaseTextures(nullptr);
  EXPECT_EQ(f.Sources[0]->GetTexture(nullptr, Params(0, 1, false)), nullptr);
}

TEST(TextureStore, DeeperLevelsOfImagesWithAlphaAreFetchedPremultipliedWhenAsked) {
  TSourcesFixture f;
  struct TCase {
    const char* What;
    TPixelFormat* Image;
    TTextureParams P;
    TPixelFormat* Fetched;
  } cases[] = {
      {"level 1, premultiplied, alpha", PF_BGRA8, Params(1, 1, false, true), PF_PREMULBGRA8},
      {"level 1, straight, alpha", PF_BGRA8, Params(1, 1, false, false), PF_BGRA8},
      {"level 0, premultiplied, alpha", PF_BGRA8, Params(0, 1, false, true), PF_BGRA8},
      {"level 1, premultiplied, no alpha", PF_BGR8, Params(1, 1, false, true), PF_BGR8},
  };
  for (const TCase& c : cases) {
    TRef<TImage> image = MakeImage(c.Image);
    TMultiTexture6* t = f.Sources[0]->GetTexture(image.Get(), c.P);
    ASSERT_TRUE(t && t->View) << c.What;
    // The fetched format changes only if three things meet: a level above 0, an image with alpha,
    // and a premultiplied request. Each of the other rows drops one of them.
    EXPECT_EQ(t->View->PixelFormat, c.Fetched) << c.What;
    EXPECT_EQ(t->View->Width, c.P.MipLevel ? 20 : 40) << c.What;
    // The flag follows the request and not the fetched format: at level 0 it is true although the
    // view is still PF_BGRA8.
    EXPECT_EQ(t->Premultiplied, c.P.Premultiplied) << c.What;
  }
}

TEST(TextureStore, TwoThreadsAskingAtOnceShareOneTexture) {
  TSourcesFixture f;
  TTextureSource* s = f.Sources[0].Get();
  const TTextureParams p = Params(0, 1, false);
  for (int round = 0; round < 50; ++round) {
    // A new image for each round starts with no texture in its store, so both threads can find it
    // empty. Repeating this 50 times gives them more chances to collide.
    TRef<TImage> image = MakeImage(PF_BGRA8);
    TMultiTexture6* got[2] = {nullptr, nullptr};
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([&, i] {
        // The latch holds each thread until both have arrived, so the two requests start as close
        // together as possible.
        start.arrive_and_wait();
        got[i] = s->GetTexture(image.Get(), p);
      });
    // Joining before got is read makes both threads' writes visible here without a lock.
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(got[0]) << round;
    EXPECT_EQ(got[0], got[1]) << round;
    EXPECT_EQ(s->Manager->MultiTextures.size(), 1u) << round << ": the loser's texture is freed";
    // Empties the manager again, so the next round's count of 1 covers that round's texture alone.
    s->ReleaseTextures(image.Get());
  }
}

}  // namespace
}  // namespace orv
