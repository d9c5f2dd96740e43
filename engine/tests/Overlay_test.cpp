// The overlay of a show made by the tests: the logo placed and reduced from the show's keys, the
// navigation panel created, placed and faded on a tick the tests step, dialog slides opened, faded
// and closed, the mouse handed to dialogs and panel.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppPorting.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/ZylRootItem.h"
#include "engine/ZylThirdSlide3.h"
#include "engine/tests/NavPanelTestSupport.h"
#include "foundation/qxGuards.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/GoldenPicture.h"

namespace orv {
namespace {

// Read by the application's timer thread.
std::atomic<uint32_t> Now{0};
uint32_t Tick() {
  return Now;
}

// The application tick and the bar kinds of the tests for the life of a test.
class OverlayTest : public ::testing::Test {
 protected:
  OverlayTest() : FSavedTick(AppTickProc) {
    Now = 100000;
    AppTickProc = Tick;
  }
  ~OverlayTest() override { AppTickProc = FSavedTick; }

  // A PNG of one colour in the show folder.
  std::u16string Logo(const std::string& name, int32_t w, int32_t h, TFColorA colour = {255, 0, 0, 255}) {
    TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = colour;
    EXPECT_TRUE(test::WritePngFile(b.Get(), Show.Dir.File(name)));
    return Show.File(name);
  }
  // An overlay of a show whose [Main] holds Keys (a 1920 x 1080 design unless they say otherwise)
  // in a viewer of WindowSize.
  TRef<TThirdSlide> Open(const std::string& keys, TSize windowSize = {1280, 720}, bool noNavPanel = false,
                         bool noControls = false) {
    Ini = test::LoadIniText("[Main]\n" + keys);
    return LoadThirdSlide(Show.Accessor.Get(), Ini.Get(), windowSize, {}, noNavPanel, 60000, 0.5, {}, {}, {},
                          noControls, nullptr, sRGB.Get());
  }
  // A panel whose test bar paints a W x H picture; Keys add to or override the panel's keys.
  TRef<TThirdSlide> OpenWithPanel(const std::string& keys, int32_t w = 400, int32_t h = 40,
                                  TSize windowSize = {1280, 720}) {
    Show.Write("nav.ini", "[Fake]\nBarW=" + std::to_string(w) + "\nBarH=" + std::to_string(h) + "\n");
    return Open(keys + "opt_fcp=1\nopt_nav_inifile=" + test::N(Show.File("nav.ini")) + "\n", windowSize);
  }

  test::TFakeNavBarKinds FKinds;
  test::TShowFolder Show;
  TRef<TIniFile> Ini;

