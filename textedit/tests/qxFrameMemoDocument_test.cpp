// The multi-line editor's document in a real window: paragraphs split and joined by InDel, string
// positions, batched changes, paragraph operations, text files in and out (with a save that cannot
// complete), the undo history with and without the input client, and the client's view of the text.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "dialogs/qxFrameScrollBox.h"
#include "foundation/qxStream.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "textedit/qxFrameMemo.h"
#include "textedit/tests/MemoTestSupport.h"

namespace orv {
namespace {

using test::TEventLog;

class MemoTest : public test::TMemoWindowTest {
 protected:
  void SetUp() override {
    TMemoWindowTest::SetUp();
    if (IsSkipped()) return;
    Log = New<TEventLog>();
    Log->Watch(FMemo.Get(), {1});
  }
  void TearDown() override {
    Log = nullptr;
    TMemoWindowTest::TearDown();
  }
  // The paragraphs' texts.
  std::vector<std::u16string> Paragraphs() const {
    std::vector<std::u16string> v;
    for (int32_t i = 0; i < FMemo->GetCount(); ++i) v.push_back(FMemo->GetLines(i));
    return v;
  }
  // Without the client: the older key path of the editor.
  void DropInputClient() { FMemo->InputClient = nullptr; }
  TBytes Saved(bool withBOM) {
    TRef<TMemoryStream> out = New<TMemoryStream>();
    EXPECT_TRUE(FMemo->SaveToStream(out.Get(), withBOM));
    const auto b = out->Bytes();
    return TBytes(b.begin(), b.end());
  }
  bool Load(const std::string& bytes) {
    TRef<TMemoryStream> in = New<TMemoryStream>();
    in->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    in->SetPosition(0);
    return FMemo->LoadFromStream(in.Get());
  }

  TRef<TEventLog> Log;
};

using V = std::vector<std::u16string>;

TEST_F(MemoTest, ANewEditorHoldsOneEmptyParagraph) {
  EXPECT_EQ(FMemo->GetCount(), 1);
  EXPECT_EQ(FMemo->GetText(), u"");
  EXPECT_EQ(FMemo->GetMemoLine(1), nullptr);
  EXPECT_EQ(FMemo->GetMemoLine(-1), nullptr);
  EXPECT_EQ(FMemo->InsertNewLine(5), nullptr);
  ASSERT_NE(FMemo->InputClient, nullptr);
  EXPECT_EQ(FMemo->InputClient->GetTextLength(), 1);
}

TEST_F(MemoTest, InDelSplitsAtLineBreaksAndLeavesTheCaretAfterTheText) {
  SetText(u"abcd");
  FMemo->SetCaretPos(TPoint{2, 0});
  EXPECT_EQ(FMemo->InDel(u"x\r\ny"), u"");
  EXPECT_EQ(Paragraphs(), (V{u"abx", u"ycd"}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 1}));
  EXPECT_EQ(FMemo->SelStart, (TPoint{1, 1}));
  // Break kinds: CR LF and LF CR are one break, CR CR two.
  struct Row {
    std::u16string text;
    V paragraphs;
  } rows[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\n\rb", {u"a", u"b"}},
      {u"a\r\rb", {u"a", u"", u"b"}},
      {u"a\nb", {u"a", u"b"}},
      {u"a\n\nb\r", {u"a", u"", u"b", u""}},
      {u"\r\n", {u"", u""}},
  };
  for (const Row& r : rows) {
    SetText(r.text);
    EXPECT_EQ(Paragraphs(), r.paragraphs) << test::Utf8(r.text);
  }
}

TEST_F(MemoTest, DeletingAcrossParagraphsJoinsThem) {
  SetText(u"one\r\ntwo\r\nthree");
  FMemo->SetSelected(TPoint{3, 2}, TPoint{1, 0});  // made backwards
  EXPECT_EQ(FMemo->GetSelectedText(), u"ne\r\ntwo\r\nthr");
  EXPECT_EQ(FMemo->InDel(u""), u"ne\rtwo\rthr");
  EXPECT_EQ(Paragraphs(), (V{u"oee"}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 0}));
  EXPECT_EQ(FMemo->GetMemoLine(0)->fParent, FMemo->TextPanel.Get());
  EXPECT_EQ(FMemo->TextPanel->GetCount(), 1);
}

