// The show viewer in a toolkit window on SDL's offscreen driver (OpenGL on llvmpipe), with the real
// engine, loader and music threads behind a fake audio player whose clock the test moves: window
// placement on a fake desktop, the first paints, a show played by the animator's loop and read back
// as pictures, a paused seek, input handed to the main window's handlers and the engine's events.
// One play runs again on a real X server (an Xvfb of the test's own) when one can be had.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "engine/qxZylShowViewer.h"
#include "engine/tests/MusicTestSupport.h"
#include "engine/tests/ViewerTestSupport.h"
#include "foundation/wpCommandLine.h"
#include "media/tests/MediaTestSupport.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::TFakeAudioPlayer;

using test::Rgb;

// Slides of 1000 ms: red, blue, green.
std::string ShowText(const std::string& main) {
  std::string text = "[Main]\n" + main + "[Times]\nopt_slidescount=3\n";
  for (int i = 1; i <= 3; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(1000 * i) + "\n";
  const char* colours[] = {"255", "16711680", "65280"};
  for (int i = 1; i <= 3; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[i - 1] +
            "\nobject Container:Root\nend\n";
  return text;
}
const std::string WindowKeys = "opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n";

class ShowViewerTest : public test::TViewerTest {
 protected:
  void Open(const std::string& main, int32_t position = 0) {
    TRef<TIniFile> ini = test::LoadIniText(ShowText(main));
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Viewer->Open(accessor.Get(), ini.Get(), position);
  }
};

// ---------------------------------------------------------------------------------------------
// Window placement

TEST_F(ShowViewerTest, TheWindowIsPlacedAsTheShowAsks) {
  const test::TFakeDisplay::TDisplay wide{1, {0, 0, 1920, 1080}, {1920, 1080}, 24, 60};
  const test::TFakeDisplay::TDisplay second{2, {1920, 0, 1280, 1024}, {1280, 1024}, 24, 60};
  // A panel of 40 pixels along the top of the display.
  const test::TFakeDisplay::TDisplay panel{1, {0, 0, 1920, 1080}, {1920, 1080}, 24, 60, {0, 40, 1920, 1040}};
  struct TCase {
    const char* What;
    std::vector<test::TFakeDisplay::TDisplay> Displays;
    std::u16string Commands;
    TRect Before;
    int32_t W, H, Mode;
    TRect After;
    bool FullScreen;
  };
  const TRect start{10, 10, 210, 160}, away{100, 100, 740, 580};
  const TCase cases[] = {
      {"2400 x 1200 scaled by 0.8", {wide}, u"", start, 2400, 1200, 2, {0, 60, 1920, 1020}, false},
      {"a window that fits, centred", {wide}, u"", start, 800, 600, 2, {560, 240, 1360, 840}, false},
      {"a framed window", {wide}, u"", start, 800, 600, 1, {560, 240, 1360, 840}, false},
      {"no usable size: 640 x 480", {wide}, u"", start, 0, -5, 2, {640, 300, 1280, 780}, false},
      {"far wider than the desk", {wide}, u"", start, 100000, 100, 2, {0, 539, 1920, 541}, false},
      {"on the second monitor",
       {wide, second},
       u"-display 2",
       start,
       800,
       600,
       2,
       {2160, 212, 2960, 812},
       false},
      {"bad display: primary",
       {wide, second},
       u"-display 7",
       start,
       800,
       600,
       2,
       {560, 240, 1360, 840},
       false},
      {"the whole desktop",
       {wide, second},
       u"-desktopalign",
       start,
       4000,
       1000,
       2,
       {0, 140, 3200, 940},
       false},
      {"a window within the panel's free part",
       {panel},
       u"",
       start,
       800,
       600,
       2,
       {560, 260, 1360, 860},
       false},
      {"too tall for the free part: scaled", {panel}, u"", start, 1920, 1080, 1, {35, 40, 1884, 1080}, false},
      {"full screen over the panel", {panel}, u"", away, 0, 0, 0, {0, 0, 1920, 1080}, true},
      {"full screen where it is", {wide, second}, u"", away, 0, 0, 0, {0, 0, 1920, 1080}, true},
      {"full screen elsewhere: moved first",
       {wide, second},
       u"-display 2",
       away,
       0,
       0,
       0,
       {1920, 0, 3200, 1024},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Desktop(c.Displays);
    CommandLine(c.Commands);
    FServices->SetFullScreen(false);
    FServices->SetBoundsRect(c.Before);
    TRef<TZylEventData> e =
        New<TZylEventData>(uint32_t(zev_WindowMode), std::vector<int32_t>{c.W, c.H, c.Mode}, nullptr, false);
    Viewer->DoCallback(nullptr, e.Get());
    // Full screen covers the monitor the window is on: only a window moved to the target first ends up
    // covering the second monitor.
    EXPECT_EQ(FServices->GetBoundsRect(), c.After);
    // SDL's offscreen driver knows one display of its own: the window cannot cover the fake second
    // monitor there, so only the window's bounds tell.
    if (c.FullScreen && c.After.Left == 0) {
      EXPECT_TRUE(FServices->GetFullScreen());
    }
    if (!c.FullScreen) {
      EXPECT_FALSE(FServices->GetFullScreen());
      EXPECT_EQ(FServices->GetForm()->GetFormStyle(), c.Mode == 1 ? fsNormal : fsClear);
    }
    EXPECT_EQ(Viewer->GetBounds(), (TRect{0, 0, FServices->Root->GetWidth(), FServices->Root->GetHeight()}));
  }
}

TEST_F(ShowViewerTest, OpeningPlacesTheWindowFromTheShowAtOnce) {
  Desktop({{1, {0, 0, 1920, 1080}, {1920, 1080}, 24, 60}});
  struct TCase {
    std::string Main;
    TRect After;
    bool FullScreen;
  };
  const TCase cases[] = {
      {"opt_scr_full=0\n", {640, 300, 1280, 780}, false},  // the size keys missing: 640 x 480, no border
      {"", {0, 0, 1920, 1080}, true},                      // "opt_scr_full" missing: the screen
      {"opt_scr_full=0\nopt_withoutborder=0\nopt_scr_width=400\nopt_scr_height=300\n",
       {760, 390, 1160, 690},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Main);
    FServices->SetFullScreen(false);
    FServices->SetBoundsRect(TRect{10, 10, 210, 160});
    Open(c.Main);
    EXPECT_FALSE(Viewer->GetOpening());
    EXPECT_EQ(FServices->GetBoundsRect(), c.After) << "before any event of the engine";
    EXPECT_EQ(FServices->GetFullScreen(), c.FullScreen);
    ASSERT_NE(Viewer->GetEngine(), nullptr);
    EXPECT_TRUE(Viewer->GetEngine()->GetPaused());
    // The drawing rectangle follows the viewer, which fills the window.
    const TRect draw = Viewer->GetEngine()->GetDrawController()->GetDrawRect();
    EXPECT_EQ(draw, (TRect{0, 0, Viewer->GetWidth(), Viewer->GetHeight()}));
    EXPECT_EQ(draw.Right, FServices->GetForm()->GetClientSize().cx);
    // The engine's own event 17 of the same open places it the same way.
    Pump();
    EXPECT_EQ(FServices->GetBoundsRect(), c.After);
  }
}

// ---------------------------------------------------------------------------------------------
// Painting and playing

TEST_F(ShowViewerTest, TheFirstTwoPaintsOnlyAskForPulses) {
  Open(WindowKeys);
  FServices->Show();
  FServices->Update();
  EXPECT_EQ(Viewer->GetPaintCount(), 1);
  EXPECT_NE(Viewer->fAnimateIndex, 0) << "a pulse is asked for";
  Pulse();
  EXPECT_EQ(Viewer->GetPaintCount(), 2) << "the pulse refreshes the viewer";
  Pulse();
  EXPECT_EQ(Viewer->GetPaintCount(), 2) << "from the second paint on, pulses do not refresh";
  ExpectFilled(Rgb(255, 255, 255), "viewer_first_paints");
  // The paused show repaints once its first slides arrive: the third paint draws it.
  ASSERT_TRUE(Until([&] { return Viewer->GetEngine()->IsReadyForDraw() && Viewer->GetPaintCount() >= 3; }));
  FServices->Update();
  ExpectFilled(Rgb(255, 0, 0), "viewer_paused_first_slide");
}

TEST_F(ShowViewerTest, TheEnginesFirstDrawShowsTheWindow) {
  Open(WindowKeys);
  EXPECT_FALSE(FServices->GetVisible());
  Viewer->GetEngine()->DoCallback(zev_FirstDraw, {}, nullptr, false);
  Pump();
  EXPECT_TRUE(FServices->GetVisible());
}

TEST_F(ShowViewerTest, APlayingShowReportsRisingPositionsAndDrawsItsSlides) {
  Open(WindowKeys);
  FServices->Show();
  std::vector<std::pair<int32_t, bool>> positions;
  Viewer->OnChangePos = TViewerPosEvent::FromProc(
      [](void* data, TRefObject*, int32_t position, bool ended) {
        static_cast<std::vector<std::pair<int32_t, bool>>*>(data)->push_back({position, ended});
      },
      &positions);
  const int turns = PlayUntil(25, [&] { return !positions.empty() && positions.back().first >= 1400; });
  ASSERT_FALSE(positions.empty());
  EXPECT_GE(positions.back().first, 1400) << turns << " turns";
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i].first, positions[i - 1].first);
  EXPECT_FALSE(positions.back().second);
  EXPECT_EQ(Viewer->GetPosition(), positions.back().first);
  EXPECT_EQ(Viewer->GetLength(), 3000);
  EXPECT_TRUE(FServices->GetVisible());
  EXPECT_FALSE(Viewer->GetAnimator()->Posted) << "the loop ended with the pause";
  EXPECT_TRUE(Viewer->GetEngine()->GetPaused());
  ExpectFilled(Rgb(0, 0, 255), "viewer_playing_second_slide");
}

TEST_F(ShowViewerTest, APausedSeekShowsTheNewPosition) {
  Open(WindowKeys);
  FServices->Show();
  ASSERT_TRUE(FirstFrame());
  ASSERT_EQ(Centre(), Rgb(255, 0, 0));
  Viewer->SetPosition(2500);
  EXPECT_EQ(Viewer->GetPosition(), 2500);
  ASSERT_TRUE(Until([&] {
    return !Viewer->GetWaitPreload() && Viewer->GetEngine()->ReadyPreload() &&
           Viewer->GetEngine()->GetSlides()->IsReadyForDraw(2500);
  }));
  Viewer->Refresh();
  FServices->Update();
  ExpectFilled(Rgb(0, 255, 0), "viewer_paused_seek");
  EXPECT_TRUE(Viewer->GetPause());
  Viewer->SetPosition(-1);
  EXPECT_EQ(Viewer->GetPosition(), 2500) << "negative positions are ignored";
}

// A viewer whose engine is made before any show is opened.
class TViewerProbe : public TZylShowViewer {
 public:
  using TZylShowViewer::Init;
  using TZylShowViewer::TZylShowViewer;
};

TEST_F(ShowViewerTest, APausedPositionChangeAsksForPulsesUntilItsSlidesArePreloaded) {
  Viewer->SetPause(true);
  Viewer = nullptr;
  TRef<TViewerProbe> probe = New<TViewerProbe>(FServices.Get());
  Viewer = probe;
  probe->Init(nullptr);
  FServices->Show();
  FServices->Update();
  Pulse();
  Pulse();
  ASSERT_EQ(Viewer->GetPaintCount(), 2);
  // Nothing is loaded for the new position yet: every pulse asks for the next, and nothing repaints.
  Viewer->SetPosition(500);
  EXPECT_TRUE(Viewer->GetWaitPreload());
  const int32_t paints = Viewer->GetPaintCount();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(Viewer->fAnimateIndex, 0);
    Pulse();
    EXPECT_TRUE(Viewer->GetWaitPreload());
  }
  EXPECT_EQ(Viewer->GetPaintCount(), paints);
  // Once the slides are there, the next pulse repaints once and stops waiting.
  Open(WindowKeys, 500);
  ASSERT_TRUE(Viewer->GetEngine()->ReadyPreload());
  ASSERT_TRUE(Viewer->GetWaitPreload());
  const int32_t opened = Viewer->GetPaintCount();  // the window took the show's size
  Pulse();
  EXPECT_FALSE(Viewer->GetWaitPreload());
  EXPECT_EQ(Viewer->GetPaintCount(), opened + 1);
}

