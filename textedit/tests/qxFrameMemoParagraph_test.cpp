// The paragraph in a real window with the tests' fonts: runs of one direction in logical order,
// visual lines with and without word wrap (a monospaced face, so widths are exact), the required
// height, the selection and InDel.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "textedit/qxFrameMemo.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

class ParagraphTest : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(400, 200, false);
  }
  void TearDown() override {
    Para = nullptr;
    TControlWindowTest::TearDown();
  }
  // A paragraph in the monospaced face holding Text, Width wide.
  TFrameMultiline* Make(const std::u16string& text, int32_t width, bool wrap) {
    Para = New<TFrameMultiline>(Root()->AddFrame());
    TFontParams font = Para->Font;
    font.Name = u"DejaVu Sans Mono";
    font.Size = 16;
    Para->SetFont(font);
    Para->SetWordWrap(wrap);
    Para->SetBoundsRect(TRect{0, 0, width, 100});
    SetText(text);
    return Para.Get();
  }
  void SetText(const std::u16string& text) {
    Para->SetSelected(0, Para->GetCount());
    Para->InDel(text);
  }
  // The width of one character of the face.
  int32_t CharWidth() { return W(u"m"); }
  // The width of a text in the paragraph's font (a monospaced advance is not a whole pixel).
  int32_t W(const std::u16string& s) {
    TRef<TTextElement> e = Para->fFrame->AllocText(s, 1, int32_t(s.size()), Para->Font, rdoNone);
    return e->GetTextWidth();
  }
  std::vector<int32_t> LineStarts() const {
    std::vector<int32_t> starts;
    for (int32_t i = 0; i < Para->LineCount; ++i) starts.push_back(Para->Lines[size_t(i)].StartChar);
    return starts;
  }

  TRef<TFrameMultiline> Para;
};

TEST_F(ParagraphTest, EmptyParagraphHasNoRunsOrLinesButOneLineOfHeight) {
  Make(u"", 100, true);
  EXPECT_EQ(Para->RunCount, 0);
  EXPECT_EQ(Para->LineCount, 0);
  EXPECT_GT(Para->GetLineHeight(), 0);
  EXPECT_EQ(Para->GetRequiredHeight(100), Para->GetLineHeight());
  EXPECT_EQ(Para->GetRequiredHeight(37), Para->GetLineHeight());
  Para->SetWordWrap(false);
  EXPECT_EQ(Para->GetRequiredHeight(100), Para->GetLineHeight());
}

TEST_F(ParagraphTest, WordWrapBreaksAfterTheSpaceRun) {
  Make(u"aa bb", 100, true);
  const int32_t cw = CharWidth();
  // "aa " and half of "bb".
  Para->SetBoundsRect(TRect{0, 0, 4 * cw, 100});
  ASSERT_EQ(Para->RunCount, 3);
  ASSERT_EQ(Para->LineCount, 2);
  EXPECT_EQ(Para->Lines[0].Width, W(u"aa"));  // the space does not count
  EXPECT_EQ(Para->Lines[1].StartChar, 4);
  EXPECT_EQ(Para->Lines[1].RunPos.X, 2);
  EXPECT_EQ(Para->Lines[1].RunPos.Y, 0);
  EXPECT_EQ(Para->Lines[0].Offsets, (std::vector<int32_t>{W(u"aa"), W(u" ")}));
  EXPECT_EQ(Para->Lines[1].Offsets, (std::vector<int32_t>{W(u"bb")}));
  EXPECT_EQ(Para->GetRequiredHeight(4 * cw), 2 * Para->GetLineHeight());
  // The same count at another width, without laying out again.
  EXPECT_EQ(Para->GetRequiredHeight(10 * cw), Para->GetLineHeight());
  EXPECT_EQ(Para->LineCount, 2);
}

TEST_F(ParagraphTest, LongWordBreaksInsideAndReportsTheFullWidth) {
  Make(u"abcdefghij", 100, true);
  const int32_t cw = CharWidth();
  const int32_t width = 3 * cw + cw / 2;
  Para->SetBoundsRect(TRect{0, 0, width, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 4, 7, 10}));
  EXPECT_EQ(Para->Lines[0].Width, width);
  EXPECT_EQ(Para->Lines[0].Offsets, (std::vector<int32_t>{W(u"abc")}));
  EXPECT_EQ(Para->Lines[0].RunPos.Y, 0);
  EXPECT_EQ(Para->Lines[1].RunPos.Y, 3);
  EXPECT_EQ(Para->Lines[3].Width, W(u"j"));  // the rest fits and measures itself
  int32_t count = 0;
  ASSERT_TRUE(Para->GetNextLine(4, width, count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Para->GetRequiredHeight(width), 4 * Para->GetLineHeight());
}

