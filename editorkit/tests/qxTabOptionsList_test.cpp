// The tab strip in real windows: which tab takes over when one goes, stepping with and without
// wrapping past dividers and hidden tabs, realigning under Lock, sizes at several scales, the mouse,
// the stacked list's overlap, divider lines, tabs without pictures, the nine-patches of both palettes,
// and both strips as they are drawn. The scroll panel: its bar coming and going with the content,
// the bottom kept down, the scroll model's ranges, paging, dragging and the right button, wheel
// steps, rectangles brought into view, the thumb per scale, the panel as drawn and the thumb's fade
// on the test clock read back from the window.

#include "editorkit/qxTabOptionsList.h"

#include <cmath>

#include <gtest/gtest.h>

#include "editorkit/qxZylDialogTheme.h"
#include "imaging/qxImage.h"
#include "resources/qxTabPanelRes.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class TabStripTest : public test::TControlWindowTest {
 protected:
  // Tab captions are measured: with the tests' own font set, never the installed fonts.
  void SetUp() override {
    test::UseTestFonts();
    TControlWindowTest::SetUp();
  }
  void TearDown() override {
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  // A strip across the window with the captions given ("|" makes a divider, "~" a hidden tab).
  void Make(const std::vector<std::u16string>& captions, TOrientation o = orHorizontal) {
    List = New<TFrameTabList>(Root()->AddFrame());
    List->SetOrientation(o);
    if (o == orVertical)
      List->SetSize(160, 300);
    else
      List->SetSize(600, 0);
    for (const std::u16string& c : captions) {
      if (c == u"|") {
        List->InsertDiv(List->GetCount());
      } else {
        TFrameTab* t = List->InsertTab(List->GetCount(), c == u"~" ? u"hidden" : c);
        if (c == u"~") t->SetVisible(false);
      }
    }
  }
  int32_t ActiveIndex() const {
    TFrameTab* t = List->GetActiveTab();
    return t ? List->IndexOfTab(t) : -1;
  }
  TRef<TFrameTabList> List;
};

TEST_F(TabStripTest, DeletingHandsTheActiveTabOver) {
  struct Case {
    std::vector<std::u16string> tabs;
    int32_t active, deleted;
    int32_t expected;  // index after the deletion; -1: none
  };
  const Case cases[] = {
      {{u"A", u"B", u"C"}, 2, 2, 1},  // the last: the previous one
      {{u"A", u"B", u"C"}, 1, 1, 1},  // the next one, now at the same index
      {{u"A", u"|", u"B"}, 2, 2, 0},  // the divider is passed over
      {{u"A", u"B", u"|"}, 1, 1, 0},  // nothing selectable after it: back
      {{u"A", u"~", u"B"}, 2, 2, 0},  // hidden tabs are passed over
      {{u"A"}, 0, 0, -1},             // the only tab: none
      {{u"A", u"B", u"C"}, 0, 2, 0},  // another tab: the active one stays
  };
  Open(640, 200, false);
  if (IsSkipped()) return;
  for (const Case& c : cases) {
    Make(c.tabs);
    List->SetActiveChild(List->GetTabs(c.active));
    ASSERT_EQ(ActiveIndex(), c.active);
    const int32_t count = List->GetCount();
    EXPECT_TRUE(List->DeleteTab(c.deleted));
    EXPECT_EQ(List->GetCount(), count - 1);
    EXPECT_EQ(ActiveIndex(), c.expected) << c.active << " " << c.deleted;
    if (TFrameTab* t = List->GetActiveTab()) {
      EXPECT_TRUE(t->GetState().Contains(isSelected));
    }
    List = nullptr;
  }
  Make({u"A"});
  EXPECT_FALSE(List->DeleteTab(1));
  EXPECT_FALSE(List->DeleteTab(-1));
  EXPECT_EQ(List->GetCount(), 1);
  EXPECT_EQ(List->GetTabs(3), nullptr);
  EXPECT_EQ(List->IndexOfTab(nullptr), -1);
}

TEST_F(TabStripTest, SteppingSkipsDividersAndHiddenTabs) {
  Open(640, 200, false);
  if (IsSkipped()) return;
  Make({u"A", u"|", u"~", u"C", u"|"});
  List->SetActiveChild(List->GetTabs(3));
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(List.Get(), {18, 19});
  EXPECT_FALSE(List->NextTab(false));
  EXPECT_EQ(ActiveIndex(), 3);
  EXPECT_TRUE(log->Ids.empty()) << "a step that finds nothing changes nothing";
  EXPECT_TRUE(List->NextTab(true));
  EXPECT_EQ(ActiveIndex(), 0);
  EXPECT_TRUE(List->NextTab(false));
  EXPECT_EQ(ActiveIndex(), 3);
  EXPECT_TRUE(List->PrevTab(false));
  EXPECT_EQ(ActiveIndex(), 0);
  EXPECT_FALSE(List->PrevTab(false));
  EXPECT_EQ(ActiveIndex(), 0);
  EXPECT_TRUE(List->PrevTab(true));
  EXPECT_EQ(ActiveIndex(), 3);
  // The divider is a tab for lookups but never selectable.
  EXPECT_NE(List->GetTabs(1), nullptr);
  EXPECT_EQ(List->GetNextActiveTab(1), List->GetTabs(3));
  EXPECT_EQ(List->GetPrevActiveTab(2), List->GetTabs(0));
  EXPECT_EQ(List->GetNextActiveTab(4), nullptr);
  List->GetTabs(1)->SetState(TItemStates{isSelected, isHot});
  EXPECT_TRUE(List->GetTabs(1)->GetState().IsEmpty());
}

