// The behaviour of the standard controls, made through the allocation hooks in real windows: access
// keys, Enter and Escape on default, focused and Cancel buttons, radio groups with Tab and arrows,
// the three-state click cycle and the space bar, scroll-bar fractions, sides and the speed button's
// click kinds.

#include "toolkit/qxStdFrameControls.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"
#include "toolkit/qxStdStyledControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

constexpr uint16_t kEnter = 13, kEscape = 27, kSpace = 32, kTab = 9, kDownArrow = 40;

TEST(AccessKeys, AmpersandsAreRemovedAndDoubledOnesKeptOnce) {
  struct TCase {
    std::u16string In, Out;
  };
  // Read from the left, a pair gives one ampersand and a single one vanishes. In "&&&x" the first
  // two give "&" and the third is dropped before x; a lone mark at the end, as in "end&", is
  // dropped too.
  const TCase cases[] = {
      {u"&Open", u"Open"}, {u"a&&b", u"a&b"}, {u"&&&x", u"&x"}, {u"Save &as", u"Save as"},
      {u"end&", u"end"},   {u"", u""},        {u"&&", u"&"},    {u"no marks", u"no marks"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RemoveAmpTextFilter(c.In), c.Out);
}

// The tests below call these hooks without checking them, so an empty one shows up here first.
TEST(StandardControlHooks, TheStyledUnitsFillEveryHook) {
  EXPECT_NE(ALLOCFRAMEBUTTON, nullptr);
  EXPECT_NE(ALLOCFRAMECHECKBOX, nullptr);
  EXPECT_NE(ALLOCFRAMERADIOBUTTON, nullptr);
  EXPECT_NE(ALLOCFRAMESPEEDBUTTON, nullptr);
  EXPECT_NE(ALLOCFRAMESCROLLBAR, nullptr);
  EXPECT_NE(GETFOCUSHELPER, nullptr);
  EXPECT_EQ(DEFBUTTONTEXTFILTER, &RemoveAmpTextFilter);
  EXPECT_EQ(GETFOCUSHELPER(nullptr), nullptr);
}

class StandardControlTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // A skip in the base SetUp returns only from that function. Without this check a window would
    // be opened although the test is being skipped.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 200, true);
  }
  // The name gets the text as given, while the caption is set through SetText and so passes the
  // text filter. Without a parent the button goes to the window's root.
  TRef<TFrameButton> Button(const std::u16string& text, int32_t x, int32_t y,
                            TFrameControl* parent = nullptr) {
    TRef<TFrameButton> b = ALLOCFRAMEBUTTON((parent ? parent : Root())->AddFrame(), text);
    b->GetCaption()->SetText(text);
    b->SetOrigin(x, y);
    return b;
  }
  // The parent decides the group: buttons made under different parents do not uncheck each other.
  TRef<TFrameRadioButton> Radio(TFrameControl* parent, const std::u16string& text, int32_t y) {
    TRef<TFrameRadioButton> r = ALLOCFRAMERADIOBUTTON(parent->AddFrame(), text);
    r->GetCaption()->SetText(text);
    r->SetOrigin(0, y);
    return r;
  }
};

TEST_F(StandardControlTest, ButtonsAreMadeStyledNamedAndShowTheirTextWithoutAccessMarks) {
  TRef<TFrameButton> b = Button(u"&Open", 10, 10);
  EXPECT_NE(dynamic_cast<TStyledButton*>(b.Get()), nullptr);
  // The name keeps the ampersand that the caption loses, so a lookup by name has to include it.
  EXPECT_EQ(b->GetName(), u"&Open");
  EXPECT_EQ(b->GetCaption()->GetText(), u"Open");
  EXPECT_TRUE(b->GetTabStop());
  EXPECT_EQ(b->HSizeMode, CSM_DEFAULT);
  EXPECT_EQ(GETFOCUSHELPER(b.Get()), GETFOCUSHELPER(Root())) << "one focus helper per window";
  // The shared helper hangs on the root as a tag, where other code of the window can find it.
  EXPECT_NE(Root()->FindTag<TFocusHelper>(), nullptr);
  TRef<TFrameSpeedButton> s = ALLOCFRAMESPEEDBUTTON(Root()->AddFrame(), u"tool");
  EXPECT_FALSE(s->GetTabStop());
  EXPECT_TRUE(s->FlatMode);
  s->GetCaption()->SetText(u"&Tool");
  EXPECT_EQ(s->GetCaption()->GetText(), u"&Tool") << "a speed button shows its text as it is";
}

