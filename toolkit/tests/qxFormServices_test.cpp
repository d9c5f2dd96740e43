// The window facade's own behaviour, over services of the test's making that keep the window's
// state in fields: placement on the fake desktop, placement strings, modal locks, the window
// allocator, root tags, menus and form components.

#include "toolkit/qxFormServices.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/FakeDisplay.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::TTestDevice;

// Stands in for a real window: the overrides read and write plain fields, so a test can set the
// window's state directly and then see what the base class's logic does with it.
class TTestServices : public TFormServices {
 public:
  explicit TTestServices(TFrameFormStyle style = ffs_Standard) : TFormServices(style) {}
  std::u16string GetCaption() override { return Caption; }
  void SetCaption(const std::u16string& v) override { Caption = v; }
  // The flag's own value is the index, so Flags must be long enough for each flag that is asked
  // for.
  bool GetFormFlag(TFrameFormFlag f) override { return Flags[f]; }
  // Logs the call even when the value stays the same. That is how a test can tell a setter that
  // skips an unchanged flag from one that passes it on.
  void SetFormFlag(TFrameFormFlag f, bool v) override {
    Flags[f] = v;
    FlagCalls.push_back(f);
  }
  TRect GetBoundsRect() override { return Bounds; }
  void SetBoundsRect(const TRect& r) override {
    Bounds = r;
    ++BoundsCalls;
  }
  bool GetActive() override { return false; }
  // With no Modal set the run ends at once with false; calling an empty std::function would throw
  // std::bad_function_call.
  bool ShowModalInt(TFormServices* owner) override { return Modal ? Modal(owner) : false; }
  void Update() override {}
  bool ShowPopup(TFormServices*) override { return true; }
  void CloseForm(bool) override {}
  // A right edge of 0 means that no normal position was given, and the current bounds serve
  // instead.
  TRect GetNormalPos() override { return Normal.Right ? Normal : Bounds; }
  bool IsKeyPressed(uint16_t) override { return false; }

  std::u16string Caption;
  bool Flags[5] = {};
  std::vector<TFrameFormFlag> FlagCalls;
  TRect Bounds{0, 0, 100, 100};
  TRect Normal{0, 0, 0, 0};
  int BoundsCalls = 0;
  // The body of the modal run. Checks placed in it see the locks and owners as they are while the
  // window is being shown.
  std::function<bool(TFormServices*)> Modal;
};

// Writes Bounds directly instead of calling SetBoundsRect, so BoundsCalls is still 0 and later
// counts come from the code under test.
TRef<TTestServices> Services(const TRect& bounds) {
  TRef<TTestServices> s = New<TTestServices>();
  s->Bounds = bounds;
  return s;
}

// Two monitors side by side: (0, 0)-(1920, 1040) is the main one, (1920, 0)-(3200, 1024) the second.
class FormPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    // These rectangles hold position and size, unlike TRect, which holds edges: the second
    // monitor's right edge is 1920 + 1280 = 3200.
    FDisplay.Fake->Displays = {{1, {0, 0, 1920, 1040}, {1920, 1040}, 24, 60},
                               {2, {1920, 0, 1280, 1024}, {1280, 1024}, 24, 60}};
    FreeScreen();
  }
  test::TFakeDisplayScope FDisplay;
};

TEST_F(FormPlacement, DefaultPositionIsInsetFromTheWorkArea) {
  TRef<TTestServices> s = Services(TRect{0, 0, 10, 10});
  EXPECT_EQ(s->SetDefPos(), s.Get());
  // The inset is 15% of the width and 10% of the height on each side: 1920 * 0.15 = 288 and 1040 *
  // 0.1 = 104. The window's former size plays no part.
  EXPECT_EQ(s->Bounds, (TRect{288, 104, 1632, 936}));
}