// While the show waits for a clip whose first frame is slow to come, the picture stays as it is and
// is not painted again turn after turn; once the frame is there, the show paints and plays on.
TEST_F(ShowViewerTest, AShowWaitingForAClipDoesNotPaintTheSamePictureAgain) {
  test::TTempDir dir;
  const std::string clip = dir.File("slow.clip");
  test::MakeFile(clip, "read by the test's opener");
  test::TDecodeGate gate;
  gate.Limit(0);
  test::TGatedClipOpener opener("slow.clip", &gate);
  std::string text = ShowText(WindowKeys);
  const std::string slide2 = "[Slide2]\nbstyle=1\nbcolor=16711680\nobject Container:Root\n";
  ASSERT_NE(text.find(slide2), std::string::npos);
  text.insert(text.find(slide2) + slide2.size(),
              "object Clip:Video\nGUID=clip\nFileName=" + clip + "\nDuration=1000\nend\n");
  TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
  Viewer->Open(accessor.Get(), test::LoadIniText(text).Get(), 0);
  FServices->Show();
  ASSERT_TRUE(FirstFrame());
  ASSERT_TRUE(Until([&] { return gate.Waiting(); })) << "the clip's frame was not asked for";

  // Playing, the clock cannot start: the clip's slide is not ready. Of 40 turns only a few paint
  // (the window may be exposed meanwhile); each of them painted before.
  int32_t before = -1;
  int turn = 0;
  PlayUntil(25, [&] {
    if (++turn == 5) before = Viewer->GetPaintCount();
    return turn >= 45;
  });
  EXPECT_FALSE(Viewer->GetEngine()->GetActive());
  EXPECT_LE(Viewer->GetPaintCount() - before, 3) << "the waiting show painted its picture again and again";
  EXPECT_EQ(Centre(), Rgb(255, 0, 0));

  gate.Open();
  PlayUntil(25, [&] { return Viewer->GetPosition() >= 1400; });
  EXPECT_GE(Viewer->GetPosition(), 1400);
  EXPECT_GT(Viewer->GetPaintCount(), before + 10);
}