TEST_F(TabStripTest, LockRealignsOnceAtTheLastUnlock) {
  Open(640, 200, false);
  if (IsSkipped()) return;
  // Each new tab goes to the front, so every earlier tab moves right once per insertion.
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    Make({});
    TRef<test::TEventLog> log = New<test::TEventLog>();
    if (locked) {
      List->Lock();
      List->Lock();
    }
    TFrameTab* first = List->InsertTab(0, u"first");
    log->Watch(first, {10});
    for (int32_t i = 0; i < 4; ++i) List->InsertTab(0, u"t");
    if (locked) {
      EXPECT_EQ(log->Count(10), 0);
      List->Unlock();
      EXPECT_EQ(log->Count(10), 0) << "still locked once";
      List->Unlock();
    }
    EXPECT_EQ(log->Count(10), locked ? 1 : 4);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(List->GetTabs(i)->GetOrigin().X, i * 110);
    List = nullptr;
  }
}

TEST_F(TabStripTest, SizesAtEachScale) {
  struct Case {
    double scale;
    int32_t w, h;  // the minimum tab
  };
  const Case cases[] = {{1.0, 110, 29}, {1.25, 137, 36}, {1.5, 165, 43}, {2.0, 220, 58}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Open(900, 300, false, c.scale);
    if (IsSkipped()) return;
    test::UseTestFonts();
    Make({u"A", u"A much longer caption that needs room", u"|"});
    EXPECT_EQ(List->GetHeight(), c.h);
    TFrameTab* a = List->GetTabs(0);
    EXPECT_EQ(a->GetWidth(), c.w);
    EXPECT_EQ(a->GetHeight(), c.h);
    TFrameTab* longer = List->GetTabs(1);
    EXPECT_GT(longer->GetWidth(), c.w);
    EXPECT_EQ(longer->GetOrigin().X, c.w);
    // The divider is as wide as its thickness, as high as the strip.
    EXPECT_EQ(List->GetTabs(2)->GetWidth(), int32_t(5 * c.scale));
    EXPECT_EQ(List->GetTabs(2)->GetOrigin().X, c.w + longer->GetWidth());
    // The width does not change when the tab turns bold.
    const int32_t before = longer->GetWidth();
    List->SetActiveChild(longer);
    EXPECT_EQ(longer->GetWidth(), before);
    // Asked for less, a tab keeps the minimum.
    a->SetSize(10, 10);
    EXPECT_EQ(a->GetWidth(), c.w);
    EXPECT_EQ(a->GetHeight(), c.h);
    List = nullptr;
  }
  Open(900, 300, false);
  if (IsSkipped()) return;
  Make({u"A"});
  List->AutoSizeTabs = true;
  List->Realign();
  EXPECT_LT(List->GetTabs(0)->GetWidth(), 110) << "sized to its caption";
  EXPECT_GE(List->GetTabs(0)->GetWidth(), 16 + 8);
}

TEST_F(TabStripTest, MouseSelectsAndHovers) {
  Open(640, 200, false);
  if (IsSkipped()) return;
  test::UseTestFonts();
  Make({u"One", u"|", u"Two"});
  TFrameTab* one = List->GetTabs(0);
  TFrameTab* two = List->GetTabs(2);
  Hover(130, 10);
  EXPECT_EQ(two->GetState(), TItemStates{isHot});
  Hover(20, 10);
  EXPECT_TRUE(two->GetState().IsEmpty());
  EXPECT_EQ(one->GetState(), TItemStates{isHot});
  Press(130, 10);
  EXPECT_EQ(List->GetActiveTab(), two);
  EXPECT_EQ(two->GetState(), TItemStates{isSelected});
  EXPECT_TRUE(two->Caption->Font.Style.Contains(fs_Bold));
  Release(130, 10);
  EXPECT_EQ(two->GetState(), (TItemStates{isSelected, isHot}));
  EXPECT_TRUE(one->GetState().IsEmpty());
  // The right button selects as well; the caption of the tab left loses its bold.
  Form()->Mouse(TShiftState{ssRight}, 20, 10, 4, mDown);
  Form()->Mouse(TShiftState{}, 20, 10, 4, mUp);
  EXPECT_EQ(List->GetActiveTab(), one);
  EXPECT_FALSE(two->Caption->Font.Style.Contains(fs_Bold));
  // A divider does not take the selection.
  Click(List->GetTabs(1)->GetOrigin().X + 2, 10);
  EXPECT_EQ(List->GetActiveTab(), one);
}