TEST_F(ParagraphTest, WidthBelowOneCharacterStillAdvancesOneCharacterPerLine) {
  Make(u"ab cd", 100, true);
  Para->SetBoundsRect(TRect{0, 0, 2, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Para->GetRequiredHeight(3), 5 * Para->GetLineHeight());
  int32_t nextRun = 0, nextOffset = 0, lineWidth = 0;
  EXPECT_FALSE(Para->GetNextLineEx(0, 0, 0, nextRun, nextOffset, lineWidth));
}

TEST_F(ParagraphTest, WithoutWordWrapAParagraphIsOneLine) {
  Make(u"aa bb cc dd ee", 100, false);
  const int32_t cw = CharWidth();
  for (int32_t width : {1, 3 * cw, 1000}) {
    Para->SetBoundsRect(TRect{0, 0, width, 100});
    ASSERT_EQ(Para->LineCount, 1) << width;
    EXPECT_EQ(Para->Lines[0].Width, W(u"aa bb cc dd ee"));
    EXPECT_EQ(Para->GetRequiredHeight(width), Para->GetLineHeight());
  }
  EXPECT_EQ(Para->GetRequiredWidth(), W(u"aa bb cc dd ee"));
}

TEST_F(ParagraphTest, SurrogatePairsStayOnOneLine) {
  // Four emoji, each a surrogate pair, in a width of three code units.
  const std::u16string text = u"\U0001F600\U0001F601\U0001F602\U0001F603";
  Make(text, 100, true);
  TRef<TTextElement> one = Para->fFrame->AllocText(text, 1, 2, Para->Font, rdoNone);
  Para->SetBoundsRect(TRect{0, 0, one->GetTextWidth() + one->GetTextWidth() / 2, 100});
  for (int32_t i = 0; i < Para->LineCount; ++i)
    EXPECT_EQ((Para->Lines[size_t(i)].StartChar - 1) % 2, 0) << "line " << i;
  Para->SetBoundsRect(TRect{0, 0, 1, 100});
  EXPECT_EQ(LineStarts(), (std::vector<int32_t>{1, 3, 5, 7}));
}

TEST_F(ParagraphTest, MixedDirectionsGiveRunsInLogicalOrder) {
  const std::u16string arabic = u"\u0633\u0644\u0627\u0645";
  Make(u"abc" + arabic + u"def", 400, true);
  ASSERT_EQ(Para->RunCount, 3);
  const int32_t starts[] = {1, 4, 8}, lengths[] = {3, 4, 3};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Para->Runs[size_t(i)].Start, starts[i]);
    EXPECT_EQ(Para->Runs[size_t(i)].Length, lengths[i]);
    EXPECT_GT(Para->Runs[size_t(i)].Width, 0);
    ASSERT_NE(Para->Elements[size_t(i)], nullptr);
    EXPECT_EQ(Para->Elements[size_t(i)]->Length, lengths[i]);
  }
  EXPECT_EQ(Para->Runs[0].Run.Level % 2, 0);
  EXPECT_EQ(Para->Runs[1].Run.Level % 2, 1);
  EXPECT_EQ(Para->Runs[2].Run.Level % 2, 0);
  // Hebrew with a space and a number between Latin words.
  SetText(u"go \u05E9\u05DC\u05D5\u05DD 12 end");
  EXPECT_GE(Para->RunCount, 5);
  for (int32_t i = 1; i < Para->RunCount; ++i)
    EXPECT_EQ(Para->Runs[size_t(i)].Start,
              Para->Runs[size_t(i - 1)].Start + Para->Runs[size_t(i - 1)].Length);
  // A right-to-left paragraph resolves its runs at a higher base level.
  Para->SetIsRightToLeft(true);
  SetText(u"abc" + arabic);
  EXPECT_EQ(Para->Runs[0].Run.Level, 2);
  EXPECT_EQ(Para->Runs[1].Run.Level, 1);
}

