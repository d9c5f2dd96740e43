/*
 * Checks how a window's draw surface gathers invalidated rectangles, runs a paint pass over them,
 * and hands fills, pictures and text to the drawer beneath it. TRecordedForm supplies a window
 * whose drawer stores what it receives: a test sets the form's Paint callback, calls Refresh on
 * the surface, then reads Fills, Images, Presents and UpdateRect. The DrawForm tests turn to the
 * window itself, with draw mode changes, resizing, exposure and closing. Some tests swap
 * process-wide values such as ALLOCFORMDRAWER, FONTUTILS or App and have to put them back before
 * the next test runs.
 */
#include "toolkit/qxDrawForm.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/tests/AppTestSupport.h"
#include "foundation/qxGuards.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxImageTextElement.h"
#include "toolkit/tests/ToolkitTestSupport.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv {
namespace {

using test::RecordingDrawer;
using test::TPaintForm;
using test::TRecordingDrawer;
using test::TRecordingDrawerScope;

const TFColorA kInk = FColorA(10, 20, 200, 255);

// The tests compare the returned image by identity and rely on its size for clipping; the ink is
// never read back.
TRef<TImage> Picture(int32_t w, int32_t h) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, PF_BGRA8);
  b->FillRect(TRect{0, 0, w, h}, kInk);
  return AllocImageFromBitmap(TRef<TBitmap>(b), u"");
}

// A window of 200 x 100 client pixels over a recording drawer.
struct TRecordedForm {
  // Forget comes last, so whatever creating and sizing the form sent to the drawer is not counted
  // by a test. The viewport from the resize survives it.
  TRecordedForm() {
    Form = New<TPaintForm>();
    Form->SetBounds(0, 0, 200, 100);
    Drawer = RecordingDrawer(Form.Get());
    Drawer->Forget();
  }
  // Declared before Form, so it is destroyed after Form: members go in reverse order, and the form
  // ends while the recording scope still stands.
  TRecordingDrawerScope Scope;
  TRef<TPaintForm> Form;
  // Fetched once, for the surface the form has at construction. The draw mode test gets a new
  // surface and therefore asks RecordingDrawer again.
  TRecordingDrawer* Drawer = nullptr;
};

TEST(DrawSurface, EmptyRefreshStillPaintsWhatWasInvalidated) {
  TRecordedForm w;
  ASSERT_NE(w.Drawer, nullptr);
  EXPECT_EQ(w.Drawer->GetViewport(), (TRect{0, 0, 200, 100})) << "the client area, from the resize";
  TDevDrawSurface* s = w.Form->GetSurface();
  // The two rectangles do not touch. Their union runs from min(10, 50) = 10 and min(20, 5) = 5 to
  // max(30, 60) = 60 and max(40, 15) = 40, so the pass also covers pixels neither of them named.
  s->AddUpdateRect(TRect{10, 20, 30, 40});
  s->AddUpdateRect(TRect{50, 5, 60, 15});
  TRect seen{};
  w.Form->Paint = [&](TDevDrawSurface* surface) {
    surface->GetUpdRect(seen);
    surface->FillRect(TRect{0, 0, 200, 100}, kInk);
  };
  // An empty argument adds nothing to the update area; what was added before is still painted.
  s->Refresh(EMPTYRECT);
  EXPECT_EQ(w.Form->Paints, 1);
  EXPECT_EQ(seen, (TRect{10, 5, 60, 40})) << "the bounding box of what was invalidated";
  ASSERT_EQ(w.Drawer->Fills.size(), 1u);
  EXPECT_EQ(w.Drawer->Fills[0].first, (TRect{10, 5, 60, 40})) << "fills are cut to the update area";
  ASSERT_EQ(w.Drawer->Presents.size(), 1u);
  EXPECT_EQ(w.Drawer->Presents[0], (TRect{10, 5, 60, 40}));
  EXPECT_TRUE(IsRectEmpty(w.Drawer->UpdateRect)) << "the pass took the update area";
  EXPECT_TRUE(IsRectEmpty(s->Clip)) << "nothing draws outside a pass";

  // A pass with nothing invalidated paints but presents nothing.
  s->Refresh(EMPTYRECT);
  EXPECT_EQ(w.Form->Paints, 2);
  EXPECT_EQ(w.Drawer->Presents.size(), 1u);
}

