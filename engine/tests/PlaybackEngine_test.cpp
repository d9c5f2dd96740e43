// The playback engine on the real application (SDL offscreen), the real slide loader and music
// threads, and OpenGL on llvmpipe: shows made by the tests are opened, un-paused and stepped frame by
// frame while the test moves the audio clock of a fake audio player; the events reach the test
// through the application's posted events.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "app/wpScreen.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/qxZylEngine2.h"
#include "engine/qxZylInputMapping.h"
#include "engine/tests/MusicTestSupport.h"
#include "engine/tests/NavPanelTestSupport.h"
#include "media/MediaPorting.h"
#include "media/qxVideoFrameUtils.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "objects/qxZylSlide.h"
#include "render3d/tests/GraphicsStart.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TFakeAudioPlayer;

constexpr int32_t W = 320, H = 180;
constexpr auto WaitLimit = std::chrono::seconds(60);

// Slides of 1000 ms (no transitions) with backgrounds of their own: red, blue, green, ...; Keys adds
// keys to a slide's section (1-based), Extra whole sections.
std::string ShowText(int count, const std::string& main, const std::map<int, std::string>& keys = {},
                     const std::string& extra = "") {
  std::string text = "[Main]\n" + main + "[Times]\nopt_slidescount=" + std::to_string(count) + "\n";
  for (int i = 1; i <= count; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= count; ++i) {
    auto it = keys.find(i);
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[(i - 1) % 3] + "\n" +
            (it == keys.end() ? std::string() : it->second) + "object Container:Root\nend\n";
  }
  return text + extra;
}

struct TEvent {
  uint32_t ID;
  std::vector<int32_t> Ints;
  std::u16string Str;
  TRef<TRefObject> Obj;
};

// The slides' mouse handling replaced by the test: records the slides asked, takes nothing.
std::vector<TZylSlide*> MouseSlides;
TZylObject* ProbeMouse(TZylSlide* slide, TShiftState, int32_t, int32_t, int32_t, TMouseAction,
                       TZylActionInfo&, bool) {
  MouseSlides.push_back(slide);
  return nullptr;
}

class PlaybackEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StartGraphics() || !App) GTEST_SKIP() << "no application";
    G = std::make_unique<test::TGLDrawer>(W, H);
    if (!G->Ready()) GTEST_SKIP() << "no OpenGL context";
    FFake = New<TFakeAudioPlayer>();
    FMusic.emplace(FFake.Get());
    FSavedMouse = DialogMouseProc;
    Engine = New<TZylEngine>(App, G->Screen.Get(), true);
    Engine->GetDrawController()->SetDrawRect(TRect{0, 0, W, H});
    Engine->EnabledRepStop = true;
    Engine->OnEvent = TZylEvent::Of<&PlaybackEngine::Record>(this);
    Engine->OnChangePos = TChangePosEvent::Of<&PlaybackEngine::RecordPos>(this);
  }
  void TearDown() override {
    Engine.Reset();
    if (App) Pump();
    FMusic.reset();
    DialogMouseProc = FSavedMouse;
    MouseSlides.clear();
    G.reset();
  }
  void Record(TCustomZylEngine*, TZylEventData* e) {
    TEvent r{e->ID, e->Ints, {}, e->Obj};
    if (auto* s = dynamic_cast<TStrValue*>(e->Obj.Get())) r.Str = s->Value;
    Events.push_back(r);
  }
  void RecordPos(TCustomZylEngine*, int32_t position, int32_t length, bool ended) {
    Events.push_back({zev_Position, {int32_t(Engine->GetOpenID()), position, length, ended ? 1 : 0}, {}, {}});
  }
  void Pump() {
    for (int turn = 0; turn < 1000 && !App->QueueEmpty(); ++turn) App->ProcessMessages();
  }
  void Open(const std::string& text, double position = 0) {
    TRef<TIniFile> ini = test::LoadIniText(text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Engine->Open(accessor.Get(), ini, TShowSourceKind::Plays, position);
    // The test reads its frames back.
    if (T3DDrawer* d = Engine->GetDrawController()->GetDrawer()) d->RenderMode = rm_Bitmap;
  }
  void Frame() {
    if (T3DDrawer* d = Engine->GetDrawController()->GetDrawer()) d->RenderMode = rm_Bitmap;
    Engine->DirectUpdate(false);
    Pump();
  }
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::yield();
    }
    return true;
  }
  // Un-paused: frames until the clock runs, then (without frames, so that the clock smoother passes
  // every later step through unchanged) until the music clock runs.
  bool Play() {
    Engine->SetPaused(false);
    if (!Until([&] { return Engine->GetActive(); })) return false;
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!(Engine->GetMusicPlayer() && Engine->GetMusicPlayer()->GetRunning())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Paused: frames until slides cover the show time.
  bool Shown() {
    return Until([&] { return Engine->ReadyDraw() && Engine->GetSlides()->Count() > 0; });
  }
  void Advance(double ms) {
    FFake->Now = FFake->Now.load() + ms;
    Frame();
  }
  double Pos() const { return Engine->GetLoaderTime(); }
  std::vector<TEvent> Take(uint32_t id) {
    std::vector<TEvent> r;
    for (const TEvent& e : Events)
      if (e.ID == id) r.push_back(e);
    return r;
  }
  TSlideTimes TimesOf(int32_t n) {
    TSlideTimes t;
    Engine->GetSource()->GetSlideTimesWithRep(n, t);
    return t;
  }
  TRef<TSysBitmap> Shot() { return G->Frame(); }

  std::unique_ptr<test::TGLDrawer> G;
  TRef<TFakeAudioPlayer> FFake;
  std::optional<test::TMusicAllocScope> FMusic;
  TDialogMouseProc FSavedMouse = nullptr;
  TRef<TZylEngine> Engine;
  std::vector<TEvent> Events;
};

// ---------------------------------------------------------------------------------------------
// Opening and the frame step