TEST_F(TabStripTest, EventsOfInsertionAndOrientation) {
  Open(640, 200, false);
  if (IsSkipped()) return;
  Make({});
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(List.Get(), {1, 116});
  List->InsertTab(0, u"A");
  List->InsertDiv(0);
  List->InsertTab(99, u"B");  // past the end: appended
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(List->GetTabs(2)->GetCaption(), u"B");
  EXPECT_EQ(List->GetTabs(1)->GetIndex(), 1);
  List->SetOrientation(orHorizontal);
  List->SetOrientation(orVertical);
  EXPECT_EQ(log->Count(116), 1);
  // The shadow layer stays the topmost child and never takes the mouse.
  ASSERT_NE(List->Shadow, nullptr);
  EXPECT_EQ(List->LastChild(), List->Shadow);
  EXPECT_EQ(List->Shadow->HitTest(1, 1), 0);
}

TEST_F(TabStripTest, StackedListOverlapsTheNextTab) {
  Open(300, 300, false);
  if (IsSkipped()) return;
  Make({u"A", u"B", u"C"}, orVertical);
  EXPECT_EQ(List->GetTabs(1)->GetOrigin().Y, 29);
  List->SetActiveChild(List->GetTabs(1));
  TFrameTab* b = List->GetTabs(1);
  TFrameTab* c = List->GetTabs(2);
  EXPECT_EQ(b->GetHeight(), 30);
  EXPECT_EQ(c->GetOrigin().Y, 29 + 29) << "the selected tab covers the next one's top pixel";
  EXPECT_TRUE(c->fFrame->GetClipped());
  EXPECT_EQ(c->fFrame->fClipRect, (TRect{0, 2, c->GetWidth(), c->GetHeight()}));
  EXPECT_EQ(List->Shadow->GetBounds(), b->GetBounds());
  List->SetActiveChild(List->GetTabs(0));
  EXPECT_EQ(b->GetHeight(), 29);
  EXPECT_FALSE(c->fFrame->GetClipped());
  EXPECT_TRUE(b->fFrame->GetClipped());
  EXPECT_EQ(List->GetRequiredHeight(0), 30 + 29 + 29);
}

TEST_F(TabStripTest, DividerLineOnlyForADash) {
  Open(300, 300, false);
  if (IsSkipped()) return;
  test::UseTestFonts();
  struct Case {
    std::u16string caption;
    bool line;
  };
  const Case cases[] = {{u"-", true}, {u"", false}, {u"x", false}, {u"--", false}, {u" -", false}};
  for (const Case& c : cases) {
    Make({}, orVertical);
    TFrameTabDivider* d = List->InsertDiv(0);
    d->SetCaption(c.caption);
    d->SetSize(d->GetWidth(), d->GetHeight());
    test::TBitmapSurface surface(d->GetWidth(), d->GetHeight() + 2);
    d->DoPaint(&surface);
    int32_t lines = 0;
    for (const auto& f : surface.Fills) {
      if (f.Color != CCOLOR_GROUP_LINE) continue;
      ++lines;
      EXPECT_EQ(f.R, (TRect{10, (d->GetHeight() + 1) / 2, d->GetWidth() - 10, (d->GetHeight() + 1) / 2 + 1}));
    }
    EXPECT_EQ(lines, c.line ? 1 : 0) << std::string(c.caption.begin(), c.caption.end());
    List = nullptr;
  }
  // Without a caption the divider is as high as its thickness; SetHeight applies a new one.
  Make({}, orVertical);
  TFrameTabDivider* d = List->InsertDiv(0);
  EXPECT_EQ(d->GetHeight(), 5);
  d->SetHeight(8);
  EXPECT_EQ(d->GetHeight(), 8);
  d->SetHeight(-4);
  EXPECT_EQ(d->GetHeight(), 1);
}

TEST_F(TabStripTest, EmptyTabPaintsItsFillWithoutPictures) {
  Open(300, 200, true);
  if (IsSkipped()) return;
  Make({u"A"});
  TFrameTab* t = List->GetTabs(0);
  ASSERT_NE(t->NormalImage, nullptr);
  EXPECT_EQ(t->NormalImage->Params.Size, (TSize{110, 30}));
  EXPECT_EQ(t->HotFrameImage->Params.Size, (TSize{110, 31}));
  EXPECT_EQ(t->SelectedFrameImage->Params.Size, (TSize{110, 32}));
  // The dark palette's fill: the 3D highlight at half alpha.
  TFColorA fill = Styles()->HiLight3D;
  fill.A = 128;
  EXPECT_EQ(t->BkgndColor, fill);
  for (TSize size : {TSize{0, 29}, TSize{0, 0}}) {
    t->fWidth = size.cx;
    t->fHeight = size.cy;
    t->InitBkgndImages();
    EXPECT_EQ(t->NormalImage, nullptr);
    EXPECT_EQ(t->HotImage, nullptr);
    EXPECT_EQ(t->HotFrameImage, nullptr);
    EXPECT_EQ(t->SelectedFrameImage, nullptr);
    t->SetBkgndColor(test::Rgb(10, 200, 30));
    test::TBitmapSurface surface(120, 40);
    t->DoPaint(&surface);
    ASSERT_EQ(surface.Fills.size(), 1u);
    EXPECT_EQ(surface.Fills[0].Color, test::Rgb(10, 200, 30));
    EXPECT_EQ(surface.Fills[0].R, (TRect{0, 0, size.cx, size.cy}));
    EXPECT_EQ(surface.Images, 0);
  }
}