// A paused show whose overlay does not change as time goes by (here it has none of its fades) asks
// for no further pulses once its first frame is drawn: nothing would come of them.
TEST_F(ShowViewerTest, APausedShowWithoutFadesAsksForNoPulses) {
  Open(WindowKeys);
  FServices->Show();
  ASSERT_TRUE(FirstFrame());
  ASSERT_TRUE(Viewer->GetPause());
  for (int i = 0; i < 3; ++i) Pulse();
  EXPECT_FALSE(Viewer->GetWaitPreload());
  EXPECT_EQ(Viewer->fAnimateIndex, 0) << "the paused show asked for another pulse";
}

// A show that does not repeat, played to its end, stands on its last slide: its clock does not start
// again, and the same picture is not painted turn after turn.
TEST_F(ShowViewerTest, AShowAtItsEndNeitherRunsOnNorPaintsTheSamePictureAgain) {
  Open(WindowKeys + "opt_repeat=stop\n");
  FServices->Show();
  ASSERT_TRUE(FirstFrame());
  bool ended = false;
  Viewer->OnChangePos = TViewerPosEvent::FromProc(
      [](void* data, TRefObject*, int32_t, bool end) { *static_cast<bool*>(data) |= end; }, &ended);
  PlayUntil(25, [&] { return ended; });
  ASSERT_TRUE(ended) << "the show never reached its end";

  // Of 40 turns at the end only a few paint (the window may be exposed meanwhile).
  int32_t before = -1;
  int turn = 0;
  bool ran = false;
  PlayUntil(25, [&] {
    ran = ran || Viewer->GetEngine()->GetActive();
    if (++turn == 5) before = Viewer->GetPaintCount();
    return turn >= 45;
  });
  EXPECT_FALSE(ran) << "the clock started again at the end";
  EXPECT_LE(Viewer->GetPaintCount() - before, 3) << "the ended show painted its picture again and again";
  EXPECT_EQ(Viewer->GetPosition(), 3000);
  EXPECT_EQ(Centre(), Rgb(0, 255, 0));
}

