// The slide loader: snapshots of the window and their hand-over to the main thread through the real
// application's posted events (SDL on the offscreen driver, pumped by the test), the loader's thread
// against the kill thread, and a whole show prepared ahead on the loader's thread and drawn frame by
// frame through the root item and the draw controller on llvmpipe.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/ZylRootItem.h"
#include "engine/qxZylSlideLoader2.h"
#include "engine/qxZylThreads.h"
#include "foundation/veVuvaZedada.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "render3d/tests/GraphicsStart.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

constexpr auto WaitLimit = std::chrono::seconds(60);

// Polls a condition another thread makes true, for a bounded time; Turn runs between polls.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& turn = {}) {
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (turn)
      turn();
    else
      std::this_thread::yield();
  }
  return true;
}

// Slides of 1000 ms with backgrounds of their own (red, blue, green, ...), dissolves of 400 ms.
std::string ColouredShow(int count) {
  std::string text = "[Main]\n[Times]\nopt_slidescount=" + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= count; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[(i - 1) % 3] +
            "\nobject TheEffect:AnEffect\n  ref=dissolve\n  time=400\nend\nobject Container:Root\nend\n";
  return text;
}

TRef<TZylSource> SourceOf(const std::string& text) {
  TRef<TIniFile> ini = test::LoadIniText(text);
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  return New<TZylSource>(accessor.Get(), ini.Get(), false);
}

TRef<TDrawContainer> ContainerOn(double start, double end, double in, double out) {
  TRef<TDrawContainer> c = New<TDrawContainer>();
  c->Times = TSlideTimes{start, end, in, out};
  return c;
}

// ---------------------------------------------------------------------------------------------
// Snapshots

TEST(SlideSnapshot, HoldsItsOwnReferencesOrTakesThemOver) {
  TRef<TDrawContainer> a = ContainerOn(0, 1000, 0, 0), b = ContainerOn(1000, 2000, 0, 0);
  TDrawContainer* items[] = {a.Get(), nullptr, b.Get()};
  TRef<TSlidesCache> s = New<TSlidesCache>(nullptr);
  s->Append(items, 3, 2, true);  // only the first two entries, the nil one skipped
  EXPECT_EQ(GetCount(s.Get()), 1);
  EXPECT_EQ(GetItem(s.Get(), 0), a.Get());
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(b->RefCount(), 1);

  // The engine's way: its own snapshot takes the references over, the delivered one forgets them.
  TRef<TSlidesCache> engine = New<TSlidesCache>(nullptr);
  engine->Assign(s.Get(), false);
  s->Clear();
  s.Reset();
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(GetItem(engine.Get(), 0), a.Get());
  engine.Reset();
  EXPECT_EQ(a->RefCount(), 1);

  const TSlidesCache* none = nullptr;
  EXPECT_EQ(GetCount(none), 0);
  EXPECT_EQ(GetItem(none, 0), nullptr);
  EXPECT_EQ(GetItem(engine.Get(), 0), nullptr);
}

TEST(SlideSnapshot, MoreThanThreeItemsAssert) {
  TRef<TDrawContainer> c[4] = {ContainerOn(0, 1, 0, 0), ContainerOn(1, 2, 0, 0), ContainerOn(2, 3, 0, 0),
                               ContainerOn(3, 4, 0, 0)};
  TDrawContainer* items[] = {c[0].Get(), c[1].Get(), c[2].Get(), c[3].Get()};
  TRef<TSlidesCache> s = New<TSlidesCache>(nullptr);
  s->Append(items, 2, 4, true);
  test::TStdOutCapture out;
  s->Append(items, 2, 4, true);
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  EXPECT_EQ(s->Count(), 2);
}