// A tab kind of the owner's own, counted as it is made.
class TCountedTab : public TFrameTab {
 public:
  using TFrameTab::TFrameTab;
  static inline int32_t Made = 0;
  void AfterConstruction() override {
    TFrameTab::AfterConstruction();
    ++Made;
  }
};

TEST_F(TabStripTest, AllocatorFontsAndUnbalancedUnlock) {
  Open(640, 200, false);
  if (IsSkipped()) return;
  test::UseTestFonts();
  Make({});
  TCountedTab::Made = 0;
  List->TabAllocator = [](TDrawFrame* frame, TFrameTabList* list) -> TRef<TFrameTab> {
    EXPECT_NE(list, nullptr);
    return New<TCountedTab>(frame);
  };
  TFrameTab* a = List->InsertTab(0, u"Made by the owner");
  EXPECT_NE(dynamic_cast<TCountedTab*>(a), nullptr);
  EXPECT_EQ(TCountedTab::Made, 1);
  // An allocator that makes nothing leaves the place to a plain tab.
  List->TabAllocator = [](TDrawFrame*, TFrameTabList*) { return TRef<TFrameTab>(); };
  TFrameTab* b = List->InsertTab(1, u"Plain");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(dynamic_cast<TCountedTab*>(b), nullptr);
  EXPECT_EQ(b->GetCaption(), u"Plain");
  EXPECT_EQ(List->GetCount(), 2);
  // Fonts: without a caption the styles' text font, otherwise the caption's.
  TFrameTabDivider* d = List->InsertDiv(2);
  EXPECT_EQ(d->GetFont().Name, Styles()->TxtFont.Name);
  TFontParams big = b->GetFont();
  big.Size = big.Size * 2;
  b->SetFont(big);
  EXPECT_EQ(b->GetFont().Size, big.Size);
  b->SetHAlign(cta_Right);
  EXPECT_EQ(b->Caption->TextAlign, cta_Right);
  // An Unlock without Lock is reported and changes nothing.
  static std::vector<std::string> lines;
  lines.clear();
  TStdOutHook saved = std::exchange(StdOutHook, [](std::string_view line) { lines.emplace_back(line); });
  List->Unlock();
  StdOutHook = saved;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Assertion: TFrameTabList.Unlock without Lock"), std::string::npos) << lines[0];
  EXPECT_EQ(List->LockCount, 0);
  List->Lock();
  List->Unlock();
  EXPECT_EQ(List->LockCount, 0);
}

TEST(TabPictures, PatchImagesFollowTheirSize) {
  TStylesStore* light = GetStyles(false);
  ASSERT_NE(light, nullptr);
  TRef<TImage> image;
  struct Step {
    int32_t w, h;
    bool result, exists;
  };
  const Step steps[] = {{20, 30, true, true}, {20, 30, false, true}, {21, 30, true, true},
                        {0, 30, true, false}, {0, 30, false, false}, {5, -2, false, false},
                        {40, 23, true, true}};
  for (const Step& s : steps) {
    EXPECT_EQ(UpdateTabPatchImage(light, image, BKGND_Patch, s.w, s.h), s.result) << s.w << "x" << s.h;
    EXPECT_EQ(image != nullptr, s.exists);
    if (image) {
      EXPECT_EQ(image->Params.Size, (TSize{s.w, s.h}));
    }
  }
  // At its own size the background is the picture itself.
  TRef<TImage> source = LoadImageFromStrRes(TABBKGND1_PNG, u".png");
  ASSERT_NE(source, nullptr);
  TRef<TDirectBitmap> a = test::StraightPixels(image.Get());
  TRef<TDirectBitmap> b = test::StraightPixels(source.Get());
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_EQ(test::Px(a.Get(), x, y), test::Px(b.Get(), x, y)) << x << "," << y;
}