// ---------------------------------------------------------------------------------------------
// Input and events

struct TSeenInput {
  std::vector<std::vector<int32_t>> Mouse;  // x, y, button, action
  std::vector<std::vector<int32_t>> Wheel;  // x, y, delta
  std::vector<uint16_t> Keys;
  uint16_t Consume = 0;
};

class Listener : public TEventHandler {
 public:
  void EventProc(TRefObject*, int32_t id, TRefObject*) override { Seen.push_back(id); }
  std::vector<int32_t> Seen;
};

TEST_F(ShowViewerTest, InputGoesToTheMainWindowsHandlers) {
  TSeenInput seen;
  Viewer->OnMouse = TViewerMouseEvent::FromProc(
      [](void* data, TShiftState, int32_t x, int32_t y, int32_t button, TMouseAction action) {
        static_cast<TSeenInput*>(data)->Mouse.push_back({x, y, button, int32_t(action)});
      },
      &seen);
  Viewer->OnWheel = TViewerWheelEvent::FromProc(
      [](void* data, TShiftState, int32_t x, int32_t y, int32_t delta) {
        static_cast<TSeenInput*>(data)->Wheel.push_back({x, y, delta});
      },
      &seen);
  Viewer->OnKey = TViewerKeyEvent::FromProc(
      [](void* data, TShiftState, uint16_t& key, TKeyAction) {
        auto* s = static_cast<TSeenInput*>(data);
        s->Keys.push_back(key);
        if (key == s->Consume) key = 0;
      },
      &seen);
  Viewer->Cursor = 7;
  TRef<Listener> after = New<Listener>();
  Viewer->GetEvents()->Add(15, after.Get());
  FServices->Show();
  TServiceForm* f = FServices->GetForm();

  // A key the handler consumes goes back to the platform as 0 and no further through the toolkit.
  seen.Consume = 'A';
  uint16_t key = 'A';
  f->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(after->Seen.empty());
  key = 'B';
  f->KeyPress(TShiftState{}, key, kDown);
  EXPECT_EQ(key, 'B');
  EXPECT_EQ(after->Seen, (std::vector<int32_t>{15}));
  EXPECT_EQ(seen.Keys, (std::vector<uint16_t>{'A', 'B'}));

  f->Mouse(TShiftState{ssLeft}, 30, 40, 1, mDown);
  f->Mouse(TShiftState{}, 31, 40, 1, mUp);
  ASSERT_GE(seen.Mouse.size(), 2u);
  EXPECT_EQ(seen.Mouse[0], (std::vector<int32_t>{30, 40, 1, int32_t(mDown)}));
  EXPECT_EQ(seen.Mouse[1], (std::vector<int32_t>{31, 40, 1, int32_t(mUp)}));

  f->Mouse(TShiftState{}, 50, 20, 0, mMove);
  TWheelParams wheel = EMPTYWHEEL;
  f->WheelEx(TShiftState{}, 50, 20, wheel);  // no movement
  wheel.FDelta = -2;
  f->WheelEx(TShiftState{}, 50, 20, wheel);
  ASSERT_EQ(seen.Wheel.size(), 1u) << "a delta of 0 is not reported";
  EXPECT_EQ(seen.Wheel[0], (std::vector<int32_t>{50, 20, -2}));

  // Without an engine nothing is asked of one.
  EXPECT_FALSE(Viewer->ProcessMouse(TShiftState{}, 5, 5, 0, mMove));
  Viewer->PostHelp();
  Viewer->SetPause(false);
  EXPECT_TRUE(Viewer->GetPause()) << "nothing to un-pause without an engine";
}