TEST_F(StandardControlTest, EnterClicksTheFocusedOrTheDefaultButtonAndEscapeTheCancelButton) {
  TRef<TFrameButton> def = Button(u"Default", 10, 10);
  TRef<TFrameButton> other = Button(u"Other", 110, 10);
  TRef<TFrameButton> cancel = Button(u"Cancel", 210, 10);
  TRef<TFrameCheckBox> box = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"box");
  box->SetOrigin(10, 60);
  def->SetDefaulted(true);
  cancel->SetCancel(true);
  EXPECT_TRUE(def->GetDefaulted());
  EXPECT_TRUE(cancel->GetCancel());
  TRef<test::TEventLog> log = New<test::TEventLog>();
  for (TFrameControl* c :
       {(TFrameControl*)def.Get(), (TFrameControl*)other.Get(), (TFrameControl*)cancel.Get()})
    log->Watch(c, {13});
  // StateName belongs to the styled class. The cast relies on the hook making styled buttons,
  // which the test above checks.
  auto styled = [](TFrameButton* b) { return static_cast<TStyledButton*>(b)->StateName(); };

  other->SetFocus();
  EXPECT_TRUE(other->IsVisualDefault());
  EXPECT_FALSE(def->IsVisualDefault());
  EXPECT_EQ(styled(other.Get()), u"focused");
  EXPECT_EQ(styled(def.Get()), u"def") << "the default look moved to the focused button";
  // Key returns whether the press was handled, so each step checks both who was clicked and
  // whether others still get the key.
  EXPECT_TRUE(Key(kEnter, kDown));
  EXPECT_EQ(log->Senders, (std::vector<TRefObject*>{other.Get()}));

  // Focus on something that is no button: Enter is the default button's.
  log->Clear();
  box->SetFocus();
  EXPECT_TRUE(def->IsVisualDefault());
  EXPECT_EQ(styled(def.Get()), u"focused");
  EXPECT_TRUE(Key(kEnter, kDown));
  EXPECT_EQ(log->Senders, (std::vector<TRefObject*>{def.Get()}));
  EXPECT_FALSE(Key(kEnter, kUp)) << "only the press counts";
  EXPECT_EQ(log->Ids.size(), 1u);

  // A disabled target does nothing and leaves the key to others.
  log->Clear();
  def->SetEnabled(false);
  // The focus is still on the check box, so the default button is the target, and no other button
  // steps in for it.
  EXPECT_FALSE(Key(kEnter, kDown));
  EXPECT_TRUE(log->Ids.empty());

  // Escape clicks the Cancel button and leaves the key unhandled.
  EXPECT_FALSE(Key(kEscape, kDown));
  EXPECT_EQ(log->Senders, (std::vector<TRefObject*>{cancel.Get()}));
  cancel->SetEnabled(false);
  EXPECT_FALSE(Key(kEscape, kDown));
  // The count stays at 1 from the Escape before, so the disabled button raised no click.
  EXPECT_EQ(log->Ids.size(), 1u);

  // Without the focus rule Enter always goes to the default button.
  def->SetEnabled(true);
  other->SetFocus();
  log->Clear();
  // A global switch, put back right after the key press so that later tests see the usual rule.
  DEFAULTBYFOCUS = false;
  EXPECT_TRUE(Key(kEnter, kDown));
  DEFAULTBYFOCUS = true;
  EXPECT_EQ(log->Senders, (std::vector<TRefObject*>{def.Get()}));

  // A button that goes leaves the helper's slots.
  TRef<TButtonHelper> helper = def->ButtonHelper;
  // Goes over pointers to the local references so that each can be cleared before its button is
  // freed. The index is read at the moment of removal because taking out the first button may move
  // the second.
  for (TRef<TFrameButton>* b : {&other, &def}) {
    TFrameControl* taken = Root()->Delete((*b)->fIndex);
    *b = nullptr;
    Free(taken);
  }
  EXPECT_EQ(helper->FocusedButton, nullptr);
  EXPECT_EQ(helper->DefaultButton, nullptr);
  log->Clear();
  // The Cancel button is still there, but Enter does not fall back to it.
  EXPECT_FALSE(Key(kEnter, kDown));
  EXPECT_TRUE(log->Ids.empty());
}