 private:
  TAppTickProc FSavedTick;
};

TRect SlotRect(const TBmpData& d) {
  const int32_t w = d.Image ? d.Image->Params.Size.cx : 0, h = d.Image ? d.Image->Params.Size.cy : 0;
  return TRect{int32_t(d.Pos.X), int32_t(d.Pos.Y), int32_t(std::lround(d.Pos.X + d.AxisX.X * w)),
               int32_t(std::lround(d.Pos.Y + d.AxisY.Y * h))};
}

TEST_F(OverlayTest, LogoPlacedByPositionCode) {
  const std::u16string logo = Logo("logo.png", 200, 100);
  struct TCase {
    std::string Keys;
    TRect Expected;
  };
  // 10 % of 1080 high: 108 x 216.
  const TCase cases[] = {
      {"opt_logo_pos=4\n", {852, 486, 1068, 594}},
      {"opt_logo_pos=9\n", {852, 486, 1068, 594}},
      {"opt_logo_pos=-1\n", {852, 486, 1068, 594}},
      {"", {0, 486, 216, 594}},
      {"opt_logo_pos=5\n", {0, 0, 216, 108}},
      {"opt_logo_pos=7\n", {1704, 972, 1920, 1080}},
      {"opt_logo_pos=3\nopt_logo_offset=10\n", {852, 918, 1068, 1026}},
      {"opt_logo_pos=6\nopt_logo_size=20\n", {1488, 0, 1920, 216}},
      {"opt_logo_pos=8\nopt_scr_width=1000\nopt_scr_height=800\n", {0, 720, 160, 800}},
  };
  for (const TCase& c : cases) {
    TRef<TThirdSlide> o =
        Open("opt_logo=1\nopt_logo_fn=" + test::N(logo) + "\nopt_logo_opacity=70\n" + c.Keys);
    ASSERT_EQ(o->LogoIndex, 0) << c.Keys;
    ASSERT_EQ(o->Images.size(), 1u);
    EXPECT_EQ(SlotRect(o->Images[0]), c.Expected) << c.Keys;
    EXPECT_FLOAT_EQ(o->Images[0].Params.Opacity, 70);
    EXPECT_FALSE(o->LogoLUT);  // an sRGB picture on an sRGB display
  }
}

TEST_F(OverlayTest, NoLogo) {
  const std::string fn = test::N(Logo("logo.png", 200, 100));
  for (const std::string& keys : {"opt_logo=0\nopt_logo_fn=" + fn + "\n",
                                  std::string("opt_logo=1\nopt_logo_fn=\n"), "opt_logo_fn=" + fn + "\n",
                                  // Sizes that leave less than a pixel make none (and do not hang).
                                  "opt_logo=1\nopt_logo_size=0\nopt_logo_fn=" + fn + "\n",
                                  "opt_logo=1\nopt_logo_size=-5\nopt_logo_fn=" + fn + "\n",
                                  "opt_logo=1\nopt_logo_size=0.05\nopt_logo_fn=" + fn + "\n"}) {
    TRef<TThirdSlide> o = Open(keys);
    EXPECT_EQ(o->LogoIndex, -1) << keys;
    EXPECT_TRUE(o->Images.empty()) << keys;
    EXPECT_FALSE(o->LogoImage) << keys;
  }
}

TEST_F(OverlayTest, LargeLogoIsHalvedWhileTwiceItsShownSize) {
  const std::u16string logo = Logo("big.png", 2000, 1000);
  TRef<TThirdSlide> o = Open("opt_logo=1\nopt_logo_pos=5\nopt_logo_fn=" + test::N(logo) + "\n");
  ASSERT_EQ(o->LogoIndex, 0);
  ASSERT_TRUE(o->LogoImage);
  EXPECT_EQ(o->LogoImage->Params.Size, (TSize{250, 125}));
  EXPECT_EQ(SlotRect(o->Images[0]), (TRect{0, 0, 216, 108}));
  EXPECT_EQ(o->Images[0].Image.Get(), o->LogoImage.Get());
  // A missing file shows the accessor's error picture.
  TRef<TThirdSlide> missing = Open("opt_logo=1\nopt_logo_fn=" + test::N(Show.File("none.png")) + "\n");
  EXPECT_EQ(missing->LogoIndex, 0);
  EXPECT_TRUE(missing->LogoImage);
}

TEST_F(OverlayTest, LogoWithEmbeddedProfileGetsALookUpTable) {
  const std::u16string logo = Logo("adobe.png", 64, 32);
  // The picture as the accessor shares it, marked as carrying an AdobeRGB profile.
  TRef<TImage> shared = Show.Accessor->GetImage(logo);
  ASSERT_TRUE(shared && shared->Store);
  shared->Store->ColorProfile = AdobeRGB;
  TRef<TThirdSlide> o = Open("opt_logo=1\nopt_logo_fn=" + test::N(logo) + "\n");
  ASSERT_TRUE(o->LogoLUT);
  EXPECT_EQ(o->LogoLUT->Width, 32);
  EXPECT_EQ(o->LogoLUT->Height, 1024);
  EXPECT_EQ(o->LogoLUT->PixelFormat, PF_BGR8);

  DisableColorManagement = true;
  const auto restore = MakeScopeGuard([] { DisableColorManagement = false; });
  TRef<TThirdSlide> off = Open("opt_logo=1\nopt_logo_fn=" + test::N(logo) + "\n");
  EXPECT_FALSE(off->LogoLUT);
}

TEST_F(OverlayTest, PanelPlacedByItsKey) {
  struct TCase {
    std::string Cp;
    TRect Expected;
  };
  // The viewer is 1280 x 720: the 400 x 40 picture is shown 72 high and 720 wide.
  const TCase cases[] = {
      {"opt_cp=right-bottom\n", {560, 648, 1280, 720}},
      {"opt_cp=RIGHT-BOTTOM\n", {560, 648, 1280, 720}},
      {"opt_cp=Right-Bottom\n", {560, 648, 1280, 720}},
      {"opt_cp=Left-Top\n", {0, 0, 720, 72}},
      {"opt_cp=center\n", {280, 324, 1000, 396}},
      {"opt_cp=somewhere\n", {280, 324, 1000, 396}},
      {"", {280, 324, 1000, 396}},
      {"opt_cp=Bottom\nopt_nav_offset=10\n", {280, 612, 1000, 684}},
      // In the show's design rectangle instead of the viewer's.
      {"opt_cp=Bottom\nopt_nav_wndbottom=0\n", {420, 972, 1500, 1080}},
  };
  for (const TCase& c : cases) {
    TRef<TThirdSlide> o = OpenWithPanel(c.Cp);
    ASSERT_TRUE(o->NavPanel) << c.Cp;
    ASSERT_EQ(o->NavImageIndex, 0) << c.Cp;
    EXPECT_EQ(o->ExitImageIndex, 999);
    EXPECT_EQ(SlotRect(o->Images[0]), c.Expected) << c.Cp;
    EXPECT_EQ(o->NavPanel->BarRect, c.Expected);
    EXPECT_FLOAT_EQ(o->NavOpacity, 100);
  }
}

TEST_F(OverlayTest, NoPanel) {
  for (const std::string& keys : {std::string("opt_hidecursor=1\nopt_fcp=1\n"), std::string("opt_fcp=0\n"),
                                  std::string("opt_hidecursor=0\n")}) {
    TRef<TThirdSlide> o = Open(keys);
    EXPECT_FALSE(o->NavPanel) << keys;
    EXPECT_EQ(o->GetNavPanelStatus(), nps_Hiden);
  }
  EXPECT_FALSE(Open("opt_fcp=1\n", {1280, 720}, true)->NavPanel);
  EXPECT_FALSE(Open("opt_fcp=1\n", {1280, 720}, false, true)->NavPanel);
  // A panel whose description file is missing has no bar and no pictures.
  TRef<TThirdSlide> o = Open("opt_fcp=1\nopt_nav_inifile=" + test::N(Show.File("missing.ini")) + "\n");
  ASSERT_TRUE(o->NavPanel);
  EXPECT_FALSE(o->NavPanel->NavBar);
  EXPECT_TRUE(o->Images.empty());
}

TEST_F(OverlayTest, ButtonListFromTheShow) {
  TRef<TThirdSlide> o = OpenWithPanel(
      "opt_newnavbuttons_count=3\nopt_newnavbutton1=forward\nopt_newnavbutton3=HOME\nopt_newnavbutton4="
      "exit\n");
  ASSERT_TRUE(o->NavPanel->Buttons);
  ASSERT_EQ(o->NavPanel->Buttons->GetCount(), 3);
  EXPECT_EQ(o->NavPanel->Buttons->GetString(1), u"");
  EXPECT_EQ(test::FakeBar(o->NavPanel.Get())->Order, (std::vector<int32_t>{1, 0}));
  // A huge count reads no more than 256 keys.
  TRef<TThirdSlide> huge = OpenWithPanel("opt_newnavbuttons_count=2000000000\n");
  EXPECT_EQ(huge->NavPanel->Buttons->GetCount(), 256);
}

TEST_F(OverlayTest, ExitButtonApartFollowsTheWindowOptions) {
  struct TCase {
    std::string Keys;
    bool Apart;
  };
  const TCase cases[] = {
      {"", true},
      {"opt_scr_full=0\n", false},
      {"opt_scr_full=0\nopt_withoutborder=1\n", true},
      {"opt_nav_videoexit=0\n", false},
  };
  for (const TCase& c : cases) {
    Show.Write("nav.ini", "[Common]\nVideoStyle=1\n[Fake]\nBarW=600\nBarH=50\nExitW=40\nExitH=30\n");
    TRef<TThirdSlide> o = Open(c.Keys + "opt_fcp=1\nopt_nav_inifile=" + test::N(Show.File("nav.ini")) + "\n");
    EXPECT_EQ(bool(test::FakeBar(o->NavPanel.Get())->OnExitDraw), c.Apart) << c.Keys;
    EXPECT_EQ(o->ExitImageIndex == 1, c.Apart) << c.Keys;
  }
}

// A dialog slide of the size of a 1920 x 1080 show.
TRef<TZylDialog> Dialog(test::TTestHost& host, const std::u16string& name, bool pause) {
  TRef<TZylDialog> d = New<TZylDialog>(host.Host.Get(), 0, nullptr);
  d->SetSize(TFloatSize{1920, 1080});
  d->DialogName = name;
  d->DialogPause = pause;
  return d;
}

TEST_F(OverlayTest, DialogFadesInOnlyAfterItWasDrawn) {
  test::TTestHost host;
  test::TFakeDrawer fake(64, 36);
  TRef<TThirdSlide> o = Open("");
  o->AddDialog(Dialog(host, u"help", true));
  TZylDialog* d = o->GetLastDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(o->ModifiedFlag1);
  EXPECT_TRUE(o->GetPaused());
  Now += 500;
  o->Timer(0);
  EXPECT_EQ(d->DialogOpacity, 0);  // not drawn yet: no fade
  ASSERT_TRUE(fake.Drawer->DrawItem(o.Get(), fake.Full()));
  EXPECT_TRUE(d->DialogDrawn);
  EXPECT_FALSE(o->GetModified());
  o->Timer(0);  // the fade starts now
  EXPECT_EQ(d->DialogOpacity, 0);
  Now += 100;
  o->Timer(0);
  EXPECT_FLOAT_EQ(d->DialogOpacity, 50);
  EXPECT_TRUE(o->ModifiedFlag2);
  Now += 150;
  o->Timer(0);
  EXPECT_FLOAT_EQ(d->DialogOpacity, 100);
  o->ModifiedFlag2 = false;
  Now += 10;
  o->Timer(0);
  EXPECT_FALSE(o->GetModified());  // a finished fade costs no frames

  // Closing fades out and removes it after the first step below 1 %.
  o->DeleteDialog(-1);
  o->Timer(0);
  Now += 100;
  o->Timer(0);
  EXPECT_FLOAT_EQ(d->DialogOpacity, 50);
  Now += 100;
  o->Timer(0);
  EXPECT_EQ(o->GetLastDialog(), d);
  EXPECT_FLOAT_EQ(d->DialogOpacity, 0);
  o->Timer(0);
  EXPECT_EQ(o->GetLastDialog(), nullptr);
  EXPECT_FALSE(o->Closing);
  EXPECT_FALSE(o->GetPaused());
}

TEST_F(OverlayTest, OpeningAnOpenDialogClosesItAndClosingRefusesNewOnes) {
  test::TTestHost host;
  TRef<TThirdSlide> o = Open("");
  // Closing with nothing open changes nothing, so later dialogs still open.
  o->DeleteDialog(-1);
  EXPECT_FALSE(o->Closing);
  o->AddDialog(nullptr);
  o->AddDialog(Dialog(host, u"help", true));
  o->AddDialog(Dialog(host, u"help", true));
  EXPECT_EQ(o->Dialogs.size(), 1u);
  EXPECT_TRUE(o->Closing);
  // While one fades out a new one is refused and freed.
  TRef<TZylDialog> quiz = Dialog(host, u"quiz", false);
  TZylDialog* raw = quiz.Get();
  o->AddDialog(std::move(quiz));
  EXPECT_EQ(o->Dialogs.size(), 1u);
  EXPECT_NE(o->Dialogs[0].Get(), raw);
  int32_t index = -7;
  EXPECT_EQ(o->FindDialog(u"quiz", index), nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_NE(o->FindDialog(u"help", index), nullptr);
  EXPECT_EQ(o->FindDialog(u"HELP", index), nullptr);  // names compare exactly
  // Never drawn: it does not fade and stays until drawn once.
  Now += 1000;
  o->Timer(0);
  EXPECT_EQ(o->Dialogs.size(), 1u);
  o->Dialogs[0]->DialogDrawn = true;
  o->Timer(0);
  EXPECT_TRUE(o->Dialogs.empty());
}

TEST_F(OverlayTest, ModalDialogsCloseBeforeTheShowMoves) {
  test::TTestHost host;
  TRef<TThirdSlide> o = Open("");
  o->AddDialog(Dialog(host, u"a", true));
  o->AddDialog(Dialog(host, u"free", false));
  o->AddDialog(Dialog(host, u"b", true));
  o->AddDialog(Dialog(host, u"c", true));
  TZylDialog* c = o->Dialogs[3].Get();
  o->CloseAllModalDialogs();
  // The lower ones with the pause flag go at once, the topmost fades out, the other stays.
  ASSERT_EQ(o->Dialogs.size(), 2u);
  EXPECT_EQ(o->Dialogs[0]->DialogName, u"free");
  EXPECT_EQ(o->Dialogs[1].Get(), c);
  EXPECT_TRUE(o->Closing);
  EXPECT_EQ(o->FadeIndex, 1);
  EXPECT_TRUE(o->GetPaused());
}

TEST_F(OverlayTest, PanelFadesInOnMoveAndOutAfterRest) {
  TRef<TThirdSlide> o = OpenWithPanel(
      "opt_hidenavbar=1\nopt_nav_hideinterval=2\nopt_nav_fadein=500\nopt_nav_hidefadeout=1000\nopt_cp=Top\n");
  ASSERT_TRUE(o->NavPanel);
  EXPECT_FLOAT_EQ(o->NavOpacity, 0);
  EXPECT_TRUE(o->NavHidden);
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 0);
  EXPECT_FLOAT_EQ(o->Images[0].Params.Opacity, 0);
  EXPECT_EQ(o->GetNavPanelStatus(), nps_Hiden);

  TZylActionInfo action;
  TZylObject* obj;
  bool handled;
  // The first event only records where the mouse is; the next one moves it (away from the panel).
  o->MouseProc({}, 600, 500, 0, mMove, action, obj, handled);
  o->Timer(0);
  EXPECT_TRUE(o->NavHidden);
  o->MouseProc({}, 640, 520, 0, mMove, action, obj, handled);
  EXPECT_FALSE(handled);
  o->Timer(0);  // the fade-in starts
  EXPECT_FALSE(o->NavHidden);
  EXPECT_EQ(o->GetNavPanelStatus(), nps_Visible);
  Now += 250;
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 50);
  EXPECT_FLOAT_EQ(o->Images[0].Params.Opacity, 50);
  EXPECT_TRUE(o->ModifiedFlag2);
  Now += 250;
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 100);
  // Resting 2 s counts as still moving; past it the fade-out starts.
  Now += 1500;
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);
  Now += 1;
  o->Timer(0);
  EXPECT_TRUE(o->NavHidden);
  EXPECT_FLOAT_EQ(o->NavOpacity, 100);
  Now += 300;
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 70);
  // Reversed 30 % into the fade-out: the fade-in goes on from 70 %.
  o->MouseProc({}, 700, 520, 0, mMove, action, obj, handled);
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);
  EXPECT_FLOAT_EQ(o->NavOpacity, 70);
  Now += 50;
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 80);

  // Over the panel the mouse never counts as resting.
  o->MouseProc({}, 640, 30, 0, mMove, action, obj, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(o->GetNavPanelStatus(), nps_UnderMouse);
  Now += 10000;
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);
}

