// The tab control in a real window: layout of the tab row (fitting, scrolled, centred, squeezed),
// scrolling a selected tab into view, the scroll arrows with their repeat on the test clock, page
// switching by press and Ctrl+Tab, sizing to content, the hooks, and the picture of the control.

#include "toolkit/qxThemedTabControl.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "toolkit/qxSimpleTabControlTheme.h"
#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class TabControlTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
  // A control of that size at (Left, Top) with a page per caption.
  TThemedTabControl* Make(int32_t w, int32_t h, const std::vector<std::u16string>& captions) {
    TRef<TFrameTabControl> c = ALLOCTABCONTROL(Root()->AddFrame());
    Control = TRef<TThemedTabControl>(dynamic_cast<TThemedTabControl*>(c.Get()));
    EXPECT_TRUE(Control);
    Control->SetOrigin(Left, Top);
    Control->SetSize(w, h);
    for (const std::u16string& text : captions) Control->AddPage()->GetCaption()->SetText(text);
    return Control.Get();
  }
  TThemedPage* Page(int32_t i) { return static_cast<TThemedPage*>(Control->GetPage(i)); }
  TThemedTabButton* Tab(int32_t i) { return Page(i)->TabButton.Get(); }
  int32_t TabLeft(int32_t i) { return Tab(i)->GetOrigin().X; }
  int32_t TabRight(int32_t i) { return TabLeft(i) + Tab(i)->GetWidth(); }
  // Window coordinates of a point of the control.
  TPoint At(int32_t x, int32_t y) { return TPoint{Left + x, Top + y}; }
  // The pointer comes over the point first, as a real one does.
  void PressAt(TPoint p) {
    Hover(p.X, p.Y);
    Press(p.X, p.Y);
  }
  void ReleaseAt(TPoint p) { Release(p.X, p.Y); }
  TPoint TabCentre(int32_t i) {
    return At(TabLeft(i) + Tab(i)->GetWidth() / 2, Tab(i)->GetOrigin().Y + Tab(i)->GetHeight() / 2);
  }
  TPoint ArrowCentre(TTabArrow kind) {
    TThemedTabArrow* a = Control->Arrows[kind].Get();
    return At(a->GetOrigin().X + a->GetWidth() / 2, a->GetOrigin().Y + a->GetHeight() / 2);
  }
  bool NoneCutOrHidden() {
    for (int32_t i = 0; i < Control->GetPagesCount(); ++i)
      if (Page(i)->Hidden || !Tab(i)->Cut.IsEmpty()) return false;
    return true;
  }
  bool ArrowsShown() {
    return Control->Arrows[tbr_NextArrow]->Visible && Control->Arrows[tbr_PrevArrow]->Visible;
  }

  const int32_t Left = 10, Top = 10;
  TRef<TThemedTabControl> Control;
};

TEST_F(TabControlTest, TabsThatFitStartAtTheLeft) {
  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two", u"Three"});
  EXPECT_EQ(c->GetPagesCount(), 3);
  EXPECT_EQ(c->GetSelected(), nullptr) << "a new page is not selected";
  const int32_t height = c->Theme->GetTabHeight(c->fFrame);
  for (const TTabAlign align : {tba_Left, tba_Right, tba_ByTextDir}) {
    c->SetAligment(align);
    c->UpdateTabsLayout();
    EXPECT_EQ(c->ScrollOffset, 0);
    EXPECT_FALSE(ArrowsShown());
    EXPECT_TRUE(NoneCutOrHidden());
    EXPECT_EQ(TabLeft(0), 0) << int(align);
    EXPECT_EQ(TabLeft(1), TabRight(0));
    EXPECT_EQ(TabLeft(2), TabRight(1));
    EXPECT_EQ(Tab(0)->GetOrigin().Y, 2 + 22 - height + (height - 22))
        << "the tab row ends at the bar's bottom";
    EXPECT_EQ(Tab(1)->GetWidth(), Tab(1)->Caption->GetRequiredWidth() + 14);
  }
  EXPECT_EQ(Tab(0)->TabPosition, tbp_LeftEdge);
  EXPECT_EQ(Tab(1)->TabPosition, tbp_Middle);
  EXPECT_EQ(Tab(2)->TabPosition, tbp_Right);
  // Centred: the row in the middle of the bar.
  c->SetAligment(tba_Center);
  c->UpdateTabsLayout();
  const int32_t total = TabRight(2) - TabLeft(0);
  EXPECT_EQ(TabLeft(0), (300 - total) / 2);
  EXPECT_EQ(Tab(0)->TabPosition, tbp_Left);
  // A fixed width replaces every tab's own.
  c->SetFixedWidth(40);
  EXPECT_EQ(Tab(2)->GetWidth(), 40);
  // The row is centred by the widths the tabs had when the layout began.
  c->UpdateTabsLayout();
  EXPECT_EQ(TabLeft(0), (300 - 120) / 2);
}