TEST(SlideSnapshot, ReadyForDrawWithTheSlidesOfTheTime) {
  // Slide A 0..5000 (going out until 6000), B from 5000 with a 1000 ms incoming transition.
  TRef<TDrawContainer> a = ContainerOn(0, 5000, 0, 1000), b = ContainerOn(5000, 10000, 1000, 0);
  struct TCase {
    std::vector<TDrawContainer*> Items;
    double Time;
    bool Ready;
  };
  const TCase cases[] = {
      {{a.Get()}, 2500, true},                                       // one slide past its incoming transition
      {{a.Get()}, 5500, false},                                      // inside the transition, one slide only
      {{b.Get()}, 5500, false}, {{a.Get(), b.Get()}, 5500, true},    // both slides of the transition
      {{b.Get()}, 7000, true},  {{a.Get(), b.Get()}, 12000, false},  // neither covers the time
  };
  for (const TCase& c : cases) {
    TRef<TSlidesCache> s = New<TSlidesCache>(nullptr);
    s->Append(c.Items.data(), int32_t(c.Items.size()), 3, true);
    EXPECT_EQ(IsReadyForDraw(s.Get(), c.Time), c.Ready) << c.Time << " with " << c.Items.size();
  }
  EXPECT_FALSE(IsReadyForDraw(nullptr, 2500));
}

// ---------------------------------------------------------------------------------------------
// The loader on the application

// Records the snapshots the main thread receives: the indexes of each.
struct TReceiver {
  std::vector<std::vector<int32_t>> Windows;
  std::vector<TZylSlideLoader*> Loaders;
  bool OnMainThread = true;
  std::thread::id Main = std::this_thread::get_id();

  void Receive(TSlidesCache* s) {
    OnMainThread = OnMainThread && std::this_thread::get_id() == Main;
    std::vector<int32_t> w;
    for (int32_t i = 0; i < s->Count(); ++i) w.push_back(s->Item(i)->Index);
    Windows.push_back(w);
    Loaders.push_back(s->Loader);
  }
};

// A loader whose thread fills the window and ends, so that the test knows when it is done.
class TFillingLoader : public TZylSlideLoader {
 public:
  using TZylSlideLoader::TZylSlideLoader;
  void ThreadProc() override {
    UpdateProducerSize();
    while (GetSlideCache() && GetSlideCache()->UpdateOne(GetTiming()->GetTime())) ++Steps;
  }
  std::atomic<int> Steps{0};
};

class SlideLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StartGraphics() || !App) GTEST_SKIP() << "no application";
    Pump();
    Controller = New<TZylDrawController>(nullptr);
    Controller->SetDrawRect(TRect{0, 0, 640, 360});
  }
  void TearDown() override {
    if (App) Pump();
  }
  void Pump() {
    for (int turn = 0; turn < 1000 && !App->QueueEmpty(); ++turn) App->ProcessMessages();
    ASSERT_TRUE(App->QueueEmpty());
  }
  template <class TLoader = TZylSlideLoader>
  TRef<TLoader> Make(TZylSource* source, double start, int32_t cacheSize = 3) {
    return New<TLoader>(source, false, Controller.Get(), cacheSize, start, nullptr, nullptr, nullptr,
                        TReceiveSlidesEvent::Of<&TReceiver::Receive>(&FReceiver));
  }
  TRef<TZylDrawController> Controller;
  TReceiver FReceiver;
};

TEST_F(SlideLoader, WindowChangesReachTheMainThreadOldestFirstInOneMessage) {
  TRef<TZylSource> source = SourceOf(ColouredShow(4));
  const int32_t before = AppPostman->MessageCount();
  TRef<TFillingLoader> loader = Make<TFillingLoader>(source.Get(), 1500);
  EXPECT_EQ(loader->GetCacheSize(), 3);
  loader->WaitCloseActivity();
  ASSERT_EQ(loader->Steps.load(), 3);
  EXPECT_EQ(AppPostman->MessageCount(), before + 1);
  EXPECT_TRUE(FReceiver.Windows.empty());
  Pump();
  EXPECT_EQ(FReceiver.Windows, (std::vector<std::vector<int32_t>>{{1}, {1, 2}, {1, 2, 3}}));
  EXPECT_EQ(FReceiver.Loaders, (std::vector<TZylSlideLoader*>(3, loader.Get())));
  EXPECT_TRUE(FReceiver.OnMainThread);
  // The producer has the drawing rectangle's size.
  EXPECT_EQ(loader->GetProducer()->GetViewSize().cx, 640);
  EXPECT_EQ(loader->GetViewport(), (TRect{0, 0, 640, 360}));
  EXPECT_TRUE(loader->UseAcceleration());
}