TEST_F(OverlayTest, NoRestIntervalFadesOutRightAfterEveryMove) {
  TRef<TThirdSlide> o = OpenWithPanel("opt_hidenavbar=1\nopt_nav_hideinterval=0\nopt_cp=Top\n");
  TZylActionInfo action;
  TZylObject* obj;
  bool handled;
  o->MouseProc({}, 600, 500, 0, mMove, action, obj, handled);
  o->MouseProc({}, 640, 520, 0, mMove, action, obj, handled);
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);  // the move itself shows the panel
  Now += 1;
  o->Timer(0);
  EXPECT_TRUE(o->NavHidden);  // and the next step starts hiding it
  // Resting over the panel keeps it shown.
  o->MouseProc({}, 640, 30, 0, mMove, action, obj, handled);
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);
  Now += 5000;
  o->Timer(0);
  EXPECT_FALSE(o->NavHidden);
}

TEST_F(OverlayTest, WithoutHidingThePanelKeepsItsOpacity) {
  TRef<TThirdSlide> o = OpenWithPanel("opt_nav_hideinterval=0\n");
  Now += 60000;
  o->Timer(0);
  EXPECT_FLOAT_EQ(o->NavOpacity, 100);
  EXPECT_FLOAT_EQ(o->Images[0].Params.Opacity, 100);
  EXPECT_EQ(o->GetNavPanelStatus(), nps_Hiden);  // the status ignores whether the panel hides
}