TEST_F(PlaybackEngine, OpeningReportsTheWindowModeBeforeAnySlide) {
  const TSize screen = Screen()->GetScreenSize();
  struct TCase {
    std::string Main;
    std::vector<int32_t> Mode;
  };
  const TCase cases[] = {
      {"opt_scr_full=1\n", {screen.cx, screen.cy, 0}},
      {"opt_scr_full=0\nopt_withoutborder=0\nopt_scr_width=800\nopt_scr_height=600\n", {800, 600, 1}},
      {"opt_scr_full=0\nopt_scr_width=640\nopt_scr_height=480\n", {640, 480, 2}},
      {"opt_scr_full=0\nopt_withoutborder=1\n", {W, H, 2}},  // the drawing rectangle's size
  };
  for (const TCase& c : cases) {
    Events.clear();
    Open(ShowText(2, c.Main));
    EXPECT_EQ(Engine->GetSlides()->Count(), 0);
    Pump();
    const std::vector<TEvent> modes = Take(zev_WindowMode);
    ASSERT_EQ(modes.size(), 1u) << c.Main;
    EXPECT_EQ(modes[0].Ints, c.Mode) << c.Main;
    EXPECT_TRUE(Take(zev_FirstDraw).empty());
  }
}

TEST_F(PlaybackEngine, FirstDrawIsReportedOncePerOpenAndAfterADeviceLoss) {
  Open(ShowText(3, "opt_scr_full=0\n"));
  ASSERT_TRUE(Shown());
  ASSERT_TRUE(Until([&] { return !Take(zev_FirstDraw).empty(); }));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Take(zev_FirstDraw).size(), 1u);
  // The first frame drew slide 1 (red) centred.
  TRef<TSysBitmap> frame = Shot();
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "first");
  const TFColorA c = test::PixelAt(frame.Get(), W / 2, H / 2);
  EXPECT_GT(c.R, 200);
  EXPECT_LT(c.B + c.G, 40);
  // A paused show reports its position on the first frame after the open, then only on moves.
  const std::vector<TEvent> positions = Take(zev_Position);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].Ints, (std::vector<int32_t>{0, 0, 3000, 0}));

  // The device is lost and comes back: the clock stops for that frame and event 1 comes again.
  ASSERT_TRUE(Play());
  Advance(100);
  EXPECT_TRUE(Engine->GetActive());
  Engine->GetDrawController()->OnScreenEvent(nullptr, 1, nullptr);
  Advance(100);
  EXPECT_FALSE(Engine->GetActive());
  EXPECT_DOUBLE_EQ(Pos(), 100);
  EXPECT_EQ(Take(zev_FirstDraw).size(), 2u);
  ASSERT_TRUE(Until([&] { return Engine->GetActive(); }));
}

TEST_F(PlaybackEngine, PositionRequestsWhilePausedMoveThePictureWhenSlidesArrive) {
  Open(ShowText(3, "opt_scr_full=0\n"));
  ASSERT_TRUE(Shown());
  Engine->SetPosition(-5);
  EXPECT_EQ(Pos(), 0);
  Engine->SetPosition(2500);
  EXPECT_EQ(Pos(), 2500);
  ASSERT_TRUE(Until([&] {
    TRef<TSysBitmap> f = Shot();
    return f && test::PixelAt(f.Get(), W / 2, H / 2).G > 200;
  }));
  TRef<TSysBitmap> frame = Shot();
  test::SaveFrame(frame.Get(), "green");
  const TFColorA c = test::PixelAt(frame.Get(), W / 2, H / 2);
  EXPECT_LT(c.R + c.B, 40);
  const std::vector<TEvent> positions = Take(zev_Position);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back().Ints[1], 2500);
  EXPECT_EQ(positions.back().Ints[0], int32_t(Engine->GetOpenID()));
}

TEST_F(PlaybackEngine, ShowsThatPauseWhenInactiveStandWithoutAReadyRenderer) {
  for (const std::string& keys :
       {std::string(), std::string("opt_pausewheninactive=1\n"), std::string("opt_pausewheninactive=0\n")}) {
    const bool runs = keys.find("=0") != std::string::npos;
    Engine->SetPaused(true);
    Frame();
    Open(ShowText(3, "opt_scr_full=0\n" + keys), 500);
    ASSERT_TRUE(Play()) << keys;
    T3DRenderer* renderer = G->Screen->Renderer.Get();
    const auto saved = renderer->RenderState;
    renderer->RenderState = rs_WaitInit;  // the renderer is not ready
    const double before = Pos();
    Advance(100);
    Advance(100);
    renderer->RenderState = saved;
    EXPECT_EQ(Engine->GetActive(), runs) << keys;
    EXPECT_DOUBLE_EQ(Pos(), runs ? before + 200 : before) << keys;
  }
}

// ---------------------------------------------------------------------------------------------
// The clock, barriers, loops and run-application items

TEST_F(PlaybackEngine, ClockFollowsTheMusicClockAndReportsMovesAbove20Ms) {
  Open(ShowText(3, "opt_scr_full=0\nopt_repeat=stop\n"));
  ASSERT_TRUE(Play());
  EXPECT_EQ(Pos(), 0);
  Events.clear();
  Advance(300);
  EXPECT_DOUBLE_EQ(Pos(), 300);
  Advance(10);
  Advance(10);
  Advance(5);
  EXPECT_DOUBLE_EQ(Pos(), 325);
  std::vector<int32_t> reported;
  for (const TEvent& e : Take(zev_Position)) reported.push_back(e.Ints[1]);
  EXPECT_EQ(reported, (std::vector<int32_t>{300, 325}));
  // Pausing freezes the show time; the music clock stops with it.
  Engine->SetPaused(true);
  Frame();
  EXPECT_FALSE(Engine->GetActive());
  Advance(400);
  EXPECT_DOUBLE_EQ(Pos(), 325);
}

