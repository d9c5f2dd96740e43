// The events between the engine and the user interface, posted on the real application (SDL on the
// offscreen driver) and pumped by the test; the dialog slide drawn on llvmpipe.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/qxZylDialogs.h"
#include "engine/qxZylEngineTypes.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "render3d/tests/GraphicsStart.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

class TOwnedProbe : public TRefObject {
 public:
  explicit TOwnedProbe(int* disposed) : Disposed(disposed) {}
  void Dispose() override {
    ++*Disposed;
    TRefObject::Dispose();
  }
  int* Disposed;
};

// Records what the engine hands to the interface.
struct TReceiver {
  std::vector<std::string> Seen;
  int Disposed = 0;
  bool ObjAliveInEvent = false;

  void FirstDraw(TRefObject*) { Seen.push_back("first draw"); }
  void ChangePos(TCustomZylEngine*, int32_t position, int32_t length, bool ended) {
    Seen.push_back("pos " + std::to_string(position) + " " + std::to_string(length) +
                   (ended ? " ended" : ""));
  }
  void Event(TCustomZylEngine*, TZylEventData* e) {
    std::string line = "event " + std::to_string(e->ID);
    for (int32_t v : e->Ints) line += " " + std::to_string(v);
    Seen.push_back(line);
    if (e->Obj) ObjAliveInEvent = Disposed == 0;
  }
};

class TEngineEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::StartGraphics() || !App) GTEST_SKIP() << "no application";
    Engine = New<TCustomZylEngine>(App);
    Engine->OnFirstDraw = TNotifyEvent::Of<&TReceiver::FirstDraw>(&FReceiver);
    Engine->OnChangePos = TChangePosEvent::Of<&TReceiver::ChangePos>(&FReceiver);
    Engine->OnEvent = TZylEvent::Of<&TReceiver::Event>(&FReceiver);
  }
  // Pumps the application until its posted events are done, for a bounded number of turns.
  void Pump() {
    for (int turn = 0; turn < 1000 && !App->QueueEmpty(); ++turn) App->ProcessMessages();
    ASSERT_TRUE(App->QueueEmpty());
  }
  TReceiver FReceiver;
  TRef<TCustomZylEngine> Engine;
};

TEST_F(TEngineEvents, EachIdReachesItsReceivers) {
  Engine->NextOpenID();
  Engine->DoCallback(zev_FirstDraw, {}, nullptr, false);
  Engine->DoCallback(zev_Position, {1, 2500, 10000, 0}, nullptr, false);
  Engine->DoCallback(zev_WindowMode, {800, 600, 1}, nullptr, false);
  // Nothing runs before the application performs its posted events.
  EXPECT_TRUE(FReceiver.Seen.empty());
  Pump();
  EXPECT_EQ(FReceiver.Seen,
            (std::vector<std::string>{"first draw", "event 1", "pos 2500 10000", "event 17 800 600 1"}));
}

TEST_F(TEngineEvents, PositionOfAnOlderRequestIsDropped) {
  const uint32_t first = Engine->NextOpenID();
  Engine->DoCallback(zev_Position, {int32_t(first), 100, 10000, 0}, nullptr, false);
  // A newer request is handed out before the report is performed.
  const uint32_t second = Engine->NextOpenID();
  Engine->DoCallback(zev_Position, {int32_t(second), 10000, 10000, 1}, nullptr, false);
  Pump();
  EXPECT_EQ(FReceiver.Seen, (std::vector<std::string>{"pos 10000 10000 ended"}));
}

TEST_F(TEngineEvents, OwnedObjectGoesWithTheEvent) {
  Engine->DoCallback(zev_Action, {3, 7}, New<TOwnedProbe>(&FReceiver.Disposed).Detach(), true);
  Pump();
  EXPECT_EQ(FReceiver.Seen, (std::vector<std::string>{"event 12 3 7"}));
  EXPECT_TRUE(FReceiver.ObjAliveInEvent);
  EXPECT_EQ(FReceiver.Disposed, 1);
}

TEST_F(TEngineEvents, UnregisteredAfterDisposal) {
  Engine->DoCallback(zev_FirstDraw, {}, nullptr, false);
  Engine.Reset();
  Pump();
  EXPECT_TRUE(FReceiver.Seen.empty());
}

TEST_F(TEngineEvents, UnknownRequestOnTheEngineQueueAsserts) {
  test::TStdOutCapture out;
  Engine->GetQueue()->Post(99, nullptr);
  Engine->GetQueue()->ProcessEvents();
  EXPECT_TRUE(out.Contains("Assertion:  at qxZylEngineTypes.cpp")) << out.Text();
}

// A dialog slide and a plain slide of the same section: the dialog draws the box alone, faded by its
// own opacity.
TEST(DialogSlide, DrawsItsChildrenWithoutBackground) {
  constexpr int32_t W = 320, H = 180;
  test::TGLDrawer g(W, H);
  if (!g.Ready()) GTEST_SKIP() << "no OpenGL context";
  test::TTestHost host;
  const std::string text = test::SlideText(
      "object B:Box\nGUID=b\nSize=320,180\nColor1=255,0,0\nobject "
      "K:KeyPoint\nTime=0\nScaleX=20\nScaleY=20\nend\nend\n",
      "bstyle=1\nbcolor=16777215\n");
  TRef<TIniFile> ini = test::LoadIniText(text);
  auto load = [&](TZylSlide* slide) {
    slide->SetSize({float(W), float(H)});
    slide->LoadNew(ini->FindSection(u"Main"), ini->FindSection(u"Slide1"), ini->FindSection(u"Times"), true,
                   0, 0, 0, false);
    slide->SetTime(0, false, true);
    std::thread loader([&] { slide->Preload(g.Drawer.Get()); });
    loader.join();
  };
  TRef<TZylSlide> plain = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  load(plain.Get());
  TRef<TZylDialog> dialog = New<TZylDialog>(host.Host.Get(), 0, nullptr);
  load(dialog.Get());
  dialog->DialogOpacity = 40;
  EXPECT_FLOAT_EQ(dialog->SlideOpacity(), 40);
  EXPECT_FLOAT_EQ(plain->SlideOpacity(), 100);

  // The dialog first: a frame is not cleared before the slide's background is drawn.
  g.Drawer->DrawItem(dialog.Get(), g.Full());
  TRef<TSysBitmap> dialogFrame = g.Frame();
  ASSERT_TRUE(dialogFrame);
  test::SaveFrame(dialogFrame.Get(), "dialog");
  g.Drawer->DrawItem(plain.Get(), g.Full());
  TRef<TSysBitmap> plainFrame = g.Frame();
  ASSERT_TRUE(plainFrame);
  test::SaveFrame(plainFrame.Get(), "plain");

  const TFColorA plainCorner = plainFrame->Pixels32[5][5];
  const TFColorA dialogCorner = dialogFrame->Pixels32[5][5];
  const TFColorA dialogCentre = dialogFrame->Pixels32[H / 2][W / 2];
  EXPECT_EQ(int(plainCorner.R) + plainCorner.G + plainCorner.B, 3 * 255);
  EXPECT_LT(int(dialogCorner.R) + dialogCorner.G + dialogCorner.B, 3 * 255 - 30);
  // The box at the dialog's 40 % over nothing.
  EXPECT_NEAR(dialogCentre.R, 102, 3);
  EXPECT_LT(dialogCentre.G, 10);
  EXPECT_EQ(plainFrame->Pixels32[H / 2][W / 2].R, 255);
  EXPECT_FALSE(dialog->GetModified());
}

}  // namespace
}  // namespace orv
