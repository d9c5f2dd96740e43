// The editor's commands as the window hands them over: typing, Backspace and Delete by characters
// (surrogate pairs whole) and words, Enter, Tab with and without WantTabs, the clipboard shortcuts,
// undo and redo, the read-only editor, the context menu's items with their enabling and event 116,
// the Menu key, and the wheel over an editor without the focus.

#include <string>

#include <gtest/gtest.h>

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "app/qxClipbrd.h"
#include "dialogs/qxFrameScrollBox.h"
#include "testsupport/TestStrings.h"
#include "textedit/qxFrameMemo.h"
#include "textedit/tests/MemoTestSupport.h"
#include "toolkit/qxDrawFormServices.h"

namespace orv {
namespace {

// Drives an editor through key presses, menu choices and wheel turns, and compares its text,
// selection and clipboard with what each should leave behind. The boolean that a key press returns
// tells whether the key was consumed, so a false result is often the expected outcome and not a
// failure. Within most tests the steps build on each other: text, caret, undo state and clipboard
// left by one step are the starting point of the next, so a step inserted or moved changes the
// later expectations.
constexpr uint16_t kBack = 8, kTab = 9, kEnter = 13, kIns = 45, kDel = 46, kApps = 93, kLeft = 37;

class MemoKeysTest : public test::TMemoWindowTest {
 protected:
  void SetUp() override {
    TMemoWindowTest::SetUp();
    // A skip raised in the base SetUp only leaves that function, so it has to be asked for here
    // before the editor is touched.
    if (IsSkipped()) return;
    FMemo->SetFocus();
  }
  // Sends one press per UTF-16 unit and expects each to be consumed; a character outside the basic
  // plane would go out as two presses.
  void Type(const std::u16string& s) {
    for (char16_t c : s) EXPECT_TRUE(Key(c, kPress));
  }
  std::u16string Text() const { return FMemo->GetText(); }
  // The enabled items of a menu, "+" or "-" each, dividers left out.
  static std::u16string Enabled(TMenuDesc* menu) {
    // Since dividers add nothing, a position in the result is not an item index: for the default
    // menu the seven signs stand for Undo, Redo, Cut, Copy, Paste, Delete and Select All.
    std::u16string s;
    for (int32_t i = 0; i < menu->GetCount(); ++i)
      if (!menu->Items[size_t(i)].IsDivider()) s += menu->Items[size_t(i)].Disabled ? u'-' : u'+';
    return s;
  }
  // Clicks the menu item with that caption, as the menu presenter reports a choice.
  static void Choose(TMenuDesc* menu, const std::u16string& caption) {
    // The index counts dividers too, as PerformClick gets it unchanged. The first item with the
    // caption wins, and a missing caption fails the test without stopping it.
    for (int32_t i = 0; i < menu->GetCount(); ++i)
      if (menu->Items[size_t(i)].Caption == caption) {
        menu->PerformClick(i);
        return;
      }
    ADD_FAILURE() << "no item " << test::Utf8(caption);
  }
};

TEST_F(MemoKeysTest, TypingAndUndoThroughTheKeys) {
  EXPECT_FALSE(Key('Z', kDown, {ssCtrl})) << "nothing to undo: the key passes on";
  Type(u"abc");
  EXPECT_EQ(Text(), u"abc");
  EXPECT_TRUE(Key('Z', kDown, {ssCtrl}));
  // One undo takes back only the "c", so each typed character is an undo step of its own.
  EXPECT_EQ(Text(), u"ab");
  EXPECT_TRUE(Key('Z', kDown, {ssCtrl, ssShift}));
  EXPECT_EQ(Text(), u"abc");
  EXPECT_TRUE(Key('Z', kDown, {ssCtrl}));
  EXPECT_TRUE(Key('Y', kDown, {ssCtrl}));
  EXPECT_EQ(Text(), u"abc");
  // The redo just before used up the only undone step, so nothing is left and the key is not
  // consumed.
  EXPECT_FALSE(Key('Y', kDown, {ssCtrl}));
  // Caret keys move the caret; Shift extends.
  EXPECT_TRUE(Key(kLeft, kDown));
  EXPECT_EQ(FMemo->SelLast, (TPoint{2, 0}));
  EXPECT_TRUE(Key(kLeft, kDown, {ssShift}));
  EXPECT_EQ(FMemo->GetSelectedText(), u"b");
  // The "b" between columns 1 and 2 is still selected, so the typed character replaces it.
  Type(u"X");
  EXPECT_EQ(Text(), u"aXc");
}

TEST_F(MemoKeysTest, BackspaceAndDeleteByCharactersAndWords) {
  // Caret columns count UTF-16 units from 0. In "one two three" column 8 lies before "three", so
  // Alt with Backspace removes columns 4 to 8, the word "two" together with the space after it.
  // The emoji fills columns 1 and 2, which is why the caret stands at 3 behind it and at 1 once it
  // is gone.
  struct Row {
    std::u16string text;
    TPoint caret;
    uint16_t key;
    TShiftState shift;
    std::u16string after;
    TPoint caretAfter;
  } rows[] = {
      {u"one two three", {8, 0}, kBack, {}, u"one twothree", {7, 0}},
      {u"one two three", {8, 0}, kBack, {ssAlt}, u"one three", {4, 0}},
      {u"one two three", {4, 0}, kDel, {ssAlt}, u"one three", {4, 0}},
      {u"one two three", {4, 0}, kDel, {}, u"one wo three", {4, 0}},
      {u"a\U0001F600b", {3, 0}, kBack, {}, u"ab", {1, 0}},
      {u"a\U0001F600b", {1, 0}, kDel, {}, u"ab", {1, 0}},
      {u"ab\r\ncd", {0, 1}, kBack, {}, u"abcd", {2, 0}},
      {u"ab\r\ncd", {2, 0}, kDel, {}, u"abcd", {2, 0}},
  };
  for (const Row& r : rows) {
    SetText(r.text);
    FMemo->SetCaretPos(r.caret);
    EXPECT_TRUE(Key(r.key, kDown, r.shift));
    EXPECT_EQ(Text(), r.after) << test::Utf8(r.text) << " key " << r.key;
    EXPECT_EQ(FMemo->SelLast, r.caretAfter) << test::Utf8(r.text) << " key " << r.key;
  }
}

TEST_F(MemoKeysTest, EnterAndTab) {
  SetText(u"abcdef");
  FMemo->SetSelected(TPoint{2, 0}, TPoint{4, 0});
  EXPECT_TRUE(Key(kEnter, kDown));
  EXPECT_EQ(Text(), u"ab\r\nef");
  // Enter replaced the selected "cd" by the break, and both ends of the selection collapse to the
  // start of the new line.
  EXPECT_EQ(FMemo->SelStart, (TPoint{0, 1}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{0, 1}));
  EXPECT_FALSE(Key(kTab, kDown)) << "without WantTabs Tab moves the focus";
  EXPECT_EQ(Text(), u"ab\r\nef");
  FMemo->WantTabs = true;
  EXPECT_TRUE(Key(kTab, kDown));
  EXPECT_EQ(Text(), u"ab\r\n    ef");
  EXPECT_EQ(FMemo->SelLast, (TPoint{4, 1}));
}

TEST_F(MemoKeysTest, ClipboardShortcuts) {
  ASSERT_NE(Clipboard, nullptr);
  SetText(u"cut \u05D0\u05D1 here");
  // Columns follow the logical order of the text, so 4 to 6 are the two Hebrew letters wherever
  // they are drawn.
  FMemo->SetSelected(TPoint{4, 0}, TPoint{6, 0});
  EXPECT_TRUE(Key('C', kDown, {ssCtrl}));
  EXPECT_EQ(Clipboard->GetAsWideText(), u"\u05D0\u05D1");
  EXPECT_EQ(Text(), u"cut \u05D0\u05D1 here");
  FMemo->SetSelected(TPoint{0, 0}, TPoint{4, 0});
  EXPECT_TRUE(Key('X', kDown, {ssCtrl}));
  EXPECT_EQ(Clipboard->GetAsWideText(), u"cut ");
  EXPECT_EQ(Text(), u"\u05D0\u05D1 here");
  // Two letters, a space and "here" make seven units, so column 7 is the end of the text.
  FMemo->SetCaretPos(TPoint{7, 0});
  EXPECT_TRUE(Key('V', kDown, {ssCtrl}));
  EXPECT_EQ(Text(), u"\u05D0\u05D1 herecut ");
  EXPECT_TRUE(Key(kIns, kDown, {ssShift}));
  EXPECT_EQ(Text(), u"\u05D0\u05D1 herecut cut ");
  Clipboard->SetText(u"two\r\nlines");
  EXPECT_TRUE(Key('V', kDown, {ssCtrl}));
  // The pasted break splits the line: "two" joins the end of the first one and "lines" becomes the
  // second.
  EXPECT_EQ(FMemo->GetCount(), 2);
  EXPECT_EQ(FMemo->GetLines(1), u"lines");
  EXPECT_TRUE(Key('A', kDown, {ssCtrl}));
  EXPECT_EQ(FMemo->GetSelectedText(), Text());
}

TEST_F(MemoKeysTest, ReadOnlyKeepsTheTextAndSelectsInstead) {
  SetText(u"fixed");
  FMemo->ReadOnly = true;
  FMemo->SetCaretPos(TPoint{3, 0});
  EXPECT_TRUE(Key(kBack, kDown));
  EXPECT_EQ(Text(), u"fixed");
  // The key is consumed, but the character before the caret, column 2 to 3, gets selected where it
  // would otherwise be deleted.
  EXPECT_EQ(FMemo->GetSelectedText(), u"x");
  FMemo->SetCaretPos(TPoint{3, 0});
  Key('q', kPress);
  EXPECT_EQ(Text(), u"fixed");
  EXPECT_FALSE(Key('V', kDown, {ssCtrl}));
  TRef<TMenuDesc> menu = FMemo->MakePopupMenu();
  ASSERT_NE(menu, nullptr);
  FMemo->SetSelected(TPoint{0, 0}, TPoint{2, 0});
  menu = FMemo->MakePopupMenu();
  Clipboard->SetText(u"clip");
  menu = FMemo->MakePopupMenu();
  EXPECT_EQ(Enabled(menu.Get()), u"--+++++") << "undo and redo are off, the rest still acts";
  Choose(menu.Get(), u"Delete");
  EXPECT_EQ(Text(), u"xed");
}

TEST_F(MemoKeysTest, ContextMenuItemsEnablingAndEvent116) {
  ASSERT_NE(DefMemoPopupMenu, nullptr);
  EXPECT_EQ(DefMemoPopupMenu->Name, u"EditContextMenu");
  Clipboard->SetText(u"x");
  TRef<TMenuDesc> menu = FMemo->MakePopupMenu();
  std::u16string captions;
  for (int32_t i = 0; i < menu->GetCount(); ++i) captions += menu->Items[size_t(i)].Caption + u"|";
  EXPECT_EQ(captions, u"Undo|Redo|-|Cut|Copy|Paste|Delete|-|Select All|");
  // Only the fifth sign, Paste, is on: there is no text to select, cut or copy and no step to
  // undo.
  EXPECT_EQ(Enabled(menu.Get()), u"----+--") << "an empty editor with text on the clipboard";
  SetText(u"menu text");
  FMemo->SetSelected(TPoint{0, 0}, TPoint{4, 0});
  menu = FMemo->MakePopupMenu();
  // Undo is already on here, so setting the text has left a step that can be undone.
  EXPECT_EQ(Enabled(menu.Get()), u"+-+++++");
  Choose(menu.Get(), u"Cut");
  EXPECT_EQ(Text(), u" text");
  EXPECT_EQ(Clipboard->GetAsWideText(), u"menu");
  menu = FMemo->MakePopupMenu();
  Choose(menu.Get(), u"Paste");
  EXPECT_EQ(Text(), u"menu text");
  menu = FMemo->MakePopupMenu();
  Choose(menu.Get(), u"Undo");
  EXPECT_EQ(Text(), u" text");
  menu = FMemo->MakePopupMenu();
  // Undoing the paste leaves no selection, which turns Cut, Copy and Delete off, while Redo now
  // has a step.
  EXPECT_EQ(Enabled(menu.Get()), u"++--+-+");
  Choose(menu.Get(), u"Redo");
  EXPECT_EQ(Text(), u"menu text");
  menu = FMemo->MakePopupMenu();
  Choose(menu.Get(), u"Select All");
  EXPECT_EQ(FMemo->GetSelectedText(), u"menu text");
  menu = FMemo->MakePopupMenu();
  Choose(menu.Get(), u"Copy");
  EXPECT_EQ(Clipboard->GetAsWideText(), u"menu text");
  // An editor's own menu replaces the default one and acts by the same values.
  TRef<TMenuDesc> own = New<TMenuDesc>(u"Own");
  // Value 6 deletes the selection. The whole text is still selected from Select All, as Copy keeps
  // the selection, so the editor ends up empty.
  own->AddItemValue(u"Wipe", 6, true);
  FMemo->PopupMenu = own;
  menu = FMemo->MakePopupMenu();
  EXPECT_EQ(menu->Name, u"Own");
  Choose(menu.Get(), u"Wipe");
  EXPECT_EQ(Text(), u"");
}

// A menu presenter that records where it was asked to show what.
class TRecordingMenu : public TMenuServices {
 public:
  TMainMenuItem* AllocMainMenuItem(TMainMenuItem*, const std::u16string&) override { return nullptr; }
  void TrackPopup(int32_t x, int32_t y, TMenuDesc* menu) override {
    At = TPoint{x, y};
    // A null menu is recorded as an empty name, and the call still counts.
    Name = menu ? menu->Name : u"";
    ++Shown;
  }
  TPoint At{0, 0};
  std::u16string Name;
  int32_t Shown = 0;
};

TEST_F(MemoKeysTest, TheMenuKeyOpensTheMenuBelowTheCaret) {
  TRef<TRecordingMenu> menus = New<TRecordingMenu>();
  FWindow->Menu = menus;
  SetText(u"abc\r\ndef");
  FMemo->SetCaretPos(TPoint{2, 1});
  EXPECT_TRUE(Key(kApps, kDown));
  // The presenter is checked only after two rounds of messages, so the popup need not appear from
  // within the key press itself.
  App->ProcessMessages();
  App->ProcessMessages();
  EXPECT_EQ(menus->Shown, 1);
  EXPECT_EQ(menus->Name, u"EditContextMenu");
  const TPoint below = FMemo->Caret->ClientToAbsolute(0, FMemo->Caret->GetHeight());
  EXPECT_EQ(menus->At, below);
  // Character rectangles count from 1, so the caret at column 2 of "def" matches the left edge of
  // character 3. The rectangle is relative to its line and has to be converted before the heights
  // can be compared.
  const TRect c = FMemo->GetMemoLine(1)->CharRect(3);
  EXPECT_EQ(below.Y, FMemo->GetMemoLine(1)->ClientToAbsolute(0, c.Bottom).Y);
  FWindow->Menu = nullptr;
}

TEST_F(MemoKeysTest, TheWheelOverAnUnfocusedEditorGoesToWhatSurroundsIt) {
  std::u16string text;
  for (int32_t i = 0; i < 30; ++i) text += u"row\r\n";
  SetText(text);
  // SetUp gave the editor the focus, so it has to be taken away first.
  Root()->SetActiveChild(nullptr);
  ASSERT_FALSE(FMemo->fFocused);
  TFramePanel* content = FMemo->ScrollBox->Content.Get();
  content->SetOrigin(0, 0);
  EXPECT_NE(Wheel(100, 100), FMemo.Get());
  EXPECT_EQ(content->GetOrigin().Y, 0);
  FMemo->SetFocus();
  // The origin goes negative as the content scrolls down; starting at -128 leaves room for the
  // wheel to move it back up by 64.
  content->SetOrigin(0, -128);
  EXPECT_EQ(Wheel(100, 100), FMemo.Get());
  EXPECT_EQ(content->GetOrigin().Y, -64);
}

}  // namespace
}  // namespace orv