TEST_F(PlaybackEngine, PauseSlideStopsTheClockAtItsEndUntilAPositionRequest) {
  Open(ShowText(3, "opt_scr_full=0\n", {{2, "Pers_EndAction=pause\n"}}));
  const double end2 = TimesOf(1).EndTime;
  ASSERT_TRUE(Play());
  EXPECT_TRUE(Engine->GetRepStop().Found);
  EXPECT_EQ(Engine->GetRepStop().Time, end2);
  Advance(end2 - 100);
  EXPECT_DOUBLE_EQ(Pos(), end2 - 100);
  Advance(350);
  EXPECT_DOUBLE_EQ(Pos(), end2);
  EXPECT_TRUE(Engine->GetStoppedAtBarrier());
  EXPECT_FALSE(Engine->GetActive());
  EXPECT_DOUBLE_EQ(Engine->GetMusicPlayer()->GetCurTime(), end2);
  for (int i = 0; i < 3; ++i) Advance(200);
  EXPECT_DOUBLE_EQ(Pos(), end2);
  EXPECT_FALSE(Engine->GetActive());
  // A position request lets the show play on.
  Engine->SetPosition(int32_t(end2));
  ASSERT_TRUE(Play());
  Advance(200);
  EXPECT_DOUBLE_EQ(Pos(), end2 + 200);
}

TEST_F(PlaybackEngine, LoopSlideStepsBackAndPlaysOn) {
  Open(ShowText(3, "opt_scr_full=0\n", {{2, "Pers_EndAction=loop\n"}}));
  const TSlideTimes t2 = TimesOf(1);
  const double loop = t2.EndTime - t2.StartTime - t2.EffectDuration;
  ASSERT_GT(loop, 0);
  ASSERT_TRUE(Play());
  // The music clock stops at the barrier; the position goes back by one loop from there.
  Advance(t2.EndTime + 100);
  EXPECT_DOUBLE_EQ(Pos(), t2.EndTime - loop);
  EXPECT_FALSE(Engine->GetStoppedAtBarrier());
  EXPECT_EQ(Engine->GetRepStop().Time, t2.EndTime);  // the same barrier, reached again next round
  ASSERT_TRUE(Play());
  Advance(50);
  EXPECT_DOUBLE_EQ(Pos(), t2.EndTime + 50 - loop);
}

// The show's music on its own clock (6 s, longer than the show): a pause slide stops it with the
// picture, and it goes on, on the same channel, when the show does; a loop slide is only a seek for
// it, and so is a seek past the pause slide's end: it plays on through them.
TEST_F(PlaybackEngine, MusicWaitsAtAPauseSlideAndPlaysOnThroughLoopsAndSeeks) {
  test::TTempDir dir;
  const std::string file = dir.File("music.wav");
  test::MakeFile(file, "the fake audio player reads nothing");
  const std::u16string name(file.begin(), file.end());
  const std::string main =
      "opt_scr_full=0\nopt_repeat=stop\nobject Music:Music\nobject A:TMusicItem\nFileName=" + file +
      "\nDuration=6000\nend\nend\n";
  // The music channel of the show opened last, once it plays.
  size_t before = 0;
  test::TFakeChannel* music = nullptr;
  const auto playing = [&] {
    const std::vector<test::TFakeChannel*> made = FFake->ChannelsOf(name);
    music = made.size() > before ? made.back() : nullptr;
    return music && music->Played.load();
  };
  enum TWay { Pause, Loop, SeekPast };
  struct TCase {
    const char* Name;
    const char* EndAction;
    TWay Way;
  };
  for (const TCase& c : {TCase{"pause slide", "pause", Pause}, TCase{"loop slide", "loop", Loop},
                         TCase{"seek past a pause slide", "pause", SeekPast}}) {
    SCOPED_TRACE(c.Name);
    Engine->SetPaused(true);
    Frame();
    before = FFake->ChannelsOf(name).size();
    Open(ShowText(3, main, {{2, std::string("Pers_EndAction=") + c.EndAction + "\n"}}));
    const double end2 = TimesOf(1).EndTime;
    ASSERT_TRUE(Play());
    ASSERT_TRUE(Until(playing));
    Advance(end2 - 100);
    if (c.Way == SeekPast) {
      Engine->SetPosition(int32_t(end2) + 200);
      ASSERT_TRUE(Play());
      Advance(300);
      EXPECT_DOUBLE_EQ(Pos(), end2 + 500);
      EXPECT_EQ(music->Stops, 0);
      EXPECT_TRUE(music->Played);
      continue;
    }
    Advance(200);
    if (c.Way == Loop) {
      for (int loop = 0; loop < 3; ++loop) {
        ASSERT_TRUE(Play());
        Advance(TimesOf(1).EndTime - Pos() + 50);
      }
      EXPECT_EQ(music->Stops, 0);
      EXPECT_TRUE(music->Played);
      continue;
    }
    ASSERT_TRUE(Engine->GetStoppedAtBarrier());
    ASSERT_TRUE(Until([&] { return !music->Played.load(); })) << "the music plays on past the pause slide";
    EXPECT_EQ(music->Closes, 0);  // it keeps its place
    for (int i = 0; i < 3; ++i) Advance(500);
    EXPECT_EQ(music->Plays, 1);
    // The user goes on.
    Engine->ClearStoppedAtBarrier();
    ASSERT_TRUE(Play());
    ASSERT_TRUE(Until(playing));
    EXPECT_EQ(music->Plays, 2);
    EXPECT_EQ(FFake->ChannelsOf(name).size(), before + 1);
    // It plays to its end (the show ended meanwhile) and is let go of then.
    Advance(4000);
    ASSERT_TRUE(Until([&] { return music->Closes.load() == 1; }));
  }
}

