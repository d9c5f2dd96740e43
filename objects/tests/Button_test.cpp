// Button objects: skins from folders with their fallback, inline skins, caption fitting, kept state
// pictures, opacity, and the factory row.

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "generators/tests/GeneratorTestUtils.h"
#include "objects/qxZylButton.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;

// One state of a skin on a 120 x 40 picture with margins 10, 8, 12, 9.
std::string SkinSection(const std::string& section, const std::string& file) {
  // Each part is a file and its left, top, right and bottom edge. With margins 10, 8, 12 and 9 the
  // inner edges lie at 10, 8, 120 - 12 = 108 and 40 - 9 = 31, so the nine parts cover the picture
  // without gap or overlap.
  return "[" + section + "]\nLeftTop=" + file + ",0,0,10,8\nTop=" + file + ",10,0,108,8\nRightTop=" + file +
         ",108,0,120,8\nRight=" + file + ",108,8,120,31\nRightBottom=" + file +
         ",108,31,120,40\nBottom=" + file + ",10,31,108,40\nLeftBottom=" + file +
         ",0,31,10,40\nLeft=" + file + ",0,8,10,31\nCenter=" + file + ",10,8,108,31\n";
}

// A buttons folder with the named skins (each a description and three state pictures of one colour).
struct TSkins {
  // Can be called for several skins in turn; each gets a folder of its own under Dir, named like
  // the skin.
  void Make(const std::string& skin) {
    std::filesystem::create_directories(Dir.File(skin));
    test::MakeFile(Dir.File(skin + "/btn.ini"),
                   SkinSection("NormalState", "normal.png") + SkinSection("HoverState", "hover.png") +
                       SkinSection("ClickState", "click.png") +
                       "[TextParams]\nColor=10,20,30\nBtnOffset=12.5\nBtnMinWidth=80\n");
    // Red, green and blue stand for normal, hover and click, in the order of the file names below.
    // The state tests tell the pictures apart by these colours.
    const TFColorA colours[3] = {FColorA(200, 0, 0, 255), FColorA(0, 200, 0, 255), FColorA(0, 0, 200, 255)};
    const char* files[3] = {"normal.png", "hover.png", "click.png"};
    for (int32_t i = 0; i < 3; ++i) {
      const TFColorA c = colours[i];
      TRef<TSysBitmap> p = test::MakePicture(120, 40, [c](int32_t, int32_t) { return c; });
      // A failed assertion leaves Make only, not the test that called it; the test is still marked
      // as failed.
      ASSERT_TRUE(test::WritePngFile(p.Get(), Dir.File(skin + "/" + files[i])));
    }
  }
  // Tests declare the skins before the slide that uses them, so this folder is destroyed last.
  test::TTempDir Dir;
};

// A slide with a single button, scaled to 20 percent. The keys go in front of its key frame, and
// children, such as a caption, after it but still inside the button's description.
struct TButtonSlide {
  TButtonSlide(TSkins& skins, const std::string& keys, const std::string& children = "") {
    // Has to be set before the slide is loaded: the button looks for its skin while it is being
    // read, and tests expect its size before any SetTime.
    Host.Host->ButtonsPath = Utf8ToU16(skins.Dir.Path() + "/");
    Slide =
        LoadSlideText(Host.Host.Get(), SlideText("object B:Button\nGUID=b\n" + keys +
                                                 KeyPoint(0, "ScaleX=20\nScaleY=20\n") + children + "end\n"));
    // Null when no object was made or the first one is of another kind, so tests assert it before
    // use.
    Button = Slide->GetCount() > 0 ? dynamic_cast<TZylButton*>(Slide->GetItem(0)) : nullptr;
  }
  static std::u16string Utf8ToU16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // Declared before Slide, so the slide is destroyed first and never outlives its host.
  test::TTestHost Host;
  TRef<TZylSlide> Slide;
  TZylButton* Button = nullptr;
};

// A text object with the same scale both ways, to be nested in a button. The scale also sets the
// caption's margin in the button: 80 leaves 20 percent.
std::string Caption(const std::string& text, float scale) {
  const std::string s = std::to_string(scale);
  return "object T:Text\nGUID=c\nText=\"" + text + "\"\nFontName=DejaVu Sans\n" +
         KeyPoint(0, "ScaleX=" + s + "\nScaleY=" + s + "\n") + "end\n";
}

