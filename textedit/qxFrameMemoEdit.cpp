// The multi-line editor's document: paragraphs, positions, the selection, InDel and the paragraph
// operations, batched changes, layout and scrolling, text files.

#include <algorithm>
#include <cmath>

#include "dialogs/qxFrameScrollBox.h"
#include "editorkit/qxFrameBorder.h"
#include "foundation/qxFileReplace.h"
#include "foundation/qxUTF8.h"
#include "storage/qxText.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/qxFormServices.h"

namespace orv {

namespace {

// Orders by paragraph first and character second, so (5,0) comes before (0,1). Equal points give
// false, which keeps an empty selection from being swapped.
bool PointLess(const TPoint& a, const TPoint& b) {
  return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
}

}  // namespace

// Draws nothing of its own, so the colour given to the scroll box's viewport shows behind the
// paragraphs.
void TTrasparent::DoRefresh(TPaintRgn& /*rgn*/) {}

int32_t TTrasparent::HitTest(int32_t /*x*/, int32_t /*y*/) {
  return 0;
}

TRef<TFrameMemo> AllocFrameMemo(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameMemo> memo = New<TFrameMemo>(frame);
  memo->SetName(name);
  return memo;
}

// The order matters: the text panel needs the scroll box's frame, paragraphs need the text panel,
// and SetColor has no effect until the viewport exists.
TFrameMemo::TFrameMemo(TDrawFrame* frame) : TFrameControl(frame) {
  TControlStyles* styles = TFrameControl::GetControlStyles();
  Font = styles ? styles->TxtFont : TFrameControl::GetControlFont();
  SetTabStop(true);
  ScrollBox = AllocFrameScrollBox(AddFrame(), u"");
  TextPanel = New<TTrasparent>(ScrollBox->AddFrame());
  // EventProc answers this event with a new layout. Dispose must remove the same pair, or the
  // viewport would keep calling a disposed editor.
  ScrollBox->Viewport->GetEvents()->Add(8, this);
  ScrollBox->Content->SetColor(CLA_TRANSPARENT);
  // The mouse goes through the scroll box's panels to the editor; its bars still take it.
  ScrollBox->Viewport->MouseMode = cmm_Transparent;
  ScrollBox->Content->MouseMode = cmm_Transparent;
  Border = New<TFrameBorder>(AddFrame());
  Border->SetBorderStyle(bs_Lowered);
  Border->SetBorderSides(CallSides);
  Border->SetBorderWidth(1);
  Caret = New<TFrameMemoCaret>(this);
  Caret->SetVisible(false);
  Undo = New<TMemoUndo>(this);
  if (styles) SetColor(styles->TxtFone);
  if (UseInputClient) GetTags()->Add(New<TTextMemoInputClient>(this).Detach());
  // The caret's height comes from paragraph 0, which this makes.
  Caret->DoAfterFontChange();
}

void TFrameMemo::Dispose() {
  // This has to run while InputClient is still set, because the form's current client is compared
  // with it before being taken away.
  SetInputClientActive(false);
  // The client, the caret and the undo object may be held elsewhere and outlive the editor, so
  // their pointers back to it are cleared before the references are dropped.
  if (InputClient) InputClient->Memo = nullptr;
  if (Caret) Caret->Memo = nullptr;
  Caret = nullptr;
  if (Undo) Undo->Memo = nullptr;
  if (ScrollBox && ScrollBox->Viewport) ScrollBox->Viewport->GetEvents()->Remove(8, this);
  FreeLines(0, GetCount() - 1);
  Undo = nullptr;
  InputClient = nullptr;
  TFrameControl::Dispose();
}

void TFrameMemo::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameControl::EventProc(sender, eventID, data);
  // The sender is checked so that only this editor's own viewport starts a layout. The wrap width
  // comes from the viewport, so paragraphs are formatted first and the caret is brought into view
  // afterwards.
  if (eventID == 8 && ScrollBox && sender == ScrollBox->Viewport.Get()) {
    DoAlignText();
    CaretPosToScreen(SelLast);
  } else if (eventID == MEMO_MENU_EVENT) {
    if (auto* menu = dynamic_cast<TMenuDesc*>(data)) DoMenuCommand(menu->GetItemValue());
  }
}

int32_t TFrameMemo::DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) {
  // Without the focus the editor reports no hit for the wheel, so it does not scroll just because
  // the pointer is over it.
  if (mouse->Action == mWheel && !fFocused) return 0;
  return TFrameControl::DoMouseHitTest(mouse);
}

