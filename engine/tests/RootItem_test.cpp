// The draw item at the top of a frame: which prepared slides it shows at a show time, what counts as
// a change, and frames drawn through the real scene drawer on llvmpipe (centring, hider bars, the
// transition) and on the recording screen (sharpening around the slides only).

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "engine/ZylRootItem.h"
#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A slide that notes whether the drawer was sharpening the frame when it was drawn.
class TProbeSlide : public TZylSlide {
 public:
  using TZylSlide::TZylSlide;
  void DrawTo(T3DDrawer* drawer) override {
    Sharpened.push_back(drawer->FrameUnsharpTarget != nullptr);
    if (FailDraws > 0) {
      --FailDraws;
      throw std::runtime_error("slide fails to draw");
    }
    TZylSlide::DrawTo(drawer);
  }
  int32_t FailDraws = 0;
  void SetTime(double t, bool flag, bool recursive) override {
    // The visible-size walk over the key frames moves the slide too; only the drawing's moves count.
    if (!InVisSizeCalc) Times.push_back(t);
    TZylSlide::SetTime(t, flag, recursive);
  }
  std::vector<bool> Sharpened;
  std::vector<double> Times;
};

class TProbeOverlay : public test::TTestItem {
 public:
  void DrawTo(T3DDrawer* drawer) override {
    Sharpened.push_back(drawer->FrameUnsharpTarget != nullptr);
    test::TTestItem::DrawTo(drawer);
  }
  std::vector<bool> Sharpened;
};

// Slides of one background colour each, on one shared show clock.
struct TShowFixture {
  TRef<TProbeSlide> Slide(const std::string& bcolor, TFloatSize size) {
    const std::string text = test::SlideText("", "bstyle=1\nbcolor=" + bcolor + "\n");
    Inis.push_back(test::LoadIniText(text));
    TRef<TProbeSlide> slide = New<TProbeSlide>(Host.Host.Get(), 0, nullptr);
    slide->SetSize(size);
    slide->LoadNew(Inis.back()->FindSection(u"Main"), Inis.back()->FindSection(u"Slide1"),
                   Inis.back()->FindSection(u"Times"), true, 0, 0, 0, false);
    return slide;
  }
  // A container on [start, end] with the given transition lengths; an effect makes the incoming
  // transition a dissolve of its length.
  TRef<TDrawContainer> Container(TRef<TProbeSlide> slide, double start, double end, double in, double out,
                                 bool effect) {
    TRef<TDrawContainer> c = New<TDrawContainer>();
    c->Timing = Clock;
    c->Times = TSlideTimes{start, end, in, out};
    TRef<TZylFilter> filter = New<TZylFilter>();
    if (effect) filter->Effect = New<TZylEffect>(KindDissolve);
    filter->Time = in;
    slide->Filter = filter;
    c->Filter = filter.Get();
    c->Slide = slide;
    c->SlideSize = slide->Size;
    Containers.push_back(c);
    return c;
  }
  std::vector<TDrawContainer*> Window() const {
    std::vector<TDrawContainer*> w;
    for (const TRef<TDrawContainer>& c : Containers) w.push_back(c.Get());
    return w;
  }
  bool Set(TRootItem* root, double time, TDrawItem* overlay = nullptr) {
    Clock->Time = time;
    const std::vector<TDrawContainer*> w = Window();
    return root->SetParams(w.data(), int32_t(w.size()), overlay, true);
  }

  test::TTestHost Host;
  TRef<TTiming> Clock = New<TTiming>(0);
  std::vector<TRef<TIniFile>> Inis;
  std::vector<TRef<TDrawContainer>> Containers;
};

