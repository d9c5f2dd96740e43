// The editor's caret in a real window: where it stands at paragraph ends in both directions, caret
// moves over surrogate pairs, lines and words, clicks, double and triple clicks, Shift+click, drags,
// the wheel, and the bar's look and blinking on the timers' test clock.

#include <string>

#include <gtest/gtest.h>

#include "dialogs/qxFrameScrollBox.h"
#include "textedit/qxFrameMemo.h"
#include "textedit/tests/MemoTestSupport.h"

namespace orv {
namespace {

const std::u16string kArabic = u"\u0643\u062A\u0627\u0628";

class CaretTest : public test::TMemoWindowTest {
 protected:
  void SetUp() override {
    TMemoWindowTest::SetUp();
    if (IsSkipped()) return;
    Caret = FMemo->Caret.Get();
  }
  void TearDown() override {
    Caret = nullptr;
    TMemoWindowTest::TearDown();
  }
  // The window point of a point of paragraph Line.
  TPoint At(int32_t line, int32_t x, int32_t y) {
    const TPoint abs = FMemo->GetMemoLine(line)->ClientToAbsolute(x, y);
    return AbsoluteToClient(Root(), abs);
  }
  // The window point at the middle height of character Index (1-based) of paragraph Line, at its
  // left edge plus Dx.
  TPoint AtChar(int32_t line, int32_t index, int32_t dx) {
    const TRect r = FMemo->GetMemoLine(line)->CharRect(index);
    return At(line, r.Left + dx, (r.Top + r.Bottom) / 2);
  }
  // Where the caret's bar stands, in the paragraph's coordinates.
  int32_t CaretXIn(int32_t line) {
    const TPoint abs = Caret->ClientToAbsolute(Caret->GetWidth() / 2, 0);
    return AbsoluteToClient(FMemo->GetMemoLine(line), abs).X;
  }
  TPoint Move(bool (TFrameMemoCaret::*move)(TPoint&)) {
    TPoint p{-1, -1};
    (Caret->*move)(p);
    return p;
  }

  TFrameMemoCaret* Caret = nullptr;
};

TEST_F(CaretTest, CaretStandsAtTheEdgeOfTheCharacter) {
  SetText(u"abc\r\n" + kArabic);
  FMemo->SetFocus();
  FMemo->SetCaretPos(TPoint{3, 0});
  TFrameMultiline* latin = FMemo->GetMemoLine(0);
  EXPECT_EQ(CaretXIn(0), latin->CharRect(3).Right);
  EXPECT_EQ(CaretXIn(0), latin->GetRequiredWidth());
  // In an Arabic run the caret stands on the right edge of the character after it.
  FMemo->SetCaretPos(TPoint{1, 1});
  TFrameMultiline* arabic = FMemo->GetMemoLine(1);
  EXPECT_EQ(CaretXIn(1), arabic->CharRect(2).Right);
  EXPECT_EQ(CaretXIn(1), arabic->CharRect(1).Left);
  FMemo->SetCaretPos(TPoint{0, 1});
  EXPECT_EQ(CaretXIn(1), arabic->GetRequiredWidth());
  FMemo->SetCaretPos(TPoint{4, 1});
  EXPECT_EQ(CaretXIn(1), 0);
  EXPECT_EQ(Caret->GetHeight(), arabic->GetLineHeight());
}

TEST_F(CaretTest, HorizontalMovesKeepSurrogatePairsWhole) {
  SetText(u"a\U0001F600b\r\nc");
  struct Row {
    TPoint from;
    bool right;
    TPoint to;
    bool ok;
  } rows[] = {
      {{1, 0}, true, {3, 0}, true},  {{3, 0}, false, {1, 0}, true},  {{4, 0}, true, {0, 1}, true},
      {{0, 1}, false, {4, 0}, true}, {{0, 0}, false, {0, 0}, false}, {{1, 1}, true, {1, 1}, false},
  };
  for (const Row& r : rows) {
    FMemo->SetCaretPos(r.from);
    TPoint p{-1, -1};
    const bool ok = r.right ? Caret->MoveRight(p) : Caret->MoveLeft(FMemo->SelLast, p);
    EXPECT_EQ(ok, r.ok) << r.from.X << "," << r.from.Y;
    EXPECT_EQ(p, r.to) << r.from.X << "," << r.from.Y;
  }
  // Shifting the caret by a character goes the same way.
  FMemo->SetCaretPos(TPoint{1, 0});
  EXPECT_EQ(FMemo->ShiftCaret(true, false), 3);
}

TEST_F(CaretTest, WordsLineEndsAndTextEnds) {
  SetText(u"ab  cd ef\r\nxy");
  FMemo->SetCaretPos(TPoint{5, 0});
  TPoint p, other;
  EXPECT_TRUE(Caret->MoveBlockLeft(p, other));
  EXPECT_EQ(p, (TPoint{4, 0}));
  FMemo->SetCaretPos(TPoint{4, 0});
  Caret->MoveBlockLeft(p, other);
  EXPECT_EQ(p, (TPoint{0, 0}));
  FMemo->SetCaretPos(TPoint{0, 0});
  Caret->MoveBlockRight(p, other);
  EXPECT_EQ(p, (TPoint{4, 0}));
  FMemo->SetCaretPos(TPoint{8, 0});
  Caret->MoveBlockRight(p, other);
  EXPECT_EQ(p, (TPoint{9, 0}));  // the last word ends the move
  FMemo->SetCaretPos(TPoint{9, 0});
  Caret->MoveBlockRight(p, other);
  EXPECT_EQ(p, (TPoint{0, 1}));
  FMemo->SetCaretPos(TPoint{0, 1});
  Caret->MoveBlockLeft(p, other);
  EXPECT_EQ(p, (TPoint{9, 0}));
  FMemo->SetCaretPos(TPoint{4, 0});
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveHome), (TPoint{0, 0}));
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveEnd), (TPoint{9, 0}));
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveBegining), (TPoint{0, 0}));
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveEnding), (TPoint{2, 1}));
  // On wrapped lines Home and End stay on the visual line; End leaves the trailing space after it.
  SetText(u"aaaa bbbb cccc");
  FMemo->SetWordWrap(true);
  TFrameMultiline* line = FMemo->GetMemoLine(0);
  FMemo->SetSize(line->GetRequiredWidth() / 2 + 20, 200);
  ASSERT_GE(line->LineCount, 2);
  const int32_t second = line->Lines[1].StartChar - 1;
  FMemo->SetCaretPos(TPoint{second + 2, 0});
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveHome), (TPoint{second, 0}));
  FMemo->SetCaretPos(TPoint{1, 0});
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveEnd), (TPoint{second - 1, 0}));
}

