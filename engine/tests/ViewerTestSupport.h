#pragma once
// The show viewer in a toolkit window on SDL's offscreen driver (OpenGL on llvmpipe), with the real
// engine, loader and music threads behind a fake audio player whose clock the test moves: what the
// viewer's tests and the example show's test share.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "engine/qxZylShowViewer.h"
#include "engine/tests/ShowWindowTest.h"
#include "foundation/wpCommandLine.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv::test {

inline TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

class TViewerTest : public TShowWindowTest {
 protected:
  void SetUp() override {
    TShowWindowTest::SetUp();
    if (IsSkipped()) return;
    FSavedCommands = COMMANDS;
    FServices = TestWindow(ffs_Standard, TRect{10, 10, 210, 160});
    FServices->GetForm()->SetBkColor(Rgb(255, 255, 255));
    Viewer = New<TZylShowViewer>(FServices.Get());
    Viewer->SetEnabledRepStop(true);
  }
  void TearDown() override {
    if (Viewer) Viewer->SetPause(true);
    Viewer = nullptr;
    FServices = nullptr;
    TShowWindowTest::TearDown();
    COMMANDS = FSavedCommands;
  }
  TDrawFrameForm* PulsedForm() override { return FServices ? FServices->GetForm() : nullptr; }
  void Desktop(std::vector<test::TFakeDisplay::TDisplay> displays) {
    FDisplay.Fake->Displays = std::move(displays);
    FreeScreen();
  }
  // The process's command line for the rest of the test.
  void CommandLine(const std::u16string& line) {
    FCommands = New<TCommandsStorage>();
    ParseCommandLine(line, New<TStringList>().Get(), FCommands.Get());
    COMMANDS = FCommands.Get();
  }
  // A paused show opened and shown: the window repaints until the viewer has drawn its first frame
  // (the first two paints only ask for pulses).
  bool FirstFrame() {
    return Until([&] {
      if (!Viewer->GetEngine()->IsReadyForDraw()) return false;
      if (Viewer->GetPaintCount() < 3) {
        Viewer->Refresh();
        FServices->Update();
      }
      return Viewer->GetPaintCount() >= 3;
    });
  }
  TRef<TSysBitmap> Frame() { return test::ReadBackFrame(test::Drawer3D(FServices->GetForm())); }
  TFColorA Centre() {
    TRef<TSysBitmap> f = Frame();
    return f ? test::PixelAt(f.Get(), f->Width / 2, f->Height / 2) : TFColorA{};
  }
  void Save(const std::string& name) {
    if (TRef<TSysBitmap> f = Frame()) {
      EXPECT_TRUE(test::WritePngFile(f.Get(), test::TestOutputDir() + "/" + name));
    }
  }
  // The viewer's whole area in one colour (the window is exactly the viewer).
  void ExpectFilled(const TFColorA& colour, const std::string& name) {
    TRef<TSysBitmap> f = Frame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(test::WritePngFile(f.Get(), test::TestOutputDir() + "/" + name + ".png"));
    EXPECT_TRUE(test::MatchesFormula(
        f.Get(), [&](int32_t, int32_t) { return colour; }, name, test::TPictureCompare{2, 0, true}));
  }
  // Un-paused: the animator's loop runs inside its start event; every turn moves the audio clock by
  // Step once the show runs, until Stop says so.
  int PlayUntil(double step, const std::function<bool()>& stop) {
    TAnimatorTimeProc draw = Viewer->GetAnimator()->OnTime;
    int turns = 0;
    Viewer->GetAnimator()->OnTime = TAnimatorTimeProc::FromProc(
        [](void* data, double time, bool paused) {
          auto* self = static_cast<TViewerTest*>(data);
          TZylEngine* e = self->Viewer->GetEngine();
          if (e->GetActive() && e->GetMusicPlayer() && e->GetMusicPlayer()->GetRunning())
            self->FFake->Now = self->FFake->Now.load() + self->Step;
          if (++*self->FTurns > 200000 || self->Stop()) self->Viewer->SetPause(true);
          return self->Draw(time, paused);
        },
        this);
    Draw = draw;
    Step = step;
    Stop = stop;
    FTurns = &turns;
    Viewer->SetPause(false);
    {
      test::TWatchdog dog(90, "the animator's loop");
      Pump();
    }
    Viewer->GetAnimator()->OnTime = draw;
    return turns;
  }

  TCommandsStorage* FSavedCommands = nullptr;
  TRef<TCommandsStorage> FCommands;
  TRef<TDrawFormServices> FServices;
  TRef<TZylShowViewer> Viewer;
  TAnimatorTimeProc Draw;
  double Step = 0;
  std::function<bool()> Stop;
  int* FTurns = nullptr;
};

}  // namespace orv::test