TEST(RootItem, NothingIsShownBeforeTheFirstSlideStarts) {
  TShowFixture f;
  f.Container(f.Slide("255", {64, 36}), 1000, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  EXPECT_FALSE(f.Set(root.Get(), 999));
  EXPECT_EQ(root->GetCount(), 0);
  EXPECT_EQ(root->GetItem(0), nullptr);
  // An empty window keeps nothing either.
  EXPECT_FALSE(root->SetParams(nullptr, 0, nullptr, true));
  EXPECT_EQ(root->GetFilter(), nullptr);
}

TEST(RootItem, PicksTheSlidesOfTheShowTime) {
  struct TCase {
    double Time;
    bool Effect;             // the incoming slide's transition
    std::vector<int> Items;  // 0 outgoing, 1 incoming, 2 overlay
    bool InTransition;
    double CurrentTime;
  };
  const TCase cases[] = {
      {4000, true, {0, 2}, false, 4000},    // the first slide alone
      {5500, true, {0, 1, 2}, true, 5500},  // both through the dissolve
      {5500, false, {0, 2}, false, 5500},   // no effect: the outgoing slide stays to its full end
      {6500, false, {1, 2}, false, 6500},   // and then the incoming one
      {99000, true, {1, 2}, false, 10000},  // held past its end: its last frame
  };
  for (const TCase& c : cases) {
    TShowFixture f;
    TRef<TProbeSlide> a = f.Slide("255", {64, 36}), b = f.Slide("16711680", {64, 36});
    f.Container(a, 0, 5000, 0, 1000, false);
    f.Container(b, 5000, 10000, 1000, 0, c.Effect);
    TRef<TRootItem> root = New<TRootItem>(true);
    TRef<test::TTestItem> overlay = New<test::TTestItem>();
    ASSERT_TRUE(f.Set(root.Get(), c.Time, overlay.Get())) << c.Time;
    TDrawItem* all[] = {a.Get(), b.Get(), overlay.Get()};
    std::vector<TDrawItem*> want, got;
    for (int i : c.Items) want.push_back(all[i]);
    for (int32_t i = 0; i < root->GetCount(); ++i) got.push_back(root->GetItem(i));
    EXPECT_EQ(got, want) << c.Time << " effect " << c.Effect;
    EXPECT_EQ(root->GetInTransition(), c.InTransition) << c.Time;
    EXPECT_EQ(root->GetFilter(), c.InTransition ? f.Containers[1]->Filter : nullptr) << c.Time;
    EXPECT_EQ(root->GetCurrentTime(), c.CurrentTime) << c.Time;
    if (c.InTransition) {
      EXPECT_EQ(root->GetFilter()->Phase, c.Time - 5000);
    }
  }
}

TEST(RootItem, TimeOffsetMovesTheSlidesOn) {
  TShowFixture f;
  f.Container(f.Slide("255", {64, 36}), 0, 5000, 0, 1000, false);
  f.Container(f.Slide("16711680", {64, 36}), 5000, 10000, 1000, 0, true);
  TRef<TRootItem> root = New<TRootItem>(true);
  root->TimeOffset = 1000;
  ASSERT_TRUE(f.Set(root.Get(), 4500));
  EXPECT_TRUE(root->GetInTransition());
  EXPECT_EQ(root->GetCurrentTime(), 5500);
}

// An overlay that raises its flags for whatever the time changes in it.
class TTellingOverlay : public test::TTestItem {
 public:
  bool TellsTimedChanges() override { return true; }
};

TEST(RootItem, UnchangedFramesAreNotModified) {
  TShowFixture f;
  test::TFakeDrawer d(64, 36);
  f.Container(f.Slide("255", {64, 36}), 0, 5000, 0, 1000, false);
  f.Container(f.Slide("16711680", {64, 36}), 5000, 10000, 1000, 0, true);
  TRef<TRootItem> root = New<TRootItem>(true);
  TRef<TTellingOverlay> overlay = New<TTellingOverlay>();
  auto drawn = [&] { d.Drawer->DrawItem(root.Get(), d.Full()); };
  ASSERT_TRUE(f.Set(root.Get(), 2000, overlay.Get()));
  EXPECT_TRUE(root->GetModified());  // new items
  drawn();
  // The same items at the same time, and at a time that changes nothing on the slide.
  ASSERT_TRUE(f.Set(root.Get(), 2000, overlay.Get()));
  EXPECT_FALSE(root->GetModified());
  ASSERT_TRUE(f.Set(root.Get(), 2500, overlay.Get()));
  EXPECT_FALSE(root->GetModified());
  // An item that reports a change.
  overlay->ModifiedFlag1 = true;
  EXPECT_TRUE(root->GetModified());
  overlay->ModifiedFlag1 = false;
  // The frame placed elsewhere in the window.
  root->ScreenState.PixelRect = TRect{0, 0, 64, 30};
  EXPECT_TRUE(root->GetModified());
  drawn();
  EXPECT_FALSE(root->GetModified());
  // Inside the transition: new items, then only the phase moves.
  ASSERT_TRUE(f.Set(root.Get(), 5200, overlay.Get()));
  EXPECT_TRUE(root->GetModified());
  drawn();
  ASSERT_TRUE(f.Set(root.Get(), 5200, overlay.Get()));
  EXPECT_FALSE(root->GetModified());
  ASSERT_TRUE(f.Set(root.Get(), 5300, overlay.Get()));
  EXPECT_TRUE(root->GetModified());
}

// An item that cannot tell what the passing time changes in it counts as changed whenever the time
// moved since the frame was drawn, and only then.
TEST(RootItem, AnItemThatCannotTellItsChangesIsDrawnWhenTheTimeMoves) {
  TShowFixture f;
  test::TFakeDrawer d(64, 36);
  f.Container(f.Slide("255", {64, 36}), 0, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  TRef<test::TTestItem> overlay = New<test::TTestItem>();
  ASSERT_TRUE(f.Set(root.Get(), 1000, overlay.Get()));
  d.Drawer->DrawItem(root.Get(), d.Full());
  ASSERT_TRUE(f.Set(root.Get(), 1000, overlay.Get()));
  EXPECT_FALSE(root->GetModified());
  ASSERT_TRUE(f.Set(root.Get(), 1015, overlay.Get()));
  EXPECT_TRUE(root->GetModified());
  EXPECT_TRUE(root->GetModified()) << "asked again, still not drawn";
  d.Drawer->DrawItem(root.Get(), d.Full());
  EXPECT_EQ(overlay->Draws, 2);
  EXPECT_FALSE(root->GetModified());
}

// The frame's state: the drawing rectangle, the show rectangle centred in it.
TScreenState FrameState(int32_t w, int32_t h, TFloatSize show) {
  const float l = (w - show.CX) * 0.5f, t = (h - show.CY) * 0.5f;
  return TScreenState{TRect{0, 0, w, h}, TFloatRect{l, t, l + show.CX, t + show.CY}, show, {0, 0}, 0, 0};
}

TEST(RootItemPicture, SlideIsCentredBetweenHiderBars) {
  constexpr int32_t W = 2000, H = 1200;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  TShowFixture f;
  TRef<TProbeSlide> slide = f.Slide("65280", {1920, 1080});  // green
  f.Container(slide, 0, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  root->ScreenState = FrameState(W, H, {1920, 1080});
  root->HiderColor = TFColor{200, 50, 10};  // blue 200, green 50, red 10
  ASSERT_TRUE(f.Set(root.Get(), 1000));
  const TScreenState s = root->GetItemScreenState(slide.Get());
  EXPECT_FLOAT_EQ(s.Origin.X, 40);
  EXPECT_FLOAT_EQ(s.Origin.Y, 60);
  EXPECT_FLOAT_EQ(s.SceneSize.CX, 1920);
  ASSERT_TRUE(g.Drawer->DrawItem(root.Get(), root->ScreenState));
  TRef<TSysBitmap> frame = g.Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "centred");
  const TFColorA hider{200, 50, 10, 255}, green{0, 255, 0, 255};
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) { return x >= 40 && x < 1960 && y >= 60 && y < 1140 ? green : hider; },
      "centred", test::TPictureCompare{2, 0, true}));
}

