// The playback engine presents a frame only when its picture changes: shows that hold every kind of
// object and motion are played by the real engine (loader and music threads, OpenGL on llvmpipe,
// the test moving a fake audio clock by the play animator's interval per turn). Each turn runs the
// engine's frame step as the animator does, and then the same frame is drawn once more as a show
// painted every turn would draw it. Wherever the step presented nothing, that picture is the one
// last presented, bit for bit; wherever it differs from the one last presented, the step presented
// it, in the same turn; and in the spans in which nothing moves the step presents nothing at all.
// The pictures of a turn that breaks this are written beside the test output.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/qxZylEngine2.h"
#include "engine/tests/MusicTestSupport.h"
#include "engine/tests/NavPanelTestSupport.h"
#include "imaging/SysBitmap.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/tests/FFmpegTestSupport.h"
#include "media/tests/MediaTestSupport.h"
#include "objects/ZylVideoObject2.h"
#include "objects/qxZylSlide.h"
#include "render3d/tests/GraphicsStart.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TFakeAudioPlayer;

constexpr int32_t W = 320, H = 180;
// The play animator's interval on a display of 60 Hz or less: a turn's step on the show clock.
constexpr double kStep = 15;
constexpr auto kWaitLimit = std::chrono::seconds(60);

// A span of show time (ms) in which nothing on the screen moves.
struct TStill {
  double From, To;
};

// A show, how long it is watched, where it stands still, and what the viewer does meanwhile (at the
// first turn at or after a show time).
struct TChangeCase {
  TChangeCase(const char* what, std::function<std::string(const test::TTempDir& dir)> show, double until,
              std::vector<TStill> still, double actAt = -1, std::function<void(TZylEngine* engine)> act = {})
      : What(what),
        Show(std::move(show)),
        Until(until),
        Still(std::move(still)),
        ActAt(actAt),
        Act(std::move(act)) {}
  const char* What;
  std::function<std::string(const test::TTempDir& dir)> Show;
  double Until;
  std::vector<TStill> Still;
  double ActAt;
  std::function<void(TZylEngine* engine)> Act;
};

// Cases are named by what they show.
void PrintTo(const TChangeCase& c, std::ostream* os) {
  *os << c.What;
}

std::string KeyPoint(int time, const std::string& keys) {
  return "object K" + std::to_string(time) + ":KeyPoint\nTime=" + std::to_string(time) + "\n" + keys +
         "end\n";
}

// A box of the colour (r,g,b as a project writes it), Size pixels square, with Body in its block.
std::string Box(const std::string& name, const std::string& colour, int size, const std::string& body) {
  return "object " + name + ":Box\nGUID=" + name + "\nSize=" + std::to_string(size) + "," +
         std::to_string(size) + "\nColor1=" + colour + "\nColor2=" + colour + "\n" + body + "end\n";
}

// A white box placed at Place (a "Position" value) with Values (its scale 12 % unless they give one)
// until From, moving to MovedPlace and Moved by To.
std::string MovingBox(const std::string& name, const std::string& place, const std::string& movedPlace,
                      int from, int to, const std::string& values, const std::string& moved,
                      const std::string& extra = "") {
  auto keys = [](const std::string& at, const std::string& v) {
    return "Position=" + at + "\n" + (v.find("ScaleX") == std::string::npos ? "ScaleX=12\nScaleY=12\n" : "") +
           v;
  };
  return Box(name, "255,255,255", 200,
             extra + KeyPoint(from, keys(place, values)) + KeyPoint(to, keys(movedPlace, moved)));
}

// Slides as a project writes them: each of the colour (as bcolor) lasting until its end (ms), with
// its extra keys and the objects inside its root container.
struct TSlideText {
  TSlideText(std::string colour, int end, std::string objects, std::string extra = {})
      : Colour(std::move(colour)), End(end), Objects(std::move(objects)), Extra(std::move(extra)) {}
  std::string Colour;
  int End;
  std::string Objects;
  std::string Extra;
};
std::string Project(const std::string& main, const std::vector<TSlideText>& slides) {
  std::string text = "[Main]\nminorversion=34\nopt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n" +
                     main + "[Times]\nopt_slidescount=" + std::to_string(slides.size()) + "\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(slides[i].End) + "\n";
  for (size_t i = 0; i < slides.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" + slides[i].Colour + "\n" +
            slides[i].Extra + "object Container:Root\n" + slides[i].Objects + "end\n";
  return text;
}

// A picture of four coloured quarters, Size pixels square, written to Path.
std::string Quarters(const std::string& path, int32_t size) {
  TRef<TSysBitmap> b = AllocSysBitmap(size, size, PF_BGRA8);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const bool right = x >= size / 2, low = y >= size / 2;
      b->Pixels32[y][x] = right ? (low ? TFColorA{255, 0, 0, 255} : TFColorA{0, 200, 255, 255})
                                : (low ? TFColorA{0, 160, 0, 255} : TFColorA{40, 40, 200, 255});
    }
  EXPECT_TRUE(test::WritePngFile(b.Get(), path));
  return path;
}