TEST_F(CaretTest, VerticalMovesAimAtTheRememberedColumn) {
  SetText(u"abcdef\r\nab\r\nabcdef");
  FMemo->SetFocus();
  FMemo->SetCaretPos(TPoint{5, 0});
  EXPECT_EQ(Caret->RememberedPos, (TPoint{5, 0}));
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveDown), (TPoint{2, 1}));  // the short line's end
  FMemo->SetCaretPos(TPoint{2, 1});
  Caret->RememberedPos = TPoint{5, 0};
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveDown), (TPoint{5, 2}));
  // Up from the first line and down from the last stay on them, at the remembered x.
  FMemo->SetCaretPos(TPoint{3, 0});
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveUp), (TPoint{3, 0}));
  FMemo->SetCaretPos(TPoint{4, 2});
  EXPECT_EQ(Move(&TFrameMemoCaret::MoveDown), (TPoint{4, 2}));
  FMemo->SetCaretPos(TPoint{6, 2});
  EXPECT_EQ(Move(&TFrameMemoCaret::MovePageUp), (TPoint{6, 0}));
  EXPECT_EQ(Move(&TFrameMemoCaret::MovePageDown), (TPoint{6, 2}));
}

TEST_F(CaretTest, ClicksDoubleClicksAndTripleClicks) {
  SetText(u"one two\r\nthree");
  FMemo->SetCaretPos(TPoint{0, 0});
  ASSERT_FALSE(FMemo->fFocused);
  // A press places the caret and takes the focus.
  const TPoint second = AtChar(0, 2, 1);
  Click(second.X, second.Y);
  EXPECT_TRUE(FMemo->fFocused);
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 0}));
  // Shift+click extends from the anchor.
  const TPoint three = AtChar(1, 3, 1);
  Form()->Mouse(TShiftState{ssLeft, ssShift}, three.X, three.Y, 1, mDown);
  Release(three.X, three.Y);
  EXPECT_EQ(FMemo->SelStart, (TPoint{1, 0}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{2, 1}));
  // A double click on the second half of "two"'s last letter selects the word.
  const TRect o = FMemo->GetMemoLine(0)->CharRect(7);
  const TPoint lastHalf = At(0, o.Right - 1, 2);
  test::TTestClockScope::Now += 2000;
  Form()->Mouse(TShiftState{ssLeft}, lastHalf.X, lastHalf.Y, 1, mDblClick);
  Release(lastHalf.X, lastHalf.Y);
  EXPECT_EQ(FMemo->GetSelectedText(), u"two");
  // A third press there within 500 ms selects everything.
  test::TTestClockScope::Now += 300;
  Click(lastHalf.X, lastHalf.Y);
  EXPECT_EQ(FMemo->GetSelectedText(), u"one two\r\nthree");
  // On the first half of a word's first letter: the run before it, the space.
  test::TTestClockScope::Now += 2000;
  const TPoint firstHalf = AtChar(0, 5, 1);
  Form()->Mouse(TShiftState{ssLeft}, firstHalf.X, firstHalf.Y, 1, mDblClick);
  Release(firstHalf.X, firstHalf.Y);
  EXPECT_EQ(FMemo->GetSelectedText(), u" ");
  // A drag moves the selection end.
  test::TTestClockScope::Now += 2000;
  const TPoint start = AtChar(1, 1, 1);
  Press(start.X, start.Y);
  const TPoint end = AtChar(1, 4, 1);
  Drag(end.X, end.Y);
  Release(end.X, end.Y);
  EXPECT_EQ(FMemo->GetSelectedText(), u"thr");
  // Below the text: the end of the last paragraph.
  test::TTestClockScope::Now += 2000;
  Click(60, 190);
  EXPECT_EQ(FMemo->SelLast, (TPoint{5, 1}));
}