TEST_F(StandardControlTest, RadioButtonsOfOneParentFormAGroupEnteredAtItsCheckedButton) {
  TRef<TFrameButton> before = Button(u"Before", 200, 10);
  TRef<TGroupControl> group = New<TGroupControl>(Root()->AddFrame());
  group->SetBoundsRect(TRect{0, 0, 150, 100});
  TRef<TGroupControl> other = New<TGroupControl>(Root()->AddFrame());
  other->SetBoundsRect(TRect{0, 120, 150, 160});
  TRef<TFrameRadioButton> r1 = Radio(group.Get(), u"One", 0);
  TRef<TFrameRadioButton> r2 = Radio(group.Get(), u"Two", 20);
  TRef<TFrameRadioButton> r3 = Radio(group.Get(), u"Three", 40);
  TRef<TFrameRadioButton> r4 = Radio(other.Get(), u"Elsewhere", 0);
  r4->SetChecked(true);
  r1->SetChecked(true);
  TRef<test::TEventLog> log = New<test::TEventLog>();
  // Watching starts after r1 was checked, so the one event counted below is its unchecking by r2.
  log->Watch(r1.Get(), {1});
  r2->SetChecked(true);
  EXPECT_FALSE(r1->GetChecked());
  EXPECT_TRUE(r2->GetChecked());
  EXPECT_TRUE(r4->GetChecked()) << "another parent's group";
  EXPECT_EQ(log->Count(1), 1);
  // Any button of the group can be asked for the checked one, even one that is unchecked itself.
  EXPECT_EQ(r3->GetParentCheckedRB(), r2.Get());
  // Only the checked button stops Tab, so the group counts as one stop; arrows reach the others as
  // well.
  EXPECT_EQ(r2->GetTabStopMode(), (TTabStopModes{tsm_Tab, tsm_Arrows}));
  EXPECT_EQ(r1->GetTabStopMode(), (TTabStopModes{tsm_Arrows}));

  // Tab from the button enters the group at its checked button.
  before->SetFocus();
  Key(kTab, kPress);
  // The group is entered at the second button although the first comes earlier.
  EXPECT_TRUE(r2->fFocused);
  // An arrow moves on and checks the button it reaches.
  EXPECT_TRUE(Key(kDownArrow, kDown));
  EXPECT_TRUE(r3->fFocused);
  EXPECT_TRUE(r3->GetChecked());
  EXPECT_FALSE(r2->GetChecked());
  // A click focuses and checks, and raises the click.
  TRef<test::TEventLog> clicks = New<test::TEventLog>();
  clicks->Watch(r1.Get(), {13});
  r1->Click();
  EXPECT_TRUE(r1->GetChecked());
  EXPECT_TRUE(r1->fFocused);
  EXPECT_EQ(clicks->Count(13), 1);
  // Unchecking the active button gives up its place as the parent's active child.
  r1->SetChecked(false);
  EXPECT_EQ(group->fActiveChild, nullptr);
}