// Only fades change the overlay as time goes by: a panel that hides itself, until it has faded out,
// and a dialog fading in or out. A panel that stays, or none, changes only with the mouse.
TEST_F(OverlayTest, OnlyItsFadesChangeTheOverlayAsTimeGoesBy) {
  TZylActionInfo action;
  TZylObject* obj;
  bool handled;
  EXPECT_FALSE(Open("")->ChangesWithTime()) << "no panel";
  TRef<TThirdSlide> staying = OpenWithPanel("opt_cp=Top\n");
  staying->MouseProc({}, 600, 500, 0, mMove, action, obj, handled);
  staying->MouseProc({}, 640, 520, 0, mMove, action, obj, handled);
  staying->Timer(0);
  EXPECT_FALSE(staying->ChangesWithTime()) << "a panel that never hides";

  TRef<TThirdSlide> o = OpenWithPanel("opt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_cp=Top\n");
  o->Timer(0);
  EXPECT_FALSE(o->ChangesWithTime()) << "a hiding panel, hidden";
  o->MouseProc({}, 600, 500, 0, mMove, action, obj, handled);
  o->MouseProc({}, 640, 520, 0, mMove, action, obj, handled);
  o->Timer(0);
  EXPECT_TRUE(o->ChangesWithTime()) << "a hiding panel, fading in";
  Now += 1000;
  o->Timer(0);
  EXPECT_TRUE(o->ChangesWithTime()) << "a hiding panel, shown until the mouse has rested";
  for (int i = 0; i < 5; ++i) {
    Now += 500;
    o->Timer(0);
  }
  EXPECT_FLOAT_EQ(o->NavOpacity, 0);
  EXPECT_FALSE(o->ChangesWithTime()) << "a hiding panel, faded out";

  test::TTestHost host;
  test::TFakeDrawer fake(64, 36);
  o->AddDialog(Dialog(host, u"help", true));
  EXPECT_TRUE(o->ChangesWithTime()) << "a dialog that fades in once drawn";
  ASSERT_TRUE(fake.Drawer->DrawItem(o.Get(), fake.Full()));
  o->Timer(0);
  Now += 100;
  o->Timer(0);
  EXPECT_TRUE(o->ChangesWithTime()) << "a dialog fading in";
  Now += 200;
  o->Timer(0);
  EXPECT_FALSE(o->ChangesWithTime()) << "a dialog faded in";
  o->DeleteDialog(-1);
  EXPECT_TRUE(o->ChangesWithTime()) << "a dialog fading out";
  for (int i = 0; i < 4; ++i) {
    Now += 100;
    o->Timer(0);
  }
  EXPECT_EQ(o->GetLastDialog(), nullptr);
  EXPECT_FALSE(o->ChangesWithTime()) << "the dialog gone";
}