TEST(DrawSurface, UpdateAreaIsCutToTheWindow) {
  TRecordedForm w;
  TDevDrawSurface* s = w.Form->GetSurface();
  struct TCase {
    TRect In;
    TRect Out;
  };
  // In order: cut at the left and top, cut at the right and bottom, wholly outside, and a
  // rectangle of zero width inside the window.
  const TCase cases[] = {
      {{-20, -10, 30, 40}, {0, 0, 30, 40}},
      {{190, 90, 260, 130}, {190, 90, 200, 100}},
      {{-50, -50, -1, -1}, EMPTYRECT},
      {{40, 40, 40, 60}, EMPTYRECT},
  };
  for (const TCase& c : cases) {
    // Added rectangles are united with what is already there, so without this reset a case would
    // still contain the result of the one before.
    w.Drawer->UpdateRect = NULLRECT;
    s->AddUpdateRect(c.In);
    if (IsRectEmpty(c.Out))
      EXPECT_TRUE(IsRectEmpty(w.Drawer->UpdateRect));
    else
      EXPECT_EQ(w.Drawer->UpdateRect, c.Out);
  }
}

TEST(DrawSurface, PicturesInsideTheirClipUseTheWholeUpdateArea) {
  TRecordedForm w;
  TDevDrawSurface* s = w.Form->GetSurface();
  TRef<TImage> img = Picture(20, 10);
  w.Form->Paint = [&](TDevDrawSurface* surface) {
    // The picture is 20 x 10 at (5, 5), so in window pixels it covers (35, 45) to (55, 55). The
    // first clip becomes (30, 40) to (80, 90) and holds all of it; the third picture starts at x =
    // 180, past the update area's right edge of 120.
    surface->Origin = TPoint{30, 40};  // a frame placed at (30, 40)
    // Inside its clip: the drawer may touch the whole update area.
    surface->DrawImage(img.Get(), TRect{0, 0, 50, 50}, 5, 5);
    // Sticking out of its clip: limited to the clip.
    surface->DrawImage(img.Get(), TRect{0, 0, 15, 50}, 5, 5);
    // Wholly outside the update area: not handed on.
    surface->DrawImage(img.Get(), TRect{-100, -100, 300, 300}, 150, 5);
    // A null picture is skipped quietly, which is why two entries are expected below from four
    // calls.
    surface->DrawImage(nullptr, TRect{0, 0, 50, 50}, 5, 5);
  };
  s->Refresh(TRect{0, 0, 120, 80});
  ASSERT_EQ(w.Drawer->Images.size(), 2u);
  EXPECT_EQ(w.Drawer->Images[0].Image, img.Get());
  EXPECT_EQ(w.Drawer->Images[0].Clip, (TRect{0, 0, 120, 80}));
  // The clip {0, 0, 15, 50} moves by the origin to (30, 40, 45, 90), and the update area then cuts
  // its bottom to 80.
  EXPECT_EQ(w.Drawer->Images[1].Clip, (TRect{30, 40, 45, 80}));
  // Placed in window pixels.
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.Offset.X, 35);
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.Offset.Y, 45);
  EXPECT_TRUE(s->IsRectVisible(TRect{0, 0, 1, 1}) == false) << "no pass runs now";
}