TEST_F(StandardControlTest, CheckBoxesFollowTheirClickCycle) {
  TRef<TFrameCheckBox> box = ALLOCFRAMECHECKBOX(Root()->AddFrame(), u"box");
  box->GetCaption()->SetText(u"Check");
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(box.Get(), {1, 13});
  box->Click();
  EXPECT_EQ(box->State, cbs_Checked);
  EXPECT_TRUE(box->GetChecked());
  box->Click();
  EXPECT_EQ(box->State, cbs_Unchecked);
  // The state changes before the click is raised, so a click listener already reads the new state.
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 13, 1, 13}));
  // Setting neutral from code works even when clicks cannot lead there.
  box->SetState(cbs_Neutral);
  EXPECT_FALSE(box->GetChecked()) << "neutral reads as unchecked";
  box->Click();
  EXPECT_EQ(box->State, cbs_Unchecked);

  struct TCase {
    bool AllowGrayed, NeutralFirst;
    TCheckBoxState Next[3];  // from unchecked, neutral, checked
  };
  // With AllowGrayed the cycle has three steps: unchecked, checked, neutral by default, or
  // unchecked, neutral, checked with NeutralFirst. Without it no click leads to neutral, and
  // NeutralFirst only decides where a neutral box goes: to checked instead of unchecked.
  const TCase cases[] = {
      {false, false, {cbs_Checked, cbs_Unchecked, cbs_Unchecked}},
      {false, true, {cbs_Checked, cbs_Checked, cbs_Unchecked}},
      {true, false, {cbs_Checked, cbs_Unchecked, cbs_Neutral}},
      {true, true, {cbs_Neutral, cbs_Checked, cbs_Unchecked}},
  };
  for (const TCase& c : cases) {
    box->AllowGrayed = c.AllowGrayed;
    box->NeutralFirst = c.NeutralFirst;
    for (TCheckBoxState from : {cbs_Unchecked, cbs_Neutral, cbs_Checked}) {
      // Each step starts from a state set here, so one wrong step does not spoil the next. The
      // state is also the index into Next, so the table follows the order of the enumeration.
      box->SetState(from);
      box->Click();
      EXPECT_EQ(box->State, c.Next[from]) << c.AllowGrayed << c.NeutralFirst << " from " << from;
    }
  }
  // Without AutoCheck the click leaves the state alone but still clicks.
  box->AutoCheck = false;
  box->SetState(cbs_Unchecked);
  log->Clear();
  box->Click();
  EXPECT_EQ(box->State, cbs_Unchecked);
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{13}));
  box->AutoCheck = true;
  // Back to two states, so that the space bar below leads from unchecked to checked.
  box->AllowGrayed = box->NeutralFirst = false;

  // The space bar clicks a focused, enabled box.
  box->SetFocus();
  EXPECT_TRUE(Key(kSpace, kDown));
  EXPECT_EQ(box->State, cbs_Checked);
  box->SetEnabled(false);
  EXPECT_FALSE(Key(kSpace, kDown));
  EXPECT_EQ(box->State, cbs_Checked);
  // A state outside the enumeration is not stored.
  box->SetState(TCheckBoxState(7));
  EXPECT_EQ(box->State, cbs_Checked);
}

