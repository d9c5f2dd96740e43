// Captions in real windows with real fonts: the cut with "…" at the end of the reading direction
// (Latin and Hebrew), images on the text's baseline before or after the text, the ink alone over what
// lies under the caption, change events, fonts that follow the parent member by member, clicks, and
// texts of a million characters.

#include "toolkit/qxFrameCaption.h"

#include <string>

#include <gtest/gtest.h>

#include "imaging/qxBitmap.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// These letters are strongly right-to-left, so a caption with this text gets R2L set without being
// told.
const std::u16string kHebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D9\u05E4\u05D4";

// The picture is filled evenly with one colour, so any pixel inside it can be compared with that
// colour.
TRef<TImage> Square(int32_t size, const TFColorA& color) {
  TRef<TDirectBitmap> b = New<TDirectBitmap>(size, size, PF_BGRA8);
  b->FillRect(TRect{0, 0, size, size}, color);
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

class CaptionTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    test::UseTestFonts();
  }
  // Sets the bounds before the text, so that the text is laid out for its final room. Later
  // changes of size have to lay it out again.
  TRef<TFrameCaption> Make(const std::u16string& text, TRect bounds) {
    TRef<TFrameCaption> c = AllocFrameCaption(Root()->AddFrame(), u"cap");
    c->SetBoundsRect(bounds);
    c->SetText(text);
    return c;
  }
  // The width of the first N characters of the caption's text in its font.
  static int32_t Prefix(TFrameCaption* c, int32_t n) { return c->TextElement->GetSubStringWidth(1, n); }
};

TEST_F(CaptionTest, ATooLongTextIsCutWithTheEllipsisAtTheEndOfItsReadingDirection) {
  for (const bool dark : {false, true}) {
    Open(200, 50, dark);
    TRef<TFrameCaption> ltr = Make(u"Play the whole show", TRect{0, 0, 90, 24});
    TRef<TFrameCaption> rtl = Make(kHebrew, TRect{100, 0, 170, 24});
    TRef<TFrameCaption> fits = Make(u"Fits", TRect{0, 26, 200, 50});
    ASSERT_NE(ltr->TextElement, nullptr);
    EXPECT_FALSE(ltr->R2L);
    EXPECT_TRUE(rtl->R2L);
    // DrawMode is 1 when the whole text is drawn and 2 when it is cut with the ellipsis.
    EXPECT_EQ(fits->DrawMode, 1);
    EXPECT_EQ(fits->TextPos.X, 0) << "left-to-right text starts at the left";

    // The longest leading part that fits before "…".
    EXPECT_EQ(ltr->DrawMode, 2);
    ASSERT_NE(ltr->TruncElement, nullptr);
    ASSERT_NE(ltr->EllipsisElement, nullptr);
    const int32_t ellipsis = ltr->EllipsisElement->GetTextWidth();
    const int32_t n = ltr->TruncElement->Length;
    // The two checks together pin down the cut: n characters fit into the room left of the 90
    // pixels, and one more would not. A cut that is merely short enough would fail the second.
    EXPECT_LE(Prefix(ltr.Get(), n), 90 - ellipsis);
    EXPECT_GT(Prefix(ltr.Get(), n + 1), 90 - ellipsis);
    EXPECT_EQ(ltr->TextPos.X, 0);
    // Right-to-left: aligned right, "…" drawn first, at the left end.
    EXPECT_EQ(rtl->DrawMode, 2);
    ASSERT_NE(rtl->TruncElement, nullptr);
    const int32_t g = rtl->EllipsisElement->GetTextWidth() + rtl->TruncElement->GetTextWidth();
    // The cut text and its ellipsis, g pixels wide together, end at the right edge of the 70 pixel
    // wide caption.
    EXPECT_EQ(rtl->TextPos.X, 70 - g);

    const std::string name = dark ? "caption_cut_dark.png" : "caption_cut_light.png";
    TRef<TSysBitmap> frame = PaintAndKeep(name);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::MatchesReference(frame.Get(), name, test::TPictureCompare{2, 0, true}));
    // The ellipsis's dots sit at the baseline: ink in the last ellipsis-wide stretch of the
    // left-to-right caption and in the first of the right-to-left one.
    const TFColorA back = Styles()->DefFone;
    // Counts the pixels in columns x0 to x1 - 1 of the upper 24 rows, where both cut captions
    // stand, whose green differs from the background by more than 60. Faint edge pixels of the
    // letters do not count as ink.
    auto inkIn = [&](int32_t x0, int32_t x1) {
      int32_t ink = 0;
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const TFColorA p = test::PixelAt(frame.Get(), x, y);
          ink += std::abs(int(p.G) - int(back.G)) > 60 ? 1 : 0;
        }
      return ink;
    };
    const int32_t ltrEnd = ltr->TextPos.X + ltr->TruncElement->GetTextWidth();
    EXPECT_GT(inkIn(ltrEnd, ltrEnd + ellipsis), 0);
    // The frame is in window coordinates, so the 100 pixels at which this caption starts are added
    // to its own TextPos.
    EXPECT_GT(inkIn(100 + rtl->TextPos.X, 100 + rtl->TextPos.X + rtl->EllipsisElement->GetTextWidth()), 0);
    // Lets go of this window before the next pass opens one with the other palette.
    FWindow = nullptr;
  }
}

