// The one-line editor in a real window with real fonts: keys as the window receives them, words,
// undo groups, the password mask with the clipboard, horizontal scrolling, the caret's blink on the
// timers' test clock, the caret's colour read back from the window, mouse selection and the
// input-method client.

#include "dialogs/qxStdFrameEdit.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/qxClipbrd.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

using test::Rgb;

// The codes overlap printable characters, 37 is also '%' and 46 is '.', so the message kind tells
// them apart: kDown carries a key, kPress a typed character.
constexpr uint16_t kLeft = 37, kRight = 39, kHome = 36, kEnd = 35, kBack = 8, kDel = 46, kIns = 45;

// Holds one focused editor in a 300 by 60 window. Make builds the editor and starts a fresh log on
// its event 1, Type and Caret drive it, and Changes counts what the log has seen since Make or the
// last Clear.
class EditorTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // The base SetUp may skip the test, and a skip only returns from that function, so it is
    // checked again before the window is opened.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 60, false);
  }
  void TearDown() override {
    // The reference goes before the base class takes the window down, so the fixture does not hold
    // the editor past it.
    FEdit = nullptr;
    TControlWindowTest::TearDown();
  }
  // A second call adds another editor to the same root and points FEdit and Log at the new one.
  // The editor's own rectangle is width by 24, placed at 10, 10 in the window.
  TFrameEditText* Make(const std::u16string& text, int32_t width = 200) {
    FEdit = AllocFrameEditText(Root()->AddFrame(), u"edit");
    FEdit->SetBoundsRect(TRect{10, 10, 10 + width, 34});
    FEdit->SetText(text);
    FEdit->SetFocus();
    // The log starts after SetText and SetFocus, so Changes() is 0 when Make returns. The undo
    // step that SetText makes stays in the history.
    Log = New<test::TEventLog>();
    Log->Watch(FEdit.Get(), {1});
    return FEdit.Get();
  }
  void Type(const std::u16string& s) {
    // Characters arrive as kPress alone, with no kDown before them, so no key command runs while
    // typing.
    for (char16_t c : s) Key(c, kPress);
  }
  void Caret(int32_t pos) { FEdit->SetSel(pos, pos); }
  int32_t Changes() const { return Log->Count(1); }

  TRef<TFrameEditText> FEdit;
  TRef<test::TEventLog> Log;
};

TEST_F(EditorTest, WordCharactersAndDelimiters) {
  EXPECT_FALSE(IsEditWordChar(u'/'));
  EXPECT_FALSE(IsEditWordChar(u'@'));
  EXPECT_FALSE(IsEditWordChar(u' '));
  EXPECT_FALSE(IsEditWordChar(u'['));
  EXPECT_FALSE(IsEditWordChar(u'~'));
  EXPECT_TRUE(IsEditWordChar(u'0'));
  EXPECT_TRUE(IsEditWordChar(u'z'));
  EXPECT_TRUE(IsEditWordChar(u'\u00E9'));
  EXPECT_TRUE(IsEditWordChar(u'\u0436'));
}