TEST_F(SlideLoader, EmptyDrawingRectangleGivesATinyViewAndAStandInSize) {
  Controller->SetDrawRect(TRect{0, 0, 0, 0});
  TRef<TZylSource> source = SourceOf(ColouredShow(2));
  TRef<TFillingLoader> loader = Make<TFillingLoader>(source.Get(), 500, 1);
  loader->WaitCloseActivity();
  const TSize view = loader->GetProducer()->GetViewSize();
  EXPECT_EQ(view.cx, 10);
  EXPECT_EQ(view.cy, 10);
  TSize load{0, 0};
  EXPECT_FALSE(loader->GetProducer()->GetLoadSlideSize(load));
  EXPECT_EQ(load.cx, 32);
  // The overdrive flag reaches the producer at the next size check.
  loader->Overdrive = true;
  loader->UpdateProducerSize();
  EXPECT_TRUE(loader->GetProducer()->GetOverdrive());
  Pump();
  ASSERT_EQ(FReceiver.Windows.size(), 1u);
}

TEST_F(SlideLoader, UnknownPostAsserts) {
  TRef<TZylSource> source = SourceOf(ColouredShow(1));
  TRef<TFillingLoader> loader = Make<TFillingLoader>(source.Get(), 0, 1);
  loader->WaitCloseActivity();
  test::TStdOutCapture out;
  loader->PostCallback(7, nullptr);
  EXPECT_TRUE(out.Contains("Assertion: TZylSlideLoader.PostCallback: Unknown EventID")) << out.Text();
}

TEST_F(SlideLoader, MissingPartsAssertAtCreation) {
  TRef<TZylSource> source = SourceOf(ColouredShow(1));
  test::TStdOutCapture out;
  TRef<TZylSlideLoader> loader = New<TZylSlideLoader>(source.Get(), false, nullptr, 3, 0, nullptr, nullptr,
                                                      nullptr, TReceiveSlidesEvent{});
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
  EXPECT_EQ(loader->GetDrawRect(), (TRect{0, 0, 0, 0}));
  TAppPostMonitor::StopAndFree(std::move(loader));
}

// A loader that tells when it is freed and whether snapshots were still waiting for the main thread.
std::atomic<int> ProbeDisposals{0};
std::atomic<bool> ProbeHadPending{false};
std::atomic<bool> ProbePendingLeft{true};

class TProbeLoader : public TZylSlideLoader {
 public:
  using TZylSlideLoader::TZylSlideLoader;
  void Dispose() override {
    ProbeHadPending = bool(Pending);
    TZylSlideLoader::Dispose();
    ProbePendingLeft = bool(Pending);
    ++ProbeDisposals;
  }
};

struct TPreloadCounter {
  std::atomic<int> Count{0};
  void Preload(TSlideCache*, TDrawContainer*) { ++Count; }
};

TEST_F(SlideLoader, AbortedLoaderIsFreedByTheKillThreadWithItsPendingSnapshots) {
  TRef<TZylSource> source = SourceOf(ColouredShow(4));
  TPreloadCounter counter;
  ProbeDisposals = 0;
  TRef<TProbeLoader> loader =
      New<TProbeLoader>(source.Get(), false, Controller.Get(), 3, 1500, nullptr, nullptr,
                        TPreloadEvent::Of<&TPreloadCounter::Preload>(&counter),
                        TReceiveSlidesEvent::Of<&TReceiver::Receive>(&FReceiver));
  ASSERT_TRUE(WaitUntil([&] { return counter.Count.load() >= 2; }));
  test::TStdOutCapture out;
  TRef<TKillThread> killer = New<TKillThread>(1000);
  loader->Abort();
  killer->AddWait(std::move(loader));
  ASSERT_TRUE(WaitUntil([&] { return ProbeDisposals.load() == 1; }));
  EXPECT_TRUE(ProbeHadPending.load());
  EXPECT_FALSE(ProbePendingLeft.load());
  killer->Abort();
  killer->WaitCloseActivity();
  killer.Reset();
  // The message posted before the abort reaches nobody.
  Pump();
  EXPECT_TRUE(FReceiver.Windows.empty());
}

