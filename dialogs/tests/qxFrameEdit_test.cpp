// The framed edit box in a real window: its layout per button mode, the part pictures with their
// ids and the arrow's exact pixels read back from the window, disabling, the required size, and the
// repeat of a held button on the timers' test clock.

#include "dialogs/qxFrameEdit.h"

#include <vector>

#include <gtest/gtest.h>

#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

class EditBoxTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(200, 60, false);
  }
  void TearDown() override {
    Box = nullptr;
    TControlWindowTest::TearDown();
  }
  TFrameEdit* Make(int32_t mode) {
    Box = AllocFrameEdit(Root()->AddFrame(), u"box");
    Box->SetAutoHeight(false);
    Box->SetBtnMode(mode);
    Box->SetBoundsRect(TRect{10, 10, 110, 34});
    return Box.Get();
  }
  TRef<TFrameEdit> Box;
};

TEST_F(EditBoxTest, LayoutFollowsTheButtonMode) {
  Make(0);
  EXPECT_EQ(Box->fInfo.Count, 1);
  EXPECT_EQ(Box->fInfo.TextRect, (TRect{5, 4, 95, 20}));
  EXPECT_EQ(Box->fEdit->GetBounds(), (TRect{5, 4, 95, 20}));
  Box->SetBtnMode(2);
  EXPECT_EQ(Box->fInfo.Count, 3);
  EXPECT_EQ(Box->fInfo.Parts[2].Rect, (TRect{80, 2, 98, 12}));
  EXPECT_EQ(Box->fInfo.Parts[1].Rect, (TRect{80, 12, 98, 22}));
  EXPECT_EQ(Box->fInfo.TextRect, (TRect{5, 4, 77, 20}));
  EXPECT_EQ(Box->fInfo.InnerRect, (TRect{2, 2, 80, 22}));
  Box->SetBtnMode(1);
  EXPECT_EQ(Box->fInfo.Parts[1].Rect, (TRect{80, 2, 98, 22}));
  Box->SetBtnMode(5);
  EXPECT_EQ(Box->fBtnMode, 0);
  EXPECT_EQ(Box->fInfo.TextRect, (TRect{5, 4, 95, 20}));
  EXPECT_EQ(Box->fParts[1].Image, nullptr) << "pictures of parts beyond the count are freed";
  EXPECT_EQ(Box->fStyle->GetSize(50, 16, 1), (TSize{78, 24}));
  EXPECT_EQ(Box->fStyle->GetSize(50, 16, 0), (TSize{60, 24}));
  EXPECT_EQ(GetEditTheme(Styles()).Get(), Box->fStyle.Get()) << "one style per sheet and scale";
  // Sizes of nothing draw nothing.
  TRef<TImage> image;
  EXPECT_TRUE(Box->fStyle->UpdatePartImage(image, 0, 0, 24, 0, 0, false, true));
  EXPECT_EQ(image, nullptr);
  Box->SetBoundsRect(TRect{10, 10, 10, 10});
  Box->SetBoundsRect(TRect{10, 10, 5, 5});
  Paint();
}