TEST_F(MemoTest, StringPositionsCountOnePerBreak) {
  SetText(u"ab\r\ncd");
  EXPECT_EQ(FMemo->CaretPosToStringPos(TPoint{2, 0}), 2);
  EXPECT_EQ(FMemo->CaretPosToStringPos(TPoint{0, 1}), 3);
  EXPECT_EQ(FMemo->CaretPosToStringPos(TPoint{2, 1}), 5);
  EXPECT_EQ(FMemo->StringPosToCaretPos(3), (TPoint{0, 1}));
  EXPECT_EQ(FMemo->StringPosToCaretPos(2), (TPoint{2, 0}));
  EXPECT_EQ(FMemo->StringPosToCaretPos(5), (TPoint{2, 1}));
  EXPECT_TRUE(FMemo->IsBackSel(TPoint{0, 1}, TPoint{2, 0}));
  EXPECT_TRUE(FMemo->IsBackSel(TPoint{2, 0}, TPoint{1, 0}));
  EXPECT_FALSE(FMemo->IsBackSel(TPoint{0, 1}, TPoint{1, 0}));
  EXPECT_TRUE(FMemo->IsDelSel(TPoint{2, 0}, TPoint{0, 1}));
  // Selection bounds are clamped to the text.
  FMemo->SetSelected(TPoint{9, 0}, TPoint{-3, 7});
  EXPECT_EQ(FMemo->SelStart, (TPoint{2, 0}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{0, 1}));
  // The paragraphs show their parts of the selection; the break of the first is in it.
  FMemo->SetSelected(TPoint{1, 0}, TPoint{1, 1});
  EXPECT_EQ(FMemo->GetMemoLine(0)->SelStart, 2);
  EXPECT_GT(FMemo->GetMemoLine(0)->SelLast, 3);
  EXPECT_EQ(FMemo->GetMemoLine(1)->SelStart, 1);
  EXPECT_EQ(FMemo->GetMemoLine(1)->SelLast, 2);
}

TEST_F(MemoTest, UpdatesBatchTheLayoutAndTheChange) {
  FMemo->SetSize(300, 200);
  Log->Clear();
  FMemo->BeginUpdate();
  FMemo->InDel(u"first\r\nsecond");
  FMemo->InDel(u"\r\nthird");
  FMemo->InDel(u"!");
  // Nothing is laid out yet: the new paragraphs stand where they were made.
  EXPECT_EQ(FMemo->GetMemoLine(2)->GetOrigin().Y, 0);
  EXPECT_EQ(Log->Count(1), 0);
  FMemo->EndUpdate();
  EXPECT_EQ(Log->Count(1), 1);
  const int32_t h = FMemo->GetMemoLine(0)->GetLineHeight();
  EXPECT_EQ(FMemo->GetMemoLine(1)->GetOrigin().Y, h);
  EXPECT_EQ(FMemo->GetMemoLine(2)->GetOrigin().Y, 2 * h);
  EXPECT_EQ(FMemo->TextPanel->GetHeight(), 3 * h);
  EXPECT_EQ(FMemo->TextPanel->GetOrigin(), (TPoint{5, 5}));
  EXPECT_EQ(FMemo->ScrollBox->VParams.Small, h);
}