TEST_F(FormPlacement, SimpleMoves) {
  TRef<TTestServices> s = Services(TRect{10, 20, 110, 70});
  s->SetPos(300, 400);
  // Moving keeps the size of 100 by 50, and the resize below keeps the top left corner.
  EXPECT_EQ(s->Bounds, (TRect{300, 400, 400, 450}));
  s->SetSize(40, 30);
  EXPECT_EQ(s->Bounds, (TRect{300, 400, 340, 430}));
  s->ToCenterOf(TRect{0, 0, 101, 51});
  // Odd remainders are cut down: (101 - 40) / 2 = 30.5 gives 30, and (51 - 30) / 2 = 10.5 gives
  // 10.
  EXPECT_EQ(s->Bounds, (TRect{30, 10, 70, 40}));
  s->ToCenterOf(TRect{50, 50, 50, 80});  // empty: the main work area
  EXPECT_EQ(s->Bounds, (TRect{940, 505, 980, 535}));
  s->ToScreenCenter();
  EXPECT_EQ(s->Bounds, (TRect{940, 505, 980, 535}));
}

TEST_F(FormPlacement, NearestMonitorMovesAsLittleAsNeeded) {
  struct TCase {
    TRect In;
    bool Center;
    TRect Out;
  };
  // The monitor with the larger overlap is chosen. For 1800 to 2000 that is 120 columns on the
  // first against 80 on the second, so the window moves left by 80. A window 2000 wide does not
  // fit into 1920 and is centred at (1920 - 2000) / 2 = -40. Center matters just for windows that
  // are not already wholly inside a monitor.
  const TCase cases[] = {
      {{2000, 100, 2400, 400}, false, {2000, 100, 2400, 400}},    // wholly inside the second
      {{2000, 100, 2400, 400}, true, {2000, 100, 2400, 400}},     // whatever Center says
      {{100, 100, 2100, 500}, false, {-40, 100, 1960, 500}},      // wider than its monitor: centred
      {{1800, 100, 2000, 300}, false, {1720, 100, 1920, 300}},    // out on the right
      {{-50, 100, 150, 300}, false, {0, 100, 200, 300}},          // out on the left
      {{500, -30, 700, 170}, false, {500, 0, 700, 200}},          // out at the top
      {{500, 900, 700, 1100}, false, {500, 840, 700, 1040}},      // out at the bottom
      {{1800, 100, 2000, 300}, true, {860, 420, 1060, 620}},      // centred in the chosen monitor
      {{3100, 900, 3300, 1100}, false, {3000, 824, 3200, 1024}},  // the second monitor's corner
      {{1820, 0, 2020, 100}, false, {1720, 0, 1920, 100}},        // a tie keeps the earlier monitor
      {{5000, 5000, 5100, 5100}, false, {910, 470, 1010, 570}},   // on no monitor: main centre
  };
  for (const TCase& c : cases) {
    TRef<TTestServices> s = Services(c.In);
    s->ToNearestMonitor(c.Center);
    EXPECT_EQ(s->Bounds, c.Out) << c.In.Left << "," << c.In.Top << " centre " << c.Center;
  }
  TRef<TTestServices> still = Services(TRect{10, 10, 50, 50});
  still->ToNearestMonitor(false);
  EXPECT_EQ(still->BoundsCalls, 0) << "nothing to move: the bounds are not set";
}