// The engine's end hands its music player to its kill thread and waits for that thread: when it
// returns, the player's teardown is over (its loader thread ended, its items and its audio player
// let go), so that nothing of it is left in flight for whatever ends after the engine.
TEST_F(PlaybackEngine, ItsEndReturnsOnceTheMusicPlayerIsGone) {
  Open(ShowText(3, "opt_scr_full=0\n"));
  ASSERT_TRUE(Play());
  Advance(500);
  ASSERT_GT(FFake->RefCount(), 1) << "the music player holds the audio player";
  Engine.Reset();
  EXPECT_EQ(FFake->RefCount(), 1) << "the music player was still being torn down";
}

TEST_F(PlaybackEngine, ManualShowPausesAtEverySlideEnd) {
  Open(ShowText(3, "opt_scr_full=0\nopt_manualshow=1\n"));
  const double end1 = TimesOf(0).EndTime, end2 = TimesOf(1).EndTime;
  ASSERT_TRUE(Play());
  Advance(end1 + 500);
  EXPECT_DOUBLE_EQ(Pos(), end1);
  EXPECT_EQ(Engine->GetRepStop().Time, end2);
  Engine->SetPosition(int32_t(end1) + 1);
  ASSERT_TRUE(Play());
  Advance(end2 - end1 + 500);
  EXPECT_DOUBLE_EQ(Pos(), end2);
}

// A repeating show without length (its slides have no sync positions) lays every pass onto the
// first: the barrier look-up walks that one pass, finds what it holds and ends at its last slide
// instead of walking every later pass up to the largest index.
TEST_F(PlaybackEngine, RepeatingShowWithoutLengthLooksForBarriersInItsOnePass) {
  struct TCase {
    std::string Times;
    bool Found;
    int32_t Index;
    double Time;
  };
  const TCase cases[] = {
      {"", false, 2, EngineMaxSingle},
      {"opt_synchpos1=1000\n", true, 0, 1000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Times);
    test::TStdOutCapture output;  // falling sync positions are asserted
    Open("[Main]\nopt_scr_full=0\nopt_repeat=repeat\n[Times]\nopt_slidescount=3\n" + c.Times +
         "[Slide1]\nPers_EndAction=pause\nobject Container:Root\nend\n"
         "[Slide3]\nPers_EndAction=pause\nobject Container:Root\nend\n");
    ASSERT_EQ(Engine->GetSource()->ShowLength, 0);
    EXPECT_EQ(Engine->GetRepStop().Found, c.Found);
    EXPECT_EQ(Engine->GetRepStop().Index, c.Index);
    EXPECT_EQ(Engine->GetRepStop().Time, c.Time);
  }
}

TEST_F(PlaybackEngine, WithoutRepStopNoSlidePausesAndNoItemFires) {
  Engine->EnabledRepStop = false;
  Open(ShowText(3, "opt_scr_full=0\nopt_repeat=stop\n",
                {{1, "Pers_EndAction=pause\n"}, {2, "Pers_RunApp=1\nRunAppFN=tool.sh\n"}}));
  EXPECT_FALSE(Engine->GetRepStop().Found);
  EXPECT_EQ(Engine->GetRepStop().Time, 3000);  // the show length of a show that does not repeat
  ASSERT_TRUE(Play());
  Advance(1500);
  EXPECT_DOUBLE_EQ(Pos(), 1500);
  EXPECT_TRUE(Take(zev_Action).empty());
}

TEST_F(PlaybackEngine, RunApplicationSlideFiresOnceAfterItsStartAndAgainAfterASeek) {
  Open(ShowText(3, "opt_scr_full=0\n", {{2, "Pers_RunApp=1\nRunAppFN=tool.sh --x\n"}}));
  const double start2 = TimesOf(1).StartTime;
  ASSERT_TRUE(Play());
  Advance(start2);
  EXPECT_TRUE(Take(zev_Action).empty());
  Advance(1);
  std::vector<TEvent> actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_RunApp, 0}));
  EXPECT_EQ(actions[0].Str, u"tool.sh --x");
  Advance(300);
  EXPECT_EQ(Take(zev_Action).size(), 1u);
  // A seek to exactly the slide's start fires it again.
  Engine->SetPosition(int32_t(start2));
  ASSERT_TRUE(Play());
  Advance(2);
  EXPECT_EQ(Take(zev_Action).size(), 2u);
}

TEST_F(PlaybackEngine, RunApplicationItemOfTheOnlySlideFiresFromTheStart) {
  Open(ShowText(1, "opt_scr_full=0\nopt_repeat=stop\n", {{1, "Pers_RunApp=1\nRunAppFN=only.sh\n"}}));
  EXPECT_EQ(Engine->GetRepStop().RunAppTime, 1.0);
  ASSERT_TRUE(Play());
  Advance(5);
  const std::vector<TEvent> actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Str, u"only.sh");
}

TEST_F(PlaybackEngine, LastSlideItemIsFoundFromTheStart) {
  Open(ShowText(3, "opt_scr_full=0\n", {{3, "Pers_RunApp=1\nRunAppFN=last.sh\n"}}));
  EXPECT_EQ(Engine->GetRepStop().RunAppIndex, 2);
  EXPECT_EQ(Engine->GetRepStop().RunAppTime, TimesOf(2).StartTime + 1);
}

