// Slides drawn on OpenGL (llvmpipe through the offscreen device), read back and written beside the
// test output.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/tests/GifTestUtils.h"
#include "objects/qxZylBox.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylText.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::BoxPicture;
using test::kFrameColours;
using test::LoadSlideText;
using test::MatchesFormula;
using test::MatchesReference;
using test::Rgb;
using test::SlideText;

constexpr int32_t W = 320, H = 180;

TFColorA At(TSysBitmap* b, int32_t x, int32_t y) {
  return b->Pixels32[y][x];
}

::testing::AssertionResult Near(const TFColorA& a, uint8_t r, uint8_t g, uint8_t b, int32_t tol) {
  if (std::abs(a.R - r) <= tol && std::abs(a.G - g) <= tol && std::abs(a.B - b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << int(a.R) << ", " << int(a.G) << ", " << int(a.B) << "), want (" << int(r) << ", "
         << int(g) << ", " << int(b) << ") within " << tol;
}

// Loads the slide at the screen's size, preloads it on a thread of its own (as the loader does) and
// draws it once; the frame read back, written out under Name.
struct TDrawnSlide {
  explicit TDrawnSlide(const std::string& text, const std::string& name) : G(W, H) {
    if (!G.Ready()) return;
    Slide = LoadSlideText(Host.Host.Get(), text, {float(W), float(H)});
    Slide->SetTime(1000, false, true);
    std::thread loader([this] { Slide->Preload(G.Drawer.Get()); });
    loader.join();
    G.Drawer->DrawItem(Slide.Get(), G.Full());
    Frame = G.Frame();
    if (Frame) test::SaveFrame(Frame.Get(), name);
  }
  test::TTestHost Host;
  test::TGLDrawer G;
  TRef<TZylSlide> Slide;
  TRef<TSysBitmap> Frame;
};

#define REQUIRE_GL(d)                                      \
  if (!(d).G.Ready()) GTEST_SKIP() << "no OpenGL context"; \
  ASSERT_TRUE((d).Frame)

TEST(SlideBackgroundGL, ShowColourWhenTheSlideHasNone) {
  // 0x336699 as a colour integer: red 0x99, green 0x66, blue 0x33.
  TDrawnSlide d(SlideText("", "", "opt_bstyle=1\nopt_bcolor=3368601\n"), "plain");
  REQUIRE_GL(d);
  const TFColorA show = Rgb(0x99, 0x66, 0x33);
  EXPECT_TRUE(MatchesFormula(
      d.Frame.Get(), [&](int32_t, int32_t) { return show; }, "show_colour", kFrameColours));
}

TEST(SlideBackgroundGL, GradientFromTopToBottom) {
  TDrawnSlide d(SlideText("", "bstyle=3\nbcolorstyle=1\nbcolor1=255\nbcolor2=16711680\n"), "vertical");
  REQUIRE_GL(d);
  // The gradient runs over the slide grown by 2 pixels on each side: the first and last rows are
  // 2.5 pixels into it. Every row is one colour from red down to blue.
  EXPECT_TRUE(MatchesFormula(d.Frame.Get(),
                             [](int32_t, int32_t y) {
                               const double t = (y + 2.5) / (H + 4);
                               return Rgb(uint8_t(std::lround(255 * (1 - t))), 0,
                                          uint8_t(std::lround(255 * t)));
                             },
                             "vertical_gradient", {2, 0, true}));
}

TEST(SlideBackgroundGL, GradientStyleZeroStaysBlack) {
  TDrawnSlide d(SlideText("", "bstyle=3\nbcolorstyle=0\nbcolor1=255\n"), "black");
  REQUIRE_GL(d);
  EXPECT_TRUE(MatchesFormula(
      d.Frame.Get(), [](int32_t, int32_t) { return Rgb(0, 0, 0); }, "black", kFrameColours));
}

TEST(SlideBackgroundGL, TexturesAreTiledAboutTheCentre) {
  test::TTempDir dir;
  TRef<TSysBitmap> quads = AllocSysBitmap(64, 64, PF_BGRA8);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      quads->Pixels32[y][x] = y < 32 ? (x < 32 ? TFColorA{0, 0, 255, 255} : TFColorA{0, 255, 0, 255})
                                     : (x < 32 ? TFColorA{255, 0, 0, 255} : TFColorA{255, 255, 255, 255});
  ASSERT_TRUE(test::WritePngFile(quads.Get(), dir.File("quads.png")));
  TDrawnSlide d(SlideText("", "bstyle=2\nbfn=" + dir.File("quads.png") + "\nbsize=50\n"), "tiles");
  REQUIRE_GL(d);
  // Tiles of 160 x 160 with one centred on the slide: it spans (80 .. 240) x (10 .. 170).
  TSysBitmap* f = d.Frame.Get();
  EXPECT_TRUE(Near(At(f, 120, 50), 255, 0, 0, 2));
  EXPECT_TRUE(Near(At(f, 200, 50), 0, 255, 0, 2));
  EXPECT_TRUE(Near(At(f, 120, 130), 0, 0, 255, 2));
  EXPECT_TRUE(Near(At(f, 200, 130), 255, 255, 255, 2));
  // The next tile to the left shows its right half; the one above its bottom half.
  EXPECT_TRUE(Near(At(f, 40, 50), 0, 255, 0, 2));
  EXPECT_TRUE(Near(At(f, 120, 5), 0, 0, 255, 2));
  EXPECT_TRUE(MatchesReference(f, "slide_tiles.png", {2, 0, true}));
}

TEST(BoxGL, SolidBoxOverTheBackground) {
  // The box fills the slide at 100 %; its key frame scales it to a fifth.
  const std::string keys = "object K:KeyPoint\nTime=0\nScaleX=20\nScaleY=20\nend\n";
  TDrawnSlide d(SlideText("object B:Box\nGUID=b\nSize=" + std::to_string(W) + "," + std::to_string(H) +
                              "\nColor1=255,0,0\n" + keys + "end\n",
                          "bstyle=1\nbcolor=16777215\n"),
                "box");
  REQUIRE_GL(d);
  // The box spans (128 .. 192) x (72 .. 108) on the white background.
  EXPECT_TRUE(MatchesFormula(d.Frame.Get(),
                             BoxPicture(TRect{128, 72, 192, 108}, Rgb(255, 0, 0), Rgb(255, 255, 255)), "box",
                             kFrameColours));
}

TEST(BoxGL, ShadowDarkensTheBackgroundBesideTheBox) {
  const std::string keys = "object K:KeyPoint\nTime=0\nScaleX=20\nScaleY=20\nend\n";
  auto text = [&](const std::string& extra, const std::string& frames) {
    return SlideText("object B:Box\nGUID=b\nSize=" + std::to_string(W) + "," + std::to_string(H) +
                         "\nColor1=255,0,0\nShadowDistance=4\nShadowOpacity=100\n" + extra + frames + "end\n",
                     "bstyle=1\nbcolor=16777215\n");
  };
  TDrawnSlide plain(text("", keys), "plain");
  REQUIRE_GL(plain);
  TDrawnSlide shadow(text("ShadowEnable=1\n", keys), "shadow");
  ASSERT_TRUE(shadow.Frame);
  // Below and right of the box (the shadow falls at 45 degrees).
  int32_t darker = 0;
  for (int32_t y = 108; y < 118; ++y)
    for (int32_t x = 140; x < 200; ++x)
      if (At(shadow.Frame.Get(), x, y).R + 8 < At(plain.Frame.Get(), x, y).R) ++darker;
  EXPECT_GT(darker, 50);
  EXPECT_TRUE(Near(At(shadow.Frame.Get(), W / 2, H / 2), 255, 0, 0, 0));
  // Opacity 0: neither box nor shadow.
  TDrawnSlide none(
      text("ShadowEnable=1\n", "object K:KeyPoint\nTime=0\nOpacity=0\nScaleX=20\nScaleY=20\nend\n"),
      "invisible");
  ASSERT_TRUE(none.Frame);
  EXPECT_TRUE(MatchesFormula(
      none.Frame.Get(), [](int32_t, int32_t) { return Rgb(255, 255, 255); }, "invisible", kFrameColours));
}

TEST(BoxGL, GradientBoxWithATransparentEnd) {
  const std::string keys = "object K:KeyPoint\nTime=0\nScaleX=50\nScaleY=50\nend\n";
  TDrawnSlide d(SlideText("object B:Box\nGUID=b\nSize=" + std::to_string(W) + "," + std::to_string(H) +
                              "\nFillMode=HGradient\nColor1=0,0,255\nAlpha1=0\nColor2=0,0,255\nAlpha2=255\n" +
                              keys + "end\n",
                          "bstyle=1\nbcolor=16777215\n"),
                "gradient");
  REQUIRE_GL(d);
  // Left edge: white shows through; right edge: blue.
  EXPECT_TRUE(Near(At(d.Frame.Get(), 82, H / 2), 255, 255, 255, 12));
  EXPECT_TRUE(Near(At(d.Frame.Get(), 238, H / 2), 0, 0, 255, 12));
}

// A 64 x 64 picture of four quadrants: red, green / blue, white.
std::string QuadrantPicture(test::TTempDir& dir) {
  TRef<TSysBitmap> quads = AllocSysBitmap(64, 64, PF_BGRA8);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      quads->Pixels32[y][x] = y < 32 ? (x < 32 ? TFColorA{0, 0, 255, 255} : TFColorA{0, 255, 0, 255})
                                     : (x < 32 ? TFColorA{255, 0, 0, 255} : TFColorA{255, 255, 255, 255});
  const std::string path = dir.File("quads.png");
  EXPECT_TRUE(test::WritePngFile(quads.Get(), path));
  return path;
}

const std::string GreyBackground = "bstyle=1\nbcolor=8421504\n";

TEST(ImageGL, QuadrantsAtTheirCentres) {
  test::TTempDir dir;
  TDrawnSlide d(
      SlideText("object I:Image\nGUID=i\nImageName=" + QuadrantPicture(dir) + "\nend\n", GreyBackground),
      "image_quadrants");
  REQUIRE_GL(d);
  TSysBitmap* f = d.Frame.Get();
  // Placed into the 320 x 180 slide: a 180-pixel square from x = 70.
  EXPECT_TRUE(Near(At(f, 115, 45), 255, 0, 0, 2));
  EXPECT_TRUE(Near(At(f, 205, 45), 0, 255, 0, 2));
  EXPECT_TRUE(Near(At(f, 115, 135), 0, 0, 255, 2));
  EXPECT_TRUE(Near(At(f, 205, 135), 255, 255, 255, 2));
  EXPECT_TRUE(Near(At(f, 30, 90), 128, 128, 128, 1));
  EXPECT_TRUE(Near(At(f, 290, 90), 128, 128, 128, 1));
  EXPECT_TRUE(MatchesReference(f, "image_quadrants.png", {2, 0, true}));
}

TEST(ImageGL, BorderFramesThePicture) {
  test::TTempDir dir;
  TDrawnSlide d(SlideText("object I:Image\nGUID=i\nImageName=" + QuadrantPicture(dir) +
                              "\nEnableBorder=1\nBorderWidth=10\nBorderColor=0,255,0\nend\n",
                          GreyBackground),
                "image_border");
  REQUIRE_GL(d);
  TSysBitmap* f = d.Frame.Get();
  // 6.4 picture pixels of frame on each side of 64: the square of 180 holds about 15 pixels of it.
  for (const TPoint p : {TPoint{160, 6}, TPoint{160, 173}, TPoint{77, 90}, TPoint{243, 90}})
    EXPECT_TRUE(Near(At(f, p.X, p.Y), 0, 255, 0, 2)) << p.X << "," << p.Y;
  // The picture inside the frame.
  EXPECT_TRUE(Near(At(f, 120, 50), 255, 0, 0, 2));
  EXPECT_TRUE(Near(At(f, 200, 130), 255, 255, 255, 2));
  EXPECT_TRUE(MatchesReference(f, "image_border.png", {2, 0, true}));
}

TEST(ImageGL, OpacityZeroDrawsNeitherPictureNorShadow) {
  test::TTempDir dir;
  TDrawnSlide d(SlideText("object I:Image\nGUID=i\nImageName=" + QuadrantPicture(dir) +
                              "\nShadowEnable=1\nShadowOpacity=100\nShadowDistance=5\n" +
                              test::KeyPoint(0, "Opacity=0\n") + "end\n",
                          "bstyle=1\nbcolor=16777215\n"),
                "image_invisible");
  REQUIRE_GL(d);
  ASSERT_NE(dynamic_cast<TZylImage*>(d.Slide->GetItem(0)), nullptr);
  EXPECT_TRUE(dynamic_cast<TZylImage*>(d.Slide->GetItem(0))->Shadow);
  EXPECT_TRUE(MatchesFormula(
      d.Frame.Get(), [](int32_t, int32_t) { return Rgb(255, 255, 255); }, "image_invisible", kFrameColours));
}

TEST(ImageGL, AnimatedPictureShowsOneCellOfItsGrid) {
  test::TTempDir dir;
  // Two 32 x 32 cells side by side: red, then blue.
  TRef<TSysBitmap> atlas = AllocSysBitmap(64, 32, PF_BGRA8);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x)
      atlas->Pixels32[y][x] = x < 32 ? TFColorA{0, 0, 255, 255} : TFColorA{255, 0, 0, 255};
  ASSERT_TRUE(test::WritePngFile(atlas.Get(), dir.File("cells.png")));
  const struct {
    std::string Offset;
    uint8_t R, B;
  } cases[] = {{"800", 255, 0}, {"0", 0, 255}};
  for (const auto& c : cases) {
    // Drawn at 1000 ms: 200 ms into the animation is the first cell, 1000 ms the second.
    TDrawnSlide d(
        SlideText(
            "object I:Image\nGUID=i\nImageName=" + dir.File("cells.png") +
                "\nAnimEnable=1\nAnimColumns=2\nAnimRows=1\nAnimCount=2\nAnimInterval=500\nAnimOffset=" +
                c.Offset + "\nend\n",
            GreyBackground),
        "image_cell_" + c.Offset);
    REQUIRE_GL(d);
    // One cell placed into the slide: a 180-pixel square from x = 70 on the grey background. Its
    // edges are filtered over about three pixels; inside them the cell's colour, beside them grey.
    TSysBitmap* f = d.Frame.Get();
    const TFColorA cell = Rgb(c.R, 0, c.B), grey = Rgb(128, 128, 128);
    EXPECT_TRUE(MatchesFormula(test::CropBgra(f, 74, 4, 172, H - 8).Get(),
                               [&](int32_t, int32_t) { return cell; }, "image_cell_" + c.Offset,
                               {2, 0, true}));
    for (const int32_t left : {0, 254})
      EXPECT_TRUE(MatchesFormula(test::CropBgra(f, left, 0, 66, H).Get(),
                                 [&](int32_t, int32_t) { return grey; }, "beside_cell", {1, 0, true}));
  }
}

// Counts the pixels of the frame near the colour.
int32_t CountNear(TSysBitmap* f, uint8_t r, uint8_t g, uint8_t b, int32_t tol) {
  int32_t n = 0;
  for (int32_t y = 0; y < f->Height; ++y)
    for (int32_t x = 0; x < f->Width; ++x)
      if (Near(At(f, x, y), r, g, b, tol)) ++n;
  return n;
}

// A GIF cut short shows on its slide the rows its data gave, or the error picture where its loader
// refuses it: never only the slide's black background. The 64 x 36 pictures fill the 320 x 180 slide
// five times over, so picture row r is drawn on rows 5r to 5r + 4 (read at 5r + 2, its middle).
TEST(ImageGL, AGifCutShortShowsItsRowsOrTheErrorPicture) {
  const struct {
    const char* What;
    int32_t W, H;
    bool Interlaced;
    double Share;
    std::vector<int32_t> Shown, Missing;  // picture rows
  } cases[] = {
      {"whole", 64, 36, false, 1.0, {0, 17, 35}, {}},
      {"plain, at half", 64, 36, false, 0.5, {0, 8, 16}, {20, 28, 35}},
      // Passes one and two (every 4th row from 0) and the third pass's first row.
      {"interlaced, at 30 %", 64, 36, true, 0.3, {0, 2, 4, 16, 32}, {1, 14, 18, 30, 35}},
      // Its data ends long before its size: refused, the error picture.
      {"2400 x 1600, at a quarter", 2400, 1600, false, 0.25, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::TTempDir dir;
    test::MakeFile(dir.File("cut.gif"), test::CutGif(c.W, c.H, c.Interlaced, c.Share));
    TDrawnSlide d(SlideText("object I:Image\nGUID=i\nImageName=" + dir.File("cut.gif") + "\nend\n",
                            "bstyle=1\nbcolor=0\n"),
                  std::string("cut_gif_") + (c.Interlaced ? "interlaced_" : "") + std::to_string(c.W));
    REQUIRE_GL(d);
    TSysBitmap* f = d.Frame.Get();
    auto* image = dynamic_cast<TZylImage*>(d.Slide->GetItem(0));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->Image);
    EXPECT_EQ(IsAccessorErrorImage(image->Image.Get()), c.Shown.empty());
    for (const int32_t r : c.Shown)
      for (const int32_t x : {2, 160, 317})
        EXPECT_TRUE(Near(At(f, x, 5 * r + 2), 200, 40, 40, 2)) << r << "," << x;
    for (const int32_t r : c.Missing)
      for (const int32_t x : {2, 160, 317})
        EXPECT_TRUE(Near(At(f, x, 5 * r + 2), 0, 0, 0, 2)) << r << "," << x;
    if (c.Shown.empty()) {
      // The grey picture naming the file, across the slide's width.
      EXPECT_GT(CountNear(f, 100, 100, 100, 3), W * H / 10);
      EXPECT_GT(CountNear(f, 230, 230, 230, 30), 50);
    }
  }
}

TEST(TextGL, TextDrawnInItsColourWithItsShadow) {
  TDrawnSlide d(SlideText("object T:Text\nGUID=t\nText=\"HI\"\nFontName=DejaVu Sans\nTextColor=255,0,0\n"
                          "ShadowOpacity=100\nShadowDistance=20\n" +
                              test::KeyPoint(0, "ScaleX=50\nScaleY=50\n") + "end\n",
                          "bstyle=1\nbcolor=16777215\n"),
                "text_red");
  REQUIRE_GL(d);
  auto* t = dynamic_cast<TZylText*>(d.Slide->GetItem(0));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->ShadowEnable);
  TSysBitmap* f = d.Frame.Get();
  // Red letters about the slide's centre, and a grey shadow of their shape down to the right.
  int64_t n = 0, sx = 0, sy = 0;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Near(At(f, x, y), 255, 0, 0, 40)) {
        ++n;
        sx += x;
        sy += y;
      }
  ASSERT_GT(n, 800);
  EXPECT_NEAR(double(sx) / double(n), W / 2.0, 12);
  EXPECT_NEAR(double(sy) / double(n), H / 2.0, 20);
  EXPECT_GT(CountNear(f, 120, 120, 120, 60), 300);
  EXPECT_LT(At(f, 215, 120).G, 200);
  EXPECT_TRUE(Near(At(f, 5, 5), 255, 255, 255, 0));
  EXPECT_TRUE(MatchesReference(f, "text_red.png", {2, 0, true}));
}