TEST_F(OverlayTest, ResizeEmptiesThePanelPicturesUntilTheBarDrawsAgain) {
  TRef<TThirdSlide> o = OpenWithPanel("opt_hidenavbar=1\nopt_cp=Bottom\n");
  o->Timer(0);
  ASSERT_EQ(o->NavImageIndex, 0);
  ASSERT_TRUE(o->Images[0].Image);
  // The rebuilt bar of the next description paints nothing at first.
  Show.Write("nav.ini", "[Fake]\nBarW=-1\nBarH=-1\n");
  o->SetSize({640, 360}, false, false);
  EXPECT_EQ(o->RefSize, (TSize{640, 360}));
  EXPECT_EQ(o->WindowSize, (TSize{640, 360}));
  EXPECT_FALSE(o->Images[0].Image);
  test::TFakeNavBar* bar = test::FakeBar(o->NavPanel.Get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Width, 640);
  bar->BarW = 400;
  bar->BarH = 40;
  bar->Paint();
  ASSERT_TRUE(o->Images[0].Image);
  EXPECT_EQ(SlotRect(o->Images[0]), (TRect{140, 324, 500, 360}));
  EXPECT_FLOAT_EQ(o->Images[0].Params.Opacity, 0);  // its fade state kept
  // Full screen changes the size but not the reference size.
  o->SetSize({1920, 1080}, false, true);
  EXPECT_EQ(o->RefSize, (TSize{640, 360}));
}