void TFrameMemo::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  // A disabled editor drops the mouse data before the base class sees it, so neither the cursor
  // nor the popup menu is touched.
  if (!GetEnabled()) return;
  TFrameControl::DoMouse(mouse);
  mouse->Cursor = 3;
  if (mouse->Action == mUp && mouse->Button == 4) DoPopupMenu(ClientToAbsolute(mouse->Pos.X, mouse->Pos.Y));
}

void TFrameMemo::DoFocusChange() {
  TFrameControl::DoFocusChange();
  if (Caret) {
    Caret->SetVisible(fFocused);
    Caret->ForceRefresh();
  }
  // The points do not change here, so SetSelected stops before telling the undo object and the
  // input client. While focused it still sends MEMO_SELLAST_EVENT, which announces the caret when
  // the focus arrives.
  SetSelected(SelStart, SelLast);
  SetInputClientActive(fFocused);
  Refresh();
}

// Giving up the focus clears the form's client only if it is still this editor's. If another
// control has already put its own there, that one stays.
void TFrameMemo::SetInputClientActive(bool active) {
  TFormServices* services = FindFormServices(this);
  if (!services) return;
  if (active)
    services->SetInputClient(InputClient);
  else if (services->GetInputCllient() == InputClient)
    services->SetInputClient(nullptr);
}

void TFrameMemo::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  if (Border) Border->SetSize(fWidth, fHeight);
  if (ScrollBox) ScrollBox->SetSize(fWidth, fHeight);
}

TFontParams TFrameMemo::GetControlFont() {
  return Font;
}

// Structure.

TFrameMultiline* TFrameMemo::GetMemoLine(int32_t index) {
  // Paragraph 0 is made on demand, so other methods call GetMemoLine(0) only to be sure that one
  // paragraph exists before they index Lines.
  if (Lines.empty()) InsertNewLine(0);
  if (index < 0 || index >= GetCount()) return nullptr;
  return Lines[size_t(index)].Get();
}

// An index equal to GetCount() appends; one outside the range, or a lack of the text panel, gives
// null. The paragraph starts empty with the editor's current font, alignment and wrapping. The
// selection and the layout are not adjusted, which is left to the caller.
TFrameMultiline* TFrameMemo::InsertNewLine(int32_t index) {
  if (index < 0 || index > GetCount() || !TextPanel) return nullptr;
  TRef<TFrameMultiline> line = New<TFrameMultiline>(TextPanel->AddFrame());
  line->SetFont(Font);
  line->SetHAlign(HAlign);
  line->SetWordWrap(WordWrap);
  Lines.insert(Lines.begin() + index, line);
  return line.Get();
}

// Both ends are inclusive and are cut to the existing paragraphs, so FreeLines(0, -1) on an empty
// list does nothing.
void TFrameMemo::FreeLines(int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, GetCount() - 1);
  if (last < first) return;
  // From the end, so that the container shifts as little as it can.
  for (int32_t i = last; i >= first; --i) {
    TFrameMultiline* line = Lines[size_t(i)].Get();
    if (line->fParent) Free(line->fParent->Delete(line->fIndex));
    // Each paragraph's frame leaves its parent's list as the last reference goes: last first.
    Lines[size_t(i)] = nullptr;
  }
  // Until this erase the freed slots are null and GetCount() still counts them, so nothing may
  // walk Lines while the loop above runs.
  Lines.erase(Lines.begin() + first, Lines.begin() + last + 1);
}

// Works through the paragraph's own selection and InDel, so neither the editor's selection nor its
// undo object takes part. The paragraph's selection is left empty at its start.
void TFrameMemo::SetParagraphText(TFrameMultiline* line, const std::u16string& text) {
  line->SetSelected(0, line->GetCount());
  line->InDel(text);
  line->SetSelected(1, 0);
}

// Text.

std::u16string TFrameMemo::GetText() const {
  // Breaks are two characters here but count as one in string positions. With paragraphs "ab" and
  // "cd", the c is at index 4 of this text and at string position 3.
  std::u16string s;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) s += u"\r\n";
    s += Lines[i]->Text;
  }
  return s;
}

std::u16string TFrameMemo::GetLines(int32_t index) const {
  if (index < 0 || index >= GetCount()) return u"";
  return Lines[size_t(index)]->Text;
}

void TFrameMemo::SetLines(int32_t index, const std::u16string& text) {
  // An index outside the list, negative ones included, appends a new paragraph instead of failing.
  if (index < 0 || index >= GetCount()) {
    index = GetCount();
    InsertNewLine(index);
  }
  SetParagraphText(Lines[size_t(index)].Get(), text);
  SetCaretPos(TPoint{int32_t(text.size()), index});
}