TEST_F(ShowViewerTest, ActionsAndSnapshotsReachTheMainWindow) {
  Open(WindowKeys);
  std::vector<TZylActionInfo> actions;
  Viewer->OnAction = TViewerActionEvent::FromProc(
      [](void* data, TRefObject*, const TZylActionInfo& a) {
        static_cast<std::vector<TZylActionInfo>*>(data)->push_back(a);
      },
      &actions);
  std::vector<TSize> shots;
  Viewer->OnSnapshot = TViewerSnapshotEvent::FromProc(
      [](void* data, TRefObject*, TImage* image) {
        static_cast<std::vector<TSize>*>(data)->push_back(
            image && image->GetOriginalBitmap()
                ? TSize{image->GetOriginalBitmap()->Width, image->GetOriginalBitmap()->Height}
                : TSize{-1, -1});
      },
      &shots);
  TZylEngine* e = Viewer->GetEngine();
  e->DoCallback(zev_Action, {int32_t(tpa_GoToSlide), 4}, New<TStrValue>(u"slide five").Detach(), true);
  e->DoCallback(zev_Action, {int32_t(tpa_Next), 0}, nullptr, false);
  Pump();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].Action, tpa_GoToSlide);
  EXPECT_EQ(actions[0].Index, 4);
  EXPECT_EQ(actions[0].Param, u"slide five");
  EXPECT_EQ(actions[1].Action, tpa_Next);
  EXPECT_EQ(actions[1].Param, u"");

  // A snapshot asked of the engine comes back as its event 14 once the show has drawn.
  FServices->Show();
  ASSERT_TRUE(FirstFrame());
  Viewer->AsyncGetSnapshot();
  ASSERT_TRUE(Until([&] {
    // The request is performed by the next frame step.
    Viewer->Refresh();
    FServices->Update();
    return !shots.empty();
  }));
  EXPECT_EQ(shots[0], (TSize{320, 180}));
}