TEST(ButtonSkin, MissingSkinFallsBackToAqua) {
  TSkins skins;
  skins.Make("Aqua");
  // No folder is called Nowhere, while Aqua exists: the button changes over to Aqua and reports
  // that name from then on.
  TButtonSlide s(skins, "Theme=Nowhere\n");
  ASSERT_NE(s.Button, nullptr);
  EXPECT_EQ(s.Button->GetDirectory(), u"Aqua");
  // The height of the skin's pictures, known as soon as the slide is loaded.
  EXPECT_EQ(s.Button->BtnSize.cy, 40);
  s.Slide->SetTime(0, false, true);
  ASSERT_TRUE(s.Button->Image);
  EXPECT_EQ(s.Button->Image->Params.Size.cy, 40);
  EXPECT_EQ(s.Button->Size.CY, 40);
}

TEST(ButtonSkin, WithoutAquaTheButtonKeepsItsSettings) {
  TSkins skins;
  skins.Make("Other");
  TButtonSlide s(skins, "Theme=Nowhere\n");
  ASSERT_NE(s.Button, nullptr);
  // With neither the named skin nor the fallback present, the name stays as written and the button
  // has no size.
  EXPECT_EQ(s.Button->GetDirectory(), u"Nowhere");
  EXPECT_EQ(s.Button->BtnSize, (TSize{0, 0}));
  // A later change of name loads the skin at once, without reloading the slide.
  s.Button->SetDirectory(u"Other");
  EXPECT_EQ(s.Button->GetDirectory(), u"Other");
  EXPECT_EQ(s.Button->BtnSize.cy, 40);
  // Names are compared without regard to case: the same skin is not loaded again.
  s.Button->SetDirectory(u"OTHER");
  // Keeps the spelling of the first call, which shows that the second one changed nothing.
  EXPECT_EQ(s.Button->GetDirectory(), u"Other");
}

TEST(ButtonSkin, InlineSkinIsReadFromItsText) {
  TSkins skins;
  const std::u16string look = u"{\"Name\":\"inline\"}";
  TButtonSlide s(skins, "Theme=CustomBtn:{\"Name\":\"inline\"}\n");
  ASSERT_NE(s.Button, nullptr);
  // Asks the host with the same text the slide gave, prefix included, and gets a producer that is
  // already loaded.
  TButtonProducer* p = s.Host.Host->GetBtnProd(u"CustomBtn:" + look);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Loaded);
  EXPECT_EQ(s.Button->BtnSize.cy, p->Ini.BtnSize.cy);
  // The skin's text holds nothing but a name, yet the button still gets a usable height.
  EXPECT_GT(s.Button->BtnSize.cy, 0);
}

TEST(ButtonCaption, WidthFitsTheCaption) {
  struct TCase {
    // The width is the side margin plus the caption's, which is its height of 32 times the aspect.
    // In the last two cases the margin is 0 and the caption 32 x 0.5 = 16 wide, so a lower limit
    // decides: the height of 40, or 150 percent of it, 60.
    std::string Keys;
    float Aspect;
    float Width;
  } cases[] = {
      // 40 high, margin 100 %, caption margin 20 %: 40 + 32 x 2.
      {"", 2.0f, 104},
      // A narrow caption: at least the height...
      {"BtnOffsetX=0\nBtnMinWidth=10\n", 0.5f, 40},
      // ... and at least the minimum width.
      {"BtnOffsetX=0\nBtnMinWidth=150\n", 0.5f, 60},
  };
  for (const TCase& c : cases) {
    TSkins skins;
    skins.Make("Aqua");
    TButtonSlide s(skins, "Theme=Aqua\n" + c.Keys, Caption("W", 80));
    ASSERT_NE(s.Button, nullptr);
    ASSERT_NE(s.Button->Caption, nullptr);
    // The caption is scaled to 80 percent, and the remaining 20 is the margin.
    EXPECT_FLOAT_EQ(s.Button->GetBtnOffsetY(), 20);
    EXPECT_FLOAT_EQ(s.Button->FitButton(c.Aspect), c.Width) << c.Keys;
    // FitButton also stores the width it returns, as a whole number.
    EXPECT_EQ(s.Button->BtnSize.cx, int32_t(c.Width));
  }
}