// The two ends may be in either order. With "abc" and "def" selected from (1,0) to (2,1), the
// first paragraph gives "bc", the second gives a break and "de".
std::u16string TFrameMemo::GetSelectedText() const {
  TPoint a = SelStart, b = SelLast;
  if (PointLess(b, a)) std::swap(a, b);
  std::u16string s;
  for (int32_t i = std::max(a.Y, 0); i <= b.Y && i < GetCount(); ++i) {
    const std::u16string& t = Lines[size_t(i)]->Text;
    const int32_t from = i == a.Y ? std::clamp(a.X, 0, int32_t(t.size())) : 0;
    const int32_t to = i == b.Y ? std::clamp(b.X, from, int32_t(t.size())) : int32_t(t.size());
    if (i > a.Y) s += u"\r\n";
    s.append(t, size_t(from), size_t(to - from));
  }
  return s;
}

bool TFrameMemo::InsertString(int32_t index, const std::u16string& text) {
  if (index < 0 || index > GetCount()) return false;
  const TPoint savedStart = SelStart, savedLast = SelLast;
  // The batch holds back the layout, so inserting the paragraph and restoring the selection cost
  // one layout in EndUpdate.
  BeginUpdate();
  if (Lines.empty()) {
    InDel(text);
  } else if (TFrameMultiline* line = InsertNewLine(index)) {
    SetParagraphText(line, text);
  }
  DoChange(nullptr);
  // Points at or below the new paragraph move down with their text: with index 1, a caret at (3,1)
  // becomes (3,2). If only one end is that far down, only that end moves and the selection takes
  // in the new paragraph.
  if (savedStart.Y >= index || savedLast.Y >= index) {
    TPoint a = savedStart, b = savedLast;
    if (a.Y >= index) ++a.Y;
    if (b.Y >= index) ++b.Y;
    SetSelected(a, b);
  }
  EndUpdate();
  return true;
}

bool TFrameMemo::AddText(const std::u16string& text) {
  GetMemoLine(0);
  const int32_t last = GetCount() - 1;
  SetCaretPos(TPoint{Lines[size_t(last)]->GetCount(), last});
  // Set before InDel, whose DoChange scrolls to the caret after the layout and then clears the
  // flag.
  ScrollToCaret = true;
  InDel(text);
  return true;
}

bool TFrameMemo::AddNewLine(const std::u16string& text) {
  // The empty paragraph becomes the last one, which is where AddText writes. On an empty list it
  // becomes paragraph 0, so no extra one appears.
  InsertNewLine(GetCount());
  return AddText(text);
}

void TFrameMemo::Clear() {
  // Deleting through InDel lets the undo object see the change and leaves one empty paragraph,
  // never an empty list.
  SelectAll();
  InDel(u"");
}

void TFrameMemo::SelectAll() {
  GetMemoLine(0);
  // With an input client the range is set through it, in string positions. Clear reads SelStart
  // and SelLast straight afterwards, so it depends on the client handing the selection back before
  // it returns.
  if (InputClient) {
    InputClient->SetSelection(TextSelection(0, InputClient->GetTextLength()));
    return;
  }
  const int32_t last = GetCount() - 1;
  SetSelected(TPoint{0, 0}, TPoint{Lines[size_t(last)]->GetCount(), last});
}

bool TFrameMemo::GotoBegining() {
  SetCaretPos(TPoint{0, 0});
  return true;
}

// Replaces the selection and returns the removed text. Typing, clearing and AddText come through
// here, so the undo object is told before the text changes and again once the caret stands.
std::u16string TFrameMemo::InDel(const std::u16string& newText) {
  GetMemoLine(0);
  TPoint a = SelStart, b = SelLast;
  if (PointLess(b, a)) std::swap(a, b);
  if (Undo) Undo->InDel(newText);
  std::u16string oldText;
  if (!(a == b)) oldText = DoDeleteText(a, b);
  const int32_t n = newText.empty() ? 0 : DoInsertText(a, newText);
  // Point a stays valid because nothing before it changed. Inserting "x", a break and "y" at (2,0)
  // in "abcd" gives n = 3 and c = 5, which in "abx" and "ycd" is the caret (1,1).
  const int32_t c = CaretPosToStringPos(a) + n;
  const TPoint caret = StringPosToCaretPos(c);
  if (InputClient && !InputClient->Selection.IsEqual(TextSelection(c, c))) {
    InputClient->SetSelection(TextSelection(c, c));
  } else {
    // The client already stands there (or there is none): the paragraphs still take the caret.
    SelStart = caret;
    SelLast = caret;
    AfterSelectionChanged();
    if (fFocused) PerformEvent(MEMO_SELLAST_EVENT, nullptr);
  }
  if (Undo) Undo->AfterInDel();
  DoChange(nullptr);
  return oldText;
}

