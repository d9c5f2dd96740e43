// The engine's overlay and navigation panel with the player's own bar kinds behind the bar factory:
// a show's keys choose, place and feed the skinned and the video bar, and clicks on their real
// pictures come back as show actions.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ZylThirdSlide3.h"
#include "imaging/qxColorProfile.h"
#include "player/NavBar2.h"
#include "player/VideoNavBar.h"
#include "player/tests/NavBarTestOwner.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

using test::Opaque;
using test::TPiece;

class OverlayBars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FtUseFontConfigFile(ORV_TEST_FONTS_CONF)); }

  void SetUp() override {
    Accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    // The skinned bar: one cell holding the buttons "home" and "forward", each 30 x 32 on a 40 high bar.
    test::WritePicture(Dir.File("cells.png"), 8, 40, {{TRect{0, 0, 8, 40}, Opaque(40, 40, 40)}});
    test::WritePicture(Dir.File("a.png"), 46, 128, {{TRect{0, 0, 46, 128}, Opaque(200, 100, 0)}});
    test::WriteText(
        Dir.File("classic.ini"),
        "[Common]\nColsCount=1\nRowsCount=1\n"
        "[CellWithObjects]\nCell=1,1\nLeftOffset=10\nTopOffset=4\nRightOffset=10\nBottomOffset=4\n"
        "[Cell(1:1)]\nBounds=0,0,8,40\nflnm_Texture=cells.png\nTextureType=Repeat\n"
        "[Objects]\nCount=2\n[Object1]\nSpace=5\n[Object2]\nSpace=5\n" +
            Button("home") + Button("forward"));
    // The video bar.
    test::WritePicture(Dir.File("back.png"), 20, 40, {{TRect{0, 0, 20, 40}, Opaque(30, 30, 60)}});
    test::WritePicture(Dir.File("line.png"), 10, 8, {{TRect{0, 0, 10, 8}, Opaque(120, 120, 120)}});
    test::WritePicture(Dir.File("thumb.png"), 12, 12, {{TRect{0, 0, 12, 12}, Opaque(250, 220, 0)}});
    std::vector<TPiece> strip;
    for (int32_t i = 0; i < 7; ++i)
      strip.push_back({TRect{32 * i, 0, 32 * i + 32, 32}, Opaque(0, 30 * i, 200)});
    for (const char* n : {"normal.png", "hover.png", "click.png"})
      test::WritePicture(Dir.File(n), 224, 32, strip);
    test::WriteText(Dir.File("video.ini"),
                    "[Common]\nVideoStyle=1\nDefaultScale=7\nflnm_back=back.png\n"
                    "[Pixel positions]\nBarSize=600,40\nBtnSize=32,32\nDigitSize=8,16\nTrackHeight=8\n"
                    "VolumeControlLength=80\nLeftSpace=4\nButtonsTrackSpace=6\nTrackDigitsSpace=6\n"
                    "DigitsSoundBtnSpace=6\nSoundBtnTrackSpace=6\nRightSpace=4\n"
                    "[Trackbar]\nflnm_Line=line.png\nflnm_Polzun=thumb.png\n"
                    "[Buttons]\nflnm_Normal=normal.png\nflnm_Hover=hover.png\nflnm_Click=click.png\n");
  }

  static std::string Button(const std::string& name) {
    return "[Action-" + name +
           "]\nBgTextureNormalBounds=0,0,30,32\nflnm_BgTextureNormal=a.png\n"
           "BtnTextureNormalBounds=30,0,16,16\nflnm_BtnTextureNormal=a.png\n";
  }

  TRef<TThirdSlide> Open(const std::string& keys) {
    Ini = test::LoadIniText("[Main]\nopt_fcp=1\n" + keys);
    return LoadThirdSlide(Accessor.Get(), Ini.Get(), TSize{1920, 1080}, {}, false, 60000, 0.5, {}, {}, {},
                          false, nullptr, sRGB.Get());
  }
  std::string Skin(const std::string& name) const { return "opt_nav_inifile=" + Dir.File(name) + "\n"; }

  // A click (press and release) in overlay pixels: the action of the press or of the release (the
  // video bar acts on the press, the skinned bar on the release).
  TZylActionInfo Click(TThirdSlide* o, int32_t x, int32_t y, int32_t button = 1) {
    TZylActionInfo action, result;
    TZylObject* obj = nullptr;
    bool handled = false;
    o->MouseProc({}, x, y, 0, mMove, action, obj, handled);
    for (const TMouseAction step : {mDown, mUp}) {
      o->MouseProc({}, x, y, button, step, action, obj, handled);
      EXPECT_TRUE(handled);
      if (action.Action != tpa_Zaglushka && action.Action != tpa_None) result = action;
    }
    return result;
  }

  test::TTempDir Dir;
  TRef<TFileAccessor> Accessor;
  TRef<TIniFile> Ini;
};