TEST_F(PlaybackEngine, StopShowEndsOnceAndRepeatingShowWraps) {
  Open(ShowText(3, "opt_scr_full=0\nopt_repeat=stop\n"));
  ASSERT_TRUE(Play());
  Advance(3500);
  EXPECT_DOUBLE_EQ(Pos(), 3000);
  for (int i = 0; i < 3; ++i) Advance(100);
  EXPECT_DOUBLE_EQ(Pos(), 3000);
  int ended = 0;
  for (const TEvent& e : Take(zev_Position))
    if (e.Ints[3] == 1) {
      ++ended;
      EXPECT_EQ(e.Ints[1], 3000);
      EXPECT_EQ(e.Ints[2], 3000);
    }
  EXPECT_EQ(ended, 1);
  // Seeking back and playing to the end again reports no second end in the same open.
  Engine->SetPosition(2900);
  ASSERT_TRUE(Play());
  Advance(300);
  EXPECT_DOUBLE_EQ(Pos(), 3000);
  ended = 0;
  for (const TEvent& e : Take(zev_Position)) ended += e.Ints[3];
  EXPECT_EQ(ended, 1);

  Events.clear();
  Engine->SetPaused(true);
  Frame();
  Open(ShowText(3, "opt_scr_full=0\nopt_repeat=repeat\n"));
  ASSERT_TRUE(Play());
  Advance(3400);
  EXPECT_DOUBLE_EQ(Pos(), 3400);
  for (const TEvent& e : Take(zev_Position)) EXPECT_EQ(e.Ints[3], 0);
}

// ---------------------------------------------------------------------------------------------
// Mouse, actions and snapshots

// A box with an action, a fifth of the slide, centred in the slide's top-left quarter.
std::string ActionBox(const std::string& action) {
  return "object C:Box\nGUID=c\nAction=" + action +
         "\nSize=1920,1080\nobject K0:KeyPoint\nTime=0\nScaleX=20\nScaleY=20\nPosition=-50,-50\nend\nend\n";
}

// Puts objects into the root container of the section that begins with head.
std::string WithObjects(std::string text, const std::string& head, const std::string& objects) {
  const size_t at = text.find("object Container:Root\n", text.find(head));
  return text.insert(at + std::string("object Container:Root\n").size(), objects);
}

TEST_F(PlaybackEngine, ClicksOnObjectsActAndClicksBesideSendTheMappedAction) {
  const std::string text =
      WithObjects(ShowText(3, "opt_scr_full=0\nopt_leftmouse=Next slide\n"), "[Slide1]", ActionBox("pause"));
  Open(text);
  ASSERT_TRUE(Shown());
  TRef<TIniFile> ini = test::LoadIniText(text);
  TRef<TInputMappingClass> mapping = New<TInputMappingClass>(ini.Get());
  auto click = [&](int32_t x, int32_t y) {
    for (TMouseAction a : {mDown, mUp}) {
      TZylActionInfo mapped;
      mapping->ProcessMouse(mapped, {}, x, y, 1, a);
      // The press carries the left button in its shift state, as the window's events do.
      const TShiftState shift = a == mDown ? TShiftState{ssLeft} : TShiftState{};
      Engine->PerformMouse(mapped, TMouseStore{shift, TPoint{x, y}, 1, a});
    }
    Pump();
  };
  // The box sits around (80, 45) of the 320 x 180 view.
  click(W * 3 / 4, H * 3 / 4);  // beside every object
  std::vector<TEvent> actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_Next, 0}));
  EXPECT_FALSE(Engine->IsMouseOver());
  Events.clear();
  click(80, 45);  // on the object: its action, not the mapped one
  actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_Pause, 0}));
  EXPECT_TRUE(Engine->IsMouseOver());
  EXPECT_TRUE(Engine->GetMouseOverObject());
  EXPECT_EQ(Engine->GetMouseOverName(), "TZylBox");
  // The next painted frame still sees the object under the mouse.
  Frame();
  EXPECT_TRUE(Engine->IsMouseOver());
  Engine->PerformMouse({}, TMouseStore{{}, TPoint{W - 2, H - 2}, 0, mMove});
  EXPECT_FALSE(Engine->IsMouseOver());

  // Keys through the show's mapping: the right arrow is the next slide.
  Events.clear();
  TKeyMap* key = mapping->ProcessKey({}, 39, kDown);
  ASSERT_TRUE(key);
  EXPECT_TRUE(Engine->SendZylAction(key->Action));
  Pump();
  actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_Next, 0}));
}

TEST_F(PlaybackEngine, DuringATransitionTheIncomingSlideTakesTheMouseFirst) {
  std::string text = ShowText(3, "opt_scr_full=0\n");
  // Dissolves of 400 ms into every slide.
  for (int i = 1; i <= 3; ++i) {
    const std::string head = "[Slide" + std::to_string(i) + "]\n";
    text.insert(text.find(head) + head.size(),
                "object TheEffect:AnEffect\n  ref=dissolve\n  time=400\nend\n");
  }
  Open(text);
  const TSlideTimes t2 = TimesOf(1);
  ASSERT_GT(t2.EffectDuration, 0);
  Engine->SetPosition(int32_t(t2.StartTime + t2.EffectDuration / 2));
  ASSERT_TRUE(Until([&] { return Engine->ReadyDraw() && Engine->GetRootItem()->GetInTransition(); }));
  DialogMouseProc = ProbeMouse;
  Engine->PerformMouse({}, TMouseStore{{}, TPoint{W / 2, H / 2}, 0, mMove});
  ASSERT_EQ(MouseSlides.size(), 2u);
  TDrawContainer* incoming = nullptr;
  TDrawContainer* outgoing = nullptr;
  for (int32_t i = 0; i < Engine->GetSlides()->Count(); ++i) {
    TDrawContainer* c = Engine->GetSlides()->Item(i);
    if (c->Times.StartTime == t2.StartTime) incoming = c;
    if (c->Times.EndTime == t2.StartTime) outgoing = c;
  }
  ASSERT_TRUE(incoming && outgoing);
  EXPECT_EQ(MouseSlides[0], incoming->Slide.Get());
  EXPECT_EQ(MouseSlides[1], outgoing->Slide.Get());
}