// Expects a not to come after b. The first paragraph takes over the tail of the last one, and
// those after it up to b are freed. With "abc", "def", "ghi" from (1,0) to (2,2), "ai" remains and
// "bc", "def", "gh" come back, joined by single kCR characters.
std::u16string TFrameMemo::DoDeleteText(const TPoint& a, const TPoint& b) {
  if (a.Y < 0 || b.Y >= GetCount()) return u"";
  TFrameMultiline* first = Lines[size_t(a.Y)].Get();
  if (a.Y == b.Y) {
    first->SetSelected(a.X + 1, b.X - a.X);
    return first->InDel(u"");
  }
  TFrameMultiline* last = Lines[size_t(b.Y)].Get();
  const int32_t bx = std::clamp(b.X, 0, last->GetCount());
  const std::u16string tail = last->Text.substr(size_t(bx));
  const std::u16string head = last->Text.substr(0, size_t(bx));
  first->SetSelected(a.X + 1, first->GetCount() - a.X);
  std::u16string removed = first->InDel(tail);
  for (int32_t i = a.Y + 1; i < b.Y; ++i) {
    removed += kCR;
    removed += Lines[size_t(i)]->Text;
  }
  // Must follow the loop, which still reads the middle paragraphs. The head and tail of the last
  // one were copied earlier for the same reason.
  FreeLines(a.Y + 1, b.Y);
  removed += kCR;
  removed += head;
  return removed;
}

// Looks for the first break in count characters from the 1-based position first. The result is how
// many characters the break takes, 0 if there is none, and length is what stands before it.
// "ab\r\ncd" from 1 gives length 2 and result 2.
int32_t TFrameMemo::DoScanLine(const std::u16string& text, int32_t first, int32_t count, int32_t& length) {
  ORV_ASSERT(first >= 1, "Line scan before the text");
  first = std::max(first, 1);
  // The sum is done in 64 bits so that a large count cannot overflow before it is cut to the
  // text's size.
  const int32_t end = std::min<int64_t>(int64_t(first) - 1 + count, int32_t(text.size()));
  for (int32_t i = first - 1; i < end; ++i) {
    const char16_t c = text[size_t(i)];
    if (c != kCR && c != kLF) continue;
    length = i - (first - 1);
    if (i + 1 < end) {
      const char16_t d = text[size_t(i + 1)];
      // Two different break characters form one break, in either order, while two equal ones are
      // two breaks with an empty paragraph between them.
      if ((d == kCR || d == kLF) && d != c) return 2;
    }
    return 1;
  }
  length = count;
  return 0;
}

// Inserts one piece per pass and splits the paragraph at each break. "a\r\nb" put into "xy" at 1
// makes "xay", splits it into "xa" and "y", then makes "by". The result is 3, as each break counts
// as one character.
int32_t TFrameMemo::DoInsertText(TPoint p, const std::u16string& text) {
  int32_t inserted = 0;
  int32_t pos = 1;
  const int32_t total = int32_t(text.size());
  for (;;) {
    int32_t length = 0;
    // After a break at the very end pos is total + 1, so the scan covers no characters, finds no
    // break, and the loop ends after an empty insertion.
    const int32_t kind = DoScanLine(text, pos, total - pos + 1, length);
    length = std::clamp(length, 0, total - pos + 1);
    TFrameMultiline* line = GetMemoLine(p.Y);
    if (!line) break;
    p.X = std::clamp(p.X, 0, line->GetCount());
    line->SetSelected(p.X + 1, 0);
    line->InDel(text.substr(size_t(pos - 1), size_t(length)));
    inserted += length;
    if (kind == 0) break;
    // The rest of the paragraph moves to a new one after it.
    const int32_t cut = p.X + length;
    const std::u16string rest = line->Text.substr(size_t(cut));
    line->SetSelected(cut + 1, int32_t(rest.size()));
    line->InDel(u"");
    TFrameMultiline* next = InsertNewLine(p.Y + 1);
    SetParagraphText(next, rest);
    ++inserted;
    p = TPoint{0, p.Y + 1};
    pos += length + kind;
  }
  return inserted;
}

// Selection.