TEST_F(CaptionTest, RoomNoWiderThanTheEllipsisShowsOnlyTheEllipsis) {
  Open(100, 30, false);
  TRef<TFrameCaption> c = Make(u"Something long", TRect{0, 0, 60, 24});
  ASSERT_NE(c->TextElement, nullptr);
  // The ellipsis exists because 60 pixels are too few for this text. Its measured width sets the
  // sizes tried below, so the test does not depend on the font.
  const int32_t ellipsis = c->EllipsisElement->GetTextWidth();
  c->SetSize(ellipsis, 24);
  EXPECT_EQ(c->DrawMode, 2);
  // The ellipsis takes the entire width and leaves 0 pixels for text, so no cut text is made at
  // all.
  EXPECT_EQ(c->TruncElement, nullptr);
  c->SetSize(ellipsis + 1, 24);
  EXPECT_EQ(c->TruncElement, nullptr) << "not even one character fits beside it";
  c->SetSize(0, 24);
  // With no width even the ellipsis is dropped, and nothing is drawn.
  EXPECT_EQ(c->DrawMode, 0);
  c->SetAutoEllipsis(false);
  c->SetSize(30, 24);
  EXPECT_EQ(c->DrawMode, 1) << "without AutoEllipsis the whole text, cut by the caption's edge";
}

TEST_F(CaptionTest, ImagesStandBeforeTheTextInItsReadingDirectionOnItsBaseline) {
  Open(200, 60, true);
  TRef<TImage> square = Square(8, Rgb(250, 200, 0));
  struct TCase {
    std::u16string Text;
    TCaptionControlsAlign Align;
    bool ImageLeft;
  };
  // Before and after follow the reading direction, not the screen: before a Hebrew text means to
  // its right, after it means to its left.
  const TCase cases[] = {
      {u"Open", cca_BeforeText, true},
      {kHebrew, cca_BeforeText, false},
      {u"Open", cca_AfterText, false},
      {kHebrew, cca_AfterText, true},
  };
  for (const TCase& k : cases) {
    TRef<TFrameCaption> c = Make(u"", TRect{0, 0, 200, 30});
    TFrameImage* image = c->InsertImage(square.Get(), false, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 8);
    // The image is 8 high, so a baseline of 8 puts its lower edge on the text's baseline.
    image->fBaseline = 8;  // it stands on the baseline
    c->SetTextSpace(4);
    c->SetControlsAlign(k.Align);
    c->SetText(k.Text);
    const int32_t textWidth = c->TextElement->GetTextWidth();
    EXPECT_EQ(c->GetRequiredWidth(), 8 + 4 + textWidth);
    if (k.ImageLeft) {
      EXPECT_LT(image->GetOrigin().X, c->TextPos.X);
      // The distance is the image's width plus the text space, 8 + 4 = 12. On the other side the
      // space alone lies between the text's end and the image.
      EXPECT_EQ(c->TextPos.X - image->GetOrigin().X, 12);
    } else {
      EXPECT_EQ(image->GetOrigin().X, c->TextPos.X + textWidth + 4);
    }
    EXPECT_EQ(image->GetOrigin().Y + 8, c->fBaseline) << "on the text's baseline";
    // The next case uses the same place in the window, so this caption is hidden first.
    c->SetVisible(false);
  }
  // Left and right put the images at the caption's edges.
  TRef<TFrameCaption> c = Make(u"", TRect{0, 30, 200, 60});
  TFrameImage* image = c->InsertImage(square.Get(), false, false);
  c->SetText(u"Edge");
  c->SetControlsAlign(cca_Right);
  // The image's right edge meets the caption's: 200 - 8 = 192.
  EXPECT_EQ(image->GetOrigin().X, 192);
  EXPECT_EQ(image->GetOrigin().Y, (30 - 8) / 2) << "without a baseline: centred";
  c->SetControlsAlign(cca_Left);
  EXPECT_EQ(image->GetOrigin().X, 0);
  // No text space was set on this caption, so the text follows the image directly at 8.
  EXPECT_EQ(c->TextPos.X, 8);
  TRef<TSysBitmap> frame = PaintAndKeep("caption_images.png");
  // The caption starts at row 30, and the centred image takes up its rows 11 to 18 and columns 0
  // to 7. The point (3, 13) within the caption is therefore inside the image.
  EXPECT_EQ(test::PixelAt(frame.Get(), 3, 30 + 13), Rgb(250, 200, 0));
  // An image that grows lays the caption out again.
  image->SetSize(20, 8);
  // The caption itself is not touched: the image's new width of 20 alone moves the text from 8 to
  // 20.
  EXPECT_EQ(c->TextPos.X, 20);
}