TEST(RootItemPicture, TransitionBlendsTheTwoSlides) {
  constexpr int32_t W = 160, H = 90;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  TShowFixture f;
  f.Container(f.Slide("255", {W, H}), 0, 5000, 0, 1000, false);          // red
  f.Container(f.Slide("16711680", {W, H}), 5000, 10000, 1000, 0, true);  // blue
  TRef<TRootItem> root = New<TRootItem>(true);
  root->ScreenState = FrameState(W, H, {W, H});
  ASSERT_TRUE(f.Set(root.Get(), 5500));
  ASSERT_TRUE(root->GetInTransition());
  ASSERT_TRUE(g.Drawer->DrawItem(root.Get(), root->ScreenState));
  TRef<TSysBitmap> frame = g.Frame();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "dissolve");
  const TFColorA mid = test::PixelAt(frame.Get(), W / 2, H / 2);
  EXPECT_NEAR(mid.R, 128, 40);
  EXPECT_NEAR(mid.B, 128, 40);
  EXPECT_LT(mid.G, 10);
}

// The fake engine with the shader answer the test gives.
TShaderAwaliability ShaderAnswer = sha_Ok;
class TAnsweringEngine : public test::TFakeEngine {
 public:
  TShaderAwaliability CanUseShader(int32_t) override { return ShaderAnswer; }
};