TEST_F(TabControlTest, ATabNarrowerThanItsMarginsHidesItsCaptionClip) {
  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two"});
  TDrawFrame* caption = Tab(0)->Caption->fFrame;
  EXPECT_TRUE(caption->GetClipped());
  c->SetFixedWidth(10);
  EXPECT_EQ(Tab(0)->GetWidth(), 10);
  EXPECT_EQ(caption->fClipRect, HIDDENRECT);
  EXPECT_FALSE(caption->GetClipped());
  // The window still paints.
  EXPECT_TRUE(Paint());
}

TEST_F(TabControlTest, TooManyTabsScrollAndShowArrows) {
  Open(220, 200, false);
  TThemedTabControl* c =
      Make(200, 150, {u"First page", u"Second page", u"Third page", u"Fourth page", u"Fifth page"});
  c->SetAligment(tba_Center);
  c->UpdateTabsLayout();
  EXPECT_TRUE(ArrowsShown());
  EXPECT_EQ(TabLeft(0), 0) << "a centred row that does not fit starts at the bar's left";
  const TRect bar = c->TabBarRect(true);
  const int32_t f = c->Theme->GetTabHeight(c->fFrame) + 2;
  EXPECT_EQ(bar.Right, 200 - 2 * (f - 2));
  TThemedTabArrow* next = c->Arrows[tbr_NextArrow].Get();
  EXPECT_EQ(next->GetOrigin().X, 200 - (f - 2));
  EXPECT_EQ(next->GetWidth(), f - 2);
  EXPECT_FALSE(NoneCutOrHidden());
  // Selecting the last page scrolls its tab to the bar's end, with nothing to spare.
  c->SetSelected(Page(4));
  EXPECT_EQ(c->GetSelected(), Page(4));
  EXPECT_FALSE(Page(4)->Hidden);
  EXPECT_TRUE(Tab(4)->Cut.IsEmpty());
  EXPECT_EQ(TabRight(4), bar.Right);
  // A page in the middle to the left of the view: 12 pixels of the tab before it stay in view.
  c->SetSelected(Page(2));
  EXPECT_EQ(TabLeft(2), 12);
  // Page 0 goes to the bar's edge.
  c->SetSelected(Page(0));
  EXPECT_EQ(TabLeft(0), 0);
  EXPECT_EQ(c->ScrollOffset, 0);
  // Page 3 to the right of the view, not the last: 12 pixels spare.
  c->SetSelected(Page(3));
  EXPECT_EQ(TabRight(3), bar.Right - 12);
  // Growing wide enough brings everything back.
  c->SetSize(600, 150);
  EXPECT_EQ(c->ScrollOffset, 0);
  EXPECT_FALSE(ArrowsShown());
  EXPECT_TRUE(NoneCutOrHidden());
}