// A strip of Count cells of different colours, each Cell pixels square, for a picture animated cell
// by cell.
std::string Cells(const std::string& path, int32_t count, int32_t cell) {
  TRef<TSysBitmap> b = AllocSysBitmap(count * cell, cell, PF_BGRA8);
  for (int32_t y = 0; y < cell; ++y)
    for (int32_t x = 0; x < count * cell; ++x) {
      const uint8_t v = uint8_t(40 + 200 * (x / cell) / count);
      b->Pixels32[y][x] = TFColorA{v, uint8_t(255 - v), uint8_t(x / cell % 2 ? 255 : 0), 255};
    }
  EXPECT_TRUE(test::WritePngFile(b.Get(), path));
  return path;
}

// An animated GIF of Count frames, each shown Delay hundredths of a second, black and white by turns.
std::string Blink(const std::string& path, int32_t count, int32_t delay) {
  test::TGifTestFile gif{64, 36, test::TestPalette(), -1, {}};
  for (int32_t i = 0; i < count; ++i)
    gif.Frames.push_back(test::SolidGifFrame(0, 0, 64, 36, uint8_t(i % 2), delay));
  test::MakeFile(path, test::WriteGif(gif));
  return path;
}

std::string Video(const std::string& name, const std::string& file, int start, int duration, int scale) {
  return "object " + name + ":Video\nGUID=" + name + "\nFileName=" + file +
         "\nStartZYLTime=" + std::to_string(start) + "\nDuration=" + std::to_string(duration) + "\n" +
         KeyPoint(0, "ScaleX=" + std::to_string(scale) + "\nScaleY=" + std::to_string(scale) + "\n") +
         "end\n";
}

const char kGrey[] = "8421504", kRed[] = "255", kBlue[] = "16711680", kGreen[] = "65280";