TEST(ButtonCaption, CaptionTakesTheSkinsTextColourAndOneLine) {
  TSkins skins;
  skins.Make("Aqua");
  // The doubled backslash reaches the slide text as a backslash and an n, the mark of a line
  // break, yet a caption in a button stays on one line.
  TButtonSlide s(skins, "Theme=Aqua\n", Caption("Go\\nStop", 80));
  ASSERT_NE(s.Button, nullptr);
  ASSERT_NE(s.Button->Caption, nullptr);
  EXPECT_EQ(s.Button->Caption->GetLinesCount(), 1);
  s.Slide->SetTime(0, false, true);
  ASSERT_TRUE(s.Button->Image);
  // The picture is widened for the caption.
  EXPECT_GT(s.Button->Image->Params.Size.cx, 40);
}

TEST(ButtonStates, PreloadKeepsOnePicturePerState) {
  TSkins skins;
  skins.Make("Aqua");
  TButtonSlide s(skins, "Theme=Aqua\n");
  ASSERT_NE(s.Button, nullptr);
  s.Slide->SetTime(0, false, true);
  // The state pictures are made even without a drawer.
  s.Button->Preload(nullptr);
  ASSERT_TRUE(s.Button->NormalImage);
  ASSERT_TRUE(s.Button->HoverImage);
  ASSERT_TRUE(s.Button->ClickImage);
  // The button stands in its normal state, so the picture shown is the kept normal one and not a
  // copy.
  EXPECT_EQ(s.Button->Image.Get(), s.Button->NormalImage.Get());
  // Each state shows its own picture (the skin's state colours), the kept one, asked of no one.
  struct TCase {
    TButtonState State;
    TImage* Kept;
    int R, G, B;
  } cases[] = {{bs_Hover, s.Button->HoverImage.Get(), 0, 200, 0},
               {bs_Click, s.Button->ClickImage.Get(), 0, 0, 200},
               {bs_Normal, s.Button->NormalImage.Get(), 200, 0, 0}};
  for (const TCase& c : cases) {
    // The button starts out normal and that state comes last, so each round is a real change, the
    // way back included.
    s.Button->SetState(c.State);
    EXPECT_EQ(s.Button->Image.Get(), c.Kept) << int(c.State);
    // All nine parts of the state's skin are of its colour: the whole picture is.
    const TFColorA colour = test::Rgb(uint8_t(c.R), uint8_t(c.G), uint8_t(c.B));
    EXPECT_TRUE(test::MatchesFormula(
        test::Level0(s.Button->Image.Get()), [&](int32_t, int32_t) { return colour; },
        "state_" + std::to_string(int(c.State))));
  }
}

TEST(ButtonOpacity, ButtonOpacityLeavesTheCaption) {
  TSkins skins;
  skins.Make("Aqua");
  TButtonSlide s(skins, "Theme=Aqua\nBtnOpacity=50\n", Caption("Go", 80));
  ASSERT_NE(s.Button, nullptr);
  ASSERT_NE(s.Button->Caption, nullptr);
  s.Slide->SetTime(0, false, true);
  // BtnOpacity fades the button's own picture; the caption, although a child of the button, stays
  // at full opacity.
  EXPECT_FLOAT_EQ(s.Button->GetImageOpacity(), 50);
  EXPECT_FLOAT_EQ(s.Button->Caption->GetImageOpacity(), 100);
}

TEST(ButtonCaption, CreatedCaptionCarriesOneKeyFrame) {
  TSkins skins;
  skins.Make("Aqua");
  TButtonSlide s(skins, "Theme=Aqua\n");
  ASSERT_NE(s.Button, nullptr);
  EXPECT_EQ(s.Button->Caption, nullptr);
  // Without a caption the position reads as 0, and setting it must do no harm. It is therefore set
  // again once CreateText has made one.
  EXPECT_EQ(s.Button->GetXPos(), 0);
  s.Button->SetXPos(12);
  s.Button->CreateText();
  ASSERT_NE(s.Button->Caption, nullptr);
  EXPECT_TRUE(s.Button->Caption->InButton());
  ASSERT_EQ(s.Button->Caption->Props->KeyFrames.Count, 1);
  s.Button->SetXPos(12);
  s.Button->SetYPos(-7);
  EXPECT_FLOAT_EQ(s.Button->GetXPos(), 12);
  EXPECT_FLOAT_EQ(s.Button->GetYPos(), -7);
  // The margin can be set as well as read: 30 comes back as 30.
  s.Button->SetBtnOffsetY(30);
  EXPECT_FLOAT_EQ(s.Button->GetBtnOffsetY(), 30);
}