TEST_F(TabControlTest, AllTabsLayoutSharesTheBar) {
  Open(220, 200, false);
  TThemedTabControl* c = Make(100, 100, {u"Alpha page", u"Beta page", u"Gamma page"});
  ASSERT_GT(Tab(0)->GetRequiredWidth() + Tab(1)->GetRequiredWidth() + Tab(2)->GetRequiredWidth(), 100);
  c->SetMode(tlm_AllTabs);
  EXPECT_EQ(TabLeft(0), 0);
  EXPECT_EQ(TabLeft(1), 33);
  EXPECT_EQ(TabLeft(2), 66);
  EXPECT_EQ(Tab(0)->GetWidth(), 33);
  EXPECT_EQ(Tab(1)->GetWidth(), 33);
  EXPECT_EQ(Tab(2)->GetWidth(), 34);
  EXPECT_FALSE(ArrowsShown());
  EXPECT_TRUE(NoneCutOrHidden());
  // When they fit, the all-tabs mode is the standard layout.
  c->SetSize(400, 100);
  EXPECT_TRUE(c->StandardLayout);
  EXPECT_EQ(Tab(1)->GetWidth(), Tab(1)->GetRequiredWidth());
  EXPECT_EQ(TabLeft(1), TabRight(0));
}

TEST_F(TabControlTest, InvisiblePagesLoseTheirTabs) {
  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two", u"Three"});
  const int32_t secondLeft = TabLeft(1);
  Page(1)->SetVisible(false);
  EXPECT_EQ(TabLeft(2), secondLeft) << "the next tab moves up at once";
  EXPECT_EQ(Tab(1)->fFrame->fClipRect, HIDDENRECT);
  EXPECT_EQ(Tab(2)->TabPosition, tbp_Right);
  // Tabs at the bottom: every picture goes, the tabs move at the next layout.
  Paint();
  ASSERT_TRUE(Tab(0)->Image);
  const int32_t top = Tab(0)->GetOrigin().Y;
  c->SetLocation(tbl_Bottom);
  EXPECT_FALSE(Tab(0)->Image);
  EXPECT_FALSE(c->BackImage);
  EXPECT_EQ(Tab(0)->GetOrigin().Y, top);
  c->UpdateTabsLayout();
  EXPECT_EQ(Tab(0)->GetOrigin().Y, 150 - c->Theme->GetTabHeight(c->fFrame) - 2);
}

TEST_F(TabControlTest, PressOnATabSelectsItsPage) {
  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two", u"Three"});
  c->SetSelected(Page(0));
  TRef<test::TEventLog> logRef = New<test::TEventLog>();
  test::TEventLog& log = *logRef;
  log.Watch(c, {1});
  PressAt(TabCentre(0));
  ReleaseAt(TabCentre(0));
  EXPECT_EQ(log.Count(1), 0) << "the selected tab changes nothing";
  PressAt(TabCentre(2));
  EXPECT_EQ(c->GetSelected(), Page(2)) << "at the press";
  EXPECT_EQ(log.Count(1), 1);
  ReleaseAt(TabCentre(2));
  EXPECT_EQ(log.Count(1), 1);
  // A new caption lays the row out again and drops the resized tab's picture.
  Paint();
  const int32_t thirdLeft = TabLeft(2);
  ASSERT_TRUE(Tab(1)->Image);
  Page(1)->GetCaption()->SetText(u"A much longer caption");
  EXPECT_EQ(Tab(1)->GetWidth(), Tab(1)->GetRequiredWidth());
  EXPECT_FALSE(Tab(1)->Image);
  EXPECT_GT(TabLeft(2), thirdLeft);
  EXPECT_TRUE(Page(2)->fFrame->GetVisible());
  EXPECT_FALSE(Page(0)->fFrame->GetVisible());
  EXPECT_TRUE(Page(2)->GetEnabled());
  EXPECT_FALSE(Page(0)->GetEnabled());
  EXPECT_FALSE(Tab(2)->Pressed);
  // Anything but a page is ignored.
  c->SetSelected(nullptr);
  c->SetSelected(c->GetCommonPage());
  EXPECT_EQ(c->GetSelected(), Page(2));
  EXPECT_EQ(log.Count(1), 1);
}