TEST_F(OverlayBars, ClassicBarPlacedAndClicked) {
  TRef<TThirdSlide> o =
      Open(Skin("classic.ini") +
           "opt_cp=rIGHT-bOTTOM\nopt_nav_wndbottom=0\nopt_newnavbuttons_count=3\nopt_newnavbutton1=home\n"
           "opt_newnavbutton2=unknown\nopt_newnavbutton3=forward\n");
  ASSERT_TRUE(o->NavPanel);
  auto* bar = dynamic_cast<TNavBar*>(o->NavPanel->NavBar.Get());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Order.size(), 2u);  // the unknown name is skipped
  ASSERT_TRUE(bar->Buffer);
  const TRect r = o->NavPanel->BarRect;
  // 1080 x 10 % high, its aspect kept, in the right bottom corner of the show.
  EXPECT_EQ(r.Bottom - r.Top, 108);
  EXPECT_EQ(r.Right - r.Left, int32_t(std::nearbyint(108.0 * bar->Buffer->Width / bar->Buffer->Height)));
  EXPECT_EQ(r.Right, 1920);
  EXPECT_EQ(r.Bottom, 1080);
  ASSERT_EQ(o->NavImageIndex, 0);
  EXPECT_EQ(o->Images[0].Image->Params.Size, (TSize{bar->Buffer->Width, bar->Buffer->Height}));

  const double k = double(r.Right - r.Left) / bar->Buffer->Width;
  const std::vector<TZylAction> expected{tpa_GoToSlide, tpa_Next};
  for (int32_t i = 0; i < 2; ++i) {
    const TRect b = bar->Objects->GetObject(i)->GetRect();
    const TZylActionInfo action = Click(o.Get(), r.Left + int32_t((b.Left + b.Right) * 0.5 * k),
                                        r.Top + int32_t((b.Top + b.Bottom) * 0.5 * k));
    EXPECT_EQ(action.Action, expected[size_t(i)]) << i;
    EXPECT_EQ(action.Index, 0);
  }
  // The right button on the bar: no action, but the panel took it.
  const TRect b = bar->Objects->GetObject(0)->GetRect();
  EXPECT_EQ(Click(o.Get(), r.Left + int32_t((b.Left + 2) * k), r.Top + int32_t((b.Top + 2) * k), 4).Action,
            tpa_None);
  EXPECT_EQ(o->GetNavPanelStatus(), nps_UnderMouse);
}

TEST_F(OverlayBars, VideoBarOnTheBottomEdgeWithItsExitButtonApart) {
  TRef<TThirdSlide> o = Open(Skin("video.ini") + "opt_nav_usevideoscale=1\n");
  ASSERT_TRUE(o->NavPanel);
  auto* bar = dynamic_cast<TVideoNavBar*>(o->NavPanel->NavBar.Get());
  ASSERT_NE(bar, nullptr);
  ASSERT_FALSE(bar->Disabled);
  ASSERT_TRUE(bar->Buffer && bar->ExitBuffer);
  const TRect r = o->NavPanel->BarRect;
  EXPECT_EQ(r.Right - r.Left, bar->Buffer->Width);
  EXPECT_EQ(r.Bottom - r.Top, bar->Buffer->Height);
  EXPECT_EQ(r.Bottom, 1080);
  EXPECT_EQ(r.Left + r.Right, 1920);
  const TRect e = o->NavPanel->ExitRect;
  EXPECT_EQ(e.Right, 1920);
  EXPECT_EQ(e.Top, 0);
  EXPECT_EQ(e.Right - e.Left, bar->ExitBuffer->Width);
  EXPECT_EQ(o->NavImageIndex, 0);
  EXPECT_EQ(o->ExitImageIndex, 1);

  // Play and pause first on the bar, the exit button in the upper half of the screen.
  EXPECT_EQ(Click(o.Get(), r.Left + bar->LeftSpace + bar->BtnSize.cx / 2, (r.Top + r.Bottom) / 2).Action,
            tpa_Pause);
  EXPECT_EQ(Click(o.Get(), (e.Left + e.Right) / 2, (e.Top + e.Bottom) / 2).Action, tpa_Exit);
  EXPECT_TRUE(o->NavPanel->IsExitArea());
}

TEST_F(OverlayBars, ResizeRebuildsTheBarForTheNewWidth) {
  TRef<TThirdSlide> o = Open(Skin("classic.ini") + "opt_cp=Bottom\n");
  ASSERT_TRUE(o->NavPanel && o->NavPanel->NavBar);
  o->SetSize({800, 600}, false, false);
  ASSERT_TRUE(o->NavPanel->NavBar);
  const TRect r = o->NavPanel->BarRect;
  EXPECT_EQ(r.Bottom, 600);
  EXPECT_EQ(r.Bottom - r.Top, 60);
  ASSERT_TRUE(o->Images[size_t(o->NavImageIndex)].Image);
}

}  // namespace
}  // namespace orv
