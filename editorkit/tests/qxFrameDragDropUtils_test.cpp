// The drag picture as a real drag-object window on the offscreen driver: hidden without an image or
// with an empty one, centred on the point it follows, placed again for a new image, made without
// wheel events, taken from the pool of spare windows, given up with its object; and the removal
// sign it carries; and on a real X server, the picture it shows, half transparent.

#include "editorkit/qxFrameDragDropUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/sdl/SdlForms.h"
#include "app/sdl/SdlX11Sample.h"
#include "testsupport/VirtualX.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

TRef<TImage> Picture(int32_t w, int32_t h) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  b->FillRect(TRect{0, 0, w, h}, TFColorA{40, 160, 220, 255});
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

// A store of a size that never makes a bitmap: an image of that size with nothing in it.
class TSizeOnlyStore : public TBitmapStore {
 public:
  TMipLevelResult GetMipLevel(int32_t level, TPixelFormat*, TBitmapClass) override {
    return TMipLevelResult{nullptr, false, level};
  }
};

TRef<TImage> SizedImage(int32_t w, int32_t h) {
  TRef<TImage> image = New<TImage>(TRef<TBitmapStore>(New<TSizeOnlyStore>()));
  image->Params.Size = TSize{w, h};
  return image;
}

class DragWindowTest : public test::TWindowTest {};