TEST_F(StandardControlTest, ScrollBarFractionsAreClampedAndChangesReported) {
  TRef<TFrameScrollBar> bar = AllocFrameHScrollBar(Root()->AddFrame(), u"h");
  TRef<test::TEventLog> log = New<test::TEventLog>();
  log->Watch(bar.Get(), {1});
  bar->SetParams(1.5f, -0.2f, true);
  EXPECT_EQ(bar->Pos, 1.0f);
  EXPECT_EQ(bar->PageSize, 0.0f);
  // Position and page size both changed, yet one call reports once.
  EXPECT_EQ(log->Count(1), 1);
  // The clamped values must be compared with the stored ones. Compared as passed, 1.5 would differ
  // from 1.0 and be reported again every time.
  bar->SetParams(1.5f, -0.2f, true);
  EXPECT_EQ(log->Count(1), 1) << "nothing changed";
  // NaN needs its own check: comparisons with it are false, so a plain clamp would let it through,
  // and it would never equal the stored value.
  bar->SetParams(std::numeric_limits<float>::quiet_NaN(), 0.5f, true);
  EXPECT_EQ(bar->Pos, 0.0f) << "NaN is stored as 0";
  EXPECT_EQ(log->Count(1), 2);
  bar->SetParams(0.25f, 0.5f, false);
  EXPECT_EQ(bar->Pos, 0.25f);
  EXPECT_EQ(log->Count(1), 2) << "unannounced";
  bar->SetPos(0.75f);
  bar->SetSmallChange(0.05f);
  bar->SetSmallChange(0.05f);
  bar->SetLargeChange(0.2f);
  // Two so far, then one each for the position, the small change and the large change. The
  // repeated small change adds none.
  EXPECT_EQ(log->Count(1), 5);
  EXPECT_FALSE(bar->fAcceptWheel);
  EXPECT_EQ(bar->GetName(), u"h");

  EXPECT_EQ(bar->Side, sBottom);
  EXPECT_EQ(bar->GetOrientation(), orHorizontal);
  TRef<TFrameScrollBar> v = AllocFrameVScrollBar(Root()->AddFrame(), u"v");
  EXPECT_EQ(v->Side, sRight);
  EXPECT_EQ(v->GetOrientation(), orVertical);
  // The direction is read while a control is made. The flag is reset at once, and the controls
  // made in between keep their mirrored layout.
  DEFR2L = true;
  TRef<TFrameScrollBar> mirrored = AllocFrameVScrollBar(Root()->AddFrame(), u"v");
  TRef<TFrameButton> b = Button(u"R2L", 0, 0);
  DEFR2L = false;
  EXPECT_EQ(mirrored->Side, sLeft);
  EXPECT_TRUE(static_cast<TStdControl*>(b.Get())->R2L);
}

TEST_F(StandardControlTest, SpeedButtonClicksTellTheirKindAndResetIt) {
  TRef<TFrameSpeedButton> s = ALLOCFRAMESPEEDBUTTON(Root()->AddFrame(), u"tool");
  TRef<test::TEventLog> log = New<test::TEventLog>();
  std::vector<int> kinds;
  // The kind has to be read inside the event, since it is 0 again once the click returns.
  log->OnEvent = [&](TRefObject*, int32_t id, TRefObject*) {
    if (id == 13) kinds.push_back(s->ClickKind);
  };
  log->Watch(s.Get(), {1, 13});
  s->SetAutoCheck(true);
  s->Click();
  EXPECT_TRUE(s->Checked);
  EXPECT_EQ(log->Ids, (std::vector<int32_t>{1, 13}));
  s->DoDropDownClick();
  // An ordinary click reports 1 and a click on the drop-down part 2.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
  EXPECT_EQ(s->ClickKind, 0);
  // A drop-down button is not toggled by its clicks.
  s->SetDropDown(true);
  s->Click();
  // AutoCheck is still on, so without the drop-down rule this click would have unchecked the
  // button.
  EXPECT_TRUE(s->Checked);
  // A listener's exception passes on after the kind is reset.
  log->OnEvent = [](TRefObject*, int32_t id, TRefObject*) {
    if (id == 13) throw std::runtime_error("listener");
  };
  EXPECT_THROW(s->Click(), std::runtime_error);
  // The reset must also happen while the exception unwinds, or the old kind would remain after the
  // failed click.
  EXPECT_EQ(s->ClickKind, 0);
}

}  // namespace
}  // namespace orv