TEST(TabPictures, PatchesOfBothPalettes) {
  struct Case {
    TTabPatchIndex index;
    int32_t w, h;
    TRect insets;
  };
  const Case cases[] = {{BKGND_Patch, 40, 23, TRect{16, 1, 8, 1}},
                        {BKGND_PatchHot, 40, 23, TRect{16, 1, 8, 1}},
                        {TabSelected_Patch, 14, 30, TRect{4, 2, 1, 4}},
                        {TabHot_Patch, 14, 30, TRect{4, 2, 1, 4}}};
  for (bool dark : {false, true}) {
    TStylesStore* store = GetStyles(dark);
    ASSERT_NE(store, nullptr);
    for (const Case& c : cases) {
      const T9Patch& p = GetTabPatch(store, c.index);
      ASSERT_NE(p.Bitmap, nullptr);
      EXPECT_EQ(p.Bounds, (TRect{0, 0, c.w, c.h}));
      EXPECT_EQ(p.Insets, c.insets);
    }
  }
  // The dark palette's patches are recoloured.
  const T9Patch& l = GetTabPatch(GetStyles(false), BKGND_Patch);
  const T9Patch& d = GetTabPatch(GetStyles(true), BKGND_Patch);
  EXPECT_NE(test::Px(l.Bitmap.Get(), 20, 10), test::Px(d.Bitmap.Get(), 20, 10));
  // The pictures the strip carries without drawing have their sizes.
  struct Picture {
    const TByteString* data;
    const char16_t* ext;
    int32_t w, h;
  };
  const Picture pictures[] = {{&PAGE_BMP, u".bmp", 16, 16},
                              {&PRESS1_BMP, u".bmp", 128, 25},
                              {&PRESS2_BMP, u".bmp", 128, 25},
                              {&UNPRESS_BMP, u".bmp", 123, 22},
                              {&SELECTEDTAB3_PNG, u".png", 14, 30}};
  for (const Picture& p : pictures) {
    TRef<TImage> image = LoadImageFromStrRes(*p.data, p.ext);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Params.Size, (TSize{p.w, p.h}));
  }
}

TEST_F(TabStripTest, BothStripsAsDrawn) {
  Open(420, 200, false, 1.0, test::Rgb(255, 255, 255));
  if (IsSkipped()) return;
  test::UseTestFonts();
  Make({u"General", u"Motion", u"|", u"Sound"});
  List->SetOrigin(10, 10);
  List->SetActiveChild(List->GetTabs(1));
  TRef<TSysBitmap> frame = PaintAndKeep("tab_strip_horizontal.png");
  ASSERT_NE(frame, nullptr);
  // The selected tab: its accent bar in the left columns, its fill inside; the others show the
  // background picture's white top row and its group-line bottom row.
  const int32_t sx = 10 + 110;
  EXPECT_EQ(test::PixelAt(frame.Get(), sx + 1, 20), test::Rgb(0x2F, 0x6E, 0xC8));
  EXPECT_EQ(test::PixelAt(frame.Get(), sx + 60, 12), Styles()->TxtFone);
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 60, 10), test::Rgb(255, 255, 255));
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 60, 10 + 29), test::Rgb(0xD5, 0xDF, 0xE5));
  // The selected frame's shadow hangs below the tab, over whatever lies there.
  const TFColorA below = test::PixelAt(frame.Get(), sx + 60, 10 + 30 + 1);
  EXPECT_LT(below.R, 250);
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + 60, 10 + 30 + 1), test::Rgb(255, 255, 255));

  EXPECT_FALSE(List->GetTabs(0)->Caption->Font.Style.Contains(fs_Italic)) << "measuring leaves no trace";
  EXPECT_FALSE(List->GetTabs(0)->Caption->Font.Style.Contains(fs_Bold));

  List = nullptr;
  Open(420, 200, false, 1.0, test::Rgb(255, 255, 255));
  Make({u"Pages", u"|", u"Layout", u"Colours", u"Effects"}, orVertical);
  List->SetOrigin(10, 10);
  List->SetSize(150, 180);
  List->SetActiveChild(List->GetTabs(3));
  frame = PaintAndKeep("tab_strip_vertical.png");
  ASSERT_NE(frame, nullptr);
  TFrameTab* sel = List->GetTabs(3);
  const TPoint o = sel->GetOrigin();
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + o.X + 1, 10 + o.Y + 10), test::Rgb(0x2F, 0x6E, 0xC8));
  EXPECT_EQ(sel->GetWidth(), 150);
  // Beside the text, inside the caption, the tab's own fill: no box of another background.
  const TRect cap = sel->Caption->GetBounds();
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + o.X + cap.Right - 4, 10 + o.Y + (cap.Top + cap.Bottom) / 2),
            Styles()->TxtFone);
}

// ---------------------------------------------------------------------------------------------

class ScrollPanelTest : public test::TControlWindowTest {
 protected:
  void TearDown() override {
    Content = nullptr;
    Panel = nullptr;
    TControlWindowTest::TearDown();
  }
  // A 200 x 100 panel at (20, 10) holding one block of content of that height.
  void Make(int32_t contentHeight, double scale = 1.0) {
    Open(300, 160, false, scale, test::Rgb(255, 255, 255));
    if (IsSkipped()) return;
    Panel = New<TFrameScrollPanel>(Root()->AddFrame());
    Panel->SetOrigin(20, 10);
    Panel->SetSize(200, 100);
    Panel->SetBkgndColor(test::Rgb(240, 240, 240));
    Content = AllocFramePanel(Panel->AddFrame(), u"content");
    Content->SetColor(test::Rgb(120, 170, 220));
    // Passes the wheel to the panel beneath it.
    Content->SetMouseMode(cmm_Transparent);
    Content->SetSize(150, contentHeight);
  }
  TFrameVTabScrollBar* Bar() const { return Panel->ScrollBar.Get(); }
  int32_t Top() const { return Panel->Container->GetOrigin().Y; }
  // A wheel notch at a point of the window; Down turns toward the end of the content.
  void Notch(int32_t x, int32_t y, bool down) {
    Hover(x, y);
    TWheelParams w = WheelParams(down ? -1 : 1, 0, nullptr);
    Form()->WheelEx(TShiftState{}, x, y, w);
  }
  TRef<TFrameScrollPanel> Panel;
  TRef<TFramePanel> Content;
};

