// Combo boxes on SDL's offscreen driver with monitors from the fake display: edit boxes and buttons
// with a drop-down list of values, opened by a click or Alt+Down and guarded against the click that
// closed them, Escape restoring the text, stepping through a closed combo, type-ahead, dividers,
// placement above or below the control, the drop-down arrow picture, and large inputs.

#include "dialogs/qxFrameComboBox.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxInputTypes.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// The key constants hold the values of the Windows virtual-key codes, the form in which the tests
// hand keys to Key and compare them in the stepping table.
constexpr uint16_t vkEscape = 27;
constexpr uint16_t vkPrior = 33;
constexpr uint16_t vkNext = 34;
constexpr uint16_t vkEnd = 35;
constexpr uint16_t vkHome = 36;
constexpr uint16_t vkLeft = 37;
constexpr uint16_t vkUp = 38;
constexpr uint16_t vkDown = 40;
constexpr uint16_t vkEnter = 13;

// The tests count on these positions: Apple is 0, Cherry 2, Fig 5. The first letters all differ,
// so a single typed letter names exactly one value.
const std::vector<std::u16string> kFruit = {u"Apple", u"Banana", u"Cherry", u"Date", u"Elder", u"Fig"};

// MakeEdit and MakeButton put a control at a fixed place in the owner window and return its helper
// as a raw pointer, which the control keeps alive through its tags. A test that looks at the
// helper after dropping the control needs a reference of its own. The edit box and the button do
// not overlap, so one test can use both.
class ComboTest : public test::TPopupOwnerTest {
 protected:
  void SetUp() override {
    TPopupOwnerTest::SetUp();
    if (!OpenOnFullHdMonitor(300, 200)) return;
    // Time stands still at this value until Later moves it, so the click guard and the type-ahead
    // pause are measured to the millisecond and do not depend on how fast the test runs.
    test::TTestClockScope::Now = 100000;
  }
  void TearDown() override {
    // The controls go before the base class tears down, because Drop reaches them through their
    // parent in the window.
    Drop(FEdit);
    Drop(Button);
    TPopupOwnerTest::TearDown();
  }
  // An edit box with its drop-down button holding the values.
  TComboHelper* MakeEdit(const std::vector<std::u16string>& values, const std::u16string& text = u"") {
    // An edit box from an earlier call is taken out first, so helpers returned before must not be
    // used afterwards unless a reference was kept.
    Drop(FEdit);
    FEdit = AllocFrameEdit(Root()->AddFrame(), u"edit");
    FEdit->SetBoundsRect(TRect{20, 20, 180, 44});
    FEdit->SetText(text);
    TComboHelper* h = GetComboEditEx(nullptr, FEdit.Get(), true);
    h->AddItems(values);
    FWindow->Update();
    return h;
  }
  TComboHelper* MakeButton(const std::vector<std::u16string>& values, const std::u16string& text = u"") {
    Drop(Button);
    Button = ALLOCFRAMEBUTTON(Root()->AddFrame(), u"button");
    // ClickButton, Hover and Wheel aim at (100, 70), which lies inside this rectangle (x 20 to
    // 180, y 60 to 86). Moving the button means moving those points too.
    Button->SetBoundsRect(TRect{20, 60, 180, 86});
    Button->GetCaption()->SetText(text);
    TComboHelper* h = GetComboButtonEx(nullptr, Button.Get(), false);
    h->AddItems(values);
    FWindow->Update();
    return h;
  }
  // Takes the control out of the window and frees it.
  template <class T>
  void Drop(TRef<T>& control) {
    // An empty reference does nothing, so Drop may come before the first Make call or twice in a
    // row.
    if (!control) return;
    TFrameControl* c = control.Get();
    // The fixture gives up its reference before the control is freed. The raw pointer is still
    // read afterwards, which relies on the parent holding the control until Delete hands it out.
    control = nullptr;
    if (c->fParent) Free(c->fParent->Delete(c->fIndex));
  }
  void ClickButton() {
    Hover(100, 70);
    Click(100, 70);
  }
  std::u16string ButtonText() { return Button->GetCaption()->GetText(); }
  // The window point in the middle of the edit box's drop-down button.
  TPoint EditButton() {
    // Part 1 of the edit box is the drop-down button. Its rectangle counts from the control's
    // corner, so the control's origin is added to get a window point.
    const TRect r = FEdit->fInfo.Parts[1].Rect;
    const TPoint o = FEdit->GetOrigin();
    return TPoint{o.X + (r.Left + r.Right) / 2, o.Y + (r.Top + r.Bottom) / 2};
  }
  // Before the first opening there is no popup form and the cast gives nil; Shown then answers
  // false instead of reaching through it.
  static TPopupMenu* Menu(TComboHelper* h) { return dynamic_cast<TPopupMenu*>(h->PopupForm.Get()); }
  static bool Shown(TComboHelper* h) { return Menu(h) && Menu(h)->Window->GetVisible(); }
  void Later(uint32_t ms) { test::TTestClockScope::Now += ms; }
  // The popup window point in the middle of row I.
  static TPoint MenuRow(TComboHelper* h, int32_t i) {
    const TRect b = Menu(h)->GetList()->GetItem(i)->GetBounds();
    const TPoint o = Menu(h)->ListBox->GetOrigin();
    return TPoint{o.X + (b.Left + b.Right) / 2, o.Y + (b.Top + b.Bottom) / 2};
  }
  static TServiceForm* MenuWindow(TComboHelper* h) {
    auto* s = dynamic_cast<TDrawFormServices*>(Menu(h)->Window.Get());
    return s ? s->GetForm() : nullptr;
  }
  // The popup is a window of its own, so the events go straight to its form in popup coordinates;
  // Press and Click take points of the owner window. The move comes first, as with a real pointer,
  // so the row is hovered before it is pressed.
  static void ClickRow(TComboHelper* h, int32_t i) {
    const TPoint p = MenuRow(h, i);
    TServiceForm* pw = MenuWindow(h);
    pw->Mouse(TShiftState{}, p.X, p.Y, 0, mMove);
    pw->Mouse(TShiftState{ssLeft}, p.X, p.Y, 1, mDown);
    pw->Mouse(TShiftState{}, p.X, p.Y, 1, mUp);
  }