TEST_F(PlaybackEngine, DialogActionsStayInTheEngine) {
  Open(ShowText(2, "opt_scr_full=0\nopt_customdialogscount=1\ncustom_dialog1=Quiz\n", {},
                "[dialog_1_]\nhelp=1\nDialogPause=1\nobject Container:Root\nend\n"));
  ASSERT_TRUE(Shown());
  EXPECT_FALSE(Engine->SendZylAction(TZylActionInfo{}));
  // No dialog is open: closing one is the main window's business.
  EXPECT_TRUE(Engine->SendZylAction(TZylActionInfo{tpa_CloseDialog, 0, {}}));
  Pump();
  std::vector<TEvent> actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_CloseDialog, 0}));
  Events.clear();
  EXPECT_TRUE(Engine->SendZylAction(TZylActionInfo{tpa_OpenDialog, 0, u"quiz"}));
  ASSERT_TRUE(Engine->IsDialogMode());
  EXPECT_TRUE(Engine->GetOverlay()->GetPaused());
  // The next slide closes the pausing dialogs first, and goes to the main window.
  EXPECT_TRUE(Engine->SendZylAction(TZylActionInfo{tpa_Next, 0, {}}));
  Pump();
  actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints[0], tpa_Next);
  // The help request of the user interface opens the help dialog in the next frame.
  Events.clear();
  ASSERT_TRUE(Until([&] { return !Engine->GetOverlay()->Closing && !Engine->IsDialogMode(); }));
  Engine->PostRequest(zev_Help);
  Frame();
  EXPECT_TRUE(Engine->IsDialogMode());
  EXPECT_TRUE(Take(zev_Action).empty());
}

TEST_F(PlaybackEngine, ClickOnADialogButtonGivesItsAction) {
  Open(WithObjects(ShowText(2, "opt_scr_full=0\n", {}, "[dialog_1_]\nhelp=1\nobject Container:Root\nend\n"),
                   "[dialog_1_]", ActionBox("nextslide")));
  ASSERT_TRUE(Shown());
  Engine->PostRequest(zev_Help);
  Frame();
  ASSERT_TRUE(Engine->IsDialogMode());
  for (int i = 0; i < 3; ++i) Frame();
  for (TMouseAction a : {mDown, mUp})
    Engine->PerformMouse({},
                         TMouseStore{a == mDown ? TShiftState{ssLeft} : TShiftState{}, TPoint{80, 45}, 1, a});
  Pump();
  const std::vector<TEvent> actions = Take(zev_Action);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Ints, (std::vector<int32_t>{tpa_Next, 0}));
}

TEST_F(PlaybackEngine, SnapshotMatchesTheFrameWithoutTheNavigationPanel) {
  test::TFakeNavBarKinds kinds;
  test::TShowFolder show;
  show.Write("nav.ini", "[Fake]\nBarW=200\nBarH=20\n");
  // No slide yet: a request gives no snapshot.
  Open(ShowText(
      2, "opt_scr_full=0\nopt_fcp=1\nopt_cp=Bottom\nopt_nav_inifile=" + test::N(show.File("nav.ini")) + "\n",
      {{1, "bcolor=65280\n"}}));
  Engine->PostRequest(zev_SnapshotRequest);
  Engine->DirectUpdate(false);
  Pump();
  EXPECT_TRUE(Take(zev_Snapshot).empty());
  ASSERT_TRUE(Shown());
  ASSERT_TRUE(Engine->GetOverlay()->NavPanel);
  ASSERT_TRUE(Until([&] {
    TRef<TSysBitmap> f = Shot();
    return f && test::PixelAt(f.Get(), W / 2, H - 4).R > 200;  // the red bar at the bottom
  }));
  TRef<TSysBitmap> screen = Shot();
  test::SaveFrame(screen.Get(), "screen");
  Engine->PostRequest(zev_SnapshotRequest);
  Frame();
  std::vector<TEvent> shots = Take(zev_Snapshot);
  ASSERT_EQ(shots.size(), 1u);
  auto* image = dynamic_cast<TImage*>(shots[0].Obj.Get());
  ASSERT_TRUE(image);
  auto* bgr = dynamic_cast<TSysBitmap*>(image->GetOriginalBitmap());
  ASSERT_TRUE(bgr);
  ASSERT_EQ(bgr->Width, W);
  ASSERT_EQ(bgr->Height, H);
  // The snapshot is 24-bit: spread into 32-bit pixels to compare.
  TRef<TSysBitmap> shotBgra = AllocSysBitmap(W, H, PF_BGRA8);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const uint8_t* p = &bgr->Pixels8[y][3 * x];
      shotBgra->Pixels32[y][x] = TFColorA{p[0], p[1], p[2], 255};
    }
  TBitmap* shot = shotBgra.Get();
  test::SaveFrame(shot, "snapshot");
  ASSERT_EQ(shot->Width, W);
  ASSERT_EQ(shot->Height, H);
  EXPECT_FALSE(Engine->GetOverlay()->HideNavPanel);
  // Over the panel the mouse is over the navigation bar.
  Engine->PerformMouse({}, TMouseStore{{}, TPoint{W / 2, H - 4}, 0, mMove});
  EXPECT_EQ(Engine->GetMouseOverName(), "NavPanel");
  EXPECT_TRUE(Engine->IsMouseOver());
  // Pixel for pixel the same, but where the panel is the slide shows through.
  int differ = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const TFColorA a = test::PixelAt(screen.Get(), x, y), b = test::PixelAt(shot, x, y);
      const bool same = std::abs(a.R - b.R) <= 2 && std::abs(a.G - b.G) <= 2 && std::abs(a.B - b.B) <= 2;
      if (!same) {
        ++differ;
        EXPECT_GT(a.R, 200) << x << "," << y;  // only the bar differs
        EXPECT_GT(b.G, 200) << x << "," << y;
      }
      if (::testing::Test::HasFailure()) return;
    }
  EXPECT_GT(differ, 100);
}

// ---------------------------------------------------------------------------------------------
// Clips on the screen