TEST(TextGL, PerLetterAnimationDrawsGlyphsAndTheirShadows) {
  test::TTestHost host;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  // The default per-letter animation fades the glyphs in over the first 30 % of the key frames'
  // range and out over its last 30 %.
  TRef<TZylSlide> slide =
      LoadSlideText(host.Host.Get(),
                    SlideText("object T:Text\nGUID=t\nText=\"HI\"\nFontName=DejaVu Sans\nTextColor=255,0,0\n"
                              "TextTransform=1\nShadowOpacity=100\nShadowDistance=20\n" +
                                  test::KeyPoint(0, "ScaleX=50\nScaleY=50\n") +
                                  test::KeyPoint(2000, "ScaleX=50\nScaleY=50\n") + "end\n",
                              "bstyle=1\nbcolor=16777215\n"),
                    {float(W), float(H)});
  slide->SetTime(0, false, true);
  std::thread loader([&] { slide->Preload(g.Drawer.Get()); });
  loader.join();
  auto* t = dynamic_cast<TZylText*>(slide->GetItem(0));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->TextTransformer);
  EXPECT_EQ(t->TextTransformer->GetCount(), 2);
  ASSERT_TRUE(t->Shadow);
  EXPECT_EQ(int32_t(t->Shadow->Glyphs.size()), t->TextTransformer->GetCount());

  struct TPhase {
    double Time;
    bool Visible;
    const char* Name;
  } phases[] = {
      {0, false, "text_glyphs_start"}, {1000, true, "text_glyphs_middle"}, {2000, false, "text_glyphs_end"}};
  for (const TPhase& ph : phases) {
    slide->SetTime(ph.Time, false, true);
    g.Drawer->DrawItem(slide.Get(), g.Full());
    TRef<TSysBitmap> f = g.Frame();
    ASSERT_TRUE(f);
    test::SaveFrame(f.Get(), ph.Name);
    const int32_t red = CountNear(f.Get(), 255, 0, 0, 40);
    const int32_t white = CountNear(f.Get(), 255, 255, 255, 2);
    if (ph.Visible) {
      EXPECT_GT(red, 800) << ph.Time;
      EXPECT_GT(CountNear(f.Get(), 120, 120, 120, 60), 200) << ph.Time;
      // The glyph shadows fall where the whole text's shadow falls.
      EXPECT_LT(At(f.Get(), 215, 120).G, 200) << ph.Time;
      EXPECT_TRUE(MatchesReference(f.Get(), std::string(ph.Name) + ".png", {2, 0, true}));
    } else {
      // Glyphs at opacity 0 leave no pixels, nor do their shadows.
      EXPECT_EQ(white, W * H) << ph.Time;
    }
  }
}
// A text that grows on screen keeps the picture it was rendered at, from its first frame on: the
// frames of its growth draw no new rendering. Drawn at a size within a halving of its picture's, it
// looks as a text of that fixed size does (within the colour tolerance of the text tests, the edges
// of the letters aside).
TEST(TextGL, GrowingTextIsNotRenderedAgainEachFrame) {
  test::TTestHost host;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  const std::string text =
      "object T:Text\nGUID=t\nText=\"HI\"\nFontName=DejaVu Sans\nTextColor=255,0,0\n"
      "ShadowEnable=0\n";
  auto load = [&](const std::string& keys) {
    TRef<TZylSlide> s =
        LoadSlideText(host.Host.Get(), SlideText(text + keys + "end\n", "bstyle=1\nbcolor=16777215\n"),
                      {float(W), float(H)});
    s->SetTime(0, false, true);
    std::thread loader([&] { s->Preload(g.Drawer.Get()); });
    loader.join();
    return s;
  };
  auto draw = [&](TZylSlide* s, double time) {
    s->SetTime(time, true, true);
    g.Drawer->DrawItem(s, g.Full());
    return g.Frame();
  };
  TRef<TZylSlide> growing =
      load(test::KeyPoint(0, "ScaleX=20\nScaleY=20\n") + test::KeyPoint(2000, "ScaleX=60\nScaleY=60\n"));
  auto* t = dynamic_cast<TZylText*>(growing->GetItem(0));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Image);
  const int64_t rendered = t->RenderCount;
  EXPECT_GE(rendered, 1);
  int32_t smallest = 0, largest = 0;
  for (int32_t frame = 0; frame <= 20; ++frame) {
    TRef<TSysBitmap> f = draw(growing.Get(), frame * 100.0);
    ASSERT_TRUE(f);
    const int32_t red = CountNear(f.Get(), 255, 0, 0, 40);
    if (frame == 0) smallest = red;
    if (frame == 20) largest = red;
  }
  EXPECT_EQ(t->RenderCount, rendered) << "renderings during 20 frames of growth";
  // It did grow: three times the height, about nine times the ink.
  EXPECT_GT(smallest, 50);
  EXPECT_GT(largest, smallest * 5);

  struct TStep {
    double Time;
    int32_t Scale;
    const char* Name;
  } sizes[] = {{1000, 40, "text_growing_middle"}, {2000, 60, "text_growing_large"}};
  for (const TStep& sz : sizes) {
    TRef<TSysBitmap> grown = draw(growing.Get(), sz.Time);
    ASSERT_TRUE(grown);
    const std::string scale = std::to_string(sz.Scale);
    TRef<TZylSlide> fixed = load(test::KeyPoint(0, "ScaleX=" + scale + "\nScaleY=" + scale + "\n"));
    TRef<TSysBitmap> expected = draw(fixed.Get(), 0);
    ASSERT_TRUE(expected);
    const int32_t ink = CountNear(expected.Get(), 255, 0, 0, 40);
    test::TPictureCompare c;
    c.Tolerance = 40;
    c.IgnoreAlpha = true;
    // The letters' anti-aliased edges, a pixel wide around the ink.
    c.MaxBadPixels = ink / 4;
    EXPECT_TRUE(test::MatchesFormula(
        grown.Get(), [&](int32_t x, int32_t y) { return At(expected.Get(), x, y); }, sz.Name, c))
        << sz.Scale;
  }
}

}  // namespace
}  // namespace orv