  TRef<TFrameEdit> FEdit;
  TRef<TFrameButton> Button;
};

TEST_F(ComboTest, FindSimilarItemMatchesPrefixesWithoutCase) {
  TRef<TStringList> values = New<TStringList>();
  for (const char16_t* v : {u"Zeta", u"\u00C4rger", u"alpha", u"Alphabet", u"be"}) values->Add(v);
  struct Case {
    std::u16string text;
    int32_t first;
    int32_t expected;
  };
  // The value must begin with the text, not the other way round: "bee" does not find "be". "ALP"
  // from 0 stops at alpha (2), while "alphab" passes it and finds Alphabet (3). An empty text
  // matches the value at the start index, a start past the last index (5) finds nothing, and a
  // negative one searches from 0. Case is ignored beyond ASCII as well.
  const Case cases[] = {
      {u"", 0, 0},       {u"", 3, 3},    {u"", 5, -1},          {u"ALP", 0, 2},
      {u"alphab", 0, 3}, {u"alp", 3, 3}, {u"\u00E4r", 0, 1},    {u"bee", 0, -1},
      {u"zeta", -4, 0},  {u"x", 0, -1},  {u"Alphabets", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " from " + std::to_string(c.first));
    EXPECT_EQ(FindSimilarItem(values.Get(), c.text, c.first), c.expected);
  }
  EXPECT_EQ(FindSimilarItem(nullptr, u"a", 0), -1);
}

TEST_F(ComboTest, AttachingFindsTheHelperAgainAndReadsTheIndex) {
  TComboHelper* h = MakeEdit(kFruit, u"cherry");
  EXPECT_EQ(GetComboEditEx(nullptr, FEdit.Get(), true), h) << "a second call finds the helper in the tags";
  EXPECT_EQ(FindComboHelper(FEdit.Get()), h);
  EXPECT_EQ(h->Root, Root());
  EXPECT_EQ(FEdit->fBtnMode, 1);
  EXPECT_EQ(GetItemIndex(h, FEdit.Get()), 2) << "exact match without regard to case";
  FEdit->SetText(u"cher");
  // GetItemIndex wants the whole value. FindSimilarItem would accept the same "cher" as the
  // beginning of Cherry.
  EXPECT_EQ(GetItemIndex(h, FEdit.Get()), -1);
  EXPECT_EQ(h->AddControl(FEdit.Get(), FEdit->fEdit.Get(), nullptr, nullptr, nullptr, false), nullptr)
      << "already attached";
  EXPECT_EQ(h->GetData(FEdit.Get())->TextControl, FEdit->fEdit.Get());
}