TEST_F(DragWindowTest, WithoutAnImageOrWithAnEmptyOneNothingOpens) {
  struct Case {
    const char* name;
    TRef<TImage> image;
  };
  Case cases[] = {{"none", nullptr}, {"0 x 0", SizedImage(0, 0)}, {"0 x 20", SizedImage(0, 20)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRef<TDragForm> drag = New<TDragForm>(std::move(c.image));
    EXPECT_FALSE(drag->GetVisible());
    EXPECT_EQ(drag->Form, nullptr) << "no window before it is wanted";
    drag->SetParams(TPoint{300, 200}, true);
    ASSERT_NE(drag->Form, nullptr);
    EXPECT_EQ(drag->Form->Style, ffs_DragObject);
    EXPECT_FALSE(drag->GetVisible());
    EXPECT_FALSE(drag->Form->GetVisible());
    drag->Show();
    EXPECT_FALSE(drag->GetVisible());
  }
}

TEST_F(DragWindowTest, TheWindowIsCentredOnThePointAndFollowsIt) {
  const int32_t before = GetFormsCount();
  TRef<TDragForm> drag = New<TDragForm>(Picture(40, 30));
  EXPECT_EQ(drag->Size, (TSize{0, 0})) << "the size is taken when a window takes the image";
  drag->SetParams(TPoint{300, 200}, true);
  ASSERT_TRUE(drag->GetVisible());
  EXPECT_EQ(GetFormsCount(), before + 1);
  EXPECT_EQ(drag->Size, (TSize{40, 30}));
  EXPECT_EQ(drag->PendingImage, nullptr) << "the window took the image over";
  EXPECT_EQ(drag->Form->GetBoundsRect(), (TRect{280, 185, 320, 215}));

  drag->SetPosition(501, 400);
  EXPECT_TRUE(drag->GetVisible());
  EXPECT_EQ(drag->Form->GetBoundsRect(), (TRect{481, 385, 521, 415}));

  // A new image is placed again around the same point.
  drag->SetImage(Picture(21, 10));
  EXPECT_EQ(drag->Size, (TSize{21, 10}));
  EXPECT_EQ(drag->Form->GetBoundsRect(), (TRect{491, 395, 512, 405}));

  // Hidden, it keeps its window and comes back where it was.
  drag->Hide();
  EXPECT_FALSE(drag->GetVisible());
  drag->SetPosition(100, 100);
  EXPECT_FALSE(drag->GetVisible()) << "moving a hidden window does not show it";
  drag->Show();
  EXPECT_TRUE(drag->GetVisible());
  EXPECT_EQ(drag->Form->GetBoundsRect(), (TRect{90, 95, 111, 105}));

  // Without an image it hides.
  drag->SetImage(nullptr);
  EXPECT_EQ(drag->Size, (TSize{0, 0}));
  EXPECT_FALSE(drag->GetVisible());

  EXPECT_TRUE(FreeDragForm(drag));
  EXPECT_EQ(drag, nullptr);
  EXPECT_FALSE(FreeDragForm(drag));
  EXPECT_EQ(GetFormsCount(), before) << "the window went with its object";
}

TEST_F(DragWindowTest, TheWindowTakesNoWheelAndLeavesTheDefaultAsItWas) {
  const int32_t saved = DEFACCEPTWHEEL;
  DEFACCEPTWHEEL = 1;
  TRef<TDragForm> drag = New<TDragForm>(Picture(8, 8));
  TFormServices* form = drag->NeedForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(drag->NeedForm(), form);
  EXPECT_EQ(DEFACCEPTWHEEL, 1);
  ASSERT_NE(form->Root, nullptr);
  EXPECT_FALSE(form->Root->fAcceptWheel);
  EXPECT_FALSE(drag->GetVisible()) << "making the window does not show it";
  EXPECT_EQ(drag->Size, (TSize{8, 8}));
  DEFACCEPTWHEEL = saved;
}

TEST_F(DragWindowTest, ASpareWindowOfThePoolIsUsedFirst) {
  TRef<TFormServices> spare = AllocFrameForm(ffs_DragObject, false);
  ASSERT_NE(spare, nullptr);
  TFormServices* raw = spare.Get();
  DragFormPool()->Add(spare.Detach());
  TRef<TDragForm> drag = New<TDragForm>(Picture(10, 10));
  drag->SetParams(TPoint{50, 60}, true);
  EXPECT_EQ(drag->Form.Get(), raw);
  EXPECT_EQ(DragFormPool()->Count(), 0);
  EXPECT_TRUE(drag->GetVisible());
  EXPECT_EQ(drag->Form->GetBoundsRect(), (TRect{45, 55, 55, 65}));
}

// The X11 half of the test below, run only in a process of its own that the test starts: what the
// screen shows at the centre and near a corner of the drag window, and the window's opacity.
TEST(DragWindowX11Child, ShowOnX11) {
  if (!std::getenv("ORV_DRAG_X11_CHILD"))
    GTEST_SKIP() << "runs only as the child of the X11 drag window test";
  alarm(120);  // a child that cannot finish ends instead of hanging its parent
  if (!test::StartWindows()) {
    std::printf("no video\n");
    std::fflush(stdout);
    return;
  }
  TRef<TDragForm> drag = New<TDragForm>(Picture(40, 30));
  drag->SetParams(TPoint{300, 200}, true);
  auto* services = dynamic_cast<TDrawFormServices*>(drag->Form.Get());
  if (!services || !drag->GetVisible()) {
    std::printf("no window\n");
    std::fflush(stdout);
    return;
  }
  uint8_t r = 0, g = 0, b = 0;
  bool centre = false;
  // Frames until the server shows the picture (bounded: a picture that never shows fails).
  for (int frame = 0; frame < 300; ++frame) {
    services->GetForm()->DoRefresh(TRect{0, 0, 40, 30});
    App->ProcessMessages();
    centre = X11SampleRootPixel(300, 200, r, g, b);
    if (centre && r == 220 && g == 160 && b == 40) break;
  }
  std::printf("centre=%d %d,%d,%d\n", centre ? 1 : 0, r, g, b);
  const bool corner = X11SampleRootPixel(281, 186, r, g, b);
  std::printf("corner=%d %d,%d,%d\n", corner ? 1 : 0, r, g, b);
  auto* controller = dynamic_cast<TSdlFormController*>(services->GetForm()->GetController());
  float opacity = -1;
  if (controller && controller->GetWindow()) SDL_GetWindowOpacity(controller->GetWindow(), &opacity);
  std::printf("opacity=%.2f\n", double(opacity));
  std::fflush(stdout);
  FreeDragForm(drag);
}

// The drag window shows its picture on a real X server, with the translucency of a drag picture.
TEST(DragWindowX11, ThePictureIsShown) {
  std::string output, skip;
  const bool ran =
      test::RunSelfOnTestDisplay("DragWindowX11Child.ShowOnX11", {"ORV_DRAG_X11_CHILD=1"}, output, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(ran) << output;
  EXPECT_NE(output.find("centre=1 220,160,40\n"), std::string::npos) << output;
  EXPECT_NE(output.find("corner=1 220,160,40\n"), std::string::npos) << output;
  EXPECT_NE(output.find("opacity=0.62\n"), std::string::npos) << output;
}

TEST(RemoveImage, IsTheRedCrossOnATransparentSquare) {
  TRef<TImage> image = GetRemoveImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Params.Size, (TSize{32, 32}));
  ASSERT_TRUE(image->Params.PixelFormat->HasAlpha);
  TBitmap* b = image->GetOriginalBitmap();
  const TFColorA centre = test::PixelAt(b, 16, 16);
  EXPECT_EQ(centre.A, 255);
  EXPECT_GT(centre.R, 150);
  EXPECT_LT(centre.G, 80);
  EXPECT_EQ(test::PixelAt(b, 1, 16).A, 0);
  EXPECT_EQ(test::PixelAt(b, 16, 1).A, 0);
  // Each call gives an image of its own.
  EXPECT_NE(GetRemoveImage().Get(), image.Get());
}

}  // namespace
}  // namespace orv
