// The options list in a real window: lines and their spacers, column positions of line formats,
// the scroll bar on demand and the wheel, clearing ranges of lines, delayed showing and hiding on
// the test clock, values translated through a value list, labels without accelerator marks, the
// walk over props and the quiet refusal of indexes out of range.

#include "dialogs/qxFrameOptionsList.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

// The editor value of the recording prop kind below, and what was written into it.
std::u16string gEditorValue;
std::vector<std::u16string> gWritten;
int32_t gFactoryCalls = 0;

std::u16string RecordingGetSet(TFrameControl*, const std::u16string& value, bool doSet) {
  if (doSet) {
    gWritten.push_back(value);
    gEditorValue = value;
  }
  return gEditorValue;
}

// A prop whose "editor" is a plain panel and whose value is gEditorValue.
TRef<TOptionsProp> AllocRecordingProp(TDrawFrame* frame) {
  ++gFactoryCalls;
  TRef<TOptionsPropProxy> prop = New<TOptionsPropProxy>(frame);
  TRef<TFramePanel> editor = AllocFramePanel(prop->AddFrame(), u"");
  editor->SetSize(40, 20);
  prop->GetSetFunc = &RecordingGetSet;
  prop->SetCtrl(editor.Get(), nullptr);
  return prop;
}

class OptionsListTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(320, 240, false);
    List = AllocFrameOptionsList(Root());
    ASSERT_NE(List, nullptr);
    List->SetBoundsRect(TRect{0, 0, 300, 200});
    gEditorValue.clear();
    gWritten.clear();
    gFactoryCalls = 0;
  }
  void TearDown() override {
    List = nullptr;
    TControlWindowTest::TearDown();
  }
  // N lines of one caption each.
  void AddCaptionLines(int32_t n) {
    for (int32_t i = 0; i < n; ++i) List->NewLine(0)->Add(&AllocPropCaption, u"Line " + IntToStr(i), u"");
    List->Realign(0);
  }
  int32_t PanelTop() const { return List->Panel->GetOrigin().Y; }
  TRef<TFrameOptionsList> List;
};

TEST_F(OptionsListTest, CurLineMakesLineZeroAndAnEmptyLineGetsASpacer) {
  TOptionsLine* first = List->CurLine();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(List->LineCount, 1);
  EXPECT_EQ(first->FormatIndex, 0);
  EXPECT_EQ(List->CurLine(), first);
  EXPECT_EQ(first->PropCount, 0);

  TOptionsLine* second = List->NewLine(0);
  EXPECT_EQ(List->LineCount, 2);
  EXPECT_EQ(second->Index, 1);
  ASSERT_EQ(first->PropCount, 1);
  EXPECT_EQ(first->GetProp(0)->GetCtrl(), nullptr);
  EXPECT_EQ(first->GetHeight(), 8 + 2 * 4);
  // The second line starts below the spacer line.
  EXPECT_EQ(second->GetOrigin().Y, first->GetOrigin().Y + 16);
}

TEST_F(OptionsListTest, ColumnPositionsOfLineFormats) {
  List->Margins = Margins(10, 0, 10, 0);
  TOptionsLine* line = List->NewLine(0);
  TOptionsProp* a = line->Add(&AllocPropCaption, u"First", u"");
  TOptionsProp* b = line->Add(&AllocPropCaption, u"Beyond", u"");
  List->Realign(0);
  int32_t cw = 0, ch = 0;
  List->GetClientSize(cw, ch);
  EXPECT_EQ(cw, 300 - 20);

  // Format 0: one item indented by 12, reaching the right edge; a second item gets no width.
  EXPECT_EQ(line->GetItemPos(0), 12);
  EXPECT_EQ(line->GetItemPos(1), cw);
  EXPECT_EQ(a->GetOrigin().X, 10 + 12 + 3);
  EXPECT_EQ(a->GetWidth(), cw - 12 - 6);
  EXPECT_EQ(line->GetItemPos(2), cw);
  EXPECT_EQ(b->GetWidth(), 0);

  // Cleared, the first item spans the client width.
  List->GetFormat(0)->Clear();
  List->Realign(0);
  EXPECT_EQ(line->GetItemPos(0), 0);
  EXPECT_EQ(a->GetOrigin().X, 10 + 3);
  EXPECT_EQ(a->GetWidth(), cw - 6);

  // Clamped to the next: 100, 50 give 50 .. 50 and 50 .. client width.
  TOptionsLineFormat* f = List->GetFormat(1);
  f->AddPos(100);
  f->AddPos(50);
  f->ClampToNext = true;
  TOptionsLine* clamped = List->NewLine(1);
  EXPECT_EQ(clamped->GetItemPos(0), 50);
  EXPECT_EQ(clamped->GetItemPos(1), 50);
  EXPECT_EQ(clamped->GetItemPos(2), cw);
  f->ClampToNext = false;
  EXPECT_EQ(clamped->GetItemPos(0), 100);

  // Positions past the client width stop there; a line outside a list starts everything at 0.
  f->Clear();
  f->AddPos(1000);
  EXPECT_EQ(clamped->GetItemPos(0), cw);
  EXPECT_EQ(List->GetFormat(-1), nullptr);
}