TEST_F(MemoTest, ParagraphOperations) {
  SetText(u"a\r\nb");
  FMemo->SetSelected(TPoint{0, 1}, TPoint{1, 1});
  EXPECT_TRUE(FMemo->InsertString(1, u"new\r\nline"));
  EXPECT_EQ(Paragraphs(), (V{u"a", u"new\r\nline", u"b"}));  // not split
  EXPECT_EQ(FMemo->SelStart, (TPoint{0, 2}));                // the selection moved down with "b"
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 2}));
  EXPECT_FALSE(FMemo->InsertString(9, u"x"));
  const int32_t steps = FMemo->Undo->Pos;
  FMemo->SetLines(7, u"end");
  EXPECT_EQ(Paragraphs(), (V{u"a", u"new\r\nline", u"b", u"end"}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{3, 3}));
  EXPECT_EQ(FMemo->Undo->Pos, steps);  // no undo step
  FMemo->SetLines(0, u"A");
  EXPECT_EQ(FMemo->GetLines(0), u"A");
  FMemo->AddNewLine(u"tail");
  EXPECT_EQ(FMemo->GetLines(4), u"tail");
  FMemo->AddText(u"!");
  EXPECT_EQ(FMemo->GetLines(4), u"tail!");
  FMemo->SetHAlign(ha_Right);
  for (int32_t i = 0; i < FMemo->GetCount(); ++i) EXPECT_EQ(FMemo->GetMemoLine(i)->HAlign, ha_Right) << i;
  FMemo->SetWordWrap(true);
  for (int32_t i = 0; i < FMemo->GetCount(); ++i) EXPECT_TRUE(FMemo->GetMemoLine(i)->WordWrap) << i;
  FMemo->Clear();
  EXPECT_EQ(Paragraphs(), (V{u""}));
}