TEST_F(ParagraphTest, SelectionBoundsAndInDel) {
  Make(u"0123456789", 400, true);
  struct Row {
    int32_t start, count, selStart, selLast;
  } rows[] = {{0, 5, 1, 6}, {0, 10, 1, 11}, {1, 10, 1, 11}, {15, 1, 11, 11}, {3, 100, 3, 11}};
  for (const Row& r : rows) {
    Para->SetSelected(r.start, r.count);
    EXPECT_EQ(Para->SelStart, r.selStart) << r.start << "," << r.count;
    EXPECT_EQ(Para->SelLast, r.selLast) << r.start << "," << r.count;
  }
  Para->SetSelected(0, 10);
  EXPECT_EQ(Para->GetSelected(), u"0123456789");
  Para->SetSelected(3, 2);
  EXPECT_EQ(Para->GetSelected(), u"23");
  EXPECT_EQ(Para->InDel(u"xyz"), u"23");
  EXPECT_EQ(Para->Text, u"01xyz456789");
  EXPECT_EQ(Para->SelLast, 7);
  // A reversed selection deletes the same range.
  Para->SelStart = 6;
  Para->SelLast = 3;
  EXPECT_EQ(Para->InDel(u""), u"xyz");
  EXPECT_EQ(Para->Text, u"01456789");
  // A line break is an ordinary character of the paragraph.
  Para->SetSelected(1, 0);
  Para->InDel(u"\r");
  EXPECT_EQ(Para->Text, u"\r01456789");
  EXPECT_EQ(Para->LineCount, 1);
  Para->SetSelStart(50);
  EXPECT_EQ(Para->SelStart, 9);
  Para->SetSelLast(50);
  EXPECT_EQ(Para->SelLast, 9);
}

TEST_F(ParagraphTest, RunAndLineLookups) {
  Make(u"aa bb cc", 400, true);  // runs: "aa" " " "bb" " " "cc"
  ASSERT_EQ(Para->RunCount, 5);
  struct Row {
    int32_t index;
    bool found;
    int32_t run;
  } rows[] = {{1, true, 0}, {2, true, 0}, {3, true, 1}, {4, true, 2},
              {8, true, 4}, {9, true, 4}, {20, true, 4}};
  for (const Row& r : rows) {
    int32_t run = -1;
    EXPECT_EQ(Para->FindRun(r.index, run), r.found) << r.index;
    EXPECT_EQ(run, r.run) << r.index;
  }
  int32_t run = -1;
  EXPECT_TRUE(Para->GetNextRunEx(2, run));
  EXPECT_EQ(run, 1);
  EXPECT_FALSE(Para->GetNextRunEx(8, run));
  EXPECT_EQ(run, 4);
  EXPECT_TRUE(Para->GetPrevRunEx(4, run));  // the first character of "bb": the run before
  EXPECT_EQ(run, 1);
  EXPECT_TRUE(Para->GetPrevRunEx(5, run));
  EXPECT_EQ(run, 2);
  EXPECT_FALSE(Para->GetPrevRun(0, run));
  EXPECT_EQ(Para->FindRunOfClass(0, 1, TCharClasses{chc_Separator}), 1);
  EXPECT_EQ(Para->FindRunOfClass(4, -1, TCharClasses{chc_Separator}), 3);
  EXPECT_EQ(Para->FindRunOfClass(0, -1, TCharClasses{chc_Separator}), 0);
  EXPECT_EQ(Para->FindRunOfClass(4, 1, TCharClasses{chc_Separator}), 4);

  Para->SetBoundsRect(TRect{0, 0, 3 * CharWidth(), 100});
  ASSERT_EQ(LineStarts(), (std::vector<int32_t>{1, 4, 7}));
  int32_t line = 0;
  EXPECT_TRUE(Para->FindLine(0, line));
  EXPECT_EQ(line, 0);
  EXPECT_TRUE(Para->FindLine(3, line));
  EXPECT_EQ(line, 1);
  EXPECT_TRUE(Para->FindLine(7, line));
  EXPECT_EQ(line, 2);
  EXPECT_TRUE(Para->FindLine(8, line));
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(Para->FindLine(9, line));
  EXPECT_EQ(line, -1);
  EXPECT_FALSE(Para->FindLine(-1, line));
}

TEST_F(ParagraphTest, FontChangeMeasuresAgain) {
  Make(u"abc def", 400, true);
  const int32_t narrow = Para->GetRequiredWidth();
  TFontParams font = Para->Font;
  font.Size = 32;
  Para->SetFont(font);
  EXPECT_GT(Para->GetRequiredWidth(), narrow * 3 / 2);
  EXPECT_GT(Para->Lines[0].Width, narrow);
}

}  // namespace
}  // namespace orv