TEST_F(CaptionTest, TheSameTextTwiceRaisesOneChange) {
  Open(100, 30, false);
  TRef<TFrameCaption> c = Make(u"", TRect{0, 0, 100, 24});
  TRef<test::TEventLog> log = New<test::TEventLog>();
  // Watching starts after Make, so the empty text set there is not counted.
  log->Watch(c.Get(), {1});
  c->SetText(u"Same");
  c->SetText(u"Same");
  EXPECT_EQ(log->Count(1), 1);
  // A filter compares what it makes of the text.
  c->TextFilter = [](const std::u16string& s) {
    // Works on a copy, because the filter gets a constant string. It raises the letters a to z by
    // subtracting 32 and leaves other characters alone.
    std::u16string r = s;
    for (char16_t& ch : r)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    return r;
  };
  c->SetText(u"same");
  EXPECT_EQ(c->GetText(), u"SAME");
  // The filter turns the text into SAME, which differs from the stored Same, so a change is
  // raised. The next call yields SAME again and raises none.
  EXPECT_EQ(log->Count(1), 2);
  c->SetText(u"SAME");
  EXPECT_EQ(log->Count(1), 2);
}

// A caption is its ink alone: between its letters shows whatever lies under it, in both palettes.
TEST_F(CaptionTest, BetweenItsLettersLiesWhatIsUnderTheCaption) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // On the window's own colour (magenta), and on a picture of a colour no style has.
    Open(240, 80, dark);
    TRef<TFrameCaption> onWindow = Make(u"Hollow words", TRect{0, 0, 0, 0});
    // Made with empty bounds, the caption gets its size from its text here. Without this its width
    // would stay 0 and the ink check would have no area to look at.
    onWindow->Format(-2147483647);
    TRef<TDirectBitmap> green = New<TDirectBitmap>(240, 40, PF_BGRA8);
    green->FillRect(TRect{0, 0, 240, 40}, Rgb(16, 192, 32));
    TRef<TFrameImage> picture = AllocFrameImage(Root()->AddFrame(), u"picture");
    picture->SetImage(AllocImageFromBitmap(TRef<TBitmap>(std::move(green)), u"").Detach(), true,
                      ism_ResetTransformAndAutoSize);
    picture->SetOrigin(0, 40);
    // This caption is a child of the picture, so its origin (10, 4) is relative to it. With the
    // picture at row 40 it appears in the window at (10, 44), which is where the ink is checked
    // below.
    TRef<TFrameCaption> onPicture = AllocFrameCaption(picture->AddFrame(), u"cap");
    onPicture->SetText(u"Hollow words");
    onPicture->Format(-2147483647);
    onPicture->SetOrigin(10, 4);
    TRef<TSysBitmap> frame = Paint();
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(onWindow->GetWidth(), 0);
    // Taken from the caption's own font, so the expected ink follows the palette of the current
    // pass.
    const TFColorA ink = FColorToFColorA(onWindow->Font.Colors.Text, 255);
    EXPECT_TRUE(test::TextInkOnlyOver(frame.Get(), 0, 0, onWindow->GetWidth(), onWindow->GetHeight(),
                                      Rgb(255, 0, 255), ink, 3));
    EXPECT_TRUE(test::TextInkOnlyOver(frame.Get(), 10, 44, onPicture->GetWidth(), onPicture->GetHeight(),
                                      Rgb(16, 192, 32), ink, 3));
    // References are released before the window, and the caption on the picture before the picture
    // that carries it.
    onWindow = nullptr;
    onPicture = nullptr;
    picture = nullptr;
    FWindow = nullptr;
  }
}

