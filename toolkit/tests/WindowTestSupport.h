#pragma once
// What the tests of toolkit windows share: the application started once for the whole program (as
// the player starts it before its first window), font services that count their calls, a drawer
// that records what a surface hands it, a controller without a native window whose capture the test
// sets, a draw form that paints through a function of the test, the timers' test clock, and the
// frame of a window read back from its 3D screen.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "app/qxTimer2.h"
#include "app/tests/FakeDisplay.h"
#include "app/tests/FormTestSupport.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"
#include "render3d/Dev3DApp2.h"
#include "render3d/tests/GraphicsStart.h"
#include "testsupport/GoldenPicture.h"
#include "text/qxTextServices.h"
#include "toolkit/qxDev3DDrawer.h"
#include "toolkit/qxDrawForm.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxDrawFrames.h"

namespace orv::test {

// A window of no kind that lives through the whole test program: the application ends when the last
// draw form goes, and the tests share one application.
inline TRef<TQxForm>& WindowKeeper() {
  static TRef<TQxForm> keeper;
  return keeper;
}

class TWindowKeeperEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { WindowKeeper() = nullptr; }
};

// The application started once for the whole test program, with a window that lives through it;
// false when there is no usable video.
inline bool StartWindows() {
  static const bool started = [] {
    const bool graphics = StartGraphics();
    // A window of the desktop, made first as the program makes its main window first.
    WindowKeeper() = New<TQxForm>();
    ::testing::AddGlobalTestEnvironment(new TWindowKeeperEnvironment);
    return graphics;
  }();
  return started;
}

// The base of window tests: the application started and a fake desktop of one 1024 x 768 monitor.
// A derived SetUp calls this one first and returns when the test was skipped.
class TWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StartWindows()) GTEST_SKIP() << "no video";
    FDisplay.Fake->Displays = {{1, {0, 0, 1024, 768}, {1024, 768}, 24, 60}};
    FreeScreen();
  }
  // A window's services held by the test: closing hides it instead of freeing it.
  static TRef<TDrawFormServices> TestWindow(TFrameFormStyle style, const TRect& bounds) {
    TRef<TFormServices> s = AllocFrameForm(style, false);
    TRef<TDrawFormServices> d(dynamic_cast<TDrawFormServices*>(s.Get()));
    EXPECT_NE(d, nullptr);
    if (!d) return nullptr;
    d->FreeOnClose = false;
    d->SetBoundsRect(bounds);
    return d;
  }

  TFakeDisplayScope FDisplay;
};

// The installed font services, counting what they are asked.
class TCountingFontUtils : public TFontUtils {
 public:
  explicit TCountingFontUtils(TFontUtils* real) : Real(real) {}
  void GetDefFont(TFontParams& font) override { Real->GetDefFont(font); }
  TFontSize GetFontSize(const TFontParams& font) override {
    ++FontSizes;
    return Real->GetFontSize(font);
  }
  void GetUnderlineInfo(const TFontParams& font, int32_t& pos, int32_t& width) override {
    ++Underlines;
    Real->GetUnderlineInfo(font, pos, width);
  }
  int32_t GetTextWidth(const TFontParams& font, const std::u16string& text, int32_t start,
                       int32_t count) override {
    ++Widths;
    return Real->GetTextWidth(font, text, start, count);
  }
  int32_t GetTextWidthEx(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                         int32_t& leftPad, int32_t& rightPad) override {
    ++WidthsEx;
    return Real->GetTextWidthEx(font, text, start, count, leftPad, rightPad);
  }
  void GetCaretOffsets(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                       std::vector<int32_t>& offsets) override {
    ++Layouts;
    Real->GetCaretOffsets(font, text, start, count, offsets);
  }
  TRef<TImage> RenderText(const TFontParams& font, const std::u16string& text, int32_t start, int32_t count,
                          TPoint& offset) override {
    ++Renders;
    return Real->RenderText(font, text, start, count, offset);
  }

  TRef<TFontUtils> Real;
  int FontSizes = 0, Underlines = 0, Widths = 0, WidthsEx = 0, Renders = 0, Layouts = 0;
};

// Counting services in place of the installed ones for the life of the object.
class TCountingFontsScope {
 public:
  TCountingFontsScope() : FSaved(FONTUTILS) {
    Fonts = New<TCountingFontUtils>(FSaved.Get());
    FONTUTILS = Fonts;
  }
  ~TCountingFontsScope() { FONTUTILS = FSaved; }
  TCountingFontsScope(const TCountingFontsScope&) = delete;
  TCountingFontsScope& operator=(const TCountingFontsScope&) = delete;

  TRef<TCountingFontUtils> Fonts;

 private:
  TRef<TFontUtils> FSaved;
};

// A drawer that keeps what it is handed.
class TRecordingDrawer : public TDevDrawer {
 public:
  struct TImageCall {
    TImage* Image;  // compared only
    TRect Clip;
    TDrawTransform Transform;
  };
  TDevDrawMode GetDrawMode() override { return Mode; }
  void BeginUpdate(const TRect& r) override { Begins.push_back(r); }
  void FillRect(const TRect& r, const TFColorA& color) override { Fills.push_back({r, color}); }
  void DrawImage(TImage* image, const TRect& clip, const TDrawTransform& transform) override {
    Images.push_back(TImageCall{image, clip, transform});
  }
  TRect EndUpdate() override {
    ++Ends;
    return TDevDrawer::EndUpdate();
  }
  bool Present(TRefreshParams* params) override {
    Presents.push_back(params->Rect);
    return true;
  }
  void Forget() {
    Begins.clear();
    Fills.clear();
    Images.clear();
    Presents.clear();
    Ends = 0;
  }