// A clip of one flat colour on a slide of its own, with no colour settings, shows the colour its
// samples stand for: the conversion of its own colour space, BT.709 or BT.2020 (the parameter).
class PlaybackEngineClip : public PlaybackEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(PlaybackEngineClip, ShowsTheColourOfItsSamples) {
  const bool bt2020 = GetParam();
  const std::string path =
      bt2020 ? test::MakeFlatClip("flat-bt2020.mp4", "0xC5693E", "bt2020",
                                  "-colorspace bt2020nc -color_primaries bt2020 -color_trc bt2020-10")
             : test::MakeFlatClip("flat-bt709.mp4", "0xC5693E", "bt709",
                                  "-colorspace bt709 -color_primaries bt709 -color_trc bt709");
  ASSERT_FALSE(path.empty());
  const test::TYUVSample samples = test::MiddleSamples(path);
  ASSERT_GE(samples.Y, 0);
  Open(
      "[Main]\n[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\nbstyle=1\nbcolor=0\n"
      "object Container:Root\nobject Clip:Video\nGUID=clip\nFileName=" +
          path + "\nDuration=2000\nend\nend\n",
      500);
  ASSERT_TRUE(Shown());
  // The 128 x 96 clip fills the height of the 320 x 180 slide, from x 40 to 280, on black.
  ASSERT_TRUE(Until([&] {
    TRef<TSysBitmap> f = Shot();
    return f && test::PixelAt(f.Get(), W / 2, H / 2).R > 100;
  }));
  TRef<TSysBitmap> shot = Shot();
  test::SaveFrame(shot.Get(), bt2020 ? "bt2020" : "bt709");
  const TFColorA want = test::ScreenColourOf(samples, bt2020);
  for (const auto& [x, y] : {std::pair{W / 2, H / 2}, std::pair{50, 10}, std::pair{270, H - 10}})
    EXPECT_TRUE(test::ColourNear(test::PixelAt(shot.Get(), x, y), want, 2)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(ColourSpaces, PlaybackEngineClip, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "BT2020" : "BT709";
                         });

// Three slides of 1000 ms (red, blue, green) whose slide ClipSlide (1-based) holds a video object
// naming FileName for the whole slide.
std::string ClipShowText(int clipSlide, const std::string& fileName) {
  std::string text = "[Main]\nopt_scr_full=0\n[Times]\nopt_slidescount=3\n";
  for (int i = 1; i <= 3; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= 3; ++i) {
    text +=
        "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[i - 1] + "\nobject Container:Root\n";
    if (i == clipSlide)
      text += "object Clip:Video\nGUID=clip\nFileName=" + fileName + "\nDuration=1000\nend\n";
    text += "end\n";
  }
  return text;
}

// The error picture is grey, its text lighter grey.
bool Grey(const TFColorA& c) {
  return std::abs(c.R - c.G) < 16 && std::abs(c.G - c.B) < 16 && c.R > 60;
}

// A clip that cannot be opened holds up neither the start of the show nor a seek while paused: its
// slide shows the error picture and the clock runs on through it into the next slide.
TEST_F(PlaybackEngine, AClipThatCannotOpenHoldsUpNeitherTheStartNorAPausedSeek) {
  test::TTempDir dir;
  for (const int clipSlide : {1, 2}) {
    SCOPED_TRACE("the clip on slide " + std::to_string(clipSlide));
    Engine->SetPaused(true);
    Frame();
    Open(ClipShowText(clipSlide, dir.File("gone.mp4")));
    ASSERT_TRUE(Play()) << "the show did not start";
    const double clipTime = 1000 * (clipSlide - 1) + 500;
    Advance(clipTime);
    EXPECT_DOUBLE_EQ(Pos(), clipTime);
    TRef<TSysBitmap> frame = Shot();
    ASSERT_TRUE(frame);
    test::SaveFrame(frame.Get(), "unopenable" + std::to_string(clipSlide));
    EXPECT_TRUE(Grey(test::PixelAt(frame.Get(), W / 2, H / 2))) << "no error picture";
    Advance(1000);
    EXPECT_DOUBLE_EQ(Pos(), clipTime + 1000);
    EXPECT_TRUE(Engine->GetActive());

    // Paused, back into the clip's slide, and on again.
    Engine->SetPaused(true);
    Frame();
    Engine->SetPosition(int32_t(clipTime));
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(Play()) << "the show did not go on after the seek";
    Advance(700);
    EXPECT_DOUBLE_EQ(Pos(), clipTime + 700);
  }
}

// ---------------------------------------------------------------------------------------------
// Teardown while a loader still prepares a slide

// Files on the disk, except that reading the file whose name ends with Gated waits until the test
// opens the gate (bounded, so that a failing test ends instead of hanging).
class TGatedFileSource : public TRealFileSource {
 public:
  explicit TGatedFileSource(std::string gated) : FGated(std::move(gated)) {}
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    if (test::N(name).ends_with(FGated)) {
      std::unique_lock lock(FMutex);
      FEntered = true;
      Changed.notify_all();
      Changed.wait_for(lock, WaitLimit, [&] { return FOpened; });
    }
    return TRealFileSource::GetStreamInt(name);
  }
  bool WaitEntered() {
    std::unique_lock lock(FMutex);
    return Changed.wait_for(lock, WaitLimit, [&] { return FEntered; });
  }
  void Open() {
    std::lock_guard lock(FMutex);
    FOpened = true;
    Changed.notify_all();
  }

 private:
  const std::string FGated;
  std::mutex FMutex;
  std::condition_variable Changed;
  bool FEntered = false;
  bool FOpened = false;
};