TEST_F(ComboTest, ClickOnTheButtonWhileOpenClosesAndTheNextClickWithinTheGuardDoesNotReopen) {
  TComboHelper* h = MakeEdit(kFruit, u"Banana");
  Press(30, 30);  // the text part does not open
  Release(30, 30);
  EXPECT_FALSE(Shown(h));
  const TPoint b = EditButton();
  Press(b.X, b.Y);
  Release(b.X, b.Y);
  ASSERT_TRUE(Shown(h));
  EXPECT_EQ(Menu(h)->GetList()->GetItemIndex(), 1) << "the row of the current text is active";
  EXPECT_EQ(h->ActiveControl, FEdit.Get());
  Later(50);
  Press(b.X, b.Y);  // closes the list; the button's click comes at once and must not reopen it
  EXPECT_FALSE(Shown(h));
  Release(b.X, b.Y);
  // The list closed at 100050, so this press comes at 100150, 100 ms later, and is swallowed. The
  // next one comes at 100350, 300 ms after the closing, and opens the list again.
  Later(100);
  Press(b.X, b.Y);
  Release(b.X, b.Y);
  EXPECT_FALSE(Shown(h)) << "within 200 ms of the closing";
  Later(200);
  Press(b.X, b.Y);
  Release(b.X, b.Y);
  EXPECT_TRUE(Shown(h));

  // A push button opens on its click (the release), so the press that closes it is followed by one.
  TComboHelper* hb = MakeButton(kFruit, u"Fig");
  Later(300);
  ClickButton();
  ASSERT_TRUE(Shown(hb));
  EXPECT_TRUE(Button->Pressed) << "the open state shows on the button";
  Later(30);
  ClickButton();
  EXPECT_FALSE(Shown(hb));
  EXPECT_FALSE(Button->Pressed);
}

TEST_F(ComboTest, EscapeRestoresTheTextFromTheOpeningAlsoAfterArrowKeys) {
  TComboHelper* h = MakeButton(kFruit, u"Cherry");
  h->LivePreview = true;
  Button->SetFocus();
  EXPECT_TRUE(Key(vkDown, kDown));  // closed: steps to the next value
  EXPECT_EQ(ButtonText(), u"Date");
  // The text to restore is the one at this opening, Date, not the Cherry the button started with.
  // Two steps down then preview Elder and Fig, and Escape must go back to Date.
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(ButtonText(), u"Fig") << "the preview follows the keys";
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_FALSE(Shown(h));
  EXPECT_TRUE(Menu(h)->Cancelled);
  EXPECT_EQ(ButtonText(), u"Date");
  EXPECT_EQ(h->SelectedText, u"Date");

  // Enter chooses the highlighted row.
  Later(300);
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  EXPECT_TRUE(Key(vkUp, kDown));
  // Enter is sent as key down and as character, as a keyboard delivers it. Neither answer is
  // checked; what counts is the state after both: Up moved from Date to Cherry, and Cherry is
  // chosen.
  Key(vkEnter, kDown);
  Key(vkEnter, kPress);
  EXPECT_FALSE(Shown(h));
  EXPECT_FALSE(Menu(h)->Cancelled);
  EXPECT_EQ(ButtonText(), u"Cherry");
  EXPECT_EQ(h->SelectedText, u"Cherry");
}

TEST_F(ComboTest, AltDownOpensAndClosesTheList) {
  TComboHelper* h = MakeEdit(kFruit, u"Elder");
  FEdit->fEdit->SetFocus();
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  EXPECT_EQ(Menu(h)->GetList()->GetItemIndex(), 4);
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(FEdit->GetText(), u"Elder");
  // This puts the reopening beyond the 200 ms guard, so the test leaves open whether the guard
  // holds for keys as well.
  Later(300);
  EXPECT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  EXPECT_TRUE(Shown(h));
}