TEST_F(FormPlacement, PlacementTextsRoundTrip) {
  TRef<TTestServices> s = Services(TRect{100, 200, 500, 500});
  // The text holds the offset of the window's centre from the area's centre, then the size. The
  // centre (300, 350) less the main work area's (960, 520) gives -660, -170. An empty rectangle
  // stands for the main work area.
  EXPECT_EQ(GetFormPlacementStr(s.Get(), EMPTYRECT), u"-660,-170,400,300");
  s->Flags[fff_Maximized] = true;
  // A maximised window is described by its normal position, so the text has to stay the same
  // although Bounds now fills the monitor. The trailing 1 records the maximised state.
  s->Normal = TRect{100, 200, 500, 500};
  s->Bounds = TRect{0, 0, 1920, 1040};
  EXPECT_EQ(GetFormPlacementStr(s.Get(), EMPTYRECT), u"-660,-170,400,300,1");
  // Measured from another area's centre, (500, 500), the same window is at 300 - 500 = -200 and
  // 350 - 500 = -150.
  EXPECT_EQ(GetFormPlacementStr(s.Get(), TRect{0, 0, 1000, 1000}), u"-200,-150,400,300,1");

  TRef<TTestServices> t = Services(TRect{0, 0, 10, 10});
  SetFormPlacementStr(t.Get(), u"-660,-170,400,300,1", EMPTYRECT, 640, 480);
  // The way back: centre 960 - 660 = 300 and 520 - 170 = 350, less half of 400 by 300, gives the
  // corner (100, 200).
  EXPECT_EQ(t->Bounds, (TRect{100, 200, 500, 500}));
  EXPECT_TRUE(t->Flags[fff_Maximized]);
  // Fewer items: the defaults for the size, 0 for the offsets; not maximised.
  SetFormPlacementStr(t.Get(), u"30", TRect{0, 0, 1000, 800}, 640, 480);
  // The single item is the horizontal offset: centre 500 + 30 = 530, less half of the default
  // width 640, gives 210. Vertically the window is centred at 400, so its top is 400 - 240 = 160.
  EXPECT_EQ(t->Bounds, (TRect{210, 160, 850, 640}));
  EXPECT_FALSE(t->Flags[fff_Maximized]);
  SetFormPlacementStr(t.Get(), u"", TRect{0, 0, 1000, 800}, 200, 100);
  EXPECT_EQ(t->Bounds, (TRect{400, 350, 600, 450}));
  // A place off every monitor is brought back onto the nearest one.
  SetFormPlacementStr(t.Get(), u"2000,0,400,300", EMPTYRECT, 640, 480);
  // The centre is (960 + 2000, 520), so the window spans 2760 to 3160 and 370 to 670. That lies
  // within the second monitor, and the computed place is kept.
  EXPECT_EQ(t->Bounds, (TRect{2760, 370, 3160, 670}));
  EXPECT_EQ(GetFormPlacementStr(nullptr, EMPTYRECT), u"");
}

TEST(FormServices, MaximisedAndFullScreenAreSetOnlyWhenTheyChange) {
  TRef<TTestServices> s = New<TTestServices>();
  s->SetMaximized(false);
  s->SetFullScreen(false);
  // Both flags were already false, so neither setter reached SetFormFlag.
  EXPECT_TRUE(s->FlagCalls.empty());
  s->SetMaximized(true);
  s->SetFullScreen(true);
  s->SetMinimized(false);
  s->SetHWAccel(false);
  // SetMinimized and SetHWAccel pass their value on even though it equals the current one; the
  // check for a change belongs to the maximised and full-screen setters alone.
  EXPECT_EQ(s->FlagCalls,
            (std::vector<TFrameFormFlag>{fff_Maximized, fff_FullScreen, fff_Minimized, fff_HWAccelerated}));
  EXPECT_EQ(s->Show(), s.Get());
  EXPECT_TRUE(s->GetVisible());
  EXPECT_EQ(TFormServices::GetBounds(nullptr), NULLRECT);
}

TEST(FormServices, ModalRunsStackTheirLocksOnEachOwner) {
  TRef<TTestServices> a = New<TTestServices>(), b = New<TTestServices>(), c = New<TTestServices>();
  // Three windows are run inside each other: a shows b from its own modal body, and b shows c.
  // Each body checks the state in the middle of the nesting.
  a->Modal = [&](TFormServices* owner) {
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(a->ModalOwner, nullptr);
    EXPECT_FALSE(a->IsModalLock());
    return b->ShowModal(a.Get());
  };
  b->Modal = [&](TFormServices* owner) {
    EXPECT_EQ(owner, a.Get());
    EXPECT_EQ(b->ModalOwner, a.Get());
    EXPECT_EQ(a->ModalLock, 1);
    EXPECT_TRUE(a->IsModalLock());
    return c->ShowModal(b.Get());
  };
  c->Modal = [&](TFormServices*) {
    // A run locks just its direct owner. While c is shown, a keeps the one lock taken for b and
    // gets no second one, and c itself, owning nothing, has none.
    EXPECT_EQ(a->ModalLock, 1);
    EXPECT_EQ(b->ModalLock, 1);
    EXPECT_EQ(c->ModalLock, 0);
    return true;
  };
  // The result of the innermost run, true, comes back through both outer ones.
  EXPECT_TRUE(a->ShowModal(nullptr));
  EXPECT_EQ(a->ModalLock, 0);
  EXPECT_EQ(b->ModalLock, 0);
  EXPECT_EQ(b->ModalOwner, nullptr);

  // A run that raises still gives its lock back.
  b->Modal = [](TFormServices*) -> bool { throw std::runtime_error("modal"); };
  // The lock has to be released while the exception unwinds; otherwise a would stay locked with no
  // modal window left to unlock it.
  EXPECT_THROW(b->ShowModal(a.Get()), std::runtime_error);
  EXPECT_EQ(a->ModalLock, 0);
  EXPECT_EQ(b->ModalOwner, nullptr);
}