// The engine goes while its loader, told to stop, is held inside the preparation of a picture slide
// for longer than the kill thread waits; the slide before it holds a clip of the engine's frame
// factory. Once let go, the loader finishes that slide (calling the engine's preload) and frees its
// window (closing the clip): both must happen before the engine and its factory are gone.
TEST_F(PlaybackEngine, EndingWhileTheLoaderPreparesASlideWaitsForIt) {
  const std::string demo = std::string(ORV_EXAMPLES_DIR) + "/demo/";
  const std::string text =
      "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
      "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nobject Clip:Video\nGUID=clip\nFileName=" +
      demo + "clip.mp4\nDuration=1000\nend\nend\n" +
      "[Slide2]\nbstyle=1\nbcolor=65280\nobject Container:Root\nobject Star:Image\nGUID=star\nImageName=" +
      demo + "star.png\nend\nend\n";
  test::TStdOutCapture out;
  TRef<TGatedFileSource> files = New<TGatedFileSource>("star.png");
  TRef<TFileAccessor> accessor = New<TFileAccessor>(files.Get());
  TRef<TIniFile> ini = test::LoadIniText(text);
  Engine->Open(accessor.Get(), ini, TShowSourceKind::Plays, 0);
  ASSERT_TRUE(files->WaitEntered());
  ASSERT_GT(Engine->GetFactory()->GetCount(), 0) << "the clip slide was not prepared first";
  TRef<TZylSlideLoader> loader(Engine->GetLoader());

  // The gate opens once the kill thread has given up waiting for the loader.
  std::thread opener([&] {
    const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
    while (!out.Contains("????????????? Kill Thread Free 1") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    files->Open();
  });
  Engine.Reset();
  const bool endedFirst = loader->GetState() != as_Working;
  files->Open();
  opener.join();
  EXPECT_TRUE(endedFirst) << "the engine went while its loader was still working";
  EXPECT_TRUE(out.Contains("????????????? Kill Thread Free 1"));
  ASSERT_TRUE(loader->WaitCloseActivityEx(60000));
  loader.Reset();
}

// A clip opener that holds the loader inside the open of any file named "stuck.clip", as a decoder
// that takes minutes over one frame would, until the test lets it go (or a bound passes, so that a
// failing test ends); then it answers a clip of its own. Other names go to the openers before it.
class TStuckOpener {
 public:
  static constexpr auto Limit = std::chrono::seconds(30);

  TStuckOpener() : FNextOpen(OPENVIDEOFUNC), FNextCheck(CHECKVIDEOFUNC) {
    Current = this;
    OPENVIDEOFUNC = &Open;
    CHECKVIDEOFUNC = &Check;
  }
  ~TStuckOpener() {
    OPENVIDEOFUNC = FNextOpen;
    CHECKVIDEOFUNC = FNextCheck;
    Current = nullptr;
  }
  bool WaitEntered() {
    std::unique_lock lock(FMutex);
    return Changed.wait_for(lock, Limit, [&] { return FEntered; });
  }
  void Release() {
    std::lock_guard lock(FMutex);
    FReleased = true;
    Changed.notify_all();
  }
  bool GetTimedOut() {
    std::lock_guard lock(FMutex);
    return FTimedOut;
  }

  std::atomic<bool> SourceFreed{false};

 private:
  static bool IsStuck(const std::u16string& name) { return test::N(name).ends_with("stuck.clip"); }
  static bool Check(const std::u16string& name) {
    return IsStuck(name) || !Current->FNextCheck || Current->FNextCheck(name);
  }
  static TRef<TFrameSource> Open(TStream* stream, bool ownsStream, const std::u16string& name,
                                 const qxVideoSource::TVideoExtParams& params) {
    TStuckOpener* self = Current;
    if (!IsStuck(name)) return self->FNextOpen ? self->FNextOpen(stream, ownsStream, name, params) : nullptr;
    if (ownsStream) Free(stream);
    {
      std::unique_lock lock(self->FMutex);
      self->FEntered = true;
      self->Changed.notify_all();
      self->FTimedOut = !self->Changed.wait_for(lock, Limit, [&] { return self->FReleased; });
    }
    TRef<test::TTestFrameSource> source = New<test::TTestFrameSource>(25);
    source->Freed = &self->SourceFreed;
    return source;
  }

  static inline TStuckOpener* Current = nullptr;
  TOpenVideoFunc FNextOpen;
  TCheckVideoFunc FNextCheck;
  std::mutex FMutex;
  std::condition_variable Changed;
  bool FEntered = false;
  bool FReleased = false;
  bool FTimedOut = false;
};

// The engine goes while its loader, told to stop, is held inside the open of a clip for longer than
// the end waits for it. The end goes on without it: the engine and its frame factory go while the
// loader is still inside. Once let go, the loader finishes its slide without the engine (no frame
// factory, no preload: the address checker would catch a call into what went), and what it made,
// the clip among it, is never freed.
TEST_F(PlaybackEngine, EndingWhileTheLoaderIsStuckInAClipGoesOnWithoutIt) {
  test::TTempDir dir;
  const std::string clip = dir.File("stuck.clip");
  test::MakeFile(clip, "not read");
  TStuckOpener opener;
  Open(
      "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
      "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nobject Clip:Video\nGUID=clip\nFileName=" +
      clip + "\nDuration=1000\nend\nend\n[Slide2]\nbstyle=1\nbcolor=65280\nobject Container:Root\nend\n");
  ASSERT_TRUE(opener.WaitEntered());
  TRef<TZylSlideLoader> loader(Engine->GetLoader());
  Engine.Reset();
  const bool stillInside = !opener.GetTimedOut() && loader->GetState() == as_Working;
  const int32_t leftRunning = TZylSlideLoader::RunningAbandoned();
  opener.Release();
  EXPECT_TRUE(stillInside) << "the end waited for the loader until the opener gave up";
  EXPECT_TRUE(loader->GetAbandoned());
  EXPECT_EQ(leftRunning, 1);
  const auto deadline = std::chrono::steady_clock::now() + WaitLimit;
  while (loader->GetState() == as_Working && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_NE(loader->GetState(), as_Working) << "the loader did not end once let go";
  EXPECT_EQ(TZylSlideLoader::RunningAbandoned(), 0);
  loader.Reset();
  EXPECT_FALSE(opener.SourceFreed) << "the clip of the abandoned slide was freed";
}

}  // namespace
}  // namespace orv