TEST_F(TabControlTest, CtrlTabSwitchesThroughVisiblePages) {
  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two", u"Three", u"Four"});
  Root()->SetActiveChild(c);
  EXPECT_TRUE(Key(9, kPress, TShiftState{ssCtrl}));
  EXPECT_EQ(c->GetSelected(), Page(0)) << "without a selection, the first page";
  Page(1)->SetVisible(false);
  EXPECT_TRUE(Key(9, kPress, TShiftState{ssCtrl}));
  EXPECT_EQ(c->GetSelected(), Page(2)) << "an invisible page is skipped";
  c->SetSelected(Page(3));
  Key(9, kPress, TShiftState{ssCtrl});
  EXPECT_EQ(c->GetSelected(), Page(0)) << "from the last to the first";
  Key(9, kPress, TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(c->GetSelected(), Page(3)) << "back from the first to the last";
  Key(9, kPress, TShiftState{ssCtrl, ssAlt});
  Key(9, kPress, TShiftState{});
  Key(9, kDown, TShiftState{ssCtrl});
  EXPECT_EQ(c->GetSelected(), Page(3));
  bool forward = false;
  TKeyboardData key;
  key.Key = 9;
  key.Shift = TShiftState{ssCtrl};
  EXPECT_TRUE(c->IsSwitchKeys(&key, forward));
  EXPECT_TRUE(forward);
  key.Shift = TShiftState{ssCtrl, ssShift};
  EXPECT_TRUE(c->IsSwitchKeys(&key, forward));
  EXPECT_FALSE(forward);
  key.Key = 10;
  EXPECT_FALSE(c->IsSwitchKeys(&key, forward));
}

TEST_F(TabControlTest, ArrowsScrollOneTabAClickAndRepeatWhileHeld) {
  Open(220, 200, false);
  TThemedTabControl* c = Make(
      200, 150, {u"First page", u"Second page", u"Third page", u"Fourth page", u"Fifth page", u"Sixth page"});
  ASSERT_TRUE(ArrowsShown());
  const TRect bar = c->TabBarRect(true);
  // The last tab wholly in view.
  auto lastWhole = [&] {
    int32_t last = -1;
    for (int32_t i = 0; i < c->GetPagesCount(); ++i)
      if (!Page(i)->Hidden && TabLeft(i) >= bar.Left && TabRight(i) <= bar.Right) last = i;
    return last;
  };
  const int32_t before = lastWhole();
  test::TTestClockScope::Now = 5000;
  PressAt(ArrowCentre(tbr_NextArrow));
  test::TTestClockScope::Now = 5050;
  ReleaseAt(ArrowCentre(tbr_NextArrow));
  EXPECT_EQ(lastWhole(), before + 1) << "one tab more in view";
  EXPECT_EQ(TabRight(before + 1), bar.Right - 12);
  // Held: a repeat at every pulse 120 ms after the last, one more at the release over the arrow.
  const int32_t held = lastWhole();
  PressAt(ArrowCentre(tbr_NextArrow));
  PulseAt(5100);
  EXPECT_EQ(lastWhole(), held) << "before the repeat time";
  PulseAt(5100 + 120);
  EXPECT_EQ(lastWhole(), held + 1);
  ReleaseAt(ArrowCentre(tbr_NextArrow));
  EXPECT_EQ(lastWhole(), held + 2);
  // Back to the start with the previous arrow; a release away from the arrow gives no click.
  const int32_t offset = c->ScrollOffset;
  PressAt(ArrowCentre(tbr_PrevArrow));
  Drag(5, 120);
  Release(5, 120);
  EXPECT_EQ(c->ScrollOffset, offset);
  for (int32_t i = 0; i < 10 && c->ScrollOffset > 0; ++i) {
    PressAt(ArrowCentre(tbr_PrevArrow));
    ReleaseAt(ArrowCentre(tbr_PrevArrow));
  }
  EXPECT_EQ(c->ScrollOffset, 0);
  EXPECT_EQ(TabLeft(0), 0);
}

TEST_F(TabControlTest, SizingToContentKeepsAtLeastFiftyPixels) {
  Open(320, 240, false);
  TThemedTabControl* c = Make(300, 200, {u"One", u"Two"});
  TRef<TFramePanel> inner = AllocFramePanel(c->GetPage(0)->AddFrame(), u"");
  inner->SetOrigin(0, 0);
  inner->SetSize(100, 80);
  c->SetContentAlign(TTabContentAlign{tca_Horz});
  EXPECT_EQ(c->GetWidth(), 100 + 12);
  EXPECT_EQ(c->GetHeight(), 200) << "the height is left alone";
  c->SetContentAlign(TTabContentAlign{tca_Horz, tca_Vert});
  EXPECT_EQ(c->GetHeight(), 80 + 26 + 6);
  inner->SetSize(10, 10);
  EXPECT_EQ(c->GetWidth(), 50);
  EXPECT_EQ(c->GetHeight(), 50);
  inner->SetSize(0, 0);
  EXPECT_GE(c->GetWidth(), 50);
  EXPECT_GE(c->GetHeight(), 50);
}

TEST_F(TabControlTest, HooksAndTheSharedTheme) {
  Open(320, 200, false);
  TRef<TFrameTabControl> a = ALLOCTABCONTROL(Root()->AddFrame());
  TRef<TFrameTabControl> b = ALLOCTABCONTROL(Root()->AddFrame());
  auto* ta = dynamic_cast<TThemedTabControl*>(a.Get());
  auto* tb = dynamic_cast<TThemedTabControl*>(b.Get());
  ASSERT_TRUE(ta && tb);
  EXPECT_TRUE(IsInstanceOf<TSimpleTabControlTheme>(ta->Theme));
  EXPECT_EQ(ta->Theme, tb->Theme);
  EXPECT_GE(Styles()->GetItem(u"tabctrl")->GetTags()->IndexOf(ta->Theme), 0);
  TFramePage* page = a->AddPage();
  EXPECT_EQ(static_cast<TThemedPage*>(page)->TabButton->GetTheme(), ta->Theme);
  // Swapping with a foreign page changes nothing.
  TFramePage* second = a->AddPage();
  TFramePage* foreign = b->AddPage();
  ta->SwapPages(page, foreign);
  EXPECT_EQ(a->GetPage(0), page);
  ta->SwapPages(page, second);
  EXPECT_EQ(a->GetPage(0), second);
  EXPECT_EQ(a->GetPage(7), nullptr);
}

std::vector<std::string> DumpedLines;
void KeepLine(std::string_view line) {
  DumpedLines.emplace_back(line);
}

// The flag letters, the tab's own event and the dump serve debugging: they report, and change
// nothing of the control.
TEST_F(TabControlTest, DebugAidsReportWithoutChangingTheControl) {
  struct TCase {
    TTabPartState Flags;
    const char16_t* Letters;
  };
  const TCase cases[] = {
      {TTabPartState{}, u""},
      {TTabPartState{tbs_Focused}, u"f"},
      {TTabPartState{tbs_Selected, tbs_Hot}, u"hs"},
      {TTabPartState{tbs_Focused, tbs_Hot, tbs_Selected, tbs_Animated}, u"fhsa"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TabFlagsToStr(c.Flags), c.Letters);
    EXPECT_EQ(StrToTabFlags(c.Letters), c.Flags) << "case " << (&c - cases);
  }
  EXPECT_EQ(StrToTabFlags(u"as?x"), (TTabPartState{tbs_Animated, tbs_Selected}))
      << "other letters are skipped";

  Open(320, 200, false);
  TThemedTabControl* c = Make(300, 150, {u"One", u"Two"});
  c->SetSelected(Page(0));
  TRef<test::TEventLog> tabLogRef = New<test::TEventLog>();
  TRef<test::TEventLog> controlLogRef = New<test::TEventLog>();
  tabLogRef->Watch(Tab(1), {13});
  controlLogRef->Watch(c, {1});
  TRef<TRefObject> data = New<TRefObject>();
  TRefObject* seen = nullptr;
  tabLogRef->OnEvent = [&](TRefObject*, int32_t, TRefObject* d) { seen = d; };
  const int32_t before = TabLeft(1);
  Tab(1)->PerformEvent(13, data.Get());
  EXPECT_EQ(tabLogRef->Count(13), 1);
  EXPECT_EQ(seen, data.Get());
  EXPECT_EQ(c->GetSelected(), Page(0)) << "a click raised by hand switches nothing";
  EXPECT_EQ(controlLogRef->Count(1), 0);
  EXPECT_EQ(TabLeft(1), before);
  // A tab nobody listens to has no table to raise on.
  Tab(0)->PerformEvent(13, nullptr);
  EXPECT_FALSE(Tab(0)->IsEventAssigned(13));

  DumpedLines.clear();
  const TStdOutHook old = StdOutHook;
  StdOutHook = KeepLine;
  c->Dump();
  StdOutHook = old;
  ASSERT_EQ(DumpedLines.size(), 5u);
  EXPECT_EQ(DumpedLines[0], "TabControl clip 0 0 300 150");
  EXPECT_EQ(DumpedLines[1], "Page 0 6 26 294 144 visible selected");
  EXPECT_EQ(DumpedLines[2], "Tab 0 " + std::to_string(TabLeft(0)) + " 2 " + std::to_string(TabRight(0)) +
                                " " + std::to_string(2 + Tab(0)->GetHeight()));
  EXPECT_EQ(DumpedLines[3], "Page 1 6 26 294 144 visible");
}

TEST_F(TabControlTest, PictureShowsTheSelectedTabOpenIntoItsPage) {
  Open(260, 140, false, 1.0, test::Rgb(255, 0, 255));
  TThemedTabControl* c = Make(240, 120, {u"General", u"Colours", u"More"});
  c->SetSelected(Page(1));
  TRef<TSysBitmap> frame = PaintAndKeep("tab_control_three_pages.png");
  ASSERT_TRUE(frame);
  TControlStyles* cs = Styles();
  const int32_t bar = c->Theme->GetTabBarRect(c->fFrame, TSize{240, 120}, false, tbl_Top).Bottom;
  auto px = [&](int32_t x, int32_t y) { return test::PixelAt(frame.Get(), Left + x, Top + y); };
  auto same = [](TFColorA a, TFColorA b) { return a.R == b.R && a.G == b.G && a.B == b.B; };
  // The frame's top line runs under the other tabs but not under the selected one.
  const int32_t mid = TabLeft(1) + Tab(1)->GetWidth() / 2;
  EXPECT_TRUE(same(px(TabLeft(0) + 10, bar), cs->HiLight3D));
  EXPECT_TRUE(same(px(mid, bar), cs->DefFone)) << "no frame line under the selected tab";
  EXPECT_TRUE(same(px(mid, bar + 1), cs->DefFone));
  EXPECT_TRUE(same(px(239, 119), cs->DefColor));
  // The selected tab stands 2 pixels above the others.
  EXPECT_TRUE(same(px(mid, Tab(1)->GetOrigin().Y - 2), cs->HiLight3D));
  EXPECT_TRUE(same(px(TabLeft(0) + 10, Tab(0)->GetOrigin().Y), cs->HiLight3D));
  EXPECT_TRUE(same(px(TabLeft(0) + 10, Tab(0)->GetOrigin().Y - 1), test::Rgb(255, 0, 255)));
}

}  // namespace
}  // namespace orv