// FreeOnClose is decided when the services are created, by whether others are alive at that
// moment. The first check therefore also needs that no earlier test has left services behind.
TEST(FormServices, OnlyTheFirstWindowIsFreedOnClose) {
  TRef<TTestServices> first = New<TTestServices>();
  TRef<TTestServices> second = New<TTestServices>();
  EXPECT_TRUE(first->FreeOnClose);
  EXPECT_FALSE(second->FreeOnClose);
  first = nullptr;
  TRef<TTestServices> third = New<TTestServices>();
  EXPECT_FALSE(third->FreeOnClose) << "another window still lives";
  second = third = nullptr;
  // With second and third gone no services are left, so the next one counts as the first again.
  EXPECT_TRUE(New<TTestServices>()->FreeOnClose);
}

TEST(FormServices, ListenersHearTheServicesGo) {
  TRef<TTestServices> s = New<TTestServices>();
  int told = 0;
  TRef<TProxyHandler> h = New<TProxyHandler>(TEventProc::FromProc(
      [](void* data, TRefObject* sender, int32_t id, TRefObject*) {
        // The lambda captures nothing and gets the counter through data. It counts event 0 alone,
        // and just when a sender is passed along.
        if (id == 0 && sender) ++*static_cast<int*>(data);
      },
      &told));
  s->Events->Add(0, h.Get());
  // Drops the last reference, so the services are destroyed here while the handler, held by h, is
  // still there to be told.
  s = nullptr;
  EXPECT_EQ(told, 1);
}

TEST(FormServices, AllocationNeedsAnAllocator) {
  // The allocator is a global variable. It is kept here and put back at the end, so that later
  // tests find it as it was.
  const TAllocFormFunc saved = std::exchange(AllocFormFunc, nullptr);
  {
    test::TStdOutCapture out;
    EXPECT_EQ(AllocFrameForm(ffs_Standard, true), nullptr);
    EXPECT_TRUE(out.Contains("Assertion: AllocFormFunc not Assigned")) << out.Text();
  }
  // Static, so that the allocator lambda below can write to them without capturing anything.
  static TFColor seen{};
  static bool hwSeen = false;
  // An allocator that is set but returns nothing leads to a different assertion from having none.
  AllocFormFunc = [](TFrameFormStyle, const TFColor&) { return TRef<TFormServices>(); };
  {
    test::TStdOutCapture out;
    EXPECT_EQ(AllocFrameForm(ffs_Dialog, false), nullptr);
    EXPECT_TRUE(out.Contains("Assertion: FormServices not Allocated")) << out.Text();
  }
  AllocFormFunc = [](TFrameFormStyle style, const TFColor& bk) {
    seen = bk;
    hwSeen = HWAccelerated;
    return TRef<TFormServices>(New<TTestServices>(style));
  };
  TRef<TFormServices> s = AllocFrameFormEx(false, ffs_Popup, true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Style, ffs_Popup);
  // HWAccelerated is a global that is changed just for the length of the allocator's call: the
  // allocator sees false, and afterwards it is true again.
  EXPECT_FALSE(hwSeen);
  EXPECT_TRUE(HWAccelerated) << "restored after the call";
  const TFColorA min = GetStyles(DarkMode)->GetRangeColor(0);
  // The palette's colour has an alpha that TFColor has no place for, so the three channels are
  // copied one by one, in the order blue, green, red.
  EXPECT_EQ(seen, (TFColor{min.B, min.G, min.R})) << "the palette's own background";
  // The cast holds because the allocator set above creates a TTestServices.
  EXPECT_NE(static_cast<TTestServices*>(s.Get())->BoundsCalls, 0) << "placed at the default position";
  AllocFormFunc = [](TFrameFormStyle, const TFColor&) -> TRef<TFormServices> {
    throw std::runtime_error("x");
  };
  EXPECT_THROW(AllocFrameFormEx(false, ffs_Standard, false), std::runtime_error);
  // The flag must come back even when the allocator throws, or later windows would be created with
  // the wrong setting.
  EXPECT_TRUE(HWAccelerated);
  AllocFormFunc = saved;
}