TEST_F(ScrollPanelTest, BarComesGoesAndTheContentReturns) {
  Make(80);
  if (IsSkipped()) return;
  EXPECT_FALSE(Panel->ScrollEnable());
  EXPECT_EQ(Bar(), nullptr) << "content shorter than the panel makes no bar";
  Content->SetSize(150, 300);
  ASSERT_NE(Bar(), nullptr);
  EXPECT_TRUE(Bar()->GetEnabled());
  EXPECT_TRUE(Bar()->GetVisible());
  EXPECT_EQ(Panel->Container->GetHeight(), 300);
  EXPECT_EQ(Bar()->GetBounds(), (TRect{150, 0, 160, 100})) << "at the content's right edge";
  EXPECT_DOUBLE_EQ(Bar()->PageSize, 100.0 / 300.0);
  EXPECT_DOUBLE_EQ(Bar()->LargeChange, (1.0 / 3.0) / (2.0 / 3.0));
  Bar()->SetParams(0.5, Bar()->PageSize);
  EXPECT_EQ(Top(), -100);
  EXPECT_EQ(Panel->Container->fFrame->fClipRect, (TRect{0, 100, 150, 200})) << "clipped to what shows";
  Content->SetSize(150, 60);
  EXPECT_FALSE(Bar()->GetEnabled());
  EXPECT_FALSE(Bar()->GetVisible());
  Panel->SetSize(200, 110);
  EXPECT_EQ(Panel->Container->GetOrigin(), (TPoint{0, 0}));
  EXPECT_DOUBLE_EQ(Bar()->Position, 0);
  EXPECT_DOUBLE_EQ(Bar()->PageSize, 1);
  // A child that goes no longer counts.
  Content->SetSize(150, 400);
  EXPECT_TRUE(Bar()->GetVisible());
  Content = nullptr;
  Panel->Container->Clear();
  EXPECT_EQ(Panel->Container->GetHeight(), 0);
  EXPECT_FALSE(Bar()->GetVisible());
}

TEST_F(ScrollPanelTest, BottomStaysDownWhenContentOrPanelChanges) {
  Make(300);
  if (IsSkipped()) return;
  Bar()->SetParams(1, Bar()->PageSize);
  EXPECT_EQ(Top(), -200);
  Content->SetSize(150, 250);
  EXPECT_EQ(Panel->Container->GetBounds().Bottom, 100);
  EXPECT_DOUBLE_EQ(Bar()->Position, 1);
  Panel->SetSize(200, 150);
  EXPECT_EQ(Top(), -100);
  EXPECT_EQ(Panel->Container->GetBounds().Bottom, 150);
  EXPECT_EQ(Panel->Container->GetWidth(), 190) << "room kept for the bar";
  EXPECT_EQ(Panel->GetClientRect(), (TRect{0, 0, 190, 150}));
  Panel->ReserveScrollWidth = false;
  EXPECT_EQ(Panel->GetScrollWidth(), 0);
}

TEST(ScrollModel, ParamsKeptInRange) {
  auto device = New<test::TTestDevice>();
  TRef<TDrawFrame> rootFrame = device->AllocRootFrame();
  TRef<TGroupControl> root = New<TGroupControl>(rootFrame.Get());
  TRef<TFrameVTabScrollBar> bar = New<TFrameVTabScrollBar>(root->AddFrame());
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(bar.Get(), {1});
  struct Case {
    double pos, page, expectPos, expectPage;
  };
  const double nan = std::nan("");
  const Case cases[] = {{0.5, 1.5, 0, 1},   {0.3, 0.5, 0.3, 0.5}, {-0.2, 0.5, 0, 0.5},
                        {1.7, 0.3, 1, 0.3}, {0.4, -0.1, 0, 1},    {0.4, nan, 0, 1},
                        {nan, 0.5, 0, 0.5}, {0.9, 1, 0.9, 1},     {0.2, 0, 0.2, 0}};
  for (const Case& c : cases) {
    bar->SetParams(c.pos, c.page);
    EXPECT_DOUBLE_EQ(bar->Position, c.expectPos) << c.pos << " " << c.page;
    EXPECT_DOUBLE_EQ(bar->PageSize, c.expectPage) << c.pos << " " << c.page;
  }
  EXPECT_EQ(log->Count(1), int32_t(std::size(cases)));
  bar->SetSmallChange(2);
  bar->SetLargeChange(-1);
  EXPECT_DOUBLE_EQ(bar->SmallChange, 1);
  EXPECT_DOUBLE_EQ(bar->LargeChange, 0);
  EXPECT_EQ(log->Count(1), int32_t(std::size(cases))) << "the steps raise nothing";
  root->Clear();
  root->SetFrame(nullptr);
}

