/*
 * Runs T3DScreen against a fake engine whose renderer records what it is told, and checks the
 * bookkeeping around drawing rather than pixels on a real device. Most tests build a TBound, enter
 * a scene, ask textures for their device counterpart, and then compare the screen's state with the
 * renderer's counters. BeginScene is the pivot: changed device parameters are taken up there, and
 * so are texture uploads that other threads have prepared. The threaded tests depend on that
 * split, with pixels filled on the asking thread and device work left to the main one. Time,
 * displays and standard output are replaced by scoped helpers, which have to be set up before the
 * code that reads them.
 */
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "render3d/BaseShaders.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FakeRenderer;
using test::TFakeRenderer;
using test::TPaceScope;

// Leaves the bitmap untouched and counts the fills, for tests that ask whether a texture was
// uploaded again and not what it shows.
class TPlainTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  void DoUpdateTexture(TSysBitmap*) override { ++Uploads; }
  int Uploads = 0;
};

// A screen bound to a device on the fake engine. Engine is declared first, so it exists before the
// constructor body makes the device and outlives both the device and the screen.
struct TBound {
  explicit TBound(TRect bounds = {0, 0, 64, 32}, TPoint origin = {0, 0}) {
    Device = New<TDrawDevice>(5);
    Device->SetParams(bounds, origin, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
  }
  // The screen goes first, so ordinary tests never pass through a screen whose device has been
  // freed; AssignDeviceNilAndAFreedDevice covers that order.
  ~TBound() {
    Screen.Reset();
    Device.Reset();
  }
  TFakeRenderer* R() { return FakeRenderer(Screen.Get()); }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
};

TEST(Screen3D, PresentIntervalFollowsTheMainDisplayRate) {
  struct TCase {
    double rate;
    int32_t interval;
  };
  // The expected values fit the frame time in whole milliseconds less one, capped at 15: 144 Hz
  // gives 6 - 1 = 5 and 75 Hz gives 13 - 1 = 12, while 30 Hz would give 32 and is held at 15. A
  // rate of 0 also gives 15.
  const TCase cases[] = {{60, 15}, {144, 5}, {500, 1}, {0, 15}, {30, 15}, {75, 12}, {400, 1}};
  for (const TCase& c : cases) {
    test::TFakeDisplayScope display;
    // The display has to be registered before the screen is made, because PresentInterval is read
    // straight after construction, with no device assigned.
    display.Fake->Displays.push_back({7, {0, 0, 800, 600}, {800, 600}, 8, c.rate});
    auto screen = New<T3DScreen>();
    EXPECT_EQ(screen->PresentInterval, c.interval) << c.rate << " Hz";
  }
}

TEST(Screen3D, PresentSleepsTheRestOfTheIntervalAndStampsAfterPresenting) {
  TPaceScope pace;
  TBound b;
  b.Screen->PresentInterval = 15;
  b.Screen->LastPresent = 1000;
  TPaceScope::Now = 1003;
  const TRect r{0, 0, 64, 32};
  EXPECT_TRUE(b.Screen->Present(std::span<const TRect>(&r, 1), 1));
  ASSERT_EQ(TPaceScope::Sleeps.size(), 1u);
  // Of the 15 ms, 3 have passed and one is held back, so 11 are slept. The fake sleep moves the
  // clock from 1003 to 1014, which is the stamp expected below.
  EXPECT_EQ(TPaceScope::Sleeps[0], 15 - 3 - 1);
  EXPECT_EQ(b.Screen->LastPresent, 1014u) << "taken after the sleep and the present";
  EXPECT_EQ(b.R()->Presents, 1);

  TPaceScope::Now = 1014 + 15;  // a whole interval later: no sleep
  b.Screen->Present(std::span<const TRect>(&r, 1), 1);
  EXPECT_EQ(TPaceScope::Sleeps.size(), 1u);

  // Without a renderer Present fails but still stamps the time, so LastPresent follows the last
  // attempt and not the last success. The 40 ms step exceeds the interval, which keeps sleeping
  // out of this case.
  b.Screen->Renderer.Reset();
  TPaceScope::Now += 40;
  EXPECT_FALSE(b.Screen->Present(std::span<const TRect>(&r, 1), 1)) << "no renderer";
  EXPECT_EQ(b.Screen->LastPresent, TPaceScope::Now);
}

TEST(Screen3D, OnlyTheOutermostSceneReachesTheRenderer) {
  TPaceScope pace;
  TBound b;
  // Two begins put the level at 2. The inner end asks for a present as well, yet the renderer sees
  // one begin, one end and one present, and FrameCount rises once.
  b.Screen->BeginScene();
  b.Screen->BeginScene();
  EXPECT_TRUE(b.Screen->EndScene(true)) << "an inner end answers true";
  EXPECT_EQ(b.R()->Ends, 0);
  EXPECT_TRUE(b.Screen->EndScene(true));
  EXPECT_EQ(b.R()->Begins, 1);
  EXPECT_EQ(b.R()->Ends, 1);
  EXPECT_EQ(b.R()->Presents, 1);
  EXPECT_EQ(b.Screen->FrameCount, 1);

  // Capturing starts here so that the text can come from nothing but the surplus end that follows.
  test::TStdOutCapture out;
  b.Screen->EndScene(false);
  EXPECT_TRUE(out.Contains("Assertion"));
  EXPECT_EQ(b.Screen->SceneLevel, -1) << "the count still goes down";
}

TEST(Screen3D, EmptyBoundsNeverGetARenderer) {
  // The capture comes before TBound because binding to an empty rectangle must be as quiet as the
  // scene calls after it. The width is 0 and the height 40, so one empty side is enough.
  test::TStdOutCapture out;
  TBound b(TRect{0, 0, 0, 40});
  EXPECT_EQ(b.Screen->Renderer, nullptr);
  b.Screen->BeginScene();
  auto t = New<TPlainTexture>(b.Screen.Get());
  t->SetSize({32, 32});
  EXPECT_EQ(t->GetTexture(), nullptr);
  // The scene calls stay balanced and legal without a renderer; the failure shows in the false
  // result and in a FrameCount that does not move.
  EXPECT_FALSE(b.Screen->EndScene(true));
  EXPECT_EQ(b.Screen->FrameCount, 0);
  EXPECT_FALSE(out.Contains("Assertion"));
}

TEST(Screen3D, FullScreenDropsEveryDeviceObjectAndRaisesEvent1) {
  test::TFakeDisplayScope display;
  display.Fake->Displays.push_back({1, {0, 0, 100, 100}, {100, 100}, 8, 60});
  // Points X, Y, W, H: the second display covers (100, 0) to (400, 200).
  display.Fake->Displays.push_back({2, {100, 0, 300, 200}, {300, 200}, 8, 60});
  // The window covers 10 x 50 pixels of the first display and 90 x 50 of the second, so the second
  // is the one expected in DeviceRect, although the window's corner lies on the first.
  TBound b(TRect{0, 0, 100, 50}, TPoint{90, 10});  // on screen (90, 10) to (190, 60)
  int events = 0;
  auto ev = New<TScreenEvent>(b.Screen.Get());
  // The comparison adds 1 for event 1 and 0 for any other id, so unrelated events do not disturb
  // the count.
  ev->OnEvent = TEventProc::FromProc(
      [](void* data, TRefObject*, int32_t id, TRefObject*) { *static_cast<int*>(data) += id == 1; }, &events);
  auto t = New<TPlainTexture>(b.Screen.Get());
  t->SetSize({32, 32});
  b.Screen->BeginScene();
  ASSERT_NE(t->GetTexture(), nullptr);
  b.Screen->EndScene(false);
  EXPECT_EQ(t->Uploads, 1);

  // Only the full screen flag changes; bounds and origin are passed back as they were. The effects
  // are checked after BeginScene, where the screen takes up the new parameters.
  b.Device->SetParams(b.Device->Bounds, b.Device->Origin, true);
  b.Screen->BeginScene();
  EXPECT_EQ(t->Texture, nullptr) << "dropped by the switch";
  EXPECT_EQ(events, 1);
  EXPECT_EQ(b.Screen->DeviceRect, (TRect{100, 0, 400, 200})) << "the monitor showing most of the window";
  ASSERT_NE(t->GetTexture(), nullptr);
  EXPECT_EQ(t->Uploads, 2) << "uploaded again on next use";
  b.Screen->EndScene(false);

  // A resize alone makes a new renderer but keeps the objects' resources.
  b.Device->SetParams(b.Device->Bounds, b.Device->Origin, false);
  b.Screen->BeginScene();
  b.Screen->EndScene(false);
  ASSERT_NE(t->GetTexture(), nullptr);
  // The baseline is read after the switch back and the GetTexture that follows it, so the
  // comparison below measures the resize alone.
  int uploads = t->Uploads;
  b.Device->SetParams(TRect{0, 0, 80, 60}, b.Device->Origin, false);
  b.Screen->BeginScene();
  b.Screen->EndScene(false);
  // Event 1 also comes with the resize, where the texture survives. A listener therefore cannot
  // take it as a sign that textures have lost their device objects.
  EXPECT_EQ(events, 3) << "full screen, back, resize";
  EXPECT_NE(t->Texture, nullptr);
  EXPECT_EQ(t->Uploads, uploads);
}

TEST(Screen3D, AssignDeviceNilAndAFreedDevice) {
  test::TFakeEngineScope engine;
  auto screen = New<T3DScreen>();
  {
    test::TStdOutCapture out;
    screen->AssignDevice(nullptr);
    EXPECT_TRUE(out.Contains("DrawDevice=nil"));
  }
  auto device = New<TDrawDevice>(3);
  device->SetParams(TRect{0, 0, 10, 10}, TPoint{0, 0}, false);
  screen->AssignDevice(device.Get());
  ASSERT_NE(screen->Renderer, nullptr);
  // The screen does not keep the device alive. When the device goes, the screen's pointer and its
  // messenger must both be cleared, or the BeginScene below would reach into freed memory.
  device.Reset();
  EXPECT_EQ(screen->Device, nullptr);
  EXPECT_EQ(screen->KilledMessenger, nullptr);
  screen->BeginScene();  // no device: nothing to rebind, the old renderer stays
  screen->EndScene(false);
}

TEST(Screen3D, DisposingAnObjectMovesTheLastIntoItsPlace) {
  TBound b;
  const int32_t base = b.Screen->ObjList->Count();  // the screen's own buffers
  auto a = New<TPlainTexture>(b.Screen.Get());
  auto m = New<TPlainTexture>(b.Screen.Get());
  auto z = New<TPlainTexture>(b.Screen.Get());
  // The list now holds a, m and z at base, base + 1 and base + 2. Removing m moves z down one
  // slot, and z's own Index has to be rewritten with it, since disposal finds the slot through
  // Index.
  EXPECT_EQ(m->Index, base + 1);
  m.Reset();
  EXPECT_EQ(b.Screen->ObjList->Count(), base + 2);
  EXPECT_EQ(z->Index, base + 1);
  EXPECT_EQ(b.Screen->ObjList->GetItems(base + 1), z.Get());

  test::TStdOutCapture out;
  // Slot 0 holds some other object, because z sits at base + 1. Removing by that index without
  // comparing would take the wrong entry out of the list.
  z->Index = 0;  // a broken index: reported, the list left alone
  z.Reset();
  EXPECT_TRUE(out.Contains("TPlainTexture Index in T3DScreen.ObjList mismatch"));
  EXPECT_EQ(b.Screen->ObjList->Count(), base + 2);
  // The refused removal left an entry for the freed z. It is deleted by hand before the screen
  // goes, as the screen tells its remaining objects that it is leaving.
  b.Screen->ObjList->Delete(base + 1);

  // Objects outliving their screen are told and dispose quietly.
  b.Screen.Reset();
  EXPECT_EQ(a->Screen, nullptr);
  EXPECT_EQ(a->GetTexture(), nullptr);
}

TEST(Screen3D, RenderTargetStack) {
  TBound b;
  b.Screen->BeginScene();
  ASSERT_EQ(b.Screen->GetRTCount(), 1);
  T3DSurface* own = b.R()->GetRenderTarget();
  auto rt = New<TPlainTexture>(b.Screen.Get());
  rt->SetTextureType(tt_RenderTarget);
  rt->SetSize({16, 8});
  ASSERT_NE(rt->GetTexture(), nullptr);

  // A non-null surface or texture pushes an entry; a null one with the last argument true, as used
  // further down, pops it and brings back the target beneath.
  b.Screen->SetRenderTarget(rt->Texture.Get(), 5, 6, false);
  EXPECT_EQ(b.Screen->GetRTCount(), 2);
  EXPECT_EQ(b.R()->GetRenderTarget(), rt->Texture->GetSurface(0));
  EXPECT_EQ(b.Screen->RTOffset, (TPoint{5, 6}));
  // The rectangle is the device texture's size moved by the offset. The 16 x 8 picture sits in a
  // 32 x 32 device texture, hence 32 and not the size that was asked for.
  EXPECT_EQ(b.Screen->GetRTRect(), (TRect{5, 6, 5 + 32, 6 + 32}));
  EXPECT_EQ(b.Screen->PixelRect, (TRect{0, 0, 32, 32})) << "the state covers the whole target";

  b.Screen->SetRenderTarget(nullptr, 0, 0, true);
  EXPECT_EQ(b.Screen->GetRTCount(), 1);
  EXPECT_EQ(b.R()->GetRenderTarget(), own);
  EXPECT_EQ(b.Screen->PixelRect, (TRect{0, 0, 64, 32}));
  b.Screen->SetRenderTarget(nullptr, 0, 0, true);
  EXPECT_EQ(b.Screen->GetRTCount(), 1) << "the bottom entry is never popped";
  EXPECT_EQ(b.R()->GetRenderTarget(), own);

  // One surface listed twice is enough here, since the test looks at the stack and not at what is
  // drawn.
  T3DSurface* surfaces[2] = {rt->Texture->GetSurface(0), rt->Texture->GetSurface(0)};
  {
    test::TStdOutCapture out;
    b.Screen->SetRenderTargets(surfaces, 0);
    EXPECT_TRUE(out.Contains("Assertion"));
    EXPECT_EQ(b.Screen->GetRTCount(), 1);
  }
  // The whole list becomes a single entry with a zero offset, so a single pop undoes it however
  // many surfaces it held. The empty list above is reported and pushes nothing.
  b.Screen->SetRenderTargets(surfaces, 2);
  EXPECT_EQ(b.Screen->GetRTCount(), 2);
  EXPECT_EQ(b.Screen->RTOffset, (TPoint{0, 0}));
  b.Screen->SetRenderTarget(nullptr, 0, 0, true);
  EXPECT_EQ(b.Screen->GetRTCount(), 1);
  b.Screen->EndScene(false);
}

// Pixel of a point through the three matrices the screen hands the renderer (row vector times
// World · View · Projection, then the viewport of the target, y downwards).
TFloatPoint ThroughMatrices(TFakeRenderer* r, const TRect& target, double x, double y, double z) {
  // W starts at 1 so that the translation row counts. Each pass writes to a separate array because
  // all four old components are needed for every new one.
  double v[4] = {x, y, z, 1};
  for (int m = 0; m < 3; ++m) {
    double o[4] = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) o[c] += v[k] * r->Matrices[m].M[4 * k + c];
    std::copy(o, o + 4, v);
  }
  // The perspective division waits until all three matrices are applied. The result is relative to
  // the target's corner: on a 64 x 32 target, (0, 0) after the division becomes pixel (32, 16).
  const double w = target.Right - target.Left, h = target.Bottom - target.Top;
  return TFloatPoint{float((v[0] / v[3] + 1) * 0.5 * w), float((1 - v[1] / v[3]) * 0.5 * h)};
}