TEST_F(ComboTest, ClosedComboStepsThroughTheValues) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t firstIndex;
    uint16_t key;
    std::u16string expected;
  };
  // A page is four values here: Page Down goes from Apple (0) to Elder (4), Page Up from Fig (5)
  // to Banana (1). From Banana it would reach -3 and stops at 0. FirstIndex is the lower bound of
  // Up and Home and the place where Down starts when the text matches no value.
  const Case cases[] = {
      {"Down without a match: the value at FirstIndex", u"nothing", 0, vkDown, u"Apple"},
      {"Down without a match, FirstIndex 2", u"nothing", 2, vkDown, u"Cherry"},
      {"Down", u"Banana", 0, vkDown, u"Cherry"},
      {"Down on the last stays", u"Fig", 0, vkDown, u"Fig"},
      {"Up", u"Banana", 0, vkUp, u"Apple"},
      {"Up never below FirstIndex", u"Cherry", 2, vkUp, u"Cherry"},
      {"End", u"Banana", 0, vkEnd, u"Fig"},
      {"Home", u"Elder", 0, vkHome, u"Apple"},
      {"Home not below FirstIndex", u"Elder", 3, vkHome, u"Date"},
      {"Page Down", u"Apple", 0, vkNext, u"Elder"},
      {"Page Up", u"Fig", 0, vkPrior, u"Banana"},
      {"Page Up at the top", u"Banana", 0, vkPrior, u"Apple"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TComboHelper* h = MakeButton(kFruit, c.text);
    h->FirstIndex = c.firstIndex;
    Button->SetFocus();
    EXPECT_TRUE(Key(c.key, kDown));
    EXPECT_EQ(ButtonText(), c.expected);
    EXPECT_FALSE(Shown(h));
    Drop(Button);
  }
  MakeButton(kFruit, u"Banana");
  Button->SetFocus();
  Key(vkLeft, kDown);
  EXPECT_EQ(ButtonText(), u"Banana") << "Left is no step";
  Key(vkDown, kDown, TShiftState{ssCtrl});
  EXPECT_EQ(ButtonText(), u"Banana") << "not with a modifier";

  // The edit box: Down steps too, the editor keeps Home and End for the caret.
  MakeEdit(kFruit, u"zzz");
  // The focus goes to the inner editor, not to the edit box around it; the key has to pass through
  // the editor to reach the combo.
  FEdit->fEdit->SetFocus();
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(FEdit->GetText(), u"Apple");
}

TEST_F(ComboTest, TheWheelStepsOnlyAFocusedCombo) {
  MakeButton(kFruit, u"Banana");
  Button->SetFocus();
  Root()->SetFocus();
  FEdit = AllocFrameEdit(Root()->AddFrame(), u"other");
  // This edit box lies below the button and clear of (100, 70). The wheel therefore turns over the
  // button both times, and only the focus makes the difference.
  FEdit->SetBoundsRect(TRect{20, 120, 180, 144});
  FEdit->fEdit->SetFocus();
  ASSERT_FALSE(Button->fFocused);
  Wheel(100, 70);
  EXPECT_EQ(ButtonText(), u"Banana");
  Button->SetFocus();
  Wheel(100, 70);
  EXPECT_EQ(ButtonText(), u"Cherry") << "a positive turn steps forward";
  Hover(100, 70);
  TWheelParams back = WheelParams(-1, 0, nullptr);
  Form()->WheelEx(TShiftState{}, 100, 70, back);
  EXPECT_EQ(ButtonText(), u"Banana");
}

TEST_F(ComboTest, TypeAheadJoinsKeysWithinASecond) {
  // The order tells the searches apart. "a" finds Apple (0), and "ab" finds Abacus (1), the first
  // of three candidates. After the pause "b" finds Banana (3); had the keys been joined to "abb",
  // Abby (2) would be highlighted instead.
  TComboHelper* h = MakeButton({u"Apple", u"Abacus", u"Abby", u"Banana", u"Absolute"}, u"Banana");
  Button->SetFocus();
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  TFrameList* list = Menu(h)->GetList();
  EXPECT_EQ(list->GetItemIndex(), 3);
  h->ControlKeyboardPress(Button.Get(), u'a');
  EXPECT_EQ(list->GetItemIndex(), 0);
  Later(999);
  h->ControlKeyboardPress(Button.Get(), u'b');
  EXPECT_EQ(list->GetItemIndex(), 1) << "\"ab\"";
  EXPECT_EQ(h->TypeAhead, u"ab");
  Later(1001);
  h->ControlKeyboardPress(Button.Get(), u'b');
  EXPECT_EQ(h->TypeAhead, u"b");
  EXPECT_EQ(list->GetItemIndex(), 3) << "a new search after the pause";
}