TEST_F(ScrollPanelTest, ThumbPagesDragsAndRightButtonRestores) {
  Make(400);  // page 1/4: a thumb of 25 in a bar of 100
  if (IsSkipped()) return;
  const int32_t x = 20 + 150 + 5;
  TVerticalScroll* thumb = Panel->Thumb;
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetBarRect(), (TRect{0, 0, 10, 25}));
  // Before any drag the right button brings the start back.
  Bar()->SetParams(0.5, Bar()->PageSize);
  Form()->Mouse(TShiftState{ssRight}, x, 10 + 50, 4, mDown);
  Form()->Mouse(TShiftState{}, x, 10 + 50, 4, mUp);
  EXPECT_DOUBLE_EQ(Bar()->Position, 0);
  // A click below the thumb pages down, above it pages up.
  Click(x, 10 + 80);
  EXPECT_DOUBLE_EQ(Bar()->Position, 1.0 / 3.0);
  EXPECT_EQ(Top(), -100);
  Click(x, 10 + 2);
  EXPECT_DOUBLE_EQ(Bar()->Position, 0);
  // Dragging: 15 of the 75 pixels of travel.
  Bar()->SetParams(0.2, Bar()->PageSize);
  const int32_t thumbTop = 10 + thumb->GetBarRect().Top;
  Press(x, thumbTop + 5);
  Drag(x, thumbTop + 20);
  EXPECT_NEAR(Bar()->Position, 0.2 + 15.0 / 75.0, 1e-9);
  Drag(x, thumbTop - 200);
  EXPECT_DOUBLE_EQ(Bar()->Position, 0);
  Release(x, thumbTop - 200);
  Bar()->SetParams(0.9, Bar()->PageSize);
  Form()->Mouse(TShiftState{ssRight}, x, 10 + 90, 4, mDown);
  Form()->Mouse(TShiftState{}, x, 10 + 90, 4, mUp);
  EXPECT_DOUBLE_EQ(Bar()->Position, 0.2) << "the start of the last drag";
}

TEST_F(ScrollPanelTest, WheelStepsATenthOfAPageOrItsOwnStep) {
  Make(400);
  if (IsSkipped()) return;
  struct Case {
    int32_t step;
    int32_t top;  // after one notch down
  };
  // Zero and below: a tenth of a page (100 pixels); otherwise the step in pixels.
  const Case cases[] = {{0, -10}, {-5, -10}, {1, -1}, {37, -37}};
  for (const Case& c : cases) {
    Bar()->SetParams(0, Bar()->PageSize);
    Panel->WheelStep = c.step;
    Notch(60, 40, true);
    EXPECT_EQ(Top(), c.top) << c.step;
    Notch(60, 40, false);
    EXPECT_EQ(Top(), 0) << c.step;
  }
  Panel->WheelStep = 0;
  Notch(60, 40, false);
  EXPECT_EQ(Top(), 0) << "kept at the top";
  // Outside the panel nothing turns it; nor without scrolling.
  Notch(260, 40, true);
  EXPECT_EQ(Top(), 0);
  Content->SetSize(150, 50);
  Notch(60, 40, true);
  EXPECT_EQ(Top(), 0);
}

TEST_F(ScrollPanelTest, RectanglesScrolledIntoView) {
  Make(400);
  if (IsSkipped()) return;
  auto absolute = [&](int32_t top, int32_t bottom) {
    const TPoint p = ClientToAbsolute(Panel->Container.Get(), 0, top);
    return TRect{p.X, p.Y, p.X + 40, p.Y + (bottom - top)};
  };
  Panel->Scroll2Rect(absolute(250, 270));
  EXPECT_EQ(Top(), -170) << "its bottom at the panel's bottom";
  Panel->Scroll2Rect(absolute(200, 230));
  EXPECT_EQ(Top(), -170) << "already in view";
  Panel->Scroll2Rect(absolute(20, 40));
  EXPECT_EQ(Top(), -20) << "its top at the panel's top";
}

TEST_F(ScrollPanelTest, ThumbWidthFollowsTheScale) {
  struct Case {
    double scale;
    int32_t width;
  };
  const Case cases[] = {{1.0, 10}, {1.25, 12}, {1.5, 15}, {2.0, 20}};
  for (const Case& c : cases) {
    Make(400, c.scale);
    if (IsSkipped()) return;
    ASSERT_NE(Panel->Thumb, nullptr);
    EXPECT_EQ(Panel->Thumb->GetWidth(), c.width) << c.scale;
    EXPECT_EQ(Bar()->GetWidth(), c.width);
    Content = nullptr;
    Panel = nullptr;
  }
}