const TChangeCase kCases[] = {
    {"objects that stand while the show plays",
     [](const test::TTempDir& dir) {
       const std::string objects =
           "object P:Image\nGUID=p\nImageName=" + Quarters(dir.File("q.png"), 64) + "\n" +
           KeyPoint(0, "Position=-50,-30\nScaleX=40\nScaleY=40\n") + "end\n" +
           "object T:Text\nGUID=t\nText=\"Still\"\nFontName=DejaVu Sans\nTextColor=255,255,0\n" +
           KeyPoint(0, "Position=40,40\nScaleX=20\nScaleY=20\n") + "end\n" +
           Box("B", "0,0,255", 100, KeyPoint(0, "Position=50,-40\nScaleX=20\nScaleY=20\n")) +
           "object Btn:Button\nGUID=btn\n" + KeyPoint(0, "Position=-50,50\nScaleX=15\nScaleY=15\n") +
           "end\n" + "object V:Viewport\nGUID=v\nSize=1920,1080\n" +
           KeyPoint(0, "Position=0,0\nScaleX=30\nScaleY=30\n") + "object S:MaskStencil\nGUID=s\n" +
           Box("Hole", "255,255,255", 600, "") + "end\n" + "object C:MaskContent\nGUID=c\n" +
           Box("Seen", "0,255,0", 1200, "") + "end\n" + "end\n" +
           // A viewport without a stencil draws nothing, whatever it holds.
           "object Empty:Viewport\nGUID=empty\nSize=1920,1080\n" + Box("Unseen", "0,255,0", 400, "") +
           "end\n";
       // The next slide comes at 2000 ms.
       return Project("opt_repeat=stop\n", {{kGrey, 2000, objects}, {kBlue, 3000, ""}});
     },
     2300,
     {{30, 1990}, {2030, 2300}}},
    {"every animated value along key frames, one after the other",
     [](const test::TTempDir& dir) {
       const std::string picture = Quarters(dir.File("q.png"), 64);
       // Each value moves in a window of its own, 150 ms long, 200 ms after the last.
       std::string objects;
       int t = 200;
       auto next = [&](const std::string& name, const std::string& place, const std::string& values,
                       const std::string& moved, const std::string& extra = "") {
         objects += MovingBox(name, place, place, t, t + 150, values, moved, extra);
         t += 350;
       };
       objects += MovingBox("Along", "-60,-60", "-30,-60", t, t + 150, "", "");
       t += 350;
       next("Depth", "-20,-60", "ZPos=0\n", "ZPos=40\n");
       next("Grow", "20,-60", "ScaleX=12\nScaleY=12\n", "ScaleX=18\nScaleY=9\n");
       next("Turn", "60,-60", "Angle=0\n", "Angle=60\n");
       next("TurnX", "-60,0", "AngleX=0\n", "AngleX=50\n");
       next("TurnY", "-20,0", "AngleY=0\n", "AngleY=50\n");
       next("Pivot", "20,0", "CenterPos=0,0\n", "CenterPos=60,40\n");
       next("Fade", "60,0", "Opacity=100\n", "Opacity=20\n");
       next("Blur", "-60,60", "Blur=0\n", "Blur=1\n");
       next("BlurDir", "-20,60", "Blur=1\nBlurDir=0\n", "Blur=1\nBlurDir=90\n", "BlurMode=1\n");
       next("Bokeh", "20,60", "Blur=1\nBokeh=0\n", "Blur=1\nBokeh=80\n", "BlurMode=2\n");
       objects += "object Framed:Image\nGUID=framed\nImageName=" + picture + "\n" +
                  KeyPoint(t, "Position=60,60\nScaleX=25\nScaleY=25\nZoom=100\nOffsX=0\nOffsY=0\n") +
                  KeyPoint(t + 150, "Position=60,60\nScaleX=25\nScaleY=25\nZoom=160\nOffsX=20\nOffsY=-20\n") +
                  "end\n";
       t += 350;
       objects +=
           Box("Graded", "200,120,60", 200,
               KeyPoint(t, "Position=0,-20\nScaleX=12\nScaleY=12\nobject H:Filter\nid=h\nHue=10\nend\n") +
                   KeyPoint(t + 150,
                            "Position=0,-20\nScaleX=12\nScaleY=12\nobject H:Filter\nid=h\nHue=90\nend\n"));
       t += 350;
       // A box moving behind the hole of a viewport's stencil.
       objects += "object V:Viewport\nGUID=v\nSize=1920,1080\n" + KeyPoint(0, "ScaleX=40\nScaleY=40\n") +
                  "object S:MaskStencil\nGUID=s\n" + Box("Hole", "255,255,255", 900, "") + "end\n" +
                  "object C:MaskContent\nGUID=c\n" +
                  MovingBox("Masked", "-30,0", "30,0", t, t + 150, "ScaleX=60\nScaleY=60\n",
                            "ScaleX=60\nScaleY=60\n") +
                  "end\nend\n";
       return Project("opt_repeat=stop\n", {{kGrey, 8000, objects}});
     },
     5050,
     {{30, 190},
      {380, 540},
      {730, 890},
      {1080, 1240},
      {1430, 1590},
      {1780, 1940},
      {2130, 2290},
      {2480, 2640},
      {2830, 2990},
      {3180, 3340},
      {3530, 3690},
      {3880, 4040},
      {4230, 4390},
      {4580, 4740},
      {4930, 5050}}},
    {"key frames that move nothing, less than a pixel, or from the slide's start",
     [](const test::TTempDir&) {
       const std::string first = Box("Same", "255,255,255", 200,
                                     KeyPoint(0, "Position=-40,0\nScaleX=20\nScaleY=20\n") +
                                         KeyPoint(900, "Position=-40,0\nScaleX=20\nScaleY=20\n"));
       const std::string second = Box("Creep", "255,255,255", 200,
                                      KeyPoint(0, "Position=40,0\nScaleX=20\nScaleY=20\n") +
                                          KeyPoint(600, "Position=40.2,0\nScaleX=20\nScaleY=20\n")) +
                                  Box("FromStart", "255,255,0", 200,
                                      KeyPoint(0, "Position=0,-50\nScaleX=10\nScaleY=10\n") +
                                          KeyPoint(300, "Position=0,50\nScaleX=10\nScaleY=10\n"));
       return Project("opt_repeat=stop\n", {{kGrey, 1000, first}, {kBlue, 2500, second}});
     },
     2400,
     {{30, 985}, {1630, 2400}}},
    {"texts: standing, along key frames and letter by letter",
     [](const test::TTempDir&) {
       const std::string objects =
           "object Stand:Text\nGUID=stand\nText=\"Stand\"\nFontName=DejaVu Sans\nTextColor=255,255,255\n" +
           KeyPoint(0, "Position=0,-60\nScaleX=20\nScaleY=20\n") + "end\n" +
           "object Walk:Text\nGUID=walk\nText=\"Walk\"\nFontName=DejaVu Sans\nTextColor=255,255,0\n" +
           KeyPoint(200, "Position=-50,0\nScaleX=20\nScaleY=20\n") +
           KeyPoint(500, "Position=50,0\nScaleX=20\nScaleY=20\n") + "end\n" +
           "object Letters:Text\nGUID=letters\nText=\"HI\"\nFontName=DejaVu Sans\nTextColor=255,0,0\n"
           "TextTransform=1\n" +
           KeyPoint(800, "Position=0,50\nScaleX=30\nScaleY=30\n") +
           KeyPoint(1400, "Position=0,50\nScaleX=30\nScaleY=30\n") + "end\n";
       return Project("opt_repeat=stop\n", {{kGrey, 4000, objects}});
     },
     1900,
     {{30, 190}, {530, 790}, {1430, 1900}}},
    {"pictures animated cell by cell and GIFs",
     [](const test::TTempDir& dir) {
       const std::string objects =
           "object Cells:Image\nGUID=cells\nImageName=" + Cells(dir.File("cells.png"), 4, 32) +
           "\nAnimEnable=1\nAnimColumns=4\nAnimRows=1\nAnimCount=4\nAnimInterval=200\nAnimRepCount=1\n" +
           KeyPoint(0, "Position=-50,0\nScaleX=30\nScaleY=30\n") + "end\n" +
           "object Gif:Image\nGUID=gif\nImageName=" + Blink(dir.File("blink.gif"), 6, 15) +
           "\nAnimEnable=1\nAnimColumns=6\nAnimRows=1\nAnimCount=6\nAnimInterval=150\nAnimRepCount=1\n" +
           KeyPoint(0, "Position=50,-40\nScaleX=30\nScaleY=30\n") + "end\n" +
           Video("GifClip", Blink(dir.File("clip.gif"), 8, 10), 0, 800, 30);
       return Project("opt_repeat=stop\n", {{kGrey, 5000, objects}});
     },
     1400,
     {{1000, 1400}}},
    {"clips: one of numbered frames and one whose frames repeat",
     [](const test::TTempDir&) {
       const std::string numbered =
           test::MakeClip("changed-numbered.mp4", "-c:v libx264 -pix_fmt yuv420p", 25);
       const std::string same = test::MakeClipWith("changed-same.mp4", "-c:v libx264 -pix_fmt yuv420p", 25,
                                                   "25", [](int32_t) { return test::NumberedFrame(7); });
       const std::string objects =
           Video("Numbered", numbered, 200, 1000, 45) + Video("Same", same, 1400, 1000, 45);
       return Project("opt_repeat=stop\n", {{kGrey, 5000, objects}});
     },
     2800,
     {{30, 190}, {1230, 1390}, {2430, 2800}}},
    {"slides, transitions of every length, a slide of no length and a seek",
     [](const test::TTempDir& dir) {
       const std::string picture = "object P:Image\nGUID=p\nImageName=" + Quarters(dir.File("q.png"), 64) +
                                   "\n" + KeyPoint(0, "ScaleX=50\nScaleY=50\n") + "end\n";
       return Project(
           "opt_repeat=stop\n",
           {{kRed, 800, ""},
            {kBlue, 1600, picture, "object TheEffect:AnEffect\nref=dissolve\ntime=300\nend\n"},
            {kGreen, 2400, "", "object TheEffect:AnEffect\nref=dissolve\ntime=0\nend\n"},
            {kRed, 2400, "", "object TheEffect:AnEffect\nref=push\ntime=200\ndirection=1000\nend\n"},
            {kGrey, 4800, picture, "object TheEffect:AnEffect\nref=push\ntime=200\ndirection=1000\nend\n"},
            {kBlue, 6000, ""}});
     },
     5500,
     {{30, 790}, {1130, 1590}, {1630, 2390}, {2630, 2990}, {5230, 5500}},
     3000,
     // Into the last slide: its picture comes at once.
     [](TZylEngine* engine) { engine->SetPosition(5200); }},
    {"a repeating show of pictures",
     [](const test::TTempDir& dir) {
       const std::string a =
           "object P:Image\nGUID=p\nImageName=" + Quarters(dir.File("a.png"), 64) + "\nend\n";
       const std::string b =
           "object P:Image\nGUID=p\nImageName=" + Cells(dir.File("b.png"), 2, 64) + "\nend\n";
       return Project("opt_repeat=repeat\n",
                      {{kRed, 600, a, "object TheEffect:AnEffect\nref=dissolve\ntime=200\nend\n"},
                       {kBlue, 1200, b, "object TheEffect:AnEffect\nref=dissolve\ntime=200\nend\n"}});
     },
     2700,
     {{230, 590}, {830, 1190}, {1430, 1790}, {2030, 2390}}},
    {"the navigation panel fading in on a pointer move and out after a rest",
     [](const test::TTempDir& dir) {
       test::MakeFile(dir.File("nav.ini"), "[Fake]\nBarW=200\nBarH=30\n");
       const std::string picture = "object P:Image\nGUID=p\nImageName=" + Quarters(dir.File("q.png"), 64) +
                                   "\n" + KeyPoint(0, "ScaleX=50\nScaleY=50\n") + "end\n";
       return Project("opt_repeat=stop\nopt_fcp=1\nopt_cp=Bottom\nopt_nav_inifile=" + dir.File("nav.ini") +
                          "\nopt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_nav_fadein=300\n"
                          "opt_nav_hidefadeout=300\n",
                      {{kGrey, 4000, picture}});
     },
     2600,
     // In: 300 to 600 ms; resting from 300 ms, out from 1300 to 1600 ms.
     {{30, 290}, {650, 1280}, {1650, 2600}},
     300,
     [](TZylEngine* engine) {
       // The first event only tells where the pointer is; the next one moves it.
       engine->PerformMouse({}, TMouseStore{{}, TPoint{100, 60}, 0, mMove});
       engine->PerformMouse({}, TMouseStore{{}, TPoint{140, 80}, 0, mMove});
     }},
    {"objects that leave the slide, move outside it and come back, or never come back",
     [](const test::TTempDir&) {
       auto at = [](int time, const std::string& place) {
         return KeyPoint(time, "Position=" + place + "\nScaleX=12\nScaleY=12\n");
       };
       const std::string objects =
           // Out at once, on along the outside, and back in 100 ms.
           Box("Away", "255,255,255", 200,
               at(200, "0,-40") + at(300, "400,-40") + at(1500, "700,-40") + at(1600, "0,-40")) +
           // Out to the left and on for good.
           Box("Gone", "255,255,0", 200, at(200, "0,40") + at(300, "-400,40") + at(2500, "-900,40")) +
           // Out slowly with a shadow that follows it out after the box has gone, and back.
           Box("Shadowed", "0,0,255", 200,
               "ShadowEnable=1\nShadowDistance=150\nShadowAngle=180\nShadowOpacity=100\n" + at(200, "60,0") +
                   at(900, "300,0") + at(1500, "700,0") + at(1600, "0,0"));
       return Project("opt_repeat=stop\n", {{kGrey, 4000, objects}});
     },
     2900,
     // All of them outside and moving; then two standing where they came back, the last one still
     // moving outside until 2500 ms.
     {{30, 190}, {1000, 1490}, {1650, 2900}}},
    {"objects that come and go within their slide",
     [](const test::TTempDir&) {
       const std::string objects =
           Box("Comes", "255,255,255", 200,
               "DeltaTime1=300\nDeltaTime2=400\n" + KeyPoint(0, "Position=-40,0\nScaleX=20\nScaleY=20\n")) +
           Box("Goes", "255,255,0", 200,
               "DeltaTime2=1300\n" + KeyPoint(0, "Position=40,0\nScaleX=20\nScaleY=20\n"));
       return Project("opt_repeat=stop\n", {{kGrey, 2000, objects}});
     },
     1900,
     {{30, 290}, {330, 690}, {730, 1590}, {1630, 1900}}},
};