TEST_F(CaptionTest, AColourSetOnTheCaptionStaysWhenTheParentsFontChanges) {
  Open(200, 40, false);
  TRef<TFramePanel> panel = AllocFramePanel(Root()->AddFrame(), u"");
  panel->SetBoundsRect(TRect{0, 0, 200, 40});
  TRef<TFrameCaption> c = AllocFrameCaption(panel->AddFrame(), u"");
  c->SetBoundsRect(TRect{0, 0, 200, 40});
  c->SetText(u"Colour");
  // Makes the text colour the caption's own; the font's name and size go on following the panel.
  c->SetTextColor(TFColor{0, 0, 200});
  // Starts from a copy of the panel's font, so members that are not changed below keep their
  // values.
  TFontParams bigger = panel->GetControlFont();
  bigger.Name = u"DejaVu Serif";
  bigger.Size = bigger.Size * 2;
  bigger.Colors.Text = TFColor{0, 200, 0};
  panel->SetFont(bigger);
  EXPECT_EQ(c->Font.Name, u"DejaVu Serif");
  EXPECT_EQ(c->Font.Size, bigger.Size);
  EXPECT_EQ(c->Font.Colors.Text, (TFColor{0, 0, 200}));
  // The new size has to reach the element that measures and draws the text, not just the caption's
  // Font; otherwise the layout would go on using the old widths.
  EXPECT_EQ(c->TextElement->Font.Size, bigger.Size) << "measured anew";
  // Following the parent again takes its whole font at once.
  c->ResetParentFont();
  EXPECT_EQ(c->Font.Colors.Text, (TFColor{0, 200, 0}));
  // At 200 pixels the text needs a single line, so the required height is the font's own height.
  EXPECT_EQ(c->GetRequiredHeight(200), c->GetFontSize().Height);
}

TEST_F(CaptionTest, ACaptionTakesClicksOnlyWhenNoLongerMouseTransparent) {
  Open(120, 40, true);
  TRef<TFramePanel> under = AllocFramePanel(Root()->AddFrame(), u"");
  under->SetBoundsRect(TRect{0, 0, 120, 40});
  TRef<TFrameCaption> c = AllocFrameCaption(under->AddFrame(), u"");
  c->SetBoundsRect(TRect{0, 0, 120, 40});
  c->SetText(u"Click me");
  TRef<test::TEventLog> capLog = New<test::TEventLog>(), underLog = New<test::TEventLog>();
  capLog->Watch(c.Get(), {11, 13});
  underLog->Watch(under.Get(), {11});
  // A point 5 pixels inside the text, since a caption reacts on its text and not on its entire
  // bounds.
  const int32_t x = c->TextPos.X + 5, y = c->TextPos.Y + 5;
  Click(x, y);
  EXPECT_TRUE(capLog->Ids.empty());
  // One Click, a press and a release, reaches the panel as two events with the id 11, while the
  // caption on top gets none.
  EXPECT_EQ(underLog->Count(11), 2);
  c->MouseTransparent = false;
  Press(x, y);
  // Both events come from the press alone, 13 before 11; the release that follows must not add a
  // second 13.
  EXPECT_EQ(capLog->Ids, (std::vector<int32_t>{13, 11})) << "clicked at the press";
  Release(x, y);
  EXPECT_EQ(capLog->Count(13), 1);
  capLog->Clear();
  // The point is 5 pixels past the end of the text but still within the caption's 120 pixel wide
  // bounds.
  Click(c->TextPos.X + c->TextElement->GetTextWidth() + 5, y);
  EXPECT_TRUE(capLog->Ids.empty()) << "beside the text: the panel's";
}

TEST_F(CaptionTest, AMillionCharactersAreCutWithFewMeasurements) {
  Open(200, 30, false);
  // Has to be in place before the caption is made, so that the measurements of its first layout
  // are counted.
  test::TCountingFontsScope counting;
  std::u16string text(1000000, u'a');
  // A single right-to-left letter at the very end must not turn the direction, because the first
  // strong letter is a Latin one.
  text[999999] = u'\u05D0';
  TRef<TFrameCaption> c = Make(text, TRect{0, 0, 150, 24});
  ASSERT_NE(c->TruncElement, nullptr);
  EXPECT_FALSE(c->R2L) << "decided by the first strong letter";
  const int32_t n = c->TruncElement->Length;
  EXPECT_GT(n, 5);
  EXPECT_LT(n, 60);
  // Halving a range of a million takes about 20 steps, as 2^20 = 1048576. A limit of 40 leaves
  // room for a search of that kind but not for measuring one character after another.
  EXPECT_LT(counting.Fonts->Widths, 40) << "measurements of leading parts";
  // A cut never splits a surrogate pair.
  std::u16string pairs;
  for (int i = 0; i < 200; ++i) pairs += u"\U0001F600";
  c->SetText(pairs);
  ASSERT_NE(c->TruncElement, nullptr);
  // Length counts UTF-16 units, and each of these characters takes two of them, so an odd length
  // would mean half a pair at the cut.
  EXPECT_EQ(c->TruncElement->Length % 2, 0);
}

}  // namespace
}  // namespace orv