TEST_F(ScrollPanelTest, PanelAsDrawn) {
  Make(0);
  if (IsSkipped()) return;
  const TFColorA stripes[] = {test::Rgb(220, 90, 60), test::Rgb(60, 150, 90)};
  std::vector<TRef<TFramePanel>> rows;
  for (int32_t i = 0; i < 8; ++i) {
    TRef<TFramePanel> row = AllocFramePanel(Panel->AddFrame(), u"");
    row->SetColor(stripes[i % 2]);
    row->SetMouseMode(cmm_Transparent);
    row->SetOrigin(0, i * 50);
    row->SetSize(150, 50);
    rows.push_back(row);
  }
  EXPECT_EQ(Panel->Container->GetHeight(), 400);
  // A background picture narrower than the panel: the fill shows to its right.
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(180, 100, PF_BGRA8);
  bitmap->FillRect(TRect{0, 0, 180, 100}, test::Rgb(250, 220, 120));
  Panel->SetBkgnd(AllocImageFromBitmap(TRef<TBitmap>(bitmap), u"").Get(), false);
  Panel->Scroll2Rect(TRect{0, 0, 0, 0});
  Panel->ScrollBar->SetParams(0.5, Panel->ScrollBar->PageSize);
  EXPECT_EQ(Top(), -150);
  TRef<TSysBitmap> frame = PaintAndKeep("scroll_panel.png");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 30, 10 + 20), stripes[1]) << "row 3 at the top";
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 30, 10 + 70), stripes[0]) << "row 4 below it";
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 170, 10 + 90), test::Rgb(250, 220, 120));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 190, 10 + 90), test::Rgb(240, 240, 240));
  // The thumb: a quarter of the bar, half way down, 10 wide at the content's right edge.
  const TRect thumb = Panel->Thumb->GetBarRect();
  EXPECT_EQ(thumb, (TRect{0, 38, 10, 63}));
  EXPECT_NE(test::PixelAt(frame.Get(), 20 + 155, 10 + 50), test::Rgb(250, 220, 120));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 155, 10 + 10), test::Rgb(250, 220, 120));
  // Content above and below the panel is clipped away.
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 30, 10 + 105), test::Rgb(255, 255, 255));
  EXPECT_EQ(test::PixelAt(frame.Get(), 20 + 30, 5), test::Rgb(255, 255, 255));
}

// What the window shows: Color over the panel's fill.
TFColorA OverPanel(const TFColorA& color) {
  TFColorA under = test::Rgb(240, 240, 240);
  DrawFColorAToFColorA(under, color);
  return under;
}

TFColorA Mix(const TFColorA& from, const TFColorA& to, double x) {
  auto m = [x](uint8_t s, uint8_t t) { return uint8_t(std::nearbyint((int32_t(t) - int32_t(s)) * x) + s); };
  return TFColorA{m(from.B, to.B), m(from.G, to.G), m(from.R, to.R), m(from.A, to.A)};
}

void ExpectNear(const TFColorA& a, const TFColorA& b, const char* what) {
  EXPECT_NEAR(a.R, b.R, 2) << what;
  EXPECT_NEAR(a.G, b.G, 2) << what;
  EXPECT_NEAR(a.B, b.B, 2) << what;
}

TEST_F(ScrollPanelTest, ThumbFadesAndTurnsBackFromWhereItWas) {
  Make(400);
  if (IsSkipped()) return;
  const TFColorA hot = Styles()->Store->GetColor(u"3DShadow", CLA_BLACK);
  TFColorA normal = hot;
  normal.A = 64;
  EXPECT_EQ(Panel->Thumb->HotColor, hot);
  EXPECT_EQ(Panel->Thumb->NormalColor, normal);
  const int32_t x = 20 + 150 + 5, y = 10 + 10;
  auto thumbPixel = [&] {
    TRef<TSysBitmap> frame = Paint();
    return frame ? test::PixelAt(frame.Get(), x, y) : TFColorA{};
  };
  PulseAt(1000);
  ExpectNear(thumbPixel(), OverPanel(normal), "at rest");
  const TFColorA panelPixel = thumbPixel();
  EXPECT_NE(panelPixel, test::Rgb(240, 240, 240)) << "the thumb is drawn";

  test::TTestClockScope::Now = 2000;
  Hover(x, y);
  PulseAt(2150);
  ExpectNear(thumbPixel(), OverPanel(Mix(normal, hot, 0.5)), "half way in");
  // Leaving now runs back from the same colour.
  test::TTestClockScope::Now = 2150;
  Hover(250, 140);
  EXPECT_FALSE(Panel->Thumb->Hot);
  // The same mix, to the rounding of the other direction.
  const TFColorA turned = Panel->Thumb->CurrentColor(), reached = Mix(normal, hot, 0.5);
  EXPECT_NEAR(turned.A, reached.A, 1);
  EXPECT_NEAR(turned.R, reached.R, 1);
  PulseAt(2225);
  ExpectNear(thumbPixel(), OverPanel(Mix(hot, normal, 0.75)), "a quarter on the way back");
  PulseAt(2450);
  ExpectNear(thumbPixel(), OverPanel(normal), "back at rest");
  EXPECT_FALSE(Panel->Thumb->Fading);
  // Full hover: the shadow colour itself.
  test::TTestClockScope::Now = 3000;
  Hover(x, y);
  PulseAt(3300);
  ExpectNear(thumbPixel(), OverPanel(hot), "hot");
  PaintAndKeep("scroll_panel_hot_thumb.png");
}

}  // namespace
}  // namespace orv