TEST_F(ComboTest, TypingIntoAnOpenEditMovesTheHighlight) {
  TComboHelper* h = MakeEdit(kFruit, u"");
  FEdit->fEdit->SetFocus();
  const TPoint b = EditButton();
  Click(b.X, b.Y);
  ASSERT_TRUE(Shown(h));
  // Setting the text from code moves the highlight just as typing does, by prefix and without
  // case: "el" gives Elder (4), "D" gives Date (3).
  FEdit->fEdit->SetText(u"el");
  EXPECT_EQ(Menu(h)->GetList()->GetItemIndex(), 4);
  FEdit->fEdit->SetText(u"D");
  EXPECT_EQ(Menu(h)->GetList()->GetItemIndex(), 3);
  // The clicked row wins over what was typed: the text is "D" at this moment and becomes Banana.
  ClickRow(h, 1);
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(FEdit->GetText(), u"Banana");
  EXPECT_EQ(h->SelectedText, u"Banana");
}

// Records what a combo hands to its OnSelect and which control it opened for.
struct TSelectLog {
  // The flag of a pair is false for a preview and true for a final write, whether by a choice or
  // by Escape.
  std::vector<std::pair<std::u16string, bool>> Selects;
  std::vector<TFrameControl*> Opened;
  int32_t Made = 0;
  void Select(TComboHelper*, TFrameControl*, const std::u16string& text, bool final) {
    Selects.emplace_back(text, final);
  }
  void Before(TFrameControl* control) { Opened.push_back(control); }
  // Made counts the calls, including the one answered with nil. The brackets make the row's text
  // differ from the value, so a test can see which of the two reaches OnSelect.
  TFrameListItem* Row(TFrameList* list, int32_t index, const std::u16string& text) {
    ++Made;
    if (index == 1) return nullptr;  // no row for that value
    return list->AddString(u"[" + text + u"]");
  }
};

TEST_F(ComboTest, HoverPreviewAndOwnRows) {
  TComboHelper* h = MakeEdit(kFruit, u"Apple");
  TSelectLog log;
  h->LivePreview = true;
  h->OnSelect = TComboSelectEvent::Of<&TSelectLog::Select>(&log);
  h->OnBeforePopup = TComboBeforePopupEvent::Of<&TSelectLog::Before>(&log);
  FEdit->fEdit->SetFocus();
  const TPoint b = EditButton();
  Click(b.X, b.Y);
  ASSERT_TRUE(Shown(h));
  EXPECT_EQ(log.Opened, (std::vector<TFrameControl*>{FEdit.Get()}));
  TFrameListBox* box = Menu(h)->ListBox.Get();
  const int32_t rowH = Menu(h)->GetList()->GetItem(0)->GetHeight();
  EXPECT_EQ(box->VParams.Small, rowH) << "the steps follow the rows";
  // A large step is the visible height less one row, but at least two rows. With rows of 20
  // pixels, a box of 120 steps by 100, and a box of 40 steps by 40 rather than 20.
  EXPECT_EQ(box->VParams.Large, std::max(box->GetHeight() - rowH, 2 * rowH));
  const TPoint r = MenuRow(h, 2);
  MenuWindow(h)->Mouse(TShiftState{}, r.X, r.Y, 0, mMove);
  ASSERT_FALSE(log.Selects.empty());
  EXPECT_EQ(log.Selects.back(), (std::pair<std::u16string, bool>{u"Cherry", false})) << "hover previews";
  EXPECT_EQ(FEdit->GetText(), u"Apple") << "OnSelect writes instead of the edit box";
  h->NoHoverPreview = true;
  const size_t n = log.Selects.size();
  const TPoint r3 = MenuRow(h, 3);
  MenuWindow(h)->Mouse(TShiftState{}, r3.X, r3.Y, 0, mMove);
  EXPECT_EQ(log.Selects.size(), n) << "no hover preview";
  // Elder as the next preview shows that the hover still moved the highlight to Date (3) although
  // it reported nothing; from Cherry, Down would have given Date.
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_EQ(log.Selects.back(), (std::pair<std::u16string, bool>{u"Elder", false})) << "keys still preview";
  EXPECT_TRUE(Key(vkEscape, kDown));
  EXPECT_EQ(log.Selects.back(), (std::pair<std::u16string, bool>{u"Apple", true})) << "Escape writes back";
  EXPECT_EQ(h->SelectedText, u"Apple");

  // Rows of the caller's making close the list when clicked.
  h->OnAddItem = TComboAddItemEvent::Of<&TSelectLog::Row>(&log);
  h->LivePreview = false;
  Later(300);
  Click(b.X, b.Y);
  ASSERT_TRUE(Shown(h));
  // The handler was set after the first opening, so six calls here mean that the rows are built
  // anew when the list opens again.
  EXPECT_EQ(log.Made, int32_t(kFruit.size()));
  TFrameList* list = Menu(h)->GetList();
  ASSERT_EQ(list->GetCount(), int32_t(kFruit.size()) - 1);
  EXPECT_EQ(list->GetItem(1)->GetText(), u"[Cherry]");
  // With Banana's row left out, row 4 reads "[Fig]", yet Elder is reported, because the row's
  // index is looked up in the values, where 4 is Elder. A handler that skips values shifts this
  // mapping.
  ClickRow(h, 4);
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(log.Selects.back(), (std::pair<std::u16string, bool>{u"Elder", true}))
      << "a row stands for the value of its index";
}