// A preload that raises for one slide, as reading a slide's media ahead does when a file fails under
// the reader.
struct TFailingPreload {
  int32_t Failing;
  std::atomic<int> Calls{0};
  void Preload(TSlideCache*, TDrawContainer* c) {
    ++Calls;
    if (c->Index == Failing) throw EFileSeekError("Error Seek File: clip.mp4");
  }
};

TEST_F(SlideLoader, ASlideWhosePreloadRaisesIsDeliveredAndTheLoaderGoesOn) {
  TRef<TZylSource> source = SourceOf(ColouredShow(5));
  TFailingPreload failing{2};
  test::TStdOutCapture out;
  TRef<TZylSlideLoader> loader =
      New<TZylSlideLoader>(source.Get(), false, Controller.Get(), 3, 1500, nullptr, nullptr,
                           TPreloadEvent::Of<&TFailingPreload::Preload>(&failing),
                           TReceiveSlidesEvent::Of<&TReceiver::Receive>(&FReceiver));
  const auto holds = [&](const std::vector<int32_t>& window) {
    return WaitUntil([&] { return !FReceiver.Windows.empty() && FReceiver.Windows.back() == window; },
                     [&] {
                       App->ProcessMessages();
                       std::this_thread::yield();
                     });
  };
  // The failing slide takes its place in the window once, built once.
  ASSERT_TRUE(holds({1, 2, 3})) << out.Text();
  // The show moves on: the loader still builds the slides after it.
  loader->GetTiming()->Time = 2500;
  EXPECT_TRUE(holds({2, 3, 4})) << out.Text();
  loader->GetTiming()->Time = 3500;
  EXPECT_TRUE(holds({3, 4, 5})) << out.Text();
  EXPECT_EQ(failing.Calls.load(), 5);
  TAppPostMonitor::StopAndFree(std::move(loader));
  Pump();
}

// ---------------------------------------------------------------------------------------------
// A show prepared ahead and drawn

// What the engine does with delivered snapshots: keeps the newest as the slides it draws.
struct TEngineSlides {
  TRef<TSlidesCache> Slides = New<TSlidesCache>(nullptr);
  int Received = 0;
  void Receive(TSlidesCache* s) {
    ++Received;
    Slides->FreeItems();
    Slides->Assign(s, false);
    s->Clear();
  }
};

struct TPreloader {
  T3DDrawer* Drawer;
  void Preload(TSlideCache*, TDrawContainer* c) {
    if (c->Slide) c->Slide->Preload(Drawer);
  }
};