  TDevDrawMode Mode = ddm_Software;
  std::vector<TRect> Begins;
  std::vector<std::pair<TRect, TFColorA>> Fills;
  std::vector<TImageCall> Images;
  std::vector<TRect> Presents;
  int Ends = 0;
};

// Windows made while the object lives get a surface over a recording drawer.
class TRecordingDrawerScope {
 public:
  TRecordingDrawerScope() : FSaved(ALLOCFORMDRAWER) {
    ALLOCFORMDRAWER = [](TDrawForm* form, TDevDrawMode mode) {
      TRef<TRecordingDrawer> drawer = New<TRecordingDrawer>();
      drawer->Mode = mode;
      form->SetSurface(New<TDevDrawSurface>(drawer));
      return true;
    };
  }
  ~TRecordingDrawerScope() { ALLOCFORMDRAWER = FSaved; }
  TRecordingDrawerScope(const TRecordingDrawerScope&) = delete;
  TRecordingDrawerScope& operator=(const TRecordingDrawerScope&) = delete;

 private:
  TAllocFormDrawerProc FSaved;
};

inline TRecordingDrawer* RecordingDrawer(TDrawForm* form) {
  return form && form->GetSurface() ? dynamic_cast<TRecordingDrawer*>(form->GetSurface()->Drawer.Get())
                                    : nullptr;
}

// A controller without a native window whose capture the test decides.
class TTestController : public TPlainController {
 public:
  using TPlainController::TPlainController;
  bool GetCaptured() override { return Captured; }
  bool Captured = false;
};

inline TRef<TFormController> AllocTestController(TQxForm* form) {
  return New<TTestController>(form);
}

// A draw form on a test controller that paints through a function of the test.
class TPaintForm : public TDrawForm {
 public:
  explicit TPaintForm(TDevDrawMode mode = ddm_Hardware, TAllocFormControllerProc proc = &AllocTestController)
      : TDrawForm(mode, proc) {}
  void DoPaint(TDevDrawSurface* surface) override {
    ++Paints;
    if (Paint) Paint(surface);
  }
  std::function<void(TDevDrawSurface*)> Paint;
  int Paints = 0;
};

// The timers' test clock for the life of the object.
class TTestClockScope {
 public:
  TTestClockScope() {
    Now = 1000;
    AppTickProc = [] { return Now.load(); };
  }
  ~TTestClockScope() { AppTickProc = nullptr; }
  TTestClockScope(const TTestClockScope&) = delete;
  TTestClockScope& operator=(const TTestClockScope&) = delete;
  // Read by the application's timer thread.
  static inline std::atomic<uint32_t> Now{1000};
};

// The last presented frame of a 3D form drawer, as 32-bit pixels; nil when it cannot be read.
inline TRef<TSysBitmap> ReadBackFrame(TDev3DDrawer* drawer) {
  T3DRenderer* r = drawer && drawer->Screen ? drawer->Screen->Renderer.Get() : nullptr;
  T3DSurface* back = nullptr;
  if (!r || !r->GetBackBuffer(back) || !back) return nullptr;
  const TSize size = back->GetSize();
  TRef<TSysBitmap> b = AllocSysBitmap(size.cx, size.cy, PF_BGRA8);
  if (!back->GetData(b.Get())) return nullptr;
  return b;
}

inline TDev3DDrawer* Drawer3D(TDrawForm* form) {
  return form && form->GetSurface() ? dynamic_cast<TDev3DDrawer*>(form->GetSurface()->Drawer.Get()) : nullptr;
}

// Handlers that report when their memory is returned.
inline bool ProbeReleased = false;

class TTrackedRelease : public TFrameHandler {
 protected:
  ~TTrackedRelease() override { ProbeReleased = true; }
};

// Whether no garbage lock is held: a handler freed under one more lock is released when it ends.
inline bool GarbageIsReleased() {
  ProbeReleased = false;
  LockGarbage();
  New<TTrackedRelease>();
  UnlockGarbage();
  return ProbeReleased;
}

// A body run in a later turn of the application's loop (a posted asynchronous call).
class TLaterCall : public TRefObject {
 public:
  std::function<void()> Body;
};

inline void Later(std::function<void()> body) {
  TRef<TLaterCall> call = New<TLaterCall>();
  call->Body = std::move(body);
  App->AsyncCall(
      TAsyncCallEventProc::FromProc(
          [](void*, TRefObject*, int32_t, TRefObject* data) { static_cast<TLaterCall*>(data)->Body(); },
          nullptr),
      nullptr, 0, call);
}

// Ends the test program with a message when the scope it guards (a modal run, say) has not ended
// within the limit: a loop that never ends fails instead of hanging.
class TWatchdog {
 public:
  TWatchdog(int seconds, std::string what) {
    Thread = std::thread([this, seconds, what = std::move(what)] {
      std::unique_lock<std::mutex> lock(FMutex);
      if (!FCond.wait_for(lock, std::chrono::seconds(seconds), [this] { return FDone; })) {
        std::fprintf(stderr, "%s did not end within %d s\n", what.c_str(), seconds);
        std::abort();
      }
    });
  }
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FDone = true;
    }
    FCond.notify_all();
    Thread.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FDone = false;
  std::thread Thread;
};

}  // namespace orv::test