class ChangedFrames : public ::testing::TestWithParam<TChangeCase> {
 protected:
  void SetUp() override {
    // The overlay's fades and the pointer's rest run on the application's tick, which moves with the
    // show clock here.
    FSavedTick = AppTickProc;
    Tick = 100000;
    AppTickProc = [] { return Tick.load(); };
    if (!test::StartGraphics() || !App) GTEST_SKIP() << "no application";
    G = std::make_unique<test::TGLDrawer>(W, H);
    if (!G->Ready()) GTEST_SKIP() << "no OpenGL context";
    FFake = New<TFakeAudioPlayer>();
    FMusic.emplace(FFake.Get());
    Engine = New<TZylEngine>(App, G->Screen.Get(), true);
    Engine->GetDrawController()->SetDrawRect(TRect{0, 0, W, H});
    Engine->EnabledRepStop = true;
  }
  void TearDown() override {
    Engine.Reset();
    if (App) Pump();
    FMusic.reset();
    G.reset();
    AppTickProc = FSavedTick;
  }
  void Pump() {
    for (int turn = 0; turn < 1000 && !App->QueueEmpty(); ++turn) App->ProcessMessages();
  }
  void Open(const std::string& text) {
    TRef<TIniFile> ini = test::LoadIniText(text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    Engine->Open(accessor.Get(), ini, TShowSourceKind::Plays, 0);
    // The test reads its frames back.
    if (T3DDrawer* d = Engine->GetDrawController()->GetDrawer()) d->RenderMode = rm_Bitmap;
  }
  // Un-paused, with the whole frame step of a window paint (which paints whatever it finds), until
  // the clock runs and the music clock with it.
  bool Play() {
    Engine->SetPaused(false);
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!Engine->GetActive() || !Engine->GetMusicPlayer() || !Engine->GetMusicPlayer()->GetRunning()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (T3DDrawer* d = Engine->GetDrawController()->GetDrawer()) d->RenderMode = rm_Bitmap;
      if (!Engine->GetActive()) Engine->DirectUpdate(false);
      Pump();
      std::this_thread::yield();
    }
    return true;
  }