TEST_F(OptionsListTest, FormatListOperations) {
  TRef<TOptionsLineFormat> f = New<TOptionsLineFormat>();
  const int32_t xs[] = {5, 6, 7};
  f->AddList(xs, 2);
  EXPECT_EQ(f->Positions, (std::vector<int32_t>{5, 6}));
  f->AddList(xs, 10);
  EXPECT_EQ(f->PosCount, 5);
  f->SetList(xs, 4);
  EXPECT_EQ(f->Positions, (std::vector<int32_t>{5, 6, 5, 6, 5, 6, 7}));
  f->SetList(xs, -1);
  EXPECT_EQ(f->PosCount, 7);
  TRef<TOptionsLineFormat> g = New<TOptionsLineFormat>();
  f->ClampToNext = true;
  g->Assign(f.Get());
  EXPECT_EQ(g->Positions, f->Positions);
  EXPECT_EQ(g->PosCount, 7);
  EXPECT_TRUE(g->ClampToNext);
}

TEST_F(OptionsListTest, ScrollBarOnDemandAndTheWheel) {
  AddCaptionLines(20);
  const int32_t content = List->Realign(0);
  ASSERT_GT(content, List->GetHeight());
  ASSERT_TRUE(List->GetScrollVisible());
  int32_t cw = 0, ch = 0;
  List->GetClientSize(cw, ch);
  EXPECT_EQ(cw, 300 - List->ScrollBar->GetWidth());
  EXPECT_EQ(List->ScrollBar->GetOrigin().X, 300 - List->ScrollBar->GetWidth());
  EXPECT_EQ(PanelTop(), 0);

  // Wheel turns away from the first line, then one toward it: 32 pixels a step, never past an end.
  const int32_t over = List->Panel->GetHeight() - List->GetHeight();
  for (int32_t i = 0; i < 100; ++i) {
    TWheelParams w = WheelParams(-1, 0, nullptr);
    Hover(150, 100);
    Form()->WheelEx(TShiftState{}, 150, 100, w);
  }
  EXPECT_EQ(PanelTop(), -over);
  EXPECT_FLOAT_EQ(List->ScrollBar->Pos, 1.0f);
  Wheel(150, 100);
  EXPECT_EQ(PanelTop(), -over + 32);
  for (int32_t i = 0; i < 100; ++i) Wheel(150, 100);
  EXPECT_EQ(PanelTop(), 0);

  // Moving the bar moves the panel.
  List->ScrollBar->SetPos(0.5f);
  EXPECT_EQ(PanelTop(), -((over + 1) / 2));

  // Shrinking the content hides the bar and brings the panel back to the top.
  List->ClearLines(2, INT_MAX);
  List->Realign(0);
  EXPECT_FALSE(List->GetScrollVisible());
  EXPECT_EQ(PanelTop(), 0);
  // Without the bar the wheel does nothing.
  Wheel(150, 20);
  EXPECT_EQ(PanelTop(), 0);
}