TEST(Screen3D, ScreenStateMapsScenePointsToPixels) {
  struct TCase {
    const char* what;
    TFloatSize sceneSize;
    double scale;
  };
  // The scale is target pixels per scene unit: 64 pixels over 64 units is 1, over 32 units is 2.
  const TCase cases[] = {{"scale 1", {64, 32}, 1}, {"scale 2", {32, 16}, 2}};
  for (const TCase& c : cases) {
    TBound b;
    b.Screen->BeginScene();
    b.Screen->SetScreenState(TScreenState{{0, 0, 64, 32}, {0, 0, 64, 32}, c.sceneSize, {0, 0}, 0, 0});
    EXPECT_DOUBLE_EQ(b.Screen->ScaleX, c.scale) << c.what;
    EXPECT_EQ(b.R()->Clip, (TRect{0, 0, 64, 32}));
    const T3DPoint camera{0, 0, -100};
    for (TFloatPoint p : {TFloatPoint{0, 0}, TFloatPoint{10, 5}, TFloatPoint{20, 12}}) {
      // At depth 0 three routes must agree: the screen's scale and offset, ProjectPoint, and the
      // matrices given to the renderer. Code that places things by one route relies on the others
      // matching.
      TFloatPoint expected{float(p.X * b.Screen->ScaleX + b.Screen->OffsetX),
                           float(p.Y * b.Screen->ScaleY + b.Screen->OffsetY)};
      TFloatPoint projected = b.Screen->ProjectPoint(T3DPoint{p.X, p.Y, 0}, camera);
      EXPECT_NEAR(projected.X, expected.X, 1e-4) << c.what;
      EXPECT_NEAR(projected.Y, expected.Y, 1e-4) << c.what;
      TFloatPoint m = ThroughMatrices(b.R(), {0, 0, 64, 32}, p.X, p.Y, 0);
      EXPECT_NEAR(m.X, expected.X, 1e-3) << c.what << " at " << p.X << "," << p.Y;
      EXPECT_NEAR(m.Y, expected.Y, 1e-3) << c.what << " at " << p.X << "," << p.Y;
      // At depth Z the offsets from the view centre shrink by 1 + Z · DEPTHCOEFF / scene height.
      const double z = 8, k = 1 + z * DEPTHCOEFF / c.sceneSize.CY;
      // With scene height 32, k is about 1.144, so a point 12 pixels from the centre comes to
      // about 10.49 pixels from it. With height 16, k is about 1.289 and the distance about 9.31.
      TFloatPoint d = ThroughMatrices(b.R(), {0, 0, 64, 32}, p.X, p.Y, z);
      EXPECT_NEAR(d.X - 32, (expected.X - 32) / k, 1e-3) << c.what;
      EXPECT_NEAR(d.Y - 16, (expected.Y - 16) / k, 1e-3) << c.what;
    }
    TScreenState saved;
    b.Screen->StoreState(saved);
    EXPECT_EQ(saved.SceneSize.CX, c.sceneSize.CX);
    // The first rectangle runs from 5 to 5 and has no width, so the state is refused as a whole
    // and the earlier PixelRect stays in force.
    b.Screen->SetScreenState(TScreenState{{5, 5, 5, 9}, {}, {1, 1}, {}, 0, 0});  // empty: ignored
    EXPECT_EQ(b.Screen->PixelRect, (TRect{0, 0, 64, 32}));
    b.Screen->EndScene(false);
  }
}