  // Every clip of the slides at hand has its frames decoded past the clip time of the show time T,
  // or its stream ended: the frame a turn at T shows does not depend on how fast the decoder ran.
  bool ClipsDecodedPast(double t) {
    TSlidesCache* slides = Engine->GetSlides();
    for (int32_t i = 0; i < slides->Count(); ++i) {
      TDrawContainer* c = slides->Item(i);
      if (!c || !c->Slide) continue;
      bool ready = true;
      ForEachClip(c->Slide.Get(), [&](TZylVideo* video) {
        if (!ready || !video->IsPlayable()) return;
        const double clip = video->LocalTime2ExtractorTime(t - c->RepOffset - c->Slide->StartTime);
        TVideoFrameExtractor* x = video->Wrapper->Extractor;
        const TLockGuardOf<TMonitor> lock(x);
        if (x->EndOfStream) return;
        bool later = false;
        for (TFrameDeque* list : {&x->PlayFrames, &x->NewFrames})
          for (int32_t f = 0; f < list->Count(); ++f)
            if (list->Get(f)->SeekId == x->SeekId && list->Get(f)->Info.StartTime > clip) later = true;
        ready = later;
      });
      if (!ready) return false;
    }
    return true;
  }
  static void ForEachClip(TZylObject* object, const std::function<void(TZylVideo*)>& f) {
    if (auto* video = dynamic_cast<TZylVideo*>(object)) f(video);
    for (int32_t i = 0; i < object->GetCount(); ++i)
      if (TZylObject* child = object->GetItem(i)) ForEachClip(child, f);
  }
  // The slides of the next turns are at hand, and the clips decoded past them.
  bool ReadyFor(double t) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
      Pump();
      if (Engine->GetSlides()->IsReadyForDraw(t) && ClipsDecodedPast(t)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The frame the engine gathered, drawn as a show painted every turn draws it.
  TRef<TSysBitmap> EveryTurnPicture() {
    TRootItem* root = Engine->GetRootItem();
    if (TZylSource* source = Engine->GetSource()) {
      root->HiderColor = source->HiderColor;
      root->Sharpen = source->UnsharpAmount;
    }
    Engine->GetDrawController()->Paint(root, root->ScreenState);
    return G->Frame();
  }

  static bool Same(TSysBitmap* a, TSysBitmap* b) {
    if (!a || !b || a->Width != b->Width || a->Height != b->Height) return false;
    for (int32_t y = 0; y < a->Height; ++y)
      if (std::memcmp(a->Pixels32[y], b->Pixels32[y], size_t(a->Width) * sizeof(TFColorA)) != 0) return false;
    return true;
  }
  void Keep(TSysBitmap* picture, const std::string& name) {
    if (picture) test::SaveFrame(picture, name);
  }

  // The frame step of a turn, as the play animator runs it: whether it presented, and what.
  bool Step() {
    Presented = nullptr;
    Engine->StepFrame(TNotifyEvent::FromProc(
        [](void* data, TRefObject*) {
          auto* self = static_cast<ChangedFrames*>(data);
          self->Engine->DirectUpdate(false);
          self->Presented = self->G->Frame();
        },
        this));
    return Presented != nullptr;
  }

  inline static std::atomic<uint32_t> Tick = 0;  // read by the application's timer thread as well
  TAppTickProc FSavedTick = nullptr;
  test::TFakeNavBarKinds FNavBars;
  std::unique_ptr<test::TGLDrawer> G;
  TRef<TFakeAudioPlayer> FFake;
  std::optional<test::TMusicAllocScope> FMusic;
  TRef<TZylEngine> Engine;
  TRef<TSysBitmap> Presented;
  test::TTempDir Dir;
};

TEST_P(ChangedFrames, OnlyAChangedPictureIsPresentedAndNoChangeIsMissed) {
  const TChangeCase& c = GetParam();
  Open(c.Show(Dir));
  ASSERT_TRUE(Play()) << "the show did not start";
  // The picture on the screen when the watch begins.
  TRef<TSysBitmap> shown = EveryTurnPicture();
  int turns = 0, presents = 0, changes = 0, stillPresents = 0, failures = 0;
  bool acted = false;
  // Every turn moves the clock (a seek back aside): a show that stands for good fails here.
  const int turnLimit = int(c.Until / kStep) * 2 + 100;
  while (Engine->GetLoaderTime() < c.Until && failures < 3) {
    ASSERT_LT(turns, turnLimit) << "the show stood at " << Engine->GetLoaderTime();
    if (c.Act && !acted && Engine->GetLoaderTime() >= c.ActAt) {
      c.Act(Engine.Get());
      acted = true;
    }
    ASSERT_TRUE(ReadyFor(Engine->GetLoaderTime() + 2 * kStep))
        << "slides or clips did not come, at " << Engine->GetLoaderTime();
    FFake->Now = FFake->Now.load() + kStep;
    Tick += uint32_t(kStep);
    const bool presented = Step();
    const double t = Engine->GetLoaderTime();
    TRef<TSysBitmap> every = EveryTurnPicture();
    ASSERT_TRUE(every);
    ++turns;
    const bool changed = !Same(every.Get(), shown.Get());
    if (changed) ++changes;
    if (presented) {
      ++presents;
      for (const TStill& s : c.Still)
        if (t >= s.From && t <= s.To) ++stillPresents;
      EXPECT_TRUE(Same(Presented.Get(), every.Get()))
          << "the picture presented at " << t << " is not the frame of that turn";
      shown = Presented;
    } else if (changed) {
      ++failures;
      ADD_FAILURE() << c.What << ": the picture changed at " << t << " and nothing was presented";
      Keep(shown.Get(), "shown_" + std::to_string(int(t)));
      Keep(every.Get(), "missed_" + std::to_string(int(t)));
    }
  }
  std::printf("[ changes  ] %s: %d turns, %d changed the picture, %d presented\n", c.What, turns, changes,
              presents);
  EXPECT_EQ(stillPresents, 0) << c.What << ": frames were presented while nothing moved";
  EXPECT_GT(changes, 0) << c.What << ": nothing moved at all";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ChangedFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TChangeCase>& info) {
                           std::string name;
                           for (const char* p = info.param.What; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace orv