TEST(DrawSurface, TransformedPicturesAreBoxedBeforeClipping) {
  TRecordedForm w;
  TDevDrawSurface* s = w.Form->GetSurface();
  TRef<TImage> img = Picture(20, 10);
  w.Form->Paint = [&](TDevDrawSurface* surface) {
    TDrawTransform t;
    t.Reset();
    // At its plain 20 x 10 size the picture would end at x = 30 and just fit the clip, giving the
    // whole update area. Doubled, it ends at x = 50, so the expected narrow clip proves that the
    // vectors are applied before the fit is judged.
    t.Offset = TFloatPoint{10, 10};
    t.SetVectors(TFlatVector{2, 0}, TFlatVector{0, 2});  // 40 x 20: sticks out of a 30-wide clip
    t.Opacity = 0.5f;
    surface->DrawImageEx(img.Get(), TRect{0, 0, 30, 100}, t);
  };
  s->Refresh(TRect{0, 0, 200, 100});
  ASSERT_EQ(w.Drawer->Images.size(), 1u);
  EXPECT_EQ(w.Drawer->Images[0].Clip, (TRect{0, 0, 30, 100}));
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.VX.X, 2);
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.Opacity, 0.5f);
}

TEST(DrawSurface, TextIsDrawnAsItsRunPictures) {
  test::UseTestFonts();
  TRecordedForm w;
  TDevDrawSurface* s = w.Form->GetSurface();
  TFontParams font = s->Font;
  font.Name = u"DejaVu Sans";
  font.Size = 12;
  // The range 1 to 10 spans all ten characters, and the element yields one run, hence one picture
  // for each TextElementOut below.
  TRef<TTextElement> text = s->AllocTextElement(u"Next slide", 1, 10, font, rdoNone);
  ASSERT_NE(text, nullptr);
  w.Form->Paint = [&](TDevDrawSurface* surface) {
    surface->Origin = TPoint{4, 6};
    surface->TextElementOut(text.Get(), TPoint{2, 3}, TRect{0, 0, 500, 50});
    surface->TextElementOut(text.Get(), TPoint{2, 3}, TRect{0, 0, 20, 50});
  };
  s->Refresh(TRect{0, 0, 200, 100});
  ASSERT_EQ(w.Drawer->Images.size(), 2u);
  TPoint origin{};
  // Besides the picture, GetRunImage gives the offset of the run's picture from the text position.
  // The expected place is the surface origin plus the text position plus this offset.
  TImage* run = static_cast<TImageTextElement*>(text.Get())->GetRunImage(0, origin);
  EXPECT_EQ(w.Drawer->Images[0].Image, run);
  EXPECT_EQ(w.Drawer->Images[0].Clip, (TRect{0, 0, 200, 100}));
  EXPECT_EQ(w.Drawer->Images[1].Clip, (TRect{4, 6, 24, 56})) << "narrowed to the clip once";
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.Offset.X, float(4 + 2 + origin.X));
  EXPECT_FLOAT_EQ(w.Drawer->Images[0].Transform.Offset.Y, float(6 + 3 + origin.Y));
}

// A text element of another kind.
class TOtherText : public TTextElement {
 public:
  // The surface turns this element down by its type, so the overrides can answer with zeros and
  // null.
  TOtherText() : TTextElement(TFontParams{}, rdoNone) {}
  TFontSize GetFontSize() override { return NULLFONTSIZE; }
  TCaretPos GetCaretPos(int32_t) override { return {0, 0}; }
  bool GetLigature(int32_t) override { return false; }
  int32_t GetUnderlineWidth() override { return 0; }
  int32_t GetUnderlinePos() override { return 0; }
  int32_t GetWidthEx(int32_t, int32_t) override { return 0; }
  TTextSize GetTextSize() override { return {0, 0, 0, 0}; }
  TRef<TTextElement> Copy(int32_t, int32_t) override { return nullptr; }
};

TEST(DrawSurface, OtherTextElementsAreReportedAndSkipped) {
  TRecordedForm w;
  TRef<TOtherText> other = New<TOtherText>();
  test::TStdOutCapture out;
  w.Form->Paint = [&](TDevDrawSurface* surface) {
    surface->TextElementOut(other.Get(), TPoint{0, 0}, TRect{0, 0, 100, 100});
  };
  w.Form->GetSurface()->Refresh(TRect{0, 0, 200, 100});
  // The assertion prints and carries on instead of throwing, so Refresh returns normally and the
  // pass can still be examined.
  EXPECT_TRUE(out.Contains("Assertion: Wrong TextElement type: TOtherText")) << out.Text();
  EXPECT_TRUE(w.Drawer->Images.empty());
}