TEST(Screen3D, BaseShadersAndSmallHelpers) {
  TBound b;
  b.Screen->BeginScene();
  TShader* six = b.Screen->GetShader(TDrawFlags{df_Color, df_Alpha}, {}, 0);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(b.Screen->GetShader(TDrawFlags{df_Color, df_Alpha}, {}, 0), six)
      << "one object for the screen's life";
  // A combination without a base shader answers null instead of a substitute, so callers have to
  // check the result.
  EXPECT_EQ(b.Screen->GetShader(TDrawFlags{df_Textures, df_Color}, {}, 0), nullptr);
  EXPECT_NE(six->GetOperator(), nullptr);
  b.Screen->EndScene(false);

  // The fields are in the order B, G, R, A, so 200 is blue. Colours are multiplied by alpha and
  // rounded down: 25600 / 255 gives 100 and 12800 / 255 gives 50. Alpha itself is unchanged.
  const TFColorA c = b.Screen->PremultColor(TFColorA{200, 100, 255, 128});
  EXPECT_EQ(c.B, 200 * 128 / 255);
  EXPECT_EQ(c.G, 100 * 128 / 255);
  EXPECT_EQ(c.R, 128);
  EXPECT_EQ(c.A, 128);

  struct TVendor {
    uint32_t id;
    TVendorType type;
  };
  const TVendor vendors[] = {{0x1002, vt_Amd},   {0x1022, vt_Amd},   {0x10DE, vt_Nvidia}, {0x163C, vt_Intel},
                             {0x8086, vt_Intel}, {0x8087, vt_Intel}, {0x1234, vt_Other}};
  for (const TVendor& v : vendors) {
    // Vendor is static, so it is shared by all tests and set back to 0 after the loop. VendorID
    // must look it up on each call; a remembered first answer would fail from the third row on.
    test::TFakeEngine::Vendor = v.id;
    EXPECT_EQ(VendorID(), v.type) << std::hex << v.id;
  }
  test::TFakeEngine::Vendor = 0;
  EXPECT_NEAR(DEPTHCOEFF, 0.57735, 1e-5);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Pixel (x, y) is (x, y, Red, 255) in its low bytes (Red 9 unless a test changes the picture);
// remembers the thread that filled it.
class TPatternTexture : public TCustomTexture {
 public:
  using TCustomTexture::TCustomTexture;
  // The colour encodes the position, so a shifted or mis-sized copy shows up as a wrong value, and
  // FilledOn separates a fill on a worker from one on the main thread.
  void DoUpdateTexture(TSysBitmap* b) override {
    ++Uploads;
    FilledOn = std::this_thread::get_id();
    for (int32_t y = 0; y < b->Height; ++y)
      for (int32_t x = 0; x < b->Width; ++x) b->Pixels32[y][x] = TFColorA{uint8_t(x), uint8_t(y), Red, 255};
  }
  int Uploads = 0;
  uint8_t Red = 9;
  std::thread::id FilledOn;
};

// Locks taken on every level of a fake device texture: the only device work an upload does.
size_t LocksTaken(test::TFakeTexture* t) {
  size_t n = 0;
  for (int32_t i = 0; i < t->GetLevelsCount(); ++i) n += t->Level(i)->Locks.size();
  return n;
}

TEST(Screen3DThreads, RefillsOffTheMainThreadWaitForTheNextScene) {
  for (const bool mips : {false, true}) {
    SCOPED_TRACE(mips ? "with mip levels" : "one level");
    TBound b;
    auto t = New<TPatternTexture>(b.Screen.Get());
    t->SetSize({32, 32});
    t->SetAnisotropic(mips);
    // The first fill happens on the main thread, leaving one device texture and one upload; the
    // counts below start from there.
    ASSERT_NE(t->GetTexture(), nullptr);
    auto* dev = static_cast<test::TFakeTexture*>(t->Texture.Get());
    const size_t locks = LocksTaken(dev);
    ASSERT_EQ(dev->Level(0)->Pixel(3, 4), (TFColorA{3, 4, 9, 255}));

    // New content arrives on a worker for the texture the device already has.
    t->Red = 77;
    // A non-null marker that is never dereferenced: a null seen later must have come from the
    // worker's GetTexture and not from the initial value.
    T3DTexture* fromWorker = reinterpret_cast<T3DTexture*>(1);
    std::thread::id worker;
    // The thread is joined at once, so the checks that follow read the texture without racing the
    // worker.
    std::thread([&] {
      worker = std::this_thread::get_id();
      t->Updated = false;
      fromWorker = t->GetTexture();
    }).join();
    EXPECT_EQ(fromWorker, nullptr) << "the caller tries again next frame";
    EXPECT_EQ(t->Uploads, 2);
    EXPECT_EQ(t->FilledOn, worker) << "the pixels are prepared on the worker";
    EXPECT_EQ(LocksTaken(dev), locks) << "no device work off the main thread";
    EXPECT_EQ(dev->Level(0)->Pixel(3, 4), (TFColorA{3, 4, 9, 255})) << "the old picture stays until then";
    EXPECT_EQ(t->Texture.Get(), dev);

    b.Screen->BeginScene();
    EXPECT_EQ(b.R()->TexturesMade, 1) << "the device texture is refilled, not made again";
    EXPECT_EQ(t->Uploads, 2) << "the scene only copies what the worker prepared";
    EXPECT_GT(LocksTaken(dev), locks);
    EXPECT_TRUE(t->Updated);
    for (int32_t p : {0, 3, 31})
      EXPECT_EQ(dev->Level(0)->Pixel(p, p), (TFColorA{uint8_t(p), uint8_t(p), 77, 255}));
    if (mips) {
      // Texel (2, 2) of level 1 averages columns and rows 4 and 5 of level 0, and 4.5 is rounded
      // down to 4. The new red value shows that the lower levels were refilled too.
      EXPECT_EQ(dev->Level(1)->Pixel(2, 2), (TFColorA{4, 4, 77, 255}));
    }
    b.Screen->EndScene(false);
    EXPECT_EQ(t->GetTexture(), dev);
    EXPECT_EQ(t->Uploads, 2);
  }
}

// A render target has no pixels to fill: a worker asking for it gets it as it is.
TEST(Screen3DThreads, RenderTargetsAskedOffTheMainThreadStayAsTheyAre) {
  TBound b;
  auto t = New<TPatternTexture>(b.Screen.Get());
  t->SetTextureType(tt_RenderTarget);
  t->SetSize({32, 32});
  ASSERT_NE(t->GetTexture(), nullptr);
  // The marker is null here, the reverse of the tests around it, because the expected answer is
  // the existing device texture.
  T3DTexture* fromWorker = nullptr;
  std::thread([&] {
    t->Updated = false;
    fromWorker = t->GetTexture();
  }).join();
  EXPECT_EQ(fromWorker, t->Texture.Get());
  EXPECT_EQ(t->Uploads, 0);
}

TEST(Screen3DThreads, TexturesAskedOffTheMainThreadAreMadeAtTheNextScene) {
  for (const bool mips : {false, true}) {
    SCOPED_TRACE(mips ? "with mip levels" : "one level");
    TBound b;
    auto t = New<TPatternTexture>(b.Screen.Get());
    t->SetSize({32, 32});
    t->SetAnisotropic(mips);
    T3DTexture* fromWorker = reinterpret_cast<T3DTexture*>(1);
    std::thread::id worker;
    std::thread([&] {
      worker = std::this_thread::get_id();
      fromWorker = t->GetTexture();
    }).join();
    EXPECT_EQ(fromWorker, nullptr) << "nothing is made off the main thread";
    EXPECT_EQ(b.R()->TexturesMade, 0);
    EXPECT_EQ(t->Uploads, 1) << "the pixels are prepared by the worker";
    EXPECT_EQ(t->FilledOn, worker);

    b.Screen->BeginScene();
    EXPECT_EQ(b.R()->TexturesMade, 1) << "the main thread made it at the scene";
    EXPECT_EQ(t->Uploads, 1) << "the main thread only uploads what the worker prepared";
    auto* dev = static_cast<test::TFakeTexture*>(t->Texture.Get());
    ASSERT_NE(dev, nullptr);
    // For 32 x 32 the levels are 32, 16 and 8 pixels wide, so three are expected.
    ASSERT_EQ(dev->GetLevelsCount(), mips ? 3 : 1);
    for (int32_t y : {0, 17, 31})
      for (int32_t x : {0, 5, 31})
        EXPECT_EQ(dev->Level(0)->Pixel(x, y), (TFColorA{uint8_t(x), uint8_t(y), 9, 255}));
    // Each mip level averages 2 x 2 blocks of the one above: the pattern halves.
    for (int32_t level = 1; level < dev->GetLevelsCount(); ++level)
      for (int32_t p : {0, 3, (32 >> level) - 1}) {
        const int32_t k = 1 << level;
        // Texel p covers k source pixels starting at p * k, and their mean is rounded down. On
        // level 2 with p = 3 these are 12 to 15, giving 12 + 3 / 2 = 13.
        const uint8_t v = uint8_t(p * k + (k - 1) / 2);
        EXPECT_EQ(dev->Level(level)->Pixel(p, p), (TFColorA{v, v, 9, 255})) << level << " " << p;
      }
    b.Screen->EndScene(false);
    // Once the texture exists and is up to date, a worker is given it directly and nothing is
    // filled again.
    std::thread([&] { fromWorker = t->GetTexture(); }).join();
    EXPECT_EQ(fromWorker, t->Texture.Get());
    EXPECT_EQ(t->Uploads, 1);
  }
}

TEST(Screen3DThreads, DroppedStagingIsFilledAgainOnUpload) {
  TBound b;
  auto t = New<TPatternTexture>(b.Screen.Get());
  t->SetSize({16, 8});
  std::thread([&] { t->GetTexture(); }).join();
  ASSERT_EQ(t->Uploads, 1);
  // New content: what the worker prepared no longer holds.
  t->DropStaged();
  b.Screen->BeginScene();
  // Dropping the pixels does not cancel the request: the scene still makes the texture, but has to
  // fill it itself on the main thread.
  EXPECT_EQ(b.R()->TexturesMade, 1);
  EXPECT_EQ(t->Uploads, 2) << "the upload fills the texture afresh";
  EXPECT_EQ(t->FilledOn, std::this_thread::get_id());
  b.Screen->EndScene(false);
}

TEST(Screen3DThreads, NewSizeDropsPixelsStagedForTheOldOne) {
  TBound b;
  auto t = New<TPatternTexture>(b.Screen.Get());
  t->SetSize({16, 8});
  std::thread([&] { t->GetTexture(); }).join();
  ASSERT_EQ(t->Uploads, 1);
  // Here SetSize alone must discard the staged pixels, without a DropStaged call. Pixel (39, 19),
  // checked below, is the last of the new picture and lies outside the old 16 x 8 one.
  t->SetSize({40, 20});
  b.Screen->BeginScene();
  EXPECT_EQ(t->Uploads, 2) << "the upload fills the new size afresh";
  auto* dev = static_cast<test::TFakeTexture*>(t->Texture.Get());
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->Level(0)->Pixel(39, 19), (TFColorA{39, 19, 9, 255}));
  b.Screen->EndScene(false);
}

