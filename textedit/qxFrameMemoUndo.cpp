// The multi-line editor's undo history and its text-input client.

#include <algorithm>

#include "textedit/qxFrameMemo.h"

namespace orv {

// Keeps the undo steps of a memo and gives the input client its view of the text as one string.
// Items[0] is a blank base, so Pos starts at 1; Items[Pos - 1] is the latest step, and RedoCount
// steps follow it. InDel has to run before the text changes, while the doomed text can still be
// read, and AfterInDel once the new caret is known. Undo then swaps a step's text with the memo's.
TMemoUndo::TMemoUndo(TFrameMemo* memo) : Memo(memo) {
  Pos = 0;
  AllocItem(4);
  Pos = 1;
}

void TMemoUndo::Clear() {
  Pos = 1;
  RedoCount = 0;
}

// Grows by doubling: Pos 4 and count 1 need 5 slots, so 4 become 8. Blanking the new slots
// overwrites undone steps, hence no redo remains.
bool TMemoUndo::AllocItem(int32_t count) {
  const size_t need = size_t(Pos) + size_t(std::max(count, 0));
  if (need > Items.size()) {
    size_t n = Items.empty() ? 4 : Items.size();
    while (n < need) n *= 2;
    Items.resize(n);
  }
  for (int32_t i = Pos; i < Pos + count; ++i) Items[size_t(i)] = TUndoItem{};
  Pos += count;
  RedoCount = 0;
  return true;
}

void TMemoUndo::InDel(const std::u16string& newText) {
  if (Locked || !Memo) return;
  TUndoState kind = usText;
  if (newText.empty()) {
    if (Memo->IsBackSel(Memo->SelStart, Memo->SelLast))
      kind = usBackSel;
    else if (Memo->IsDelSel(Memo->SelStart, Memo->SelLast))
      kind = usDelSel;
  }
  const bool deleting = kind == usBackSel || kind == usDelSel;
  // Typing joins typing, and single deletions join each other; a caret move or an undo in between
  // starts a new step.
  const bool newStep = (State == usText && kind != usText) ||
                       ((State == usBackSel || State == usDelSel) && !deleting) || State == usCaret ||
                       State == usUndo;
  if (newStep) {
    AllocItem(1);
    TUndoItem& item = Items[size_t(Pos - 1)];
    const TPoint a = Memo->SelStart, b = Memo->SelLast;
    // The earlier end, also for a backward selection: (2,1) to (3,0) gives (3,0).
    item.SelStart = (b.Y < a.Y || (b.Y == a.Y && b.X < a.X)) ? b : a;
    item.SelEnd = Memo->SelLast;
  }
  TUndoItem& item = Items[size_t(Pos - 1)];
  switch (kind) {
    case usText:
      if (!(Memo->SelStart == Memo->SelLast)) item.Text = Memo->GetSelectedText();
      break;
    case usBackSel:
      item.SelStart = item.SelEnd = Memo->SelLast;
      // Backspace meets the characters from right to left, so they go in front: "f", "ef", "def".
      // Delete appends instead.
      item.Text = Memo->GetSelectedText() + item.Text;
      break;
    case usDelSel:
      item.SelStart = item.SelEnd = Memo->SelStart;
      item.Text += Memo->GetSelectedText();
      break;
    default:
      break;
  }
  State = kind;
}

void TMemoUndo::AfterInDel() {
  if (Locked || !Memo || Pos < 1) return;
  Items[size_t(Pos - 1)].Caret = Memo->SelLast;
}

void TMemoUndo::SetSelected(const TPoint& /*a*/, const TPoint& /*b*/) {
  if (!Locked) State = usCaret;
}

bool TMemoUndo::Undo(bool redo) {
  if (Locked || !Memo) return false;
  if (!redo && Pos <= 1) return false;
  if (redo && RedoCount <= 0) return false;
  // While locked, InDel, AfterInDel and SetSelected record nothing, so the replay doesn't become a
  // step itself.
  Locked = true;
  State = usUndo;
  // With Pos 3, undo takes Items[2] and leaves Pos 2; redo then finds the same item at Pos.
  const size_t i = size_t(redo ? Pos : Pos - 1);
  const TPoint a = Items[i].SelStart, c = Items[i].Caret;
  const std::u16string t = Items[i].Text;
  Items[i].SelEnd = c;
  Memo->SetSelected(a, c);
  // InDel returns the text it removed, which is stored as the step's text for the opposite
  // direction.
  std::u16string inserted = Memo->InDel(t);
  // The memo may have replaced its history meanwhile (a load); this one stays valid until it returns.
  if (i < Items.size()) {
    Items[i].Caret = Memo->SelLast;
    Items[i].Text = std::move(inserted);
  }
  if (redo) {
    ++Pos;
    --RedoCount;
  } else {
    --Pos;
    ++RedoCount;
  }
  Locked = false;
  return true;
}

// The input client.

TTextMemoInputClient::TTextMemoInputClient(TFrameMemo* memo) : Memo(memo) {
  Memo->InputClient = this;
  Selection =
      TextSelection(Memo->CaretPosToStringPos(Memo->SelStart), Memo->CaretPosToStringPos(Memo->SelLast));
}

void TTextMemoInputClient::SetSelection(const TTextSelection& sel) {
  const TTextSelection before = Selection;
  TTextInputClient::SetSelection(sel);
  // An unchanged selection stops here and is not set in the memo again.
  if (!Memo || before.IsEqual(sel)) return;
  Memo->SetSelected(Memo->StringPosToCaretPos(sel.Anchor), Memo->StringPosToCaretPos(sel.Caret));
}

bool TTextMemoInputClient::ReplaceTextRange(const std::u16string& text, int32_t start, int32_t len) {
  if (!Memo || Memo->ReadOnly) return false;
  SetSelection(TextSelection(start, start + len));
  Memo->InDel(text);
  return true;
}

// Borrows the memo's selection to read the text, then restores it. A break is one position but
// reads as CR LF, so the result can be longer than len.
std::u16string TTextMemoInputClient::GetSubString(int32_t start, int32_t len) {
  if (!Memo) return u"";
  const TPoint savedStart = Memo->SelStart, savedLast = Memo->SelLast;
  Memo->SetSelected(Memo->StringPosToCaretPos(start), Memo->StringPosToCaretPos(start + len));
  std::u16string s = Memo->GetSelectedText();
  Memo->SetSelected(savedStart, savedLast);
  return s;
}

int32_t TTextMemoInputClient::GetTextLength() {
  if (!Memo) return 0;
  int64_t n = 0;
  for (int32_t i = 0; i < Memo->GetCount(); ++i) n += Memo->GetLines(i).size() + 1;
  // "abc" gives 4, and "ab", "c" gives 3 + 2 - 1 = 4.
  if (Memo->GetCount() > 1) --n;
  return int32_t(std::min<int64_t>(n, 2147483647));
}

}  // namespace orv