TEST_F(SlideLoader, ShowPreparedAheadIsDrawnFrameByFrame) {
  constexpr int32_t W = 320, H = 200;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  TRef<TZylDrawController> controller = New<TZylDrawController>(g.Screen.Get());
  controller->Init();
  controller->GetDrawer()->RenderMode = rm_Bitmap;
  controller->SetDrawRect(TRect{0, 0, W, H});

  TRef<TZylSource> source = SourceOf(ColouredShow(3));  // 3000 ms, then repeats
  TEngineSlides engine;
  TPreloader preloader{controller->GetDrawer()};
  TRef<TZylSlideLoader> loader =
      New<TZylSlideLoader>(source.Get(), false, controller.Get(), 3, 0, nullptr, nullptr,
                           TPreloadEvent::Of<&TPreloader::Preload>(&preloader),
                           TReceiveSlidesEvent::Of<&TEngineSlides::Receive>(&engine));
  TRef<TRootItem> root = New<TRootItem>(true);
  root->HiderColor = TFColor{0, 0, 0};
  // A 16:9 show in a 320 x 200 window: 320 x 180 with bars above and below.
  root->ScreenState = TScreenState{TRect{0, 0, W, H}, TFloatRect{0, 10, 320, 190}, {320, 180}, {0, 0}, 0, 0};

  struct TFrame {
    double Time;
    TFColorA Centre;
    const char* Name;
  };
  const TFColorA red{0, 0, 255, 255}, blue{255, 0, 0, 255}, green{0, 255, 0, 255}, mix{128, 0, 128, 255};
  // Halfway through the dissolve into slide 1.
  const TSlideTimes into1 = loader->GetProducer()->GetTimesWithOffs(1);
  ASSERT_GT(into1.EffectDuration, 0);
  const TFrame frames[] = {
      {300, red, "red"},         {into1.StartTime + into1.EffectDuration / 2, mix, "red-to-blue"},
      {1600, blue, "blue"},      {2500, green, "green"},
      {3500, red, "repeat-red"}, {4500, blue, "repeat-blue"},
  };
  for (const TFrame& f : frames) {
    loader->GetTiming()->Time = f.Time;
    ASSERT_TRUE(WaitUntil([&] { return engine.Slides->IsReadyForDraw(f.Time); },
                          [&] {
                            App->ProcessMessages();
                            std::this_thread::yield();
                          }))
        << f.Name;
    ASSERT_TRUE(root->SetParams(
        std::vector<TDrawContainer*>{engine.Slides->Item(0), engine.Slides->Item(1), engine.Slides->Item(2)}
            .data(),
        engine.Slides->Count(), nullptr, true))
        << f.Name;
    const TDrawControllerState state = controller->GetState();
    ASSERT_TRUE(state.Contains(dcs_Inited));
    ASSERT_TRUE(controller->Paint(root.Get(), root->ScreenState)) << f.Name;
    TRef<TSysBitmap> frame = g.Frame();
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), f.Name);
    const TFColorA centre = test::PixelAt(frame.Get(), W / 2, H / 2);
    EXPECT_NEAR(centre.R, f.Centre.R, 40) << f.Name;
    EXPECT_NEAR(centre.G, f.Centre.G, 40) << f.Name;
    EXPECT_NEAR(centre.B, f.Centre.B, 40) << f.Name;
    // The bars above and below the show.
    const TFColorA bar = test::PixelAt(frame.Get(), W / 2, 4);
    EXPECT_EQ(int(bar.R) + bar.G + bar.B, 0) << f.Name;
  }
  EXPECT_GT(engine.Received, 0);

  // The window shrinks: the loader rebuilds the held slides at the new size, and they are drawn
  // centred in the smaller rectangle.
  controller->SetDrawRect(TRect{0, 0, 160, 100});
  auto allAt = [&](float width) {
    if (engine.Slides->Count() == 0) return false;
    for (int32_t i = 0; i < engine.Slides->Count(); ++i)
      if (engine.Slides->Item(i)->SlideSize.CX != width) return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil([&] { return allAt(160); },
                        [&] {
                          App->ProcessMessages();
                          std::this_thread::yield();
                        }));
  EXPECT_EQ(engine.Slides->Item(0)->SlideSize.CY, 90);
  root->ScreenState = TScreenState{TRect{0, 0, 160, 100}, TFloatRect{0, 5, 160, 95}, {160, 90}, {0, 0}, 0, 0};
  ASSERT_TRUE(root->SetParams(
      std::vector<TDrawContainer*>{engine.Slides->Item(0), engine.Slides->Item(1), engine.Slides->Item(2)}
          .data(),
      engine.Slides->Count(), nullptr, true));
  ASSERT_TRUE(controller->Paint(root.Get(), root->ScreenState));
  TRef<TSysBitmap> small = g.Frame();
  ASSERT_TRUE(small);
  test::SaveFrame(small.Get(), "resized");
  const TFColorA inside = test::PixelAt(small.Get(), 80, 50);
  EXPECT_NEAR(inside.B, 255, 40);  // blue: slide 1 of the second repeat
  EXPECT_LT(inside.R, 40);
  const TFColorA smallBar = test::PixelAt(small.Get(), 80, 2);
  EXPECT_EQ(int(smallBar.R) + smallBar.G + smallBar.B, 0);

  // As the engine does on close: its slides go first, then the loader.
  root.Reset();
  engine.Slides->FreeItems();
  TAppPostMonitor::StopAndFree(std::move(loader));
  Pump();
}

}  // namespace
}  // namespace orv