// How the two threads interleave is left open, so no counts are compared. The test asks that the
// run completes and that every texture is usable and up to date afterwards.
TEST(Screen3DThreads, WorkerPreloadsWhileTheMainThreadDrawsAndResizes) {
  TBound b;
  std::vector<TRef<TPlainTexture>> textures;
  for (int i = 0; i < 40; ++i) {
    textures.push_back(New<TPlainTexture>(b.Screen.Get()));
    textures.back()->SetSize({32 + i, 32});
  }
  std::atomic<bool> done{false};
  // The vector is complete before the worker starts and is not changed while it runs, so both
  // threads may read it. The flag is atomic and set after the last round, which ends the main
  // loop.
  std::thread worker([&] {
    for (int round = 0; round < 30; ++round)
      for (auto& t : textures) t->Preload();
    done = true;
  });
  int frame = 0;
  // At least five frames are drawn even if the worker finishes first.
  while (!done || frame < 5) {
    b.Screen->BeginScene();
    b.Screen->EndScene(false);
    // Every seventh frame changes the parameters: frame 7 sets width 65 in a window, frame 14
    // width 66 in full screen, frame 21 width 64 in a window. The renderer is thus replaced, and
    // device objects dropped, while preloads are arriving.
    if (++frame % 7 == 0) b.Device->SetParams(TRect{0, 0, 64 + frame % 3, 32}, TPoint{0, 0}, frame % 14 == 0);
  }
  worker.join();
  // One more scene after the join takes up the last parameter change and any uploads still queued.
  b.Screen->BeginScene();
  b.Screen->EndScene(false);
  for (auto& t : textures) {
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_TRUE(t->Updated);
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(Screen3D, EventsRunNewestFirstAndLeaveTheChainCleanly) {
  TBound b;
  std::vector<int> heard;
  struct TTagged : TScreenEvent {
    TTagged(T3DScreen* s, int tag, std::vector<int>* log) : TScreenEvent(s), Tag(tag), Log(log) {}
    // Logs tag and event id as one number, so 31 means that the third listener heard event 1.
    void DoEvent(int32_t id, TRefObject*) override { Log->push_back(Tag * 10 + id); }
    int Tag;
    std::vector<int>* Log;
  };
  auto first = New<TTagged>(b.Screen.Get(), 1, &heard);
  auto second = New<TTagged>(b.Screen.Get(), 2, &heard);
  auto third = New<TTagged>(b.Screen.Get(), 3, &heard);
  b.Screen->Events->PerformEvent(1, nullptr);
  EXPECT_EQ(heard, (std::vector<int>{31, 21, 11}));

  // The neighbours must be joined up again, or the next event would either stop at the third
  // listener or run into the freed one.
  second.Reset();  // unlinks itself from the middle
  heard.clear();
  b.Screen->Clear3DObjects();  // the renderer is dropped: event 1
  EXPECT_EQ(heard, (std::vector<int>{31, 11}));

  b.Screen.Reset();
  EXPECT_EQ(first->Screen, nullptr);
  EXPECT_EQ(third->Next, nullptr);
  // The log is emptied because the screen's end may have raised events of its own; only the direct
  // call below is being tested.
  heard.clear();
  third->PerformEvent(1, nullptr);
  EXPECT_TRUE(heard.empty()) << "detached events hear nothing";

  test::TStdOutCapture out;
  auto orphan = New<TPlainTexture>(nullptr);
  EXPECT_TRUE(out.Contains("Assertion"));
  orphan->SetSize({32, 32});
  EXPECT_EQ(orphan->GetTexture(), nullptr);
}

TEST(Screen3D, RendererWaitingForInitCountsAsNotInitialised) {
  TBound b;
  // Waiting for initialisation counts as not ready, while a lost device still counts as
  // initialised. The null answer does not stick: the same texture is made as soon as the state
  // allows it.
  b.R()->RenderState = rs_WaitInit;
  EXPECT_FALSE(b.Screen->GetInited());
  auto t = New<TPlainTexture>(b.Screen.Get());
  t->SetSize({32, 32});
  EXPECT_EQ(t->GetTexture(), nullptr);
  b.R()->RenderState = rs_DeviceLost;
  EXPECT_TRUE(b.Screen->GetInited());
  EXPECT_NE(t->GetTexture(), nullptr);
}

}  // namespace
}  // namespace orv