TEST_F(CaretTest, WheelScrollsByTheLargeStepWithinTheContent) {
  std::u16string text;
  for (int32_t i = 0; i < 40; ++i) text += u"line\r\n";
  SetText(text);
  FMemo->SetFocus();
  FMemo->Caret->DoAfterCaretChange();
  TFramePanel* content = FMemo->ScrollBox->Content.Get();
  content->SetOrigin(0, 0);
  const int32_t range = content->GetHeight() - FMemo->ScrollBox->Viewport->GetHeight();
  ASSERT_GT(range, 128);
  EXPECT_TRUE(Caret->DoWheel(-1, true));
  EXPECT_EQ(content->GetOrigin().Y, -64);
  EXPECT_TRUE(Caret->DoWheel(-3, true));  // one step whatever the delta
  EXPECT_EQ(content->GetOrigin().Y, -128);
  for (int32_t i = 0; i < 40; ++i) Caret->DoWheel(-1, true);
  EXPECT_EQ(content->GetOrigin().Y, -range);
  for (int32_t i = 0; i < 40; ++i) Caret->DoWheel(1, true);
  EXPECT_EQ(content->GetOrigin().Y, 0);
  // Through the window: the focused editor takes the notch.
  const TPoint mid = At(0, 5, 5);
  EXPECT_EQ(Wheel(mid.X, mid.Y), FMemo.Get());
}

TEST_F(CaretTest, TheBarInvertsTheBackgroundAndBlinks) {
  SetText(u"abc");
  test::TTestClockScope::Now = 10000;
  FMemo->SetFocus();
  FMemo->SetCaretPos(TPoint{1, 0});
  ASSERT_TRUE(Caret->GetVisible());
  TRef<TSysBitmap> frame = PaintAndKeep("memo_caret.png");
  ASSERT_NE(frame, nullptr);
  const TFColorA back = Styles()->TxtFone;
  const TFColorA bar = FColorToFColorA(InvertFColor(back.Color()), 255);
  const TPoint c = AbsoluteToClient(Root(), Caret->ClientToAbsolute(0, 0));
  const int32_t w = Caret->GetWidth();
  int32_t barColumns = 0;
  for (int32_t x = c.X - 2; x < c.X + w + 2; ++x)
    barColumns += test::PixelAt(frame.Get(), x, c.Y + 1) == bar ? 1 : 0;
  EXPECT_EQ(barColumns, 1);
  // The first line of the editor as drawn, with the bar after "a", and without it while hidden.
  const TPoint line = AbsoluteToClient(Root(), FMemo->GetMemoLine(0)->ClientToAbsolute(0, 0));
  const int32_t lineHeight = FMemo->GetMemoLine(0)->GetLineHeight();
  EXPECT_TRUE(test::MatchesReference(test::CropBgra(frame.Get(), line.X, line.Y, 60, lineHeight).Get(),
                                     "memo_caret_shown.png"));
  // Blinking: shown for 500 ms from the last move, hidden for the next 500.
  const uint32_t start = Caret->BlinkStart;
  PulseAt(start + 499);
  EXPECT_TRUE(Caret->Shown);
  PulseAt(start + 500);
  EXPECT_FALSE(Caret->Shown);
  frame = Paint();
  barColumns = 0;
  for (int32_t x = c.X - 2; x < c.X + w + 2; ++x)
    barColumns += test::PixelAt(frame.Get(), x, c.Y + 1) == bar ? 1 : 0;
  EXPECT_EQ(barColumns, 0);
  EXPECT_TRUE(test::MatchesReference(test::CropBgra(frame.Get(), line.X, line.Y, 60, lineHeight).Get(),
                                     "memo_caret_hidden.png"));
  PulseAt(start + 1000);
  EXPECT_TRUE(Caret->Shown);
  // Losing the focus hides it.
  Root()->SetActiveChild(nullptr);
  EXPECT_FALSE(FMemo->fFocused);
  EXPECT_FALSE(Caret->GetVisible());
}

}  // namespace
}  // namespace orv
