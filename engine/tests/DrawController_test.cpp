// The draw controller on the recording screen: the frame state flags through a device loss (raised
// by the screen dropping its renderer, as the 3D layer's own tests do), the log lines of it, painting
// before and after Init, the drawing rectangle; and the command-line queries on the application
// tests' fake display.

#include <string>

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "engine/qxZylEngineUtils2.h"
#include "foundation/qxGuards.h"
#include "foundation/wpCommandLine.h"
#include "foundation/zuVed.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// The program's log as a memory log for one test; the lines it got so far.
struct TCapturedLog {
  TCapturedLog() : Mem(New<TMemLog>(false, u"")) { SetLog(TRef<TMemLog>(Mem).Detach()); }
  ~TCapturedLog() { ResetLog(); }
  std::string Text() const {
    const auto bytes = static_cast<TMemoryStream*>(Mem->Stream.Get())->Bytes();
    return std::string(bytes.begin(), bytes.end());
  }
  TRef<TMemLog> Mem;
};

struct TControllerFixture {
  TControllerFixture() {
    Device = New<TDrawDevice>(5);
    Device->SetParams(TRect{0, 0, 64, 32}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->AssignDevice(Device.Get());
    Controller = New<TZylDrawController>(Screen.Get());
  }
  ~TControllerFixture() {
    Controller.Reset();
    Screen.Reset();
    Device.Reset();
  }
  test::TFakeEngineScope Engine;
  TRef<TDrawDevice> Device;
  TRef<T3DScreen> Screen;
  TRef<TZylDrawController> Controller;
};

TDrawControllerState States(std::initializer_list<TDrawControllerStateItem> items) {
  TDrawControllerState s;
  for (TDrawControllerStateItem i : items) s.Include(i);
  return s;
}

TEST(DrawController, NothingIsPaintedBeforeInit) {
  TControllerFixture f;
  TRef<test::TTestItem> item = New<test::TTestItem>();
  EXPECT_FALSE(f.Controller->Paint(item.Get(), TScreenState{}));
  EXPECT_EQ(item->Draws, 0);
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active}));
  // A refresh asks for one painted frame.
  f.Controller->DeviceRefresh(nullptr);
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active, dcs_NeedPaint}));
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active}));

  f.Controller->Init();
  ASSERT_NE(f.Controller->GetDrawer(), nullptr);
  T3DDrawer* drawer = f.Controller->GetDrawer();
  f.Controller->Init();  // again at the next open: the same drawer
  EXPECT_EQ(f.Controller->GetDrawer(), drawer);
  const TScreenState full{TRect{0, 0, 64, 32}, {0, 0, 64, 32}, {64, 32}, {0, 0}, 0, 0};
  EXPECT_TRUE(f.Controller->Paint(item.Get(), full));
  EXPECT_EQ(item->Draws, 1);
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active, dcs_NeedPaint, dcs_Inited}));
}

TEST(DrawController, DeviceLossIsReportedUntilTheScreenIsBack) {
  TControllerFixture f;
  f.Controller->Init();
  TCapturedLog log;
  EXPECT_TRUE(f.Controller->GetState().Contains(dcs_Inited));
  // The screen drops its renderer: event 1 on its chain.
  f.Screen->Clear3DObjects();
  ASSERT_FALSE(f.Screen->GetInited());
  EXPECT_NE(log.Text().find("TZylDrawController.RndLost"), std::string::npos) << log.Text();
  for (int frame = 0; frame < 2; ++frame)
    EXPECT_TRUE(f.Controller->GetState() == States({dcs_NeedPaint, dcs_Reinited})) << frame;
  EXPECT_EQ(log.Text().find("Inited, not Reinited"), std::string::npos);
  f.Screen->ReInit();
  ASSERT_TRUE(f.Screen->GetInited());
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active, dcs_NeedPaint, dcs_Reinited, dcs_Inited}));
  EXPECT_NE(log.Text().find("TZylDrawController.GetState: Inited, not Reinited"), std::string::npos)
      << log.Text();
  EXPECT_TRUE(f.Controller->GetState() == States({dcs_Active, dcs_NeedPaint, dcs_Inited}));
  // Other screen events change nothing.
  f.Screen->Events->PerformEvent(2, nullptr);
  EXPECT_FALSE(f.Controller->GetState().Contains(dcs_Reinited));
}