TEST_F(ComboTest, AChosenValueCompletesTheTypedText) {
  MakeEdit(kFruit, u"ab");
  TFrameEditText* e = FEdit->fEdit.Get();
  // The caret stands behind the typed "ab". Abacus continues that text, so only the part after it
  // is selected and the next key would replace it; Zed does not continue it and leaves nothing
  // selected.
  e->SetSel(2, 2);
  WriteEditText(FEdit.Get(), e, u"Abacus", true);
  EXPECT_EQ(e->GetText(), u"Abacus");
  EXPECT_EQ(e->GetSelText(), u"acus") << "the completed tail is selected";
  WriteEditText(FEdit.Get(), e, u"Zed", false);
  EXPECT_EQ(e->GetText(), u"Abacus") << "nothing without Apply";
  WriteEditText(FEdit.Get(), e, u"Zed", true);
  EXPECT_EQ(e->GetText(), u"Zed");
  EXPECT_EQ(e->GetSelText(), u"");

  // A caption shows the value as it is, its ampersand filter left out.
  MakeButton(kFruit, u"x");
  WriteCaptionText(Button.Get(), Button->GetCaption(), u"Salt && &Pepper", false);
  EXPECT_EQ(ReadCaptionText(Button->GetCaption()), u"Salt && &Pepper");
  EXPECT_NE(Button->GetCaption()->TextFilter, nullptr) << "the filter is back";
}

TEST_F(ComboTest, DividersShowAsLinesAndAreNeverChosen) {
  TComboHelper* h = MakeButton({u"-", u"One", u"-", u"Two", u"-"}, u"");
  Button->SetFocus();
  EXPECT_TRUE(Key(vkHome, kDown));
  EXPECT_EQ(ButtonText(), u"One") << "past the leading divider";
  EXPECT_TRUE(Key(vkEnd, kDown));
  EXPECT_EQ(ButtonText(), u"Two") << "back from the trailing divider";
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  TFrameList* list = Menu(h)->GetList();
  ASSERT_EQ(list->GetCount(), 5);
  for (int32_t i : {0, 2, 4}) EXPECT_NE(dynamic_cast<TDivItem*>(list->GetItem(i)), nullptr) << i;
  ClickRow(h, 2);
  EXPECT_TRUE(Shown(h)) << "a divider takes no click";
  // The list opened on Two (3). Up skips the divider at 2 and lands on One (1); the second Up
  // finds only the divider at 0 and stays.
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_TRUE(Key(vkUp, kDown));
  EXPECT_EQ(list->GetItemIndex(), 1);

  // Only dividers: nothing can be chosen.
  h->ClosePopup();
  Drop(Button);
  h = MakeButton({u"-", u"-"}, u"keep");
  Button->SetFocus();
  for (uint16_t k : {vkDown, vkUp, vkHome, vkEnd}) Key(k, kDown);
  EXPECT_EQ(ButtonText(), u"keep");
  Later(300);
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  Key(vkDown, kDown);
  Key(vkEnter, kDown);
  Key(vkEnter, kPress);
  // No row can take the highlight, so Enter has nothing to choose, and the text is still the old
  // one after Escape.
  EXPECT_EQ(Menu(h)->GetSelIndex(), -1);
  Key(vkEscape, kDown);
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(ButtonText(), u"keep");
}