// ---------------------------------------------------------------------------------------------
// On a real X server

// The X11 half of the test below, run only in a process of its own that the test starts.
TEST_F(ShowViewerTest, X11ChildPlays) {
  if (!std::getenv("ORV_VIEWER_X11_CHILD")) GTEST_SKIP() << "runs only as the child of the X11 viewer test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  Open(WindowKeys);
  FServices->Show();
  std::vector<int32_t> positions;
  Viewer->OnChangePos =
      TViewerPosEvent::FromProc([](void* data, TRefObject*, int32_t position,
                                   bool) { static_cast<std::vector<int32_t>*>(data)->push_back(position); },
                                &positions);
  PlayUntil(25, [&] { return !positions.empty() && positions.back() >= 1400; });
  const TFColorA c = Centre();
  std::printf("viewer=%d,%d,%d pos=%d\n", c.R, c.G, c.B, positions.empty() ? -1 : positions.back());
  std::fflush(stdout);
  Save("viewer_x11.png");
}

TEST(ShowViewerX11, AShowPlaysInAnX11Window) {
  std::string output, skip;
  const bool ran =
      test::RunSelfOnTestDisplay("ShowViewerTest.X11ChildPlays", {"ORV_VIEWER_X11_CHILD=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("viewer=0,0,255 pos="), std::string::npos) << output;
}

}  // namespace
}  // namespace orv