TEST(DrawController, DrawingRectangleAndItsPartOnTheScreen) {
  TControllerFixture f;
  EXPECT_EQ(f.Controller->GetDrawRect(), (TRect{0, 0, 0, 0}));
  f.Controller->SetDrawRect(TRect{40, 10, 100, 30});
  EXPECT_EQ(f.Controller->GetDrawRect(), (TRect{40, 10, 100, 30}));
  const TSize part = f.Controller->GetDrawSize();
  EXPECT_EQ(part.cx, 24);
  EXPECT_EQ(part.cy, 20);
  f.Controller->SetDrawRect(TRect{70, 40, 90, 50});
  EXPECT_EQ(f.Controller->GetDrawSize().cx, 0);
  EXPECT_EQ(f.Controller->GetDrawSize().cy, 0);
}

TEST(DrawController, ReleasesTheScreenBeforeItGoes) {
  TControllerFixture f;
  f.Controller->Init();
  TScreenEvent* ours = f.Screen->Events;
  ASSERT_NE(ours, nullptr);
  f.Controller.Reset();
  // Its screen event left the chain, and the screen lives on with the test's reference alone.
  EXPECT_NE(f.Screen->Events, ours);
  EXPECT_EQ(f.Screen->RefCount(), 1);
}

// The process's commands replaced by the test's for one scope.
struct TCommandsScope {
  explicit TCommandsScope(const std::u16string& line) : Saved(COMMANDS), Params(New<TStringList>()) {
    Own = New<TCommandsStorage>();
    ParseCommandLine(line, Params.Get(), Own.Get());
    COMMANDS = Own.Get();
  }
  ~TCommandsScope() { COMMANDS = Saved; }
  TCommandsStorage* Saved;
  TRef<TStringList> Params;
  TRef<TCommandsStorage> Own;
};

// The fake desktop with its primary display anywhere in the list.
class TPrimaryDisplay : public test::TFakeDisplay {
 public:
  uint32_t GetMainDisplay() override { return Main; }
  uint32_t Main = 0;
};

TEST(EngineCommandLine, DisplayNumberAndSwitches) {
  struct TCase {
    std::u16string Line;
    int Monitors;
    int Primary;  // index of the primary monitor
    int32_t Want;
  };
  const TCase cases[] = {
      {u"player -display 2", 1, 0, 0},    // out of range: the primary one
      {u"player -display 2", 2, 0, 1},    // the second
      {u"player -display 1", 2, 1, 0},    // asked for, primary or not
      {u"player -display two", 2, 1, 1},  // no number: the primary one
      {u"player -display 0", 3, 2, 2},    // below range
      {u"player -display -2147483648", 2, 1, 1},
      {u"player", 3, 0, 0},  // none primary from the last down to 1
      {u"player", 3, 1, 1},
  };
  for (const TCase& c : cases) {
    test::TFakeDisplayScope display;
    TRef<TPrimaryDisplay> fake = New<TPrimaryDisplay>();
    for (int i = 0; i < c.Monitors; ++i)
      fake->Displays.push_back(
          {uint32_t(10 + i), TDisplayRect{1920.0 * i, 0, 1920, 1080}, {1920, 1080}, 32, 60});
    fake->Main = uint32_t(10 + c.Primary);
    DisplayProvider = fake;  // the scope puts the previous provider back
    TCommandsScope commands(c.Line);
    EXPECT_EQ(Engine_GetDisplayNumber(), c.Want) << test::Utf8(c.Line) << " on " << c.Monitors;
  }
  {
    TCommandsScope commands(u"player -desktopalign -resize");
    EXPECT_TRUE(Engine_DesktopAlign());
    EXPECT_TRUE(Engine_CanResize());
  }
  TCommandsScope commands(u"player -display 1");
  EXPECT_FALSE(Engine_DesktopAlign());
  EXPECT_FALSE(Engine_CanResize());
}

}  // namespace
}  // namespace orv