TEST_F(MemoTest, SavingWritesUtf8WithCrLf) {
  SetText(u"a\r\nb");
  EXPECT_EQ(Saved(true), (TBytes{0xEF, 0xBB, 0xBF, 0x61, 0x0D, 0x0A, 0x62}));
  EXPECT_EQ(Saved(false), (TBytes{0x61, 0x0D, 0x0A, 0x62}));
  SetText(u"\u05E9\U0001F600");
  EXPECT_EQ(Saved(false), (TBytes{0xD7, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
}

TEST_F(MemoTest, LoadingSplitsLinesAndReplacesTheHistory) {
  SetText(u"old");
  ASSERT_GT(FMemo->Undo->Pos, 1);
  struct Row {
    std::string bytes;
    V paragraphs;
  } rows[] = {
      {"a\r\nb\r\n", {u"a", u"b", u""}},
      {"\xEF\xBB\xBFx\ny", {u"x", u"y"}},
      {"one\rtwo\n\rthree", {u"one", u"two", u"three"}},
      {"p\r\rq", {u"p", u"", u"q"}},
      {std::string("\xFF\xFE"
                   "a\0\r\0\n\0\xD1\x05",
                   10),
       {u"a", u"\u05D1"}},
      {"", {u""}},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(Load(r.bytes));
    EXPECT_EQ(Paragraphs(), r.paragraphs) << r.bytes;
    EXPECT_EQ(FMemo->SelLast, (TPoint{0, 0}));
    EXPECT_EQ(FMemo->Undo->Pos, 1);
    EXPECT_FALSE(FMemo->Undo->Undo(false));
  }
  // The lock survives the new history.
  FMemo->SetUndoLock(true);
  EXPECT_TRUE(Load("z"));
  EXPECT_TRUE(FMemo->GetUndoLock());
  // Bytes that are not UTF-8 end the text without harm.
  EXPECT_TRUE(Load("ok\xC0\x80\xFFrest"));
  EXPECT_EQ(FMemo->GetCount(), 1);
}

TEST_F(MemoTest, FilesInAndOut) {
  test::TTempDir dir;
  const std::u16string name = test::U(dir.File("note.txt"));
  SetText(u"first\r\n\u0627\u0644\r\n");
  ASSERT_TRUE(FMemo->SaveToFile(name, true));
  EXPECT_EQ(test::FileContent(dir.File("note.txt")),
            "\xEF\xBB\xBF"
            "first\r\n\xD8\xA7\xD9\x84\r\n");
  SetText(u"");
  ASSERT_TRUE(FMemo->LoadFromFile(name));
  EXPECT_EQ(Paragraphs(), (V{u"first", u"\u0627\u0644", u""}));
  // A file that cannot be read: false and an empty editor.
  EXPECT_FALSE(FMemo->LoadFromFile(test::U(dir.File("missing.txt"))));
  EXPECT_EQ(Paragraphs(), (V{u""}));
  // A folder that cannot be written to (not for the superuser, whom nothing stops).
  if (geteuid() != 0) {
    test::MakeFile(dir.File("ro/keep.txt"), "kept");
    ASSERT_EQ(chmod(dir.File("ro").c_str(), 0555), 0);
    EXPECT_FALSE(FMemo->SaveToFile(test::U(dir.File("ro/keep.txt")), false));
    EXPECT_EQ(test::FileContent(dir.File("ro/keep.txt")), "kept");
    chmod(dir.File("ro").c_str(), 0755);
  }
}

// A file system that fills up after a few bytes.
class TFullStream : public TMemoryStream {
 public:
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t room = std::max<int32_t>(0, 3 - int32_t(GetSize()));
    return TMemoryStream::Write(buffer, offset, std::min(count, room));
  }
};

TEST_F(MemoTest, ASaveThatCannotCompleteKeepsTheOldFile) {
  test::TTempDir dir;
  test::MakeFile(dir.File("keep.txt"), "old content");
  SetText(u"new text that does not fit");
  TRef<TFullStream> full = New<TFullStream>();
  EXPECT_FALSE(FMemo->SaveToStream(full.Get(), false));
  const TWriteFileProc saved = WriteFile;
  WriteFile = [](const std::u16string&, bool) -> TRef<TStream> { return New<TFullStream>(); };
  const bool ok = FMemo->SaveToFile(test::U(dir.File("keep.txt")), false);
  WriteFile = saved;
  EXPECT_FALSE(ok);
  EXPECT_EQ(test::FileContent(dir.File("keep.txt")), "old content");
}

class MemoUndoTest : public MemoTest {
 protected:
  void Type(const std::u16string& s) {
    for (char16_t c : s) FMemo->InDel(std::u16string(1, c));
  }
  // Backspace as the older key path does it: the character before the caret selected backwards.
  void Backspace() {
    const TPoint caret = FMemo->SelLast;
    FMemo->SelStart = caret;
    FMemo->SelLast = FMemo->StringPosToCaretPos(FMemo->CaretPosToStringPos(caret) - 1);
    FMemo->InDel(u"");
  }
};

TEST_F(MemoUndoTest, TypingIsOneStepPerCharacterWithTheClient) {
  Type(u"abc");
  EXPECT_EQ(FMemo->GetText(), u"abc");
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"ab");
  EXPECT_TRUE(FMemo->Undo->Undo(true));
  EXPECT_EQ(FMemo->GetText(), u"abc");
  EXPECT_FALSE(FMemo->Undo->Undo(true));
}

TEST_F(MemoUndoTest, TypingAndBackspacesGroupWithoutTheClient) {
  DropInputClient();
  Type(u"abcdef");
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"");
  EXPECT_TRUE(FMemo->Undo->Undo(true));
  EXPECT_EQ(FMemo->GetText(), u"abcdef");
  FMemo->SetCaretPos(TPoint{6, 0});
  Backspace();
  Backspace();
  Backspace();
  EXPECT_EQ(FMemo->GetText(), u"abc");
  const TUndoItem& step = FMemo->Undo->Items[size_t(FMemo->Undo->Pos - 1)];
  EXPECT_EQ(step.Text, u"def");
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"abcdef");
  // Backspace over a paragraph break is one position too.
  FMemo->SetCaretPos(TPoint{0, 0});
  FMemo->InDel(u"x\r\n");
  FMemo->SetCaretPos(TPoint{0, 1});
  Backspace();
  EXPECT_EQ(FMemo->GetText(), u"xabcdef");
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"x\r\nabcdef");
}