TEST(DrawSurface, AFailedPaintEndsThePassWithoutPresenting) {
  TRecordedForm w;
  w.Form->Paint = [](TDevDrawSurface*) { throw std::runtime_error("paint"); };
  TDevDrawSurface* s = w.Form->GetSurface();
  // The exception reaches the caller, yet the drawer's pass is ended on the way out. The update
  // area is dropped and not kept for another try; a clip left set would let drawing go on outside
  // a pass.
  EXPECT_THROW(s->Refresh(TRect{0, 0, 50, 50}), std::runtime_error);
  EXPECT_EQ(w.Drawer->Ends, 1);
  EXPECT_TRUE(w.Drawer->Presents.empty());
  EXPECT_TRUE(IsRectEmpty(w.Drawer->UpdateRect));
  EXPECT_TRUE(IsRectEmpty(s->Clip));
}

TEST(DrawSurface, TextContrastsWithTheWindowBackground) {
  struct TCase {
    TFColor Window;
    TFColor Ink;
    bool Swapped;
  };
  const TCase cases[] = {
      {{20, 20, 20}, {0, 0, 0}, true},           // dark on dark
      {{250, 250, 250}, {255, 255, 255}, true},  // light on light
      {{20, 20, 20}, {255, 255, 255}, false},
      {{250, 250, 250}, {0, 0, 0}, false},
  };
  TFColor savedBk{};
  // Remembers whether a background colour was set at all, since savedBk alone cannot tell that.
  const bool hadBk = GetFormBkColor(savedBk);
  for (const TCase& c : cases) {
    // The font services give the ink and a background of the opposite brightness.
    class TInkFonts : public test::TCountingFontUtils {
     public:
      using TCountingFontUtils::TCountingFontUtils;
      // The real defaults are filled in first and the colours alone are replaced, so the rest of
      // the font stays usable. Transparent starts as true to show that the surface turns it off.
      void GetDefFont(TFontParams& font) override {
        Real->GetDefFont(font);
        font.Colors.Text = Ink;
        font.Colors.Back = Back;
        font.Colors.Transparent = true;
      }
      TFColor Ink{}, Back{};
    };
    TRef<TFontUtils> saved = FONTUTILS;
    TRef<TInkFonts> fonts = New<TInkFonts>(saved.Get());
    fonts->Ink = c.Ink;
    // Black ink (0, 0, 0) gets the back colour (255, 255, 255) and the other way round, so exactly
    // one of the pair contrasts with the window.
    fonts->Back = TFColor{uint8_t(255 - c.Ink.B), uint8_t(255 - c.Ink.G), uint8_t(255 - c.Ink.R)};
    FONTUTILS = fonts;
    SetFormBkColor(c.Window);
    // The surface picks its default font while it is constructed, so FONTUTILS and the window
    // colour must be set before this line, and FONTUTILS can go back right after it.
    TRef<TDevDrawSurface> s = New<TDevDrawSurface>(New<TRecordingDrawer>());
    FONTUTILS = saved;
    EXPECT_FALSE(s->Font.Colors.Transparent) << "the background is used";
    EXPECT_EQ(s->Font.Colors.Text == fonts->Back, c.Swapped);
    EXPECT_EQ(s->Font.Colors.Back == (c.Swapped ? c.Ink : fonts->Back), true);
  }
  SetFormBkColor(hadBk ? savedBk : CL_WHITE);
}

