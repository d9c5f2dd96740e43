// The multi-line editor's commands: typing, the editing keys, the clipboard shortcuts, undo and
// redo, and the context menu. With an input client (the normal case) the caret's key handler moves
// the caret and edits through the client; without one the older handlers below run.

#include <chrono>
#include <thread>

#include "app/AppPorting.h"
#include "app/qxClipbrd.h"
#include "dialogs/qxStdFrameEdit.h"
#include "foundation/qxUnits.h"
#include "textedit/qxFrameMemo.h"
#include "toolkit/qxFormServices.h"

namespace orv {

// Turns key and menu events into caret moves, edits and undo steps. OnMemoKeyboard handles a
// key-down while the editor has an InputClient, and hands the clipboard and history keys to
// ShortCut_InputClient; the _OLD handlers do this work when InputClient is null. key->Handled
// carries the outcome from one handler to the next: a set flag ends the work, a clear one lets the
// key go on. The context menu is a copy made when it opens, and DoMenuCommand runs its items by
// value. The selection lives both in SelStart/SelLast and in the client's Selection, so a caret
// move has to bring the two into line.
TMenuDesc* DefMemoPopupMenu = nullptr;

namespace {

constexpr uint16_t kBackKey = 8, kTabKey = 9, kEnterKey = 13, kControlKey = 17, kPageUpKey = 33,
                   kPageDownKey = 34, kEndKey = 35, kHomeKey = 36, kLeftKey = 37, kUpKey = 38, kRightKey = 39,
                   kDownKey = 40, kInsertKey = 45, kDeleteKey = 46, kAppsKey = 93;

void StartFrameMemo() {
  // The same commands as the one-line editor's menu, in a menu of the editor's own.
  TRef<TMenuDesc> menu = New<TMenuDesc>(u"EditContextMenu");
  // Assign copies the shared menu, so it must exist by now; while EDITCONTEXTMENU is null the new
  // menu stays without items.
  if (EDITCONTEXTMENU) menu->Assign(EDITCONTEXTMENU);
  // Detach moves the reference from the local TRef to the global, which then owns the menu until
  // EndFrameMemo frees it.
  DefMemoPopupMenu = menu.Detach();
}

void EndFrameMemo() {
  Free(DefMemoPopupMenu);
  // GetPopupMenu hands this pointer out, so it is cleared to make a later call return null instead
  // of a freed menu.
  DefMemoPopupMenu = nullptr;
}

TUnitRegistration FrameMemoUnit(uo_qxFrameMemo, "qxFrameMemo", StartFrameMemo, EndFrameMemo);

// With no Clipboard object the result is empty text, which also leaves the menu's item 5 disabled.
std::u16string ClipboardText() {
  return Clipboard ? Clipboard->GetAsWideText() : std::u16string();
}

void CopyToClipboard(const std::u16string& text) {
  if (Clipboard) Clipboard->SetText(text);
}

}  // namespace

// The caret's key handlers.

void TFrameMemoCaret::OnMemoKeyboard(TKeyboardData* key) {
  // OnMemoKeyboard_OLD uses Memo and key without testing them and relies on this check.
  if (!Memo || !key) return;
  TTextMemoInputClient* client = Memo->InputClient;
  if (!client) {
    OnMemoKeyboard_OLD(key);
    return;
  }
  if (key->Action != kDown || key->Handled) return;
  // Taken as handled from the start; the branches below clear the flag for keys they leave alone,
  // and the last line then offers those to the client.
  key->Handled = true;
  const TShiftState shift = GetKeyboardShift(key->Shift);
  const uint16_t k = key->Key;
  const TPoint caret = GetCaret();
  // The move methods write their target into p. It starts at the caret, so a move that leaves p
  // alone leads back to the same place.
  TPoint p = caret, other{0, 0};
  bool isMove = true;
  switch (Key2CaretMove(k, shift)) {
    case cm_Left:
      MoveLeft(caret, p);
      break;
    case cm_Right:
      MoveRight(p);
      break;
    case cm_Up:
      MoveUp(p);
      break;
    case cm_Down:
      MoveDown(p);
      break;
    case cm_LineBegin:
      MoveHome(p);
      break;
    case cm_LineEnd:
      MoveEnd(p);
      break;
    case cm_TextBegin:
      MoveBegining(p);
      break;
    case cm_TextEnd:
      MoveEnding(p);
      break;
    case cm_PageUp:
      MovePageUp(p);
      break;
    case cm_PageDown:
      MovePageDown(p);
      break;
    case cm_PrevWord:
      MoveBlockLeft(p, other);
      break;
    case cm_NextWord:
      MoveBlockRight(p, other);
      break;
    default:
      isMove = false;
      break;
  }
  if (isMove) {
    // Positions pass through CaretPosToStringPos because the client counts the text as one string
    // in which a paragraph break is one position: in "ab", "cd" the start of the second paragraph
    // is 3. Shift extends the selection instead of collapsing it.
    Memo->MoveCaretTo(Memo->CaretPosToStringPos(p), shift.Contains(ssShift));
    // SelStart goes in as the anchor and SelLast as the caret, so a selection made backwards keeps
    // its direction in the client.
    client->SetSelection(
        TextSelection(Memo->CaretPosToStringPos(Memo->SelStart), Memo->CaretPosToStringPos(Memo->SelLast)));
    return;
  }
  switch (k) {
    case kBackKey:
    case kDeleteKey:
      // Shift+Delete cuts just when something is selected. With an empty selection it falls
      // through and deletes the next character like a plain Delete.
      if (k == kDeleteKey && shift == TShiftState{ssShift} && !client->Selection.IsEmpty()) {
        Memo->ShortCut_InputClient(k, shift);
        return;
      }
      // With nothing selected, the character beside the caret, or with Alt the stretch up to the
      // word boundary, is selected first. The replacement below then removes it the same way as a
      // selection made by the user.
      if (client->Selection.IsEmpty()) {
        const bool alt = shift.Contains(ssAlt);
        if (k == kDeleteKey) {
          if (alt)
            MoveBlockRight(p, other);
          else
            MoveRight(p);
        } else if (alt) {
          MoveBlockLeft(p, other);
        } else {
          MoveLeft(caret, p);
        }
        Memo->MoveCaretTo(Memo->CaretPosToStringPos(p), true);
      }
      // A read-only editor refuses the replacement: the character stays, selected.
      client->ReplaceSelectedText(u"");
      break;
    case kTabKey:
      // Without WantTabs the key is released, so it can serve others. With WantTabs a Tab with
      // modifiers is swallowed and inserts nothing.
      if (!Memo->WantTabs)
        key->Handled = false;
      else if (shift.IsEmpty())
        client->ReplaceSelectedText(u"    ");
      break;
    case kEnterKey:
      if (shift.IsEmpty()) {
        // Read before the replacement, which changes the client's Selection. With the caret at 2
        // in "abcd" the new paragraph starts at 3.
        const int32_t left = client->Selection.GetLeft();
        client->ReplaceSelectedText(u"\r\n");
        // The break is one position, though the client counted the two characters it was given.
        if (!Memo->ReadOnly) Memo->MoveCaretTo(left + 1, false);
      }
      break;
    case kInsertKey:
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
      // False comes back for shortcuts that don't apply, such as a plain letter or a redo with
      // nothing to redo; the key then goes to TranslateKeyboard below.
      key->Handled = Memo->ShortCut_InputClient(k, shift);
      break;
    default:
      key->Handled = false;
      break;
  }
  if (!key->Handled) key->Handled = client->TranslateKeyboard(k, key->Shift);
}

void TFrameMemoCaret::OnMemoKeyboard_OLD(TKeyboardData* key) {
  if (key->Action != kDown) return;
  const TShiftState shift = GetKeyboardShift(key->Shift);
  const bool ctrl = shift.Contains(ssCtrl);
  const TPoint caret = GetCaret();
  TPoint p = caret, other{0, 0};
  bool keep = false;
  switch (key->Key) {
    case kPageUpKey:
      MovePageUp(p);
      keep = true;
      break;
    case kPageDownKey:
      MovePageDown(p);
      keep = true;
      break;
    case kEndKey:
      if (ctrl)
        MoveEnding(p);
      else
        MoveEnd(p);
      break;
    case kHomeKey:
      if (ctrl)
        MoveBegining(p);
      else
        MoveHome(p);
      break;
    case kLeftKey:
      if (ctrl)
        MoveBlockLeft(p, other);
      else
        MoveLeft(caret, p);
      break;
    case kUpKey:
      MoveUp(p);
      keep = true;
      break;
    case kRightKey:
      if (ctrl)
        MoveBlockRight(p, other);
      else
        MoveRight(p);
      break;
    case kDownKey:
      MoveDown(p);
      keep = true;
      break;
    default:
      // Leaves before Handled is set, so keys that don't move the caret reach the later handlers.
      return;
  }
  // True just for the vertical moves, which aim at a remembered column; a horizontal move ends
  // that.
  KeepColumn = keep;
  key->Handled = true;
  // With Shift the anchor SelStart stays and just the caret end moves; otherwise both ends land on
  // p and the selection collapses.
  Memo->SetSelected(shift.Contains(ssShift) ? Memo->SelStart : p, p);
  // Tells the history that the caret moved, so the next edit opens a new undo step instead of
  // joining the one before.
  if (Memo->Undo) Memo->Undo->SetSelected(Memo->SelStart, Memo->SelLast);
}

// The editor's key, mouse and menu handling.

void TFrameMemo::DoKeyboard(TKeyboardData* key) {
  TFrameControl::DoKeyboard(key);
  // Codes below 32 are control characters and are not inserted here. A read-only editor leaves the
  // key unhandled.
  if (key->Action == kPress && !key->Handled && key->Key >= 32 && !ReadOnly) {
    InDel(std::u16string(1, char16_t(key->Key)));
    key->Handled = true;
  }
}

void TFrameMemo::DoKeyboardAfter(TKeyboardData* key) {
  TFrameControl::DoKeyboardAfter(key);
  if (key->Handled) return;
  if (!InputClient) {
    DoKeyboardAfter_OLD(key);
    return;
  }
  if (key->Key == kAppsKey && key->Action == kDown) {
    DoPopupMenu(CaretMenuPoint());
    key->Handled = true;
  }
}

void TFrameMemo::DoKeyboardAfter_OLD(TKeyboardData* key) {
  const TShiftState k = GetKeyboardShift(key->Shift);
  if (key->Action == kDown) {
    if (!k.IsEmpty()) {
      // The Control key's own key-down arrives with the modifier already set and is no shortcut,
      // so it is passed over.
      if (key->Key != kControlKey) key->Handled = ShortCut_OLD(key->Key, k);
      return;
    }
    switch (key->Key) {
      case kBackKey:
      case kDeleteKey:
        ShortCut_OLD(key->Key, k);
        key->Handled = true;
        break;
      case kTabKey:
        // The key-down is just claimed or released here; the tab character itself goes in with the
        // key press below.
        key->Handled = WantTabs;
        break;
      case kEnterKey:
        // A lone CR counts as one paragraph break, as CR LF does.
        if (!ReadOnly) InDel(u"\r");
        key->Handled = true;
        break;
      case kAppsKey:
        DoPopupMenu(CaretMenuPoint());
        key->Handled = true;
        break;
      default:
        break;
    }
    return;
  }
  // Alt alone bars text input, while Ctrl and Alt together pass, as keyboards with AltGr need for
  // some characters.
  if (key->Action == kPress && !(k == TShiftState{ssAlt})) {
    if (key->Key > 31 || (key->Key == kTabKey && WantTabs)) {
      key->Handled = true;
      if (!ReadOnly) {
        InDel(std::u16string(1, char16_t(key->Key)));
        CaretPosToScreen(SelLast);
      }
    }
  }
}

// Runs a clipboard, history or select-all shortcut and returns whether the key was used up.
// Modifiers are compared as whole sets, so Ctrl+Shift+C is not taken for Ctrl+C. The edits go
// through the client when there is one and through InDel otherwise.
bool TFrameMemo::ShortCut_InputClient(uint16_t key, TShiftState shift) {
  TTextMemoInputClient* client = InputClient;
  const bool ctrl = shift == TShiftState{ssCtrl};
  auto paste = [&] {
    if (client)
      client->ReplaceSelectedText(ClipboardText());
    else
      InDel(ClipboardText());
    CaretPosToScreen(SelLast);
  };
  auto remove = [&] {
    if (client)
      client->ReplaceSelectedText(u"");
    else
      InDel(u"");
    CaretPosToScreen(SelLast);
  };
  auto step = [&](bool redo) {
    // A missing or locked history, or one with no step in that direction, gives false, and the key
    // counts as unused.
    const bool done = Undo && !Undo->Locked && Undo->Undo(redo);
    CaretPosToScreen(SelLast);
    return done;
  };
  if ((key == kInsertKey || key == 'C') && ctrl) {
    CopyToClipboard(GetSelectedText());
    return true;
  }
  if (key == kInsertKey && shift == TShiftState{ssShift}) {
    if (!ReadOnly) paste();
    return true;
  }
  if (key == kDeleteKey && shift == TShiftState{ssShift}) {
    if (!ReadOnly) {
      // Copy comes first, because remove() takes away the text that GetSelectedText reads.
      CopyToClipboard(GetSelectedText());
      remove();
    }
    return true;
  }
  if (key == 'A' && ctrl) {
    SelectAll();
    return true;
  }
  if (key == 'V' && ctrl) {
    if (ReadOnly) return false;
    paste();
    return true;
  }
  if (key == 'X' && ctrl) {
    CopyToClipboard(GetSelectedText());
    // A read-only editor still copies the text; just the removal is skipped.
    if (!ReadOnly) remove();
    return true;
  }
  if (key == 'Y' && ctrl) return step(true);
  if (key == 'Z' && ctrl) return step(false);
  if (key == 'Z' && shift == (TShiftState{ssShift, ssCtrl})) return step(true);
  return false;
}

bool TFrameMemo::ShortCut_OLD(uint16_t key, TShiftState shift) {
  const bool ctrl = shift == TShiftState{ssCtrl};
  // p starts at the caret end of the selection, and the move methods overwrite it with their
  // target.
  TPoint p = SelLast, other{0, 0};
  auto step = [&](bool redo) {
    const bool done = Undo && !Undo->Locked && Undo->Undo(redo);
    CaretPosToScreen(SelLast);
    return done;
  };
  if (ctrl) {
    switch (key) {
      case kBackKey:
        if (!ReadOnly && Caret) {
          Caret->MoveBlockLeft(p, other);
          // Stretches the selection from SelStart to the word boundary, and InDel then removes it.
          // In "ab  cd ef" with the caret at 4, MoveBlockLeft gives 0 and "ab  " goes.
          SetSelLast(p);
          InDel(u"");
        }
        return true;
      case kInsertKey:
      case 'C':
        CopyToClipboard(GetSelectedText());
        return true;
      case kDeleteKey:
        if (!ReadOnly && Caret) {
          Caret->MoveBlockRight(p, other);
          SetSelLast(p);
          InDel(u"");
        }
        return true;
      case 'A':
        SelectAll();
        return true;
      case 'V':
        if (!ReadOnly) {
          InDel(ClipboardText());
          CaretPosToScreen(SelLast);
        }
        return true;
      case 'X':
        CopyToClipboard(GetSelectedText());
        if (!ReadOnly) {
          InDel(u"");
          CaretPosToScreen(SelLast);
        }
        return true;
      case 'Y':
        return step(true);
      case 'Z':
        return step(false);
      default:
        return false;
    }
  }
  if (shift.IsEmpty()) {
    if (key != kBackKey && key != kDeleteKey) return true;
    if (ReadOnly) return false;
    if (SelStart == SelLast && Caret) {
      if (key == kBackKey)
        Caret->MoveLeft(SelLast, p);
      else
        Caret->MoveRight(p);
      // Backspace leaves SelLast before SelStart and Delete leaves it after. TMemoUndo::InDel
      // tells the two keys apart by this direction.
      SetSelLast(p);
    }
    InDel(u"");
    CaretPosToScreen(SelLast);
    return true;
  }
  if (key == 'Z' && shift == (TShiftState{ssShift, ssCtrl})) {
    // Unlike Ctrl+Y, this form reports the key as used even when nothing was redone.
    step(true);
    return true;
  }
  if (key == kInsertKey && shift == TShiftState{ssShift}) {
    if (ReadOnly) return false;
    InDel(ClipboardText());
    CaretPosToScreen(SelLast);
    return true;
  }
  if (key == kDeleteKey && shift == TShiftState{ssShift}) {
    if (ReadOnly) return false;
    CopyToClipboard(GetSelectedText());
    InDel(u"");
    CaretPosToScreen(SelLast);
    return true;
  }
  return false;
}

TMenuDesc* TFrameMemo::GetPopupMenu() const {
  return PopupMenu ? PopupMenu.Get() : DefMemoPopupMenu;
}

TRef<TMenuDesc> TFrameMemo::MakePopupMenu() {
  TMenuDesc* source = GetPopupMenu();
  if (!source) return nullptr;
  TRef<TMenuDesc> menu = New<TMenuDesc>(source->Name);
  // Works on a copy, because the source may be the default menu that editors share, and the
  // Disabled flags below fit just this editor's present state.
  menu->Assign(source);
  menu->AddCallback(this, false, MEMO_MENU_EVENT);
  const bool empty = SelStart == SelLast;
  // A null Undo counts as locked, which keeps the conditions below from reaching Undo->Pos and
  // Undo->RedoCount.
  const bool locked = !Undo || Undo->Locked;
  for (int32_t i = 0; i < menu->GetCount(); ++i) {
    TMenuItemDesc& item = menu->Items[size_t(i)];
    switch (item.Value) {
      case 1:
        // Pos is 1 when there is nothing to undo, since slot 0 of the history is never a step;
        // after one edit in a new editor it is 2.
        item.Disabled = ReadOnly || locked || Undo->Pos <= 1;
        break;
      case 2:
        item.Disabled = ReadOnly || locked || Undo->RedoCount <= 0;
        break;
      case 3:
      case 4:
      case 6:
        item.Disabled = empty;
        break;
      case 5:
        item.Disabled = ClipboardText().empty();
        break;
      case 7:
        // An empty editor still holds one empty paragraph, so a count of 1 needs a look at that
        // paragraph's length.
        item.Disabled = GetCount() == 0 || (GetCount() == 1 && Lines[0]->GetCount() == 0);
        break;
      default:
        break;
    }
  }
  return menu;
}

bool TFrameMemo::DoPopupMenu(const TPoint& p) {
  TFormServices* services = FindFormServices(this);
  if (!services) return false;
  TRef<TMenuDesc> menu = MakePopupMenu();
  if (!menu) return false;
  // Detach gives the menu's reference away to the call, so the local TRef must not be used after
  // it.
  return TFormServices::TrackPopupMenu(services, menu.Detach(), p.X, p.Y, true);
}

void TFrameMemo::DoMenuCommand(int32_t value) {
  switch (value) {
    case 1:
      if (Undo) Undo->Undo(false);
      break;
    case 2:
      if (Undo) Undo->Undo(true);
      break;
    case 3:
      CopyToClipboard(GetSelectedText());
      InDel(u"");
      break;
    case 4:
      CopyToClipboard(GetSelectedText());
      // Copying and selecting all leave by return, so the view stays where it is; the edits break
      // out and scroll to the caret.
      return;
    case 5:
      InDel(ClipboardText());
      break;
    case 6:
      InDel(u"");
      break;
    case 7:
      SelectAll();
      return;
    default:
      return;
  }
  CaretPosToScreen(SelLast);
}

TPoint TFrameMemo::CaretMenuPoint() {
  // The point just under the caret's lower left corner in absolute coordinates, so the menu
  // doesn't cover the caret; without a caret, the editor's own corner.
  return Caret ? Caret->ClientToAbsolute(0, Caret->GetHeight()) : ClientToAbsolute(0, 0);
}

void TFrameMemo::OnInputTextEvent(TTextInputClient* client, TTextInputClientEventID eventID,
                                  TRefObject* /*data*/) {
  switch (eventID) {
    case ice_SelectionCange:
      if (client)
        SetSelected(StringPosToCaretPos(client->Selection.GetLeft()),
                    StringPosToCaretPos(client->Selection.GetRight()));
      break;
    case ice_BeginUpdate:
      BeginUpdate();
      break;
    case ice_EndUpdate:
      EndUpdate();
      break;
    case ice_TranslateKeyboard:
      // The input method is given a moment to take the key.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      break;
  }
}

}  // namespace orv