TEST_F(MemoUndoTest, ABackwardSelectionReplacedAndUndoneComesBack) {
  SetText(u"hello\r\nworld");
  FMemo->SetSelected(TPoint{2, 1}, TPoint{3, 0});  // from right to left
  FMemo->InDel(u"X");
  EXPECT_EQ(FMemo->GetText(), u"helXrld");
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"hello\r\nworld");
  EXPECT_TRUE(FMemo->Undo->Undo(true));
  EXPECT_EQ(FMemo->GetText(), u"helXrld");
}

TEST_F(MemoUndoTest, AnEditAfterUndoDropsTheRedo) {
  Type(u"ab");
  ASSERT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->Undo->RedoCount, 1);
  Type(u"z");
  EXPECT_EQ(FMemo->Undo->RedoCount, 0);
  EXPECT_FALSE(FMemo->Undo->Undo(true));
  EXPECT_EQ(FMemo->GetText(), u"az");
  // A locked history records and undoes nothing.
  FMemo->SetUndoLock(true);
  Type(u"q");
  EXPECT_FALSE(FMemo->Undo->Undo(false));
  FMemo->SetUndoLock(false);
  EXPECT_TRUE(FMemo->Undo->Undo(false));
  EXPECT_EQ(FMemo->GetText(), u"aq");
}