void TFrameMemo::SetSelStart(const TPoint& p) {
  // Cuts the point to an existing paragraph and its length, so stored points can be used as
  // indexes. It tells neither the undo object nor the input client; SetSelected does that.
  GetMemoLine(0);
  const int32_t y = std::clamp(p.Y, 0, std::max(GetCount() - 1, 0));
  const int32_t len = y < GetCount() ? Lines[size_t(y)]->GetCount() : 0;
  SelStart = TPoint{std::clamp(p.X, 0, len), y};
  AfterSelectionChanged();
}

// SelLast is the end where the caret stands and may come before SelStart, so code that needs text
// order swaps copies of the two.
void TFrameMemo::SetSelLast(const TPoint& p) {
  GetMemoLine(0);
  const int32_t y = std::clamp(p.Y, 0, std::max(GetCount() - 1, 0));
  const int32_t len = y < GetCount() ? Lines[size_t(y)]->GetCount() : 0;
  SelLast = TPoint{std::clamp(p.X, 0, len), y};
  AfterSelectionChanged();
  if (fFocused) PerformEvent(MEMO_SELLAST_EVENT, nullptr);
}

void TFrameMemo::SetSelected(const TPoint& a, const TPoint& b) {
  const TPoint oldStart = SelStart, oldLast = SelLast;
  SetSelStart(a);
  SetSelLast(b);
  // The comparison uses the points after they were cut to the text. A call back from the input
  // client with the same selection ends here instead of going round again.
  if (SelStart == oldStart && SelLast == oldLast) return;
  if (Undo) Undo->SetSelected(SelStart, SelLast);
  if (InputClient)
    InputClient->SetSelection(TextSelection(CaretPosToStringPos(SelStart), CaretPosToStringPos(SelLast)));
}

void TFrameMemo::SetCaretPos(const TPoint& p) {
  SetSelected(p, p);
}

// Gives each paragraph its share as a 1-based range whose end is not included; 1 to 1 is empty.
// With "abc" and "de" selected from (1,0) to (1,1), the first gets 2 to 5 and the second 1 to 2.
// Only paragraphs whose range changed are repainted.
void TFrameMemo::AfterSelectionChanged() {
  TPoint a = SelStart, b = SelLast;
  if (PointLess(b, a)) std::swap(a, b);
  for (int32_t i = 0; i < GetCount(); ++i) {
    TFrameMultiline* line = Lines[size_t(i)].Get();
    const int32_t len = line->GetCount();
    int32_t start = 1, last = 1;
    if (i >= a.Y && i <= b.Y && !(a == b)) {
      start = i == a.Y ? a.X + 1 : 1;
      // Past the end takes the paragraph break into the selection, which the paragraph shows by
      // filling its whole width.
      last = i == b.Y ? b.X + 1 : len + 2;
    }
    if (line->SelStart == start && line->SelLast == last) continue;
    line->SelStart = start;
    line->SelLast = last;
    line->Refresh();
  }
}

void TFrameMemo::MoveCaretTo(int32_t stringPos, bool extend) {
  // When extending, SelStart stays as the fixed end and only the caret's end moves.
  if (!extend) SelStart = StringPosToCaretPos(stringPos);
  if (InputClient)
    InputClient->SetSelection(TextSelection(CaretPosToStringPos(SelStart), stringPos));
  else
    SetSelected(SelStart, StringPosToCaretPos(stringPos));
}

// Every paragraph before p counts its length plus one for its break. With "ab" and "cd", (1,1) is
// 3 + 1 = 4. The sum is kept in 64 bits and capped to the largest 32-bit value.
int32_t TFrameMemo::CaretPosToStringPos(const TPoint& p) const {
  int64_t s = 0;
  const int32_t y = std::min(p.Y, GetCount());
  for (int32_t i = 0; i < y; ++i) s += Lines[size_t(i)]->GetCount() + 1;
  if (p.Y >= 0 && p.Y < GetCount()) s += std::min(std::max(p.X, 0), Lines[size_t(p.Y)]->GetCount() + 1);
  return int32_t(std::min<int64_t>(s, 2147483647));
}

TPoint TFrameMemo::StringPosToCaretPos(int32_t s) const {
  TPoint result{0, 0};
  for (int32_t i = 0; i < GetCount() && s >= 0; ++i) {
    const int32_t len = Lines[size_t(i)]->GetCount();
    // A position just past a paragraph's break matches here first as that paragraph's end. Then s
    // becomes 0 and the next paragraph, if there is one, replaces the result with its start.
    // Negative positions, and those beyond the last paragraph's end by more than one, leave (0,0).
    if (len + 1 >= s) result = TPoint{std::min(s, len), i};
    s -= len + 1;
  }
  return result;
}

