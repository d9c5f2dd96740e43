// The navigation panel with a bar of the test's making: the description file chooses the kind, the
// bar is driven in its owner's order, its pictures are placed on the overlay's drawing space, and
// mouse events on them reach the bar in its own pixels and come back as show actions.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ZylNavigationPanel3.h"
#include "engine/ZylTextTypes.h"
#include "engine/tests/NavPanelTestSupport.h"

namespace orv {
namespace {

using test::TFakeNavBar;

struct TPictureCall {
  TImage* Image;
  TRect Rect;
  int32_t IndexIn;
};

// Stands in for the overlay: numbers the pictures it receives.
class TPictureSink {
 public:
  void DrawBar(TImage* image, const TBitmapExtParams&, const TRect& rect, int32_t& index) {
    Bars.push_back({image, rect, index});
    if (index == -1) index = Next++;
  }
  void DrawExit(TImage* image, const TBitmapExtParams&, const TRect& rect, int32_t& index) {
    Exits.push_back({image, rect, index});
    if (index == -1) index = Next++;
  }
  std::vector<TPictureCall> Bars, Exits;
  int32_t Next = 0;
};

class NavPanelTest : public ::testing::Test {
 protected:
  TRef<TNavPanel> MakePanel(const std::string& description, const TRect& screen, float viewScale = 10,
                            TTextCommentAlign align = tca_Bottom, std::vector<std::u16string> buttons = {},
                            bool useVideoScale = false, bool videoExit = true) {
    Show.Write("nav.ini", description);
    TRef<TNavPanel> panel = New<TNavPanel>();
    panel->FileAccessor = Show.Accessor;
    panel->OnDrawBar = TOnDrawOverlayImage::Of<&TPictureSink::DrawBar>(&FSink);
    panel->OnDrawExit = TOnDrawOverlayImage::Of<&TPictureSink::DrawExit>(&FSink);
    if (!buttons.empty()) {
      panel->Buttons = New<TStringList>();
      for (const std::u16string& b : buttons) panel->Buttons->Add(b);
    }
    TFloatPoint position, anchor;
    AlignOffsetToPosition(align, 0, position, anchor);
    panel->SetScreenRect(viewScale, position, anchor, screen);
    panel->InitNavBar(Show.File("nav.ini"), 60000, 0.25, useVideoScale, videoExit);
    return panel;
  }