TEST(RootItem, SharpeningBracketsTheSlidesButNotTheOverlay) {
  for (TShaderAwaliability answer : {sha_Ok, sha_Intel}) {
    test::TFakeDrawer d(64, 36);
    // The drawer's own fake engine scope puts the engine back afterwards.
    ShaderAnswer = answer;
    ALLOCENGINE = [] { return TRef<T3DEngine>(New<TAnsweringEngine>()); };
    Free3DEngine();
    ASSERT_EQ(d.Drawer->CanUseShader(), answer);
    TShowFixture f;
    TRef<TProbeSlide> slide = f.Slide("255", {64, 36});
    f.Container(slide, 0, 5000, 0, 0, false);
    TRef<TRootItem> root = New<TRootItem>(true);
    root->ScreenState = d.Full();
    root->Sharpen = 50;
    TRef<TProbeOverlay> overlay = New<TProbeOverlay>();
    ASSERT_TRUE(f.Set(root.Get(), 100, overlay.Get()));
    d.Drawer->DrawItem(root.Get(), root->ScreenState);
    EXPECT_EQ(slide->Sharpened, std::vector<bool>{answer == sha_Ok}) << int(answer);
    EXPECT_EQ(overlay->Sharpened, std::vector<bool>{false}) << int(answer);
    EXPECT_EQ(d.Drawer->FrameUnsharpTarget, nullptr);
  }
  ShaderAnswer = sha_Ok;
}

TEST(RootItem, MotionBlurSumsSubFramesAlongTheSpan) {
  test::TFakeDrawer d(64, 36);
  TShowFixture f;
  TRef<TProbeSlide> slide = f.Slide("255", {64, 36});
  f.Container(slide, 0, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  root->ScreenState = d.Full();
  root->MotionBlurFrames = 4;
  root->MotionBlurSpan = 40;
  root->MotionBlurFade = 2;
  slide->Times.clear();
  ASSERT_TRUE(f.Set(root.Get(), 4980));
  d.Drawer->DrawItem(root.Get(), root->ScreenState);
  // Sub-frames at 0, 10, 20 and 30 ms past the frame, each drawn once.
  EXPECT_EQ(slide->Sharpened.size(), 4u);
  // The frame's own time, then the sub-frames, which stop at the slide's full end.
  EXPECT_EQ(slide->Times, (std::vector<double>{4980, 4980, 4990, 5000, 5000}));
  EXPECT_EQ(d.Drawer->MotionAccum, nullptr);
}

// A slide that raises inside a sharpened, motion-blurred frame costs that frame only: the drawer
// leaves both effects, so the next frame is sharpened again instead of drawn into the stale target.
TEST(RootItem, AFailedFrameLeavesTheDrawerReadyForTheNext) {
  test::TFakeDrawer d(64, 36);
  TShowFixture f;
  TRef<TProbeSlide> slide = f.Slide("255", {64, 36});
  f.Container(slide, 0, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  root->ScreenState = d.Full();
  root->Sharpen = 50;
  root->MotionBlurFrames = 2;
  root->MotionBlurSpan = 20;
  ASSERT_TRUE(f.Set(root.Get(), 1000));
  slide->FailDraws = 1;
  d.Drawer->DrawItem(root.Get(), root->ScreenState);
  EXPECT_EQ(d.Drawer->FrameUnsharpTarget, nullptr);
  EXPECT_EQ(d.Drawer->MotionAccum, nullptr);
  slide->Sharpened.clear();
  d.Drawer->DrawItem(root.Get(), root->ScreenState);
  EXPECT_EQ(slide->Sharpened, (std::vector<bool>{true, true}));
  EXPECT_EQ(d.Drawer->FrameUnsharpTarget, nullptr);
  EXPECT_EQ(d.Drawer->MotionAccum, nullptr);
}

// A slide that fails on every frame does not stop the frames, and it leaves one line in the log: the
// place, the kind of what it raised and its message, not one line a frame.
TEST(RootItem, AFrameThatFailsOnEveryTurnLeavesOneLine) {
  SetLog(New<TStdLog>().Detach());
  const auto dropLog = MakeScopeGuard([] { ResetLog(); });
  test::TFakeDrawer d(64, 36);
  TShowFixture f;
  TRef<TProbeSlide> slide = f.Slide("255", {64, 36});
  f.Container(slide, 0, 5000, 0, 0, false);
  TRef<TRootItem> root = New<TRootItem>(true);
  root->ScreenState = d.Full();
  ASSERT_TRUE(f.Set(root.Get(), 1000));
  slide->FailDraws = 5;
  test::TStdOutCapture capture;
  for (int32_t frame = 0; frame < 6; ++frame) d.Drawer->DrawItem(root.Get(), root->ScreenState);
  EXPECT_EQ(slide->FailDraws, 0);
  EXPECT_EQ(slide->Sharpened.size(), 6u);  // every frame drew the slide, the last one to its end
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"TRootItem.DrawTo: runtime_error: slide fails to draw"});
}

}  // namespace
}  // namespace orv
