/*
 * Checks the store of textures that belongs to an image and holds one texture for each texture
 * manager that asks. GetTex makes an entry or finds it again, FindTex only looks but also clears
 * out entries whose manager is gone, and each entry knows its slot through StoreIndex. The tests
 * hold extra references to entries so that they can still look at them after the store has let go.
 */
#include "render3d/qxDev3DImageUtils.h"

#include <gtest/gtest.h>

#include "imaging/SysImage.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TRef<TImage> MakeImage(int32_t w, int32_t h) {
  TRef<TSysDirectWrapper> b = AllocDirectSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), 7, 255};
  // The local reference to the bitmap ends on return, so dropping the image later releases the
  // bitmap too.
  return AllocImageWrapper(b, u"");
}

// One screen with two texture managers on it. The destructor frees the managers before the screen
// they were made for.
struct TTwoWindows {
  TTwoWindows() {
    Screen = New<T3DScreen>();
    First = New<TTextureManager6>(Screen.Get());
    Second = New<TTextureManager6>(Screen.Get());
  }
  ~TTwoWindows() {
    First.Reset();
    Second.Reset();
    Screen.Reset();
  }
  // Declared first, so the fake engine is there before the constructor body makes the screen and
  // outlives everything the destructor body frees.
  test::TFakeEngineScope Engine;
  TRef<T3DScreen> Screen;
  TRef<TTextureManager6> First, Second;
};

TEST(ImageTexCache, OneTexturePerManagerFoundAgain) {
  TTwoWindows w;
  TRef<TImage> image = MakeImage(30, 20);
  EXPECT_EQ(GetImageTexStore(nullptr), nullptr);
  TImageTexStore* store = GetImageTexStore(image.Get());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(GetImageTexStore(image.Get()), store);
  TImageTex* a = store->GetTex(w.First.Get(), image.Get());
  TImageTex* b = store->GetTex(w.Second.Get(), image.Get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(store->GetTex(w.First.Get(), image.Get()), a);
  EXPECT_EQ(store->FindTex(w.Second.Get()), b);
  EXPECT_EQ(store->Count(), 2);
  EXPECT_EQ(a->StoreIndex, 0);
  EXPECT_EQ(b->StoreIndex, 1);
  // The texture shows the whole image as 32-bit pixels.
  ASSERT_TRUE(a->View);
  EXPECT_EQ(a->View->Width, 30);
  EXPECT_EQ(a->View->Height, 20);
  EXPECT_EQ(a->View->PixelFormat->BytesPerPixel, 4);
  EXPECT_EQ(a->SrcRect, (TRect{0, 0, 30, 20}));
}

TEST(ImageTexCache, EntryOfAFreedManagerIsFreedOnTheNextFind) {
  TTwoWindows w;
  TRef<TImage> image = MakeImage(8, 8);
  TImageTexStore* store = GetImageTexStore(image.Get());
  // This reference keeps the entry alive after the store drops it, so its state can be checked.
  TRef<TImageTex> a(store->GetTex(w.First.Get(), image.Get()));
  TImageTex* b = store->GetTex(w.Second.Get(), image.Get());
  w.First.Reset();
  // Freeing a manager leaves the store untouched; the stale entry goes during the search on the
  // next line.
  EXPECT_EQ(store->Count(), 2);
  EXPECT_EQ(store->FindTex(w.Second.Get()), b);
  EXPECT_EQ(store->Count(), 1);
  EXPECT_EQ(a->Store, nullptr);
  EXPECT_EQ(a->RefCount(), 1);  // only the test's reference is left
  // The second entry has moved from slot 1 to the freed slot 0.
  EXPECT_EQ(b->StoreIndex, 0);
  EXPECT_EQ(store->FindTex(nullptr), nullptr);
}

TEST(ImageTexCache, TexturesGoWithTheImage) {
  TTwoWindows w;
  TRef<TImage> image = MakeImage(8, 8);
  TRef<TImageTex> a(GetImageTexStore(image.Get())->GetTex(w.First.Get(), image.Get()));
  TRef<TImageTex> b(GetImageTexStore(image.Get())->GetTex(w.Second.Get(), image.Get()));
  image.Reset();  // the last holder of the bitmap store
  EXPECT_EQ(a->Store, nullptr);
  EXPECT_EQ(b->Store, nullptr);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->RefCount(), 1);
}

TEST(ImageTexCache, DisposingAnEntrySwapsTheLastIntoItsPlace) {
  TTwoWindows w;
  TRef<TTextureManager6> third = New<TTextureManager6>(w.Screen.Get());
  TRef<TImage> image = MakeImage(8, 8);
  TRef<TImageTexStore> store = New<TImageTexStore>();
  TRef<TImageTex> a = New<TImageTex>(w.First.Get(), store.Get());
  TRef<TImageTex> b = New<TImageTex>(w.Second.Get(), store.Get());
  // The temporary reference ends with this statement, so the raw pointer stays valid only through
  // the store's own reference.
  TImageTex* c = New<TImageTex>(third.Get(), store.Get()).Get();
  // The store's own reference goes when the entry is freed outside the store.
  a->_Release();
  // The last reference goes here and the entry takes itself out of the store. Slot 0 is refilled
  // with c from slot 2, while b keeps slot 1; a shift would have given b slot 0.
  a.Reset();
  EXPECT_EQ(store->Count(), 2);
  EXPECT_EQ(store->GetItems(0), c);
  EXPECT_EQ(c->StoreIndex, 0);
  EXPECT_EQ(b->StoreIndex, 1);
  third.Reset();
}

}  // namespace
}  // namespace orv