TEST_F(EditBoxTest, PartPicturesCarryTheirStateAndTheArrowIsExact) {
  Make(1);
  ASSERT_NE(Box->fParts[0].Image, nullptr);
  EXPECT_EQ(Box->fParts[0].Image->Params.FileName, u"DefEditTh:100,24,0,FT");
  EXPECT_EQ(Box->fParts[1].Image->Params.FileName, u"DefEditTh:18,20,0,FT");
  Hover(150, 50);
  TRef<TSysBitmap> frame = PaintAndKeep("editbox_mode1.png");
  ASSERT_NE(frame, nullptr);
  const TFColor t = Styles()->DefFont.Colors.Text;
  const TFColorA ink = Rgb(t.R, t.G, t.B);
  // The down arrow: rows 10 .. 14 of the box, runs of 9, 7, 5, 3 and 1 centred in the button.
  const int32_t left = 10 + 80;
  const int32_t runs[] = {9, 7, 5, 3, 1};
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t y = 10 + 10 + i;
    int32_t n = 0;
    int32_t first = -1;
    for (int32_t x = left; x < left + 18; ++x)
      if (test::PixelAt(frame.Get(), x, y) == ink) {
        ++n;
        if (first < 0) first = x;
      }
    EXPECT_EQ(n, runs[i]) << "row " << i;
    EXPECT_EQ(first, left + (18 - runs[i]) / 2) << "row " << i;
  }
  EXPECT_NE(test::PixelAt(frame.Get(), left + 8, 10 + 9), ink) << "nothing above the arrow";
  EXPECT_NE(test::PixelAt(frame.Get(), left + 8, 10 + 15), ink) << "nothing below the arrow";

  // Under the mouse the frame fades to the accent over 50 ms, and back over 30 ms.
  test::TTestClockScope::Now = 20000;
  Hover(10 + 20, 10 + 10);
  EXPECT_TRUE(Box->IsAnimated());
  PulseAt(20025);
  EXPECT_EQ(Box->fParts[0].Image->Params.FileName, u"DefEditTh:100,24,128,FT");
  PulseAt(20050);
  PulseAt(20060);
  EXPECT_FALSE(Box->IsAnimated());
  EXPECT_EQ(Box->fParts[0].Image->Params.FileName, u"DefEditTh:100,24,256,FT");
  Hover(150, 50);
  PulseAt(20075);
  EXPECT_EQ(Box->fParts[0].Image->Params.FileName, u"DefEditTh:100,24,128,FT");
}

TEST_F(EditBoxTest, DisablingMakesTheEditorReadOnlyAndGrey) {
  Make(0);
  const TFColor shadow = Styles()->Shadow3D.Color();
  EXPECT_FALSE(Box->fEdit->fReadOnly);
  EXPECT_NE(Box->fEdit->GetControlFont().Colors.Text, shadow);
  Box->SetEnabled(false);
  EXPECT_TRUE(Box->fEdit->fReadOnly);
  EXPECT_EQ(Box->fEdit->GetControlFont().Colors.Text, shadow);
  EXPECT_EQ(Box->fEdit->fStore->fFont.Colors.Text, shadow);
  EXPECT_EQ(Box->fParts[0].Image->Params.FileName, u"DefEditTh:100,24,0,FF");
  Box->SetEnabled(true);
  EXPECT_FALSE(Box->fEdit->fReadOnly);
  EXPECT_NE(Box->fEdit->fStore->fFont.Colors.Text, shadow);
}

TEST_F(EditBoxTest, AHeldButtonRepeatsAfterTheDelayWhileThePointerStaysOnIt) {
  Make(2);
  SetRepeatTimes(Box.Get(), 0, 0);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(Box.Get(), {13});
  std::vector<uint32_t> clicks;
  log->OnEvent = [&](TRefObject*, int32_t, TRefObject*) { clicks.push_back(test::TTestClockScope::Now); };
  // The upper button lies at (80, 2) .. (98, 12) of the box.
  test::TTestClockScope::Now = 5000;
  Press(10 + 88, 10 + 6);
  EXPECT_EQ(Box->fPressedPart, 2);
  for (uint32_t t = 5050; t <= 5750; t += 50) PulseAt(t);
  EXPECT_EQ(clicks, (std::vector<uint32_t>{5000, 5500, 5600, 5700}));
  // Off the button: no repeats until it comes back.
  clicks.clear();
  Drag(10 + 40, 10 + 6);
  for (uint32_t t = 5800; t <= 6000; t += 50) PulseAt(t);
  EXPECT_TRUE(clicks.empty());
  Drag(10 + 88, 10 + 6);
  PulseAt(6050);
  // Back on the button: the pulse after the move repeats at once, the interval having passed.
  EXPECT_EQ(clicks, (std::vector<uint32_t>{6000}));
  Release(10 + 88, 10 + 6);
  clicks.clear();
  for (uint32_t t = 6100; t <= 6500; t += 100) PulseAt(t);
  EXPECT_TRUE(clicks.empty()) << "the release ends the repeats";
}

}  // namespace
}  // namespace orv