TEST(DrawForm, DrawModeChangeBringsANewSurface) {
  TRecordedForm w;
  EXPECT_EQ(w.Form->GetDrawMode(), ddm_Hardware);
  TDevDrawSurface* before = w.Form->GetSurface();
  // Kept alive for the comparisons: a released surface's memory may go to the one made next.
  const TRef<TDevDrawSurface> beforeHeld(before);
  w.Form->SetDrawMode(ddm_Hardware);
  EXPECT_EQ(w.Form->GetSurface(), before) << "the same mode keeps the surface";
  w.Form->SetDrawMode(ddm_Software);
  EXPECT_NE(w.Form->GetSurface(), before);
  EXPECT_EQ(w.Form->GetDrawMode(), ddm_Software);
  // The new surface knows the client area although no resize followed the mode change.
  EXPECT_EQ(RecordingDrawer(w.Form.Get())->GetViewport(), (TRect{0, 0, 200, 100}));
  TRef<TPaintForm> bare;
  {
    // The allocator is missing just while this form is constructed, which leaves it without a
    // surface for good: a later mode change does not make one either.
    TAllocFormDrawerProc saved = std::exchange(ALLOCFORMDRAWER, nullptr);
    bare = New<TPaintForm>();
    ALLOCFORMDRAWER = saved;
  }
  EXPECT_EQ(bare->GetSurface(), nullptr);
  EXPECT_EQ(bare->GetDrawMode(), ddm_Software);
  bare->SetDrawMode(ddm_Hardware);
  EXPECT_EQ(bare->GetSurface(), nullptr) << "nothing without a surface";
  bare->DoRefresh(TRect{0, 0, 10, 10});
  EXPECT_EQ(bare->Paints, 0);
}

TEST(DrawForm, ResizeAndExposureRepaint) {
  TRecordedForm w;
  w.Form->Show();
  EXPECT_EQ(w.Form->Paints, 1) << "showing the window paints it";
  w.Form->SetBounds(0, 0, 300, 150);
  EXPECT_EQ(w.Drawer->GetViewport(), (TRect{0, 0, 300, 150}));
  ASSERT_FALSE(w.Drawer->Presents.empty());
  EXPECT_EQ(w.Drawer->Presents.back(), (TRect{0, 0, 300, 150}));
  // The test does not fix how many paints the resize causes, so the exposure is counted from here.
  const int before = w.Form->Paints;
  w.Form->DoRefresh(TRect{5, 5, 6, 6});
  EXPECT_EQ(w.Form->Paints, before + 1);
  EXPECT_EQ(w.Drawer->Presents.back(), (TRect{0, 0, 300, 150})) << "an exposure repaints the whole window";
}

TEST(DrawForm, ClosingFreesTheWindowAndTheLastOneEndsTheApplication) {
  // An application of the test's own for this test alone, and no other window.
  const bool kept = test::WindowKeeper() != nullptr;
  test::WindowKeeper() = nullptr;
  TApplication* const shared = std::exchange(App, nullptr);
  // Runs also when the ASSERT below leaves the test early. App is put back before the new keeper
  // window is made, so that the window belongs to the shared application.
  auto restore = MakeScopeGuard([&] {
    App = shared;
    if (kept) test::WindowKeeper() = New<TQxForm>();
  });
  {
    // The inner block ends before the guard runs, so this application is gone by the time App is
    // restored.
    TRef<test::TTestApp> app = New<test::TTestApp>();
    ASSERT_EQ(GetFormsCount(), 0) << "no other window lives in this test";
    TRecordingDrawerScope drawers;
    // Detach gives up the counted reference, leaving the test to end both windows with Free.
    TPaintForm* first = New<TPaintForm>().Detach();
    TPaintForm* second = New<TPaintForm>().Detach();
    second->Show();
    TQxCloseAction action = caNone;
    // CloseQuery hides the window and answers caFree but does not free it; that is left to the
    // caller, here the Free below.
    second->CloseQuery(action);
    EXPECT_EQ(action, caFree);
    EXPECT_FALSE(second->GetVisible());
    Free(second);
    EXPECT_EQ(GetFormsCount(), 1);
    EXPECT_EQ(app->TerminateActions, 0);
    Free(first);
    EXPECT_EQ(GetFormsCount(), 0);
    EXPECT_EQ(app->TerminateActions, 1);
  }
}

}  // namespace
}  // namespace orv
