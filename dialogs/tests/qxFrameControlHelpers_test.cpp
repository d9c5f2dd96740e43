// Helpers that follow controls in a real window: anchors that keep a control on its reference,
// dragging with the mouse, link captions under the pointer, and file-name captions split into a
// folder part and a whole name part.

#include "dialogs/qxFrameControlHelpers.h"

#include <gtest/gtest.h>

#include "dialogs/qxFrameCaptionUtils.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// Checks helpers that attach to a control and then react to what happens to it, with a new 300 by
// 200 window for each test. A test places controls under the window's root, attaches a helper or
// splits a caption, then moves controls or sends pointer input and compares bounds, font or text.
// Pointer positions are in window coordinates, while SetBoundsRect and GetBounds use the parent's.
class HelperTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip in the base SetUp returns from that function alone; without this check Open would
    // still run.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 200, false);
  }
  TRef<TFramePanel> Panel(TFrameControl* parent, TRect r) {
    TRef<TFramePanel> p = AllocFramePanel(parent->AddFrame(), u"p");
    p->SetBoundsRect(r);
    return p;
  }
};

TEST_F(HelperTest, AnAnchorKeepsItsControlOnTheReference) {
  TRef<TFramePanel> reference = Panel(Root(), TRect{20, 20, 120, 80});
  // The anchored control has another parent: distances are taken in window coordinates.
  TRef<TFramePanel> holder = Panel(Root(), TRect{5, 5, 295, 195});
  TRef<TFramePanel> client = Panel(holder.Get(), TRect{0, 0, 10, 10});
  TRef<TFrameAnchor> all = AllocAnchor(reference.Get(), client.Get(), TSides{sLeft, sTop, sRight, sBottom});
  all->SetClient();
  EXPECT_EQ(GetWindowBounds(client.Get()), GetWindowBounds(reference.Get()));
  reference->SetBoundsRect(TRect{40, 30, 200, 150});
  EXPECT_EQ(GetWindowBounds(client.Get()), GetWindowBounds(reference.Get()));
  // The reference's (40, 30) less the holder's (5, 5), as the origin is in the holder's
  // coordinates.
  EXPECT_EQ(client->GetOrigin(), (TPoint{35, 25}));

  TRef<TFramePanel> tab = Panel(Root(), TRect{170, 40, 190, 50});
  // The tab's right edge, 190, lies 10 inside the reference's 200. When the reference's edge moves
  // to 240, the tab ends at 230, and its width of 20 puts the left at 210.
  TRef<TFrameAnchor> right = AllocAnchor(reference.Get(), tab.Get(), TSides{sRight});
  reference->SetSize(200, 120);
  EXPECT_EQ(tab->GetBounds(), (TRect{210, 40, 230, 50})) << "follows the right edge, keeping its width";
  // Moving the anchored control itself takes new distances.
  tab->SetOrigin(200, 40);
  // The tab now ends at 220, 20 inside the edge at 240. With the edge at 250 it ends at 230; the
  // old distance of 10 would give 240.
  reference->SetSize(210, 120);
  EXPECT_EQ(tab->GetBounds(), (TRect{210, 40, 230, 50}));
  // A reference that goes first is forgotten.
  reference = nullptr;
  all->SetMargins(1, 1, 1, 1);
}

TEST_F(HelperTest, ADragHelperMovesItsControlWithThePointer) {
  TRef<TFramePanel> p = Panel(Root(), TRect{10, 10, 50, 50});
  TRef<TDragHelper> drag = New<TDragHelper>(p.Get());
  Press(20, 20);
  Drag(60, 45);
  // The press gripped the panel (10, 10) from its corner, so the origin is (60, 45) less that.
  EXPECT_EQ(p->GetOrigin(), (TPoint{50, 35}));
  Release(60, 45);
  // A drag still going on would take the panel to (70, 70).
  Hover(80, 80);
  EXPECT_EQ(p->GetOrigin(), (TPoint{50, 35})) << "the release ends the drag";
}

TEST_F(HelperTest, ALinkCaptionUnderlinesUnderThePointerAndGreysWhenDisabled) {
  TRef<TFrameCaption> c = AllocFrameCaption(Root()->AddFrame(), u"link");
  c->SetBoundsRect(TRect{10, 10, 200, 30});
  c->SetText(u"Open the page");
  THyperlinkHelper* h = GetHyperlinkHelper(c.Get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetHyperlinkHelper(c.Get()), h) << "one helper per caption";
  // Copied before the first hover, so it holds the resting colours the caption must return to.
  const TFontParams plain = c->Font;
  Hover(15, 20);
  EXPECT_TRUE(h->fHot);
  EXPECT_EQ(c->Font.Colors.Text, TintInk(Styles()));
  EXPECT_EQ(c->Font.Style, TFontStyleSet{fs_Underline});
  Hover(250, 150);
  EXPECT_FALSE(h->fHot);
  EXPECT_EQ(c->Font.Colors.Text, plain.Colors.Text);
  Hover(15, 20);
  c->SetEnabled(false);
  EXPECT_EQ(c->Font.Colors.Text, Styles()->Shadow3D.Color()) << "disabled shows 3DShadow even while hot";
}

TEST_F(HelperTest, AFileNameCaptionKeepsTheNameWhole) {
  TRef<TFrameCaption> c = AllocFrameCaption(Root()->AddFrame(), u"file");
  c->SetBoundsRect(TRect{10, 10, 120, 30});
  // The split is at the last slash, which stays with the name, so joining both texts gives the
  // path back.
  TFrameCaption* fn = SetFileNameToCaption(c.Get(), u"/a/b/name.txt");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(c->GetText(), u"/a/b");
  EXPECT_EQ(fn->GetText(), u"/name.txt");
  EXPECT_EQ(fn->GetName(), u"fn");
  EXPECT_EQ(GetFileNameFromCaption(c.Get()), u"/a/b/name.txt");
  c->SetSize(120, 26);
  EXPECT_EQ(fn->GetHeight(), 26) << "the name part keeps the caption's height";
  // This removes the name child made above, so fn must not be used from here on.
  EXPECT_EQ(SetFileNameToCaption(c.Get(), u"name.txt"), nullptr);
  EXPECT_EQ(c->GetText(), u"name.txt");
  EXPECT_EQ(c->GetCount(), 0) << "no name child without a folder";
}

}  // namespace
}  // namespace orv
