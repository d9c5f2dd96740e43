// Frame pictures of the 3D screen: plane locks and their sizes, the border repeated on unlocking,
// blocking, the gray form on a device without luminance textures, lost and released textures, and
// the drawer's frame-image hooks. Device contents are read back from the real GL textures
// (llvmpipe); device capabilities that llvmpipe always has are varied on the recording engine.

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "media/YUVImage.h"
#include "media/tests/MediaTestSupport.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TGLDrawer;
using test::WaitUntil;

class YUVTexturesGL : public testing::Test {
 protected:
  void SetUp() override {
    F = std::make_unique<TGLDrawer>(64, 32);
    if (!F->Ready()) GTEST_SKIP() << "no OpenGL 3.3 context";
  }
  void TearDown() override { F.reset(); }

  // Level 0 of a plane's device texture over W x H, one byte per sample.
  TRef<TSysBitmap> ReadPlane(TYUVLockTexture* plane, int32_t w, int32_t h) {
    T3DTexture* t = plane->GetTexture();
    if (!t) return nullptr;
    TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_ALPHA8);
    if (!t->GetSurface(0)->GetData(b.Get())) return nullptr;
    return b;
  }

  std::unique_ptr<TGLDrawer> F;
};

TEST_F(YUVTexturesGL, LockSizesReachPastTheFrameIntoTheSpareArea) {
  struct TCase {
    int32_t W, H;
    TSize Lock, Y, Chroma;
  };
  for (const TCase& c :
       {TCase{1920, 1080, {1928, 1088}, {1928, 1088}, {964, 544}},
        TCase{1024, 1024, {1024, 1024}, {1024, 1024}, {512, 512}}, TCase{20, 10, {28, 16}, {28, 16}, {14, 8}},
        // No spare row: the planes end with the frame, and sampling at its edge reads the edge.
        TCase{64, 32, {64, 32}, {64, 32}, {32, 16}}, TCase{40, 16, {48, 16}, {48, 16}, {24, 8}},
        // A frame of one sample still has one chroma sample.
        TCase{1, 1, {1, 1}, {1, 1}, {1, 1}}}) {
    TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), c.W, c.H, false, false);
    EXPECT_EQ(yuv->GetLockSize().cx, c.Lock.cx);
    EXPECT_EQ(yuv->GetLockSize().cy, c.Lock.cy);
    for (TFrameComponent comp : {fc_y, fc_u, fc_v}) {
      TRef<TSysBitmap> b = yuv->LockTexture(comp);
      ASSERT_TRUE(b) << c.W << " " << int(comp);
      const TSize want = comp == fc_y ? c.Y : c.Chroma;
      EXPECT_EQ(b->Width, want.cx) << c.W << " " << int(comp);
      EXPECT_EQ(b->Height, want.cy) << c.W << " " << int(comp);
      EXPECT_EQ(b->PixelFormat, PF_ALPHA8);
      // The device texture holds the lock and no more (a 1920 x 1080 frame's luma is not in 2048 x
      // 2048).
      TYUVLockTexture* plane = comp == fc_y   ? yuv->PlaneY.Get()
                               : comp == fc_u ? yuv->PlaneU.Get()
                                              : yuv->PlaneV.Get();
      EXPECT_EQ(plane->TexSize.cx, want.cx) << c.W << " " << int(comp);
      EXPECT_EQ(plane->TexSize.cy, want.cy) << c.W << " " << int(comp);
      EXPECT_TRUE(yuv->UnlockTexture(comp, std::move(b)));
    }
    EXPECT_EQ(yuv->LockCount, 0);
  }
}