// The mouse handling of dialog slides the tests stand in for.
struct TDialogMouseLog {
  struct TCall {
    TZylSlide* Slide;
    int32_t X, Y;
  };
  inline static std::vector<TCall> Calls;
  inline static TZylSlide* Taker = nullptr;
  static TZylObject* Proc(TZylSlide* slide, TShiftState, int32_t x, int32_t y, int32_t, TMouseAction,
                          TZylActionInfo& info, bool allowActions) {
    EXPECT_TRUE(allowActions);
    Calls.push_back({slide, x, y});
    if (slide != Taker) return nullptr;
    info = ActionInfo(tpa_Next, 0, u"");
    return slide;
  }
};

TEST_F(OverlayTest, MouseGoesToTheDialogsFromTheTopThenToThePanel) {
  test::TTestHost host;
  // The engine's unit start filled the hook; it gets it back.
  const TDialogMouseProc saved = DialogMouseProc;
  const auto restore = MakeScopeGuard([saved] { DialogMouseProc = saved; });
  DialogMouseProc = &TDialogMouseLog::Proc;
  TDialogMouseLog::Calls.clear();
  TRef<TThirdSlide> o =
      OpenWithPanel("opt_cp=Bottom\nopt_newnavbuttons_count=1\nopt_newnavbutton1=forward\n");
  o->AddDialog(Dialog(host, u"lower", true));
  TRef<TZylDialog> upper = Dialog(host, u"upper", false);
  upper->SetSize(TFloatSize{800, 800});
  o->AddDialog(upper);
  TDialogMouseLog::Taker = o->Dialogs[0].Get();
  TZylActionInfo action;
  TZylObject* obj = nullptr;
  bool handled = false;
  o->MouseProc({}, 640, 360, 1, mUp, action, obj, handled);
  // The upper one (800 x 800 fitted into 1280 x 720 as 720 x 720 at 280) did not take it; the
  // lower one (1920 x 1080 as 1280 x 720) did, and the scan stopped.
  ASSERT_EQ(TDialogMouseLog::Calls.size(), 2u);
  EXPECT_EQ(TDialogMouseLog::Calls[0].Slide, upper.Get());
  EXPECT_EQ(TDialogMouseLog::Calls[0].X, 400);
  EXPECT_EQ(TDialogMouseLog::Calls[0].Y, 400);
  EXPECT_EQ(TDialogMouseLog::Calls[1].X, 960);
  EXPECT_EQ(TDialogMouseLog::Calls[1].Y, 540);
  EXPECT_EQ(obj, o->Dialogs[0].Get());
  EXPECT_EQ(action.Action, tpa_Next);
  EXPECT_TRUE(handled);

  // On the panel: a click on its one cell, with no dialog taking it.
  TDialogMouseLog::Taker = nullptr;
  test::FakeBar(o->NavPanel.Get())->ClickOnUp = 0;
  o->MouseProc({}, 640, 700, 1, mDown, action, obj, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(action.Action, tpa_Zaglushka);
  o->MouseProc({}, 640, 700, 1, mUp, action, obj, handled);
  EXPECT_EQ(action.Action, tpa_Next);
  EXPECT_EQ(obj, nullptr);
  // Another button on the panel: no action, but handled.
  o->MouseProc({}, 640, 700, 4, mDown, action, obj, handled);
  EXPECT_EQ(action.Action, tpa_None);
  EXPECT_TRUE(handled);
  // A double click reaches no panel step.
  const size_t mouse = test::FakeBar(o->NavPanel.Get())->Mouse.size();
  o->MouseProc({}, 640, 700, 1, mDblClick, action, obj, handled);
  EXPECT_EQ(test::FakeBar(o->NavPanel.Get())->Mouse.size(), mouse);
  // Away from both (a move first: the last event lay on the panel).
  o->MouseProc({}, 10, 10, 0, mMove, action, obj, handled);
  EXPECT_FALSE(handled);
  o->MouseProc({}, 10, 10, 1, mUp, action, obj, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(action.Action, tpa_None);
}

// The hit test of dialog slides the tests stand in for: the first object of HitSlide, whatever the
// dialog, when the filter lets it.
TZylSlide* HitSlide = nullptr;
TZylObject* HitFirstObject(TZylSlide*, float x, float y, TFloatPoint& p, const TDialogHitFilter& filter) {
  p = TFloatPoint{x, y};
  TZylObject* obj = HitSlide && HitSlide->GetCount() > 0 ? HitSlide->GetItem(0) : nullptr;
  return obj && filter(obj) ? obj : nullptr;
}

TEST_F(OverlayTest, DialogActionOfTheObjectUnderTheMouse) {
  test::TTestHost host;
  TRef<TThirdSlide> o = Open("");
  const TDialogHitTestProc saved = DialogHitTestProc;
  const auto restore = MakeScopeGuard([saved] {
    DialogHitTestProc = saved;
    HitSlide = nullptr;
  });
  DialogHitTestProc = &HitFirstObject;
  TZylObject* obj = nullptr;
  EXPECT_EQ(o->GetDialogAction(5, 5, obj).Action, tpa_None);  // no dialog
  EXPECT_EQ(obj, nullptr);

  TRef<TZylSlide> slide =
      test::LoadSlideText(host.Host.Get(), test::SlideText("object B:Box\nGUID=b\nSize=10,10\nend\n"));
  ASSERT_GT(slide->GetCount(), 0);
  HitSlide = slide.Get();
  TZylObject* box = slide->GetItem(0);
  box->Action = u"nextslide";
  o->AddDialog(Dialog(host, u"quiz", false));
  EXPECT_EQ(o->GetDialogAction(5, 5, obj).Action, tpa_Next);
  EXPECT_EQ(obj, box);
  // Objects transparent for clicks are passed over.
  box->TranspForClick = true;
  EXPECT_EQ(o->GetDialogAction(5, 5, obj).Action, tpa_None);
  EXPECT_EQ(obj, nullptr);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

constexpr int32_t kW = 360, kH = 180;

// The frame of a 320 x 180 show centred in the device: hider bars of 20 pixels left and right.
TScreenState ShowState() {
  return TScreenState{TRect{0, 0, kW, kH}, TFloatRect{20, 0, 340, 180}, TFloatSize{320, 180}, {0, 0}, 0, 0};
}

// Draws the overlay over a grey background, as the root item draws it last over the slides.
TRef<TSysBitmap> DrawFrame(test::TGLDrawer& g, TThirdSlide* overlay) {
  TRef<test::TTestItem> frame = New<test::TTestItem>();
  frame->Content = [&](T3DDrawer* d) {
    d->ClearEx(TFColorA{64, 64, 64, 255}, TRect{0, 0, kW, kH});
    d->DrawItem(overlay, ShowState());
  };
  EXPECT_TRUE(g.Drawer->DrawItem(frame.Get(), ShowState()));
  return g.Frame();
}

TEST_F(OverlayTest, PictureOfLogoPanelAndFadingDialog) {
  test::TGLDrawer g(kW, kH);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  test::TTestHost host;
  const std::u16string logo = Logo("logo.png", 40, 20, TFColorA{255, 0, 0, 255});
  Show.Write("nav.ini", "[Fake]\nBarW=100\nBarH=10\n");
  Ini = test::LoadIniText(
      "[Main]\nopt_scr_width=320\nopt_scr_height=180\nopt_logo=1\nopt_logo_pos=5\n"
      "opt_logo_size=20\nopt_logo_fn=" +
      test::N(logo) + "\nopt_fcp=1\nopt_cp=Bottom\nopt_nav_inifile=" + test::N(Show.File("nav.ini")) +
      "\n[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n"
      "[dialog_1_]\nobject Container:Root\nobject B:Box\nGUID=b\nSize=100,50\n"
      "Color1=0,255,0\nColor2=0,255,0\nend\nend\n");
  TRef<TRootItem> root = New<TRootItem>(true);
  root->HiderColor = TFColor{200, 50, 10};
  TRef<TThirdSlide> o = LoadThirdSlide(Show.Accessor.Get(), Ini.Get(), TSize{320, 180}, {}, false, 10000, 1,
                                       {}, {}, {}, false, root.Get(), sRGB.Get());
  TRef<TZylDialog> dialog = New<TZylDialog>(host.Host.Get(), 0, nullptr);
  dialog->SetSize(TFloatSize{320, 180});
  dialog->LoadNew(Ini->FindSection(u"Main"), Ini->FindSection(u"dialog_1_"), Ini->FindSection(u"Times"), true,
                  0, 0, 0, false);
  dialog->DialogName = u"help";
  dialog->SetTime(0, false, true);
  o->AddDialog(dialog);

  // Drawn once while still transparent, then half way through its fade.
  TRef<TSysBitmap> first = DrawFrame(g, o.Get());
  o->Timer(0);
  Now += 100;
  o->Timer(0);
  ASSERT_FLOAT_EQ(dialog->DialogOpacity, 50);
  TRef<TSysBitmap> frame = DrawFrame(g, o.Get());
  ASSERT_TRUE(frame && first);
  test::SaveFrame(frame.Get(), "half");
  test::SaveFrame(first.Get(), "first");

  const TFColorA hider{200, 50, 10, 255}, grey{64, 64, 64, 255}, blue{255, 0, 0, 255}, red{0, 0, 255, 255},
      halfGreen{32, 160, 32, 255};
  auto in = [](int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
    return x >= l && x < r && y >= t && y < b;
  };
  // Show pixels are screen pixels less 20: the logo 72 x 36 at the top left, the bar 180 x 18 on the
  // bottom edge, both above the dialog's box of 2 : 1 fitted into the show (320 x 160).
  auto expected = [&](bool withDialog) {
    return [&, withDialog](int32_t x, int32_t y) {
      if (x < 20 || x >= 340) return hider;
      if (in(x, y, 20, 0, 92, 36)) return blue;
      if (in(x, y, 90, 162, 270, 180)) return red;
      if (withDialog && in(x, y, 20, 10, 340, 170)) return halfGreen;
      return grey;
    };
  };
  const test::TPictureCompare compare{4, 0, true};
  EXPECT_TRUE(test::MatchesFormula(first.Get(), expected(false), "first", compare));
  EXPECT_TRUE(test::MatchesFormula(frame.Get(), expected(true), "half", compare));

  // For a snapshot the panel is left out and the hider comes after all pictures.
  o->HideNavPanel = true;
  TRef<TSysBitmap> snapshot = DrawFrame(g, o.Get());
  ASSERT_TRUE(snapshot);
  test::SaveFrame(snapshot.Get(), "nopanel");
  EXPECT_TRUE(test::MatchesFormula(
      snapshot.Get(),
      [&](int32_t x, int32_t y) {
        return in(x, y, 90, 162, 270, 180) ? (y < 170 ? halfGreen : grey) : expected(true)(x, y);
      },
      "nopanel", compare));
}

TEST_F(OverlayTest, PictureOfThePanelAboveTheHider) {
  test::TGLDrawer g(kW, kH);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  Show.Write("nav.ini", "[Fake]\nBarW=100\nBarH=10\n");
  Ini = test::LoadIniText(
      "[Main]\nopt_scr_width=320\nopt_scr_height=180\nopt_fcp=1\nopt_cp=Left-Bottom\n"
      "opt_nav_inifile=" +
      test::N(Show.File("nav.ini")) + "\n");
  TRef<TRootItem> root = New<TRootItem>(true);
  root->HiderColor = TFColor{200, 50, 10};
  // The viewer is wider than the show: the panel's space starts at the viewer's left edge, in the
  // hider bar, and the bar drawn after the hider shows there.
  TRef<TThirdSlide> o = LoadThirdSlide(Show.Accessor.Get(), Ini.Get(), TSize{kW, kH}, {}, false, 10000, 1, {},
                                       {}, {}, false, root.Get(), sRGB.Get());
  TRef<TSysBitmap> frame = DrawFrame(g, o.Get());
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "panel");
  const TFColorA hider{200, 50, 10, 255}, grey{64, 64, 64, 255}, red{0, 0, 255, 255};
  const test::TPictureCompare compare{4, 0, true};
  EXPECT_TRUE(test::MatchesFormula(
      frame.Get(),
      [&](int32_t x, int32_t y) {
        if (x < 180 && y >= 162) return red;
        return x < 20 || x >= 340 ? hider : grey;
      },
      "panel", compare));
  // Left out for a snapshot: the hider comes after all pictures.
  o->HideNavPanel = true;
  TRef<TSysBitmap> snapshot = DrawFrame(g, o.Get());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(test::MatchesFormula(
      snapshot.Get(), [&](int32_t x, int32_t) { return x < 20 || x >= 340 ? hider : grey; }, "snapshot",
      compare));
}

TEST_F(OverlayTest, PictureOfALogoThroughItsProfile) {
  test::TGLDrawer g(kW, kH);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  const TFColorA colour{60, 60, 200, 255};  // red 200 in AdobeRGB
  const std::u16string logo = Logo("adobe.png", 40, 20, colour);
  TRef<TImage> shared = Show.Accessor->GetImage(logo);
  ASSERT_TRUE(shared && shared->Store);
  shared->Store->ColorProfile = AdobeRGB;
  Ini = test::LoadIniText(
      "[Main]\nopt_scr_width=320\nopt_scr_height=180\nopt_logo=1\nopt_logo_pos=4\n"
      "opt_logo_size=50\nopt_logo_fn=" +
      test::N(logo) + "\n");
  TRef<TThirdSlide> o = LoadThirdSlide(Show.Accessor.Get(), Ini.Get(), TSize{320, 180}, {}, false, 10000, 1,
                                       {}, {}, {}, false, nullptr, sRGB.Get());
  ASSERT_TRUE(o->LogoLUT);
  // The colour as the transform turns it.
  TRef<TColorTransform> t = GetColorTransform(AdobeRGB.Get(), sRGB.Get());
  ASSERT_TRUE(t);
  TRef<TSysBitmap> one = AllocSysBitmap(1, 1, PF_BGRA8);
  one->Pixels32[0][0] = colour;
  t->ApplyProfile(one.Get());
  const TFColorA turned = one->Pixels32[0][0];
  ASSERT_GT(std::abs(int(turned.R) - int(colour.R)) + std::abs(int(turned.G) - int(colour.G)) +
                std::abs(int(turned.B) - int(colour.B)),
            12);
  TRef<TSysBitmap> frame = DrawFrame(g, o.Get());
  ASSERT_TRUE(frame);
  test::SaveFrame(frame.Get(), "profile");
  // The logo is 90 high and 180 wide, centred on the show.
  const TFColorA centre = test::PixelAt(frame.Get(), 180, 90);
  EXPECT_NEAR(centre.R, turned.R, 4);
  EXPECT_NEAR(centre.G, turned.G, 4);
  EXPECT_NEAR(centre.B, turned.B, 4);
  // A hidden logo is not drawn.
  o->HideLogo = true;
  TRef<TSysBitmap> hidden = DrawFrame(g, o.Get());
  ASSERT_TRUE(hidden);
  EXPECT_EQ(test::PixelAt(hidden.Get(), 180, 90), (TFColorA{64, 64, 64, 255}));
}

}  // namespace
}  // namespace orv