// True when b is one step before a, as after a Backspace. A break is one step too: from (0,1) to
// (3,0) when paragraph 0 has three characters.
bool TFrameMemo::IsBackSel(const TPoint& a, const TPoint& b) const {
  if (a.Y == b.Y) return a.X == b.X + 1;
  const bool bAtEnd = b.Y >= 0 && b.Y < GetCount() && b.X == Lines[size_t(b.Y)]->GetCount();
  return a.X == 0 && a.Y == b.Y + 1 && bAtEnd;
}

bool TFrameMemo::IsDelSel(const TPoint& a, const TPoint& b) const {
  return IsBackSel(b, a);
}

// Takes a point in absolute coordinates. Even when the result is false, index names the nearest
// paragraph: the first above the text, the last below it.
bool TFrameMemo::LineAtMouse(const TPoint& p, int32_t& index) {
  index = 0;
  if (!TextPanel) return false;
  const TPoint c = AbsoluteToClient(TextPanel.Get(), p);
  if (c.Y < 0) return false;
  if (c.Y >= TextPanel->GetHeight()) {
    index = std::max(GetCount() - 1, 0);
    return false;
  }
  int32_t y = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    // Paragraphs lie one under another from 0, so summing heights finds the one hit: with two of
    // height 20, a y of 20 belongs to the second. The sum matches the panel's height only as
    // DoAlignText left it.
    y += Lines[size_t(i)]->GetHeight();
    if (c.Y < y) {
      index = i;
      return true;
    }
  }
  ORV_ASSERT_FAIL("No paragraph under the point");
  index = std::max(GetCount() - 1, 0);
  return false;
}

// Appearance.

void TFrameMemo::SetFont(const TFontParams& font) {
  Font = font;
  for (TRef<TFrameMultiline>& line : Lines) line->SetFont(font);
  // New heights can push the caret out of view, so the layout in DoChange is followed by a scroll
  // to it.
  ScrollToCaret = true;
  DoChange(nullptr);
  PerformEvent(MEMO_FONT_EVENT, nullptr);
}

void TFrameMemo::SetWordWrap(bool value) {
  if (WordWrap == value) return;
  WordWrap = value;
  for (TRef<TFrameMultiline>& line : Lines) line->SetWordWrap(value);
}

void TFrameMemo::SetHAlign(THAlign value) {
  if (HAlign == value) return;
  for (TRef<TFrameMultiline>& line : Lines) line->SetHAlign(value);
  HAlign = value;
}

void TFrameMemo::SetColor(const TFColorA& color) {
  // The colour is kept by the viewport, since the content panel over it is transparent.
  if (ScrollBox && ScrollBox->Viewport) ScrollBox->Viewport->SetColor(color);
}

TFColorA TFrameMemo::GetColor() const {
  return ScrollBox && ScrollBox->Viewport ? ScrollBox->Viewport->Color : CLA_TRANSPARENT;
}

void TFrameMemo::SetBorder(int32_t width) {
  if (Border) Border->SetBorderWidth(width);
}

int32_t TFrameMemo::GetBorder() const {
  return Border ? Border->BorderWidth : 0;
}

void TFrameMemo::SetSpaces(const TPoint& p) {
  // Kept unscaled; DoAlignText multiplies it by the style's scale each time.
  Spaces = p;
  DoAlignText();
}

bool TFrameMemo::GetUndoLock() const {
  return Undo && Undo->Locked;
}

void TFrameMemo::SetUndoLock(bool value) {
  if (Undo) Undo->Locked = value;
}

// Batching, layout, scrolling.

void TFrameMemo::BeginUpdate() {
  // The size of UpdateCount is the nesting depth, and a negative sign means a change is waiting.
  // Two BeginUpdate calls give 2, a change makes it -2, and two EndUpdate calls bring it to -1 and
  // 0.
  UpdateCount += UpdateCount >= 0 ? 1 : -1;
}

void TFrameMemo::EndUpdate() {
  ORV_ASSERT(UpdateCount != 0, "EndUpdate without BeginUpdate");
  if (UpdateCount > 0) {
    --UpdateCount;
  } else if (UpdateCount < 0) {
    ++UpdateCount;
    // While an outer batch is open the count is still negative and DoChange returns at once. Only
    // the outermost EndUpdate reaches 0 and does the work.
    DoChange(nullptr);
  }
}