TEST_F(OptionsListTest, NoScrollNeverShowsTheBar) {
  List->NoScroll = true;
  AddCaptionLines(20);
  EXPECT_GT(List->Realign(0), List->GetHeight());
  EXPECT_FALSE(List->GetScrollVisible());
}

TEST_F(OptionsListTest, ActiveLineIsBroughtIntoView) {
  AddCaptionLines(20);
  TOptionsLine* last = List->GetLine(19);
  last->ToScreen();
  EXPECT_EQ(PanelTop() + last->GetBounds().Bottom, List->GetHeight());
  // A control above the view comes to its top edge.
  TOptionsProp* firstProp = List->GetLine(0)->GetProp(0);
  List->ControlToScreen(firstProp->GetCtrl());
  EXPECT_EQ(PanelTop(), -(List->GetLine(0)->GetOrigin().Y + firstProp->GetOrigin().Y));
  // One in view moves nothing.
  List->ControlToScreen(List->GetLine(1)->GetProp(0)->GetCtrl());
  EXPECT_EQ(PanelTop(), -(List->GetLine(0)->GetOrigin().Y + firstProp->GetOrigin().Y));
}

TEST_F(OptionsListTest, APressOnEmptyAreaFocusesThePanelAndTheActiveLineComesIntoView) {
  AddCaptionLines(20);
  // Making a line the panel's active child scrolls it into view.
  TOptionsLine* last = List->GetLine(19);
  List->Panel->SetActiveChild(last);
  EXPECT_EQ(List->GetActiveLine(), last);
  EXPECT_EQ(PanelTop() + last->GetBounds().Bottom, List->GetHeight());

  // A press beside the captions clears the active line and focuses the panel.
  Click(290 - List->ScrollBar->GetWidth(), 100);
  EXPECT_EQ(List->GetActiveLine(), nullptr);
  EXPECT_TRUE(List->Panel->fFocused);
  List->FocusOnClick = false;
  List->Panel->SetActiveChild(List->GetLine(3));
  Click(290 - List->ScrollBar->GetWidth(), 100);
  EXPECT_EQ(List->GetActiveLine(), List->GetLine(3));
}