TEST_F(MemoUndoTest, TheClientSeesOneStringWithCrLfBreaks) {
  TTextMemoInputClient* client = FMemo->InputClient;
  SetText(u"abc");
  EXPECT_EQ(client->GetTextLength(), 4);
  SetText(u"ab\r\nc");
  EXPECT_EQ(client->GetTextLength(), 4);
  FMemo->SetCaretPos(TPoint{1, 1});
  EXPECT_EQ(client->GetSubString(1, 3), u"b\r\nc");
  EXPECT_EQ(client->GetSubString(2, 1), u"\r\n");
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 1}));  // the selection is restored
  EXPECT_TRUE(client->ReplaceTextRange(u"XY", 1, 3));
  EXPECT_EQ(FMemo->GetText(), u"aXY");
  EXPECT_EQ(client->Selection.Caret, 3);
  client->SetSelection(TextSelection(3, 1));
  EXPECT_EQ(FMemo->SelStart, (TPoint{3, 0}));
  EXPECT_EQ(FMemo->SelLast, (TPoint{1, 0}));
  FMemo->ReadOnly = true;
  EXPECT_FALSE(client->ReplaceTextRange(u"no", 0, 1));
  EXPECT_EQ(FMemo->GetText(), u"aXY");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(MemoTest, ASelectionAcrossParagraphsShowsTheirBreaks) {
  // Wrapped paragraphs are as wide as the editor's text area.
  FMemo->SetWordWrap(true);
  SetText(u"Latin \u05E2\u05D1\u05E8\u05D9\u05EA text\r\nmiddle\r\nlast line");
  FMemo->SetSelected(TPoint{3, 0}, TPoint{4, 2});
  TRef<TSysBitmap> frame = PaintAndKeep("memo_selection.png");
  ASSERT_NE(frame, nullptr);
  const TFColorA sel = Styles()->SelFone;
  const TFrameMultiline* first = FMemo->GetMemoLine(0);
  const TPoint origin = first->fParent->ClientToAbsolute(0, 0);
  const TPoint at = AbsoluteToClient(Root(), origin);
  const int32_t h = FMemo->GetMemoLine(0)->GetLineHeight();
  // Right of the first and second paragraphs' text: their breaks are selected.
  EXPECT_EQ(test::PixelAt(frame.Get(), at.X + 250, at.Y + 1), sel);
  EXPECT_EQ(test::PixelAt(frame.Get(), at.X + 250, at.Y + h + 1), sel);
  // Right of the last paragraph's selected part: not selected.
  EXPECT_NE(test::PixelAt(frame.Get(), at.X + 250, at.Y + 2 * h + 1), sel);
  // Before the selection on the first line: the editor's own background.
  EXPECT_NE(test::PixelAt(frame.Get(), at.X + 1, at.Y + 1), sel);
  // The three paragraphs as drawn.
  EXPECT_TRUE(test::MatchesReference(test::CropBgra(frame.Get(), at.X, at.Y, 290, 3 * h).Get(),
                                     "memo_selection.png"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Inputs a text file may bring: one paragraph of a megabyte without a break, a hundred thousand empty
// lines, unpaired surrogates, deep explicit embeddings and control characters. None may hang or
// read outside the text; a typed character lays out only its own paragraph.
class MemoBadInputTest : public MemoTest {};

TEST_F(MemoBadInputTest, AMegabyteParagraphWrapsAndTakesAKey) {
  std::string word(1 << 20, 'w');
  for (size_t i = 97; i < word.size(); i += 97) word[i] = 'i';
  FMemo->SetWordWrap(true);
  ASSERT_TRUE(Load(word));
  TFrameMultiline* line = FMemo->GetMemoLine(0);
  ASSERT_EQ(line->GetCount(), 1 << 20);
  ASSERT_GT(line->LineCount, 1000);
  // Every visual line but the last is broken inside the word, none empty, together all characters.
  for (int32_t i = 1; i < line->LineCount; ++i)
    ASSERT_GT(line->Lines[size_t(i)].StartChar, line->Lines[size_t(i - 1)].StartChar) << i;
  EXPECT_LE(line->Lines[size_t(line->LineCount - 1)].StartChar, 1 << 20);
  FMemo->SetCaretPos(TPoint{500000, 0});
  FMemo->InDel(u"\r\n");
  EXPECT_EQ(FMemo->GetCount(), 2);
  EXPECT_EQ(FMemo->GetLines(1).size(), size_t((1 << 20) - 500000));
}

TEST_F(MemoBadInputTest, AHundredThousandEmptyLines) {
  ASSERT_TRUE(Load(std::string(100000, '\n')));
  EXPECT_EQ(FMemo->GetCount(), 100001);
  EXPECT_EQ(FMemo->InputClient->GetTextLength(), 100000);
  FMemo->SetCaretPos(TPoint{0, 50000});
  FMemo->InDel(u"x");
  EXPECT_EQ(FMemo->GetLines(50000), u"x");
  EXPECT_EQ(FMemo->GetMemoLine(50000)->GetOrigin().Y, 50000 * FMemo->GetMemoLine(0)->GetLineHeight());
  FMemo->Clear();
  EXPECT_EQ(FMemo->GetCount(), 1);
}

TEST_F(MemoBadInputTest, StrangeCharactersStayInTheText) {
  std::u16string deep;
  for (int32_t i = 0; i < 200; ++i) deep += i % 2 ? u'\u202B' : u'\u202A';
  const std::u16string rows[] = {
      u"a\xD800"
      u"b\xDC00"
      u"c",                                        // unpaired surrogates
      deep + u"abc \u05D0\u05D1 123" + u"\u202C",  // embeddings deeper than the levels go
      u"\x01\x02\t\x1B[0m\x7F\u200B\uFEFF",        // control and format characters
  };
  FMemo->SetWordWrap(true);
  FMemo->SetSize(120, 200);
  for (const std::u16string& text : rows) {
    SetText(text);
    EXPECT_EQ(FMemo->GetText(), text);
    TFrameMultiline* line = FMemo->GetMemoLine(0);
    for (int32_t i = 1; i <= line->GetCount() + 1; ++i) {
      const TRect r = line->CharRect(i);
      EXPECT_LE(r.Left, r.Right) << i;
    }
    int32_t offset = -1;
    EXPECT_TRUE(line->GetCharAtMouse(line->ClientToAbsolute(30, 3), offset));
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, line->GetCount());
    EXPECT_NE(Paint(), nullptr);
    // Written and read back unchanged.
    TRef<TMemoryStream> out = New<TMemoryStream>();
    ASSERT_TRUE(FMemo->SaveToStream(out.Get(), true));
    out->SetPosition(0);
    ASSERT_TRUE(FMemo->LoadFromStream(out.Get()));
    EXPECT_EQ(FMemo->GetText(), text);
  }
}

}  // namespace
}  // namespace orv