  test::TFakeNavBarKinds FKinds;
  test::TShowFolder Show;
  TPictureSink FSink;
};

TEST_F(NavPanelTest, DescriptionFileChoosesTheKindAndDrivesTheBarInOrder) {
  TRef<TNavPanel> panel = MakePanel("[Common]\nVideoStyle=0\n", {0, 0, 1920, 1080}, 10, tca_Bottom,
                                    {u"forward", u"nosuchcell", u"HOME", u""});
  TFakeNavBar* bar = test::FakeBar(panel.Get());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(test::TFakeNavBar::Kinds, std::vector<std::u16string>{u""});
  EXPECT_EQ(bar->Calls, (std::vector<std::string>{"Init", "SetBufferWidth", "SetVertScale", "SetOrder",
                                                  "SetTime", "SetVolume"}));
  EXPECT_EQ(bar->Width, 1920);
  EXPECT_GT(bar->VertScale, 0);
  // Names the bar does not know are skipped.
  EXPECT_EQ(bar->Order, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(bar->Time, 0);
  EXPECT_EQ(bar->Volume, 0.25);
  EXPECT_EQ(bar->OnGetTotalTime(bar), 60000);
  // The classic bar has no exit button apart.
  EXPECT_FALSE(bar->OnExitDraw);
  EXPECT_FALSE(bar->OnIsExitArea);
  // Its cell pictures come from the show's files: a missing one gives the accessor's error picture.
  EXPECT_EQ(bar->Folder, Show.File(""));
  EXPECT_TRUE(bar->CellPicture);

  TRef<TNavPanel> video = MakePanel("[Common]\nVideoStyle=1\n", {0, 0, 1920, 1080}, 10, tca_Bottom, {}, true);
  TFakeNavBar* vbar = test::FakeBar(video.Get());
  ASSERT_NE(vbar, nullptr);
  EXPECT_EQ(test::TFakeNavBar::Kinds.back(), u"video");
  EXPECT_EQ(vbar->Calls, (std::vector<std::string>{"Init", "SetBufferWidth", "SetBufferHeight", "SetOrder",
                                                   "SetTime", "SetVolume"}));
  EXPECT_EQ(vbar->Height, 108);  // 1080 x 10 %
  EXPECT_TRUE(vbar->Order.empty());
  EXPECT_TRUE(vbar->OnExitDraw);
  EXPECT_TRUE(vbar->OnIsExitArea);
}

TEST_F(NavPanelTest, FolderOfTheDescriptionFile) {
  struct TCase {
    std::u16string Name, Folder;
  };
  const TCase cases[] = {
      {u"/show/skins/nav.ini", u"/show/skins/"},
      {u"skins\\nav.ini", u"skins\\"},
      // Without a leading "/" the separator sought is "\".
      {u"skins/nav.ini", u""},
      {u"nav.ini", u""},
      {u"", u""},
  };
  for (const TCase& c : cases) {
    TRef<TNavPanel> panel = New<TNavPanel>();
    // A source that answers every name with the same description.
    struct TOneFile : TFileSource {
      TRef<TStream> GetStreamInt(const std::u16string&) override {
        TRef<TMemoryStream> s = New<TMemoryStream>();
        static constexpr uint8_t kText[] = {'[', 'C', ']', '\n'};
        s->WriteBuffer(kText);
        s->SetPosition(0);
        return s;
      }
    };
    TRef<TFileSource> source = New<TOneFile>();
    panel->FileAccessor = New<TFileAccessor>(source.Get());
    panel->InitNavBar(c.Name, 0, 1, false, false);
    ASSERT_NE(test::FakeBar(panel.Get()), nullptr);
    EXPECT_EQ(test::FakeBar(panel.Get())->Folder, c.Folder) << test::N(c.Name);
  }
}

TEST_F(NavPanelTest, NoBarWithoutDescriptionFileOrBarKinds) {
  TRef<TNavPanel> panel = New<TNavPanel>();
  panel->FileAccessor = Show.Accessor;
  panel->SetScreenRect(10, {0, 0}, {0, 0}, {0, 0, 800, 600});
  panel->InitNavBar(Show.File("missing.ini"), 0, 1, false, true);
  EXPECT_FALSE(panel->NavBar);
  TZylActionInfo action = ActionInfo(tpa_Print, 3, u"");
  panel->MouseDown1(nullptr, 1, {}, 400, 590, action);
  panel->MouseUp1(nullptr, 1, {}, 400, 590, action);
  EXPECT_EQ(action.Action, tpa_Print);  // not on the panel: left alone
  EXPECT_TRUE(FSink.Bars.empty());

  AllocNavBar = nullptr;
  Show.Write("nav.ini", "[Common]\n");
  panel->InitNavBar(Show.File("nav.ini"), 0, 1, false, true);
  EXPECT_FALSE(panel->NavBar);
}

TEST_F(NavPanelTest, ClassicBarPlacement) {
  struct TCase {
    TRect Screen;
    float Scale;
    TTextCommentAlign Align;
    TRect Expected;
  };
  // The bar's picture is 400 x 40: shown 108 high on a 1080 screen at 10 %, 1080 wide.
  const TCase cases[] = {
      {{0, 0, 1920, 1080}, 10, tca_Bottom, {420, 972, 1500, 1080}},
      {{0, 0, 1920, 1080}, 10, tca_RightBottom, {840, 972, 1920, 1080}},
      {{0, 0, 1920, 1080}, 10, tca_LeftTop, {0, 0, 1080, 108}},
      {{0, 0, 1920, 1080}, 10, tca_Center, {420, 486, 1500, 594}},
      {{0, 0, 1280, 720}, 20, tca_Top, {-80, 0, 1360, 144}},
  };
  for (const TCase& c : cases) {
    FSink.Bars.clear();
    TRef<TNavPanel> panel = MakePanel("[Fake]\nBarW=400\nBarH=40\n", c.Screen, c.Scale, c.Align);
    ASSERT_EQ(FSink.Bars.size(), 1u);
    EXPECT_EQ(FSink.Bars[0].Rect, c.Expected) << int(c.Align);
    EXPECT_EQ(panel->BarRect, c.Expected);
    EXPECT_EQ(panel->BarIndex, FSink.Next - 1);
    // The picture shows the bar's bitmap.
    ASSERT_TRUE(FSink.Bars[0].Image);
    EXPECT_EQ(FSink.Bars[0].Image->Params.Size, (TSize{400, 40}));
  }
}

TEST_F(NavPanelTest, LaterPicturesReplaceTheFirst) {
  TRef<TNavPanel> panel = MakePanel("[Fake]\nBarW=400\nBarH=40\n", {0, 0, 1920, 1080});
  ASSERT_EQ(FSink.Bars.size(), 1u);
  EXPECT_EQ(FSink.Bars[0].IndexIn, -1);
  test::FakeBar(panel.Get())->Paint();
  ASSERT_EQ(FSink.Bars.size(), 2u);
  EXPECT_EQ(FSink.Bars[1].IndexIn, panel->BarIndex);
}

TEST_F(NavPanelTest, BarPictureWithoutAreaGivesNoPicture) {
  for (const char* size : {"BarW=400\nBarH=0\n", "BarW=0\nBarH=40\n"}) {
    FSink.Bars.clear();
    TRef<TNavPanel> panel = MakePanel(std::string("[Fake]\n") + size, {0, 0, 1920, 1080});
    EXPECT_TRUE(FSink.Bars.empty()) << size;
    EXPECT_EQ(panel->BarIndex, -1);
  }
}

TEST_F(NavPanelTest, NoPictureBeforeTheScreenRectangle) {
  Show.Write("nav.ini", "[Fake]\nBarW=400\nBarH=40\n");
  TRef<TNavPanel> panel = New<TNavPanel>();
  panel->FileAccessor = Show.Accessor;
  panel->OnDrawBar = TOnDrawOverlayImage::Of<&TPictureSink::DrawBar>(&FSink);
  panel->InitNavBar(Show.File("nav.ini"), 0, 1, false, true);
  ASSERT_TRUE(panel->NavBar);
  EXPECT_TRUE(FSink.Bars.empty());
}

TEST_F(NavPanelTest, VideoBarAtItsOwnSizeWithTheExitButtonApart) {
  TRef<TNavPanel> panel = MakePanel("[Common]\nVideoStyle=1\n[Fake]\nBarW=600\nBarH=50\nExitW=40\nExitH=30\n",
                                    {0, 0, 1920, 1080}, 10, tca_LeftTop, {}, true, true);
  ASSERT_EQ(FSink.Bars.size(), 1u);
  EXPECT_EQ(panel->BarRect, (TRect{660, 1030, 1260, 1080}));
  ASSERT_EQ(FSink.Exits.size(), 1u);
  EXPECT_EQ(panel->ExitRect, (TRect{1880, 0, 1920, 30}));
  EXPECT_NE(panel->ExitIndex, panel->BarIndex);
  EXPECT_TRUE(panel->GetMouseInPanel(1900, 10));
  EXPECT_TRUE(panel->GetMouseInPanel(660, 1030));
  EXPECT_FALSE(panel->GetMouseInPanel(1260, 1030));  // right edge excluded

  // Without the exit button in use there is none apart.
  FSink.Exits.clear();
  TRef<TNavPanel> noExit =
      MakePanel("[Common]\nVideoStyle=1\n[Fake]\nBarW=600\nBarH=50\nExitW=40\nExitH=30\n", {0, 0, 1920, 1080},
                10, tca_LeftTop, {}, true, false);
  EXPECT_TRUE(FSink.Exits.empty());
  EXPECT_FALSE(noExit->VideoExitArea(10, 10));
}

TEST_F(NavPanelTest, ClickedCellsBecomeActions) {
  struct TCase {
    bool Video;
    int32_t Click;
    TZylAction Expected;
  };
  // Order: every cell of the fake bar in its own order ("HOME" in capitals acts as "home").
  const TCase cases[] = {
      {false, 0, tpa_GoToSlide}, {false, 1, tpa_Next},       {false, 2, tpa_Prev},  {false, 3, tpa_Print},
      {false, 4, tpa_Pause},     {false, 5, tpa_Help},       {false, 6, tpa_Exit},  {false, 7, tpa_Zaglushka},
      {false, 8, tpa_Zaglushka}, {false, -1, tpa_Zaglushka}, {true, -1, tpa_Pause}, {true, -2, tpa_Exit},
      {true, 0, tpa_GoToSlide},
  };
  for (const TCase& c : cases) {
    TRef<TNavPanel> panel = MakePanel(
        std::string(c.Video ? "[Common]\nVideoStyle=1\n" : "") + "[Fake]\nBarW=400\nBarH=40\n",
        {0, 0, 1920, 1080}, 10, tca_Bottom,
        {u"HOME", u"forward", u"backward", u"print", u"pause", u"help", u"exit", u"slides"}, c.Video, false);
    test::FakeBar(panel.Get())->ClickOnUp = c.Click;
    const int32_t x = (panel->BarRect.Left + panel->BarRect.Right) / 2, y = panel->BarRect.Top + 5;
    TZylActionInfo action = ActionInfo(tpa_Print, 9, u"");
    panel->MouseDown1(nullptr, 1, {}, x, y, action);
    EXPECT_EQ(action.Action, tpa_Zaglushka);
    panel->MouseUp1(nullptr, 1, {}, x, y, action);
    EXPECT_EQ(action.Action, c.Expected) << c.Video << " " << c.Click;
    // "home" goes to the first slide: the empty action's index.
    EXPECT_EQ(action.Index, 0);
  }
}

TEST_F(NavPanelTest, MouseReachesTheBarInItsPixels) {
  // 400 x 40 shown on (420, 972, 1500, 1080): 2.7 screen pixels per bar pixel.
  TRef<TNavPanel> panel = MakePanel("[Fake]\nBarW=400\nBarH=40\n", {0, 0, 1920, 1080});
  TFakeNavBar* bar = test::FakeBar(panel.Get());
  TZylActionInfo action;
  panel->MouseMove1(nullptr, {}, 100, 100, action);  // away from the panel: not passed on
  EXPECT_TRUE(bar->Mouse.empty());
  EXPECT_FALSE(panel->MouseOver);
  action = DefAction;
  panel->MouseMove1(nullptr, {}, 960, 1026, action);
  ASSERT_EQ(bar->Mouse.size(), 1u);
  EXPECT_EQ(bar->Mouse[0].X, 200);
  EXPECT_EQ(bar->Mouse[0].Y, 20);
  EXPECT_EQ(bar->Mouse[0].Action, mMove);
  EXPECT_TRUE(panel->MouseOver);
  EXPECT_EQ(action.Action, tpa_Zaglushka);

  // Another button than the left one is not passed on; the caller's action stays as it was.
  action = ActionInfo(tpa_Help, 0, u"");
  panel->MouseDown1(nullptr, 4, {}, 960, 1026, action);
  EXPECT_EQ(bar->Mouse.size(), 1u);
  EXPECT_EQ(action.Action, tpa_Help);
  EXPECT_TRUE(panel->MouseOver);

  // A press on the panel keeps the bar receiving moves and the release away from it.
  panel->MouseDown1(nullptr, 1, {}, 421, 973, action);
  EXPECT_TRUE(panel->Pressed);
  panel->MouseMove1(nullptr, {}, 5, 5, action);  // MouseOver still set from the press
  panel->MouseMove1(nullptr, {}, 6, 5, action);  // only Pressed now
  action = ActionInfo(tpa_Help, 0, u"");
  panel->MouseUp1(nullptr, 1, {}, 7, 5, action);
  EXPECT_FALSE(panel->Pressed);
  ASSERT_EQ(bar->Mouse.size(), 5u);
  EXPECT_EQ(bar->Mouse[1].Action, mDown);
  EXPECT_EQ(bar->Mouse[1].X, 0);  // 400 x 1 / 1080 rounds to 0
  EXPECT_EQ(bar->Mouse[4].Action, mUp);
  EXPECT_EQ(bar->Mouse[4].X, -153);  // 400 x (7 - 420) / 1080 = -152.96
  // Off the panel the step acted but carries no action.
  EXPECT_EQ(action.Action, tpa_None);
  action = ActionInfo(tpa_Help, 0, u"");
  panel->MouseMove1(nullptr, {}, 8, 5, action);
  EXPECT_EQ(bar->Mouse.size(), 5u);
  EXPECT_EQ(action.Action, tpa_Help);
}

TEST_F(NavPanelTest, UpperHalfGoesToTheExitButton) {
  TRef<TNavPanel> panel = MakePanel("[Common]\nVideoStyle=1\n[Fake]\nBarW=600\nBarH=50\nExitW=40\nExitH=30\n",
                                    {0, 0, 1920, 1080}, 10, tca_Bottom, {}, true, true);
  TFakeNavBar* bar = test::FakeBar(panel.Get());
  TZylActionInfo action;
  // On the exit picture (1880, 0, 1920, 30): 40 x 30 pixels, one to one.
  panel->MouseMove1(nullptr, {}, 1890, 12, action);
  ASSERT_EQ(bar->Mouse.size(), 1u);
  EXPECT_EQ(bar->Mouse[0].X, 10);
  EXPECT_EQ(bar->Mouse[0].Y, 12);
  EXPECT_TRUE(panel->IsExitArea());
  EXPECT_TRUE(bar->OnIsExitArea());
  // On the bar in the lower half.
  panel->MouseMove1(nullptr, {}, 960, 1055, action);
  ASSERT_EQ(bar->Mouse.size(), 2u);
  EXPECT_EQ(bar->Mouse[1].X, 300);
  EXPECT_EQ(bar->Mouse[1].Y, 25);
  EXPECT_FALSE(panel->IsExitArea());
}

}  // namespace
}  // namespace orv