TEST_F(YUVTexturesGL, UnlockingRepeatsTheFramesLastColumnAndRow) {
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 20, 10, false, false);
  for (TFrameComponent comp : {fc_y, fc_u}) {
    const int32_t fw = comp == fc_y ? 20 : 10, fh = comp == fc_y ? 10 : 5;
    TRef<TSysBitmap> b = yuv->LockTexture(comp);
    ASSERT_TRUE(b);
    const int32_t bw = b->Width, bh = b->Height;
    for (int32_t y = 0; y < fh; ++y)
      for (int32_t x = 0; x < fw; ++x) b->ScanLines[size_t(y)][x] = uint8_t(10 * y + x);
    ASSERT_TRUE(yuv->UnlockTexture(comp, std::move(b)));
    TRef<TSysBitmap> back = ReadPlane(comp == fc_y ? yuv->PlaneY.Get() : yuv->PlaneU.Get(), bw, bh);
    ASSERT_TRUE(back);
    for (int32_t y = 0; y < bh; ++y)
      for (int32_t x = 0; x < fw; ++x) {
        const int32_t sy = std::min(y, fh - 1);
        EXPECT_EQ(back->Pixels8[y][x], 10 * sy + x) << int(comp) << " at " << x << "," << y;
      }
    for (int32_t y = 0; y < fh; ++y)
      for (int32_t x = fw; x < bw; ++x)
        EXPECT_EQ(back->Pixels8[y][x], 10 * y + fw - 1) << int(comp) << " at " << x << "," << y;
  }
}

TEST_F(YUVTexturesGL, AReducedImageKeepsTheMeanOfEveryBlockInSmallerPlanes) {
  struct TCase {
    int32_t W, H, Level;
    TSize Y, Chroma;  // the planes' sizes: the reduced frame and its spare area
  };
  // Chroma keeps one level more than luma.
  for (const TCase& c : {TCase{20, 10, 1, {16, 8}, {14, 8}}, TCase{13, 9, 1, {8, 8}, {8, 8}},
                         TCase{13, 9, 2, {4, 4}, {4, 4}}, TCase{1920, 1080, 1, {968, 548}, {964, 544}}}) {
    const std::string name = std::to_string(c.W) + "x" + std::to_string(c.H) + "/" + std::to_string(c.Level);
    TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), c.W, c.H, false, false);
    const TSize whole = yuv->GetLockSize();
    yuv->SetReduction(c.Level);
    ASSERT_EQ(yuv->GetReduction(), c.Level) << name;
    for (TFrameComponent comp : {fc_y, fc_u}) {
      const int32_t f = comp == fc_y ? 1 << c.Level : 1 << (c.Level - 1);
      TYUVLockTexture* plane = comp == fc_y ? yuv->PlaneY.Get() : yuv->PlaneU.Get();
      const TSize want = comp == fc_y ? c.Y : c.Chroma;
      EXPECT_EQ(plane->TexSize.cx, want.cx) << name;
      EXPECT_EQ(plane->TexSize.cy, want.cy) << name;
      // Coordinates stay those of the whole frame: a pixel of it lands where it lands on a whole plane.
      EXPECT_DOUBLE_EQ(plane->UScale * plane->TexSize.cx * f, 1.0) << name;
      EXPECT_DOUBLE_EQ(plane->VScale * plane->TexSize.cy * f, 1.0) << name;
      // The writer gets the whole frame (chroma rounded up)...
      const int32_t fw = comp == fc_y ? c.W : (c.W + 1) / 2, fh = comp == fc_y ? c.H : (c.H + 1) / 2;
      TRef<TSysBitmap> b = yuv->LockTexture(comp);
      ASSERT_TRUE(b) << name;
      ASSERT_EQ(b->Width, fw) << name;
      ASSERT_EQ(b->Height, fh) << name;
      auto value = [](int32_t x, int32_t y) { return uint32_t(x * 13 + y * 29) % 251; };
      for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x) b->ScanLines[size_t(y)][x] = uint8_t(value(x, y));
      ASSERT_TRUE(yuv->UnlockTexture(comp, std::move(b))) << name;
      // ... and the plane holds the rounded means of its blocks (chroma at 1 / 2: a copy), the last
      // column and row repeated into the spare area (after the frame's own edge: U covers half the
      // frame's width, rounded down).
      TRef<TSysBitmap> back = ReadPlane(plane, want.cx, want.cy);
      ASSERT_TRUE(back) << name;
      const int32_t ew = comp == fc_y ? c.W : c.W / 2, eh = comp == fc_y ? c.H : c.H / 2;
      const int32_t rw = (ew + f - 1) / f, rh = (eh + f - 1) / f;
      for (int32_t y = 0; y < want.cy; ++y)
        for (int32_t x = 0; x < want.cx; ++x) {
          const int32_t bx = std::min(x, rw - 1), by = std::min(y, rh - 1);
          uint32_t sum = 0, n = 0;
          for (int32_t sy = by * f; sy < std::min(by * f + f, fh); ++sy)
            for (int32_t sx = bx * f; sx < std::min(bx * f + f, fw); ++sx, ++n) sum += value(sx, sy);
          ASSERT_EQ(back->Pixels8[y][x], (sum + n / 2) / n)
              << name << " " << int(comp) << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(yuv->LockCount, 0);
    // Samples written at the plane's own size go in as they are.
    TRef<TSysBitmap> samples = yuv->LockSamples(fc_v);
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->Width, c.Chroma.cx) << name;
    EXPECT_TRUE(yuv->UnlockTexture(fc_v, std::move(samples)));
    // Back to the whole frame.
    yuv->SetReduction(0);
    EXPECT_EQ(yuv->PlaneY->TexSize.cx, whole.cx) << name;
    EXPECT_DOUBLE_EQ(yuv->PlaneY->UScale * whole.cx, 1.0) << name;
    EXPECT_EQ(yuv->LockCount, 0);
  }
  // Frames with alpha keep their one plane whole.
  TRef<T3DYUV> rgba = New<T3DYUV>(F->Screen.Get(), 20, 10, true, false);
  rgba->SetReduction(1);
  EXPECT_EQ(rgba->GetReduction(), 0);
  EXPECT_EQ(rgba->PlaneRGBA->TexSize.cx, 20);
}