// Gives each test a root control of 300 by 200 on a test device, without a window.
class FormTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Device = New<TTestDevice>();
    RootFrame = Device->AllocRootFrame();
    Root = New<TGroupControl>(RootFrame.Get());
    Root->SetSize(300, 200);
  }
  // Takes the tree down from the inside out: the children go first, then the root leaves its
  // frame, and the frame is released last.
  void TearDown() override {
    Root->Clear();
    Root->SetFrame(nullptr);
    Root = nullptr;
    RootFrame = nullptr;
  }
  TRef<TTestDevice> Device;
  TRef<TDrawFrame> RootFrame;
  TRef<TGroupControl> Root;
};

TEST_F(FormTree, ControlsFindTheirWindowThroughTheRootTag) {
  TRef<TTestServices> s = New<TTestServices>();
  s->SetRoot(Root.Get());
  TRef<TGroupControl> child = New<TGroupControl>(Root->AddFrame());
  TRef<TGroupControl> grandChild = New<TGroupControl>(child->AddFrame());
  // The tag sits on the root alone, so the search has to climb from the grandchild through its
  // parents.
  EXPECT_EQ(FindFormServices(grandChild.Get()), s.Get());
  EXPECT_EQ(FindFormServices(Root.Get()), s.Get());
  EXPECT_EQ(FindFormServices(nullptr), nullptr);
  s->SetRoot(nullptr);
  EXPECT_EQ(FindFormServices(grandChild.Get()), nullptr);
  EXPECT_EQ(s->RootTag, nullptr);
  EXPECT_EQ(Root->FindTag<TRootTag>(), nullptr);
  // Services that go while their root lives lead nowhere any more.
  s->SetRoot(Root.Get());
  // The root and its children outlive the services here. The search must then find nothing instead
  // of a pointer to the destroyed object.
  s = nullptr;
  EXPECT_EQ(FindFormServices(child.Get()), nullptr);
}

class TCreatedComponent : public TFormComponent {
 public:
  using TFormComponent::TFormComponent;
  void OnCreate() override {
    ++Created;
    // Taken before the base class's OnCreate runs, so it shows what was known on entry.
    CreatedWith = FormServices;
    TFormComponent::OnCreate();
  }
  int Created = 0;
  TFormServices* CreatedWith = nullptr;
};

TEST_F(FormTree, ComponentsFollowTheirHostLessMargins) {
  TRef<TTestServices> s = New<TTestServices>();
  s->SetRoot(Root.Get());
  TRef<TCreatedComponent> aligned = New<TCreatedComponent>(Root.Get(), true, true, true);
  // The override is reached, so OnCreate is called after construction is complete: a virtual call
  // made from the base constructor would not get to it.
  EXPECT_EQ(aligned->Created, 1);
  EXPECT_EQ(aligned->CreatedWith, s.Get()) << "the services are known when OnCreate runs";
  EXPECT_EQ(aligned->Host, Root.Get());
  EXPECT_EQ(aligned->fParent, Root.Get());
  EXPECT_EQ(Root->fActiveChild, aligned.Get());
  EXPECT_EQ(aligned->GetBounds(), (TRect{0, 0, 300, 200}));
  aligned->SetMargins(5, 6, 7, 8);
  // The margins come off the host's 300 by 200: right 300 - 7 = 293, bottom 200 - 8 = 192. After
  // the resize to 400 by 250 the same margins give 393 and 242.
  EXPECT_EQ(aligned->GetBounds(), (TRect{5, 6, 293, 192}));
  Root->SetSize(400, 250);
  EXPECT_EQ(aligned->GetBounds(), (TRect{5, 6, 393, 242}));
  aligned->SetParentAlign(false);
  Root->SetSize(500, 300);
  EXPECT_EQ(aligned->GetBounds(), (TRect{5, 6, 393, 242})) << "no longer following";

  TRef<TCreatedComponent> free = New<TCreatedComponent>(Root.Get(), false, false, false);
  // With its three flags false the component gets no OnCreate call and keeps empty bounds until
  // margins are set.
  EXPECT_EQ(free->Created, 0);
  EXPECT_EQ(free->GetBounds(), (TRect{0, 0, 0, 0}));
  EXPECT_EQ(free->SetMargins(10, 10, 10, 10), free.Get());
  EXPECT_EQ(free->GetBounds(), (TRect{10, 10, 490, 290})) << "margins take the host's bounds at once";
  Root->SetSize(600, 300);
  // SetMargins took the host's size once, 500 - 10 = 490 and 300 - 10 = 290; without alignment the
  // later resize does not reach the component.
  EXPECT_EQ(free->GetBounds(), (TRect{10, 10, 490, 290}));
}