TEST_F(ComboTest, OpensAboveOnlyWhenThereIsRoomAbove) {
  // Tall lists: two thirds of the work area, 718 pixels.
  std::vector<std::u16string> many;
  for (int32_t i = 0; i < 300; ++i) many.push_back(u"value " + std::u16string(1, char16_t(u'a' + i % 26)));
  struct Case {
    const char* name;
    int32_t windowTop;
    std::vector<std::u16string> values;
    bool above;
  };
  // With the client area at the window's top, the button spans 1010 to 1036 for a window at 950,
  // leaving 44 pixels below it. For a window at 650 it starts at 710, less than the 720 the long
  // list needs above, so the list goes below and is moved up to end at 1080.
  const Case cases[] = {
      {"room below", 100, kFruit, false},
      {"near the bottom, room above", 950, kFruit, true},
      {"near the bottom, too little room above: below, pushed up", 650, many, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FWindow->SetBoundsRect(TRect{300, c.windowTop, 600, c.windowTop + 200});
    TComboHelper* h = MakeButton(c.values, u"");
    Later(300);
    ClickButton();
    ASSERT_TRUE(Shown(h));
    const TRect m = Menu(h)->Window->GetBoundsRect();
    const TPoint top = Button->ClientToAbsolute(0, 0);
    const TPoint bottom = Button->ClientToAbsolute(0, Button->GetHeight());
    EXPECT_EQ(m.Left, top.X);
    if (c.above) {
      EXPECT_EQ(m.Bottom, top.Y);
    } else if (bottom.Y + (m.Bottom - m.Top) <= 1080) {
      EXPECT_EQ(m.Top, bottom.Y);
    } else {
      EXPECT_EQ(m.Bottom, 1080);
      // The division is done first, in integers: 1078 / 3 is 359, twice that is 718, and the 2
      // added back make a window 720 high.
      EXPECT_EQ(m.Bottom - m.Top, (1080 - 2) / 3 * 2 + 2);
    }
    h->ClosePopup();
    Drop(Button);
  }
}

TEST_F(ComboTest, TheDropDownArrowIsATriangleOfTheTextInk) {
  MakeButton(kFruit, u"x");
  struct Case {
    double scale;
    int32_t w, h;
  };
  // At 1.5 the width of 7 becomes 10.5 and is cut to 10, while the height of 4 becomes 6.
  for (const Case& c : {Case{1.0, 7, 4}, Case{2.0, 14, 8}, Case{1.5, 10, 6}}) {
    SCOPED_TRACE(c.scale);
    // Open replaces the window, so the button has to leave the old one first.
    Drop(Button);
    Open(200, 100, false, c.scale);
    MakeButton(kFruit, u"x");
    TRef<TImage> image = GetDropDownImage(Button.Get());
    ASSERT_NE(image, nullptr);
    TBitmap* b = image->GetOriginalBitmap();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Width, c.w);
    ASSERT_EQ(b->Height, c.h);
    EXPECT_EQ(b->PixelFormat, PF_BGRA8);
    const TFColorA ink = Styles()->Store->GetStateColor(u"txt", u"def", u"color", TFColorA{});
    for (int32_t y = 0; y < c.h; ++y) {
      int32_t opaque = 0;
      std::vector<TFColorA> row(size_t(c.w));
      b->GetPixels32(row, 0, 0, y, c.w);
      for (int32_t x = 0; x < c.w; ++x) {
        const TFColorA p = row[size_t(x)];
        // Each row loses one pixel at both ends: a width of 7 gives 7, 5, 3 and 1 inked pixels.
        // With an even width the tip vanishes: at 10 by 6 the last row asks for x from 5 to 4 and
        // stays empty.
        const bool inside = x >= y && x <= c.w - 1 - y;
        EXPECT_EQ(p.A, inside ? ink.A : 0) << x << "," << y;
        if (inside) {
          EXPECT_EQ(p, ink);
        }
        opaque += p.A != 0;
      }
      EXPECT_EQ(opaque, std::max(c.w - 2 * y, 0)) << "row " << y;
    }
  }
  // Placed into a caption at its right.
  PlaceDropDown(Button->GetCaption());
  EXPECT_EQ(Button->GetCaption()->ControlsAlign, cca_Right);
  ASSERT_EQ(Button->GetCaption()->GetCount(), 1);
  EXPECT_NE(dynamic_cast<TFrameImage*>(Button->GetCaption()->GetControl(0)), nullptr);
}

