/*
 * Implements a single-line text editor drawn inside a frame, with its text store, undo history,
 * input-method client and context menu. An edit selects a range and then passes through InDel,
 * which tells the history first, changes the store, moves the caret and reports the change. The
 * store keeps a laid-out text element and a table of caret x positions, both dropped on a text
 * change and rebuilt on demand. UpdateCaret follows a change of text, selection, size or focus: it
 * settles the scroll offset that painting and hit testing share. The editor holds its history and
 * input client, which point back at it until Dispose clears those pointers.
 */
#include "dialogs/qxStdFrameEdit.h"

#include <algorithm>

#include "app/qxClipbrd.h"
#include "app/qxTimer2.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "toolkit/qxFormServices.h"

namespace orv {

// The caret is lit for this long and then dark for as long, in the units of AppTimeGetTime. Zero
// or less leaves it steadily lit.
int32_t CARETBLINKTIME = 500;
// The step of horizontal scrolling. UpdateCaret cuts it to the editor's width and takes no steps
// when it is zero or less.
int32_t DELTASCROLLEDIT = 64;
int32_t REPEATDELAY = 500;
int32_t REPEATSPEED = 100;

// The template of the context menu, owned by this unit. MakeContextMenu copies it for each
// showing, so the state of one editor does not reach another's menu.
TMenuDesc* EDITCONTEXTMENU = nullptr;

namespace {

constexpr uint16_t kBackspace = 8;
constexpr uint16_t kDelete = 46;
constexpr uint16_t kInsert = 45;
constexpr uint16_t kApps = 93;
// Wider lines are drawn by their visible part.
constexpr int32_t kWholeRunWidth = 8192;

// The item values 1 to 7 are the contract with MakeContextMenu, which enables items by value, and
// with DoMenuAction, which carries them out. Renumbering an item means changing all three.
void StartStdFrameEdit() {
  TRef<TMenuDesc> menu = New<TMenuDesc>(u"EditContextMenu");
  menu->AddItemValue(u"Undo", 1, true)
      ->AddItemValue(u"Redo", 2, true)
      ->AddDiv()
      ->AddItemValue(u"Cut", 3, true)
      ->AddItemValue(u"Copy", 4, true)
      ->AddItemValue(u"Paste", 5, true)
      ->AddItemValue(u"Delete", 6, true)
      ->AddDiv()
      ->AddItemValue(u"Select All", 7, true);
  // Detach moves the reference into the plain global pointer, so the menu outlives this function
  // until EndStdFrameEdit frees it.
  EDITCONTEXTMENU = menu.Detach();
}

void EndStdFrameEdit() {
  Free(EDITCONTEXTMENU);
  EDITCONTEXTMENU = nullptr;
}

TUnitRegistration StdFrameEditUnit(uo_qxStdFrameEdit, "qxStdFrameEdit", StartStdFrameEdit, EndStdFrameEdit);

// Compares the whole set of held keys, so Ctrl+Shift does not pass for Ctrl alone.
bool ExactShift(TShiftState shift, TShiftState wanted) {
  return GetKeyboardShift(shift) == wanted;
}

TRect ClipTo(const TRect& r, const TRect& clip) {
  TRect out{0, 0, 0, 0};
  IntersectRect(out, r, clip);
  return out;
}

}  // namespace

// Decides the word borders for double-click and word moves. Below 0x80 just the ASCII digits and
// letters count, so the underscore splits "foo_bar" into two words; from 0x80 up every code unit
// counts as part of a word.
bool IsEditWordChar(char16_t c) {
  if (c > 0xFF) return true;
  if (c <= 0x2F) return false;
  if (c >= 0x3A && c <= 0x40) return false;
  if (c >= 0x5B && c <= 0x60) return false;
  if (c >= 0x7B && c <= 0x7F) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Text store

TTextStore::TTextStore(TDrawFrame* frame, const TFontParams& font) : fFrame(frame), fFont(font) {
  ORV_ASSERT(frame != nullptr, "TTextStore needs a frame");
  if (fFrame) fFontSize = fFrame->GetFontSize(fFont);
}

void TTextStore::Dispose() {
  fElement = nullptr;
  TRefObject::Dispose();
}

// Password text has one mask character for each UTF-16 unit, so caret positions in the shown and
// the real text agree.
std::u16string TTextStore::GetShownText() const {
  if (fPassChar == 0) return fText;
  return std::u16string(fText.size(), fPassChar);
}

// Builds the element on first use after a Reset. Empty text has no element, so callers must test
// for nil.
TTextElement* TTextStore::GetTextElem() {
  if (!fElement && fFrame && !fText.empty()) {
    const std::u16string shown = GetShownText();
    // The element's character positions start at 1, unlike the zero-based positions of the editor.
    fElement = fFrame->AllocText(shown, 1, int32_t(shown.size()), fFont, rdoNone);
  }
  return fElement.Get();
}

// Entry i is the x of the caret before character i, and the last entry is the width of the text.
// "abc" has four entries; empty text has the single entry 0. An empty table means it must be built
// again, and a built one has at least one entry, so back() is valid on the result.
const std::vector<int32_t>& TTextStore::GetCaretTable() {
  if (fCaretTable.empty()) {
    if (TTextElement* e = GetTextElem()) e->GetCaretOffsets(fCaretTable);
    // An element that answered for fewer characters than the text holds keeps its last x for the
    // rest, so that every position has one.
    const int32_t last = fCaretTable.empty() ? 0 : fCaretTable.back();
    fCaretTable.resize(fText.size() + 1, last);
    fCaretTable[0] = 0;
    fCaretTableSorted = std::is_sorted(fCaretTable.begin(), fCaretTable.end());
  }
  return fCaretTable;
}

bool TTextStore::IsCaretTableSorted() {
  // Called for its side effect: the flag is set while the table is built and would be stale
  // without it.
  GetCaretTable();
  return fCaretTableSorted;
}

int32_t TTextStore::GetWidth() {
  return GetCaretTable().back();
}

// Pos counts from 1 here: for "abc", 1 gives x 0 and 4 gives the full width. Anything below 1
// gives 0 and anything above 4 is treated as 4.
int32_t TTextStore::GetCaretPos(int32_t pos) {
  if (pos < 1 || fText.empty()) return 0;
  pos = std::min(pos, int32_t(fText.size()) + 1);
  return GetCaretTable()[size_t(pos - 1)];
}

void TTextStore::Draw(TDrawSurface* surface, const TPoint& origin, const TRect& clip) {
  if (TTextElement* e = GetTextElem()) surface->TextElementOut(e, origin, clip);
}

void TTextStore::SetText(const std::u16string& text) {
  fText = text;
  Reset();
}

void TTextStore::SetFont(const TFontParams& font) {
  // A change of colours alone keeps the element and the caret table, which saves laying out the
  // text again.
  const bool sameMetrics = font.Name == fFont.Name && font.Size == fFont.Size && font.Style == fFont.Style;
  if (sameMetrics) {
    SetColors(font.Colors);
    return;
  }
  fFont = font;
  Reset();
  if (fFrame) fFontSize = fFrame->GetFontSize(fFont);
}

void TTextStore::SetColors(const TFontColors& colors) {
  fFont.Colors = colors;
  // The live element carries its own copy of the font, so it is recoloured too; otherwise the old
  // colours would stay until the next Reset.
  if (fElement) fElement->Font.Colors = colors;
}

void TTextStore::SetPassChar(char16_t c) {
  if (fPassChar == c) return;
  fPassChar = c;
  Reset();
}

void TTextStore::Reset() {
  fElement = nullptr;
  fCaretTable.clear();
}

// Replaces Count characters at Pos and returns the position after the inserted text. A negative
// count takes the characters before Pos: position 5 with count -2 becomes position 3 with count 2.
// Both values are then clamped to the text.
int32_t TTextStore::InDel(int32_t pos, int32_t count, const std::u16string& newText) {
  const int32_t len = int32_t(fText.size());
  if (count < 0) {
    pos += count;
    count = -count;
  }
  pos = std::clamp(pos, 0, len);
  count = std::clamp(count, 0, len - pos);
  fText.replace(size_t(pos), size_t(count), newText);
  Reset();
  return pos + int32_t(newText.size());
}

// ---------------------------------------------------------------------------------------------
// Undo history

TStdUndo::TStdUndo(TFrameEditText* editor) : TEditTextUndo(editor) {
  ORV_ASSERT(editor != nullptr, "TStdUndo needs an editor");
}

void TStdUndo::AfterConstruction() {
  // The object installs itself in its editor here, so creating a TStdUndo is enough to replace the
  // editor's history.
  TEditTextUndo::AfterConstruction();
  // The editor holds its history; the reference New hands back is the creator's.
  if (fEditor) fEditor->SetUndo(TRef<TEditTextUndo>(this));
}

// Turns an age into an array index, 0 being the newest entry. With three entries, age 0 is index 2
// and age 2 is index 0; an age outside the history gives -1.
int32_t TStdUndo::GetItem(int32_t index) const {
  const int32_t i = fCount - index - 1;
  return i >= 0 && index >= 0 ? i : -1;
}

int32_t TStdUndo::AllocItem() {
  // Capacity grows 4, 8, 16 and so on. The resize may move the items, so a reference to an entry
  // must be taken after this call, not before.
  if (fCount >= int32_t(fItems.size())) fItems.resize(fItems.empty() ? 4 : fItems.size() * 2);
  fItems[size_t(fCount)] = TItem{};
  return fCount++;
}

// The undone entries are the newest ones, so lowering the count discards them. Their slots stay in
// the array and are cleared when AllocItem hands them out again.
void TStdUndo::DropRedo() {
  if (fRedoCount > 0) {
    fCount -= fRedoCount;
    fRedoCount = 0;
  }
}

// Records the replacement of the editor's current selection by NewText, and must run before the
// store changes because it reads the selected text. Edits made by Undo itself are let through
// unrecorded.
bool TStdUndo::InDel(const std::u16string& newText) {
  if (fBusy > 0 || !fEditor) return true;
  // The redo entries go first, so that age 0 below is the last edit still in force.
  DropRedo();
  const int32_t caret = fEditor->fCaret;
  const int32_t anchor = fEditor->fAnchor;
  const int32_t start = std::min(anchor, caret);
  const int32_t sel = anchor - caret;
  const int32_t newest = GetItem(0);
  // Typing on from the end of the last edit lengthens that entry. After "a" at position 0 the
  // entry has Pos 0 and Len 1, so "b" at position 1 makes Len 2, and one undo removes both.
  if (fMergeState == 1 && sel == 0 && newest >= 0) {
    TItem& item = fItems[size_t(newest)];
    if (start == item.Pos + item.Len) {
      item.Len += int32_t(newText.size());
      return true;
    }
  }
  // Joins repeated Backspace. Deleting "d" and then "c" from the end of "abcd" first records Pos 3
  // with text "d"; the second deletion has its caret at 3, so the entry becomes Pos 2 with text
  // "cd".
  if (fMergeState == 2 && newText.empty() && newest >= 0) {
    TItem& item = fItems[size_t(newest)];
    if (item.Len == 0 && item.Forward && item.Pos == caret) {
      item.Text = fEditor->GetSelText() + item.Text;
      item.Pos -= 1;
      fMergeState = 1;
      return true;
    }
  }
  const int32_t i = AllocItem();
  TItem& item = fItems[size_t(i)];
  item.Text = fEditor->GetSelText();
  item.Pos = start;
  // Remembers that the caret stood at the right end of the selection, so that Undo can select the
  // restored text in the same direction.
  item.Forward = sel < 0;
  item.Len = int32_t(newText.size());
  fMergeState = 1;
  return true;
}

// Called before the editor takes the new selection, so fEditor still holds the old one. Moving the
// caret ends the merging of typed text and discards the redo entries.
void TStdUndo::SetSel(int32_t caret, int32_t anchor) {
  if (fBusy > 0 || !fEditor) return;
  DropRedo();
  // State 2 means that a bare caret has just selected the one character before it, which is how
  // Backspace begins. State 1, set by InDel, means the last event was an edit; state 0 means
  // nothing may be merged.
  fMergeState = (caret == anchor + 1 && fEditor->fCaret == caret && fEditor->fAnchor == caret) ? 2 : 0;
}

// Entries stay in place and fRedoCount tells how many of the newest are undone. With three entries
// two undos use indexes 2 and 1, and a redo then lowers the count to 1 and uses index 1 again.
bool TStdUndo::Undo(bool redo) {
  if (fBusy > 0 || !fEditor) return false;
  if (redo) {
    if (fRedoCount <= 0) return false;
    --fRedoCount;
  }
  const int32_t i = GetItem(fRedoCount);
  if (i < 0) return false;
  {
    // While this is raised, the edit and the selection changes below pass through the history
    // without being recorded or dropping redo entries.
    ++fBusy;
    auto unbusy = MakeScopeGuard([this] { --fBusy; });
    TItem& item = fItems[size_t(i)];
    const int32_t pos = item.Pos;
    const std::u16string text = item.Text;
    const bool forward = item.Forward;
    // Swaps the entry with the text, so that one entry serves both directions. Typed "ab" is held
    // as Len 2 with empty text; undoing it removes "ab" and leaves Len 0 with text "ab", which a
    // redo puts back.
    const std::u16string removed = fEditor->InDelEx(pos, item.Len, text);
    if (forward)
      fEditor->SetSel(pos + int32_t(text.size()), pos);
    else
      fEditor->SetSel(pos, pos + int32_t(text.size()));
    // The editor may have been handed a new history meanwhile; the entry is still ours.
    fItems[size_t(i)].Text = removed;
    fItems[size_t(i)].Len = int32_t(text.size());
  }
  if (!redo) ++fRedoCount;
  // Typing after an undo or redo starts an entry of its own.
  fMergeState = 0;
  return true;
}

bool TStdUndo::CanUndo(bool redo) {
  if (fBusy > 0) return false;
  if (redo) return fRedoCount > 0;
  return GetItem(fRedoCount) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Input client

void TEditInputClient::SetSelection(const TTextSelection& sel) {
  // SetSelInt neither repaints nor reports a change, so a selection set by the input method stays
  // quiet.
  if (fEditor) fEditor->SetSelInt(sel.Caret, sel.Anchor);
  TTextInputClient::SetSelection(sel);
}

bool TEditInputClient::ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) {
  // What the input method commits or marks is typing: a read-only editor takes none of it, and
  // control characters are left out as they are of typed keys.
  if (!fEditor || fEditor->fReadOnly) return false;
  std::u16string typed;
  typed.reserve(text.size());
  for (char16_t c : text)
    if (c >= 0x20) typed.push_back(c);
  // Empty text with a positive length is a deletion and goes on; with nothing to insert or remove
  // there is no edit.
  if (typed.empty() && len <= 0) return false;
  fEditor->InDelEx(start, len, typed);
  return true;
}

std::u16string TEditInputClient::GetSubString(int32_t start, int32_t len) {
  if (!fEditor) return {};
  const std::u16string& t = fEditor->GetText();
  const int32_t n = int32_t(t.size());
  start = std::clamp(start, 0, n);
  len = std::clamp(len, 0, n - start);
  return t.substr(size_t(start), size_t(len));
}

int32_t TEditInputClient::GetTextLength() {
  return fEditor ? int32_t(fEditor->GetText().size()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Editor

TRef<TFrameEditText> AllocFrameEditText(TDrawFrame* frame, const std::u16string& name) {
  TRef<TFrameEditText> edit = New<TFrameEditText>(frame);
  edit->SetName(name);
  return edit;
}

TFrameEditText::TFrameEditText(TDrawFrame* frame) : TFrameControl(frame) {
  fStore = New<TTextStore>(frame, GetControlFont());
  if (TControlStyles* styles = GetControlStyles()) fBkColor = styles->TxtFone;
  // With alpha zero DoPaint fills no background, while the colour's other channels still decide
  // how the caret looks.
  fBkColor.A = 0;
  fTabStop = true;
  fInputClient = New<TEditInputClient>(this);
}

// The order matters: the input client is withdrawn from the window while fInputClient is still
// set, because SetInputClientActive compares against it. The back pointers are cleared before the
// references are dropped, as someone else may still hold the client or the history.
void TFrameEditText::Dispose() {
  while (fAnimCount > 0) StopAnimate();
  SetInputClientActive(false);
  if (fInputClient) fInputClient->fEditor = nullptr;
  fInputClient = nullptr;
  if (fUndo) fUndo->fEditor = nullptr;
  fUndo = nullptr;
  fStore = nullptr;
  TFrameControl::Dispose();
}

void TFrameEditText::SetText(const std::u16string& text) {
  fScroll = 0;
  // Setting the text is an ordinary edit of the whole range: it enters the undo history unless
  // fUndoOff is set, leaves the caret at the end and reports a change.
  InDelEx(0, int32_t(GetText().size()), text);
  UpdateCaret();
}

void TFrameEditText::SetPassChar(char16_t c) {
  if (c < 0x20) c = 0;
  if (fPassChar == c) return;
  fPassChar = c;
  fStore->SetPassChar(c);
  UpdateCaret();
}

void TFrameEditText::SelectAll() {
  SetSel(int32_t(GetText().size()), 0);
}

// Clamps both ends to the text, so callers may pass positions such as -1 or one past the end.
// Returns whether anything changed and leaves repainting and reporting to the caller.
bool TFrameEditText::SetSelInt(int32_t caret, int32_t anchor) {
  const int32_t len = int32_t(GetText().size());
  caret = std::clamp(caret, 0, len);
  anchor = std::clamp(anchor, 0, len);
  if (caret == fCaret && anchor == fAnchor) return false;
  // The history must hear of the move before the fields change, because it compares the new
  // selection with the old.
  if (fUndo && !fUndoOff) fUndo->SetSel(caret, anchor);
  fCaret = caret;
  fAnchor = anchor;
  // The qualified call reaches the base method; the override in TEditInputClient would call back
  // into SetSelInt.
  if (fInputClient) fInputClient->TTextInputClient::SetSelection(TTextSelection{anchor, caret});
  return true;
}

void TFrameEditText::SetSel(int32_t caret, int32_t anchor) {
  const bool changed = SetSelInt(caret, anchor);
  UpdateCaret();
  if (changed || fReportEverySel) DoChange(nullptr);
}

// The quiet form of SetSel: a changed selection is reported just when fReportEverySel is set. The
// caret is put at Start and the anchor at the far end.
void TFrameEditText::SetSelLen(int32_t start, int32_t length) {
  const bool changed = SetSelInt(start, start + length);
  UpdateCaret();
  if (changed && fReportEverySel) DoChange(nullptr);
}

void TFrameEditText::MoveSel(TShiftState shift, int32_t pos) {
  // With Shift the anchor stays and the selection stretches; without it both ends move and the
  // selection collapses.
  if (shift.Contains(ssShift))
    SetSel(pos, fAnchor);
  else
    SetSel(pos, pos);
}

std::u16string TFrameEditText::GetSelText() const {
  const int32_t a = std::min(fAnchor, fCaret);
  const int32_t b = std::max(fAnchor, fCaret);
  return GetText().substr(size_t(a), size_t(b - a));
}

std::u16string TFrameEditText::GetClipboardText() const {
  // A masked editor gives out an empty string, so Cut and Copy do not reveal the typed text.
  return fPassChar != 0 ? std::u16string() : GetSelText();
}

void TFrameEditText::InDel(const std::u16string& text) {
  // The history records the old text first and can refuse the edit by returning false, in which
  // case nothing changes.
  if (!fUndoOff && !GetUndo()->InDel(text)) return;
  const int32_t start = std::min(fAnchor, fCaret);
  const int32_t end = fStore->InDel(start, std::abs(fCaret - fAnchor), text);
  // The fields are set directly rather than through SetSelInt, which would tell the history of a
  // caret move and so stop the next typed character from joining this entry.
  fCaret = end;
  fAnchor = end;
  if (fInputClient) fInputClient->TTextInputClient::SetSelection(TTextSelection{end, end});
  UpdateCaret();
  DoChange(nullptr);
}

std::u16string TFrameEditText::InDelEx(int32_t start, int32_t length, const std::u16string& text) {
  // If the range is already the selection the history hears of no move, so input-method text put
  // in at the caret can still join the entry before it.
  SetSelInt(start + length, start);
  std::u16string old = GetSelText();
  InDel(text);
  return old;
}

void TFrameEditText::SetBkColor(const TFColorA& color) {
  if (fBkColor.IsEqual(color, false)) return;
  fBkColor = color;
  Refresh();
}

void TFrameEditText::SetClipInflate(const TRect& r) {
  const bool bothEmpty = IsRectEmpty(r) && IsRectEmpty(fClipInflate);
  if (bothEmpty || r == fClipInflate) return;
  // The refresh asks for the paint region anew, so the old area and the new are both repainted.
  fClipInflate = r;
  Refresh();
}

void TFrameEditText::SetAlignment(THTextAlign align) {
  if (fAlign == align) return;
  fAlign = align;
  Refresh();
}

// The caret is one scaled unit wide and centred on its x, so it sticks out at both ends of the
// text. With a unit of 3 the area grows by at least 1 on the left and 2 on the right.
TRect TFrameEditText::GetPaintRect() {
  const int32_t d = IScaleX(1);
  const int32_t e = d / 2;
  return TRect{-std::max(e, fClipInflate.Left), -fClipInflate.Top,
               fWidth + std::max(d - e, fClipInflate.Right), fHeight + fClipInflate.Bottom};
}

int32_t TFrameEditText::GetAlignOffs() {
  // Text that is scrolled fills the editor, so alignment has no room to act.
  if (fAlign == hta_Left || fScroll != 0 || !fStore) return 0;
  const TRect r = GetPaintRect();
  // One pixel is kept back for the caret. With a paint width of 200 and text 99 wide the spare is
  // 100: right alignment shifts by 100, centring by 50.
  const int32_t spare = std::max(0, (r.Right - r.Left) - fStore->GetWidth() - 1);
  return fAlign == hta_Right ? spare : spare / 2;
}

// Returns the caret position nearest to X. It may be -1 left of the text or one more than the
// length past its end; the selection methods clamp it.
int32_t TFrameEditText::GetCharAtPos(int32_t x, int32_t /*y*/) {
  if (!fFrame) return 0;
  const int32_t e = x + fScroll - GetAlignOffs();
  const int32_t len = int32_t(GetText().size());
  const std::vector<int32_t>& xs = fStore->GetCaretTable();
  // The first caret at or right of X, then the nearer of it and the one before.
  int32_t i = 0;
  // Binary search needs ascending positions; otherwise the first match is found by walking the
  // table.
  if (fStore->IsCaretTableSorted())
    i = int32_t(std::lower_bound(xs.begin(), xs.end(), e) - xs.begin());
  else
    while (i <= len && xs[size_t(i)] < e) ++i;
  if (i > len) return len + 1;
  const int32_t prev = i > 0 ? xs[size_t(i - 1)] : 0;
  // With carets at 0, 10 and 20, x 14 finds 20 first but lies nearer to 10, giving position 1; 16
  // gives 2. The tie at 15 goes to the left.
  return xs[size_t(i)] - e >= e - prev ? i - 1 : i;
}

void TFrameEditText::UpdateCaret() {
  if (fFocused) {
    const int32_t cx = std::max(0, CaretX(fCaret));
    int32_t w = fWidth - 1;
    // An editor that has no width yet counts as very wide, so the text is not scrolled before it
    // is sized.
    if (w <= 0) w = 134217727;
    const int32_t over = fStore->GetWidth() - w;
    if (over <= 0) {
      fScroll = 0;
    } else {
      // After a deletion or a widening the old offset may lie past the end of the text; this pulls
      // it back.
      if (fScroll > over) fScroll = over;
      // With text 500 wide, a view of 200 and the caret at the end, the offset goes 64, 128, 192,
      // 256, 300. Limiting the targets to Over lets the loops end, and a step of zero would make
      // them run for ever, hence the test below.
      const int32_t step = std::min(DELTASCROLLEDIT, w);
      if (step > 0) {
        while (std::min(cx, over) < fScroll) fScroll = std::max(fScroll - step, 0);
        while (std::min(cx - w, over) > fScroll) fScroll = std::min(fScroll + step, over);
      }
    }
    fCaretX = cx - fScroll;
    // Restarting the blink shows the caret at once after each move or edit.
    fBlinkStart = AppTimeGetTime();
    fCaretShown = true;
  } else {
    fCaretShown = false;
  }
  TFormServices* services = FindFormServices(this);
  // The flag holds the state last sent. A focused editor sends its caret place each time; one that
  // lost the focus sends a single update with the flag off and then keeps silent.
  if (services && (fFocused || fInputParams.Flag)) {
    fInputParams.Flag = fFocused;
    if (fFocused) {
      const TPoint abs = fFrame ? fFrame->fAbsPos : TPoint{0, 0};
      fInputParams.Position = TPoint{abs.X + GetAlignOffs() + fCaretX, abs.Y};
      fInputParams.Font = GetControlFont();
    }
    services->SetInputParams(fInputParams);
  }
  Refresh();
}

TEditTextUndo* TFrameEditText::GetUndo() {
  // The result is dropped on purpose: the new history stores itself in fUndo through
  // AfterConstruction and SetUndo.
  if (!fUndo) New<TStdUndo>(this);
  return fUndo.Get();
}

void TFrameEditText::SetUndo(TRef<TEditTextUndo> undo) {
  TRef<TEditTextUndo> old = ReplaceUndo(std::move(undo));
  // A replaced history may be held elsewhere, so it is cut off from the editor. Setting the same
  // one again must leave its pointer alone.
  if (old && old.Get() != fUndo.Get()) old->fEditor = nullptr;
}

TRef<TEditTextUndo> TFrameEditText::ReplaceUndo(TRef<TEditTextUndo> undo) {
  TRef<TEditTextUndo> old = std::move(fUndo);
  fUndo = std::move(undo);
  return old;
}

void TFrameEditText::StartAnimate() {
  // Starts are counted, and just the first one begins the chain of pulses. DoAnimate asks for the
  // next pulse until the count is back at zero.
  if (++fAnimCount == 1) PulseAnimate();
}

void TFrameEditText::StopAnimate() {
  if (fAnimCount > 0) --fAnimCount;
}

void TFrameEditText::DoAnimate() {
  TFrameControl::DoAnimate();
  if (fAnimCount <= 0) return;
  ++fAnimSteps;
  const uint32_t period = uint32_t(2 * std::max(CARETBLINKTIME, 0));
  // With a blink time of 500 the period is 1000: lit from 0 to 499, dark from 500 to 999. The test
  // for zero comes first and guards the division.
  const bool shown =
      CARETBLINKTIME <= 0 || (AppTimeGetTime() - fBlinkStart) % period < uint32_t(CARETBLINKTIME);
  if (shown != fCaretShown) {
    fCaretShown = shown;
    Refresh();
  }
  PulseAnimate();
}

// On leaving, the window's client is cleared just when it is still this editor's, since another
// editor may have taken its place already.
void TFrameEditText::SetInputClientActive(bool active) {
  TFormServices* services = FindFormServices(this);
  if (!services) return;
  if (active)
    services->SetInputClient(fInputClient.Get());
  else if (services->GetInputCllient() == fInputClient.Get())
    services->SetInputClient(nullptr);
}

void TFrameEditText::DoFocusChange() {
  TFrameControl::DoFocusChange();
  SetInputClientActive(fFocused);
  // Guards against repeated notices of the same state, which would unbalance the animation count
  // and select the text again.
  if (fFocused != fFocusSeen) {
    fFocusSeen = fFocused;
    if (fFocused) {
      StartAnimate();
      SelectAll();
    } else {
      StopAnimate();
    }
  }
  UpdateCaret();
}

void TFrameEditText::DoRefresh(TPaintRgn& rgn) {
  const TRect r = GetPaintRect();
  rgn.AddRect(r.Left, r.Top, r.Right, r.Bottom);
}

void TFrameEditText::DoPaint(TDrawSurface* surface) {
  if (!fFrame || !fStore) return;
  const TRect paint = GetPaintRect();
  const int32_t d = IScaleX(1);
  if (fBkColor.A != 0) surface->FillRect(TRect{0, 0, fWidth, fHeight}, fBkColor);
  int32_t lineHeight = fStore->fFontSize.Height;
  // A font height of zero falls back to the editor's height, so that the selection and the caret
  // still have an area.
  if (lineHeight == 0) lineHeight = fHeight;
  const int32_t align = GetAlignOffs();
  const TPoint origin{align - fScroll, 0};
  TTextElement* elem = fStore->GetTextElem();
  const TFontColors colors = GetControlFont().Colors;
  // The current colours are put on the shared element before drawing, since they may have changed
  // without the text being laid out again.
  fStore->SetColors(colors);
  // A line far wider than any window (a pasted megabyte) is drawn as the part the paint area shows:
  // the whole run would be rendered into one picture first.
  TPoint at = origin;
  TRef<TTextElement> visible;
  if (elem && fStore->GetWidth() > kWholeRunWidth) {
    const int32_t len = int32_t(GetText().size());
    // Binary search for the first position whose caret is at or right of X; it gives the length
    // when there is none.
    auto firstAtOrAfter = [&](int32_t x) {
      int32_t lo = 0, hi = len;
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (CaretX(mid) < x)
          lo = mid + 1;
        else
          hi = mid;
      }
      return lo;
    };
    // One more character is taken on each side, so that a glyph cut by the edge of the paint area
    // is still drawn.
    const int32_t first = std::max(firstAtOrAfter(paint.Left - origin.X) - 1, 0);
    const int32_t last = std::min(firstAtOrAfter(paint.Right - origin.X) + 1, len);
    if (last > first) {
      // Copy counts characters from 1, hence First + 1. The piece is drawn at the x of its first
      // character, so it lands where the whole run would have put it.
      visible = elem->Copy(first + 1, last - first);
      at.X += CaretX(first);
    }
    elem = visible.Get();
  }
  if (elem) surface->TextElementOut(elem, at, paint);
  // Selection and caret belong to the focused editor; without the focus the selection is kept but
  // not shown.
  if (!fFocused) return;
  if (fCaret != fAnchor) {
    const int32_t a = CaretX(std::min(fCaret, fAnchor));
    const int32_t b = CaretX(std::max(fCaret, fAnchor));
    const TRect sel = ClipTo(TRect{origin.X + a, 0, origin.X + b, lineHeight}, paint);
    if (!IsRectEmpty(sel)) {
      TFontColors selColors = colors;
      if (TControlStyles* styles = GetControlStyles()) selColors = styles->SelFont.Colors;
      selColors.Transparent = false;
      TFColorA fill{};
      fill.SetColor(selColors.Back);
      fill.A = 255;
      surface->FillRect(sel, fill);
      if (elem) {
        // The same element is drawn again in the selection colours, clipped to the selection, so
        // glyphs on its border change colour exactly there. The normal colours are put back
        // because the store may own the element.
        elem->Font.Colors = selColors;
        surface->TextElementOut(elem, at, sel);
        elem->Font.Colors = colors;
      }
    }
  }
  if (fCaretShown) {
    const int32_t left = align + fCaretX - d / 2;
    const TRect caret = ClipTo(TRect{left, 0, left + d, lineHeight}, paint);
    if (!IsRectEmpty(caret)) {
      // The complement of the background with red and green exchanged: visible on any fill.
      TFColorA c{};
      c.B = uint8_t(255 - fBkColor.B);
      c.R = uint8_t(255 - fBkColor.G);
      c.G = uint8_t(255 - fBkColor.R);
      c.A = 255;
      surface->FillRect(caret, c);
      if (elem) {
        // The part of the glyph under the caret is redrawn using the background colour, so that
        // the character can still be read through it.
        TFontColors under{fBkColor.Color(), c.Color(), false};
        elem->Font.Colors = under;
        surface->TextElementOut(elem, at, caret);
        elem->Font.Colors = colors;
      }
    }
  }
}

int32_t TFrameEditText::DoMouseHitTest(qxDrawFrameUtils::TMouseData* mouse) {
  // Without the focus the wheel is answered with no hit.
  if (mouse->Action == mWheel && !fFocused) return 0;
  return TFrameControl::DoMouseHitTest(mouse);
}

void TFrameEditText::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  TFrameControl::DoMouse(mouse);
  if (!GetEnabled()) return;
  const TShiftState shift = mouse->GetKShift();
  switch (mouse->Action) {
    case mDown:
      if (!fFocused) {
        // The press that brings the focus sets a caret and then blocks dragging until the button
        // is released, so small moves of the mouse do not disturb the selection. Gaining the focus
        // selects the whole text in DoFocusChange.
        if (mouse->Button == 1 && !shift.Contains(ssShift) && !shift.Contains(ssCtrl)) {
          SetSelLen(GetCharAtPos(mouse->Pos.X, mouse->Pos.Y), 0);
          fDragBlocked = true;
        }
        SetFocus();
      } else if (mouse->Button == 1) {
        MoveSel(shift, GetCharAtPos(mouse->Pos.X, mouse->Pos.Y));
      }
      break;
    case mMove:
      if (mouse->Captured && mouse->CaptureButton == 1 && mouse->CaptureHit != 0 && !fDragBlocked && fFocused)
        SetSel(GetCharAtPos(mouse->Pos.X, mouse->Pos.Y), fAnchor);
      break;
    case mUp:
      // Releasing another button during a captured drag neither ends the block nor opens the menu.
      if (mouse->Button == mouse->CaptureButton || !mouse->Captured) {
        fDragBlocked = false;
        if (mouse->Button == 4) {
          ShowContextMenu(ClientToAbsolute(mouse->Pos.X, mouse->Pos.Y));
        }
      }
      break;
    case mDblClick:
      if (mouse->Button == 1) {
        // Selects the word and the gap after it. In "one two three" with the caret at 5, the start
        // is 4 and the end 8, which selects "two " with its space.
        const int32_t start = PrevWordStart(fCaret);
        SetSel(start, start);
        MoveSel(TShiftState{ssShift}, NextWordStart(start));
      }
      break;
    default:
      break;
  }
  mouse->Cursor = 3;
}

// Skips the gap to the left and then the word before it: in "one two", both 7 and 5 lead to 4.
// Returns 0 when there is no word to the left.
int32_t TFrameEditText::PrevWordStart(int32_t pos) const {
  const std::u16string& t = GetText();
  pos = std::clamp(pos, 0, int32_t(t.size()));
  while (pos > 0 && !IsEditWordChar(t[size_t(pos - 1)])) --pos;
  while (pos > 0 && IsEditWordChar(t[size_t(pos - 1)])) --pos;
  return pos;
}

// Goes to the start of the word after the next one when it begins in a gap: in "one two three", 3
// leads past "two" to 8, and 0 leads to 4.
int32_t TFrameEditText::NextWordStart(int32_t pos) const {
  const std::u16string& t = GetText();
  const int32_t n = int32_t(t.size());
  pos = std::clamp(pos, 0, n);
  while (pos < n && !IsEditWordChar(t[size_t(pos)])) ++pos;
  while (pos < n && IsEditWordChar(t[size_t(pos)])) ++pos;
  while (pos < n && !IsEditWordChar(t[size_t(pos)])) ++pos;
  return pos;
}

TRef<TMenuDesc> TFrameEditText::MakeContextMenu() {
  if (!EDITCONTEXTMENU) return nullptr;
  TRef<TMenuDesc> menu = New<TMenuDesc>(EDITCONTEXTMENU->Name);
  menu->Assign(EDITCONTEXTMENU);
  const bool hasSel = fCaret != fAnchor;
  for (int32_t i = 0; i < menu->GetCount(); ++i) {
    TMenuItemDesc& item = menu->Items[size_t(i)];
    bool enabled = true;
    switch (item.Value) {
      case 1:
        // Tests fUndo rather than calling GetUndo, so opening the menu does not create a history.
        enabled = fUndo && fUndo->CanUndo(false);
        break;
      case 2:
        enabled = fUndo && fUndo->CanUndo(true);
        break;
      case 3:
      case 4:
      case 6:
        enabled = hasSel;
        break;
      case 5:
        enabled = Clipboard && !Clipboard->GetAsWideText().empty();
        break;
      case 7:
        // Off when everything is selected, in either direction. Empty text counts as that too,
        // since 0 is both its start and its end.
        enabled = !(std::min(fCaret, fAnchor) == 0 && std::max(fCaret, fAnchor) == int32_t(GetText().size()));
        break;
      default:
        break;
    }
    if (!item.IsDivider()) item.Disabled = !enabled;
  }
  // The choice comes back to EventProc as EDIT_MENU_EVENT with the menu as its data, and goes on
  // to DoMenuAction.
  menu->AddCallback(this, false, EDIT_MENU_EVENT);
  return menu;
}

bool TFrameEditText::ShowContextMenu(const TPoint& point) {
  TFormServices* services = FindFormServices(this);
  if (!services) return false;
  TRef<TMenuDesc> menu = MakeContextMenu();
  if (!menu) return false;
  // Detach gives up the reference, so the menu must not be used here after this call.
  return TFormServices::TrackPopupMenu(services, menu.Detach(), point.X, point.Y, true);
}

// Returns whether an action was carried out. The conditions are tested again here and do not rely
// on the items having been disabled.
bool TFrameEditText::DoMenuAction(int32_t value) {
  switch (value) {
    case 1:
      return fUndo && fUndo->Undo(false);
    case 2:
      return fUndo && fUndo->Undo(true);
    case 3:
      if (fCaret == fAnchor) return false;
      if (Clipboard) Clipboard->SetText(GetClipboardText());
      InDel(u"");
      return true;
    case 4:
      if (fCaret == fAnchor || !Clipboard) return false;
      Clipboard->SetText(GetClipboardText());
      return true;
    case 5: {
      if (!Clipboard) return false;
      const std::u16string text = Clipboard->GetAsWideText();
      if (text.empty()) return false;
      InDel(text);
      return true;
    }
    case 6:
      if (fCaret == fAnchor) return false;
      InDel(u"");
      return true;
    case 7:
      SelectAll();
      return true;
    default:
      return false;
  }
}

void TFrameEditText::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  // The data is checked by its type, so an event of this number with other data is left to the
  // base class.
  if (eventID == EDIT_MENU_EVENT)
    if (auto* menu = dynamic_cast<TMenuDesc*>(data)) DoMenuAction(menu->GetItemValue());
  TFrameControl::EventProc(sender, eventID, data);
}

// Works in stages: kPress brings characters to type, kDown brings keys that edit or move, and kUp
// is used for one combination. What the base class has handled is left alone.
void TFrameEditText::DoKeyboard(TKeyboardData* key) {
  TFrameControl::DoKeyboard(key);
  if (key->Handled) return;
  const TShiftState shift = GetKeyboardShift(key->Shift);
  const uint16_t k = key->Key;
  const bool hasSel = fCaret != fAnchor;
  if (key->Action == kUp) {
    if (k == kBackspace && ExactShift(shift, TShiftState{ssAlt})) key->Handled = true;
    return;
  }
  if (key->Action == kPress) {
    if (ExactShift(shift, TShiftState{ssAlt})) {
      if (k == kBackspace && !fUndoOff) GetUndo()->Undo(false);
      key->Handled = true;
      return;
    }
    // Ctrl alone types nothing, so the character of a shortcut does not get into the text. Ctrl
    // and Alt together do not match here and go on to typing, as AltGr layouts need.
    if (ExactShift(shift, TShiftState{ssCtrl})) {
      if (k == kBackspace) {
        if (!hasSel && fCaret > 0 && !fReadOnly) {
          SetSel(fCaret, fCaret - 1);
          InDel(u"");
        }
        key->Handled = true;
      }
      return;
    }
    // A key pressed with Super held types nothing (the app layer hands such a key on unchanged).
    if (shift.Contains(ssCmd)) return;
    // Codes below 0x20 are not text; Backspace, for one, does its deleting in the kDown part.
    if (!fReadOnly && k >= 0x20) {
      InDel(std::u16string(1, char16_t(k)));
      key->Handled = true;
    }
    return;
  }
  // kDown
  bool handled = false;
  if (k == kApps) {
    if (fFocused) {
      handled = ShowContextMenu(ClientToAbsolute(fWidth / 2, fHeight / 2));
    }
  } else if (k == kBackspace || k == kDelete) {
    if (fReadOnly) return;
    handled = true;
    const bool alt = shift.Contains(ssAlt);
    if (alt && shift.Contains(ssShift)) {
      // nothing
    } else if (alt) {
      if (k == kBackspace) {
        if (!hasSel) {
          const int32_t start = PrevWordStart(fCaret);
          if (start != fCaret) {
            SetSel(fCaret, start);
            InDel(u"");
          }
        }
      } else if (hasSel) {
        InDel(u"");
      } else {
        const int32_t end = NextWordStart(fCaret);
        if (end != fCaret) {
          SetSel(end, fCaret);
          InDel(u"");
        }
      }
    } else if (hasSel) {
      // Deleting a selection leaves what the user copied alone; cutting is the menu's Cut.
      InDel(u"");
    } else if (k == kBackspace || shift.Contains(ssShift)) {
      // Reached by Backspace and by Shift+Delete without a selection. Selecting the character with
      // the caret on its right is the pattern the history recognises, so a row of these becomes
      // one undo step.
      if (fCaret > 0) {
        SetSel(fCaret, fCaret - 1);
        InDel(u"");
      }
    } else if (fCaret < int32_t(GetText().size())) {
      // Here the caret moves to the far side of the character, which the history does not merge,
      // so each forward deletion is an undo step of its own.
      SetSel(fCaret + 1, fCaret);
      InDel(u"");
    }
  } else if (k == 'A' && ExactShift(shift, TShiftState{ssCtrl})) {
    SelectAll();
    handled = true;
  } else if (k == 'Z' &&
             (ExactShift(shift, TShiftState{ssCtrl}) || ExactShift(shift, TShiftState{ssCtrl, ssShift}))) {
    // Shift turns undo into redo. With nothing to undo the key stays unhandled and is offered to
    // the input client below.
    handled = !fUndoOff && GetUndo()->Undo(shift.Contains(ssShift));
  } else if (k == 'Y' && ExactShift(shift, TShiftState{ssCtrl})) {
    handled = !fUndoOff && GetUndo()->Undo(true);
  } else if ((k == 'C' || k == kInsert) && ExactShift(shift, TShiftState{ssCtrl})) {
    if (Clipboard) {
      // Without a selection the clipboard keeps its contents, but the key still counts as handled.
      if (hasSel) Clipboard->SetText(GetClipboardText());
      handled = true;
    }
  } else if ((k == 'V' && ExactShift(shift, TShiftState{ssCtrl})) ||
             (k == kInsert && ExactShift(shift, TShiftState{ssShift}))) {
    if (Clipboard && !fReadOnly) {
      InDel(Clipboard->GetAsWideText());
      handled = true;
    }
  } else {
    int32_t pos = 0;
    bool moved = true;
    switch (Key2CaretMove(k, shift)) {
      case cm_Left:
        pos = std::max(fCaret - 1, 0);
        break;
      case cm_Right:
        // May go one past the end; SetSelInt clamps it.
        pos = fCaret + 1;
        break;
      case cm_LineBegin:
      case cm_TextBegin:
        pos = 0;
        break;
      case cm_LineEnd:
      case cm_TextEnd:
        pos = int32_t(GetText().size());
        break;
      case cm_PrevWord:
        pos = PrevWordStart(fCaret);
        break;
      case cm_NextWord:
        pos = NextWordStart(fCaret);
        break;
      default:
        moved = false;
        break;
    }
    if (moved) {
      MoveSel(shift, pos);
      handled = true;
    }
  }
  // Keys not used above go to the input client, with the shift state as it arrived rather than the
  // filtered one.
  if (!handled && fInputClient) handled = fInputClient->TranslateKeyboard(k, key->Shift);
  if (handled) key->Handled = true;
}

void TFrameEditText::DoAdjustSize(int32_t& width, int32_t& height) {
  TFrameControl::DoAdjustSize(width, height);
  if (width < 4) width = 4;
}

void TFrameEditText::DoAfterSetSize() {
  TFrameControl::DoAfterSetSize();
  // The scroll offset depends on the width, so it is worked out again after a resize.
  UpdateCaret();
}

void TFrameEditText::DoParentFontChange(bool& goOn) {
  TFrameControl::DoParentFontChange(goOn);
  // The store is gone once Dispose has run, and a font change may not touch it then.
  if (!fStore) return;
  fStore->SetFont(GetControlFont());
  fBaseline = fStore->fFontSize.Ascent;
  UpdateCaret();
}

int32_t TFrameEditText::GetRequiredWidth() {
  return fFrame ? fStore->GetWidth() : fWidth;
}

int32_t TFrameEditText::GetRequiredHeight(int32_t /*width*/) {
  return fFrame ? fStore->fFontSize.Height : 0;
}

}  // namespace orv