TEST(ButtonFactory, TypeSevenMakesAButton) {
  test::TTestHost host;
  TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  TRef<TZylObjectProps> props = New<TZylObjectProps>();
  // Calls the default factory directly instead of the OBJFUNC hook, so units chained in front of
  // it have no say. The empty properties show that a button can be made without a theme.
  TRef<TZylObject> obj = DefaultObjFunc(pot_Button, slide.Get(), props.Get());
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->ClassName(), "TZylButton");
}

TEST(ButtonGL, SkinWithItsCaptionAndHoverPicture) {
  constexpr int32_t W = 320, H = 180;
  test::TGLDrawer g(W, H);
  // A machine without OpenGL skips the test instead of failing it.
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  TSkins skins;
  skins.Make("Aqua");
  test::TTestHost host;
  host.Host->ButtonsPath = TButtonSlide::Utf8ToU16(skins.Dir.Path() + "/");
  TRef<TZylSlide> slide =
      LoadSlideText(host.Host.Get(),
                    SlideText("object B:Button\nGUID=b\nTheme=Aqua\n" +
                                  KeyPoint(0, "ScaleX=50\nScaleY=50\n") + Caption("Go", 60) + "end\n",
                              "bstyle=1\nbcolor=16777215\n"),
                    {float(W), float(H)});
  slide->SetTime(0, false, true);
  // Preloads on a second thread, as a show does, while drawing stays on this one. The join comes
  // before the first draw, so the two never use the slide at once.
  std::thread loader([&] { slide->Preload(g.Drawer.Get()); });
  loader.join();
  auto* b = dynamic_cast<TZylButton*>(slide->GetItem(0));
  ASSERT_NE(b, nullptr);
  struct TCase {
    TButtonState State;
    int R, G, B;
    const char* Name;
  } cases[] = {{bs_Normal, 200, 0, 0, "button_normal"}, {bs_Hover, 0, 200, 0, "button_hover"}};
  for (const TCase& c : cases) {
    b->SetState(c.State);
    slide->SetTime(0, false, true);
    g.Drawer->DrawItem(slide.Get(), g.Full());
    TRef<TSysBitmap> f = g.Frame();
    ASSERT_TRUE(f);
    test::SaveFrame(f.Get(), c.Name);
    // The button is half the slide high about its centre; the caption's dark letters on it.
    int32_t skin = 0, letters = 0;
    // The button is 90 high about row 90, so it covers rows 45 to 135. Scanning 50 to 129 keeps
    // clear of its blended upper and lower edges.
    for (int32_t y = 50; y < 130; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const TFColorA p = f->Pixels32[y][x];
        if (std::abs(p.R - c.R) < 8 && std::abs(p.G - c.G) < 8 && std::abs(p.B - c.B) < 8) ++skin;
        // The skin's text colour is 10, 20, 30; each limit lies 30 above it, so partly blended
        // letter pixels count too.
        if (p.R < 40 && p.G < 50 && p.B < 60) ++letters;
      }
    // A button is at least as wide as high, so the 80 rows hold at least 80 x 90 = 7200 of its
    // pixels. The limit leaves room for the letters and the edges.
    EXPECT_GT(skin, 5000) << c.Name;
    EXPECT_GT(letters, 200) << c.Name;
    const TFColorA corner = f->Pixels32[5][5];
    // The sum reaches 765 only for pure white, the background colour given to the slide as
    // 16777215.
    EXPECT_EQ(int(corner.R) + int(corner.G) + int(corner.B), 3 * 255) << c.Name;
    EXPECT_TRUE(test::MatchesReference(f.Get(), std::string(c.Name) + ".png", {2, 0, true}));
  }
}