TEST_F(YUVTexturesGL, SixteenBitPlanesKeepTheirBorder) {
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 20, 10, false, true);
  TRef<TSysBitmap> b = yuv->LockTexture(fc_y);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PixelFormat, PF_GRAY16);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) b->Pixels16[y][x] = 1000;
  TRef<TSysBitmap> kept = b;
  ASSERT_TRUE(yuv->UnlockTexture(fc_y, std::move(b)));
  EXPECT_EQ(kept->Pixels16[0][20], 0);
  EXPECT_EQ(kept->Pixels16[10][0], 0);
}

TEST_F(YUVTexturesGL, ABlockedImageLocksNothing) {
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 32, 16, false, false);
  TRef<TSysBitmap> b = yuv->LockTexture(fc_y);
  ASSERT_TRUE(yuv->UnlockTexture(fc_y, b));
  yuv->SetBlocked(true);
  EXPECT_FALSE(yuv->LockTexture(fc_y));
  EXPECT_FALSE(yuv->UnlockTexture(fc_y, b));
  yuv->SetBlocked(false);
  b = yuv->LockTexture(fc_y);
  EXPECT_TRUE(b);
  EXPECT_TRUE(yuv->UnlockTexture(fc_y, std::move(b)));
}

TEST_F(YUVTexturesGL, PlanesAndMisuse) {
  TRef<T3DYUV> rgba = New<T3DYUV>(F->Screen.Get(), 30, 12, true, false);
  EXPECT_TRUE(rgba->IsRGBA);
  EXPECT_FALSE(rgba->IsGray);
  EXPECT_FALSE(rgba->PlaneY);
  EXPECT_FALSE(rgba->LockTexture(fc_y)) << "no such plane";
  TRef<TSysBitmap> b = rgba->LockTexture(fc_alpha);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 30);
  EXPECT_EQ(b->Height, 12);
  EXPECT_EQ(b->PixelFormat, PF_BGRA8);
  EXPECT_TRUE(rgba->UnlockTexture(fc_alpha, std::move(b)));

  test::TStdOutCapture out;
  EXPECT_FALSE(rgba->LockTexture(TFrameComponent(9)));
  EXPECT_FALSE(rgba->UnlockTexture(fc_alpha, nullptr));
  EXPECT_TRUE(out.Contains("Assertion: T3DYUV.LockTexture: unknown component")) << out.Text();
  EXPECT_TRUE(out.Contains("Assertion: T3DYUV.UnlockTexture: no plane is locked")) << out.Text();

  // Freeing an image with a plane still locked.
  out.Clear();
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 32, 16, false, false);
  TRef<TSysBitmap> held = yuv->LockTexture(fc_u);
  ASSERT_TRUE(held);
  yuv.Reset();
  EXPECT_TRUE(out.Contains("Assertion: T3DYUV.Dispose: a plane is still locked")) << out.Text();
}