void TFrameMemo::DoChange(TRefObject* data) {
  if (UpdateCount > 0) {
    UpdateCount = -UpdateCount;
    return;
  }
  if (UpdateCount < 0) return;
  // The layout comes before the scroll, which needs the paragraphs' new places, and the base class
  // is told last, when both are settled.
  DoAlignText();
  if (ScrollToCaret) {
    CaretPosToScreen(SelLast);
    ScrollToCaret = false;
  }
  TFrameControl::DoChange(data);
}

void TFrameMemo::DoAlignText() {
  // Sizing the viewport below can bring its event back to EventProc, which calls this method
  // again; the flag stops that.
  if (FAligning || !ScrollBox || !TextPanel) return;
  FAligning = true;
  TControlStyles* styles = GetControlStyles();
  const double scale = styles ? styles->ScaleX : 1.0;
  // Scaled margins drop their fraction: 3 at a scale of 1.5 is 4. Wrapping then gets the
  // viewport's width less both sides, so 200 leaves 192.
  const int32_t sx = int32_t(std::trunc(Spaces.X * scale)), sy = int32_t(std::trunc(Spaces.Y * scale));
  TextPanel->SetOrigin(sx, sy);
  const int32_t wrapWidth = ScrollBox->Viewport->GetWidth() - 2 * sx;
  int32_t y = 0, textWidth = 0;
  for (TRef<TFrameMultiline>& line : Lines) {
    line->SetOrigin(0, y);
    // The height is known only after formatting, so each paragraph is formatted before the next
    // one's origin is worked out.
    line->Format(WordWrap ? wrapWidth : FORMAT_REQUIRED_WIDTH);
    y += line->GetHeight();
    textWidth = std::max(textWidth, line->GetWidth());
  }
  TextPanel->SetSize(textWidth, y);
  TFramePanel* content = ScrollBox->Content.Get();
  content->SetSize(textWidth + 2 * sx, y + 2 * sy);
  // The viewport grows to the whole content, so no vertical offset is needed, and the control adds
  // its border above and below.
  if (AutoHeight) {
    ScrollBox->Viewport->SetSize(content->GetWidth(), content->GetHeight());
    content->SetOrigin(content->GetOrigin().X, 0);
    SetSize(fWidth, content->GetHeight() + 2 * GetBorder());
  }
  if (!Lines.empty()) {
    TScrollParams v = ScrollBox->VParams;
    v.Small = Lines[0]->GetLineHeight();
    ScrollBox->SetVParams(v);
  }
  if (Caret) Caret->DoAfterCaretChange();
  FAligning = false;
}

int32_t TFrameMemo::GetRequiredHeight(int32_t width) {
  if (!AutoHeight) return TFrameControl::GetRequiredHeight(width);
  TControlStyles* styles = GetControlStyles();
  const double scale = styles ? styles->ScaleX : 1.0;
  const int32_t sx = int32_t(std::trunc(Spaces.X * scale)), sy = int32_t(std::trunc(Spaces.Y * scale));
  // Both vertical margins plus the height each paragraph needs at the width left between the side
  // margins: with margins of 4 and two paragraphs of 20, 48.
  int32_t h = 2 * sy;
  for (TRef<TFrameMultiline>& line : Lines) h += line->GetRequiredHeight(width - 2 * sx);
  return h;
}

void TFrameMemo::CaretPosToScreen(const TPoint& p) {
  if (!ScrollBox || p.Y < 0 || p.Y >= GetCount()) return;
  TFrameMultiline* line = Lines[size_t(p.Y)].Get();
  TFramePanel* content = ScrollBox->Content.Get();
  TFramePanel* viewport = ScrollBox->Viewport.Get();
  const TRect c = line->CharRect(p.X + 1);
  // The character and the viewport are both converted to the content panel's coordinates, so they
  // can be compared whatever the scroll offset.
  const TPoint tl = AbsoluteToClient(content, line->ClientToAbsolute(c.Left, c.Top));
  const TRect r{tl.X, tl.Y, tl.X + (c.Right - c.Left), tl.Y + (c.Bottom - c.Top)};
  const TPoint vo = AbsoluteToClient(content, viewport->ClientToAbsolute(0, 0));
  const TRect v{vo.X, vo.Y, vo.X + viewport->GetWidth(), vo.Y + viewport->GetHeight()};
  if (r.Left >= v.Left && r.Right <= v.Right && r.Top >= v.Top && r.Bottom <= v.Bottom) return;
  int32_t ox = content->GetOrigin().X, oy = content->GetOrigin().Y;
  const int32_t vw = v.Right - v.Left, vh = v.Bottom - v.Top;
  // The origin is the negative of the scroll offset. With a viewport 100 high, a caret bottom at
  // 250 and a space of 2, oy is -154 and the caret ends at 96. The top and left tests come later,
  // so they win when the character does not fit.
  if (r.Bottom > v.Bottom) oy = -r.Bottom + vh - 2 * Spaces.Y;
  if (r.Top < v.Top) oy = -r.Top + Spaces.Y;
  if (r.Right > v.Right) ox = -r.Right + vw - 2 * Spaces.X;
  if (r.Left < v.Left) ox = -r.Left + Spaces.X;
  const int32_t ew = content->GetWidth() - vw, eh = content->GetHeight() - vh;
  if (-ox == Spaces.X) ox = 0;
  if (-oy == 2 * Spaces.Y) oy = 0;
  if (ox + ew - 1 == Spaces.X) ox = -ew;
  if (ox > -Spaces.X) ox = 0;
  if (oy > -Spaces.Y) oy = 0;
  // Content smaller than the viewport stays at 0, and so does an axis without a visible scroll
  // bar, whatever was worked out above.
  if (ew < 0) ox = 0;
  if (eh < 0) oy = 0;
  if (!ScrollBox->HScrollBar || !ScrollBox->HScrollBar->GetVisible()) ox = 0;
  if (!ScrollBox->VScrollBar || !ScrollBox->VScrollBar->GetVisible()) oy = 0;
  content->SetOrigin(ox, oy);
}