// Two buttons with actions side by side (and whatever else the test adds), set to time 0.
struct TMouseSlide {
  explicit TMouseSlide(const std::string& more = "") {
    skins.Make("Aqua");
    Host.Host->ButtonsPath = TButtonSlide::Utf8ToU16(skins.Dir.Path() + "/");
    Slide = LoadSlideText(Host.Host.Get(),
                          SlideText("object L:Button\nGUID=l\nTheme=Aqua\nAction=nextslide\n" +
                                    KeyPoint(0, "ScaleX=20\nScaleY=20\nPosition=-25,0\n") + "end\n" +
                                    "object R:Button\nGUID=r\nTheme=Aqua\nAction=prevslide\n" +
                                    KeyPoint(0, "ScaleX=20\nScaleY=20\nPosition=25,0\n") + "end\n" + more));
    // The buttons' places are computed here; Mouse reads them, so the time has to be set before
    // the first event.
    Slide->SetTime(0, false, true);
    Left = dynamic_cast<TZylButton*>(Slide->GetItem(0));
    Right = dynamic_cast<TZylButton*>(Slide->GetItem(1));
  }
  // Sends one mouse event to the slide at the origin of the given object, its centre here. Null
  // stands for the point 2, 2 near the corner, which neither button covers.
  TZylActionInfo Mouse(TZylObject* at, TMouseAction action, int32_t button = 1, TShiftState shift = {}) {
    const TPoint p =
        at ? TPoint{RoundToInt32(at->Basis.Origin.X), RoundToInt32(at->Basis.Origin.Y)} : TPoint{2, 2};
    // Fresh for each event, so an action found in it comes from this event and not from an earlier
    // one.
    TZylActionInfo info;
    TZylSlide::MouseProc(Slide.Get(), shift, p.X, p.Y, button, action, info, true);
    return info;
  }
  // The skins come first and the slide last, so the slide is destroyed before the host and the
  // folder it was loaded from.
  TSkins skins;
  test::TTestHost Host;
  TRef<TZylSlide> Slide;
  TZylButton* Left = nullptr;
  TZylButton* Right = nullptr;
};

TEST(SlideMouse, ClickOnOneButtonYieldsItsActionOnce) {
  TMouseSlide m;
  ASSERT_NE(m.Left, nullptr);
  ASSERT_NE(m.Right, nullptr);
  // Positions are percent of half the slide's size: -25 and 25 on a slide 1920 wide put the
  // centres at 720 and 1200, far enough apart for an event to meet one button only.
  ASSERT_GT(std::fabs(m.Left->Basis.Origin.X - m.Right->Basis.Origin.X), 100);
  // The press alone yields no action, only the pressed look. The release yields it and leaves the
  // button hovered, as the pointer is still there.
  EXPECT_EQ(m.Mouse(m.Left, mDown).Action, tpa_None);
  EXPECT_EQ(m.Left->State, bs_Click);
  EXPECT_EQ(m.Mouse(m.Left, mUp).Action, tpa_Next);
  EXPECT_EQ(m.Left->State, bs_Hover);
  // The release above used up the press, so another one finds nothing to complete.
  EXPECT_EQ(m.Mouse(m.Left, mUp).Action, tpa_None);
}

TEST(SlideMouse, ReleaseElsewhereKeepsThePress) {
  TMouseSlide m;
  ASSERT_NE(m.Right, nullptr);
  m.Mouse(m.Left, mDown);
  EXPECT_EQ(m.Mouse(m.Right, mUp).Action, tpa_None);
  // A release over the other button triggers neither of them and leaves the first one pressed.
  EXPECT_TRUE(m.Left->Pressed);
  // Another mouse button over the pressed button: nothing, and it shows its normal state.
  EXPECT_EQ(m.Mouse(m.Left, mUp, 4).Action, tpa_None);
  EXPECT_EQ(m.Left->State, bs_Normal);
  // The press has survived both stray releases, so the matching button still completes the click.
  EXPECT_EQ(m.Mouse(m.Left, mUp).Action, tpa_Next);
}

TEST(SlideMouse, HoverAndHeldStates) {
  TMouseSlide m;
  ASSERT_NE(m.Left, nullptr);
  // Moving with the left button held is enough for the pressed look; no press came before.
  m.Mouse(m.Left, mMove, 0, TShiftState{ssLeft});
  EXPECT_EQ(m.Left->State, bs_Click);
  m.Mouse(m.Left, mMove);
  EXPECT_EQ(m.Left->State, bs_Hover);
  // Leaving the button brings back its normal state, although the event itself meets no button.
  m.Mouse(nullptr, mMove);
  EXPECT_EQ(m.Left->State, bs_Normal);
  // Any other shift state yields nothing.
  TZylActionInfo info;
  EXPECT_EQ(
      TZylSlide::MouseProc(m.Slide.Get(), TShiftState{ssLeft, ssShift}, RoundToInt32(m.Left->Basis.Origin.X),
                           RoundToInt32(m.Left->Basis.Origin.Y), 1, mDown, info, true),
      nullptr);
  // A null slide is allowed and answers like a miss.
  EXPECT_EQ(TZylSlide::MouseProc(nullptr, {}, 0, 0, 1, mDown, info, true), nullptr);
}