TEST(FormMenus, CompactTextsBecomeMenus) {
  // Commas separate the items and bars the fields within one: caption, identifier, shortcut.
  // Trailing fields may be left out.
  TRef<TMenuDesc> m = MakeMenu(u"file", u"Open|open|Ctrl+O,Save as|save,-|,Quit|quit|no such key");
  ASSERT_EQ(m->GetCount(), 4);
  EXPECT_EQ(m->Name, u"file");
  EXPECT_EQ(m->Item(0).Caption, u"Open");
  EXPECT_EQ(m->Item(0).ID.ToString(), u"open");
  EXPECT_EQ(m->Item(0).ShortCut.Key, 'O');
  EXPECT_TRUE(m->Item(0).ShortCut.Shift.Contains(ssCtrl));
  EXPECT_EQ(m->Item(1).ShortCut.Key, 0);
  EXPECT_FALSE(m->Item(1).Disabled);
  // An item whose caption is a lone dash becomes a divider, and it still counts among the four.
  EXPECT_TRUE(m->Item(2).IsDivider());
  // A shortcut text that names no key leaves the item without a shortcut; the item itself is kept.
  EXPECT_EQ(m->Item(3).ShortCut.Key, 0);
  EXPECT_EQ(MakeMenu(u"none", u"")->GetCount(), 0);
}

TEST(FormMenus, PopupMenusNeedServicesWithMenus) {
  int disposed = 0;
  std::vector<TRef<TProxyHandler>> listeners;
  // Makes a menu that adds 1 to disposed when it goes. Detach gives up the reference without
  // releasing the menu, so the caller gets a bare pointer and has to hand it over or free it.
  auto probe = [&] {
    TRef<TMenuDesc> m = New<TMenuDesc>(u"m");
    TRef<TProxyHandler> h = New<TProxyHandler>(TEventProc::FromProc(
        [](void* data, TRefObject*, int32_t id, TRefObject*) { *static_cast<int*>(data) += id == 0; },
        &disposed));
    m->Add(TMenuDesc::EV_DISPOSE, h.Get());
    // Keeps the handler alive beyond this lambda, until the menu raises its event.
    listeners.push_back(h);
    return m.Detach();
  };
  // The last argument hands the menu over. It is then freed even though there are no services to
  // show it, so a caller need not look at the result before forgetting the pointer.
  EXPECT_FALSE(TFormServices::TrackPopupMenu(nullptr, probe(), 0, 0, true));
  EXPECT_EQ(disposed, 1) << "handed over, so freed";
  TRef<TTestServices> s = New<TTestServices>();
  TMenuDesc* kept = probe();
  EXPECT_FALSE(TFormServices::TrackPopupMenu(s.Get(), kept, 0, 0, false)) << "no menu services";
  EXPECT_EQ(disposed, 1);
  // Not handed over, so the menu survived the failed call and still belongs to the test.
  Free(kept);
  EXPECT_FALSE(TFormServices::TrackPopupMenu(s.Get(), nullptr, 0, 0, true));
}

}  // namespace
}  // namespace orv