TEST_F(OptionsListTest, ClearLinesRangesAndGroups) {
  for (int32_t g = 0; g < 3; ++g) {
    List->NewGroup(u"Group " + IntToStr(g), 0);
    List->NewLine(0)->Add(&AllocPropCaption, u"text", u"");
  }
  ASSERT_EQ(List->LineCount, 6);
  EXPECT_EQ(List->GetGroupBegin(List->GetLine(3)), 2);
  EXPECT_EQ(List->GetGroupEnd(List->GetLine(2)), 3);

  List->ClearLines(5, 2);
  EXPECT_EQ(List->LineCount, 6);
  List->ClearLines(6, 10);
  EXPECT_EQ(List->LineCount, 6);

  List->ClearLines(1, 2);
  ASSERT_EQ(List->LineCount, 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(List->GetLine(i)->Index, i);
  EXPECT_EQ(List->GroupNo, 3);

  List->ClearLines(0, INT_MAX);
  EXPECT_EQ(List->LineCount, 0);
  EXPECT_EQ(List->GroupNo, 3);
  EXPECT_EQ(List->GetLine(0), nullptr);
}

TEST_F(OptionsListTest, DelayedShowingAndHidingOnTheClock) {
  AddCaptionLines(5);
  List->SetLinesVisible(0, 3, false);
  const int32_t shortHeight = List->Realign(0);
  std::string seen;
  auto visible = [&] {
    std::string s;
    for (int32_t i = 0; i < 4; ++i) s += List->GetLine(i)->GetVisible() ? 'v' : '.';
    return s;
  };
  ASSERT_EQ(visible(), "....");

  const uint32_t start = 5000;
  test::TTestClockScope::Now = start;
  List->SetLinesVisibleEx(0, 3, true, 400);
  const struct {
    uint32_t at;
    const char* expected;
  } showing[] = {{100, "...."}, {101, "...v"}, {200, "...v"}, {201, "..vv"}, {301, ".vvv"}, {401, "vvvv"}};
  for (const auto& step : showing) {
    PulseAt(start + step.at);
    EXPECT_EQ(visible(), step.expected) << step.at;
  }
  EXPECT_GT(List->Realign(0), shortHeight);

  const uint32_t again = 9000;
  test::TTestClockScope::Now = again;
  List->SetLinesVisibleEx(0, 3, false, 400);
  PulseAt(again + 101);
  EXPECT_EQ(visible(), ".vvv");
  PulseAt(again + 401);
  EXPECT_EQ(visible(), "....");

  // Without a duration at once; a range beyond the lines is clamped.
  List->SetLinesVisibleEx(-5, 100, true, 0);
  EXPECT_EQ(visible(), "vvvv");
}

TEST_F(OptionsListTest, ValuesThroughTheValueList) {
  TOptionsProp* prop = List->NewLine(0)->Add(&AllocRecordingProp, u"", u"");
  prop->SetValueReplaceList(u"Low,Mid,High");
  prop->SetValue(u"mid");
  EXPECT_EQ(gWritten, std::vector<std::u16string>{u"1"});
  EXPECT_EQ(prop->GetValue(), u"Mid");
  prop->SetValue(u"HIGH");
  EXPECT_EQ(gEditorValue, u"2");
  prop->SetValue(u"Other");
  EXPECT_EQ(gEditorValue, u"Other");
  EXPECT_EQ(prop->GetValue(), u"Other");
  gEditorValue = u"7";
  EXPECT_EQ(prop->GetValue(), u"7");
  gEditorValue = u"-1";
  EXPECT_EQ(prop->GetValue(), u"-1");

  // Numbers and flags as text.
  prop->ValueList = TCommaList{};
  prop->SetIntValue(42);
  EXPECT_EQ(gEditorValue, u"42");
  EXPECT_EQ(prop->GetIntValue(), 42);
  prop->SetBoolValue(true);
  EXPECT_TRUE(prop->GetBoolValue());
  prop->SetBoolValue(false);
  EXPECT_EQ(gEditorValue, u"0");

  // A value given to Add reaches the editor.
  gWritten.clear();
  List->CurLine()->Add(&AllocRecordingProp, u"", u"5");
  EXPECT_EQ(gWritten, std::vector<std::u16string>{u"5"});
}

TEST_F(OptionsListTest, LabelsLoseTheirAcceleratorMarks) {
  TOptionsProp* prop = List->NewLine(0)->Add(&AllocPropCaption, u"", u"");
  const struct {
    const char16_t* given;
    const char16_t* shown;
  } cases[] = {{u"&x", u"x"},       {u"&&x", u"&x"}, {u"Sa&ve && go", u"Save & go"},
               {u"&", u""},         {u"&&&", u"&"},  {u"&&&&", u"&&"},
               {u"plain", u"plain"}};
  for (const auto& c : cases) {
    prop->SetText(c.given);
    EXPECT_EQ(prop->GetText(), c.shown) << test::Utf8(c.given);
  }
  REMOVETEXTAMP = false;
  prop->SetText(u"&x");
  REMOVETEXTAMP = true;
  EXPECT_EQ(prop->GetText(), u"&x");
}

class PropCollector : public TRefObject {
 public:
  void OnProp(TOptionsProp* prop, bool& stop) {
    Seen.push_back(prop);
    stop = int32_t(Seen.size()) == StopAfter;
  }
  std::vector<TOptionsProp*> Seen;
  int32_t StopAfter = 0;
};

TEST_F(OptionsListTest, EnumPropsWalksInOrderAndStops) {
  TOptionsProp* header = List->NewGroup(u"Head", 0)->GetProp(0);
  TOptionsLine* line = List->NewLine(0);
  TOptionsProp* v1 = line->Add(&AllocRecordingProp, u"", u"");
  TOptionsProp* v2 = line->Add(&AllocRecordingProp, u"", u"");
  EXPECT_FALSE(List->EnumProps(TOnValue(), false));

  TRef<PropCollector> c = New<PropCollector>();
  const TOnValue cb = TOnValue::Of<&PropCollector::OnProp>(c.Get());
  EXPECT_TRUE(List->EnumProps(cb, false));
  EXPECT_EQ(c->Seen, (std::vector<TOptionsProp*>{header, v1, v2}));
  c->Seen.clear();
  EXPECT_TRUE(List->EnumProps(cb, true));
  EXPECT_EQ(c->Seen, (std::vector<TOptionsProp*>{v1, v2}));
  c->Seen.clear();
  c->StopAfter = 1;
  EXPECT_FALSE(List->EnumProps(cb, false));
  EXPECT_EQ(c->Seen.size(), 1u);
}

TEST_F(OptionsListTest, IndexesOutOfRangeAreRefusedQuietly) {
  TOptionsLine* line = List->NewLine(0);
  TOptionsProp* a = line->Add(&AllocRecordingProp, u"", u"");
  ASSERT_EQ(gFactoryCalls, 1);
  EXPECT_EQ(line->Insert(5, &AllocRecordingProp, u"", u""), nullptr);
  EXPECT_EQ(line->Insert(-1, &AllocRecordingProp, u"", u""), nullptr);
  EXPECT_EQ(gFactoryCalls, 1);
  EXPECT_EQ(line->GetCtrl(-1), nullptr);
  EXPECT_EQ(line->GetCtrl(1), nullptr);
  EXPECT_EQ(line->GetCtrl(0), a->GetCtrl());
  EXPECT_FALSE(line->InsertValue(2, a));
  EXPECT_FALSE(line->DeleteProp(1, true));
  EXPECT_FALSE(line->DeleteProp(-1, true));
  EXPECT_EQ(List->InsertNewLine(99, 0)->Index, 1);

  // Inserting in front and deleting keep the order; the editors of the list leave the wheel to it.
  TOptionsProp* b = line->Insert(0, &AllocRecordingProp, u"", u"");
  EXPECT_EQ(line->GetProp(0), b);
  EXPECT_EQ(line->GetProp(1), a);
  EXPECT_FALSE(b->GetCtrl()->fAcceptWheel);
  EXPECT_EQ(b->Line, line);
  EXPECT_TRUE(line->DeleteProp(0, true));
  EXPECT_EQ(line->PropCount, 1);
  EXPECT_EQ(line->GetProp(0), a);

  EXPECT_EQ(List->FindCtrl(u"nothing"), nullptr);
  a->SetCtrlID(u"editor");
  EXPECT_EQ(List->FindCtrl(u"editor"), a->GetCtrl());
  EXPECT_EQ(List->FindCtrl(u"Editor"), nullptr);
}

TEST_F(OptionsListTest, HeaderCaptionAndRuleAreDrawn) {
  List->Margins = Margins(15, 15, 15, 15);
  List->NewGroup(u"Settings", 0);
  List->NewLine(0)->Add(&AllocPropCaption, u"A plain caption", u"");
  List->Realign(0);
  TOptionsProp* header = List->GetLine(0)->GetProp(0);
  ASSERT_NE(header->LinePanel, nullptr);
  EXPECT_EQ(header->MarginTop, 13);
  EXPECT_EQ(header->LinePanel->GetHeight(), 1);
  EXPECT_EQ(header->LinePanel->GetOrigin().X, header->GetCtrl()->GetWidth() + 6);
  EXPECT_EQ(header->LinePanel->GetBounds().Right, header->GetWidth());
  List->GetFormat(0)->Clear();
  List->Realign(0);
  TRef<TSysBitmap> frame = PaintAndKeep("options_list.png");
  ASSERT_NE(frame, nullptr);
  // The rule is drawn in its colour across the line, right of the caption.
  const TPoint p = header->LinePanel->ClientToAbsolute(header->LinePanel->GetWidth() / 2, 0);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  const TFColorA px = test::PixelAt(frame.Get(), p.X - o.X, p.Y - o.Y);
  EXPECT_EQ(px.R, HEADERLINEDEFCOLOR.R);
  EXPECT_EQ(px.G, HEADERLINEDEFCOLOR.G);
  EXPECT_EQ(px.B, HEADERLINEDEFCOLOR.B);
}

}  // namespace
}  // namespace orv