TEST(SlideMouse, TransparentObjectsPassClicksAndOthersTakeAnyButton) {
  // A box over the left button that lets clicks through, and one over the right button that takes
  // them (with an action of its own).
  TMouseSlide m("object T:Box\nGUID=t\nTranspForClick=1\nSize=1920,1080\n" +
                KeyPoint(0, "ScaleX=20\nScaleY=20\nPosition=-25,0\n") + "end\n" +
                "object C:Box\nGUID=c\nAction=pause\nSize=1920,1080\n" +
                KeyPoint(0, "ScaleX=20\nScaleY=20\nPosition=25,0\n") + "end\n");
  ASSERT_NE(m.Left, nullptr);
  // The upper box is 20 percent of the slide, 384 x 216 about the same centre, so the press passes
  // through it to reach the button.
  m.Mouse(m.Left, mDown);
  EXPECT_EQ(m.Mouse(m.Left, mUp).Action, tpa_Next);
  // The second box has no TranspForClick key and takes the click itself. It answers to mouse
  // button 3, whereas a button object ignores another button's release.
  m.Mouse(m.Right, mDown, 3);
  EXPECT_EQ(m.Mouse(m.Right, mUp, 3).Action, tpa_Pause);
}

TEST(SlideMouse, PointerOnTheRightEdgeHits) {
  TMouseSlide m;
  ASSERT_NE(m.Left, nullptr);
  TZylButton* b = m.Left;
  // The right edge in slide space: the local edge, OriginShift plus width, scaled by the X axis
  // and moved to the origin. With a shift of -20, a width of 40 and an axis of 5.4 it lies 108
  // right of the origin. This holds only while the button is not turned.
  const float right = b->Basis.Origin.X + (b->OriginShift.X + b->Size.CX) * b->Basis.AxisX.X;
  TFloatPoint p;
  EXPECT_EQ(b->HitTest(right, b->Basis.Origin.Y, p, false), b);
  // HitTest returns the point in the button's own units, so the right edge comes back as
  // OriginShift plus width; the tolerance covers float rounding.
  EXPECT_NEAR(p.X, b->OriginShift.X + b->Size.CX, 1e-2);
  // The edge itself belongs to the button, one pixel further does not.
  EXPECT_EQ(b->HitTest(right + 1, b->Basis.Origin.Y, p, false), nullptr);
}

// Hits of the slide on a grid of every fourth pixel (the slide's centre column among them).
int32_t GridHits(TZylSlide* slide) {
  int32_t hits = 0;
  // Column 960 and row 540 are multiples of 4, so the grid has points on both lines to which an
  // edge-on slide shrinks. A coarser or shifted grid could miss them and pass for the wrong
  // reason.
  for (int32_t y = 0; y < 1080; y += 4)
    for (int32_t x = 0; x < 1920; x += 4) {
      TFloatPoint p;
      if (slide->HitTest(float(x), float(y), p, true)) ++hits;
    }
  return hits;
}

TEST(SlideMouse, EdgeOnSlidesAreNeverHit) {
  // The slide's own key frame turns it (and both buttons with it) or flattens it.
  struct TCase {
    const char* Keys;
    // Valid and Hit are kept apart because a turn by 90 degrees leaves a valid basis: the hit test
    // has to refuse such a slide by itself. Only the zero scale makes the basis invalid.
    bool Valid;
    bool Hit;
  } cases[] = {
      {"AngleY=90\n", true, false},              // turned edge-on: seen along its plane
      {"AngleX=90\n", true, false},              // tipped edge-on
      {"ScaleX=0\nScaleY=100\n", false, false},  // flipped through zero width: a degenerate basis
      {"AngleY=80\n", true, true},               // nearly edge-on: a narrow strip still answers
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    // The key frame follows the last object's end, so it belongs to the slide and moves both
    // buttons along.
    TMouseSlide m(KeyPoint(0, c.Keys));
    ASSERT_NE(m.Left, nullptr);
    // The button's own scale is 20 throughout, so an invalid basis here can only come down from
    // the slide.
    EXPECT_EQ(m.Left->BasisValid, c.Valid);
    EXPECT_EQ(GridHits(m.Slide.Get()) > 0, c.Hit);
  }
}
}  // namespace
}  // namespace orv