// Files.

bool TFrameMemo::LoadFromFile(const std::u16string& fileName, uint32_t codePage) {
  // Without a ReadFile callback the stream is null, and LoadFromStream then fails in its usual
  // way.
  TRef<TStream> stream = ReadFile ? ReadFile(fileName) : nullptr;
  return LoadFromStream(stream.Get(), codePage);
}

bool TFrameMemo::LoadFromStream(TStream* stream, uint32_t /*codePage*/) {
  TText text;
  const bool ok = stream && ReadText(text, stream, false);
  // The lock is read from the old undo object, since a new one replaces it at the end. A failed
  // read still empties the editor and its undo history.
  const bool savedLock = GetUndoLock();
  BeginUpdate();
  SetUndoLock(true);
  Clear();
  if (ok) {
    TTextRange range{0, 0};
    int32_t index = 0;
    while (text.NextLine(range)) {
      // Clear has left paragraph 0 in place, so the first line fills it and later ones are
      // appended.
      TFrameMultiline* line = index == 0 ? GetMemoLine(0) : InsertNewLine(GetCount());
      if (RangeLen(range) > 0) SetParagraphText(line, text.GetString(range));
      ++index;
    }
    const uint8_t lastByte = text.GetChar(text.Len - 1);
    // A break at the end of the text opens an empty last paragraph, so SaveToStream, which writes
    // breaks only between paragraphs, puts it out again.
    if (text.Len > 0 && (lastByte == 13 || lastByte == 10)) InsertNewLine(GetCount());
  }
  SetCaretPos(TPoint{0, 0});
  EndUpdate();
  // A fresh undo object starts with no history, so undo cannot go back to the text before the
  // load.
  Undo = New<TMemoUndo>(this);
  Undo->Locked = savedLock;
  return ok;
}

bool TFrameMemo::SaveToFile(const std::u16string& fileName, bool withBOM) {
  if (!WriteFile) return false;
  TFileReplacement replacement;
  TStream* stream = replacement.BeginThrough(fileName, WriteFile);
  if (!stream) return false;
  if (!SaveToStream(stream, withBOM)) return false;  // the replacement deletes the new file
  // Reached only after every byte was accepted, so a partly written file is not committed.
  return replacement.Commit();
}

bool TFrameMemo::SaveToStream(TStream* stream, bool withBOM) {
  if (!stream) return false;
  // Standard UTF-8 for a file other programs read: a surrogate pair is one four-byte character.
  std::string out;
  if (withBOM) out = UTF8Prefix;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    const std::u16string& text = Lines[i]->Text;
    // ReadCodePoint moves k on itself, by two for a surrogate pair, which is why the loop has no
    // step of its own.
    for (size_t k = 0; k < text.size();) AppendCodePointUTF8(out, ReadCodePoint(text, k));
  }
  const TBytes bytes(out.begin(), out.end());
  // WriteFully takes a 32-bit count, so a larger text is refused before anything is written.
  if (bytes.size() > size_t(2147483647)) return false;
  try {
    return stream->WriteFully(bytes, 0, int32_t(bytes.size())) == int32_t(bytes.size());
  } catch (const Exception&) {
    // A stream that raises on a failed write reports it as a failed save.
    return false;
  }
}

}  // namespace orv
