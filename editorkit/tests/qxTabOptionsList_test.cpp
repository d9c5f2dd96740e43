// The tab strip in real windows: which tab takes over when one goes, stepping with and without
// wrapping past dividers and hidden tabs, realigning under Lock, sizes at several scales, the mouse,
// the stacked list's overlap, divider lines, tabs without pictures, the nine-patches of both palettes,
// and both strips as they are drawn.

#include "editorkit/qxTabOptionsList.h"

#include <cmath>

#include <gtest/gtest.h>

#include "editorkit/qxZylDialogTheme.h"
#include "imaging/qxImage.h"
#include "resources/qxTabPanelRes.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class TabStripTest : public test::TControlWindowTest {
 protected:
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
}

}  // namespace
}  // namespace orv