TEST_F(EditorTest, CaretKeysMoveByCharactersWordsAndEnds) {
  Make(u"ab cd");
  struct Row {
    int32_t from;
    uint16_t key;
    TShiftState shift;
    int32_t caret;
    int32_t anchor;
  } rows[] = {
      {4, kLeft, {ssAlt}, 3, 3},   {1, kRight, {ssAlt}, 3, 3}, {4, kHome, {}, 0, 0}, {1, kEnd, {}, 5, 5},
      {3, kLeft, {ssShift}, 2, 3}, {2, kRight, {}, 3, 3},      {0, kLeft, {}, 0, 0}, {5, kRight, {}, 5, 5},
  };
  // In "ab cd" a word move to the left from 4 stops at 3, the start of "cd", and one to the right
  // from 1 passes the space and stops at 3 too. Shift moves the caret and leaves the anchor. At
  // either end of the text the arrow changes nothing but still counts as handled.
  for (const Row& r : rows) {
    Caret(r.from);
    EXPECT_TRUE(Key(r.key, kDown, r.shift));
    EXPECT_EQ(FEdit->fCaret, r.caret) << "from " << r.from << " key " << r.key;
    EXPECT_EQ(FEdit->fAnchor, r.anchor) << "from " << r.from << " key " << r.key;
  }
  Caret(2);
  EXPECT_TRUE(Key('A', kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(FEdit->fCaret, 5);
  EXPECT_EQ(FEdit->fAnchor, 0);
  // Words across a slash, an at sign and letters beyond ASCII.
  FEdit->SetText(u"x/\u00E9\u0436@y");
  // The text is x, slash, two letters, at sign, y. The first jump passes the slash and lands on 2,
  // the second takes both non-ASCII letters as one word, passes the at sign and lands on 5.
  Caret(0);
  Key(kRight, kDown, TShiftState{ssAlt});
  EXPECT_EQ(FEdit->fCaret, 2);
  Key(kRight, kDown, TShiftState{ssAlt});
  EXPECT_EQ(FEdit->fCaret, 5);
}

TEST_F(EditorTest, TypingDeletingAndReadOnly) {
  Make(u"");
  // The key is handled although nothing can be deleted. A read-only editor differs: there the same
  // key returns false, as the end of this test checks.
  EXPECT_TRUE(Key(kBack, kDown));
  EXPECT_EQ(Changes(), 0) << "Backspace in an empty editor changes nothing";
  Type(u"ab cd");
  EXPECT_EQ(FEdit->GetText(), u"ab cd");
  Key(1, kPress);  // control characters are never inserted
  EXPECT_EQ(FEdit->GetText(), u"ab cd");
  Key(kBack, kDown, TShiftState{ssAlt});
  EXPECT_EQ(FEdit->GetText(), u"ab ");
  // Deleting a word forward takes the space after it as well, so "ab " becomes empty. It covers
  // the same span as the word move to the right.
  Caret(0);
  Key(kDel, kDown, TShiftState{ssAlt});
  EXPECT_EQ(FEdit->GetText(), u"");
  FEdit->SetText(u"xyz");
  Caret(1);
  Key(kDel, kDown);
  EXPECT_EQ(FEdit->GetText(), u"xz");
  FEdit->SetReadOnly(true);
  Log->Clear();
  Type(u"q");
  EXPECT_FALSE(Key(kBack, kDown));
  EXPECT_EQ(FEdit->GetText(), u"xz");
  EXPECT_EQ(Changes(), 0);
}

TEST_F(EditorTest, UndoGroupsTypingAndBackspaceRuns) {
  Make(u"");
  // The pointer is fetched once and used across several SetText calls, so the editor has to keep
  // the same undo object for its whole life.
  TEditTextUndo* undo = FEdit->GetUndo();
  Type(u"abc");
  EXPECT_TRUE(Key('Z', kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(FEdit->GetText(), u"");
  EXPECT_TRUE(Key('Z', kDown, TShiftState{ssCtrl, ssShift}));
  EXPECT_EQ(FEdit->GetText(), u"abc");
  EXPECT_EQ(FEdit->GetSelText(), u"abc") << "a redo brings the text back selected";
  EXPECT_FALSE(Key('Z', kDown, TShiftState{ssCmd})) << "Super+Z is no undo";
  EXPECT_EQ(FEdit->GetText(), u"abc");

  // The redo left "abc" selected. Collapsing the selection makes the three Backspaces remove one
  // character each, and the single undo below then shows that they were grouped.
  Caret(3);
  for (int i = 0; i < 3; ++i) Key(kBack, kDown);
  EXPECT_EQ(FEdit->GetText(), u"");
  EXPECT_TRUE(undo->Undo(false));
  EXPECT_EQ(FEdit->GetText(), u"abc");
  EXPECT_EQ(FEdit->fAnchor, 0);
  EXPECT_EQ(FEdit->fCaret, 3) << "restored selected with the caret at the end";
  EXPECT_TRUE(Key('Y', kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(FEdit->GetText(), u"");

  // Each forward Delete is an entry of its own.
  FEdit->SetText(u"wxyz");
  Caret(0);
  // Two deletes turn "wxyz" into "yz". One undo gives back only the x, unlike a run of Backspaces,
  // which returns whole.
  Key(kDel, kDown);
  Key(kDel, kDown);
  EXPECT_EQ(FEdit->GetText(), u"yz");
  undo->Undo(false);
  EXPECT_EQ(FEdit->GetText(), u"xyz");

  // Typing, an arrow, typing: two entries.
  FEdit->SetText(u"");
  // The arrow puts the caret between a and b and closes the first group, so "c" starts a new one
  // and a single undo leaves "ab".
  Type(u"ab");
  Key(kLeft, kDown);
  Type(u"c");
  EXPECT_EQ(FEdit->GetText(), u"acb");
  undo->Undo(false);
  EXPECT_EQ(FEdit->GetText(), u"ab");
  // A caret move after an undo drops the redo step.
  EXPECT_TRUE(undo->CanUndo(true));
  Key(kHome, kDown);
  EXPECT_FALSE(undo->CanUndo(true));

  // A typed character over a selection: one entry, undone back to the selected text.
  FEdit->SetText(u"hello");
  FEdit->SetSel(4, 1);
  Type(u"E");
  EXPECT_EQ(FEdit->GetText(), u"hEo");
  undo->Undo(false);
  EXPECT_EQ(FEdit->GetText(), u"hello");
  EXPECT_EQ(FEdit->GetSelText(), u"ell");
}

TEST_F(EditorTest, PasswordMaskAndClipboard) {
  ASSERT_NE(Clipboard, nullptr);
  Make(u"");
  FEdit->SetPassChar(u'\u25CF');
  Type(u"abc");
  EXPECT_EQ(FEdit->fStore->GetShownText(), u"\u25CF\u25CF\u25CF");
  EXPECT_EQ(FEdit->GetText(), u"abc");
  // The known text shows whether a copy touched the clipboard. Copying from a masked field does
  // touch it: "keep" is replaced by an empty text.
  Clipboard->SetText(u"keep");
  Key('A', kDown, TShiftState{ssCtrl});
  Key('C', kDown, TShiftState{ssCtrl});
  EXPECT_EQ(Clipboard->GetAsWideText(), u"") << "a masked field copies nothing";
  Clipboard->SetText(u"keep");
  // Ctrl+A above left everything selected, so the action removes the whole text and empties the
  // clipboard in one go. The undo that follows must return "abc", not three mask characters.
  EXPECT_TRUE(FEdit->DoMenuAction(3));
  EXPECT_EQ(Clipboard->GetAsWideText(), u"");
  EXPECT_EQ(FEdit->GetText(), u"");
  EXPECT_TRUE(FEdit->GetUndo()->Undo(false));
  EXPECT_EQ(FEdit->GetText(), u"abc") << "the history holds the real characters";
  // U+001F as the mask character turns masking off, and the shown text is the real one again.
  FEdit->SetPassChar(u'\u001F');
  EXPECT_EQ(FEdit->fStore->GetShownText(), u"abc");

  // Copy keys, paste keys, and deleting a selection leaves the clipboard alone.
  FEdit->SetText(u"one two");
  FEdit->SetSel(3, 0);
  Key(kIns, kDown, TShiftState{ssCtrl});
  EXPECT_EQ(Clipboard->GetAsWideText(), u"one");
  Key(kDel, kDown);
  EXPECT_EQ(FEdit->GetText(), u" two");
  EXPECT_EQ(Clipboard->GetAsWideText(), u"one");
  Caret(0);
  Key('V', kDown, TShiftState{ssCtrl});
  Key(kIns, kDown, TShiftState{ssShift});
  EXPECT_EQ(FEdit->GetText(), u"oneone two");
  // The paste key respects the flag and reports itself unhandled, while the same paste by menu
  // number goes through. A change that moves the read-only check into the shared paste code would
  // break the second half.
  FEdit->SetReadOnly(true);
  EXPECT_FALSE(Key('V', kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(FEdit->GetText(), u"oneone two");
  EXPECT_TRUE(FEdit->DoMenuAction(5)) << "the menu's Paste ignores the read-only flag";
}

TEST_F(EditorTest, ScrollsInFixedStepsAndKeepsTheCaretVisible) {
  // The widths pick both sides of the step rule: 101 leaves w at 100 and a step of 64, 41 leaves w
  // at 40, and the step shrinks to 40.
  for (const int32_t width : {101, 41}) {
    Make(std::u16string(80, u'm'), width);
    const int32_t textWidth = FEdit->fStore->GetWidth();
    ASSERT_GT(textWidth, 2 * width);
    const int32_t w = width - 1;
    const int32_t step = std::min(64, w);
    Caret(0);
    EXPECT_EQ(FEdit->fScroll, 0);
    for (int32_t i = 0; i < 80; ++i) {
      Key(kRight, kDown);
      // CaretX measures along the unscrolled line. Taking fScroll off gives the place in the view,
      // which has to stay within 0 and w after each key.
      const int32_t cx = FEdit->CaretX(FEdit->fCaret);
      const bool onStep = FEdit->fScroll % step == 0 || FEdit->fScroll == textWidth - w;
      EXPECT_TRUE(onStep) << "scroll " << FEdit->fScroll << " at " << i;
      EXPECT_GE(cx - FEdit->fScroll, 0);
      EXPECT_LE(cx - FEdit->fScroll, w);
    }
    // After 80 moves the caret is behind the last letter. The scroll stops where the line's end
    // meets the right edge, even when that is no multiple of the step.
    EXPECT_EQ(FEdit->fScroll, textWidth - w);
    EXPECT_EQ(FEdit->fCaretX, w);
    Key(kHome, kDown);
    EXPECT_EQ(FEdit->fScroll, 0);
    EXPECT_EQ(FEdit->fCaretX, 0);
  }
}

TEST_F(EditorTest, CaretBlinksInHalfSecondPhasesAfterEveryMove) {
  Make(u"blink");
  // The clock is set before the key because the move restarts the blink from the current time.
  // Phases then change at 10500, 11000 and 11500, so 10499 is still shown and 11600 is hidden.
  FClock.Now = 10000;
  Key(kHome, kDown);
  EXPECT_TRUE(FEdit->fCaretShown);
  PulseAt(10499);
  EXPECT_TRUE(FEdit->fCaretShown);
  PulseAt(10500);
  EXPECT_FALSE(FEdit->fCaretShown);
  PulseAt(10999);
  EXPECT_FALSE(FEdit->fCaretShown);
  PulseAt(11000);
  EXPECT_TRUE(FEdit->fCaretShown);
  PulseAt(11600);
  EXPECT_FALSE(FEdit->fCaretShown);
  Key(kRight, kDown);
  EXPECT_TRUE(FEdit->fCaretShown) << "a move shows the caret at once";
}

TEST_F(EditorTest, CaretColourComplementsTheBackground) {
  Make(u"\u2588\u2588");
  FEdit->SetBkColor(Rgb(48, 32, 16));
  const int32_t lineHeight = FEdit->fStore->GetFontSize().Height;
  ASSERT_GT(lineHeight, 4);
  Caret(0);
  TRef<TSysBitmap> frame = PaintAndKeep("edit_caret_start.png");
  ASSERT_NE(frame, nullptr);
  // Away from the text the background; the caret's column at the text's start in its colour where
  // the block's ink does not reach (the line's top row).
  EXPECT_EQ(test::PixelAt(frame.Get(), 10 + FEdit->fWidth - 2, 20), Rgb(48, 32, 16));
  EXPECT_EQ(test::PixelAt(frame.Get(), 10, 10), Rgb(223, 207, 239));

  // Between the two blocks: the caret's one column shows the block's ink in the background colour,
  // the column beside it the ink in the font's own colour.
  Caret(1);
  frame = PaintAndKeep("edit_caret_between.png");
  ASSERT_NE(frame, nullptr);
  // Frame pixels are counted from the window's corner, so the editor's origin of 10, 10 is added
  // to its own caret position. Half the line height lands inside the block's ink.
  const int32_t x = 10 + FEdit->CaretX(1);
  const int32_t y = 10 + lineHeight / 2;
  // The block's edge may fall between pixels: the ink covers the column nearly, not wholly.
  auto near = [](TFColorA a, TFColorA b) {
    return std::abs(a.R - b.R) <= 24 && std::abs(a.G - b.G) <= 24 && std::abs(a.B - b.B) <= 24;
  };
  EXPECT_TRUE(near(test::PixelAt(frame.Get(), x, y), Rgb(48, 32, 16)));
  const TFColor ink = FEdit->GetControlFont().Colors.Text;
  EXPECT_TRUE(near(test::PixelAt(frame.Get(), x + 2, y), Rgb(ink.R, ink.G, ink.B)));
}

TEST_F(EditorTest, MouseSelectsAllOnFocusAndWordsOnDoubleClick) {
  Make(u"alpha beta", 200);
  TRef<TFrameEditText> other = AllocFrameEditText(Root()->AddFrame(), u"other");
  other->SetBoundsRect(TRect{10, 36, 210, 58});
  // Make gave FEdit the focus. It has to lose it first, or the press below would place the caret
  // instead of selecting everything.
  other->SetFocus();
  ASSERT_FALSE(FEdit->fFocused);
  Press(15, 20);
  EXPECT_TRUE(FEdit->fFocused);
  EXPECT_EQ(FEdit->GetSelText(), u"alpha beta") << "a click into an unfocused editor selects all";
  Drag(200, 20);
  EXPECT_EQ(FEdit->GetSelText(), u"alpha beta") << "no drag selection until the release";
  Release(200, 20);
  // Position 8 lies inside "beta", which runs from 6 to 10. The editor is focused by now, so the
  // click sets the caret there, and the double click widens it to the word.
  const int32_t inBeta = 10 + FEdit->CaretX(8);
  Click(inBeta, 20);
  EXPECT_EQ(FEdit->fCaret, 8);
  Form()->Mouse(TShiftState{ssLeft}, inBeta, 20, 1, mDblClick);
  EXPECT_EQ(FEdit->GetSelText(), u"beta");
  qxDrawFrameUtils::TMouseData* mouse = Form()->GetDevice()->fMouse.Get();
  Hover(inBeta, 20);
  EXPECT_EQ(mouse->Cursor, 3);
}

TEST_F(EditorTest, ContextMenuItemsFollowTheStateAndActOnEvent100) {
  ASSERT_NE(Clipboard, nullptr);
  Make(u"menu text");
  Clipboard->SetText(u"");
  Caret(4);
  // Writes one sign per item, plus for enabled and minus for disabled, and leaves dividers out so
  // that the strings line up with the seven commands.
  auto enabled = [](TMenuDesc* m) {
    std::u16string s;
    for (int32_t i = 0; i < m->GetCount(); ++i)
      if (!m->Item(i).IsDivider()) s += m->Item(i).Disabled ? u'-' : u'+';
    return s;
  };
  TRef<TMenuDesc> menu = FEdit->MakeContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Name, u"EditContextMenu");
  // Undo Redo Cut Copy Paste Delete SelectAll
  EXPECT_EQ(enabled(menu.Get()), u"+-----+") << "SetText made an undo step";
  // With a selection and text on the clipboard, Cut, Copy, Paste and Delete become available. Redo
  // stays off because nothing was undone.
  FEdit->SetSel(4, 0);
  Clipboard->SetText(u"x");
  menu = FEdit->MakeContextMenu();
  EXPECT_EQ(enabled(menu.Get()), u"+-+++++");
  FEdit->SetReadOnly(true);
  // Dividers count in the index: Undo is 0, Redo 1, a divider 2 and Cut 3. This menu was built
  // before the editor became read-only.
  menu->PerformClick(3);  // Cut
  EXPECT_EQ(FEdit->GetText(), u" text") << "menu actions ignore the read-only flag";
  EXPECT_EQ(Clipboard->GetAsWideText(), u"menu");
  menu = FEdit->MakeContextMenu();
  menu->PerformClick(menu->GetCount() - 1);  // Select All
  EXPECT_EQ(FEdit->GetSelText(), u" text");
  menu = FEdit->MakeContextMenu();
  // Select All is off because everything is selected already. Cut, Paste and Delete stay on
  // although the editor is read-only.
  EXPECT_EQ(enabled(menu.Get()), u"+-++++-");
  menu->PerformClick(0);  // Undo
  EXPECT_EQ(FEdit->GetText(), u"menu text");
}

TEST_F(EditorTest, BrokenPastesMeasureAndPlaceTheCaret) {
  ASSERT_NE(Clipboard, nullptr);
  Make(u"");
  // Control characters and unpaired surrogates in the middle of text.
  std::u16string odd = u"a\u0001b_c_d\t";
  // Placeholders at 3 and 5 become a high and a low surrogate. The c between them keeps them from
  // forming a pair.
  odd[3] = char16_t(0xD800);
  odd[5] = char16_t(0xDC00);
  Clipboard->SetText(odd);
  // A paste keeps control characters as they are, whereas a typed control character is dropped.
  Key('V', kDown, TShiftState{ssCtrl});
  EXPECT_EQ(FEdit->GetText(), odd);
  int32_t last = -1;
  for (int32_t i = 0; i <= int32_t(odd.size()); ++i) {
    const int32_t x = FEdit->CaretX(i);
    EXPECT_GE(x, last) << "caret positions never go back, at " << i;
    last = x;
    Caret(i);
    EXPECT_EQ(FEdit->fCaret, i);
  }
  EXPECT_LE(FEdit->GetCharAtPos(-50, 0), 0) << "the selection setters clamp it";
  // Far to the right the answer is 9 for these eight characters, one more than the last caret
  // position, so a caller that indexes with it has to clamp first.
  EXPECT_EQ(FEdit->GetCharAtPos(100000, 0), int32_t(odd.size()) + 1);
}

TEST_F(EditorTest, OneLayoutPerEditServesEveryCaretQuery) {
  // The counting fonts are installed before Make, so the editor's measuring goes through them. The
  // counts are read after Make, which leaves its own layouts out.
  test::TCountingFontsScope fonts;
  Make(std::u16string(300, u'w'), 200);
  const int before = fonts.Fonts->Layouts;
  const int measures = fonts.Fonts->Widths + fonts.Fonts->WidthsEx;
  Type(u"x");
  // With the typed x the line has 301 characters and so 302 caret positions. Each one is set and
  // then looked up by pixel, all from the one layout.
  for (int32_t i = 0; i <= 301; ++i) {
    Caret(i);
    FEdit->GetCharAtPos(FEdit->CaretX(i) + 1, 5);
  }
  Key(kEnd, kDown);
  EXPECT_EQ(fonts.Fonts->Layouts - before, 1) << "caret queries between two edits measure the line once";
  EXPECT_EQ(fonts.Fonts->Widths + fonts.Fonts->WidthsEx, measures) << "and measure no prefix apart";
  Type(u"y");
  Key(kHome, kDown);
  EXPECT_EQ(fonts.Fonts->Layouts - before, 2) << "an edit measures anew";
}

TEST_F(EditorTest, TenMegabytesPasteInOneEdit) {
  ASSERT_NE(Clipboard, nullptr);
  Make(u"<>", 200);
  std::u16string big(10 * 1024 * 1024, u'x');
  // The length is a multiple of 8, so the last space is followed by exactly seven letters. The
  // word move to the left further down relies on that when it expects end - 7.
  for (size_t i = 0; i < big.size(); i += 8) big[i] = u' ';  // words of seven letters
  Clipboard->SetText(big);
  Caret(1);
  Log->Clear();
  EXPECT_TRUE(Key('V', kDown, TShiftState{ssCtrl}));
  ASSERT_EQ(FEdit->GetText().size(), big.size() + 2);
  EXPECT_EQ(Changes(), 1);
  // The paste starts at 1, behind "<", so the caret ends at the pasted length plus 1 and the ">"
  // follows it.
  const int32_t end = int32_t(big.size()) + 1;
  EXPECT_EQ(FEdit->fCaret, end);
  // The caret after the paste is in view at the end of the pasted run, before ">".
  EXPECT_EQ(FEdit->fCaretX, FEdit->CaretX(end) - FEdit->fScroll);
  EXPECT_GT(FEdit->fScroll, 1000000);
  EXPECT_LE(FEdit->fCaretX, FEdit->fWidth - 1);
  // Words, clicks and the ends of the line answer at once.
  Key(kLeft, kDown, TShiftState{ssAlt});
  EXPECT_EQ(FEdit->fCaret, end - 7);
  Key(kHome, kDown);
  EXPECT_EQ(FEdit->fScroll, 0);
  EXPECT_EQ(FEdit->GetCharAtPos(FEdit->CaretX(3) + 1, 5), 3);
  Key(kEnd, kDown);
  EXPECT_EQ(FEdit->fCaret, end + 1);
  TRef<TSysBitmap> frame = PaintAndKeep("edit_pasted_end.png");
  ASSERT_NE(frame, nullptr);
  // One undo takes the whole paste back.
  EXPECT_TRUE(Key('Z', kDown, TShiftState{ssCtrl}));
  EXPECT_EQ(FEdit->GetText(), u"<>");
}

TEST_F(EditorTest, AVeryWideLineDrawsItsVisiblePart) {
  Make(std::u16string(1500, u'W'), 200);
  ASSERT_GT(FEdit->fStore->GetWidth(), 8192);
  FEdit->SetBkColor(Rgb(255, 255, 255));
  Key(kEnd, kDown);
  ASSERT_GT(FEdit->fScroll, 8000);
  TRef<TSysBitmap> frame = PaintAndKeep("edit_wide_end.png");
  ASSERT_NE(frame, nullptr);
  // Ink of the last letters shows across the editor, not only the background.
  int32_t ink = 0;
  // The background is white, so any other pixel counts as ink. The scanned area is 18 rows high,
  // so a caret one column wide could add at most 18 and cannot reach the limit of 300.
  for (int32_t x = 12; x < 200; ++x)
    for (int32_t y = 12; y < 30; ++y) ink += test::PixelAt(frame.Get(), x, y) == Rgb(255, 255, 255) ? 0 : 1;
  EXPECT_GT(ink, 300);
}

TEST_F(EditorTest, AlignmentInflationAndReportingEverySelection) {
  Make(u"ab", 200);
  const int32_t text = FEdit->fStore->GetWidth();
  const TRect paint = FEdit->GetPaintRect();
  // The paint width less the text and one more pixel is the room to share out: right alignment
  // shifts by all of it, centring by half, rounded down.
  const int32_t spare = (paint.Right - paint.Left) - text - 1;
  EXPECT_EQ(FEdit->GetAlignOffs(), 0);
  FEdit->SetAlignment(hta_Right);
  EXPECT_EQ(FEdit->GetAlignOffs(), spare);
  FEdit->SetAlignment(hta_Center);
  EXPECT_EQ(FEdit->GetAlignOffs(), spare / 2);
  // Clicks find characters through the offset.
  EXPECT_EQ(FEdit->GetCharAtPos(spare / 2 + text - 1, 5), 2);
  EXPECT_EQ(FEdit->GetCharAtPos(spare / 2 + 1, 5), 0);
  // The inflation moves the edges outwards from the editor's own 0, 0, 200, 24: left to -3, top to
  // -4, right to 205 and bottom to 30.
  FEdit->SetClipInflate(TRect{3, 4, 5, 6});
  EXPECT_EQ(FEdit->GetPaintRect(), (TRect{-3, -4, 205, 30}));
  // Selection changes report a change only with the flag.
  Log->Clear();
  FEdit->SetSelLen(0, 1);
  EXPECT_EQ(Changes(), 0);
  FEdit->SetReportEverySel(true);
  // Start 1 and length 1 select the same range as SetSel(1, 2) below, which is how the second
  // report comes without any change of selection.
  FEdit->SetSelLen(1, 1);
  EXPECT_EQ(Changes(), 1);
  FEdit->SetSel(1, 2);
  EXPECT_EQ(Changes(), 2) << "SetSel reports even an unchanged selection with the flag";
}

TEST_F(EditorTest, InputClientEditsThroughTheSelection) {
  Make(u"hello");
  TEditInputClient* client = FEdit->fInputClient.Get();
  EXPECT_EQ(client->GetTextLength(), 5);
  EXPECT_EQ(client->GetSubString(1, 3), u"ell");
  // The selection is given as start and end, 1 to 4, while GetSubString and ReplaceTextRange take
  // start and length, 1 and 3. Both name "ell".
  client->SetSelection(TTextSelection{1, 4});
  EXPECT_EQ(FEdit->GetSelText(), u"ell");
  EXPECT_TRUE(client->ReplaceTextRange(u"ipp", 1, 3));
  EXPECT_EQ(FEdit->GetText(), u"hippo");
  // The replacement left an empty selection behind "ipp" at 4, so the text is inserted there and
  // nothing is removed.
  client->ReplaceSelectedText(u"!");
  EXPECT_EQ(FEdit->GetText(), u"hipp!o");
}

}  // namespace
}  // namespace orv