TEST_F(YUVTexturesGL, ADroppedDeviceTextureLosesThePicture) {
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 32, 16, false, false);
  EXPECT_FALSE(yuv->TexturesLost);
  ASSERT_TRUE(yuv->PlaneY->Texture);
  yuv->PlaneU->Clear3DObjects();
  EXPECT_TRUE(yuv->TexturesLost);
  // A lock still works: the plane waits for its next device texture.
  TRef<TSysBitmap> b = yuv->LockTexture(fc_u);
  ASSERT_TRUE(b);
  EXPECT_TRUE(yuv->UnlockTexture(fc_u, std::move(b)));
  EXPECT_TRUE(yuv->PlaneU->GetTexture());
}

TEST_F(YUVTexturesGL, ReleasingWaitsForLockedPlanes) {
  TRef<T3DYUV> yuv = New<T3DYUV>(F->Screen.Get(), 32, 16, false, false);
  TRef<TSysBitmap> b = yuv->LockTexture(fc_v);
  ASSERT_TRUE(b);
  std::atomic<int32_t> step{0};
  std::atomic<int32_t> releasedAt{0};
  std::thread releaser([&] {
    step = 1;
    yuv->ReleaseTextures();
    releasedAt = ++step;
  });
  ASSERT_TRUE(WaitUntil([&] { return step.load() == 1; }));
  yuv->Lock();
  const bool stillThere = yuv->PlaneV != nullptr;
  yuv->Unlock();
  EXPECT_TRUE(stillThere) << "released while a plane was locked";
  const int32_t unlockedAt = ++step;
  EXPECT_TRUE(yuv->UnlockTexture(fc_v, std::move(b)));
  releaser.join();
  EXPECT_GT(releasedAt, unlockedAt);
  EXPECT_FALSE(yuv->PlaneY);
  EXPECT_FALSE(yuv->PlaneV);
}

TEST_F(YUVTexturesGL, TheDrawersFrameImageHooks) {
  ASSERT_NE(ALLOCYUV, nullptr);
  TRef<TRefObject> image = F->Drawer->AllocYUV(40, 20, false, false);
  auto* yuv = dynamic_cast<T3DYUV*>(image.Get());
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ(F->Drawer->YUVImages->Count(), 1);
  EXPECT_TRUE(yuv->PlaneY);
  TRef<TRefObject> rgba = F->Drawer->AllocYUV(40, 20, true, false);
  ASSERT_TRUE(dynamic_cast<T3DYUV*>(rgba.Get())->PlaneRGBA);
  rgba.Reset();  // its free notification takes it off the drawer's list
  EXPECT_EQ(F->Drawer->YUVImages->Count(), 1);
  F->Drawer.Reset();  // the drawer going releases the textures of what is left
  EXPECT_FALSE(yuv->PlaneY);
  EXPECT_FALSE(yuv->OnDispose);
}

// Capabilities the GL engine always has, varied on the recording engine.
class TNoLuminanceEngine : public test::TFakeEngine {
 public:
  bool HasLuminance(int32_t) override { return false; }
};

TEST(YUVTextures, WithoutLuminanceTexturesAYUVImageIsGray) {
  const TAllocEngineProc saved = ALLOCENGINE;
  Free3DEngine();
  ALLOCENGINE = [] { return TRef<T3DEngine>(New<TNoLuminanceEngine>()); };
  {
    TRef<TDrawDevice> device = New<TDrawDevice>(5);
    device->SetParams(TRect{0, 0, 64, 32}, TPoint{0, 0}, false);
    TRef<T3DScreen> screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    TRef<T3DYUV> gray = New<T3DYUV>(screen.Get(), 30, 12, false, false);
    EXPECT_TRUE(gray->IsGray);
    EXPECT_FALSE(gray->PlaneY);
    ASSERT_TRUE(gray->PlaneGray);
    EXPECT_EQ(gray->PlaneGray->TextureType, tt_16bit);
    EXPECT_FALSE(gray->LockTexture(fc_y));
    TRef<TSysBitmap> b = gray->LockTexture(fc_gray);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width, 30);
    EXPECT_EQ(b->Height, 12);
    EXPECT_TRUE(gray->UnlockTexture(fc_gray, std::move(b)));
    TRef<T3DYUV> rgba = New<T3DYUV>(screen.Get(), 30, 12, true, false);
    EXPECT_FALSE(rgba->IsGray);
    EXPECT_TRUE(rgba->PlaneRGBA);
  }
  Free3DEngine();
  ALLOCENGINE = saved;
}

}  // namespace
}  // namespace orv