TEST_F(ComboTest, IconAnchorKeepsTheIconAtTheRightEdge) {
  TRef<TFramePanel> panel = AllocFramePanel(Root()->AddFrame(), u"panel");
  panel->SetSize(100, 30);
  TRef<TFramePanel> icon = AllocFramePanel(panel->AddFrame(), u"icon");
  icon->SetSize(10, 12);
  // Detach hands the helper's reference over to the panel's tags, which keep it from then on.
  // Adding it already places the icon, before any resize: 8 pixels from the right edge and centred
  // in height, (30 - 12) / 2 = 9.
  panel->GetTags()->Add(New<TIconAnchorHelper>(panel.Get(), icon.Get()).Detach());
  EXPECT_EQ(icon->GetOrigin(), (TPoint{100 - 10 - 8, 9}));
  panel->SetSize(150, 40);
  EXPECT_EQ(icon->GetOrigin(), (TPoint{150 - 10 - 8, 14}));
}

TEST_F(ComboTest, AControlFreedWhileOpenClosesTheList) {
  TComboHelper* h = MakeEdit(kFruit, u"Fig");
  // Without this reference the helper would go with the edit box's tags, and the checks after Drop
  // would read a freed object.
  TRef<TComboHelper> keep(h);
  const TPoint b = EditButton();
  Click(b.X, b.Y);
  ASSERT_TRUE(Shown(h));
  Drop(FEdit);  // the tags let go of the helper last
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(h->ActiveControl, nullptr);
  EXPECT_EQ(h->GetComboCount(), 0);
}

TEST_F(ComboTest, AHundredThousandValues) {
  std::vector<std::u16string> values;
  values.reserve(100000);
  // The texts repeat: a letter and a digit give 260 different ones, the last being "vd9". The
  // checks on the button therefore compare texts, not positions.
  for (int32_t i = 0; i < 100000; ++i)
    values.push_back(u"v" + std::u16string(1, char16_t(u'a' + i % 26)) +
                     std::u16string(1, char16_t(u'0' + i / 10000)));
  TComboHelper* h = MakeButton(values, u"");
  EXPECT_EQ(h->Values->GetCount(), 100000);
  Button->SetFocus();
  EXPECT_TRUE(Key(vkEnd, kDown));
  EXPECT_EQ(ButtonText(), values.back());
  EXPECT_TRUE(Key(vkHome, kDown));
  EXPECT_EQ(ButtonText(), u"va0");
  ASSERT_TRUE(Key(vkDown, kDown, TShiftState{ssAlt}));
  ASSERT_TRUE(Shown(h));
  TFrameList* list = Menu(h)->GetList();
  EXPECT_EQ(list->GetCount(), 100000) << "every row built inside one Lock";
  // "va0" stands at 26, 52 and further on as well; the first match is the one highlighted.
  EXPECT_EQ(list->GetItemIndex(), 0);
  EXPECT_EQ(list->PendingChange, false);
  Key(vkEnd, kDown);
  Key(vkEnter, kPress);
  EXPECT_FALSE(Shown(h));
  EXPECT_EQ(ButtonText(), values.back());
}

TEST_F(ComboTest, AMegabyteValue) {
  const std::u16string huge(1 << 20, u'm');
  TComboHelper* h = MakeEdit({u"short", huge}, u"");
  FEdit->fEdit->SetFocus();
  // The empty text matches no value, so the first Down takes the value at index 0, "short", and
  // the second reaches the huge one.
  EXPECT_TRUE(Key(vkDown, kDown));
  EXPECT_TRUE(Key(vkDown, kDown));
  // Comparing the sizes keeps a failure message to two numbers; the index check below compares the
  // whole text.
  EXPECT_EQ(FEdit->GetText().size(), huge.size());
  EXPECT_EQ(GetItemIndex(h, FEdit.Get()), 1);
}

}  // namespace
}  // namespace orv
